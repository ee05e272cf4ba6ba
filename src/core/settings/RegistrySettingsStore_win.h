// The settings store in the Windows registry (HKEY_LOCAL_MACHINE, 32-bit view).
#pragma once

#include "settings/SettingsStore.h"

namespace vellora {

// Holds no state of its own: every operation declared here goes straight to the registry with the
// key and name it is given, so there is nothing to load, refresh or save between calls.
class RegistrySettingsStore : public SettingsStore
{
public:
    bool valueExists(const QString &key, const QString &name) override;
    QString readString(const QString &key, const QString &name) override;
    qint32 readInteger(const QString &key, const QString &name) override;
    void writeString(const QString &key, const QString &name, const QString &text) override;
    void writeInteger(const QString &key, const QString &name, qint32 number) override;
    void deleteKey(const QString &key) override;
};

} // namespace vellora
