// The settings store in the Windows registry (HKEY_LOCAL_MACHINE, 32-bit view).
#include "settings/RegistrySettingsStore_win.h"

#include "common/Error.h"
#include "platform/win/Registry_win.h"

namespace vellora {

namespace {
// Passes each call on to the win::registry functions, with key, name and text converted between
// QString and std::wstring. The two reads run inside this wrapper, which turns a
// win::RegistryTypeError into the Error that callers of a settings store catch, decoding its
// message as UTF-8; storedSettings relies on that to try the other type. Other exceptions pass
// through unchanged. The existence test, the writes and the deletion are called directly, without
// this translation.
template <typename F>
auto translated(F &&call)
{
    try {
        return call();
    } catch (const win::RegistryTypeError &e) {
        throw Error(QString::fromUtf8(e.what()));
    }
}
} // namespace

bool RegistrySettingsStore::valueExists(const QString &key, const QString &name)
{
    return win::registryValueExists(key.toStdWString(), name.toStdWString());
}

QString RegistrySettingsStore::readString(const QString &key, const QString &name)
{
    return translated([&] { return QString::fromStdWString(win::registryReadString(key.toStdWString(), name.toStdWString())); });
}

qint32 RegistrySettingsStore::readInteger(const QString &key, const QString &name)
{
    return translated([&] { return win::registryReadInteger(key.toStdWString(), name.toStdWString()); });
}

void RegistrySettingsStore::writeString(const QString &key, const QString &name, const QString &text)
{
    win::registryWriteString(key.toStdWString(), name.toStdWString(), text.toStdWString());
}

void RegistrySettingsStore::writeInteger(const QString &key, const QString &name, qint32 number)
{
    win::registryWriteInteger(key.toStdWString(), name.toStdWString(), number);
}

void RegistrySettingsStore::deleteKey(const QString &key)
{
    win::registryDeleteKey(key.toStdWString());
}

} // namespace vellora
