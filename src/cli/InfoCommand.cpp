// vellora-cli info: what the editor would open in a version directory: mode, database, game, row counts.
#include "CommandLine.h"
#include "Commands.h"
#include "database/Database.h"
#include "interchange/SourceOpener.h"
#include "server/DatabaseLocator.h"

#include <QDir>

namespace vellora::cli {

// Opens a version directory the way the options and settings direct and prints six lines: mode,
// database path, game name and the row counts of the three tables. The values come from the opened
// database, so they tell what was really found.
int runInfo(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "vellora-cli info DIR [--mode paradox|access|sqlite] [--settings FILE] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(
            args, {QStringLiteral("mode"), QStringLiteral("settings"), QStringLiteral("engine")});
        if (arguments.words.size() != 1)
            throw UsageError(QStringLiteral("info takes one version directory"));
        const QString dir = arguments.words[0];
        // An OpenedSource also accepts single files, which need not come with a database. The next
        // steps dereference source.database(), so anything but a version directory is turned away
        // first.
        if (sourceKindOf(dir) != SourceKind::VersionDirectory)
            throw Error(QStringLiteral("%1 is no folder: info takes a version directory")
                            .arg(QDir::toNativeSeparators(dir)));

        OpenedSource source(dir, sourceOptions(arguments));
        const Database &database = *source.database();
        const int mode = database.connectionMode();
        // All six lines are put together before the first is written. If one of the values cannot
        // be read and throws, no half report is left on standard output.
        const QString lines[] = {
            QStringLiteral("mode: ") + connectionModeWord(mode),
            QStringLiteral("database: ") + QDir::toNativeSeparators(QDir::cleanPath(database.databasePath())),
            QStringLiteral("game: ") + serverNames(source.path(), mode).gameName,
            QStringLiteral("items: %1").arg(database.table(0).recordCount()),
            QStringLiteral("monsters: %1").arg(database.table(1).recordCount()),
            QStringLiteral("skills: %1").arg(database.table(2).recordCount()),
        };
        for (const QString &line : lines)
            writeLine(stdout, line);
        return kExitOk;
    });
}

} // namespace vellora::cli
