// Converting a server's database into another storage mode (Paradox ⇄ SQLite): every value checked before a
// byte is written, the target written beside its place, read back and compared, and only then put in place.
#pragma once

#include "backup/Backup.h"
#include "settings/AppSettings.h"
#include "store/TableStore.h"
#include "values/Field.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace vellora {

class CancelToken;

// The database a conversion reads: the open database of a version directory.
struct ConversionSource
{
    int connectionMode = 0;                // 0 Paradox, 1 Access, 2 SQLite
    QString dbFolder;                      // the folder of the database's files
    QString databasePath;                  // the Access or SQLite file; empty for Paradox
    std::array<QString, 3> tableNames;     // the tables in an SQL database (StdItems, Monster, Magic)
    std::array<QString, 3> paradoxFiles;   // the Paradox table files (StdItems.DB, ...)
    std::array<QString, 3> orderBy;        // ORDER BY clause per table in an SQL database ("idx asc")
    int engineType = 0;                    // 0 GOM, 1 GEE, 2 Blue: the reference layouts to follow
};

struct ConversionRequest
{
    ConversionSource source;
    int targetMode = 2;                    // 0 Paradox or 2 SQLite
    QString targetFolder;
    QString sqliteFileName;                // the SQLite file written (target SQLite)
    std::array<QString, 3> targetNames;    // Paradox file names, or the SQLite table names
    std::array<bool, 3> selected{true, true, true};
    bool replace = false;                  // an existing target may be replaced (after its backup)
    bool cutTexts = false;                 // texts longer than the target holds are cut, each listed
    bool backupFirst = false;              // a backup of the conversion kind of the source first
    BackupSource backup;                   // what that backup copies
    QString versionDir;                    // where the server's Config.ini is
};

struct ConvertedTable
{
    int table = 0;
    QString name; // the target table's name
    qint64 rows = 0;
};

// A text cut to the length its target field holds.
struct TextCut
{
    QString table;
    qint64 row = 0; // 1-based, in the source's order
    QString field;
    QString before;
    QString after;
};

struct ConversionResult
{
    QList<ConvertedTable> tables;
    qint64 verifiedValues = 0;
    QStringList paths;          // each file written, in place
    QStringList configLines;    // the Config.ini lines the server needs for the new database
    QList<TextCut> cuts;
    QStringList notes;          // what the target could not keep apart, and other remarks
    QString backupFolder;       // the conversion backup of the source, when one was made
    QString replacedBackupFolder; // where the replaced target was kept
};

// Called with the step ("读取", "检查", "写入", "校验"), rows done and rows in all.
using ConversionProgress = std::function<void(const QString &step, qint64 done, qint64 total)>;

// The words of the three storage modes: BDE数据库, Access数据库, SQLite数据库.
QString storageModeName(int mode);

// The source as the editor opens it: Paradox files and SQL table names of the engine in force, the SQL
// order clauses of the table descriptor.
ConversionSource conversionSourceOf(int mode, const QString &dbFolder, const QString &databasePath,
                                    const AppSettings &settings);

// The target the server expects: the database's own folder; the SQLite file Config.ini names
// (SqliteDBName), else the SQLite name setting; StdItems.DB, Monster.DB, Magic.DB or the Blue engine's
// table names; the engine's SQL table names.
ConversionRequest defaultConversion(const ConversionSource &source, int targetMode, const AppSettings &settings,
                                    const QString &versionDir);

// Why the Access mode cannot be a target here; empty where it can.
QString accessTargetRefusal();

// The files the conversion would write that exist already.
QStringList existingTargets(const ConversionRequest &request);

// The Config.ini lines (GameConf) the server needs to use the converted database.
QStringList serverConfigLines(const ConversionRequest &request);

// Converts. Refusals (an unsupported target, an existing target without `replace`, a value the target
// cannot hold, naming table, row and field) throw Error before anything is written. A Paradox table keeps
// the field types (Alpha(n), Short, Long, Number) and the code page of the folder's own table of its name;
// a field that table lacks takes the type the engine's layout gives (made wider, with a note, where a
// value needs it), else the type map's. The target is written into a hidden folder beside its place
// (one left by a conversion that was killed is removed first), read back with the program's own readers
// and compared value by value with the source; only when every value matches are the files moved into
// place, an existing one after its backup. A difference throws Error listing the first ones; nothing is
// in place.
// `cancel`, when given, is honoured while the source is read and checked: RunCancelled, nothing written.
ConversionResult convertDatabase(const ConversionRequest &request, const ConversionProgress &progress = {},
                                 CancelToken *cancel = nullptr);

} // namespace vellora
