// vellora-bench: builds synthetic content tables and prints the data layer and grid figures beside their
// baselines.
#include "common/Error.h"
#include "ConversionBench.h"
#include "DataBench.h"
#include "dataset/Dataset.h"
#include "DropsBench.h"
#include "FindingBench.h"
#include "GridBench.h"
#include "InterchangeBench.h"
#include "JournalBench.h"
#include "Measure.h"
#include "ParadoxWriteBench.h"
#include "RowsBench.h"
#include "store/SqliteTableStore.h"
#include "SyntheticTables.h"
#include "TextFilesBench.h"

#include <cstdio>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

extern "C" {
#include <paradox.h>
}

using namespace vellora;
using namespace vellora::bench;

namespace {

// Goes to stderr, so that stdout carries just the report and can be redirected on its own.
void progress(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::fflush(stderr);
}

QString cpuName()
{
    QFile cpuInfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuInfo.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown CPU");
    for (const QByteArray &line : cpuInfo.readAll().split('\n')) {
        // A line such as "model name : X" gives "X". The first match is enough, as the file
        // repeats the entry for each logical processor. Where the file or the line does not exist,
        // the name is "unknown CPU".
        if (line.startsWith("model name"))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return QStringLiteral("unknown CPU");
}

// Writes the three tables of one size into `folder`, in SQLite and in Paradox.
TableFiles makeTables(const QString &folder, int itemRows)
{
    // Started before the rows are made, so the time reported below covers generating as well as
    // writing.
    const Clock::time_point start = Clock::now();
    QDir().mkpath(folder);
    TableFiles files;
    const SyntheticTable items = makeItems(itemRows);
    // Integer division: 20 000 items give 2000 monsters and 666 skills. Fewer than 30 items would
    // leave the skill table empty, which is why main raises a requested size to 30.
    const SyntheticTable monsters = makeMonsters(itemRows / 10);
    const SyntheticTable skills = makeSkills(itemRows / 30);
    files.itemRows = int(items.rows.size());
    files.monsterRows = int(monsters.rows.size());
    files.skillRows = int(skills.rows.size());
    files.itemFields = int(items.sqliteFields.size());
    files.monsterFields = int(monsters.sqliteFields.size());
    files.skillFields = int(skills.sqliteFields.size());
    files.sqlitePath = QDir(folder).filePath(QStringLiteral("content.db"));
    // The list holds pointers to the local tables, which live until this function returns.
    writeSqliteDatabase(files.sqlitePath, {&items, &monsters, &skills});
    files.paradoxItems = writeParadoxTable(folder, items);
    files.paradoxMonsters = writeParadoxTable(folder, monsters);
    files.paradoxSkills = writeParadoxTable(folder, skills);
    progress(QStringLiteral("  %1 items, %2 monsters, %3 skills written in %4 s")
                 .arg(files.itemRows)
                 .arg(files.monsterRows)
                 .arg(files.skillRows)
                 .arg(msSince(start) / 1000.0, 0, 'f', 1));
    return files;
}

} // namespace

// Runs in stages: the memory probe, the options, the figures that need no tables, then the tables
// and the figures over them. Returns 1 when no temporary folder can be made, when an Error is
// caught, or when --text-files or --drops reports a missed target.
int main(int argc, char *argv[])
{
    // The child side of the memory cross-check: no widgets, so that its RSS is the dataset's.
    if (argc >= 4 && qstrcmp(argv[1], "--rss-probe") == 0) {
        QCoreApplication app(argc, argv);
        return runRssProbe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("StdItems"));
    }

    // The grid figures need no screen: Qt's offscreen platform paints into memory all the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to come after the environment variable is set, because Qt picks its platform plugin
    // while constructing QApplication. A platform already chosen by the user is kept.
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the Vellora data layer and grid on synthetic item, monster and skill tables, each "
        "figure beside a baseline measured in the same run."));
    parser.addHelpOption();
    const QCommandLineOption quick(QStringLiteral("quick"), QStringLiteral("Only the 20 000-row tables."));
    const QCommandLineOption pages(QStringLiteral("pages"),
                                   QStringLiteral("Pages to scroll in the grid (200)."), QStringLiteral("n"),
                                   QStringLiteral("200"));
    // Has no default value, so isSet tells whether the user gave one; the tables, the drop files
    // and the text files each have their own default count.
    const QCommandLineOption repeats(QStringLiteral("repeats"),
                                     QStringLiteral("Runs of each figure (7 up to 20 000 rows, 5 above)."),
                                     QStringLiteral("n"));
    const QCommandLineOption keep(QStringLiteral("keep"),
                                  QStringLiteral("Keep the generated tables and say where."));
    const QCommandLineOption rows(
        QStringLiteral("rows"),
        QStringLiteral("Item table sizes to run instead, comma-separated (20000,150000)."),
        QStringLiteral("n,..."));
    const QCommandLineOption paradoxWrites(QStringLiteral("paradox-writes"),
                                           QStringLiteral("Only the Paradox write figures."));
    const QCommandLineOption rowTools(QStringLiteral("row-tools"),
                                      QStringLiteral("Only the row tool figures (renumber, fill, paste)."));
    const QCommandLineOption dropFiles(QStringLiteral("drops"),
                                       QStringLiteral("Only the drop-file figures (create missing, check)."));
    const QCommandLineOption finding(QStringLiteral("finding"),
                                     QStringLiteral("Only the finding figures (categories, duplicates, search)."));
    const QCommandLineOption textFiles(
        QStringLiteral("text-files"),
        QStringLiteral("Only the text-file figures (a 50 000-line trigger section saved, a 20 MB drop file shown)."));
    const QCommandLineOption interchange(
        QStringLiteral("interchange"),
        QStringLiteral("Only the import and export figures (SQLite, Paradox, TXT, .xlsx)."));
    const QCommandLineOption journalFigures(QStringLiteral("journal"),
                                            QStringLiteral("Only the change journal figures (20 000-row tables)."));
    parser.addOptions({quick, pages, repeats, keep, rows, paradoxWrites, rowTools, dropFiles, finding, journalFigures});
    parser.addOption(interchange);
    const QCommandLineOption applyFigures(
        QStringLiteral("apply"),
        QStringLiteral("Only the figures of applying changed rows to SQLite (3) and the memory a change holds."));
    parser.addOption(applyFigures);
    parser.addOption(textFiles);
    const QCommandLineOption conversion(
        QStringLiteral("conversion"),
        QStringLiteral("Only the conversion figures (Paradox to SQLite and back, verified)."));
    parser.addOption(conversion);
    const QCommandLineOption gridFigures(
        QStringLiteral("grid"), QStringLiteral("Only the grid figures, over the item table of each size."));
    parser.addOption(gridFigures);
    // Ends the program by itself for --help or an unknown option, so the code below sees just a
    // valid command line.
    parser.process(app);

    RunOptions options;
    options.selfPath = QCoreApplication::applicationFilePath();
    if (parser.isSet(repeats)) {
        // One number replaces the counts for small and large tables alike. Text that is not a
        // number converts to 0 and is raised to 1.
        options.repeatsSmall = options.repeatsLarge = std::max(1, parser.value(repeats).toInt());
    }
    const int pageCount = std::max(1, parser.value(pages).toInt());
    // The journal figures use the 20 000-row size alone, as --quick does. An explicit --rows below
    // replaces either choice.
    QList<int> rowCounts = parser.isSet(quick) || parser.isSet(journalFigures) ? QList<int>{20000} : QList<int>{20000, 150000};
    if (parser.isSet(rows)) {
        rowCounts.clear();
        // Empty parts are skipped and small or unreadable counts become 30: "5,,60000" gives 30
        // and 60 000. With 30 items there are still 3 monsters and 1 skill.
        for (const QString &count : parser.value(rows).split(u',', Qt::SkipEmptyParts))
            rowCounts.append(std::max(30, count.trimmed().toInt()));
    }

    const Clock::time_point start = Clock::now();
    // Qt replaces the XXXXXX with random characters, so runs side by side do not share a folder.
    // The folder is deleted when root goes out of scope, on an early return too, unless --keep is
    // given.
    QTemporaryDir root(QDir::temp().filePath(QStringLiteral("vellora-bench-XXXXXX")));
    root.setAutoRemove(!parser.isSet(keep));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    // Shared by the drop-file and text-file figures, which run 3 times unless --repeats says
    // otherwise.
    const int dropRepeats = parser.isSet(repeats) ? std::max(1, parser.value(repeats).toInt()) : 3;
    // Handled before any table is written, because these figures make their own files. The exit
    // status tells whether the targets were met. When --drops is given as well, this one wins.
    if (parser.isSet(textFiles)) {
        try {
            return runTextFileFigures(root.filePath(QStringLiteral("text")), dropRepeats) ? 0 : 1;
        } catch (const Error &error) {
            std::fprintf(stderr, "vellora-bench: %s\n", qPrintable(error.text()));
            return 1;
        }
    }
    if (parser.isSet(dropFiles)) {
        try {
            return runDropFigures(root.filePath(QStringLiteral("drops")), dropRepeats) ? 0 : 1;
        } catch (const Error &error) {
            std::fprintf(stderr, "vellora-bench: %s\n", qPrintable(error.text()));
            return 1;
        }
    }

    try {
        progress(QStringLiteral("writing synthetic tables under %1").arg(root.path()));
        QList<TableFiles> sizes;
        // Each size gets a folder named after its row count, such as 20000, so the equal file
        // names inside do not collide. Within the loop, rows is the count and hides the
        // command-line option of that name.
        for (int rows : rowCounts)
            sizes.append(makeTables(root.filePath(QString::number(rows)), rows));

        std::printf("Vellora benchmark: %s build, Qt %s, SQLite %s, pxlib %d.%d.%d\n", VELLORA_BENCH_BUILD,
                    qVersion(), sqlite3_libversion(), PX_get_majorversion(), PX_get_minorversion(),
                    PX_get_subminorversion());
        std::printf("CPU: %s\n", qPrintable(cpuName()));
        QStringList counts;
        for (int rows : rowCounts)
            counts.append(formatCount(rows));
        // The field counts of the first size hold for the others, since the columns come from
        // fixed layouts and not from the number of rows.
        std::printf(
            "Tables: items of %s rows (%d fields), monsters 1/10 (%d fields), skills 1/30 (%d fields), each "
            "in SQLite and in Paradox\n",
            qPrintable(counts.join(QStringLiteral(" and "))), sizes.first().itemFields,
            sizes.first().monsterFields, sizes.first().skillFields);
        // The filter count follows from the small-table one: 7 repeats give 7 * 2 + 1 = 15.
        std::printf("Each time is the median of at least %d runs (%d on tables over 20 000 rows, %d for "
                    "filters; a short\n"
                    "figure runs until it has taken about 300 ms, at most 41 times), alternating with its "
                    "baseline.\n",
                    options.repeatsSmall, options.repeatsLarge, options.repeatsSmall * 2 + 1);
        std::printf(
            "ratio = figure / baseline: 1.00x costs what the bare library call costs; lower is better.\n");
        // Output to a pipe or file is buffered, so without this the heading would not show until
        // much later in a long run.
        std::fflush(stdout);

        // Passed to each group of figures below and printed once at the end of whichever path is
        // taken.
        TargetSummary targets;
        // From here to the conversion figures, each option runs its own group and returns. When
        // several are given, the first one tested wins.
        if (parser.isSet(journalFigures)) {
            runJournalFigures(sizes, options, targets);
            targets.print();
            return 0;
        }
        if (parser.isSet(applyFigures)) {
            runApplyFigures(sizes, options, targets);
            targets.print();
            return 0;
        }
        if (parser.isSet(finding)) {
            runFindingFigures(sizes, options, targets);
            targets.print();
            return 0;
        }
        if (parser.isSet(interchange)) {
            runInterchangeFigures(sizes, options, targets);
            targets.print();
            return 0;
        }
        if (parser.isSet(gridFigures)) {
            for (const TableFiles &files : sizes) {
                // A new Dataset for each size, so nothing loaded for one table carries over to the
                // next. It takes ownership of the store.
                Dataset dataset;
                dataset.open(
                    std::make_unique<SqliteTableStore>(files.sqlitePath, QStringLiteral("StdItems")));
                runGridFigures(dataset, pageCount, options.repeatsFor(files.itemRows), targets);
            }
            targets.print();
            return 0;
        }
        if (parser.isSet(conversion)) {
            runConversionFigures(sizes, options, targets);
            targets.print();
            return 0;
        }
        // With --row-tools just the row figures run, and with --paradox-writes this whole step is
        // skipped. With neither, the full run starts here. If both are given, --row-tools wins,
        // because the Paradox step below is skipped for it.
        if (parser.isSet(rowTools)) {
            runRowFigures(sizes, options, targets);
        } else if (!parser.isSet(paradoxWrites)) {
            runLoadFigures(sizes, options, targets);
            runFilterFigures(sizes, options, targets);
            runFindingFigures(sizes, options, targets);
            runApplyFigures(sizes, options, targets);
        }
        // Reached both by the full run and by --paradox-writes, which is why it stands outside the
        // branches above and below.
        if (!parser.isSet(rowTools))
            runParadoxWriteFigures(sizes, options, targets);
        // The rest of the full run. The row figures appear here as well as above, but the two
        // conditions exclude each other, so they run once.
        if (!parser.isSet(paradoxWrites) && !parser.isSet(rowTools)) {
            runRowFigures(sizes, options, targets);
            runMemoryFigures(sizes, options, targets);
            // The full run opens just the last size, 150 000 rows by default, and so uses the
            // large-table repeat count; --grid covers every size.
            Dataset dataset;
            dataset.open(
                std::make_unique<SqliteTableStore>(sizes.last().sqlitePath, QStringLiteral("StdItems")));
            runGridFigures(dataset, pageCount, options.repeatsLarge, targets);
            // These two print their own results. Their return values are not used here, so the
            // exit status of a full run does not depend on them.
            runDropFigures(root.filePath(QStringLiteral("drops")), dropRepeats);
            runTextFileFigures(root.filePath(QStringLiteral("text")), dropRepeats);
        }
        targets.print();
        // Measured from before the temporary folder was made, so it includes writing the tables.
        // The string made for --keep lives until printf has returned, which is as long as its
        // pointer is needed.
        std::printf("\nTotal time %.1f s%s\n", msSince(start) / 1000.0,
                    parser.isSet(keep) ? qPrintable(QStringLiteral("; tables kept in %1").arg(root.path()))
                                       : "");
    } catch (const Error &error) {
        // Receives an Error from writing the tables as well as from any of the figures. The
        // targets collected up to then are not printed.
        std::fprintf(stderr, "vellora-bench: %s\n", qPrintable(error.text()));
        return 1;
    }
    return 0;
}
