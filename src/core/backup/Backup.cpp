// Backups: copies of the open database's files into a time-stamped folder under Back in the database folder.
#include "backup/Backup.h"

#include "common/Error.h"
#include "text/FileWrite.h"
#include "text/WriteLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Writes `bytes` as the backup file `target` through a temporary file replaced in one step, then reads
// the copy back: a copy is reported only when the disk holds exactly these bytes.
void writeChecked(const QString &target, const QByteArray &bytes)
{
    writeFileAtomic(target, bytes);
    QFile copy(target);
    if (!copy.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("备份文件无法读回：%1").arg(copy.errorString()));
    if (copy.size() != bytes.size())
        throw Error(QStringLiteral("备份文件大小不对（%1 字节，应为 %2 字节）").arg(copy.size()).arg(bytes.size()));
    if (copy.readAll() != bytes)
        throw Error(QStringLiteral("备份文件读回的内容与原文件不同"));
}

void copyPlainFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(in.errorString());
    const qint64 size = in.size();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw Error(in.errorString());
    if (bytes.size() != size)
        throw Error(QStringLiteral("原文件只读到 %1 字节，应为 %2 字节").arg(bytes.size()).arg(size));
    writeChecked(target, bytes);
}

// The copy is a sound SQLite database: SQLite's own quick check says "ok".
void checkSqliteCopy(const QString &path)
{
    sqlite3 *db = nullptr;
    QString verdict;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        else
            verdict = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
    } else {
        verdict = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    }
    sqlite3_close(db);
    if (verdict != QLatin1String("ok"))
        throw Error(QStringLiteral("备份的 SQLite 数据库检查不通过：%1").arg(verdict));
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
    writeChecked(target, image);
    checkSqliteCopy(target);
}

// A new folder for this backup: `base`, or `base_2`, `base_3`, ... when a backup of the same kind and
// second is there already. Never one that exists: a backup never overwrites another.
QString newBackupFolder(const QString &base)
{
    if (!QDir().mkpath(QFileInfo(base).path()))
        throw Error(QStringLiteral("无法建立备份文件夹 %1").arg(shown(base)));
    for (int n = 1; n < 1000; ++n) {
        const QString folder = n == 1 ? base : base + QStringLiteral("_%1").arg(n);
        if (QFileInfo::exists(folder))
            continue;
        if (QDir().mkdir(folder))
            return folder;
        if (!QFileInfo::exists(folder))
            throw Error(QStringLiteral("无法建立备份文件夹 %1").arg(shown(folder)));
    }
    throw Error(QStringLiteral("无法建立备份文件夹 %1：同名的文件夹太多").arg(shown(base)));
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
    // No writer of ours changes the database while it is copied: the files are copied as one moment.
    const WriteLock lock(source.dbFolder);
    const QStringList sources = filesToCopy(source, dbFolder);

    BackupResult result;
    const auto stampOf = [](const QFileInfo &info) { return qMakePair(info.size(), info.lastModified()); };
    if (stamps && kind == BackupKind::Automatic) {
        // The automatic backup copies the whole database, so that each of its folders restores it; it
        // is left out only when no file changed since the last complete one.
        bool anyChanged = false;
        for (const QString &path : sources) {
            const QFileInfo info(path);
            anyChanged = anyChanged || stamps->value(info.fileName()) != stampOf(info);
        }
        if (!anyChanged && !sources.isEmpty()) {
            result.unchanged = int(sources.size());
            return result;
        }
    }

    const QString folder = newBackupFolder(
        dbFolder.filePath(QStringLiteral("Back/") + backupPrefix(kind) + backupTimestamp(moment)));
    result.folder = QDir::cleanPath(folder);

    const bool sqlite = source.connectionMode == 2;
    BackupStamps copied;
    for (const QString &path : sources) {
        const QFileInfo info(path);
        BackupFile file{info.fileName(), {}};
        const auto stamp = stampOf(info);
        try {
            const QString target = QDir(folder).filePath(info.fileName());
            if (sqlite)
                copySqliteDatabase(path, target);
            else
                copyPlainFile(path, target);
            copied.insert(info.fileName(), stamp);
        } catch (const Error &e) {
            file.error = e.text();
        }
        result.files.append(file);
    }
    // Only a complete backup counts as the last one.
    if (stamps && kind == BackupKind::Automatic && result.ok())
        *stamps = copied;
    return result;
}

} // namespace vellora
