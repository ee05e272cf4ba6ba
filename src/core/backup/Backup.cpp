// Backups: copies of the open database's files into a time-stamped folder under Back in the database folder.
#include "backup/Backup.h"

#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <functional>
#include <sqlite3.h>

namespace vellora {

namespace {

struct KindWord
{
    BackupKind kind;
    const char16_t *prefix;
    const char *word;
};

constexpr KindWord kKinds[] = {
    {BackupKind::Manual, u"手动_", "manual"},   {BackupKind::Automatic, u"自动_", "auto"},
    {BackupKind::Import, u"导入_", "import"},   {BackupKind::Replace, u"替换_", "replace"},
    {BackupKind::Sort, u"排序_", "sort"},       {BackupKind::Generate, u"生成_", "generate"},
    {BackupKind::Convert, u"转换_", "convert"},
};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The file of `folder` named `name`, letter case ignored (folders copied from Windows name their files
// in any case); empty when there is none.
QString fileIgnoringCase(const QDir &folder, const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(folder.filePath(name)).isFile())
        return folder.filePath(name);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(candidate);
    }
    return {};
}

// The files of the source's mode that are there, in the order they are copied.
QStringList filesToCopy(const BackupSource &source, const QDir &folder)
{
    QStringList found;
    const auto add = [&](const QString &name) {
        const QString path = fileIgnoringCase(folder, name);
        if (!path.isEmpty())
            found.append(path);
    };
    switch (source.connectionMode) {
    case 0:
        // A table's memo and index files belong to it: a table restored without them loses its long
        // texts or fails to open.
        for (const QString &table : source.paradoxTables) {
            for (const char *extension : {".DB", ".MB", ".PX"})
                add(table + QLatin1String(extension));
        }
        break;
    case 1:
        add(source.accessDbName);
        break;
    case 2:
        add(source.sqliteDbName);
        break;
    default:
        break;
    }
    return found;
}

void writeWhole(const QString &target, const std::function<bool(QSaveFile &, QString &)> &write)
{
    QSaveFile file(target);
    QString why;
    if (!file.open(QIODevice::WriteOnly))
        throw Error(file.errorString());
    if (!write(file, why)) {
        file.cancelWriting();
        throw Error(why.isEmpty() ? file.errorString() : why);
    }
    if (!file.commit())
        throw Error(file.errorString());
}

void copyPlainFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(in.errorString());
    writeWhole(target, [&](QSaveFile &out, QString &why) {
        constexpr qint64 kChunk = 1 << 20;
        while (!in.atEnd()) {
            const QByteArray bytes = in.read(kChunk);
            if (in.error() != QFileDevice::NoError) {
                why = in.errorString();
                return false;
            }
            if (out.write(bytes) != bytes.size())
                return false;
        }
        return true;
    });
}

// SQLite's online backup takes a consistent copy even while a server writes the database; a raw copy
// of the file could catch half of a transaction.
void copySqliteDatabase(const QString &source, const QString &target)
{
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    const auto close = [&] {
        sqlite3_close(from);
        sqlite3_close(to);
    };
    const auto failure = [&](sqlite3 *db) {
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        close();
        return Error(why);
    };
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw failure(from);
    sqlite3_busy_timeout(from, 5000);
    if (sqlite3_open_v2(":memory:", &to, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw failure(to);
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw failure(to);
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        throw failure(to);
    sqlite3_int64 size = 0;
    unsigned char *bytes = sqlite3_serialize(to, "main", &size, 0);
    if (!bytes)
        throw failure(to);
    const QByteArray image(reinterpret_cast<const char *>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    close();
    writeWhole(target, [&](QSaveFile &out, QString &) { return out.write(image) == image.size(); });
}

} // namespace

QString backupPrefix(BackupKind kind)
{
    for (const KindWord &entry : kKinds) {
        if (entry.kind == kind)
            return QString::fromUtf16(entry.prefix);
    }
    return {};
}

bool backupKindFromWord(const QString &word, BackupKind &kind)
{
    for (const KindWord &entry : kKinds) {
        if (word.compare(QLatin1String(entry.word), Qt::CaseInsensitive) == 0) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

QString backupTimestamp(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy年MM月dd日HH时mm分ss秒"));
}

bool BackupResult::ok() const
{
    return failures().isEmpty();
}

QStringList BackupResult::failures() const
{
    QStringList list;
    for (const BackupFile &file : files) {
        if (!file.error.isEmpty())
            list.append(file.name + QStringLiteral(": ") + file.error);
    }
    return list;
}

BackupResult makeBackup(BackupKind kind, const BackupSource &source, const QDateTime &moment, BackupStamps *stamps)
{
    // Without a database folder the backup would land in whatever the current folder is.
    if (source.dbFolder.trimmed().isEmpty() || !QFileInfo(source.dbFolder).isDir())
        throw Error(QStringLiteral("没有打开的数据库文件夹，无法备份"));
    const QDir dbFolder(source.dbFolder);
    QStringList sources = filesToCopy(source, dbFolder);

    BackupResult result;
    if (stamps && kind == BackupKind::Automatic) {
        QStringList changed;
        for (const QString &path : std::as_const(sources)) {
            const QFileInfo info(path);
            const auto stamp = qMakePair(info.size(), info.lastModified());
            if (stamps->value(info.fileName()) == stamp)
                ++result.unchanged;
            else
                changed.append(path);
        }
        sources = changed;
        if (sources.isEmpty() && result.unchanged > 0)
            return result; // nothing changed since the last automatic backup
    }

    const QString folder =
        dbFolder.filePath(QStringLiteral("Back/") + backupPrefix(kind) + backupTimestamp(moment));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("无法建立备份文件夹 %1").arg(shown(folder)));
    result.folder = QDir::cleanPath(folder);

    const bool sqlite = source.connectionMode == 2;
    for (const QString &path : std::as_const(sources)) {
        const QFileInfo info(path);
        BackupFile file{info.fileName(), {}};
        const auto stamp = qMakePair(info.size(), info.lastModified());
        try {
            const QString target = QDir(folder).filePath(info.fileName());
            if (sqlite)
                copySqliteDatabase(path, target);
            else
                copyPlainFile(path, target);
            if (stamps)
                stamps->insert(info.fileName(), stamp);
        } catch (const Error &e) {
            file.error = e.text();
        }
        result.files.append(file);
    }
    return result;
}

} // namespace vellora
