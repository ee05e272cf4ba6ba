// The drop folder of a server (Mir200\Envir\MonItems) and how a monster name becomes a drop file in it,
// found without regard to letter case and never outside the folder.
#include "drops/DropFolder.h"

#include "common/Error.h"
#include "server/ServerPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vellora {

namespace {

const QString kDropSubfolder = QStringLiteral("Mir200/Envir/MonItems");
constexpr int kMaxFileNameLength = 240; // below every file system's limit, with room for ".txt"

// Only the part before the first dot counts: "con .x" gives "con ", then "con", and is reserved,
// while "Console" is not.
bool isReservedDeviceName(const QString &name)
{
    // Windows opens the device for these names whatever follows the first dot, and ignores trailing
    // blanks before it.
    QString base = name.section(u'.', 0, 0);
    while (base.endsWith(u' '))
        base.chop(1);
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[0-9¹²³]|LPT[0-9¹²³])$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(base).hasMatch();
}

} // namespace

// This works on the text alone and does not look at the disk. "D:\X\Mud2\DB" becomes "D:/X/"; a
// folder without that part comes back with forward slashes and a closing slash.
QString serverRootOf(const QString &dbFolder)
{
    QString path = dbFolder;
    path.replace(u'\\', u'/');
    // The pattern below ends in a slash, so a folder given without one would not match.
    if (!path.endsWith(u'/'))
        path += u'/';
    path.remove(QRegularExpression(QStringLiteral("Mud2/DB/"), QRegularExpression::CaseInsensitiveOption));
    return path;
}

// Returns the first problem found, or an empty string for a usable name. DropFolder applies it
// through requireUsable before it builds a path, so a rule loosened here is loosened for finding
// and making files alike.
QString dropNameProblem(const QString &monsterName)
{
    if (monsterName.isEmpty())
        return QStringLiteral("名字为空");
    for (const QChar c : monsterName) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return QStringLiteral("含有控制字符");
        if (QStringLiteral("\\/:*<>?\"|").contains(c))
            return QStringLiteral("含有非法字符“%1”").arg(c);
    }
    // Two dots in a row are refused anywhere, so "a..b" fails as well.
    if (monsterName.contains(QStringLiteral("..")))
        return QStringLiteral("含有“..”");
    if (isReservedDeviceName(monsterName))
        return QStringLiteral("是系统保留的设备名");
    if (monsterName.trimmed().isEmpty())
        return QStringLiteral("名字只有空白");
    // The limit holds for UTF-16 units and for UTF-8 bytes, since file systems differ in which
    // they count. Eighty characters of three bytes make 240 and pass; eighty-one make 243 and
    // fail.
    if (monsterName.size() > kMaxFileNameLength || monsterName.toUtf8().size() > kMaxFileNameLength)
        return QStringLiteral("名字过长");
    return {};
}

QString unusableNameMessage(const QString &monsterName, const QString &problem)
{
    return QStringLiteral("怪物名“%1”不能用作爆率文件名：%2").arg(escapedName(monsterName), problem);
}

// Makes a name fit on one line of a message or report. A backslash already in the name stays as it
// is, so the result is for reading and not for turning back into the name.
QString escapedName(const QString &name)
{
    QString out = name;
    out.replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
    return out;
}

// An empty path stays empty and stands for no open database; exists, create and requireUsable test
// for it.
DropFolder::DropFolder(const QString &path) : m_path(path.isEmpty() ? QString() : QDir::cleanPath(path)) {}

// Works out where the folder is or would be, without making anything; the result may name a folder
// that does not exist until create is called.
DropFolder DropFolder::ofDatabaseFolder(const QString &dbFolder)
{
    // Without this test serverRootOf would turn an empty folder into "/", the root of the file
    // system.
    if (dbFolder.isEmpty())
        return DropFolder();
    const QString root = QDir::cleanPath(serverRootOf(dbFolder));
    const QString found = findPathIgnoringCase(root, kDropSubfolder);
    if (!found.isEmpty())
        return DropFolder(found);
    // Not there yet: the parts that exist keep their letter case, the rest is spelt as servers spell it.
    QString current = root;
    const QStringList parts = kDropSubfolder.split(u'/');
    // Both loops share the index: the first stops at the first missing part and the second appends
    // from there. With only "mir200" present, the result is "mir200/Envir/MonItems" below the
    // root.
    int i = 0;
    for (; i < parts.size(); ++i) {
        const QString next = findPathIgnoringCase(current, parts[i]);
        if (next.isEmpty())
            break;
        current = next;
    }
    for (; i < parts.size(); ++i)
        current = QDir(current).filePath(parts[i]);
    return DropFolder(current);
}

bool DropFolder::exists() const
{
    return !m_path.isEmpty() && QFileInfo(m_path).isDir();
}

void DropFolder::create()
{
    if (m_path.isEmpty())
        throw Error(QStringLiteral("没有打开的数据库，找不到爆率文件夹"));
    if (exists())
        return;
    if (!QDir().mkpath(m_path))
        throw Error(QStringLiteral("无法创建爆率文件夹：%1").arg(QDir::toNativeSeparators(m_path)));
    // A listing taken before the folder was made again would name files that are gone, so the next
    // lookup must read it afresh.
    m_listed = false;
}

void DropFolder::requireUsable(const QString &monsterName) const
{
    if (m_path.isEmpty())
        throw Error(QStringLiteral("没有打开的数据库，找不到爆率文件夹"));
    const QString problem = dropNameProblem(monsterName);
    if (!problem.isEmpty())
        throw Error(unusableNameMessage(monsterName, problem));
}

// Reads the folder once and keeps the names by their folded form, so a batch of lookups does not
// list it for each monster. Hidden and system files are included, as they too occupy a name.
void DropFolder::list() const
{
    if (m_listed)
        return;
    m_byFoldedName.clear();
    const QStringList names = QDir(m_path).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        m_byFoldedName.insert(name.toCaseFolded(), name);
    m_listed = true;
}

// Tries the exact spelling on disk first and the folded listing only after that, so "Orc" also
// finds "ORC.TXT". An empty result means no usable file; an unusable name throws instead.
QString DropFolder::findFile(const QString &monsterName) const
{
    requireUsable(monsterName);
    if (!exists())
        return {};
    const QString fileName = monsterName + QStringLiteral(".txt");
    QString path = QDir(m_path).filePath(fileName);
    QFileInfo info(path);
    if (!info.exists()) {
        list();
        const auto it = m_byFoldedName.constFind(fileName.toCaseFolded());
        if (it == m_byFoldedName.constEnd())
            return {};
        path = QDir(m_path).filePath(*it);
        // The details are read again for the listed file, so the test below applies to it; a file
        // removed since the listing is then no file and gives an empty result.
        info = QFileInfo(path);
    }
    // A link could lead out of the folder, and a folder of that name is no drop file.
    if (info.isSymLink() || !info.isFile())
        return {};
    return path;
}

// Only builds the path, in the spelling given. It does not look for an existing file, so callers
// ask findFile first.
QString DropFolder::newFilePath(const QString &monsterName) const
{
    requireUsable(monsterName);
    const QString path = QDir(m_path).filePath(monsterName + QStringLiteral(".txt"));
    // The name was checked above; this guards the rule itself.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) !=
        QDir::cleanPath(QFileInfo(m_path).absoluteFilePath()))
        throw Error(unusableNameMessage(monsterName, QStringLiteral("会落在爆率文件夹之外")));
    return path;
}

// Reads the disk on each call instead of the kept listing, in name order. Links are left out as in
// findFile, so both agree on what a drop file is.
QStringList DropFolder::fileNames() const
{
    if (!exists())
        return {};
    QStringList out;
    const QFileInfoList entries =
        QDir(m_path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink() && entry.fileName().endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
            out << entry.fileName();
    }
    return out;
}

// Keeps a listing already taken in step with the disk: once "Orc.txt" is noted, a later "ORC"
// finds it. With no listing yet there is nothing to update, as list will read the new file itself.
void DropFolder::noteCreated(const QString &filePath)
{
    if (m_listed) {
        const QString name = QFileInfo(filePath).fileName();
        m_byFoldedName.insert(name.toCaseFolded(), name);
    }
}

} // namespace vellora
