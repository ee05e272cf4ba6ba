// Chooses where the settings live on this platform.
#include "settings/SettingsStore.h"

#include "settings/RegFileSettingsStore.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "settings/RegistrySettingsStore_win.h"
#endif

namespace vellora {

// Picks the settings store and reports where it lives. The file path comes from the explicit
// argument, then the environment, then the config folder. On Windows the registry is opened when
// neither override is set; otherwise openSettingsStore builds a file store on that path.
QString settingsFilePath(const QString &explicitPath)
{
    if (!explicitPath.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(explicitPath));
    const QString fromEnv = qEnvironmentVariable("VELLORA_SETTINGS");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(fromEnv));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/vellora/settings.reg");
}

OpenedSettingsStore openSettingsStore(const QString &explicitPath)
{
    OpenedSettingsStore opened;
#ifdef Q_OS_WIN
    if (explicitPath.isEmpty() && qEnvironmentVariableIsEmpty("VELLORA_SETTINGS")) {
        opened.store = std::make_unique<RegistrySettingsStore>();
        opened.location = QStringLiteral("HKEY_LOCAL_MACHINE (32-bit view)");
        return opened;
    }
#endif
    const QString path = settingsFilePath(explicitPath);
    auto store = std::make_unique<RegFileSettingsStore>(path);
    // Read while `store` still has its concrete type and before the move below empties it;
    // SettingsStore itself declares no notice().
    opened.notice = store->notice();
    opened.location = path;
    opened.store = std::move(store);
    return opened;
}

} // namespace vellora
