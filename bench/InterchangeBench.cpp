// The import and export figures: item rows imported into SQLite and Paradox, exported to TXT and .xlsx,
// each beside the bare library loop writing the same rows.
#include "InterchangeBench.h"

#include "BareLoops.h"
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "interchange/Export.h"
#include "interchange/Import.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "SyntheticTables.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellora::bench {

namespace {

// These limits are ratios to the bare loop, not seconds: 2.0 accepts an import that takes twice as
// long as the baseline.
constexpr double kImportLimit = 2.0;
constexpr double kTextLimit = 2.0;
constexpr double kXlsxLimit = 1.5;
constexpr int kCodePage = 949; // as the synthetic Paradox tables have it
// pxlib's record writer takes about a millisecond a record (minutes for 150 000 rows): its figure runs
// this many times at most.
constexpr int kParadoxRepeats = 3;

void progress(const QString &what)
{
    std::fprintf(stderr, "  %s\n", qPrintable(what));
    std::fflush(stderr);
}

// Puts a fresh copy in place of whatever an earlier run left. QFile::copy does not overwrite, so
// the old file has to go first. The copy also takes over the permissions of its source, so they
// are set to make sure that the owner can write to it.
void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw Error(QStringLiteral("cannot copy %1 to %2").arg(from, to));
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Holds the whole file in memory, which the byte-for-byte comparison of the two TXT exports needs.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

// Compares what two reads added up to instead of keeping both tables in memory. The counts catch
// missing rows or cells, the checksum catches cells with another value.
bool sameTally(const ReadTally &a, const ReadTally &b)
{
    return a.rows == b.rows && a.cells == b.cells && a.nulls == b.nulls && a.checksum == b.checksum;
}

// One finished measurement, kept until all four of a size are done. `what` labels the table row,
// while `target` names the goal in the summary.
struct Figure
{
    QString what;
    PairTiming timing;
    double limit = 0;
    QString target;
};

} // namespace

void runInterchangeFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(QStringLiteral("[I] Importing and exporting items: importLines / exportToFile vs the bare "
                               "library loop over the same rows"),
                {QStringLiteral("items"), QStringLiteral("figure"), QStringLiteral("time"),
                 QStringLiteral("baseline"), QStringLiteral("ratio"), QStringLiteral("target"), QString()});
    for (const TableFiles &files : sizes) {
        const int repeats = options.repeatsFor(files.itemRows);
        // A working folder next to the database. It is deleted with everything in it at the end of
        // the size, so nothing that must survive may be placed there. A failed check throws before
        // that point and leaves the files behind.
        QDir folder(QFileInfo(files.sqlitePath).absoluteDir().filePath(QStringLiteral("interchange")));
        for (const char *sub : {"empty", "subject", "baseline"})
            QDir().mkpath(folder.filePath(QLatin1String(sub)));
        // Subject and baseline files share a name and differ in the subfolder, as in
        // subject/content.db and baseline/content.db.
        const auto at = [&](const char *sub, const QString &name) {
            return folder.filePath(QLatin1String(sub) + u'/' + name);
        };

        // Off the clock: the rows as plain values, the empty tables, the text the import reads.
        progress(QStringLiteral("preparing the import and export of %1 items").arg(files.itemRows));
        // Declared outside the block because the bare loops need these values later; the much
        // larger synthetic table is released when the block ends.
        PlainRows plain;
        FieldList paradoxFields;
        {
            // Generates the items anew instead of reading them from the database. The later
            // comparisons rely on this giving the same rows as the file at sqlitePath, otherwise
            // the exports could not match.
            const SyntheticTable items = makeItems(files.itemRows);
            plain = plainRows(items.sqliteFields, items.rows);
            paradoxFields = items.paradoxFields;
            // Zero items give the field definitions without rows, which is what the empty target
            // tables are made from.
            const SyntheticTable none = makeItems(0);
            writeSqliteDatabase(at("empty", QStringLiteral("content.db")), {&none});
            createParadoxTable(at("empty", QStringLiteral("StdItems.DB")), none.paradoxFields, {}, kCodePage);
        }
        // Stays open for the whole size and is the source of the TXT and .xlsx exports as well as
        // of the import text. Opening it is not part of an export time.
        Dataset source;
        source.open(std::make_unique<SqliteTableStore>(files.sqlitePath, QStringLiteral("StdItems")));
        ExportOptions txt;
        txt.table = 0;
        txt.mode = ExportMode::All;
        txt.format = ExportFormat::Txt;
        txt.separator = u';';
        QByteArray text;
        // The export arrives in pieces, which are joined before decoding, so a character split
        // between two pieces is still decoded whole.
        writeExport(source, txt, [&](const QByteArray &piece) { text += piece; });
        const QStringList lines = importTextLines(decodeImportBytes(text));
        // Fewer lines than items would make the import look faster than it is. More lines are
        // accepted here; the exact number of rows is checked after each import.
        if (lines.size() < files.itemRows)
            throw Error(QStringLiteral("the export gave %1 lines for %2 items").arg(lines.size()).arg(files.itemRows));
        ImportOptions importOptions;
        importOptions.table = 0;
        importOptions.mode = ImportMode::Insert;
        // Run after the clock has stopped. One skipped row, one log line or an early stop rejects
        // the figure, since an import that does less work must not be compared with the full
        // baseline. The first log line is added to the message if there is one.
        const auto checkImport = [&](const ImportResult &result) {
            if (result.imported != files.itemRows || !result.log.isEmpty() || result.stopped())
                throw Error(QStringLiteral("the import took %1 of %2 rows, %3 log lines%4")
                                .arg(result.imported)
                                .arg(files.itemRows)
                                .arg(result.log.size())
                                .arg(result.log.isEmpty() ? QString() : QStringLiteral(": ") + result.log.first()));
        };

        QList<Figure> figures;

        progress(QStringLiteral("importing %1 items into SQLite").arg(files.itemRows));
        {
            const QString empty = at("empty", QStringLiteral("content.db"));
            const QString subject = at("subject", QStringLiteral("content.db"));
            const QString baseline = at("baseline", QStringLiteral("content.db"));
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    // Each run needs an empty table. Without a new copy the second run would
                    // insert into the rows of the first and measure something else.
                    copyFile(empty, subject);
                    Dataset dataset;
                    dataset.open(std::make_unique<SqliteTableStore>(subject, QStringLiteral("StdItems")));
                    // The clock starts after the table is open, so the figure covers importLines
                    // alone. The baseline function does its own timing and returns the
                    // milliseconds.
                    const Clock::time_point start = Clock::now();
                    const ImportResult result = importLines(dataset, lines, importOptions);
                    const double ms = msSince(start);
                    checkImport(result);
                    return ms;
                },
                [&] {
                    copyFile(empty, baseline);
                    return bareSqliteInsertRows(baseline, QStringLiteral("StdItems"), plain);
                });
            // An explicit order makes both files come back in the order of their rowids. The files
            // compared are those of the last run on each side.
            const QString select = QStringLiteral("SELECT * FROM StdItems ORDER BY rowid");
            if (!sameTally(bareSqliteRead(subject, select), bareSqliteRead(baseline, select)))
                throw Error(QStringLiteral("the import into SQLite wrote other rows than the bare INSERT loop"));
            figures.append({QStringLiteral("import into SQLite"), timing, kImportLimit,
                            QStringLiteral("SQLite: importing items <= 2x a prepared INSERT loop")});
        }

        progress(QStringLiteral("importing %1 items into Paradox").arg(files.itemRows));
        {
            const QString empty = at("empty", QStringLiteral("StdItems.DB"));
            const QString subject = at("subject", QStringLiteral("StdItems.DB"));
            const QString baseline = at("baseline", QStringLiteral("StdItems.DB"));
            const PairTiming timing = measurePair(
                std::min(repeats, kParadoxRepeats),
                [&] {
                    // The subject inserts into a copied empty table, while the bare loop creates
                    // its file from the field list and so needs no copy.
                    copyFile(empty, subject);
                    Dataset dataset;
                    dataset.open(std::make_unique<ParadoxTableStore>(subject));
                    const Clock::time_point start = Clock::now();
                    const ImportResult result = importLines(dataset, lines, importOptions);
                    const double ms = msSince(start);
                    checkImport(result);
                    return ms;
                },
                [&] { return barePxlibCreate(baseline, paradoxFields, plain, kCodePage); });
            // Reads both tables back through the same bare reader, so a difference can only come
            // from what was written.
            if (!sameTally(bareParadoxRead(subject), bareParadoxRead(baseline)))
                throw Error(QStringLiteral("the import into Paradox wrote other rows than the bare pxlib loop"));
            figures.append({QStringLiteral("import into Paradox"), timing, kImportLimit,
                            QStringLiteral("Paradox: importing items <= 2x a bare pxlib write")});
        }

        progress(QStringLiteral("exporting %1 items to TXT").arg(files.itemRows));
        {
            const QString subject = at("subject", QStringLiteral("物品.txt"));
            const QString baseline = at("baseline", QStringLiteral("物品.txt"));
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    const Clock::time_point start = Clock::now();
                    // Includes writing the file to its final name, which the baseline does as
                    // well. The row count is checked after the clock is read.
                    const ExportSummary summary = exportToFile(source, txt, subject);
                    const double ms = msSince(start);
                    if (summary.rows != files.itemRows)
                        throw Error(QStringLiteral("the TXT export wrote %1 rows").arg(summary.rows));
                    return ms;
                },
                [&] { return bareTextWrite(baseline, plain, ';'); });
            // Identical bytes prove that both sides produced the same separators, encoding and
            // line ends, a stricter test than equal row counts.
            if (fileBytes(subject) != fileBytes(baseline))
                throw Error(QStringLiteral("the TXT export wrote other bytes than the plain loop"));
            figures.append({QStringLiteral("export to TXT"), timing, kTextLimit,
                            QStringLiteral("TXT: exporting items <= 2x a plain write loop")});
        }

        progress(QStringLiteral("exporting %1 items to .xlsx").arg(files.itemRows));
        {
            // Copies the table and mode of the TXT options so that both formats export the same
            // rows; just the format changes.
            ExportOptions xlsx = txt;
            xlsx.format = ExportFormat::Excel;
            const QString subject = at("subject", QStringLiteral("物品.xlsx"));
            const QString baseline = at("baseline", QStringLiteral("物品.xlsx"));
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    const Clock::time_point start = Clock::now();
                    const ExportSummary summary = exportToFile(source, xlsx, subject);
                    const double ms = msSince(start);
                    if (summary.rows != files.itemRows)
                        throw Error(QStringLiteral("the Excel export wrote %1 rows").arg(summary.rows));
                    return ms;
                },
                [&] { return bareXlsxWrite(baseline, QStringLiteral("物品"), plain); });
            // Both workbooks hold the same cells; their compressed sizes may differ by a few bytes only.
            const qint64 subjectBytes = QFileInfo(subject).size();
            const qint64 baselineBytes = QFileInfo(baseline).size();
            // Allows a difference of one percent: a baseline of 5 000 000 bytes accepts 50 000
            // either way. The bytes are not compared as they are for TXT, and an empty or missing
            // file fails through the first condition.
            if (subjectBytes <= 0 || std::abs(subjectBytes - baselineBytes) > baselineBytes / 100)
                throw Error(QStringLiteral("the Excel export is %1 bytes, the bare workbook %2")
                                .arg(subjectBytes)
                                .arg(baselineBytes));
            figures.append({QStringLiteral("export to .xlsx"), timing, kXlsxLimit,
                            QStringLiteral("Excel: exporting items <= 1.5x a bare libxlsxwriter loop")});
        }

        // Runs after the four checks of this size have passed, so a mismatch in a later figure
        // also keeps the earlier ones out of the table.
        for (const Figure &figure : figures) {
            // The first two cells are filled here and ratioCells supplies the rest of the row, so
            // its cells have to follow the order of the headings above.
            table.addRow(QStringList{formatCount(files.itemRows), figure.what} +
                         ratioCells(figure.timing, figure.limit));
            targets.noteRatio(figure.target, figure.timing, figure.limit);
        }
        // The Datasets that wrote into this folder were local to the timed lambdas and are closed
        // by now. `source` is still open, but its database lies outside the folder.
        folder.removeRecursively();
    }
    table.addNote(QStringLiteral("import: importLines of the TXT export of the items (every field, \";\"), "
                  "read back into lines off the clock, into an empty table opened off the clock: the lines "
                  "split, checked and numbered, the rows pending in the Dataset, then one applyUpdates."));
    table.addNote(QStringLiteral("SQLite baseline: one prepared INSERT bound per row between BEGIN IMMEDIATE and "
                  "COMMIT, from the rows held as integers and QStrings (texts made UTF-8 on the clock)."));
    table.addNote(QStringLiteral("Paradox baseline: PX_create_fp on a new file, records made with PX_put_data_* "
                  "(texts encoded GBK on the clock), PX_put_recordn each, PX_delete, fflush, fsync, rename."));
    table.addNote(QStringLiteral("export: exportToFile of every row and field of an open Dataset. TXT baseline: "
                  "the same bytes (checked) built in a loop (std::to_chars, GBK encoder) and written in "
                  "256 KiB pieces to a file beside it, fflush, fsync, rename, as QSaveFile does."));
    table.addNote(QStringLiteral("xlsx baseline: libxlsxwriter in constant-memory mode, the title row, then "
                  "worksheet_write_number / worksheet_write_string per cell, workbook_close."));
    table.print();
}

} // namespace vellora::bench
