// vellora-cli settings: shows the stored settings, and sets values with the settings dialog's rules.
#include "CommandLine.h"
#include "Commands.h"
#include "settings/SettingsRules.h"
#include "SettingsCommandSupport.h"

namespace vellora::cli {

// The action word picks one of two paths: show lists the store, set works in passes over its words
// (form, values, storing, printing). Both open the store only after their own arguments have
// passed.
int runSettings(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli settings show | set NAME=VALUE... [--settings FILE]");
    return runCommand(usage, [&] {
        const SettingsCommandLine line =
            parseSettingsCommandLine(args, QStringLiteral("settings needs show or set"));
        const QString &action = line.action;
        const QStringList &rest = line.rest;
        const QString &settingsFile = line.settingsFile;

        if (action == QStringLiteral("show")) {
            if (!rest.isEmpty())
                throw UsageError(QStringLiteral("settings show takes no arguments"));
            const OpenedSettingsStore opened = openCommandSettingsStore(settingsFile);
            for (const StoredSetting &setting : storedSettings(*opened.store))
                writeLine(stdout, setting.name + u'=' + setting.value);
            return kExitOk;
        }
        if (action != QStringLiteral("set"))
            throw UsageError(QStringLiteral("settings takes show or set, not \"%1\"").arg(action));
        if (rest.isEmpty())
            throw UsageError(QStringLiteral("settings set needs NAME=VALUE"));
        for (const QString &assignment : rest) {
            // The position is -1 without an equals sign and 0 with an empty name, so both "NAME"
            // and "=5" are refused. "NAME=" passes here, which leaves the empty value for the
            // setting's own rule to judge.
            if (assignment.indexOf(u'=') <= 0)
                throw UsageError(QStringLiteral("\"%1\" is not NAME=VALUE").arg(assignment));
        }
        // Every value is checked before the settings are even opened: one refused value writes nothing.
        const QList<SettingValue> values = checkSettingAssignments(rest);
        const OpenedSettingsStore opened = openCommandSettingsStore(settingsFile);
        for (const SettingValue &value : values)
            storeSetting(*opened.store, value);
        // Printing waits for a second loop, so no setting is reported until every one has been
        // handed to the store. The text comes from the checked value, not from the word as typed.
        for (const SettingValue &value : values)
            writeLine(stdout, value.rule->name + u'=' + value.shown());
        return kExitOk;
    });
}

} // namespace vellora::cli
