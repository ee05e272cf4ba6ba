// What the quick and settings commands share: the settings store they read and write.
#include "SettingsCommandSupport.h"

#include "settings/RegFileSettingsStore.h"

namespace vellora::cli {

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
