// The baselines: what reading and writing the same tables costs through sqlite3, pxlib, libxlsxwriter or a
// plain file alone.
#include "BareLoops.h"

#include "common/Error.h"
#include "Measure.h"
#include "text/CodePage.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <QFile>
#include <QStringEncoder>
#include <QStringList>
#include <QVector>
#include <sqlite3.h>
#include <xlsxwriter.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

// paradox.h declares its C functions without extern "C" of its own.
extern "C" {
#include <paradox.h>
}

namespace vellora::bench {

namespace {

// Runs each read, update or write loop straight on one library and returns a tally or the elapsed
// milliseconds. The reads fold every value they see into a ReadTally, while the insert and file
// writers take rows that plainRows has flattened beforehand. The SQLite functions each open their
// own connection through openDatabase and leave through fail on an error; the ones that write
// start the clock only once their statements are prepared. The Paradox, text and workbook writers
// time everything from creating the file; the first two write a ".new" file, sync and close it,
// then rename it over the target.
sqlite3 *openDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database that
    // would make a later prepare fail on an unknown table.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle still has to
        // be closed; closing a null one does nothing.
        sqlite3_close(db);
        throw Error(QStringLiteral("cannot open %1").arg(path));
    }
    return db;
}

// Closes `db` and throws, so callers need no return after it. They must finalize their statements
// first, since sqlite3_close refuses a connection that still has some. Closing also rolls back a
// transaction left open by a failed loop.
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    // The message is copied into a QString before the close, because the text sqlite3_errmsg
    // points to belongs to the connection.
    const QString message =
        QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    throw Error(message);
}

// Folds one value into the running checksum; the unsigned product wraps modulo 2^64. The order of
// values counts: from 0, the values 1 then 2 give another result than 2 then 1. A zero folded into
// a checksum of zero leaves it at zero.
quint64 mix(quint64 checksum, quint64 value)
{
    return (checksum ^ value) * 0x100000001b3ULL;
}

// Flushes, syncs and closes `file`; false when any of it failed.
bool syncAndClose(FILE *file)
{
    // The flush comes first because the sync only reaches what the C library has already handed to
    // the system; bytes still in the FILE buffer would be missed.
    bool ok = std::fflush(file) == 0;
#ifdef Q_OS_WIN
    ok = _commit(_fileno(file)) == 0 && ok;
#else
    ok = ::fsync(fileno(file)) == 0 && ok;
#endif
    // Each call stands to the left of `&& ok`, so it runs even after an earlier failure and the
    // file is closed in every case.
    return std::fclose(file) == 0 && ok;
}

void renameOver(const QString &from, const QString &to)
{
    // On Windows std::rename fails when the target exists, so the old file is removed first. When
    // there is no old file the remove merely returns false, which is ignored.
    QFile::remove(to);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Error(QStringLiteral("cannot rename %1 to %2").arg(from, to));
}

} // namespace

ReadTally bareSqliteRead(const QString &databasePath, const QString &selectSql)
{
    ReadTally tally;
    sqlite3 *db = openDatabase(databasePath);
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = selectSql.toUtf8();
    // A failed prepare leaves the statement null, so fail can close the connection without a
    // finalize.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        fail(db, "prepare");
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++tally.rows;
        for (int column = 0; column < columns; ++column) {
            // The type is asked before the value is fetched, because a fetch that converts the
            // value can change what sqlite3_column_type reports.
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                tally.checksum = mix(tally.checksum, quint64(sqlite3_column_int64(statement, column)));
                break;
            case SQLITE_FLOAT: {
                const double number = sqlite3_column_double(statement, column);
                quint64 bits;
                // The bit pattern goes into the checksum instead of a converted number, so two
                // doubles that differ only in their fraction still count as different.
                std::memcpy(&bits, &number, sizeof bits);
                tally.checksum = mix(tally.checksum, bits);
                break;
            }
            case SQLITE_TEXT: {
                // The text is fetched before its length, so that the length is that of the UTF-8
                // form. Only the length and the first byte are mixed in: "Abc" gives 3 + 65 = 68,
                // and an empty text gives 0 without touching text[0].
                const unsigned char *text = sqlite3_column_text(statement, column);
                const int bytes = sqlite3_column_bytes(statement, column);
                tally.checksum = mix(tally.checksum, quint64(bytes) + (bytes > 0 ? text[0] : 0));
                break;
            }
            case SQLITE_BLOB:
                // A blob counts by its length alone; its bytes are not fetched.
                tally.checksum = mix(tally.checksum, quint64(sqlite3_column_bytes(statement, column)));
                break;
            default:
                // NULL ends up here: it raises the null count and the cell count but leaves the
                // checksum as it was.
                ++tally.nulls;
                break;
            }
            ++tally.cells;
        }
    }
    // The loop stops on anything but a row, so an error or a busy database also ends it;
    // SQLITE_DONE is the one result that means every row was seen.
    if (rc != SQLITE_DONE) {
        sqlite3_finalize(statement);
        fail(db, "step");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return tally;
}

ReadTally bareParadoxRead(const QString &tablePath)
{
    ReadTally tally;
    pxdoc_t *doc = PX_new();
    const QByteArray file = QFile::encodeName(tablePath);
    // PX_new may return null, so `doc` is tested before the open and again before the delete.
    if (!doc || PX_open_file(doc, file.constData()) < 0) {
        if (doc)
            PX_delete(doc);
        throw Error(QStringLiteral("pxlib cannot open %1").arg(tablePath));
    }
    const int fieldCount = PX_get_num_fields(doc);
    const pxfield_t *fields = PX_get_fields(doc);
    // Fields lie in a record one after another without gaps, so each offset is the sum of the
    // widths before it. Widths 30, 2 and 4 give the offsets 0, 30 and 32 and a record size of 36.
    QVector<int> offsets(fieldCount);
    int recordSize = 0;
    for (int i = 0; i < fieldCount; ++i) {
        offsets[i] = recordSize;
        recordSize += fields[i].px_flen;
    }
    // One buffer serves all records; each PX_get_record overwrites it, so nothing may keep a
    // pointer into it past its own turn of the loop.
    QByteArray record(recordSize, '\0');
    const int count = PX_get_num_records(doc);
    for (int recno = 0; recno < count; ++recno) {
        if (!PX_get_record(doc, recno, record.data())) {
            PX_delete(doc);
            throw Error(QStringLiteral("pxlib cannot read record %1 of %2").arg(recno).arg(tablePath));
        }
        ++tally.rows;
        for (int i = 0; i < fieldCount; ++i) {
            char *data = record.data() + offsets[i];
            const int length = fields[i].px_flen;
            int found = 0;
            quint64 value = 0;
            // Each PX_get_data_* call reports through `found` whether the field held a value. A
            // field type without a case here leaves `found` at 0 and is therefore counted as null.
            switch (fields[i].px_ftype) {
            case pxfAlpha: {
                char *text = nullptr;
                // pxlib allocates the text itself, so it has to be given back through the
                // document's own free function once its length is taken.
                found = PX_get_data_alpha(doc, data, length, &text);
                if (found > 0 && text) {
                    value = quint64(std::strlen(text));
                    doc->free(doc, text);
                }
                break;
            }
            case pxfShort: {
                short number = 0;
                found = PX_get_data_short(doc, data, length, &number);
                // A negative number is sign-extended by the cast, so -1 gives the same 64-bit
                // value here as from a long field.
                value = quint64(number);
                break;
            }
            case pxfLong:
            case pxfAutoInc: {
                long number = 0;
                found = PX_get_data_long(doc, data, length, &number);
                value = quint64(number);
                break;
            }
            case pxfNumber: {
                double number = 0;
                found = PX_get_data_double(doc, data, length, &number);
                std::memcpy(&value, &number, sizeof value);
                break;
            }
            case pxfLogical: {
                char flag = 0;
                found = PX_get_data_byte(doc, data, length, &flag);
                value = quint64(flag);
                break;
            }
            default:
                break;
            }
            if (found > 0)
                tally.checksum = mix(tally.checksum, value);
            else
                ++tally.nulls;
            ++tally.cells;
        }
    }
    PX_delete(doc);
    return tally;
}

double bareSqliteUpdate(const QString &databasePath, const QString &table, const QString &column,
                        const std::vector<std::pair<qint64, qint64>> &rowIdAndValue)
{
    sqlite3 *db = openDatabase(databasePath);
    sqlite3_stmt *update = nullptr;
    // Both names are pasted into the statement, since SQL parameters can stand only for values;
    // the value and the rowid are bound for each row.
    const QByteArray sql =
        QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = ?").arg(table, column).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &update, nullptr) != SQLITE_OK)
        fail(db, "prepare");

    const Clock::time_point start = Clock::now();
    // BEGIN IMMEDIATE takes the write lock at once, so a lock held elsewhere shows up here and not
    // in the middle of the loop. One transaction around all rows also means one commit instead of
    // one per row.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_finalize(update);
        fail(db, "BEGIN");
    }
    for (const auto &[rowId, value] : rowIdAndValue) {
        // The pair holds the rowid first, but the statement names the value first, so the two are
        // bound in swapped order.
        sqlite3_bind_int64(update, 1, value);
        sqlite3_bind_int64(update, 2, rowId);
        // An UPDATE that matches no row also ends in SQLITE_DONE, so an unknown rowid passes here
        // unnoticed; bareCheckedSqliteUpdate is the one that counts changed rows.
        if (sqlite3_step(update) != SQLITE_DONE) {
            sqlite3_finalize(update);
            fail(db, "UPDATE");
        }
        // The statement must be reset before the next turn, because SQLite refuses to bind to one
        // that has been stepped and not reset.
        sqlite3_reset(update);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_finalize(update);
        fail(db, "COMMIT");
    }
    // The time is taken right after COMMIT, so finalizing the statement and closing the connection
    // stay off the clock.
    const double ms = msSince(start);
    sqlite3_finalize(update);
    sqlite3_close(db);
    return ms;
}

double bareCheckedSqliteUpdate(const QString &databasePath, const QString &table, const QString &column,
                               const std::vector<std::pair<qint64, qint64>> &rowIdAndValue)
{
    sqlite3 *db = openDatabase(databasePath);
    // Off the clock: every row's values as they stand, which the UPDATE then matches.
    sqlite3_stmt *select = nullptr;
    const QByteArray selectSql = QStringLiteral("SELECT * FROM \"%1\" WHERE rowid = ?").arg(table).toUtf8();
    if (sqlite3_prepare_v2(db, selectSql.constData(), int(selectSql.size()), &select, nullptr) != SQLITE_OK)
        fail(db, "prepare");
    const int columns = sqlite3_column_count(select);
    // IS is used instead of =, because `NULL = NULL` is not true in SQL and a row with a null
    // would never match. For the columns Idx and Name the condition becomes: rowid = ? AND "Idx"
    // IS ? AND "Name" IS ?.
    QStringList match{QStringLiteral("rowid = ?")};
    for (int i = 0; i < columns; ++i)
        match.append(QStringLiteral("\"%1\" IS ?").arg(QString::fromUtf8(sqlite3_column_name(select, i))));
    std::vector<std::vector<sqlite3_value *>> loaded;
    loaded.reserve(rowIdAndValue.size());
    for (const auto &[rowId, value] : rowIdAndValue) {
        sqlite3_bind_int64(select, 1, rowId);
        // A rowid that is not in the table yields no row and ends the run before any timing
        // starts.
        if (sqlite3_step(select) != SQLITE_ROW) {
            sqlite3_finalize(select);
            fail(db, "SELECT");
        }
        std::vector<sqlite3_value *> row(size_t(columns), nullptr);
        // sqlite3_column_value points into the statement and is valid only until the next step or
        // reset, so each value is duplicated. The copies belong to `loaded` until release frees
        // them.
        for (int i = 0; i < columns; ++i)
            row[size_t(i)] = sqlite3_value_dup(sqlite3_column_value(select, i));
        loaded.push_back(std::move(row));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    // Raw sqlite3_value pointers are not freed by the vectors that hold them, so every way out
    // from here on has to call this exactly once.
    const auto release = [&] {
        for (std::vector<sqlite3_value *> &row : loaded) {
            for (sqlite3_value *value : row)
                sqlite3_value_free(value);
        }
    };

    sqlite3_stmt *update = nullptr;
    const QByteArray sql = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE %3")
                               .arg(table, column, match.join(QStringLiteral(" AND ")))
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &update, nullptr) != SQLITE_OK) {
        release();
        fail(db, "prepare");
    }
    // Calling fail last matters: it closes the connection and throws, so the statement and the
    // loaded values must be gone by then. It never returns, which is why the loop below can call
    // it without leaving by hand.
    const auto stop = [&](const char *what) {
        sqlite3_finalize(update);
        release();
        fail(db, what);
    };

    const Clock::time_point start = Clock::now();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        stop("BEGIN");
    for (size_t row = 0; row < rowIdAndValue.size(); ++row) {
        sqlite3_bind_int64(update, 1, rowIdAndValue[row].second);
        // Parameters count from 1: the new value is 1, the rowid 2, and column i is i + 3. A table
        // of three columns therefore uses 3, 4 and 5 for its old values.
        sqlite3_bind_int64(update, 2, rowIdAndValue[row].first);
        for (int i = 0; i < columns; ++i)
            sqlite3_bind_value(update, i + 3, loaded[row][size_t(i)]);
        // Exactly one changed row proves that the row still held the loaded values. A rowid listed
        // twice with a new value fails on its second turn, since the column being written is part
        // of the match as well.
        if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1)
            stop("UPDATE");
        sqlite3_reset(update);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        stop("COMMIT");
    const double ms = msSince(start);
    sqlite3_finalize(update);
    release();
    sqlite3_close(db);
    return ms;
}

// Flattens the rows into parallel arrays, row by row. A first row of 7, "Axe" and null gives the
// kinds Integer, Text, Null, the integers 7, 0, 0 and one text, "Axe", at index 0.
PlainRows plainRows(const FieldList &fields, const QList<RowValues> &rows)
{
    PlainRows plain;
    plain.columns = int(fields.size());
    plain.rows = rows.size();
    for (const FieldDef &field : fields)
        plain.fieldNames.append(field.name);
    // Every cell adds exactly one entry to `kinds` and one to `integers`, which is what makes the
    // index row * columns + column hold in both. `texts` grows only with the text cells.
    const size_t cells = size_t(plain.rows) * size_t(plain.columns);
    plain.kinds.reserve(cells);
    plain.integers.reserve(cells);
    for (const RowValues &row : rows) {
        for (int column = 0; column < plain.columns; ++column) {
            const QVariant value = row.value(column);
            if (!value.isValid() || value.isNull()) {
                plain.kinds.push_back(PlainRows::Null);
                // The zero is a placeholder that keeps `integers` in step with `kinds`; without it
                // every later cell would be read one place off.
                plain.integers.push_back(0);
            } else if (value.typeId() == QMetaType::QString) {
                plain.kinds.push_back(PlainRows::Text);
                // The index is taken before the text is appended, so it is the position the text
                // is about to get.
                plain.integers.push_back(qint64(plain.texts.size()));
                plain.texts.push_back(value.toString());
            } else {
                plain.kinds.push_back(PlainRows::Integer);
                // Whatever is neither null nor a string goes through toLongLong, so a number with
                // a fraction would not keep it.
                plain.integers.push_back(value.toLongLong());
            }
        }
    }
    return plain;
}

double bareSqliteInsertRows(const QString &databasePath, const QString &table, const PlainRows &rows)
{
    sqlite3 *db = openDatabase(databasePath);
    QStringList marks;
    // One mark per column, so three columns give VALUES (?,?,?). The statement names no columns,
    // so the table must have as many as the rows, in the same order.
    for (int i = 0; i < rows.columns; ++i)
        marks.append(QStringLiteral("?"));
    const QByteArray sql =
        QStringLiteral("INSERT INTO \"%1\" VALUES (%2)").arg(table, marks.join(u',')).toUtf8();
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &insert, nullptr) != SQLITE_OK)
        fail(db, "prepare");
    const auto stop = [&](const char *what) {
        sqlite3_finalize(insert);
        fail(db, what);
    };

    const Clock::time_point start = Clock::now();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        stop("BEGIN");
    for (qint64 row = 0; row < rows.rows; ++row) {
        for (int column = 0; column < rows.columns; ++column) {
            switch (rows.kind(row, column)) {
            case PlainRows::Null:
                // Bindings survive sqlite3_reset, so a null has to be bound explicitly; otherwise
                // the value of the previous row would be inserted again.
                sqlite3_bind_null(insert, column + 1);
                break;
            case PlainRows::Integer:
                sqlite3_bind_int64(insert, column + 1, rows.integer(row, column));
                break;
            case PlainRows::Text: {
                const QByteArray text = rows.text(row, column).toUtf8();
                // `text` is destroyed at the end of this case, before the step runs, so
                // SQLITE_TRANSIENT makes SQLite take its own copy.
                sqlite3_bind_text(insert, column + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            stop("INSERT");
        sqlite3_reset(insert);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        stop("COMMIT");
    const double ms = msSince(start);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ms;
}

double barePxlibCreate(const QString &path, const FieldList &fields, const PlainRows &rows, int codePage)
{
    const Clock::time_point start = Clock::now();
    const QString temporary = path + QStringLiteral(".new");
    FILE *file = std::fopen(QFile::encodeName(temporary).constData(), "w+b");
    pxdoc_t *doc = PX_new();
    if (!file || !doc)
        throw Error(QStringLiteral("cannot create %1").arg(temporary));
    // pxlib frees the field array and the names with its own allocator.
    auto *pxFields = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(fields.size()), "fields"));
    // Offsets are built as in bareParadoxRead, so that every value lands where a reader of the
    // packed record looks for it.
    QVector<int> offsets(fields.size());
    int recordSize = 0;
    for (int i = 0; i < fields.size(); ++i) {
        // The first letter decides for text and the digits after it are the width: "A30" becomes
        // an alpha field of 30 bytes. "S" takes 2 bytes, "I" takes 4, and any other code is stored
        // as an 8-byte number.
        const QString code = fields[i].declaredType;
        pxFields[i].px_fname = PX_strdup(doc, fields[i].name.toLatin1().constData());
        pxFields[i].px_fdc = 0;
        if (code.startsWith(u'A')) {
            pxFields[i].px_ftype = pxfAlpha;
            pxFields[i].px_flen = code.mid(1).toInt();
        } else if (code == QLatin1String("S")) {
            pxFields[i].px_ftype = pxfShort;
            pxFields[i].px_flen = 2;
        } else if (code == QLatin1String("I")) {
            pxFields[i].px_ftype = pxfLong;
            pxFields[i].px_flen = 4;
        } else {
            pxFields[i].px_ftype = pxfNumber;
            pxFields[i].px_flen = 8;
        }
        offsets[i] = recordSize;
        recordSize += pxFields[i].px_flen;
    }
    if (PX_create_fp(doc, pxFields, int(fields.size()), file, pxfFileTypNonIndexDB) < 0)
        throw Error(QStringLiteral("pxlib cannot create %1").arg(temporary));
    // The header exists only after PX_create_fp has succeeded, so the code page cannot be set
    // earlier.
    doc->px_head->px_doscodepage = codePage;
    QStringEncoder encoder(ansiCodePage().toLatin1().constData());
    QByteArray record(recordSize, '\0');
    for (qint64 row = 0; row < rows.rows; ++row) {
        // The buffer is reused, and a null cell writes nothing into it, so without this fill it
        // would show the value of the row before.
        record.fill('\0');
        for (int column = 0; column < rows.columns; ++column) {
            const PlainRows::Kind kind = rows.kind(row, column);
            if (kind == PlainRows::Null)
                continue; // zero bytes are Paradox's null
            char *data = record.data() + offsets[column];
            const int length = pxFields[column].px_flen;
            switch (pxFields[column].px_ftype) {
            case pxfAlpha: {
                QByteArray text = encoder.encode(rows.text(row, column));
                PX_put_data_alpha(doc, data, length, text.data());
                break;
            }
            case pxfShort:
                // The cast keeps only the low 16 bits, so values for an "S" field have to lie
                // between -32768 and 32767; 70000 would be stored as 4464.
                PX_put_data_short(doc, data, length, short(rows.integer(row, column)));
                break;
            case pxfLong:
                PX_put_data_long(doc, data, length, int(rows.integer(row, column)));
                break;
            default:
                // A double holds integers exactly up to 2^53; larger ones may be rounded.
                PX_put_data_double(doc, data, length, double(rows.integer(row, column)));
                break;
            }
        }
        if (PX_put_recordn(doc, record.data(), int(row)) < 0)
            throw Error(QStringLiteral("PX_put_recordn failed on record %1").arg(row));
    }
    PX_delete(doc); // writes the block pxlib still holds; the FILE stays ours
    if (!syncAndClose(file))
        throw Error(QStringLiteral("cannot write %1").arg(temporary));
    // The rename waits until the file is closed, because Windows does not rename a file that is
    // still open this way.
    renameOver(temporary, path);
    return msSince(start);
}

double bareTextWrite(const QString &path, const PlainRows &rows, char separator)
{
    constexpr qsizetype kPiece = 256 * 1024;
    const Clock::time_point start = Clock::now();
    const QString temporary = path + QStringLiteral(".new");
    FILE *file = std::fopen(QFile::encodeName(temporary).constData(), "wb");
    if (!file)
        throw Error(QStringLiteral("cannot create %1").arg(temporary));
    QStringEncoder encoder(ansiCodePage().toLatin1().constData());
    QByteArray piece;
    // The size is tested only after a whole row, so a piece can run past kPiece by up to one row;
    // the extra 4096 bytes let usual rows do so without a new allocation.
    piece.reserve(kPiece + 4096);
    bool ok = true;
    // The longest qint64, -9223372036854775808, has 20 characters, so to_chars cannot run out of
    // room.
    char digits[24];
    for (qint64 row = 0; row < rows.rows; ++row) {
        for (int column = 0; column < rows.columns; ++column) {
            switch (rows.kind(row, column)) {
            case PlainRows::Null:
                break;
            case PlainRows::Integer: {
                // to_chars writes no terminating zero, so the length comes from the end pointer it
                // returns.
                const auto end = std::to_chars(digits, digits + sizeof digits, rows.integer(row, column)).ptr;
                piece.append(digits, end - digits);
                break;
            }
            case PlainRows::Text:
                piece += encoder.encode(rows.text(row, column));
                break;
            }
            // The separator follows every cell, including nulls and the last one: 7, null and
            // "Axe" with a semicolon give 7;;Axe; before the line end.
            piece += separator;
        }
        piece += "\r\n";
        if (piece.size() >= kPiece) {
            // A short write is remembered in `ok` and reported after the loop; a later write that
            // succeeds cannot clear it.
            ok = std::fwrite(piece.constData(), 1, size_t(piece.size()), file) == size_t(piece.size()) && ok;
            piece.truncate(0);
        }
    }
    // Writes what is left below the piece size. With nothing left, fwrite returns 0, which equals
    // the size and counts as success.
    ok = std::fwrite(piece.constData(), 1, size_t(piece.size()), file) == size_t(piece.size()) && ok;
    // syncAndClose stands first so that the file is closed even when a write has already failed.
    if (!syncAndClose(file) || !ok)
        throw Error(QStringLiteral("cannot write %1").arg(temporary));
    renameOver(temporary, path);
    return msSince(start);
}

double bareXlsxWrite(const QString &path, const QString &sheetName, const PlainRows &rows)
{
    const Clock::time_point start = Clock::now();
    lxw_workbook_options options{};
    // In this mode libxlsxwriter writes each row out as soon as the next one begins and cannot go
    // back to it, so the cells must come row by row from the top.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook, sheetName.toUtf8().constData()) : nullptr;
    if (!sheet)
        throw Error(QStringLiteral("libxlsxwriter cannot create %1").arg(path));
    lxw_error error = LXW_NO_ERROR;
    // LXW_NO_ERROR is zero, so `!error` in the loop conditions stops all further writing at the
    // first failure and keeps its code for the message.
    for (int column = 0; column < rows.columns && !error; ++column)
        error = worksheet_write_string(sheet, 0, lxw_col_t(column), rows.fieldNames[column].toUtf8().constData(),
                                       nullptr);
    for (qint64 row = 0; row < rows.rows && !error; ++row) {
        // The field names take sheet row 0, so row 0 of the data goes to sheet row 1.
        const lxw_row_t sheetRow = lxw_row_t(row + 1);
        for (int column = 0; column < rows.columns && !error; ++column) {
            switch (rows.kind(row, column)) {
            case PlainRows::Null:
                break;
            case PlainRows::Integer:
                error = worksheet_write_number(sheet, sheetRow, lxw_col_t(column),
                                               double(rows.integer(row, column)), nullptr);
                break;
            case PlainRows::Text:
                error = worksheet_write_string(sheet, sheetRow, lxw_col_t(column),
                                               rows.text(row, column).toUtf8().constData(), nullptr);
                break;
            }
        }
    }
    if (error) {
        // workbook_close would try to write the file, so after a failed cell the workbook is only
        // freed.
        lxw_workbook_free(workbook);
        throw Error(QStringLiteral("libxlsxwriter: %1").arg(QString::fromUtf8(lxw_strerror(error))));
    }
    // This call assembles the file and also frees the workbook, whether it succeeds or not, so
    // nothing may use or free it afterwards.
    error = workbook_close(workbook);
    if (error)
        throw Error(QStringLiteral("libxlsxwriter: %1").arg(QString::fromUtf8(lxw_strerror(error))));
    return msSince(start);
}

} // namespace vellora::bench
