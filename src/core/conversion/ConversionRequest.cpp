// The database conversion's request: the source, the default target, targets already there, Config.ini lines.
#include "conversion/DatabaseConversion.h"

#include "common/PathCase.h"
#include "conversion/ConversionInternal.h"
#include "database/Database.h"
#include "database/TableDescriptor.h"
#include "server/ConfigIni.h"
#include "server/ServerPaths.h"

#include <QDir>
#include <QFileInfo>

namespace vellora {

namespace conversion {

// For Paradox (mode 0) each table has its own file; otherwise all three tables give the same path,
// that of the one SQLite file. A file already in the folder under another letter case keeps its
// spelling, so that on a case-sensitive file system the target is that file and not a second one
// beside it.
QString targetPathOf(const ConversionRequest &request, int table)
{
    const QString name = request.targetMode == 0 ? request.targetNames[table] : request.sqliteFileName;
    const QString existing = findPathIgnoringCase(request.targetFolder, name);
    return existing.isEmpty() ? QDir(request.targetFolder).filePath(name) : existing;
}

} // namespace conversion

using namespace conversion;

// The same numbers serve as connection mode and target mode. A number outside 0 to 2 gives an
// empty name.
QString storageModeName(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("BDE数据库");
    case 1:
        return QStringLiteral("Access数据库");
    case 2:
        return QStringLiteral("SQLite数据库");
    default:
        return QString();
    }
}

// Gathers what reading the source needs. The arrays share one order (items, monsters, magic),
// which is also the table index used for targets and selections.
ConversionSource conversionSourceOf(int mode, const QString &dbFolder, const QString &databasePath,
                                    const AppSettings &settings)
{
    ConversionSource source;
    source.connectionMode = mode;
    source.dbFolder = dbFolder;
    // A Paradox source is a folder of files, so a database path passed along with mode 0 is
    // dropped.
    source.databasePath = mode == 0 ? QString() : databasePath;
    source.tableNames = {settings.itemTable, settings.monsterTable, settings.magicTable};
    const TableDescriptor descriptor(settings.itemTable, settings.monsterTable, settings.magicTable);
    source.paradoxFiles = {descriptor.paradox().stdItems, descriptor.paradox().monster, descriptor.paradox().magic};
    // A second descriptor, because setSQLite must affect only the order clauses; the Paradox file
    // names above come from the one left unswitched.
    TableDescriptor sql(settings.itemTable, settings.monsterTable, settings.magicTable);
    if (mode == 2)
        sql.setSQLite(settings.itemTable, settings.monsterTable, settings.magicTable);
    for (int i = 0; i < 3; ++i)
        source.orderBy[i] = orderClauseOf(sql.sql().forTable(i));
    source.engineType = settings.engineType;
    return source;
}

// Fills a request with defaults: the target goes into the source's own folder, and the backup
// settings describe the source, not the target.
ConversionRequest defaultConversion(const ConversionSource &source, int targetMode, const AppSettings &settings,
                                    const QString &versionDir)
{
    ConversionRequest request;
    request.source = source;
    request.targetMode = targetMode;
    request.targetFolder = source.dbFolder;
    request.versionDir = versionDir;
    // Only the file name of the Config.ini entry counts here, since the folder is targetFolder. A
    // missing or blank entry falls back to the name in the settings.
    const QString named = fileNamePart(ConfigIni::load(versionDir).text(QStringLiteral("SqliteDBName")).trimmed());
    request.sqliteFileName = named.isEmpty() ? settings.sqliteDbName : named;
    if (targetMode == 0) {
        // For this engine the file names are built from the table names in the settings: a table
        // "Items" gives "Items.DB". Other engines take the descriptor's file names.
        if (settings.engineType == static_cast<int>(EngineType::Blue))
            request.targetNames = {settings.itemTable + QStringLiteral(".DB"), settings.monsterTable + QStringLiteral(".DB"),
                                   settings.magicTable + QStringLiteral(".DB")};
        else
            request.targetNames = source.paradoxFiles;
    } else {
        // For a database file these are table names without an extension; the file itself is named
        // by sqliteFileName.
        request.targetNames = {settings.itemTable, settings.monsterTable, settings.magicTable};
    }
    request.backupFirst = settings.backupBeforeConvert;
    request.backup.connectionMode = source.connectionMode;
    request.backup.dbFolder = source.dbFolder;
    request.backup.paradoxTables = {settings.itemTable, settings.monsterTable, settings.magicTable};
    request.backup.accessDbName = settings.accessDbName;
    request.backup.sqliteDbName = settings.sqliteDbName;
    // The file really opened may be named differently from the settings, so its name replaces the
    // one for its own mode and the backup looks for the right file.
    if (source.connectionMode != 0 && !source.databasePath.isEmpty()) {
        const QString name = QFileInfo(source.databasePath).fileName();
        (source.connectionMode == 1 ? request.backup.accessDbName : request.backup.sqliteDbName) = name;
    }
    return request;
}

QString accessTargetRefusal()
{
#ifdef Q_OS_WIN
    return QStringLiteral("本程序还不能建立 Access 数据表：只能转换为 BDE 或 SQLite 数据库");
#else
    return QStringLiteral("本机没有可以建立数据表的 Access 驱动（MDB Tools 只能读取 Access 数据库）");
#endif
}

// Lists the files the conversion would meet, for the selected tables only. With an SQLite target,
// three selected tables lead to one path, which is listed once.
QStringList existingTargets(const ConversionRequest &request)
{
    QStringList found;
    for (int table = 0; table < 3; ++table) {
        if (!request.selected[table])
            continue;
        const QString path = targetPathOf(request, table);
        if (QFileInfo::exists(path) && !found.contains(path))
            found.append(path);
    }
    return found;
}

// Builds the lines that point the server at the target; nothing is written here. For SQLite the
// path is tried in three forms: the folder Config.ini already names, then the game directory's
// Mud2\DB, then the plain target path.
QStringList serverConfigLines(const ConversionRequest &request)
{
    const ConfigIni ini = ConfigIni::load(request.versionDir);
    QStringList lines;
    // Switched off only where it is on now; a missing key reads as 0 and adds no line.
    if (ini.integer(QStringLiteral("UseAccessDB"), 0) == 1)
        lines.append(QStringLiteral("UseAccessDB=0"));
    if (request.targetMode != 2) {
        lines.append(QStringLiteral("UseSqliteDB=0"));
        return lines;
    }
    lines.append(QStringLiteral("UseSqliteDB=1"));
    const QString target = QFileInfo(QDir(request.targetFolder).filePath(request.sqliteFileName)).absoluteFilePath();
    const QString targetFolder = QFileInfo(request.targetFolder).absoluteFilePath();
    const QString gameDirectory = ini.text(QStringLiteral("GameDirectory"));
    // The server reads its own paths (a Windows path on the server's machine): keep the folder part of
    // what Config.ini names where it leads to the target's folder, and change only the file name.
    QString written = ini.text(QStringLiteral("SqliteDBName")).trimmed();
    if (!written.isEmpty()) {
        const QString name = fileNamePart(written);
        // The folder part keeps its closing separator, so a new file name can follow directly:
        // "D:\Game\DB\Old.db" leaves "D:\Game\DB\". A bare file name leaves it empty, and the
        // folder is then taken as versionDir.
        const QString folderPart = written.left(written.size() - name.size());
        const QString resolved = folderPart.isEmpty() ? QFileInfo(request.versionDir).absoluteFilePath()
                                                      : resolveServerPath(request.versionDir, folderPart, gameDirectory);
        // An empty result means the server's path led to no folder here, so the old folder part
        // can't be reused.
        if (!resolved.isEmpty() && QFileInfo(resolved).absoluteFilePath() == targetFolder) {
            lines.append(QStringLiteral("SqliteDBName=") + folderPart + request.sqliteFileName);
            return lines;
        }
    }
    // With the target in the version's own Mud2/DB, the server's path can be built from
    // GameDirectory: "D:\Game" and "New.db" give "D:\Game\Mud2\DB\New.db".
    const QString dbFolder = findPathIgnoringCase(request.versionDir, QStringLiteral("Mud2/DB"));
    if (!gameDirectory.trimmed().isEmpty() && !dbFolder.isEmpty() && QFileInfo(dbFolder).absoluteFilePath() == targetFolder) {
        QString prefix = gameDirectory.trimmed();
        if (!prefix.endsWith(u'\\') && !prefix.endsWith(u'/'))
            prefix += u'\\';
        lines.append(QStringLiteral("SqliteDBName=") + prefix + QStringLiteral("Mud2\\DB\\") + request.sqliteFileName);
        return lines;
    }
    // No server path is known for this folder, so the line carries the absolute path as this
    // machine sees it.
    lines.append(QStringLiteral("SqliteDBName=") + nativePath(target));
    return lines;
}

} // namespace vellora
