// vellora-cli backup: copies the database files of a version directory into a new backup folder.
#include "backup/Backup.h"
#include "CommandLine.h"
#include "Commands.h"
#include "interchange/SourceOpener.h"

#include <QDir>

namespace vellora::cli {

// Opens the version directory as a source, takes from it what identifies the database, and hands
// that to makeBackup with the chosen kind. The arguments and the path are checked before anything
// is opened, and their failures leave as exceptions that runCommand turns into an exit code. Files
// that failed to copy are part of the printed result instead.
int runBackup(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli backup DIR [--kind manual|auto|import|replace|sort|generate|convert] "
                       "[--mode paradox|access|sqlite] [--settings FILE] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments =
            parseArguments(args, {QStringLiteral("kind"), QStringLiteral("mode"), QStringLiteral("settings"),
                                  QStringLiteral("engine")});
        if (arguments.words.size() != 1)
            throw UsageError(QStringLiteral("backup takes one version directory"));
        BackupKind kind = BackupKind::Manual;
        // The word is looked up only when --kind was given; without it the kind stays Manual.
        if (arguments.has(QStringLiteral("kind")) &&
            !backupKindFromWord(arguments.option(QStringLiteral("kind")), kind))
            throw UsageError(QStringLiteral("--kind takes manual, auto, import, replace, sort, generate or "
                                            "convert, not \"%1\"")
                                 .arg(arguments.option(QStringLiteral("kind"))));
        const QString dir = arguments.words[0];
        // A path of another kind is a data error, not a usage error, so no usage text is added.
        if (sourceKindOf(dir) != SourceKind::VersionDirectory)
            throw Error(QStringLiteral("%1 is no folder: backup takes a version directory")
                            .arg(QDir::toNativeSeparators(dir)));

        // The database is found (and its tables opened) exactly as the editor finds it.
        OpenedSource source(dir, sourceOptions(arguments));
        const AppSettings &settings = source.settings();
        BackupSource what;
        // Mode and folder come from the opened source, since --mode may have been left out.
        what.connectionMode = source.location().connectionMode;
        what.dbFolder = source.location().dbFolder;
        what.paradoxTables = {settings.itemTable, settings.monsterTable, settings.magicTable};
        what.accessDbName = settings.accessDbName;
        what.sqliteDbName = settings.sqliteDbName;
        const BackupResult result = makeBackup(kind, what);

        writeLine(stdout, QStringLiteral("backup: ") + QDir::toNativeSeparators(result.folder));
        for (const BackupFile &file : result.files) {
            // A failed file is listed on standard output beside the copied ones, and the loop goes
            // on; the exit code is settled after the list.
            writeLine(stdout, file.error.isEmpty() ? QStringLiteral("copied: ") + file.name
                                                   : QStringLiteral("failed: %1: %2").arg(file.name, file.error));
        }
        return result.ok() ? kExitOk : kExitDataError;
    });
}

} // namespace vellora::cli
