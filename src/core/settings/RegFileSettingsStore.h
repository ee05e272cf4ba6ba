// The settings store kept in a .reg file, for systems without a registry.
#pragma once

#include "settings/RegFile.h"
#include "settings/SettingsStore.h"

#include <functional>

namespace vellora {

// Two programs may hold the same file: the editor and the command line, or two editors. Each write
// therefore takes the lock file beside the settings file, reads the file again when another program
// has replaced it, changes its one value and replaces the whole file in one step. Reads take what the
// file holds now, reading it again only when it has changed since it was last read.
class RegFileSettingsStore : public SettingsStore
{
public:
    // Loads the file when it exists. A file that is no .reg file is moved aside (see notice()) and the
    // store starts empty, so the caller writes defaults without losing what the operator had. Throws
    // Error when the path names something other than a file (a folder, a pipe, a device).
    explicit RegFileSettingsStore(const QString &path);

    bool valueExists(const QString &key, const QString &name) override;
    bool valueStored(const QString &key, const QString &name) override;
    QString readString(const QString &key, const QString &name) override;
    qint32 readInteger(const QString &key, const QString &name) override;
    void writeString(const QString &key, const QString &name, const QString &text) override;
    void writeInteger(const QString &key, const QString &name, qint32 number) override;
    void deleteKey(const QString &key) override;
    void updateString(const QString &key, const QString &name,
                      const std::function<QString(const QString &)> &change) override;

    const QString &path() const { return m_path; }
    const QString &notice() const { return m_notice; }

    // What identifies one version of the file: an atomic replace gives a new inode, an edit in place
    // a new time or size.
    struct FileStamp
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds where the system keeps them
        quint64 inode = 0;
        bool operator==(const FileStamp &) const = default;
    };

private:
    static QString fullPath(const QString &key);
    // Reads the file as it is now; false (with the reason) when its bytes are no .reg file or cannot
    // be read. Throws Error when the path names something other than a regular file.
    bool load(QString &reason);
    // Reads the file again when its stamp differs from the one last read. Unreadable text is moved
    // aside only with `moveAsideUnreadable` (under the lock); otherwise the last good values stay.
    void refresh(bool moveAsideUnreadable);
    // Renames the file to a free "<name>.unreadable-<time>" beside it and empties the store; the new
    // name, or empty when the rename failed.
    QString moveAside();
    // Under the lock: the file as it is now, changed by `edit` (which says whether it changed
    // anything), written back whole.
    void change(const std::function<bool(RegFile &)> &edit);
    void save();

    QString m_path;
    QString m_notice;
    RegFile m_file;
    FileStamp m_stamp;
};

// Reads a .reg file at `path` for a reader that does not keep it: refuses anything but a regular file
// before opening it (a pipe or a device would block the read or never end). Throws Error; a missing
// file gives an empty RegFile and sets *exists (when given) to false.
RegFile readRegFile(const QString &path, bool *exists = nullptr);

} // namespace vellora
