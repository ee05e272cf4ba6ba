// The row tool figures: renumbering the items, filling a column and pasting rows, each beside a bare
// loop doing the same writes through sqlite3 or pxlib alone.
#include "RowsBench.h"

#include "BareLoops.h"
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "ParadoxWriteBench.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "table/ColumnFill.h"
#include "table/ItemRenumbering.h"
#include "table/RowPaste.h"
#include "table/RowText.h"

#include <cstdio>
#include <memory>
#include <numeric>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <unistd.h>

extern "C" {
#include <paradox.h>
}

namespace vellora::bench {

namespace {

// The target texts in this file spell these figures out by hand ("<= 2x", "20 000 rows", "1 000
// rows"), so a change to one of these constants needs the matching strings changed too.
constexpr double kRatioLimit = 2.0;
constexpr int kFilledRows = 20000;
constexpr int kPastedRows = 1000;
// Each SQLite store here opens with this order, and the bare loops select with ORDER BY idx. The
// two have to agree, or row i of the dataset and row i of the baseline would be different items.
const QString kItemOrder = QStringLiteral("idx asc");

// Called before the measured pairs, outside the timed stretches. It writes to stderr, so the
// messages stay out of redirected standard output.
void progress(const QString &what)
{
    std::fprintf(stderr, "  %s\n", qPrintable(what));
    std::fflush(stderr);
}

void copyFile(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite an existing file, so a leftover from an earlier run has to
    // go first. A missing file is no error, which is why the result is ignored.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw Error(QStringLiteral("cannot copy %1 to %2").arg(from, to));
    // QFile::copy carries the source's permissions over, so a read-only source would give a copy
    // that neither the reopening below nor the benchmarks could write to.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The copy goes to the disk here, off the clock: otherwise the first sync of the timed write (the
    // subject's folder sync, say) pays for writing the whole copy out, and the baseline may not.
    QFile copy(to);
    // ReadWrite leaves the contents in place, where WriteOnly alone would truncate the fresh copy.
    // fsync acts on the file and not just on what this descriptor wrote, so it also covers the
    // data QFile::copy put there.
    if (copy.open(QIODevice::ReadWrite))
        ::fsync(copy.handle());
}

// A small raw connection for the set-up done off the clock.
class Raw
{
public:
    explicit Raw(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE a mistyped or missing path is an error here, instead of a new
        // empty database that fails later on a missing table.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            fail("open");
    }
    // sqlite3_close refuses to close while a prepared statement is still alive, so code that
    // prepares statements on handle() must finalize them before the Raw goes out of scope.
    ~Raw() { sqlite3_close(m_db); }
    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql)
    {
        // The SQL text itself becomes the prefix of the error message, so a failing set-up
        // statement can be told from the others.
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    // Collects the first column of the result in the order the query returns it; callers rely on
    // that order to pair rowids with row numbers. A NULL would come back as 0, and no rows give an
    // empty vector.
    std::vector<qint64> integers(const char *sql)
    {
        std::vector<qint64> values;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail(sql);
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        return values;
    }
    [[noreturn]] void fail(const char *what) const
    {
        // sqlite3_errmsg describes the latest failed call on this connection, so fail has to be
        // called straight after the failure, before another call on the same handle replaces the
        // message.
        throw Error(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

private:
    sqlite3 *m_db = nullptr;
};

// The bare baseline of a paste: the same rows inserted with one prepared INSERT in one transaction. The
// rows are read off the clock from the table's first rows.
double bareSqliteInsert(const QString &path, int rows)
{
    // Declared before the statements, so the connection is closed last, after both have been
    // finalized.
    Raw db(path);
    sqlite3_stmt *select = nullptr;
    // SELECT * returns the columns in table order, which is the order the INSERT below expects
    // because it names no columns. The rows go back in with the idx they already have, so this
    // works only while no unique constraint covers the copied values.
    const QByteArray selectSql =
        QStringLiteral("SELECT * FROM StdItems ORDER BY idx LIMIT %1").arg(rows).toUtf8();
    if (sqlite3_prepare_v2(db.handle(), selectSql.constData(), -1, &select, nullptr) != SQLITE_OK)
        db.fail("prepare");
    const int columns = sqlite3_column_count(select);
    std::vector<std::vector<sqlite3_value *>> loaded;
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<sqlite3_value *> row(size_t(columns), nullptr);
        // The value sqlite3_column_value returns belongs to the statement and is gone after the
        // next step. The duplicate outlives it and keeps the stored type, so integers, texts and
        // NULLs go back in as they came out. Each duplicate is owned by this function until the
        // sqlite3_value_free loop at its end.
        for (int i = 0; i < columns; ++i)
            row[size_t(i)] = sqlite3_value_dup(sqlite3_column_value(select, i));
        loaded.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks.append(QStringLiteral("?"));
    // One mark per column: a table of three columns gives VALUES (?,?,?).
    const QByteArray insertSql =
        QStringLiteral("INSERT INTO StdItems VALUES (%1)").arg(marks.join(u',')).toUtf8();
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db.handle(), insertSql.constData(), -1, &insert, nullptr) != SQLITE_OK)
        db.fail("prepare");
    // The clock starts once the rows are in memory and the INSERT is prepared, and stops after
    // COMMIT, so the cost of making the transaction durable is part of the figure.
    const Clock::time_point start = Clock::now();
    // IMMEDIATE takes the write lock at once, so a lock conflict shows up here and not at the
    // first INSERT.
    db.exec("BEGIN IMMEDIATE");
    for (const std::vector<sqlite3_value *> &row : loaded) {
        // SQLite numbers its parameters from 1 while the row vector counts from 0, hence i + 1.
        for (int i = 0; i < columns; ++i)
            sqlite3_bind_value(insert, i + 1, row[size_t(i)]);
        if (sqlite3_step(insert) != SQLITE_DONE)
            db.fail("INSERT");
        // A stepped statement must be reset before it takes new bindings. The old bindings survive
        // the reset, but the next row overwrites every one of them.
        sqlite3_reset(insert);
    }
    db.exec("COMMIT");
    const double ms = msSince(start);
    sqlite3_finalize(insert);
    for (std::vector<sqlite3_value *> &row : loaded) {
        for (sqlite3_value *value : row)
            sqlite3_value_free(value);
    }
    return ms;
}

// Writes `value(i)` into the long field `field` of the first `count` records with pxlib alone: records
// made off the clock, then one PX_put_recordn pass, flushed and synced.
double barePxlibField(const QString &path, const char *field, int count,
                      const std::function<qint64(int)> &value)
{
    PxRecords now = readWithPxlib(path, field);
    // A table with fewer records than asked for is written whole: a count of 20000 on 5000 records
    // becomes 5000. The vectors below are sized from the reduced count.
    count = std::min<int>(count, int(now.records.size()));
    // This document object is never opened on a file; it serves just to encode numbers into record
    // bytes. barePxlibPut opens the table by itself, so the encoding stays out of the time it
    // returns.
    pxdoc_t *codec = PX_new();
    std::vector<QByteArray> records;
    std::vector<int> positions(static_cast<size_t>(count));
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QByteArray record = now.records[size_t(i)];
        // The non-const data() detaches the QByteArray from the one in now.records, so the bytes
        // are changed in this copy alone. The value is narrowed to int, so callers must stay
        // within 32 bits; the largest used here lie a little above 50 million.
        PX_put_data_long(codec, record.data() + now.fieldOffset, now.fieldLength, int(value(i)));
        records.push_back(record);
        // Record i is written back to position i, so the pass runs through the file from its first
        // record without gaps.
        positions[size_t(i)] = i;
    }
    PX_delete(codec);
    return barePxlibPut(path, positions, records);
}

struct Figure
{
    QString what;
    QString rows;
    PairTiming timing;
    QString baseline;
};

} // namespace

// Takes the table sizes one by one and adds every result to a single table, printed at the end.
// Renumbering runs for each size, filling and pasting for the first size alone. The subject
// lambdas work on scratch copies and throw if the tool did not change the expected number of rows,
// so a figure never stands for work that was not done.
void runRowFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(
        QStringLiteral("[7] Row tools: renumbering, filling a column, pasting rows (one change each) vs "
                       "bare write loops"),
        {QStringLiteral("figure"), QStringLiteral("table rows"), QStringLiteral("subject"),
         QStringLiteral("baseline"), QStringLiteral("ratio"), QStringLiteral("target"), QString()});
    // For figures that have a target: the row is shown and the ratio is also recorded in the
    // summary. The cells from ratioCells have to complete the seven columns of the header.
    const auto add = [&](const QString &what, int rows, const PairTiming &timing, const QString &target) {
        table.addRow(QStringList{what, formatCount(rows)} + ratioCells(timing, kRatioLimit));
        targets.noteRatio(target, timing, kRatioLimit);
    };
    // An SQLite write against the UPDATE loop by rowid alone, for scale: the store checks every row.
    const auto addUnchecked = [&](const QString &what, int rows, const PairTiming &timing) {
        // Shown for comparison alone: nothing is passed to targets, so this ratio can neither meet
        // nor miss a target.
        table.addRow({what, formatCount(rows), formatMs(timing.subjectMs), formatMs(timing.baselineMs),
                      formatRatio(timing.ratio()), QStringLiteral("(scale)"), QString()});
    };
    // The target of an SQLite write: the same writes with the per-row check the store keeps (every loaded
    // value matched), run as many times as the figure.
    constexpr double kCheckedLimit = 1.6;
    // Takes the subject's time from a pair already measured and does not run the subject again;
    // only the checked loop is run here.
    const auto addChecked = [&](const QString &what, int rows, double subjectMs, const QString &target,
                                const std::function<double()> &checked) {
        // Three runs whatever the table size, with the median taken so that one slow run does not
        // decide the ratio.
        std::vector<double> times;
        for (int i = 0; i < 3; ++i)
            times.push_back(checked());
        const double checkedMs = median(times);
        // The test avoids a division by zero; a median of 0 ms gives the ratio 0. As an example, a
        // subject of 80 ms beside a checked loop of 50 ms gives 1.6, which still counts as met.
        const double ratio = checkedMs > 0 ? subjectMs / checkedMs : 0;
        table.addRow({what, formatCount(rows), formatMs(subjectMs), formatMs(checkedMs), formatRatio(ratio),
                      QStringLiteral("<= %1x").arg(kCheckedLimit, 0, 'f', 1),
                      ratio <= kCheckedLimit ? QStringLiteral("met") : QStringLiteral("MISSED")});
        targets.note(target, ratio, kCheckedLimit, QStringLiteral("x"));
    };

    for (const TableFiles &files : sizes) {
        // The scratch files, those of the Paradox figures included, are made in the folder of the
        // SQLite table.
        const QString folder = QFileInfo(files.sqlitePath).absolutePath();
        const auto file = [&](const QString &name) { return QDir(folder).filePath(name); };
        const int repeats = options.repeatsFor(files.itemRows);
        const int rows = files.itemRows;

        // Tables whose item numbers all need changing: 1, 3, 5, ... in the same order.
        const QString gappedDb = file(QStringLiteral("rows-gapped.db"));
        copyFile(files.sqlitePath, gappedDb);
        // The temporary Raw closes its connection at the end of this statement, before the file is
        // copied for the runs. Numbers 0, 1, 2 become 1, 3, 5.
        Raw(gappedDb).exec("UPDATE StdItems SET Idx = Idx * 2 + 1");
        const QString gappedPx = file(QStringLiteral("RowsGapped.DB"));
        copyFile(files.paradoxItems, gappedPx);
        // Numbers by record position and not from the old value: records 0, 1, 2 get 1, 3, 5.
        // Since 2i + 1 never equals i for a row number, renumbering from 0 has to change every
        // record. The returned time is of no interest here.
        barePxlibField(gappedPx, "Idx", rows, [](int i) { return 2 * qint64(i) + 1; });

        // Renumbering, SQLite.
        {
            progress(QStringLiteral("renumbering %1 SQLite items").arg(rows));
            const QString subject = file(QStringLiteral("rows-subject.db"));
            const QString baseline = file(QStringLiteral("rows-baseline.db"));
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    // A fresh copy for each run, because a table that has been renumbered once has
                    // nothing left to change and a second run would measure an empty job.
                    copyFile(gappedDb, subject);
                    Dataset dataset;
                    dataset.open(
                        std::make_unique<SqliteTableStore>(subject, QStringLiteral("StdItems"), kItemOrder));
                    // Copying and opening are over by now, and the dataset is destroyed after ms
                    // has been taken, so the figure holds the renumberItems call alone.
                    const Clock::time_point start = Clock::now();
                    const RenumberResult result = renumberItems(dataset);
                    const double ms = msSince(start);
                    // Every number in the gapped table is wrong, so fewer changes than rows means
                    // the subject did less work than the baseline and the ratio would flatter it.
                    if (result.changed != rows)
                        throw Error(QStringLiteral("renumbering changed %1 rows of %2")
                                        .arg(result.changed)
                                        .arg(rows));
                    return ms;
                },
                [&] {
                    copyFile(gappedDb, baseline);
                    // The temporary connection is closed again before the update function opens
                    // the file.
                    const std::vector<qint64> rowIds =
                        Raw(baseline).integers("SELECT rowid FROM StdItems ORDER BY idx");
                    std::vector<std::pair<qint64, qint64>> writes;
                    writes.reserve(rowIds.size());
                    for (size_t i = 0; i < rowIds.size(); ++i)
                        writes.emplace_back(rowIds[i], qint64(i));
                    return bareSqliteUpdate(baseline, QStringLiteral("StdItems"), QStringLiteral("Idx"),
                                            writes);
                });
            addUnchecked(QStringLiteral("SQLite: renumber items, vs UPDATE by rowid"), rows, timing);
            addChecked(QStringLiteral("SQLite: renumber items, vs the checked loop"), rows, timing.subjectMs,
                       QStringLiteral("SQLite: renumbering items <= 1.6x the checked UPDATE loop"), [&] {
                           // The checked loop also needs the gapped numbers back before each run.
                           // The copy and the rowid query come before the call whose milliseconds
                           // are returned, so they do not count.
                           copyFile(gappedDb, baseline);
                           const std::vector<qint64> rowIds =
                               Raw(baseline).integers("SELECT rowid FROM StdItems ORDER BY idx");
                           std::vector<std::pair<qint64, qint64>> writes;
                           for (size_t i = 0; i < rowIds.size(); ++i)
                               writes.emplace_back(rowIds[i], qint64(i));
                           return bareCheckedSqliteUpdate(baseline, QStringLiteral("StdItems"),
                                                          QStringLiteral("Idx"), writes);
                       });
            QFile::remove(subject);
            QFile::remove(baseline);
        }

        // Renumbering, Paradox.
        {
            progress(QStringLiteral("renumbering %1 Paradox items").arg(rows));
            const QString subject = file(QStringLiteral("RowsSubject.DB"));
            const QString baseline = file(QStringLiteral("RowsBaseline.DB"));
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    copyFile(gappedPx, subject);
                    Dataset dataset;
                    dataset.open(std::make_unique<ParadoxTableStore>(subject));
                    const Clock::time_point start = Clock::now();
                    const RenumberResult result = renumberItems(dataset);
                    const double ms = msSince(start);
                    if (result.changed != rows)
                        throw Error(QStringLiteral("renumbering changed %1 rows of %2")
                                        .arg(result.changed)
                                        .arg(rows));
                    return ms;
                },
                [&] {
                    copyFile(gappedPx, baseline);
                    // Writes i into record i, which undoes the 2i + 1 numbering of the gapped
                    // file.
                    return barePxlibField(baseline, "Idx", rows, [](int i) { return qint64(i); });
                });
            add(QStringLiteral("Paradox: renumber items"), rows, timing,
                QStringLiteral("Paradox: renumbering items <= 2x a pxlib put loop"));
            QFile::remove(subject);
            QFile::remove(baseline);
        }

        // Compares addresses, not contents: the loop variable is a reference into sizes, so just
        // the first element passes. The table meant for filling and pasting therefore has to come
        // first in the list.
        if (&files != &sizes.first())
            continue; // filling and pasting are figures of the 20 000-row table

        // Filling one column of 20 000 rows, both modes; every run writes values no run wrote before.
        for (const bool paradox : {false, true}) {
            progress(
                QStringLiteral("filling %1 %2 rows").arg(kFilledRows).arg(paradox ? "Paradox" : "SQLite"));
            const QString subject =
                file(paradox ? QStringLiteral("RowsSubject.DB") : QStringLiteral("rows-subject.db"));
            const QString baseline =
                file(paradox ? QStringLiteral("RowsBaseline.DB") : QStringLiteral("rows-baseline.db"));
            // Unlike the renumbering, both files are copied once per mode and the dataset stays
            // open through all runs. Each run finds the values of the one before, which is why the
            // runs need fresh numbers.
            copyFile(paradox ? files.paradoxItems : files.sqlitePath, subject);
            copyFile(paradox ? files.paradoxItems : files.sqlitePath, baseline);
            Dataset dataset;
            if (paradox)
                dataset.open(std::make_unique<ParadoxTableStore>(subject));
            else
                dataset.open(
                    std::make_unique<SqliteTableStore>(subject, QStringLiteral("StdItems"), kItemOrder));
            const int price = dataset.requireField(QStringLiteral("Price"));
            // A shorter table is filled whole, and the change check, the rowids and the baseline
            // all follow this reduced count.
            const int filled = std::min(kFilledRows, dataset.recordCount());
            QList<int> targetRows(filled);
            std::iota(targetRows.begin(), targetRows.end(), 0);
            std::vector<qint64> rowIds;
            if (!paradox) {
                // Rowids in the order the dataset shows its rows, so the baseline updates the same
                // rows as the fill. The byte array behind constData() is a temporary that lives
                // until the whole statement ends, long enough for the query.
                rowIds =
                    Raw(baseline).integers(QStringLiteral("SELECT rowid FROM StdItems ORDER BY idx LIMIT %1")
                                               .arg(filled)
                                               .toUtf8()
                                               .constData());
            }
            // One counter shared by the subject, the baseline and the checked loop, so no two runs
            // get the same number.
            int run = 0;
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    // Steps by a whole fill, so the ranges do not overlap: with 20000 rows, run 1
                    // writes 1020000 to 1039999 and run 2 would start at 1040000. If values
                    // repeated, rows would already hold them and the check on result.changed would
                    // fail.
                    const qint64 base = 1000000 + qint64(++run) * filled;
                    const Clock::time_point start = Clock::now();
                    const FillResult result = fillColumn(dataset, price, targetRows, base, 1);
                    const double ms = msSince(start);
                    if (result.changed != filled)
                        throw Error(QStringLiteral("the fill changed %1 rows").arg(result.changed));
                    return ms;
                },
                [&] {
                    // Starts at 50 million to stay clear of the subject's numbers, yet fits the
                    // int that barePxlibField narrows to.
                    const qint64 base = 50000000 + qint64(++run) * filled;
                    if (paradox)
                        return barePxlibField(baseline, "Price", filled, [&](int i) { return base + i; });
                    std::vector<std::pair<qint64, qint64>> writes;
                    for (int i = 0; i < filled; ++i)
                        writes.emplace_back(rowIds[size_t(i)], base + i);
                    return bareSqliteUpdate(baseline, QStringLiteral("StdItems"), QStringLiteral("Price"),
                                            writes);
                });
            if (paradox)
                add(QStringLiteral("Paradox: fill one column"), filled, timing,
                    QStringLiteral("Paradox: filling 20 000 rows <= 2x a pxlib put loop"));
            else
                addUnchecked(QStringLiteral("SQLite: fill one column, vs UPDATE by rowid"), filled, timing);
            if (!paradox) {
                addChecked(
                    QStringLiteral("SQLite: fill one column, vs the checked loop"), filled, timing.subjectMs,
                    QStringLiteral("SQLite: filling 20 000 rows <= 1.6x the checked UPDATE loop"), [&] {
                        // Goes on with the same baseline file and the same counter, so this loop
                        // too replaces each price with a new one.
                        const qint64 base = 50000000 + qint64(++run) * filled;
                        std::vector<std::pair<qint64, qint64>> writes;
                        for (int i = 0; i < filled; ++i)
                            writes.emplace_back(rowIds[size_t(i)], base + i);
                        return bareCheckedSqliteUpdate(baseline, QStringLiteral("StdItems"),
                                                       QStringLiteral("Price"), writes);
                    });
            }
            // The dataset was open for all the runs, so it is closed before its file is deleted.
            dataset.close();
            QFile::remove(subject);
            QFile::remove(baseline);
        }

        // Pasting 1 000 rows at the end, both modes: the row texts of the first 1 000 items.
        for (const bool paradox : {false, true}) {
            progress(
                QStringLiteral("pasting %1 %2 rows").arg(kPastedRows).arg(paradox ? "Paradox" : "SQLite"));
            const QString original = paradox ? files.paradoxItems : files.sqlitePath;
            const QString subject =
                file(paradox ? QStringLiteral("RowsSubject.DB") : QStringLiteral("rows-subject.db"));
            const QString baseline =
                file(paradox ? QStringLiteral("RowsBaseline.DB") : QStringLiteral("rows-baseline.db"));
            const int pasted = std::min(kPastedRows, rows);
            QString text;
            {
                // The block closes the source dataset before any timing starts. The text comes
                // from the SQLite table in both modes, so the Paradox paste receives the same
                // lines as the SQLite one.
                Dataset source;
                source.open(std::make_unique<SqliteTableStore>(files.sqlitePath, QStringLiteral("StdItems"),
                                                               kItemOrder));
                for (int i = 0; i < pasted; ++i)
                    text += rowText(source, i) + QStringLiteral("\r\n");
            }
            const PasteTarget target{paradox ? 0 : 2, true};
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    // Each run starts from the original file again; otherwise the table would grow
                    // by the pasted rows every time and later runs would measure a larger one.
                    copyFile(original, subject);
                    Dataset dataset;
                    if (paradox)
                        dataset.open(std::make_unique<ParadoxTableStore>(subject));
                    else
                        dataset.open(std::make_unique<SqliteTableStore>(subject, QStringLiteral("StdItems"),
                                                                        kItemOrder));
                    const Clock::time_point start = Clock::now();
                    const PasteResult result = pasteRows(dataset, text, PastePlace::Append, target);
                    const double ms = msSince(start);
                    if (result.added != pasted)
                        throw Error(QStringLiteral("the paste added %1 rows").arg(result.added));
                    return ms;
                },
                [&] {
                    copyFile(original, baseline);
                    // The two baselines differ in kind: SQLite inserts as many rows as the subject
                    // pastes, while for Paradox the unchanged file is written out whole and no row
                    // is added.
                    return paradox ? bareRewrite(baseline) : bareSqliteInsert(baseline, pasted);
                });
            // The count shown is the size of the table pasted into, not the number of pasted rows,
            // which the figure's name gives.
            add(paradox ? QStringLiteral("Paradox: paste 1 000 rows (+ renumber)")
                        : QStringLiteral("SQLite: paste 1 000 rows"),
                rows, timing,
                paradox ? QStringLiteral("Paradox: pasting 1 000 rows <= 2x a bare rewrite")
                        : QStringLiteral("SQLite: pasting 1 000 rows <= 2x a prepared INSERT loop"));
            QFile::remove(subject);
            QFile::remove(baseline);
        }
        QFile::remove(gappedDb);
        QFile::remove(gappedPx);
    }
    // These notes are printed with the figures and describe the lambdas above in words, so a
    // change to what is timed or to a baseline has to be carried over here.
    table.addNote(
        QStringLiteral("subject: the core call as the window and vellora-cli make it (renumberItems, "
                       "fillColumn, pasteRows on an open Dataset): every row checked, then one "
                       "applyUpdates; opening the table is off the clock."));
    table.addNote(QStringLiteral("SQLite baselines: one prepared UPDATE (or INSERT) per row by rowid in one "
                                 "transaction, rows and values found off the clock."));
    table.addNote(
        QStringLiteral("SQLite renumbering and fill: the store checks that each written row still holds "
                       "every value it was loaded with, so the target is the same check in a bare loop "
                       "(UPDATE .. WHERE rowid=? AND every column IS ?); the loop by rowid alone is shown "
                       "for scale. Every copied table is synced off the clock."));
    table.addNote(
        QStringLiteral("Paradox baselines: PX_open_fp, PX_put_recordn of the same records (made off the "
                       "clock), fflush and fsync; for the paste, a bare rewrite of the whole file."));
    table.print();
}

} // namespace vellora::bench
