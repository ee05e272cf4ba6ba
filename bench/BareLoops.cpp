// The baselines: what reading and writing the same tables costs through sqlite3 and pxlib alone.
#include "BareLoops.h"

#include "common/Error.h"
#include "Measure.h"

#include <cstring>
#include <QFile>
#include <QStringList>
#include <QVector>
#include <sqlite3.h>

// paradox.h declares its C functions without extern "C" of its own.
extern "C" {
#include <paradox.h>
}

namespace vellora::bench {

namespace {

sqlite3 *openDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw Error(QStringLiteral("cannot open %1").arg(path));
    }
    return db;
}

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    const QString message =
        QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    throw Error(message);
}

quint64 mix(quint64 checksum, quint64 value)
{
    return (checksum ^ value) * 0x100000001b3ULL;
}

} // namespace

ReadTally bareSqliteRead(const QString &databasePath, const QString &selectSql)
{
    ReadTally tally;
    sqlite3 *db = openDatabase(databasePath);
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = selectSql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        fail(db, "prepare");
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++tally.rows;
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                tally.checksum = mix(tally.checksum, quint64(sqlite3_column_int64(statement, column)));
                break;
            case SQLITE_FLOAT: {
                const double number = sqlite3_column_double(statement, column);
                quint64 bits;
                std::memcpy(&bits, &number, sizeof bits);
                tally.checksum = mix(tally.checksum, bits);
                break;
            }
            case SQLITE_TEXT: {
                const unsigned char *text = sqlite3_column_text(statement, column);
                const int bytes = sqlite3_column_bytes(statement, column);
                tally.checksum = mix(tally.checksum, quint64(bytes) + (bytes > 0 ? text[0] : 0));
                break;
            }
            case SQLITE_BLOB:
                tally.checksum = mix(tally.checksum, quint64(sqlite3_column_bytes(statement, column)));
                break;
            default:
                ++tally.nulls;
                break;
            }
            ++tally.cells;
        }
    }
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
    if (!doc || PX_open_file(doc, file.constData()) < 0) {
        if (doc)
            PX_delete(doc);
        throw Error(QStringLiteral("pxlib cannot open %1").arg(tablePath));
    }
    const int fieldCount = PX_get_num_fields(doc);
    const pxfield_t *fields = PX_get_fields(doc);
    QVector<int> offsets(fieldCount);
    int recordSize = 0;
    for (int i = 0; i < fieldCount; ++i) {
        offsets[i] = recordSize;
        recordSize += fields[i].px_flen;
    }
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
            switch (fields[i].px_ftype) {
            case pxfAlpha: {
                char *text = nullptr;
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
    const QByteArray sql =
        QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = ?").arg(table, column).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &update, nullptr) != SQLITE_OK)
        fail(db, "prepare");

    const Clock::time_point start = Clock::now();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_finalize(update);
        fail(db, "BEGIN");
    }
    for (const auto &[rowId, value] : rowIdAndValue) {
        sqlite3_bind_int64(update, 1, value);
        sqlite3_bind_int64(update, 2, rowId);
        if (sqlite3_step(update) != SQLITE_DONE) {
            sqlite3_finalize(update);
            fail(db, "UPDATE");
        }
        sqlite3_reset(update);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_finalize(update);
        fail(db, "COMMIT");
    }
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
    QStringList match{QStringLiteral("rowid = ?")};
    for (int i = 0; i < columns; ++i)
        match.append(QStringLiteral("\"%1\" IS ?").arg(QString::fromUtf8(sqlite3_column_name(select, i))));
    std::vector<std::vector<sqlite3_value *>> loaded;
    loaded.reserve(rowIdAndValue.size());
    for (const auto &[rowId, value] : rowIdAndValue) {
        sqlite3_bind_int64(select, 1, rowId);
        if (sqlite3_step(select) != SQLITE_ROW) {
            sqlite3_finalize(select);
            fail(db, "SELECT");
        }
        std::vector<sqlite3_value *> row(size_t(columns), nullptr);
        for (int i = 0; i < columns; ++i)
            row[size_t(i)] = sqlite3_value_dup(sqlite3_column_value(select, i));
        loaded.push_back(std::move(row));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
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
        sqlite3_bind_int64(update, 2, rowIdAndValue[row].first);
        for (int i = 0; i < columns; ++i)
            sqlite3_bind_value(update, i + 3, loaded[row][size_t(i)]);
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

} // namespace vellora::bench
