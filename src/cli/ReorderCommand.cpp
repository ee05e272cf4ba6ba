// vellora-cli reorder: writes a table with its fields in the order given, after a backup of the conversion kind.
#include "CommandLine.h"
#include "Commands.h"
#include "JournalSupport.h"
#include "conversion/FieldOrder.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "RowCommandSupport.h"

#include <QDir>

namespace vellora::cli {

int runReorder(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli reorder SOURCE TABLE FIELD,FIELD,... [--settings FILE] "
                                         "[--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(
            args, {QStringLiteral("settings"), QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 3)
            throw UsageError(QStringLiteral("reorder takes a source, a table and the field list"));
        QStringList order;
        for (const QString &name : arguments.words[2].split(u','))
            order.append(name.trimmed());
        // From the read of the table to its write no other writer of ours changes it.
        const auto lock = sourceWriteLock(arguments.words[0], sourceOptions(arguments));
        OpenedSource source(arguments.words[0], sourceOptions(arguments));
        Dataset &table = source.openTable(arguments.words[1]);
        const QString refusal = fieldOrderRefusal(table, order);
        if (!refusal.isEmpty())
            throw Error(refusal);
        const QString name = table.tableName();
        if (isCurrentFieldOrder(table, order)) {
            writeLine(stdout, QStringLiteral("unchanged: ") + name);
            return kExitOk;
        }
        const QString folder = applyFieldOrder(table, order, backupSourceOf(source));
        writeLine(stdout, QStringLiteral("reordered: ") + name);
        writeLine(stdout, QStringLiteral("backup: ") + QDir::toNativeSeparators(folder));
        return kExitOk;
    });
}

} // namespace vellora::cli
