// vellora-cli copy-rows: the row text of each matching row, one line each, as the row clipboard holds it.
#include "CommandLine.h"
#include "Commands.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "table/RowText.h"

namespace vellora::cli {

// Filters one table and writes the rows that remain, in table order, as UTF-8 text with a line
// feed after each. The text is gathered in a buffer and written in blocks, so a large table is not
// held in memory as one string.
int runCopyRows(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli copy-rows SOURCE TABLE [--filter EXPR] [--settings FILE] "
                       "[--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments =
            parseArguments(args, {QStringLiteral("filter"), QStringLiteral("settings"),
                                  QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("copy-rows takes a SOURCE and a TABLE"));
        OpenedSource source(arguments.words[0], sourceOptions(arguments));
        Dataset &table = source.openTable(arguments.words[1]);
        table.setFilter(arguments.option(QStringLiteral("filter")), arguments.has(QStringLiteral("filter")));

        setBinaryMode(stdout);
        QByteArray out;
        const int rows = table.recordCount();
        for (int row = 0; row < rows; ++row) {
            out += rowText(table, row).toUtf8();
            out += '\n';
            // Tested after a whole row was added, so a block can exceed 65536 bytes but does not
            // split a row. What is left after the last block goes out below the loop.
            if (out.size() > 65536) {
                writeBytes(stdout, out);
                out.clear();
            }
        }
        writeBytes(stdout, out);
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
