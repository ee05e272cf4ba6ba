// vellora-cli convert: a version directory's database converted into another storage mode, verified value by value.
#include "CommandLine.h"
#include "Commands.h"
#include "RowCommandSupport.h"
#include "conversion/DatabaseConversion.h"
#include "interchange/SourceOpener.h"

#include <QDir>
#include <QFileInfo>

namespace vellora::cli {

// Converts the database of one version directory and reports the outcome. The command line is
// checked first, then the existing database is located and a ConversionRequest is built from
// defaults and options; convertDatabase does the work in one call. Nothing is printed until it
// returns, so a conversion that throws leaves standard output empty, and runCommand turns the
// exception into an exit code.
int runConvert(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "vellora-cli convert DIR --to sqlite|paradox [--out FOLDER] [--replace] [--cut-texts] [--no-backup] "
        "[--settings FILE] [--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        QStringList rest = args;
        // These three carry no value, so they come out of the list before parseArguments, which
        // wants a value for each option it knows and refuses those it does not.
        const bool replace = takeFlag(rest, QStringLiteral("replace"));
        const bool cutTexts = takeFlag(rest, QStringLiteral("cut-texts"));
        const bool noBackup = takeFlag(rest, QStringLiteral("no-backup"));
        const Arguments arguments =
            parseArguments(rest, {QStringLiteral("to"), QStringLiteral("out"), QStringLiteral("settings"),
                                  QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 1)
            throw UsageError(QStringLiteral("convert takes one version directory"));
        if (!arguments.has(QStringLiteral("to")))
            throw UsageError(QStringLiteral("convert needs --to sqlite or --to paradox"));
        const int target = connectionModeFromWord(arguments.option(QStringLiteral("to")));
        if (target < 0)
            throw UsageError(QStringLiteral("--to takes sqlite or paradox, not \"%1\"").arg(arguments.option(QStringLiteral("to"))));
        const QString dir = arguments.words[0];
        if (sourceKindOf(dir) != SourceKind::VersionDirectory)
            throw Error(QStringLiteral("%1 is no folder: convert takes a version directory").arg(QDir::toNativeSeparators(dir)));

        // The database is found as the editor finds it; its tables are read by the conversion itself.
        const SourceOptions options = sourceOptions(arguments);
        AppSettings settings = commandSettings(options);
        // Made absolute once, so that the settings, the search for the database and the defaults
        // of the request all work from the same path even when DIR is relative.
        const QString versionDir = QFileInfo(dir).absoluteFilePath();
        settings.versionDir = versionDir;
        const DatabaseLocation location = locateCommandDatabase(versionDir, options, settings);
        const ConversionSource source =
            conversionSourceOf(location.connectionMode, location.dbFolder, location.databasePath, settings);
        // Defaults first, then the command line on top: without --out the folder chosen by
        // defaultConversion stands.
        ConversionRequest request = defaultConversion(source, target, settings, versionDir);
        if (arguments.has(QStringLiteral("out")))
            request.targetFolder = arguments.option(QStringLiteral("out"));
        request.replace = replace;
        request.cutTexts = cutTexts;
        request.backupFirst = !noBackup;

        // A failure to write the report below gives exit code 1 although the conversion itself has
        // already returned.
        const ConversionResult result = convertDatabase(request);
        // Standard output carries the result lines alone; what else there is to know goes to standard error.
        if (!result.backupFolder.isEmpty())
            writeLine(stderr, QStringLiteral("backup: ") + QDir::toNativeSeparators(result.backupFolder));
        if (!result.replacedBackupFolder.isEmpty())
            writeLine(stderr, QStringLiteral("replaced-backup: ") + QDir::toNativeSeparators(result.replacedBackupFolder));
        // field, before and after go into one arg call, which fills its markers in a single pass.
        // Chained calls would scan inserted text again: a value holding "%5" would have that part
        // replaced by the next argument.
        for (const TextCut &cut : result.cuts)
            writeLine(stderr, QStringLiteral("cut: %1\t%2\t%3\t%4\t%5").arg(cut.table).arg(cut.row).arg(cut.field, cut.before, cut.after));
        for (const QString &note : result.notes)
            writeLine(stderr, QStringLiteral("note: ") + note);
        for (const ConvertedTable &table : result.tables)
            writeLine(stdout, QStringLiteral("converted: %1\t%2").arg(table.name).arg(table.rows));
        writeLine(stdout, QStringLiteral("verified: %1 values").arg(result.verifiedValues));
        for (const QString &path : result.paths)
            writeLine(stdout, QStringLiteral("path: ") + path);
        for (const QString &line : result.configLines)
            writeLine(stdout, QStringLiteral("config: ") + line);
        return kExitOk;
    });
}

} // namespace vellora::cli
