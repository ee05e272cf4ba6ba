// The data layer figures: loading, filtering, applying changes and memory per cell, each beside its baseline.
#include "DataBench.h"

#include "BareLoops.h"
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <malloc.h>
#include <numeric>
#include <tuple>

namespace vellora::bench {

namespace {

// The first two and the last are ratios, the filter limit is milliseconds and the cell limit is
// bytes. The tables and target names below also spell out several of these numbers as plain text,
// such as "< 20 ms" and "<= 24", so a changed constant needs its texts changed with it.
constexpr double kLoadRatioLimit = 1.5;
constexpr double kApplyRatioLimit = 2.0;
constexpr double kFilterLimitMs = 20.0;
constexpr double kBytesPerCellLimit = 24.0;
constexpr double kChangeMemoryLimit = 2.0;

// Written to stderr so that progress stays apart from anything sent to stdout, and flushed so that
// the line shows before the long step it announces.
void progress(const QString &what)
{
    std::fprintf(stderr, "  %s\n", qPrintable(what));
    std::fflush(stderr);
}

// One SQLite file holds all three tables, so the store needs the table name as well as the path.
// The caller owns the result and passes it on to Dataset::open.
std::unique_ptr<TableStore> sqliteStore(const QString &path, const QString &table)
{
    return std::make_unique<SqliteTableStore>(path, table);
}

// Each Paradox table has a path of its own, so no table name is needed here.
std::unique_ptr<TableStore> paradoxStore(const QString &path)
{
    return std::make_unique<ParadoxTableStore>(path);
}

// A dataset of the items over SQLite, open, for the figures that work on loaded rows.
std::unique_ptr<Dataset> openItems(const TableFiles &files)
{
    auto dataset = std::make_unique<Dataset>();
    dataset->open(sqliteStore(files.sqlitePath, QStringLiteral("StdItems")));
    return dataset;
}

// One table in one store, with both ways of reading it. The readers are factories because
// Dataset::open takes ownership of its store, so every timed run needs a new one; rows is the
// count that the bare loop must report.
struct LoadCase
{
    QString table;
    QString store;
    int rows;
    std::function<std::unique_ptr<TableStore>()> makeStore;
    std::function<ReadTally()> bareRead;
};

} // namespace

// For each size this builds six cases, three tables in two stores, and times each as a pair:
// Dataset::open against the bare read. A case reaches the table and the targets only after both
// sides agree on the amount of data read.
void runLoadFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(QStringLiteral("[1] Loading all rows: Dataset::open over the store vs a bare read loop"),
                {QStringLiteral("table"), QStringLiteral("store"), QStringLiteral("rows"),
                 QStringLiteral("cells"), QStringLiteral("Dataset"), QStringLiteral("bare loop"),
                 QStringLiteral("ratio"), QStringLiteral("target"), QString()});
    for (const TableFiles &files : sizes) {
        QList<LoadCase> cases;
        const QList<std::tuple<QString, int, QString>> tables = {
            {QStringLiteral("StdItems"), files.itemRows, files.paradoxItems},
            {QStringLiteral("Monster"), files.monsterRows, files.paradoxMonsters},
            {QStringLiteral("Magic"), files.skillRows, files.paradoxSkills}};
        for (const auto &entry : tables) {
            const QString name = std::get<0>(entry);
            const int rows = std::get<1>(entry);
            const QString paradoxPath = std::get<2>(entry);
            // A local string lets the [=] lambdas below copy just the path rather than the whole
            // TableFiles.
            const QString sqlitePath = files.sqlitePath;
            // The bare loop runs the very statement the store runs.
            const QString select = SqliteTableStore(sqlitePath, name).selectSql();
            // The lambdas capture by value because they run in the second loop, after name,
            // paradoxPath and select of this pass are gone.
            cases.append({name, QStringLiteral("SQLite"), rows, [=] { return sqliteStore(sqlitePath, name); },
                          [=] { return bareSqliteRead(sqlitePath, select); }});
            cases.append({name, QStringLiteral("Paradox"), rows, [=] { return paradoxStore(paradoxPath); },
                          [=] { return bareParadoxRead(paradoxPath); }});
        }
        for (const LoadCase &loadCase : cases) {
            progress(QStringLiteral("loading %1 (%2 rows) from %3")
                         .arg(loadCase.table)
                         .arg(loadCase.rows)
                         .arg(loadCase.store));
            // Both results are declared outside the lambdas, which overwrite them on every run;
            // the values of the last run are compared once the timing is done.
            qint64 datasetCells = 0;
            ReadTally tally;
            const PairTiming timing = measurePair(
                options.repeatsFor(loadCase.rows),
                [&] {
                    Dataset dataset;
                    const Clock::time_point start = Clock::now();
                    // The store is created inside the timed span, as the bare loop also has to
                    // open its file within its own.
                    dataset.open(loadCase.makeStore());
                    const double ms = msSince(start);
                    // Widened before multiplying, so that a large table cannot overflow a 32-bit
                    // int.
                    datasetCells = qint64(dataset.recordCount()) * dataset.fieldCount();
                    return ms; // closing the dataset stays off the clock
                },
                [&] {
                    const Clock::time_point start = Clock::now();
                    tally = loadCase.bareRead();
                    return msSince(start);
                });
            // A ratio means something only if both sides read the same data. For 20 000 rows of 30
            // fields, the bare loop has to report 20 000 rows and 600 000 cells; anything else
            // stops the benchmark.
            if (tally.rows != loadCase.rows || tally.cells != datasetCells)
                throw Error(
                    QStringLiteral("%1 from %2: the Dataset held %3 cells, the bare loop read %4 in %5 rows")
                        .arg(loadCase.table, loadCase.store)
                        .arg(datasetCells)
                        .arg(tally.cells)
                        .arg(tally.rows));
            // Four cells are given here and ratioCells appends the rest, which have to fill the
            // last five of the nine columns.
            table.addRow(QStringList{loadCase.table, loadCase.store, formatCount(loadCase.rows),
                                     formatCount(datasetCells)} +
                         ratioCells(timing, kLoadRatioLimit));
            targets.noteRatio(QStringLiteral("loading <= 1.5x the bare loop"), timing, kLoadRatioLimit);
        }
    }
    table.addNote(
        QStringLiteral("Dataset: store opened (schema read), rows counted, every cell typed into column "
                       "storage, text decoded (UTF-8 from SQLite, GBK from Paradox)."));
    table.addNote(
        QStringLiteral("SQLite bare loop: sqlite3_open, the store's own SELECT (rowid and every column), "
                       "sqlite3_step and one sqlite3_column_* read per cell by its type; nothing kept."));
    table.addNote(
        QStringLiteral("Paradox bare loop: PX_open_file, PX_get_record per record, PX_get_data_* per "
                       "field by its type; text not decoded, nothing kept."));
    table.print();
}

// Each condition is run twice, as text through the Dataset's filter and as compiled C++ over a
// plain vector. The number of matches has to be equal before the times are reported.
void runFilterFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(QStringLiteral("[2] Category filter over all item rows: Dataset::setFilter vs a loop over "
                               "std::vector<int>"),
                {QStringLiteral("rows"), QStringLiteral("expression"), QStringLiteral("matches"),
                 QStringLiteral("Dataset"), QStringLiteral("rows/s"), QStringLiteral("vector loop"),
                 QStringLiteral("ratio"), QStringLiteral("target"), QString()});
    // text and matches state the same condition and have to be edited together; a difference that
    // alters the number of matches throws below. The lambdas capture nothing, which is what lets
    // them convert to plain function pointers.
    struct Expression
    {
        QString text;
        bool (*matches)(int stdMode);
    };
    const Expression expressions[] = {
        {QStringLiteral("StdMode=5 or StdMode=6"), [](int v) { return v == 5 || v == 6; }},
        {QStringLiteral("(StdMode>=15) and (StdMode<=24)"), [](int v) { return v >= 15 && v <= 24; }},
    };
    for (const TableFiles &files : sizes) {
        progress(QStringLiteral("filtering %1 item rows").arg(files.itemRows));
        // Opened once per size and shared by all runs of both expressions, so loading is never
        // part of a filter time.
        const std::unique_ptr<Dataset> dataset = openItems(files);
        const int stdModeField = dataset->requireField(QStringLiteral("StdMode"));
        std::vector<int> stdModes;
        stdModes.reserve(size_t(dataset->recordCount()));
        // Copied out before any filter is set, while recordCount still covers the whole table, and
        // off the clock.
        for (int row = 0; row < dataset->recordCount(); ++row)
            stdModes.push_back(dataset->value(row, stdModeField).toInt());

        for (const Expression &expression : expressions) {
            int datasetMatches = 0;
            std::vector<int> matches; // kept between runs, as the dataset keeps its row list
            // The count does not depend on the table size here: with the default repeatsSmall of 7
            // it is 7 * 2 + 1 = 15.
            const PairTiming timing = measurePair(
                options.repeatsSmall * 2 + 1,
                [&] {
                    const Clock::time_point start = Clock::now();
                    dataset->setFilter(expression.text, true);
                    const double ms = msSince(start);
                    // With the filter on, recordCount is the number of matches, so it has to be
                    // read before the next line removes the filter. That removal gives the
                    // following run all rows again and stays outside the measured time.
                    datasetMatches = dataset->recordCount();
                    dataset->setFilter(QString(), false);
                    return ms;
                },
                [&] {
                    const Clock::time_point start = Clock::now();
                    // clear() keeps the capacity, so after the first run the loop no longer pays
                    // for growing the vector.
                    matches.clear();
                    for (int row = 0; row < int(stdModes.size()); ++row) {
                        if (expression.matches(stdModes[size_t(row)]))
                            matches.push_back(row);
                    }
                    return msSince(start);
                });
            // Only the counts are compared, not which rows matched.
            if (datasetMatches != int(matches.size()))
                throw Error(QStringLiteral("filter %1: the Dataset let %2 rows through, the loop %3")
                                .arg(expression.text)
                                .arg(datasetMatches)
                                .arg(matches.size()));
            // Milliseconds are turned into seconds first: 20 000 rows in 4 ms give 20 000 / 0.004
            // = 5 000 000 rows/s. A time of zero gives a rate of 0 instead of a division by zero.
            const double rate = timing.subjectMs > 0 ? files.itemRows / (timing.subjectMs / 1000.0) : 0;
            table.addRow({formatCount(files.itemRows), expression.text, formatCount(datasetMatches),
                          formatMs(timing.subjectMs), formatRate(rate), formatMs(timing.baselineMs),
                          formatRatio(timing.ratio()), QStringLiteral("< 20 ms"),
                          verdict(timing.subjectMs, kFilterLimitMs)});
            targets.note(QStringLiteral("filter over all rows < 20 ms"), timing.subjectMs, kFilterLimitMs,
                         QStringLiteral("ms"));
        }
    }
    table.addNote(QStringLiteral("Dataset: parse the expression, evaluate it on every row through the column "
                                 "storage, build the filtered row list (setFilter with the filter on)."));
    table.addNote(
        QStringLiteral("Baseline: the same test compiled into C++ over a std::vector<int> of the StdMode "
                       "values, collecting the matching row numbers. The target is absolute; the ratio "
                       "shows what the interpreter costs."));
    table.print();
}

// Heap bytes in use, from the allocator: what a change keeps shows as their growth.
qint64 heapInUse()
{
    // uordblks counts the blocks in use inside the heap, and hblkhd the large blocks that the
    // allocator maps separately. Without the second term, big arrays would be missing from the
    // growth.
    return qint64(mallinfo2().uordblks) + qint64(mallinfo2().hblkhd);
}

// The memory a pending change of `changed` rows keeps (one field each, every row's loaded values kept
// for the store's check), beside the bytes of those rows as the table holds them: texts in UTF-8,
// numbers 8 bytes.
void runChangeMemoryFigure(Dataset &dataset, int changed, TargetSummary &targets)
{
    // The list of new values is built before the first heap reading, so its own memory is not
    // counted as part of the change. Prices from 70 000 000 upwards lie away from the range
    // starting at 1 000 000 that the apply runs write to this dataset.
    const int price = dataset.requireField(QStringLiteral("Price"));
    QList<QPair<int, QVariant>> values;
    for (int row = 0; row < changed; ++row)
        values.append({row, QVariant(qlonglong(70000000 + row))});
    // Counted before the change is made, so the sum describes the rows as they were loaded.
    qint64 rowBytes = 0;
    for (int row = 0; row < changed; ++row) {
        for (int field = 0; field < dataset.fieldCount(); ++field) {
            const QVariant value = dataset.value(row, field);
            // The UTF-8 length is used, not the number of characters: a name of two Chinese
            // characters adds 6 bytes, while a value that is not a string adds 8.
            rowBytes += value.typeId() == QMetaType::QString ? value.toString().toUtf8().size() : 8;
        }
    }
    malloc_trim(0);
    // Nothing but setValues may stand between the two readings, since any other allocation that
    // stays alive would be counted as memory of the change.
    const qint64 before = heapInUse();
    dataset.setValues(price, values);
    const qint64 held = heapInUse() - before;
    if (!dataset.hasPendingChanges())
        throw Error(QStringLiteral("the change of %1 rows is not pending").arg(changed));
    // Empties the pending changes before the second measurement and leaves none behind for the
    // caller. It also writes the new prices to the dataset's own SQLite file.
    dataset.applyUpdates();
    // For scale: the loaded values kept as a QVariant per cell, as a change kept them before.
    qint64 asVariants = 0;
    {
        malloc_trim(0);
        const qint64 start = heapInUse();
        // The hash has to be alive when the heap is read below; the enclosing block then frees it
        // before the result table is built.
        QHash<qint64, RowValues> rows;
        for (int row = 0; row < changed; ++row)
            rows.insert(dataset.rowKey(row), dataset.rowValues(row));
        asVariants = heapInUse() - start;
    }
    Table table(QStringLiteral("[3m] Memory of a pending change of %1 rows (one field each)").arg(formatCount(changed)),
                {QStringLiteral("held"), QStringLiteral("rows' bytes"), QStringLiteral("ratio")});
    // Only this row is held to the limit; the QVariant row after it is given no limit because it
    // is there for comparison.
    table.addRow({formatCount(held), formatCount(rowBytes), formatRatio(double(held) / double(rowBytes), kChangeMemoryLimit)});
    table.addRow({QStringLiteral("(scale) loaded values as QVariant rows: ") + formatCount(asVariants), formatCount(rowBytes),
                  formatRatio(double(asVariants) / double(rowBytes))});
    table.addNote(QStringLiteral("held: the allocator's bytes in use after Dataset::setValues of Price over the first rows "
                                 "(pending: changed cells and each row's loaded values), less before; rows' bytes: "
                                 "every value of those rows, texts in UTF-8, numbers 8 bytes."));
    table.print();
    targets.note(QStringLiteral("memory of a %1-row change / its rows' bytes").arg(changed),
                 double(held) / double(rowBytes), kChangeMemoryLimit, QStringLiteral("x"));
}

// For each size, the dataset edits and applies to its own file while the bare loops update a copy,
// all on the same rows and the same column. The edits, the apply, the checked loop and the
// unchecked loop are timed separately; only apply against the checked loop is judged.
void runApplyFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(
        QStringLiteral("[3] Applying changed rows to SQLite: Dataset::applyUpdates vs a bare prepared UPDATE "
                       "loop with the same check"),
        {QStringLiteral("table rows"), QStringLiteral("changed"), QStringLiteral("edit in Dataset"),
         QStringLiteral("applyUpdates"), QStringLiteral("bare checked loop"), QStringLiteral("unchecked"),
         QStringLiteral("ratio"),
         QStringLiteral("target"), QString()});
    for (const TableFiles &files : sizes) {
        progress(QStringLiteral("applying changes to %1 item rows").arg(files.itemRows));
        const std::unique_ptr<Dataset> dataset = openItems(files);
        const int priceField = dataset->requireField(QStringLiteral("Price"));
        const int rows = dataset->recordCount();
        // A table smaller than changedRows has all its rows changed instead.
        const int changed = std::min(options.changedRows, rows);
        // Changed rows spread evenly over the table, as edits across a session are.
        std::vector<int> viewRows(static_cast<size_t>(changed));
        // With 100 000 rows and 20 000 changes the step is 5, so i = 3 gives row 15. As changed
        // never exceeds rows, the rows are distinct and below the row count. The product is taken
        // in 64 bits: with 200 000 rows it would pass the int range.
        for (int i = 0; i < changed; ++i)
            viewRows[size_t(i)] = int(qint64(i) * rows / changed);

        // The bare loop writes into a copy: writing into the dataset's own file behind its back would
        // rightly make its next apply refuse the rows as changed by another program.
        const QString baselinePath = files.sqlitePath + QStringLiteral(".baseline");
        // QFile::copy does not overwrite, so a copy left by an interrupted run has to go first.
        QFile::remove(baselinePath);
        if (!QFile::copy(files.sqlitePath, baselinePath))
            throw Error(QStringLiteral("cannot copy %1 for the baseline").arg(files.sqlitePath));

        // Filled inside the first lambda but kept out of its returned time, so editing shows in a
        // column of its own and does not touch the ratio.
        std::vector<double> editTimes;
        // Shared by all three kinds of writes and raised before each one, so no two runs have the
        // same number. With 20 000 changes, run 1 writes prices from 1 020 000 to 1 039 999 and
        // run 2 would begin at 1 040 000, so the ranges do not overlap.
        int run = 0;
        const PairTiming timing = measurePair(
            options.repeatsFor(files.itemRows),
            [&] {
                // Every run writes values no earlier run wrote, so that every row is a real change.
                const qint64 base = 1000000 + qint64(++run) * changed;
                const Clock::time_point editStart = Clock::now();
                for (int i = 0; i < changed; ++i) {
                    dataset->setCurrentRow(viewRows[size_t(i)]);
                    dataset->setValue(priceField, QVariant(base + i));
                }
                // Moving to another row posts the edit of the row before; the last row has no such
                // move and needs this call.
                dataset->post();
                editTimes.push_back(msSince(editStart));
                // Checked between the two timed spans. If edits were lost or merged, applyUpdates
                // would have fewer rows to write than the bare loop and the ratio would flatter
                // it.
                if (dataset->pendingChanges().changed.size() != changed)
                    throw Error(QStringLiteral("the Dataset holds %1 changed rows, not %2")
                                    .arg(dataset->pendingChanges().changed.size())
                                    .arg(changed));
                const Clock::time_point start = Clock::now();
                dataset->applyUpdates();
                return msSince(start);
            },
            [&] {
                // A separate starting point keeps these prices away from the ones the copy took
                // over from the dataset's file.
                const qint64 base = 50000000 + qint64(++run) * changed;
                // Built before the call, and the time used is the one the call returns, so
                // collecting the keys is not part of it.
                std::vector<std::pair<qint64, qint64>> updates;
                updates.reserve(size_t(changed));
                // The row keys come from the dataset but are valid in the copy, because copying
                // the file keeps every rowid.
                for (int i = 0; i < changed; ++i)
                    updates.emplace_back(dataset->rowKey(viewRows[size_t(i)]), base + i);
                return bareCheckedSqliteUpdate(baselinePath, QStringLiteral("StdItems"),
                                               QStringLiteral("Price"), updates);
            });
        // For scale: the same writes without any check, which is what the check costs on top.
        std::vector<double> uncheckedTimes;
        // Runs after the pair, as often as the pair was asked to, and goes into its own column
        // without entering the ratio. It starts at 90 000 000 so that these writes change the
        // values too.
        for (int i = 0; i < options.repeatsFor(files.itemRows); ++i) {
            const qint64 base = 90000000 + qint64(++run) * changed;
            std::vector<std::pair<qint64, qint64>> updates;
            for (int j = 0; j < changed; ++j)
                updates.emplace_back(dataset->rowKey(viewRows[size_t(j)]), base + j);
            uncheckedTimes.push_back(
                bareSqliteUpdate(baselinePath, QStringLiteral("StdItems"), QStringLiteral("Price"), updates));
        }
        QFile::remove(baselinePath);
        // The memory figure below measures growth from a dataset with nothing pending, so
        // leftovers have to stop the run here.
        if (dataset->hasPendingChanges())
            throw Error(QStringLiteral("changes still pending after applyUpdates"));
        // The addresses can be compared because files refers to the list's own element, not to a
        // copy. The memory figure is thus taken once, for the first size, after its apply runs are
        // over.
        if (&files == &sizes.first())
            runChangeMemoryFigure(*dataset, changed, targets);
        const double editMs = median(editTimes);
        // The edit cell also shows the cost per row in microseconds: 20 ms for 20 000 rows is 20 *
        // 1000 / 20 000 = 1.00 us/row.
        table.addRow(
            {formatCount(rows), formatCount(changed),
             QStringLiteral("%1 (%2 us/row)").arg(formatMs(editMs)).arg(editMs * 1000.0 / changed, 0, 'f', 2),
             formatMs(timing.subjectMs), formatMs(timing.baselineMs), formatMs(median(uncheckedTimes)),
             formatRatio(timing.ratio(), kApplyRatioLimit),
             QStringLiteral("<= %1x").arg(kApplyRatioLimit, 0, 'f', 1),
             verdict(timing.ratio(), kApplyRatioLimit)});
        targets.noteRatio(QStringLiteral("applying <= 2x the bare checked UPDATE loop"), timing,
                          kApplyRatioLimit);
    }
    table.addNote(
        QStringLiteral("edit in Dataset: setCurrentRow + setValue(Price) per row, each move posting the "
                       "edit into the pending changes; in memory, no baseline, shown for scale."));
    table.addNote(QStringLiteral("applyUpdates: the pending changes written by the store in one transaction "
                                 "(BEGIN IMMEDIATE .. COMMIT; each UPDATE matches the rowid and every loaded "
                                 "value of its row and must hit one row), then the dataset's bookkeeping."));
    table.addNote(
        QStringLiteral("Bare checked loop: BEGIN IMMEDIATE, one prepared UPDATE .. SET Price=? WHERE rowid=? "
                       "AND every other column IS ? (the values read beforehand, off the clock), bound "
                       "and stepped per row and required to change one row, COMMIT, on a connection "
                       "opened beforehand, on a copy of the same file. The ratio is against it."));
    table.addNote(QStringLiteral("unchecked: the same loop with WHERE rowid=? alone, for scale: the check "
                                 "costs the difference."));
    table.print();
}

// The table name matters for SQLite only, and any kind other than "paradox" is treated as SQLite.
int runRssProbe(const QString &kind, const QString &path, const QString &table)
{
    // An Error becomes its text on stderr and exit code 1, which runMemoryFigures takes as a
    // failed probe.
    try {
        std::unique_ptr<TableStore> store =
            kind == QLatin1String("paradox") ? paradoxStore(path) : sqliteStore(path, table);
        Dataset dataset;
        // Read after the store and the Dataset object are constructed, so the difference covers
        // what open adds.
        const qint64 before = residentBytes();
        dataset.open(std::move(store));
        const qint64 after = residentBytes();
        // runMemoryFigures splits this line by position, so the order and the count of four
        // numbers have to match on both sides. The growth is -1 if either resident size could not
        // be read.
        std::printf("%d %d %lld %lld\n", dataset.recordCount(), dataset.fieldCount(),
                    static_cast<long long>(dataset.approximateMemoryUsage()),
                    static_cast<long long>(before >= 0 && after >= 0 ? after - before : -1));
        return 0;
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return 1;
    }
}

// Measures the item table only, once from each store. The loading takes place in a child process
// started from options.selfPath; this function parses the child's one line and turns the byte
// totals into bytes per cell.
void runMemoryFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(
        QStringLiteral("[4] Memory per loaded cell: Dataset::approximateMemoryUsage and RSS growth vs a "
                       "QVariant per cell"),
        {QStringLiteral("table"), QStringLiteral("store"), QStringLiteral("rows x fields"),
         QStringLiteral("Dataset B/cell"), QStringLiteral("RSS growth B/cell"),
         QStringLiteral("QVariant B/cell"), QStringLiteral("ratio"), QStringLiteral("file B/cell"),
         QStringLiteral("target"), QString()});
    for (const TableFiles &files : sizes) {
        // The first string of each pair goes to the child as its kind argument and also selects
        // the labels and the cell count below, so its spelling matters.
        const QList<std::pair<QString, QString>> stores = {{QStringLiteral("sqlite"), files.sqlitePath},
                                                           {QStringLiteral("paradox"), files.paradoxItems}};
        for (const auto &[store, path] : stores) {
            progress(
                QStringLiteral("measuring memory of %1 item rows from %2").arg(files.itemRows).arg(store));
            // A fresh process, so that the heap the other figures left behind does not hide the growth.
            QProcess probe;
            // The child's error text goes straight to this program's stderr, which leaves only the
            // line of figures in the captured output.
            probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            probe.start(options.selfPath,
                        {QStringLiteral("--rss-probe"), store, path, QStringLiteral("StdItems")});
            // Waits up to two minutes. A child that could not be started, ran out of time or
            // returned a non-zero code ends the benchmark instead of giving a row without figures.
            if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
                throw Error(QStringLiteral("the memory probe failed for %1").arg(path));
            // simplified() drops the trailing newline and folds runs of whitespace, so the split
            // yields exactly the four numbers.
            const QList<QByteArray> parts = probe.readAllStandardOutput().simplified().split(' ');
            if (parts.size() != 4)
                throw Error(QStringLiteral("the memory probe gave no figures for %1").arg(path));
            const qint64 rows = parts[0].toLongLong();
            const qint64 fields = parts[1].toLongLong();
            // The product is formed in 64 bits; as a double it also makes the divisions below
            // fractional.
            const double cells = double(rows * fields);
            const double datasetBytes = parts[2].toLongLong() / cells;
            // A negative value shows as "n/a". It also loses in the std::max calls below, so the
            // verdict then rests on the Dataset's own estimate alone.
            const qint64 rssGrowth = parts[3].toLongLong();
            // The SQLite file holds all three tables: spread its size over all their cells.
            const double fileCells = store == QLatin1String("sqlite")
                                         ? double(qint64(files.itemRows) * files.itemFields +
                                                  qint64(files.monsterRows) * files.monsterFields +
                                                  qint64(files.skillRows) * files.skillFields)
                                         : double(qint64(files.itemRows) * files.itemFields);
            // This divisor uses the declared fields without the rowid, whereas cells above comes
            // from the dataset and counts it, so for SQLite the two per-cell figures have slightly
            // different bases.
            const double fileBytes = QFileInfo(path).size() / fileCells;
            // Only the size of the object itself, without any heap memory a long text would need.
            // Where it is 32 bytes, a Dataset at 16 bytes per cell shows a ratio of 0.5.
            const double variantBytes = double(sizeof(QVariant));
            table.addRow(
                {QStringLiteral("StdItems"),
                 store == QLatin1String("sqlite") ? QStringLiteral("SQLite") : QStringLiteral("Paradox"),
                 QStringLiteral("%1 x %2").arg(formatCount(rows)).arg(fields),
                 QString::number(datasetBytes, 'f', 2),
                 rssGrowth >= 0 ? QString::number(rssGrowth / cells, 'f', 2) : QStringLiteral("n/a"),
                 QString::number(variantBytes, 'f', 0), formatRatio(datasetBytes / variantBytes),
                 QString::number(fileBytes, 'f', 2), QStringLiteral("<= 24"),
                 verdict(std::max(datasetBytes, rssGrowth / cells), kBytesPerCellLimit)});
            // The larger of the two measures has to meet the limit: 14 bytes by the Dataset's
            // estimate and 19 by resident growth count as 19 against 24.
            targets.note(QStringLiteral("<= 24 bytes per cell (Dataset and RSS)"),
                         std::max(datasetBytes, rssGrowth / cells), kBytesPerCellLimit, QStringLiteral("B"));
        }
    }
    table.addNote(
        QStringLiteral("Cells: rows x the dataset's fields (the SQLite rowid key column counts as one)."));
    table.addNote(
        QStringLiteral("RSS growth: resident set before and after Dataset::open in a fresh process; it "
                       "includes the allocator's overhead and SQLite's page cache (about 2 MB)."));
    table.addNote(
        QStringLiteral("Baseline: a QVariant per cell, what holding rows as RowValues would take before "
                       "any text; file B/cell: the table file itself, for scale."));
    table.print();
}

} // namespace vellora::bench
