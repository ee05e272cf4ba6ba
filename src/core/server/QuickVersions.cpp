// The quick version list: version directories with their game names, stored as one text
// ("dir|name" entries joined by "*"), and the rules for adding, removing and reordering them.
#include "server/QuickVersions.h"

#include "common/Error.h"
#include "server/ConfigIni.h"
#include "settings/AppSettings.h"
#include "settings/RegFile.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

namespace vellora {

namespace {

// Converts the stored list text to entries and back, and applies the rules for changing the list.
// Reading, writing and updating go through parseQuickVersions and formatQuickVersions, so both
// must agree on the two separators below. quickVersionToAdd, moveQuickVersion and
// withoutQuickVersions work on lists in memory; their results reach the settings through
// writeQuickVersions or from inside the `change` of updateQuickVersions. Folders are compared
// through cleanedFolder, while an entry keeps the spelling it was given.
const QChar kEntrySeparator = u'*';
const QChar kFieldSeparator = u'|';

bool holdsSeparator(const QString &text)
{
    return text.contains(kEntrySeparator) || text.contains(kFieldSeparator);
}

} // namespace

// Example: "D:\A|One**D:\B" splits into three parts; the empty middle one is dropped, leaving D:\A
// named "One" and D:\B with an empty name.
QList<QuickVersion> parseQuickVersions(const QString &text)
{
    QList<QuickVersion> entries;
    for (const QString &entry : text.split(kEntrySeparator)) {
        const qsizetype bar = entry.indexOf(kFieldSeparator);
        QuickVersion version;
        version.dir = bar < 0 ? entry : entry.left(bar);
        // A name written with "|" by an older program stays whole: it is written back as it was read.
        version.name = bar < 0 ? QString() : entry.mid(bar + 1);
        // Trimming serves this test alone; the directory is kept with the spaces it was stored
        // with.
        if (version.dir.trimmed().isEmpty())
            continue;
        entries.append(version);
    }
    return entries;
}

QString formatQuickVersions(const QList<QuickVersion> &entries)
{
    QStringList parts;
    for (const QuickVersion &entry : entries)
        parts << entry.dir + kFieldSeparator + entry.name;
    return parts.join(kEntrySeparator);
}

QList<QuickVersion> readQuickVersions(SettingsStore &store)
{
    return parseQuickVersions(store.readString(keys::extensionKey, keys::quickVersions));
}

void writeQuickVersions(SettingsStore &store, const QList<QuickVersion> &entries)
{
    store.writeString(keys::extensionKey, keys::quickVersions, formatQuickVersions(entries));
}

void updateQuickVersions(SettingsStore &store, const std::function<void(QList<QuickVersion> &)> &change)
{
    // The text comes from the store inside its update, not from an earlier read, so the change
    // applies to the current list. The round trip also tidies the text: entries without a
    // directory vanish and "D:\B" is stored as "D:\B|".
    store.updateString(keys::extensionKey, keys::quickVersions, [&](const QString &text) {
        QList<QuickVersion> entries = parseQuickVersions(text);
        change(entries);
        return formatQuickVersions(entries);
    });
}

QString cleanedFolder(const QString &dir)
{
    // Backslashes are turned first because cleanPath treats them as ordinary characters off
    // Windows. "D:\S\.\Mir\" becomes "D:/S/Mir".
    QString path = dir.trimmed();
    path.replace(u'\\', u'/');
    path = QDir::cleanPath(path);
    // cleanPath keeps the slash of a root ("/", "D:/"); a drive letter alone is the same folder.
    if (path.size() == 3 && path[1] == u':' && path[2] == u'/')
        path.chop(1);
    return path;
}

bool sameFolder(const QString &a, const QString &b)
{
    return cleanedFolder(a).compare(cleanedFolder(b), Qt::CaseInsensitive) == 0;
}

QString quickVersionAlreadyAddedMessage()
{
    return QStringLiteral("该版本已添加");
}

QString quickVersionNotServerMessage()
{
    return QStringLiteral("该目录可能非版本目录或者目录不存在！");
}

QuickVersion quickVersionToAdd(const QList<QuickVersion> &entries, const QString &dirText)
{
    // The duplicate test comes before Config.ini is loaded, so a folder already listed is reported
    // as such even when it no longer holds that file. Blank text skips both steps.
    const QString dir = dirText.trimmed();
    if (!dir.isEmpty()) {
        for (const QuickVersion &entry : entries) {
            if (sameFolder(entry.dir, dir))
                throw Error(quickVersionAlreadyAddedMessage());
        }
    }
    const ConfigIni config = dir.isEmpty() ? ConfigIni() : ConfigIni::load(dir);
    if (!config.exists())
        throw Error(quickVersionNotServerMessage());
    // The directory is stored trimmed but not cleaned, so the list shows the user's own separators
    // and letter case.
    QuickVersion version{dir, config.text(QStringLiteral("GameName"))};
    // The stored text has no escaping: such an entry would come back split in two or cut short.
    if (holdsSeparator(version.dir))
        throw Error(QStringLiteral("版本目录中含有“*”或“|”，无法加入快速版本列表：%1").arg(version.dir));
    if (holdsSeparator(version.name))
        throw Error(QStringLiteral("版本名称中含有“*”或“|”，无法加入快速版本列表：%1").arg(version.name));
    // A line break or other control character would break the settings file the list is stored in.
    if (const QString problem = settingTextProblem(version.dir); !problem.isEmpty())
        throw Error(QStringLiteral("版本目录%1，无法加入快速版本列表").arg(problem));
    if (const QString problem = settingTextProblem(version.name); !problem.isEmpty())
        throw Error(QStringLiteral("版本名称%1，无法加入快速版本列表").arg(problem));
    return version;
}

void moveQuickVersion(QList<QuickVersion> &entries, int from, int to)
{
    if (from < 0 || from >= entries.size())
        return;
    // QList::move needs both indexes inside the list. The return above also rules out an empty
    // list, so the upper bound here is at least 0. With three entries, a `to` of 9 becomes 2.
    to = std::clamp(to, 0, int(entries.size()) - 1);
    entries.move(from, to);
}

QList<QuickVersion> withoutQuickVersions(const QList<QuickVersion> &entries, const QList<int> &rows)
{
    // Rows are positions in the unchanged list, so they are collected first; removing one at a
    // time would shift the later ones. Rows 0 and 2 of A, B, C leave B.
    QSet<int> gone;
    for (int row : rows) {
        if (row < 0 || row >= entries.size())
            throw Error(
                QStringLiteral("快速版本列表中没有第 %1 项（共 %2 项）").arg(row + 1).arg(entries.size()));
        gone.insert(row);
    }
    QList<QuickVersion> kept;
    for (int row = 0; row < entries.size(); ++row) {
        if (!gone.contains(row))
            kept.append(entries[row]);
    }
    return kept;
}

QString driveRootOf(const QString &folder)
{
    QString path = folder.trimmed();
    path.replace(u'\\', u'/');
    // The drive letter must be followed by a slash or the end: "d:\Mir" gives "D:/", while "D:Mir"
    // is not taken as a drive path. This case and the share below work on the text alone, so the
    // folder need not exist.
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]:)(/|$)"));
    if (const QRegularExpressionMatch match = drive.match(path); match.hasMatch())
        return match.captured(1).toUpper() + u'/';
    if (path.startsWith(QStringLiteral("//"))) {
        const QStringList parts = path.mid(2).split(u'/', Qt::SkipEmptyParts);
        // A host without a share name has no root to open and falls through to the cases below.
        if (parts.size() >= 2)
            return QStringLiteral("//") + parts[0] + u'/' + parts[1];
    }
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        const QStorageInfo storage(path);
        if (storage.isValid() && !storage.rootPath().isEmpty())
            return storage.rootPath();
    }
    return QDir::rootPath();
}

} // namespace vellora
