// vellora-cli import: imports delimited text into a table as the window's import dialog does.
#include "CommandLine.h"
#include "Commands.h"
#include "database/Database.h"
#include "dataset/Dataset.h"
#include "interchange/Import.h"
#include "interchange/SourceOpener.h"
#include "journal/ChangeJournal.h"
#include "RowCommandSupport.h"

#include <QDir>
#include <QFile>

namespace vellora::cli {

namespace {

// The text of FILE, or of standard input for "-", read as the dialog reads a file: by its byte-order
// mark, else as UTF-8 when it is valid UTF-8, else in the ANSI code page.
QString readImportInput(const QString &path)
{
    // A real file goes to readImportFile; from here on the input is standard input.
    if (path != QStringLiteral("-"))
        return readImportFile(path);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read standard input: %1").arg(input.errorString()));
    const QByteArray bytes = input.readAll();
    // readAll returns what it got even when reading broke off, so the error has to be asked for.
    // Without this test the first part of a broken input would be imported as if it were all of
    // it.
    if (input.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read standard input: %1").arg(input.errorString()));
    return decodeImportBytes(bytes);
}

// Which of the three tables `table` is: 0 items, 1 monsters, 2 skills. Error for another table of a file.
int tableIndexOf(const OpenedSource &source, const Dataset &table)
{
    // With a database at hand the table is recognised by its address, which holds whatever name
    // the settings give it. A source without a database skips this and goes by name.
    if (source.database()) {
        for (int index = 0; index < 3; ++index) {
            if (&source.database()->table(index) == &table)
                return index;
        }
    }
    const AppSettings &settings = source.settings();
    // The position in this array is the table number, the same order as in the loop above. Case is
    // ignored, so "stditems" gives 0.
    const QStringList names[] = {
        {settings.itemTable, QStringLiteral("StdItems"), QStringLiteral("Item")},
        {settings.monsterTable, QStringLiteral("Monster")},
        {settings.magicTable, QStringLiteral("Magic"), QStringLiteral("Skill")},
    };
    for (int index = 0; index < 3; ++index) {
        if (names[index].contains(table.tableName(), Qt::CaseInsensitive))
            return index;
    }
    throw Error(QStringLiteral("表“%1”不是物品、怪物或技能表，不能导入").arg(table.tableName()));
}

} // namespace

// Everything that can refuse the import comes before the first change to the table: reading the
// text, the check for --replace, the table number and the backup. importLines does the actual
// work, and the counts and its log are printed afterwards. Keep new checks ahead of the backup, so
// that a refused import leaves no backup folder behind.
int runImport(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "vellora-cli import SOURCE TABLE FILE|- [--replace] [--clear] [--zero-fill] [--backup] "
        "[--settings FILE] [--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        // Works on a copy because takeFlag removes each flag it finds. parseArguments is told just
        // the three options that take a value, so the flags have to be gone by then.
        QStringList rest = args;
        const bool replace = takeFlag(rest, QStringLiteral("replace"));
        const bool clear = takeFlag(rest, QStringLiteral("clear"));
        const bool zeroFill = takeFlag(rest, QStringLiteral("zero-fill"));
        const bool backup = takeFlag(rest, QStringLiteral("backup"));
        // "-" is the standard input, not an option.
        const Arguments arguments = parseArguments(
            rest, {QStringLiteral("settings"), QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 3)
            throw UsageError(
                QStringLiteral("import takes a SOURCE, a TABLE and a FILE (or - for standard input)"));
        const SourceOptions options = sourceOptions(arguments);
        // Read before the source is opened: a missing or unreadable input ends the command without
        // touching the table.
        const QString text = readImportInput(arguments.words[2]);

        OpenedSource source(arguments.words[0], options);
        Dataset &table = source.openTable(arguments.words[1]);
        const PasteTarget target = pasteTargetOf(source, table);
        // Cannot stand with the other usage checks, as the kind of table is known only after
        // opening.
        if (replace && !target.itemTable)
            throw UsageError(QStringLiteral("--replace works on the item table only"));
        const int tableIndex = tableIndexOf(source, table);
        if (backup) {
            const BackupResult made =
                makeBackup(replace ? BackupKind::Replace : BackupKind::Import, backupSourceOf(source));
            // A backup with failures stops the command while the table is still as it was. The
            // message names what failed.
            if (!made.ok())
                throw Error(QStringLiteral("备份没有完成（%1），数据表未改动")
                                .arg(made.failures().join(QStringLiteral("；"))));
            // A backup can succeed without naming a folder; then there is nothing to report. The
            // line goes to standard error to keep the counts on standard output by themselves.
            if (!made.folder.isEmpty())
                writeLine(stderr, QStringLiteral("backup: ") + QDir::toNativeSeparators(made.folder));
        }

        ImportOptions importOptions;
        importOptions.table = tableIndex;
        importOptions.mode = replace ? ImportMode::Replace : ImportMode::Insert;
        importOptions.clearFirst = clear;
        importOptions.zeroFill = zeroFill;
        const QStringList lines = importTextLines(text);
        // Has to be in scope while importLines writes. The number is that of the lines read, so it
        // can be higher than the imported count printed below, which leaves out skipped and failed
        // lines.
        const JournalNote note(QStringLiteral("导入 %1 条%2").arg(lines.size()).arg(clear ? QStringLiteral("（导入前清空）") : QString()));
        const ImportResult result = importLines(table, lines, importOptions);

        if (replace) {
            writeLine(stdout, QStringLiteral("replaced: %1").arg(result.replaced));
            writeLine(stdout, QStringLiteral("imported: %1").arg(result.imported));
        } else {
            writeLine(stdout, QStringLiteral("imported: %1").arg(result.imported));
        }
        writeLine(stdout, QStringLiteral("skipped: %1").arg(result.skipped));
        writeLine(stdout, QStringLiteral("errors: %1").arg(result.log.size()));
        // The log is printed before the stop is looked at, so an import that broke off still shows
        // its errors.
        for (const QString &line : result.log)
            writeLine(stdout, QStringLiteral("error: ") + line);
        // Flushed before reportError, so the counts come ahead of the stop message when both
        // streams go to one terminal.
        flushOutput(stdout);
        // The exit code depends on a stop alone: an import that logged errors but ran to its end
        // still returns kExitOk. With --clear the stop message adds that the table is unchanged.
        if (result.stopped()) {
            reportError(result.stopMessage + (clear ? QStringLiteral("（数据表未改动）") : QString()));
            return kExitDataError;
        }
        return kExitOk;
    });
}

} // namespace vellora::cli
