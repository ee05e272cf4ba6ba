// vellora-cli reload: tells the running server of a version directory to reload a table.
#include "CommandLine.h"
#include "Commands.h"
#include "interchange/SourceOpener.h"
#include "server/ServerConsole.h"

#include <QDir>
#include <QFileInfo>

namespace vellora::cli {

// Resolves the table word to an index, checks that the version folder exists, then either prints
// what a send would look for or sends the command through a ServerConsole. The dry run returns
// before a console is created, so it does not depend on canSend. Failures are thrown to
// runCommand, and the "sent" line is written only after ReloadOutcome::Sent.
int runReload(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli reload DIR items|monsters|skills [--dry-run]");
    return runCommand(usage, [&] {
        QStringList rest = args;
        // removeAll drops the flag wherever it stands and returns how often it was found, so
        // giving it twice does no harm and parseArguments does not see it.
        const bool dryRun = rest.removeAll(QStringLiteral("--dry-run")) > 0;
        const Arguments arguments = parseArguments(rest, {});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("reload takes a version directory and a table"));
        const int table = tableIndexFromWord(arguments.words[1]);
        // A negative index means the word names no table.
        if (table < 0)
            throw UsageError(
                QStringLiteral("the table is items, monsters or skills, not \"%1\"").arg(arguments.words[1]));
        const QString dir = arguments.words[0];
        // The test is made on the folder versionFolderOf derives, while the message and the later
        // calls use the directory as typed.
        if (!QFileInfo(versionFolderOf(dir)).isDir())
            throw Error(QStringLiteral("%1 is no folder: reload takes a version directory")
                            .arg(QDir::toNativeSeparators(dir)));

        if (dryRun) {
            // What the editor's button would look for, edition by edition, without sending anything.
            writeLine(stdout, QStringLiteral("command: %1").arg(reloadCommandNumber(table)));
            writeLine(stdout, QStringLiteral("program: ") + serverProgramPath(dir));
            for (const ServerWindowTitles &titles : serverWindowTitlesFor(dir)) {
                writeLine(stdout, QStringLiteral("console: ") + titles.consoleTitle);
                writeLine(stdout, QStringLiteral("window: ") + titles.searchPattern);
            }
            return kExitOk;
        }
        const std::unique_ptr<ServerConsole> console = systemServerConsole();
        if (!console->canSend())
            throw Error(
                QStringLiteral("reload needs Windows: only there can the command reach the server's window"));
        // Each outcome other than Sent ends in the same failure text.
        if (sendReloadCommand(*console, dir, table) != ReloadOutcome::Sent)
            throw Error(reloadFailureText());
        writeLine(stdout, QStringLiteral("sent: %1").arg(reloadCommandNumber(table)));
        return kExitOk;
    });
}

} // namespace vellora::cli
