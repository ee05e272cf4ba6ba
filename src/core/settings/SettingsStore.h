// The eight store operations every setting goes through: the registry on Windows, a .reg file elsewhere.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace vellora {

// Key paths are absolute paths under HKEY_LOCAL_MACHINE, written as "\SOFTWARE\...".
// Key paths and value names compare without regard to letter case, as in the registry.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // Opens the key, creating it when absent; true when the value exists.
    virtual bool valueExists(const QString &key, const QString &name) = 0;
    // Empty when the value or the key is absent; a value of another type throws Error.
    virtual QString readString(const QString &key, const QString &name) = 0;
    // 0 when the key is absent; an absent value or one of another type throws Error.
    virtual qint32 readInteger(const QString &key, const QString &name) = 0;
    // Writes create the key when absent.
    virtual void writeString(const QString &key, const QString &name, const QString &text) = 0;
    virtual void writeInteger(const QString &key, const QString &name, qint32 number) = 0;
    // Deletes the key with all its values and subkeys (creating it first when absent).
    virtual void deleteKey(const QString &key) = 0;
    // True when the value is stored. Unlike valueExists it never creates the key, so that a reader
    // that only looks (vellora-cli settings show) changes nothing; a store that cannot tell without
    // opening the key answers as valueExists does.
    virtual bool valueStored(const QString &key, const QString &name) { return valueExists(key, name); }

    // Reads a string value, changes it with `change` and writes the result back as one step that no
    // other writer of the store can come between (a store shared by programs holds its lock
    // throughout). `change` may throw Error to write nothing.
    virtual void updateString(const QString &key, const QString &name,
                              const std::function<QString(const QString &)> &change)
    {
        writeString(key, name, change(readString(key, name)));
    }

    // A bool is a DWORD: any value other than 0 reads as true; an absent key reads as false.
    bool readBool(const QString &key, const QString &name) { return readInteger(key, name) != 0; }
    void writeBool(const QString &key, const QString &name, bool flag) { writeInteger(key, name, flag ? 1 : 0); }
};

struct OpenedSettingsStore
{
    std::unique_ptr<SettingsStore> store;
    // Where the store lives (a file path, or the registry key on Windows).
    QString location;
    // Set when an unreadable settings file was moved aside: one line telling where it went.
    QString notice;
};

// Where the settings file lives when no registry is used: `explicitPath` (from --settings),
// else $VELLORA_SETTINGS, else the user's config folder.
QString settingsFilePath(const QString &explicitPath);

// Opens the store of this platform. On Windows the registry (32-bit view); elsewhere the .reg file
// at settingsFilePath(explicitPath).
OpenedSettingsStore openSettingsStore(const QString &explicitPath);

} // namespace vellora
