// What the quick and settings commands share: their command line and the settings store they read and write.
#include "SettingsCommandSupport.h"

#include "CommandLine.h"
#include "settings/RegFileSettingsStore.h"

namespace vellora::cli {

SettingsCommandLine parseSettingsCommandLine(const QStringList &args, const QString &missingAction)
{
    const Arguments arguments = parseArguments(args, {QStringLiteral("settings")});
    if (arguments.has(QStringLiteral("settings")) && arguments.option(QStringLiteral("settings")).isEmpty())
        throw UsageError(QStringLiteral("option --settings needs a file"));
    if (arguments.words.isEmpty())
        throw UsageError(missingAction);
    return {arguments.words.first(), arguments.words.mid(1), arguments.option(QStringLiteral("settings"))};
}

OpenedSettingsStore openCommandSettingsStore(const QString &explicitPath)
{
#ifdef Q_OS_WIN
    if (explicitPath.isEmpty() && qEnvironmentVariableIsEmpty("VELLORA_SETTINGS"))
        return openSettingsStore(explicitPath);
#endif
    // Throws for a file that is no .reg file, a folder, a pipe or a device; a missing file is empty.
    readRegFile(settingsFilePath(explicitPath));
    return openSettingsStore(explicitPath);
}

} // namespace vellora::cli
