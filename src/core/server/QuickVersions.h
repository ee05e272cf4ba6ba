// The quick version list: version directories with their game names, stored as one text
// ("dir|name" entries joined by "*"), and the rules for adding, removing and reordering them.
#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace vellora {

class SettingsStore;

struct QuickVersion
{
    QString dir;
    QString name;
    bool operator==(const QuickVersion &) const = default;
};

// The stored text read into entries: split at "*" into entries, each at its first "|" into the
// directory and the name (an entry without "|" is a directory without a name). Entries without a
// directory are skipped, so a stray "*" or an empty text gives no empty rows.
QList<QuickVersion> parseQuickVersions(const QString &text);

// The entries joined as they are stored: "dir|name" joined by "*"; no entries give the empty text.
QString formatQuickVersions(const QList<QuickVersion> &entries);

// The list as stored in the settings (extension value 快速版本选择), and storing it.
QList<QuickVersion> readQuickVersions(SettingsStore &store);
void writeQuickVersions(SettingsStore &store, const QList<QuickVersion> &entries);
// Reads the list, changes it with `change` and stores it as one step under the store's lock, so that
// two programs changing the list at once keep both changes. `change` may throw Error to store nothing.
void updateQuickVersions(SettingsStore &store, const std::function<void(QList<QuickVersion> &)> &change);

// A folder text made comparable: either separator, no trailing separator, "." and ".." parts
// resolved, so that "D:\MirServer\" and "D:\MirServer" are one. Compare the results ignoring case.
QString cleanedFolder(const QString &dir);
bool sameFolder(const QString &a, const QString &b);

// The entry "添加" makes of the directory text, after the checks in their order: a folder already in
// the list (ignoring letter case and trailing separators) "该版本已添加"; a folder without Config.ini
// "该目录可能非版本目录或者目录不存在！"; a directory or game name holding "*" or "|", which the stored
// text could not hold, refused with its own message. The name is GameName of Config.ini's GameConf
// section (empty when absent). Throws Error with the message; nothing is changed.
QuickVersion quickVersionToAdd(const QList<QuickVersion> &entries, const QString &dirText);

// Messages of the checks above.
QString quickVersionAlreadyAddedMessage();
QString quickVersionNotServerMessage();

// Moves the entry at `from` so that it stands at `to` in the resulting list (both 0-based; `to` is
// clamped to the list). Nothing happens for an index outside the list.
void moveQuickVersion(QList<QuickVersion> &entries, int from, int to);

// The entries without those at the given 0-based rows (duplicates ignored). Throws Error naming the
// first row that is not in the list; nothing is removed then.
QList<QuickVersion> withoutQuickVersions(const QList<QuickVersion> &entries, const QList<int> &rows);

// Where the folder dialogs of the directory boxes start: the root of the drive that holds `folder`
// ("D:\MirServer" gives "D:/", a share "\\host\share\x" gives "//host/share"; elsewhere the mount
// point of an existing folder), else the system's root.
QString driveRootOf(const QString &folder);

} // namespace vellora
