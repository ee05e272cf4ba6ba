// vellora-cli dump: writes a table of a database file or version directory as tab-separated or CSV text.
#include "CommandLine.h"
#include "Commands.h"
#include "data/Dataset.h"
#include "interchange/SourceOpener.h"
#include "interchange/TableText.h"

namespace vellora::cli {

int runDump(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli dump SOURCE TABLE [--format tsv|csv] [--filter EXPR] "
                                         "[--settings FILE] [--mode paradox|access|sqlite] "
                                         "[--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {QStringLiteral("format"), QStringLiteral("filter"),
                                                          QStringLiteral("settings"), QStringLiteral("mode"),
                                                          QStringLiteral("engine")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("dump takes a SOURCE and a TABLE"));
        TableTextFormat format = TableTextFormat::Tsv;
        if (arguments.has(QStringLiteral("format"))) {
            const QString word = arguments.option(QStringLiteral("format")).toLower();
            if (word == QStringLiteral("csv"))
                format = TableTextFormat::Csv;
            else if (word != QStringLiteral("tsv"))
                throw UsageError(QStringLiteral("--format takes tsv or csv, not \"%1\"")
                                     .arg(arguments.option(QStringLiteral("format"))));
        }
        const SourceOptions options = sourceOptions(arguments);

        OpenedSource source(arguments.words[0], options);
        Dataset &table = source.openTable(arguments.words[1]);
        if (arguments.has(QStringLiteral("filter")))
            table.setFilter(arguments.option(QStringLiteral("filter")), true);
        setBinaryMode(stdout);
        writeTableText(table, format, [](const QByteArray &piece) { writeBytes(stdout, piece); });
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
