// vellora-cli dump: writes a table of a database file or version directory as tab-separated or CSV text.
#include "CommandLine.h"
#include "Commands.h"
#include "dataset/Dataset.h"
#include "Finding.h"
#include "interchange/SourceOpener.h"
#include "interchange/TableText.h"

namespace vellora::cli {

// Opens one table, narrows its rows and streams them as text to standard output. Conflicting
// options and a bad format are refused before the source is opened, so such mistakes cost no
// database access. Then either a filter or categories choose the rows, a search may narrow them
// further, and writeTableText hands its output to writeBytes piece by piece.
int runDump(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli dump SOURCE TABLE [--format tsv|csv] "
                                         "[--filter EXPR | --categories NAME[,NAME...]] "
                                         "[--search TEXT [--search-field FIELD]] "
                                         "[--settings FILE] [--mode paradox|access|sqlite] "
                                         "[--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {QStringLiteral("format"), QStringLiteral("filter"),
                                                          QStringLiteral("settings"), QStringLiteral("mode"),
                                                          QStringLiteral("engine"), QStringLiteral("categories"),
                                                          QStringLiteral("search"), QStringLiteral("search-field")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("dump takes a SOURCE and a TABLE"));
        TableTextFormat format = TableTextFormat::Tsv;
        // Case does not matter, so CSV works like csv, but the message quotes the word as it was
        // typed. Without the option the format stays tsv.
        if (arguments.has(QStringLiteral("format"))) {
            const QString word = arguments.option(QStringLiteral("format")).toLower();
            if (word == QStringLiteral("csv"))
                format = TableTextFormat::Csv;
            else if (word != QStringLiteral("tsv"))
                throw UsageError(QStringLiteral("--format takes tsv or csv, not \"%1\"")
                                     .arg(arguments.option(QStringLiteral("format"))));
        }
        // The table's own filter is either an expression or the ticked categories, as in the editor.
        if (arguments.has(QStringLiteral("filter")) && arguments.has(QStringLiteral("categories")))
            throw UsageError(QStringLiteral("--filter and --categories cannot be used together"));
        if (arguments.has(QStringLiteral("search-field")) && !arguments.has(QStringLiteral("search")))
            throw UsageError(QStringLiteral("--search-field needs --search TEXT"));
        // Only the names are looked at here; they are applied once the table is open.
        if (arguments.has(QStringLiteral("categories")))
            checkCategoryNames(arguments.option(QStringLiteral("categories")));
        const SourceOptions options = sourceOptions(arguments);

        OpenedSource source(arguments.words[0], options);
        Dataset &table = source.openTable(arguments.words[1]);
        if (arguments.has(QStringLiteral("filter")))
            table.setFilter(arguments.option(QStringLiteral("filter")), true);
        if (arguments.has(QStringLiteral("categories")))
            applyCategories(table, source, arguments.option(QStringLiteral("categories")));
        // The search narrows what the filter lets through.
        if (arguments.has(QStringLiteral("search")))
            applySearch(table, arguments.option(QStringLiteral("search")), arguments.option(QStringLiteral("search-field")));
        // Must come before the first piece, or on Windows the line feeds already written would
        // have become CR LF.
        setBinaryMode(stdout);
        // An OutputError from writeBytes passes out through writeTableText and ends the dump at
        // that piece, so no further rows are written after a failed one.
        writeTableText(table, format, [](const QByteArray &piece) { writeBytes(stdout, piece); });
        // The last bytes may still sit in the stream's buffer; flushing here makes a full disk a
        // failure of this command, with exit code 1.
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
