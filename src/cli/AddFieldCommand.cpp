// vellora-cli add-field: adds a field to a table, after a backup of the conversion kind, as the field
// structure dialog adds it.
#include "CommandLine.h"
#include "Commands.h"
#include "JournalSupport.h"
#include "database/FieldStructure.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "RowCommandSupport.h"

#include <QDir>

namespace vellora::cli {

namespace {

// The type word of a --type value: the dialog's own words, or text, float, long, short.
QString typeWordOf(const QString &value)
{
    const QStringList words = newFieldTypeWords();
    if (words.contains(value))
        return value;
    const QStringList english = {QStringLiteral("text"), QStringLiteral("float"), QStringLiteral("long"),
                                 QStringLiteral("short")};
    const qsizetype at = english.indexOf(value.toLower());
    if (at < 0)
        throw UsageError(QStringLiteral("--type takes text, float, long or short"));
    return words[at];
}

} // namespace

int runAddField(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli add-field SOURCE TABLE NAME [--type text|float|long|short] "
                       "[--length N] [--settings FILE] [--mode paradox|access|sqlite] "
                       "[--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {QStringLiteral("type"), QStringLiteral("length"),
                                                          QStringLiteral("settings"), QStringLiteral("mode"),
                                                          QStringLiteral("engine")});
        if (arguments.words.size() != 3)
            throw UsageError(QStringLiteral("add-field takes a source, a table and the new field's name"));
        NewField field;
        field.name = arguments.words[2];
        if (arguments.has(QStringLiteral("type")))
            field.typeWord = typeWordOf(arguments.option(QStringLiteral("type")));
        if (arguments.has(QStringLiteral("length"))) {
            bool ok = false;
            field.length = arguments.option(QStringLiteral("length")).toInt(&ok);
            if (!ok)
                throw UsageError(QStringLiteral("--length takes a number from 1 to 255"));
        }
        // From the read of the table to its write no other writer of ours changes it.
        const auto lock = sourceWriteLock(arguments.words[0], sourceOptions(arguments));
        OpenedSource source(arguments.words[0], sourceOptions(arguments));
        Dataset &table = source.openTable(arguments.words[1]);
        const QString name = table.tableName();
        const QString folder = addField(table, field, backupSourceOf(source));
        writeLine(stdout, QStringLiteral("added: %1\t%2").arg(name, field.name.trimmed()));
        writeLine(stdout, QStringLiteral("backup: ") + QDir::toNativeSeparators(folder));
        return kExitOk;
    });
}

} // namespace vellora::cli
