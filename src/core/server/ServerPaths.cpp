// Paths inside a server folder copied from Windows: letter case, backslashes and drive-letter paths.
#include "server/ServerPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vellora {

namespace {

// Finds the local counterpart of paths written on a Windows machine, and offers small text helpers
// for such paths. resolveServerPath first sorts the path by form: absolute on this system,
// relative, or Windows absolute, meaning a drive letter with a separator or a leading double
// backslash. That form is recognised by its text because Qt does not call it absolute off Windows.
// The helpers other than resolveServerPath work on the text without looking at the disk.
bool isWindowsAbsolute(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return drive.match(path).hasMatch() || path.startsWith(QStringLiteral("\\\\"));
}

} // namespace

QString resolveServerPath(const QString &versionDir, const QString &pathText, const QString &gameDirectory)
{
    const QString path = pathText.trimmed();
    if (path.isEmpty())
        return {};
    const bool windowsAbsolute = isWindowsAbsolute(path);
    // An absolute path in this system's form is accepted or refused as it stands, with no search
    // inside the version directory.
    if (!windowsAbsolute && QDir::isAbsolutePath(path))
        return QFileInfo::exists(path) ? QDir::cleanPath(path) : QString();
#ifdef Q_OS_WIN
    if (windowsAbsolute && QFileInfo::exists(path))
        return QDir::cleanPath(path);
#endif
    if (!windowsAbsolute)
        return findPathIgnoringCase(versionDir, path); // relative: inside the version directory

    // A Windows path from another machine: find its counterpart inside the version directory.
    QString normal = path;
    normal.replace(u'/', u'\\');
    QString prefix = gameDirectory.trimmed();
    prefix.replace(u'/', u'\\');
    if (!prefix.isEmpty()) {
        // The closing backslash keeps "D:\MirServer" from matching "D:\MirServer2\x". With the
        // prefix "D:\MirServer\", the path "D:/MirServer/Mud2/DB/Hero.mdb" is looked up as
        // "Mud2\DB\Hero.mdb".
        if (!prefix.endsWith(u'\\'))
            prefix += u'\\';
        if (normal.startsWith(prefix, Qt::CaseInsensitive)) {
            const QString found = findPathIgnoringCase(versionDir, normal.mid(prefix.size()));
            if (!found.isEmpty())
                return found;
        }
    }
    // Helps when the server was moved and the prefix no longer fits: "E:\Old\Mud2\DB\Hero.mdb" is
    // tried from "Mud2\" on.
    const int mud2 = normal.indexOf(QStringLiteral("Mud2\\"), 0, Qt::CaseInsensitive);
    if (mud2 >= 0)
        return findPathIgnoringCase(versionDir, normal.mid(mud2));
    return {};
}

QString fileNamePart(const QString &path)
{
    // Without a separator both searches give -1, so the part starts at 0 and the whole text is
    // returned.
    const int cut = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

QString stripDBSubfolder(const QString &path)
{
    QString out = path;
    return out.remove(QStringLiteral("Mud2\\DB\\"));
}

QString withTrailingSeparator(const QString &folder)
{
    QString out = QDir::toNativeSeparators(QDir::cleanPath(folder));
    // cleanPath drops a trailing separator except on a root, which must not get a second one.
    if (!out.endsWith(QDir::separator()))
        out += QDir::separator();
    return out;
}

} // namespace vellora
