// vellora-cli fields: the field structure of a table, as the field structure dialog lists it.
#include "CommandLine.h"
#include "Commands.h"
#include "database/FieldStructure.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"

namespace vellora::cli {

// Prints one line for each row that fieldStructure returns, with the name, type word and length
// separated by tabs, in the order returned. It changes nothing, so the table is held as const and,
// unlike fill, no write lock is taken.
int runFields(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli fields SOURCE TABLE [--mode paradox|access|sqlite] "
                                         "[--engine gom|gee|blue] [--settings FILE]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(
            args, {QStringLiteral("mode"), QStringLiteral("engine"), QStringLiteral("settings")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("fields takes a source and a table"));
        OpenedSource source(arguments.words[0], sourceOptions(arguments));
        const Dataset &table = source.openTable(arguments.words[1]);
        // The first arg call fills %1 and %2 together and leaves %3 for the length.
        for (const FieldStructureRow &row : fieldStructure(table))
            writeLine(stdout, QStringLiteral("%1\t%2\t%3").arg(row.name, row.typeWord).arg(row.length));
        return kExitOk;
    });
}

} // namespace vellora::cli
