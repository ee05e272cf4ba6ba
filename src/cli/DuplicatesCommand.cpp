// vellora-cli duplicates: the filter text the duplicate button would set, or the rows it would show.
#include "CommandLine.h"
#include "Commands.h"
#include "dataset/Dataset.h"
#include "Finding.h"
#include "interchange/SourceOpener.h"
#include "interchange/TableText.h"
#include "table/DuplicateFinder.h"

namespace vellora::cli {

// Builds a filter that selects the duplicate rows of a table, then prints either that filter or
// the rows it lets through. The options are checked first, but whether a choice suits the table is
// known only once the table is open and its index found. The filter's shape also depends on the
// storage mode, which is worked out from the kind of source.
int runDuplicates(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli duplicates SOURCE TABLE [--choice 0|1] [--print filter|rows] "
                       "[--settings FILE] [--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {QStringLiteral("choice"), QStringLiteral("print"),
                                                          QStringLiteral("settings"), QStringLiteral("mode"),
                                                          QStringLiteral("engine")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("duplicates takes a SOURCE and a TABLE"));
        int choice = 0;
        if (arguments.has(QStringLiteral("choice"))) {
            const QString word = arguments.option(QStringLiteral("choice"));
            // Compared as text, so "01" or "+1" is refused and toInt below cannot fail.
            if (word != QStringLiteral("0") && word != QStringLiteral("1"))
                throw UsageError(QStringLiteral("--choice takes 0 or 1, not \"%1\"").arg(word));
            choice = word.toInt();
        }
        const QString print = arguments.has(QStringLiteral("print"))
                                  ? arguments.option(QStringLiteral("print")).toLower()
                                  : QStringLiteral("filter");
        if (print != QStringLiteral("filter") && print != QStringLiteral("rows"))
            throw UsageError(QStringLiteral("--print takes filter or rows, not \"%1\"")
                                 .arg(arguments.option(QStringLiteral("print"))));
        const SourceOptions options = sourceOptions(arguments);

        OpenedSource source(arguments.words[0], options);
        Dataset &table = source.openTable(arguments.words[1]);
        const int tableIndex = tableIndexOf(table, source, arguments.words[1]);
        // Choices count from 0, so a table with one choice accepts 0 and refuses 1, since 1 >= 1.
        if (choice >= duplicateChoiceCount(tableIndex))
            throw UsageError(QStringLiteral("the item table has only --choice 0"));
        int mode = 0;
        // A single file fixes the mode by its kind: 0 for Paradox, 1 for Access, 2 for SQLite. A
        // version directory can hold any of them, so there the mode found while locating its
        // database is used.
        switch (source.kind()) {
        case SourceKind::ParadoxTable:
            mode = 0;
            break;
        case SourceKind::AccessDatabase:
            mode = 1;
            break;
        case SourceKind::SqliteDatabase:
            mode = 2;
            break;
        case SourceKind::VersionDirectory:
            mode = source.location().connectionMode;
            break;
        }
        const QString filter = duplicateFilterText(table, tableIndex, choice, duplicateShapeFor(mode));
        // Leaves before the --print choice is looked at, so both forms give empty output and exit
        // code 0 when there are no duplicates.
        if (filter.isEmpty())
            return kExitOk; // no duplicates: nothing at all
        setBinaryMode(stdout);
        // writeLine flushes by itself, so this branch can return without flushOutput.
        if (print == QStringLiteral("filter")) {
            writeLine(stdout, filter);
            return kExitOk;
        }
        // The rows come from the very text that --print filter would show, so the two outputs
        // agree for the same data.
        table.setFilter(filter, true);
        writeTableText(table, TableTextFormat::Tsv,
                       [](const QByteArray &piece) { writeBytes(stdout, piece); });
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
