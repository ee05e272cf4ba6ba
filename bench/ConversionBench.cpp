// The conversion figures: the three tables converted Paradox → SQLite and back, verification included, beside
// a bare read loop of the source plus a bare write of the target.
#include "ConversionBench.h"

#include "BareLoops.h"
#include "common/Error.h"
#include "conversion/DatabaseConversion.h"
#include "Measure.h"
#include "ParadoxWriteBench.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "SyntheticTables.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace vellora::bench {

namespace {

// Times convertDatabase in both directions for each table size and sets it against the summed time
// of bare loops that do the same reading and writing. Copies, plain rows and empty target tables
// are prepared off the clock; then Paradox to SQLite is measured, its output is checked by row
// count, and SQLite to Paradox follows. Each conversion must report as many verified values as the
// tables have cells, or the run ends with an Error. The work happens in a "conversion" folder
// beside the SQLite file, removed after each size; the ratios go to the summary and the table is
// printed at the end.
constexpr double kConversionLimit = 2.0;
// A conversion of 150 000 items takes seconds each way: three runs of each give a steady median.
constexpr int kConversionRepeats = 3;

// Flushed at once, so that a line is visible before the long step it announces begins.
void progress(const QString &what)
{
    std::fprintf(stderr, "  %s\n", qPrintable(what));
    std::fflush(stderr);
}

// The order items, monsters, skills is shared by every array of three below and by the lists
// filled from them; they are matched by index alone, so a change here has to be made in all of
// them.
const char *const kTables[3] = {"StdItems", "Monster", "Magic"};

struct PlainTable
{
    PlainRows rows;
    FieldList sqliteFields;
};

// The request the editor makes for a folder of these tables: every table, no backup.
ConversionRequest requestFor(int sourceMode, const QString &sourceFolder, const QString &sqlitePath, int targetMode,
                             const QString &targetFolder)
{
    AppSettings settings;
    // The table names have to be in the settings before conversionSourceOf and defaultConversion
    // are given them. As for the modes, the calls below use 0 for the Paradox side and 2 for the
    // SQLite side.
    deriveTableNames(settings);
    settings.sqliteDbName = QStringLiteral("content.db");
    const ConversionSource source = conversionSourceOf(sourceMode, sourceFolder, sqlitePath, settings);
    // The defaults come first and the lines below override single fields; the other way round they
    // would be lost.
    ConversionRequest request = defaultConversion(source, targetMode, settings, sourceFolder);
    request.targetFolder = targetFolder;
    request.sqliteFileName = QStringLiteral("content.db");
    // A backup would add copying to the measured time that the baseline has no counterpart for.
    request.backupFirst = false;
    request.replace = true;
    return request;
}

// Removes the folder with all it holds and makes it anew, so that each run starts without the
// output of the run before.
void emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

} // namespace

void runConversionFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(QStringLiteral("[C] Converting the database: convertDatabase (check, write, read back, compare) vs a "
                               "bare read loop of the source plus a bare write loop of the target"),
                {QStringLiteral("items"), QStringLiteral("figure"), QStringLiteral("time"), QStringLiteral("baseline"),
                 QStringLiteral("ratio"), QStringLiteral("target"), QString()});
    for (const TableFiles &files : sizes) {
        // Takes the smaller of the two counts, so options that ask for fewer than three runs are
        // still respected.
        const int repeats = std::min(options.repeatsFor(files.itemRows), kConversionRepeats);
        const QDir folder(QFileInfo(files.sqlitePath).absoluteDir().filePath(QStringLiteral("conversion")));
        // This folder is handed to the conversion as its source folder in both directions, so the
        // Paradox tables are expected beside the SQLite file.
        const QString sourceFolder = QFileInfo(files.sqlitePath).absolutePath();
        for (const char *sub : {"toSqlite", "toParadox", "bareSqlite", "bareParadox"})
            QDir().mkpath(folder.filePath(QLatin1String(sub)));
        const auto at = [&](const char *sub) { return folder.filePath(QLatin1String(sub)); };
        // The bare rewrite works on copies of the Paradox tables, made off the clock.
        QStringList bareParadoxFiles;
        for (const QString &path : {files.paradoxItems, files.paradoxMonsters, files.paradoxSkills}) {
            bareParadoxFiles.append(at("bareParadox") + u'/' + QFileInfo(path).fileName());
            // QFile::copy does not overwrite, so a copy left by an earlier run that broke off
            // would make it fail.
            QFile::remove(bareParadoxFiles.last());
            if (!QFile::copy(path, bareParadoxFiles.last()))
                throw Error(QStringLiteral("cannot copy %1").arg(path));
        }

        progress(QStringLiteral("preparing the conversion of %1 items").arg(files.itemRows));
        QList<PlainTable> plain;
        {
            // The inner block lets the synthetic tables go once they are flattened, so they do not
            // take up memory during the measurements.
            const SyntheticTable made[3] = {makeItems(files.itemRows), makeMonsters(files.monsterRows),
                                            makeSkills(files.skillRows)};
            for (const SyntheticTable &synthetic : made)
                plain.append({plainRows(synthetic.sqliteFields, synthetic.rows), synthetic.sqliteFields});
        }
        const QString paradoxFiles[3] = {files.paradoxItems, files.paradoxMonsters, files.paradoxSkills};
        // The number of cells a complete conversion has to verify. With, say, 100 items of 10
        // fields, 10 monsters of 8 and 3 skills of 6 it is 1000 + 80 + 18 = 1098.
        const qint64 values = qint64(files.itemRows) * files.itemFields + qint64(files.monsterRows) * files.monsterFields +
                              qint64(files.skillRows) * files.skillFields;

        const auto bareSqliteTarget = [&] {
            // The empty tables off the clock, as the conversion makes them as part of its work.
            const QString path = at("bareSqlite") + QStringLiteral("/content.db");
            QFile::remove(path);
            // Tables made with zero rows still carry their fields, which is all the insert loop
            // needs to find its target.
            SyntheticTable none[3] = {makeItems(0), makeMonsters(0), makeSkills(0)};
            writeSqliteDatabase(path, {&none[0], &none[1], &none[2]});
            return path;
        };

        progress(QStringLiteral("converting %1 items from Paradox to SQLite").arg(files.itemRows));
        // Each lambda returns its own milliseconds, so whatever it does before taking `start` or
        // after reading the clock does not count.
        const PairTiming toSqlite = measurePair(
            repeats,
            [&] {
                emptyFolder(at("toSqlite"));
                const Clock::time_point start = Clock::now();
                const ConversionResult result =
                    convertDatabase(requestFor(0, sourceFolder, QString(), 2, at("toSqlite")));
                const double ms = msSince(start);
                // Checked after the time is taken. A conversion that skipped values would look
                // faster than it is, so a differing count ends the run instead of giving a figure.
                if (result.verifiedValues != values)
                    throw Error(QStringLiteral("the conversion verified %1 of %2 values").arg(result.verifiedValues).arg(values));
                return ms;
            },
            [&] {
                const QString target = bareSqliteTarget();
                const Clock::time_point start = Clock::now();
                for (const QString &path : paradoxFiles)
                    bareParadoxRead(path);
                double ms = msSince(start);
                // Each insert returns only its time from BEGIN to COMMIT, so opening the database
                // stays out of the sum: 40 ms of reading with inserts of 10, 5 and 5 ms gives 60
                // ms.
                for (int i = 0; i < 3; ++i)
                    ms += bareSqliteInsertRows(target, QLatin1String(kTables[i]), plain[i].rows);
                return ms;
            });
        // The folder is emptied at the start of each run and not at its end, so the database of
        // the last run is still there to be checked.
        const QString converted = at("toSqlite") + QStringLiteral("/content.db");
        const qint64 rowsOf[3] = {files.itemRows, files.monsterRows, files.skillRows};
        for (int i = 0; i < 3; ++i) {
            const QString select = QStringLiteral("SELECT * FROM %1").arg(QLatin1String(kTables[i]));
            if (bareSqliteRead(converted, select).rows != rowsOf[i])
                throw Error(QStringLiteral("the converted table %1 has other rows").arg(QLatin1String(kTables[i])));
        }

        progress(QStringLiteral("converting %1 items from SQLite to Paradox").arg(files.itemRows));
        // The bare loop runs the very statements the conversion's stores run (the items in Idx order).
        QStringList sourceSelects;
        {
            // This request is never run; it only supplies the table names and sort orders from
            // which the stores build their statements.
            const ConversionRequest request =
                requestFor(2, sourceFolder, files.sqlitePath, 0, at("toParadox"));
            for (int i = 0; i < 3; ++i)
                sourceSelects.append(SqliteTableStore(files.sqlitePath, request.source.tableNames[i],
                                                      request.source.orderBy[i])
                                         .selectSql());
        }
        const PairTiming toParadox = measurePair(
            repeats,
            [&] {
                emptyFolder(at("toParadox"));
                const Clock::time_point start = Clock::now();
                const ConversionResult result = convertDatabase(requestFor(2, sourceFolder, files.sqlitePath, 0, at("toParadox")));
                const double ms = msSince(start);
                if (result.verifiedValues != values)
                    throw Error(QStringLiteral("the conversion verified %1 of %2 values").arg(result.verifiedValues).arg(values));
                return ms;
            },
            [&] {
                const Clock::time_point start = Clock::now();
                for (const QString &select : sourceSelects)
                    bareSqliteRead(files.sqlitePath, select);
                double ms = msSince(start);
                // Each call returns its own time for one table, and the three are added to the
                // time of the reads.
                for (const QString &path : std::as_const(bareParadoxFiles))
                    ms += bareRewrite(path);
                return ms;
            });

        // The times are added before the ratio is formed, so the slower direction weighs more: 30
        // against 10 ms and 50 against 40 ms give 80 / 50 = 1.6, not the mean of 3.0 and 1.25.
        PairTiming both;
        both.subjectMs = toSqlite.subjectMs + toParadox.subjectMs;
        both.baselineMs = toSqlite.baselineMs + toParadox.baselineMs;
        const struct
        {
            QString what;
            PairTiming timing;
        } figures[] = {{QStringLiteral("Paradox -> SQLite"), toSqlite},
                       {QStringLiteral("SQLite -> Paradox"), toParadox},
                       {QStringLiteral("both ways"), both}};
        for (const auto &figure : figures) {
            table.addRow({formatCount(files.itemRows), figure.what, formatMs(figure.timing.subjectMs),
                          formatMs(figure.timing.baselineMs), formatRatio(figure.timing.ratio(), kConversionLimit),
                          QStringLiteral("<= %1x").arg(kConversionLimit, 0, 'f', 1),
                          verdict(figure.timing.ratio(), kConversionLimit)});
        }
        // The summary gets this direction and the sum of both; Paradox to SQLite on its own
        // appears only in the printed table.
        targets.noteRatio(
            QStringLiteral("conversion SQLite -> Paradox, verified, <= 2x bare read + bare rewrite"),
            toParadox, kConversionLimit);
        targets.note(QStringLiteral("conversion both ways, verified, <= 2x bare read + bare write"), both.ratio(),
                     kConversionLimit, QStringLiteral("x"));
        // An Error thrown above skips this and leaves the folder behind; the next run copes, as it
        // clears or replaces each output before using it.
        QDir(folder).removeRecursively();
    }
    table.addNote(QStringLiteral("figure: convertDatabase of items, monsters and skills (1/10, 1/30), every table, no "
                                 "backup: the source read with the stores, every value checked and converted, the "
                                 "target written into a work folder, read back with the stores and compared value by "
                                 "value, then moved into place."));
    table.addNote(
        QStringLiteral("baseline: the bare read loop of the source (PX_get_record with PX_get_data_*, or "
                       "sqlite3_step over the statement the conversion's store runs) plus the bare write of "
                       "the target: one prepared INSERT per row in one transaction; for Paradox the bare "
                       "rewrite of the Paradox tables of the same rows (the whole file read, written into a "
                       "new file, fsync, rename)."));
    table.print();
}

} // namespace vellora::bench
