// vellora-cli export: writes a table as the export dialog does, as TXT, CSV or an Excel workbook.
#include "CommandLine.h"
#include "Commands.h"
#include "dataset/Dataset.h"
#include "Finding.h"
#include "interchange/Export.h"
#include "interchange/ExportFieldOrder.h"
#include "interchange/SourceOpener.h"
#include "table/ColumnLayout.h"
#include "text/FileWrite.h"

#include <QDir>
#include <QFileInfo>

namespace vellora::cli {

namespace {

// Turns the command line into an ExportOptions, opens the source, narrows the rows and writes them
// out. The option checks run before a source is opened, so a mistyped option ends the command
// early. After opening, the order is fixed by what each step needs: the table index comes from the
// opened table, the column list from that index and the connection mode, and the field order from
// the index and the settings. Filter or categories and then the search are set on the table
// itself, which writeExport or exportToFile reads last, together with the options.
int connectionModeOf(const OpenedSource &source)
{
    // A version directory can hold any of the database kinds, so its mode is the one found when
    // the database was located. For a single file the kind of file settles the mode by itself.
    switch (source.kind()) {
    case SourceKind::VersionDirectory:
        return source.location().connectionMode;
    case SourceKind::SqliteDatabase:
        return static_cast<int>(ConnectionMode::SQLite);
    case SourceKind::AccessDatabase:
        return static_cast<int>(ConnectionMode::Access);
    case SourceKind::ParadoxTable:
        break;
    }
    // ParadoxTable gets here through its break. With no default label, a compiler that checks enum
    // switches can point out a kind added later; until it has a case, such a kind would count as
    // Paradox.
    return static_cast<int>(ConnectionMode::Paradox);
}

// The columns the table's grid shows right after the editor opened it: the hidden row keys and the
// columns its layout hides in that connection mode left out.
QList<int> gridColumns(const Dataset &table, int tableIndex, int connectionMode)
{
    // The names go in complete and in table order, row keys included, because the loop below looks
    // the layouts up by field index. Leaving a name out here would shift the layout of each field
    // after it.
    QStringList names;
    for (const FieldDef &field : table.fields())
        names << field.name;
    const QList<ColumnLayout> layouts = columnLayouts(tableIndex, names, 0, 0, connectionMode);
    QList<int> columns;
    // The result holds field indexes, not positions on screen: for a row key, Name and a hidden
    // Price it is just {1}. value() gives a default layout when the list is shorter than the field
    // list, where operator[] would read past its end.
    for (int i = 0; i < table.fieldCount(); ++i) {
        if (!table.fields()[i].isRowKey && !layouts.value(i).hidden)
            columns << i;
    }
    return columns;
}

} // namespace

int runExport(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "vellora-cli export SOURCE TABLE [--format txt|csv|xlsx] [--mode shown|all|field|names] "
        "[--field NAME] [--separator ';'|','] [--prefix TEXT] [--suffix TEXT] "
        "[--field-order DBFILE] [--filter EXPR | --categories NAME[,NAME...]] "
        "[--search TEXT [--search-field FIELD]] [--out FILE|-] [--settings FILE] "
        "[--connection paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(
            args, {QStringLiteral("format"), QStringLiteral("mode"), QStringLiteral("field"),
                   QStringLiteral("separator"), QStringLiteral("prefix"), QStringLiteral("suffix"),
                   QStringLiteral("field-order"), QStringLiteral("filter"), QStringLiteral("categories"),
                   QStringLiteral("search"), QStringLiteral("search-field"), QStringLiteral("out"),
                   QStringLiteral("settings"), QStringLiteral("connection"), QStringLiteral("engine")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("export takes a SOURCE and a TABLE"));

        ExportOptions options;
        // Lower case serves the comparison alone; the error message quotes the option as it was
        // typed. An absent option and "txt" both pass through without an assignment and so leave
        // the default format of ExportOptions in place.
        const QString format = arguments.option(QStringLiteral("format")).toLower();
        if (format == QStringLiteral("csv"))
            options.format = ExportFormat::Csv;
        else if (format == QStringLiteral("xlsx"))
            options.format = ExportFormat::Excel;
        else if (!format.isEmpty() && format != QStringLiteral("txt"))
            throw UsageError(QStringLiteral("--format takes txt, csv or xlsx, not \"%1\"")
                                 .arg(arguments.option(QStringLiteral("format"))));

        // Works as --format does: "shown" and an absent option leave the default mode of
        // ExportOptions untouched.
        const QString mode = arguments.option(QStringLiteral("mode")).toLower();
        if (mode == QStringLiteral("all"))
            options.mode = ExportMode::All;
        else if (mode == QStringLiteral("field"))
            options.mode = ExportMode::Field;
        else if (mode == QStringLiteral("names"))
            options.mode = ExportMode::Names;
        else if (!mode.isEmpty() && mode != QStringLiteral("shown"))
            throw UsageError(QStringLiteral("--mode takes shown, all, field or names, not \"%1\"")
                                 .arg(arguments.option(QStringLiteral("mode"))));

        // The two modes that accept --prefix and --suffix and refuse --field-order; the checks
        // below hang on this flag.
        const bool single = options.mode == ExportMode::Field || options.mode == ExportMode::Names;
        if (options.mode == ExportMode::Field) {
            options.field = arguments.option(QStringLiteral("field"));
            // Catches a missing --field and an empty one alike. In the other modes the mere
            // presence of --field is refused, whatever its value.
            if (options.field.isEmpty())
                throw UsageError(QStringLiteral("--mode field needs --field NAME"));
        } else if (arguments.has(QStringLiteral("field"))) {
            throw UsageError(QStringLiteral("--field goes with --mode field"));
        }
        // Goes by presence, not by value, so --prefix "" in mode shown or all is an error too.
        if (!single && (arguments.has(QStringLiteral("prefix")) || arguments.has(QStringLiteral("suffix"))))
            throw UsageError(QStringLiteral("--prefix and --suffix go with --mode field or names"));
        options.prefix = arguments.option(QStringLiteral("prefix"));
        options.suffix = arguments.option(QStringLiteral("suffix"));
        if (single && arguments.has(QStringLiteral("field-order")))
            throw UsageError(QStringLiteral("--field-order goes with --mode shown or all"));

        // Without the option ExportOptions keeps its own separator. The comparison lets through
        // two texts of one character each, so front() has a character to take; an empty value has
        // already been refused.
        if (arguments.has(QStringLiteral("separator"))) {
            const QString separator = arguments.option(QStringLiteral("separator"));
            if (separator != QStringLiteral(";") && separator != QStringLiteral(","))
                throw UsageError(QStringLiteral("--separator takes ';' or ',', not \"%1\"").arg(separator));
            options.separator = separator.front();
        }

        // Both options set the one row filter of the table, so there is no order in which they
        // could be combined.
        if (arguments.has(QStringLiteral("filter")) && arguments.has(QStringLiteral("categories")))
            throw UsageError(QStringLiteral("--filter and --categories cannot be used together"));
        if (arguments.has(QStringLiteral("search-field")) && !arguments.has(QStringLiteral("search")))
            throw UsageError(QStringLiteral("--search-field needs --search TEXT"));
        // Ends the command on a misspelt category before the source is opened. applyCategories
        // goes over the same names again when it ticks them.
        if (arguments.has(QStringLiteral("categories")))
            checkCategoryNames(arguments.option(QStringLiteral("categories")));

        SourceOptions sourceOptions;
        sourceOptions.settingsFile = arguments.option(QStringLiteral("settings"));
        // An empty file name would look the same as no --settings at all further on, so it is
        // refused here, while has() can still tell the two apart.
        if (arguments.has(QStringLiteral("settings")) && sourceOptions.settingsFile.isEmpty())
            throw UsageError(QStringLiteral("option --settings needs a file"));
        // The other commands call this option --mode, a name that here chooses what is exported.
        // The field stays unset when the option is missing, so the source can tell "not given"
        // from a chosen mode; a negative result marks an unknown word.
        if (arguments.has(QStringLiteral("connection"))) {
            const int connection = connectionModeFromWord(arguments.option(QStringLiteral("connection")));
            if (connection < 0)
                throw UsageError(QStringLiteral("--connection takes paradox, access or sqlite, not \"%1\"")
                                     .arg(arguments.option(QStringLiteral("connection"))));
            sourceOptions.connectionMode = connection;
        }
        if (arguments.has(QStringLiteral("engine"))) {
            const int engine = engineTypeFromWord(arguments.option(QStringLiteral("engine")));
            if (engine < 0)
                throw UsageError(QStringLiteral("--engine takes gom, gee or blue, not \"%1\"")
                                     .arg(arguments.option(QStringLiteral("engine"))));
            sourceOptions.engineType = engine;
        }

        OpenedSource source(arguments.words[0], sourceOptions);
        Dataset &table = source.openTable(arguments.words[1]);
        // Needs the opened table, since a word that names no known table is settled by the table's
        // own name. The columns on the next line need this index in turn, and the mode the source
        // really has instead of the one asked for.
        options.table = tableIndexOf(table, source, arguments.words[1]);
        options.columns = gridColumns(table, options.table, connectionModeOf(source));
        // The field goes by the table's own spelling, in the file name as in the title line.
        if (const int field = table.fieldIndex(options.field); field >= 0)
            options.field = table.fields()[field].name;
        // Read after opening because it depends on the table index and on the settings the source
        // was opened with.
        if (arguments.has(QStringLiteral("field-order")))
            options.fieldOrder = readFieldOrder(arguments.option(QStringLiteral("field-order")),
                                                options.table, source.settings());
        // The rows the grid shows: the table's filter (an expression or the ticked categories), then
        // the search.
        if (arguments.has(QStringLiteral("filter")))
            table.setFilter(arguments.option(QStringLiteral("filter")), true);
        if (arguments.has(QStringLiteral("categories")))
            applyCategories(table, source, arguments.option(QStringLiteral("categories")));
        // Without --search-field an empty name is passed, which applySearch takes as a search over
        // all shown columns.
        if (arguments.has(QStringLiteral("search")))
            applySearch(table, arguments.option(QStringLiteral("search")),
                        arguments.option(QStringLiteral("search-field")));

        const QString out = arguments.option(QStringLiteral("out"));
        if (out == QStringLiteral("-")) {
            // The pieces are finished bytes, a workbook among them. On Windows a stream in text
            // mode would write each line feed as two bytes and damage them, so the mode is
            // switched before the first piece goes out.
            setBinaryMode(stdout);
            writeExport(table, options, [](const QByteArray &piece) { writeBytes(stdout, piece); });
            // Pushes out what is still buffered before success is returned. This branch prints no
            // path or row count.
            flushOutput(stdout);
            return kExitOk;
        }
        // Without a file name the file is named as the dialog names it; a folder takes it inside. A link
        // is refused whatever it points to, a folder too, as every file writer refuses one.
        QString path = out.isEmpty() ? exportFileName(options) : out;
        if (const QString given = QDir::cleanPath(path); QFileInfo(given).isSymLink())
            checkWriteTarget(given); // "link/" as well: cleaned, it names the link itself
        // isDir() follows links, so the link test has to come before it; otherwise a link to a
        // folder would pass as the folder and the file would be written inside. The file name is
        // built from the options, which are complete by now.
        if (QFileInfo(path).isDir())
            path = QDir(path).filePath(exportFileName(options));
        // Made absolute so that the path reported below can be found from any working directory.
        path = QFileInfo(path).absoluteFilePath();
        const ExportSummary summary = exportToFile(table, options, path);
        // The report goes to standard error, the altered line only when there is something to
        // count, so standard output carries nothing but an export.
        writeLine(stderr, QStringLiteral("path: ") + QDir::toNativeSeparators(path));
        writeLine(stderr, QStringLiteral("rows: %1").arg(summary.rows));
        if (summary.alteredValues > 0)
            writeLine(stderr, QStringLiteral("altered: %1").arg(summary.alteredValues));
        return kExitOk;
    });
}

} // namespace vellora::cli
