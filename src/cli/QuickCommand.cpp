// vellora-cli quick: the quick version list of the settings: list, add a version directory, remove entries.
#include "CommandLine.h"
#include "Commands.h"
#include "server/QuickVersions.h"
#include "SettingsCommandSupport.h"

#include <algorithm>

namespace vellora::cli {

namespace {

QString entryLine(int number, const QuickVersion &entry)
{
    return QStringLiteral("%1\t%2\t%3").arg(number).arg(entry.dir, entry.name);
}

} // namespace

int runQuick(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli quick list | add DIR | remove N... [--settings FILE]");
    return runCommand(usage, [&] {
        const SettingsCommandLine line =
            parseSettingsCommandLine(args, QStringLiteral("quick needs list, add or remove"));
        const QString &action = line.action;
        const QStringList &rest = line.rest;

        // What the command will do is settled before the settings are opened.
        QList<int> rows;
        if (action == QStringLiteral("list")) {
            if (!rest.isEmpty())
                throw UsageError(QStringLiteral("quick list takes no arguments"));
        } else if (action == QStringLiteral("add")) {
            if (rest.size() != 1)
                throw UsageError(QStringLiteral("quick add takes one version directory"));
        } else if (action == QStringLiteral("remove")) {
            if (rest.isEmpty())
                throw UsageError(QStringLiteral("quick remove needs the numbers of the entries"));
            for (const QString &word : rest) {
                bool ok = false;
                const int number = word.toInt(&ok);
                if (!ok || number < 1)
                    throw UsageError(QStringLiteral("\"%1\" is no entry number (1, 2, ...)").arg(word));
                rows << number - 1;
            }
        } else {
            throw UsageError(QStringLiteral("quick takes list, add or remove, not \"%1\"").arg(action));
        }

        const OpenedSettingsStore opened = openCommandSettingsStore(line.settingsFile);
        if (!opened.notice.isEmpty())
            reportError(opened.notice);
        SettingsStore &store = *opened.store;
        const QList<QuickVersion> entries = readQuickVersions(store);

        if (action == QStringLiteral("list")) {
            for (int i = 0; i < entries.size(); ++i)
                writeLine(stdout, entryLine(i + 1, entries[i]));
            return kExitOk;
        }
        if (action == QStringLiteral("add")) {
            // Refused with the dialog's message, and nothing is written. The list is read again under
            // the lock, so that another program's change made meanwhile is kept.
            QuickVersion added;
            int number = 0;
            updateQuickVersions(store, [&](QList<QuickVersion> &list) {
                added = quickVersionToAdd(list, rest.first());
                list.append(added);
                number = int(list.size());
            });
            writeLine(stdout, entryLine(number, added));
            return kExitOk;
        }
        // remove: every number is checked against the list before anything is written.
        QList<QuickVersion> removed;
        updateQuickVersions(store, [&](QList<QuickVersion> &list) {
            const QList<QuickVersion> kept = withoutQuickVersions(list, rows);
            removed.clear();
            for (int i = 0; i < list.size(); ++i) {
                if (rows.contains(i))
                    removed.append(list[i]);
            }
            list = kept;
        });
        QList<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (int k = 0; k < sorted.size(); ++k)
            writeLine(stdout, entryLine(sorted[k] + 1, removed[k]));
        return kExitOk;
    });
}

} // namespace vellora::cli
