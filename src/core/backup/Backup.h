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

// The size and modification time of a database file when it was last backed up, by file name: the
// automatic backup leaves out files that have not changed since.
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

// Copies the files of the source's mode into DBFolder/Back/<prefix><timestamp>/, each file through a
// temporary file replaced in one step (a file of that name already there is replaced). An SQLite
// database is copied with SQLite's own online backup, so that a copy taken while a server writes is
// consistent; a Paradox table comes with its memo and index files (.MB, .PX) when it has them. A file
// that is not there is left out. `stamps`, when given, makes an automatic backup leave out the files
// whose size and time match it, and is updated with what was copied; with nothing left to copy no
// folder is made. Throws Error when there is no database folder or the backup folder cannot be made;
// a file that fails is reported in the result, the others are still copied.
BackupResult makeBackup(BackupKind kind, const BackupSource &source,
                        const QDateTime &moment = QDateTime::currentDateTime(), BackupStamps *stamps = nullptr);

} // namespace vellora
