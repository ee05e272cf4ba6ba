// Backups: copies of the open database's files into a time-stamped folder under Back in the database folder.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// Who asked for the backup; it decides the folder's prefix.
enum class BackupKind
{
    Manual = 0,   // 手动_
    Automatic,    // 自动_
    Import,       // 导入_
    Replace,      // 替换_
    Sort,         // 排序_
    Generate,     // 生成_
    Convert,      // 转换_
};

QString backupPrefix(BackupKind kind);
// The command line's words: manual, auto, import, replace, sort, generate, convert. False for another.
bool backupKindFromWord(const QString &word, BackupKind &kind);
// "yyyy年MM月dd日HH时mm分ss秒"
QString backupTimestamp(const QDateTime &moment);

// What to back up: the open database's folder, its connection mode and the names of its files.
struct BackupSource
{
    int connectionMode = 0; // 0 Paradox, 1 Access, 2 SQLite
    QString dbFolder;
    QStringList paradoxTables; // the three table names (StdItems, Monster, Magic), without extension
    QString accessDbName;
    QString sqliteDbName;
};

// The size and modification time of each database file at the last complete automatic backup, by file
// name: the automatic backup is left out while none of them has changed since.
using BackupStamps = QHash<QString, QPair<qint64, QDateTime>>;

struct BackupFile
{
    QString name;  // as it stands in the backup folder
    QString error; // empty when copied
};

struct BackupResult
{
    QString folder;          // the backup folder; empty when nothing needed a backup
    QList<BackupFile> files; // each file copied or failed
    int unchanged = 0;       // files the automatic backup left out as unchanged

    bool ok() const;
    QStringList failures() const; // "NAME: REASON" of each failed file
};

// Copies the files of the source's mode into a new folder DBFolder/Back/<prefix><timestamp>/ (with a
// suffix _2, _3, ... when a backup of that kind and second is there already: a backup never overwrites
// another), each file through a temporary file replaced in one step, holding the database folder's write
// lock meanwhile. Every copy is read back and checked before it counts: its bytes are the source's (an
// SQLite copy also passes SQLite's quick check); a short or failed copy is a failed file with the reason.
// An SQLite database is copied with SQLite's own online backup, so that a copy taken while a server writes
// is consistent; a Paradox table comes with its memo and index files (.MB, .PX) when it has them. A file
// that is not there is left out. `stamps`, when given to an automatic backup, leaves the backup out
// (no folder, `unchanged` the file count) while no file changed since the last complete automatic backup,
// and is set anew by a complete one. Throws Error when there is no database folder or the backup folder
// cannot be made; a file that fails is reported in the result, the others are still copied.
BackupResult makeBackup(BackupKind kind, const BackupSource &source,
                        const QDateTime &moment = QDateTime::currentDateTime(), BackupStamps *stamps = nullptr);

} // namespace vellora
