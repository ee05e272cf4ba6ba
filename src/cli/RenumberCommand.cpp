// vellora-cli renumber: the item numbers become 0 … N−1 in the item table's order, after a sort backup.
#include "CommandLine.h"
#include "Commands.h"
#include "JournalSupport.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "journal/ChangeJournal.h"
#include "RowCommandSupport.h"
#include "table/ItemRenumbering.h"

#include <QDir>

namespace vellora::cli {

int runRenumber(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli renumber SOURCE [--no-backup] [--settings FILE] "
                                         "[--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        QStringList rest = args;
        const bool noBackup = takeFlag(rest, QStringLiteral("no-backup"));
        const Arguments arguments = parseArguments(
            rest, {QStringLiteral("settings"), QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 1)
            throw UsageError(QStringLiteral("renumber takes one SOURCE"));
        // From the read of the table to its write no other writer of ours changes it.
        const auto lock = sourceWriteLock(arguments.words[0], sourceOptions(arguments));
        OpenedSource source(arguments.words[0], sourceOptions(arguments));
        Dataset &items = source.openTable(QStringLiteral("items"));

        RenumberOptions options;
        if (!noBackup)
            options.backup = backupSourceOf(source);
        // No one to ask on the command line: a backup that failed stops the renumbering.
        const JournalNote note(QStringLiteral("物品重新编号：%1 行").arg(items.recordCount()));
        const RenumberResult result = renumberItems(items, options);

        writeLine(stdout, QStringLiteral("items: %1").arg(result.items));
        writeLine(stdout, QStringLiteral("changed: %1").arg(result.changed));
        if (result.backup && !result.backup->folder.isEmpty())
            writeLine(stdout, QStringLiteral("backup: ") + QDir::toNativeSeparators(result.backup->folder));
        return kExitOk;
    });
}

} // namespace vellora::cli
