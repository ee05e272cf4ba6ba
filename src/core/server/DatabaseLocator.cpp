// Finding a version directory's database: what Config.ini names, else the fixed places, in the order
// the connection mode in force gives; and the caption that names the server and its database.
#include "server/DatabaseLocator.h"

#include "server/ConfigIni.h"
#include "server/ServerPaths.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>

namespace vellora {

namespace {

const QString kParadoxFiles[3] = {QStringLiteral("StdItems.DB"), QStringLiteral("Monster.DB"), QStringLiteral("Magic.DB")};
const QString kFixedFolders[3] = {QStringLiteral("Mud2/DB"), QStringLiteral("DB"), QString()};

// Nothing in settings, store or found changes until the named file is known to exist. A file
// /srv/db/My.mdb then gives the folder /srv/db/ and the database name My.mdb. A null store skips
// the saving; the mode itself goes only into settings.
bool fromConfigKey(const QString &versionDir, const ConfigIni &ini, const QString &key, const QString &defaultName,
                   int mode, AppSettings &settings, SettingsStore *store, DatabaseLocation &found)
{
    // The default name covers an absent key only; a key present with no value gives empty text.
    const QString written = ini.text(key, defaultName);
    const QString path = resolveServerPath(versionDir, written, ini.text(QStringLiteral("GameDirectory")));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QFileInfo info(path);
    found.connectionMode = mode;
    found.dbFolder = withTrailingSeparator(info.absolutePath());
    found.databasePath = info.absoluteFilePath();
    settings.connectionMode = mode;
    if (mode == static_cast<int>(ConnectionMode::Access)) {
        settings.accessDbName = info.fileName();
        if (store)
            store->writeString(keys::mainKey, keys::accessDbName, settings.accessDbName);
    } else {
        settings.sqliteDbName = info.fileName();
        if (store)
            store->writeString(keys::mainKey, keys::sqliteDbName, settings.sqliteDbName);
    }
    return true;
}

bool probeParadox(const QString &versionDir, DatabaseLocation &found)
{
    // Paradox tables are looked for in the first fixed folder alone, unlike the single-file
    // databases.
    const QString folder = findPathIgnoringCase(versionDir, kFixedFolders[0]);
    if (folder.isEmpty())
        return false;
    for (const QString &file : kParadoxFiles) {
        // One of the three tables is enough for a hit.
        if (!findPathIgnoringCase(folder, file).isEmpty()) {
            found.connectionMode = 0;
            found.dbFolder = withTrailingSeparator(folder);
            // For Paradox the database path is the folder itself, since the tables are separate
            // files.
            found.databasePath = QFileInfo(folder).absoluteFilePath();
            return true;
        }
    }
    return false;
}

bool probeFile(const QString &versionDir, const QString &name, int mode, DatabaseLocation &found)
{
    for (const QString &sub : kFixedFolders) {
        // An empty entry stands for the version directory itself, which is tried last.
        const QString folder = sub.isEmpty() ? versionDir : findPathIgnoringCase(versionDir, sub);
        if (folder.isEmpty())
            continue;
        const QString file = findPathIgnoringCase(folder, name);
        // The isFile test keeps a directory of that name from ending the search.
        if (!file.isEmpty() && QFileInfo(file).isFile()) {
            found.connectionMode = mode;
            found.dbFolder = withTrailingSeparator(folder);
            found.databasePath = QFileInfo(file).absoluteFilePath();
            return true;
        }
    }
    return false;
}

} // namespace

bool detectFromConfig(const QString &versionDir, AppSettings &settings, SettingsStore *store, DatabaseLocation &found)
{
    const ConfigIni ini = ConfigIni::load(versionDir);
    // Access wins when both switches are 1. The result is returned as it is, so a missing Access
    // file does not lead on to the SQLite key; detectDatabase goes to the folder probe instead.
    if (ini.integer(QStringLiteral("UseAccessDB"), 0) == 1)
        return fromConfigKey(versionDir, ini, QStringLiteral("AccessFileName"), QStringLiteral("HeroDB.mdb"), 1,
                             settings, store, found);
    if (ini.integer(QStringLiteral("UseSqliteDB"), 0) == 1)
        return fromConfigKey(versionDir, ini, QStringLiteral("SqliteDBName"), QStringLiteral("Geem2.db"), 2, settings,
                             store, found);
    return false;
}

bool probeDatabaseFiles(const QString &versionDir, AppSettings &settings, DatabaseLocation &found)
{
    // Each row starts with the mode in force and goes round the other two: mode 1 tries Access,
    // SQLite, then Paradox.
    static const int orders[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    // A mode outside 0 to 2 is treated as 0, which keeps the row index valid.
    const int mode = settings.connectionMode >= 0 && settings.connectionMode < 3 ? settings.connectionMode : 0;
    for (const int test : orders[mode]) {
        bool hit = false;
        if (test == 0)
            hit = probeParadox(versionDir, found);
        else if (test == 1)
            hit = probeFile(versionDir, settings.accessDbName, 1, found);
        else
            hit = probeFile(versionDir, settings.sqliteDbName, 2, found);
        if (hit) {
            // The mode follows what was found, so it can differ from the one the caller came with.
            settings.connectionMode = test;
            return true;
        }
    }
    return false;
}

bool detectDatabase(const QString &versionDir, AppSettings &settings, SettingsStore *store, DatabaseLocation &found)
{
    return detectFromConfig(versionDir, settings, store, found) || probeDatabaseFiles(versionDir, settings, found);
}

QString databasePathIn(const QString &dbFolder, int connectionMode, const AppSettings &settings)
{
    // Mode 0 asks only that the folder exists; databaseOfModeIn is the stricter check that also
    // wants a table in it.
    if (connectionMode == 0)
        return QFileInfo(dbFolder).isDir() ? QFileInfo(dbFolder).absoluteFilePath() : QString();
    const QString name = connectionMode == 1 ? settings.accessDbName : settings.sqliteDbName;
    const QString path = findPathIgnoringCase(dbFolder, name);
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString databaseOfModeIn(const QString &dbFolder, int mode, const AppSettings &settings)
{
    if (dbFolder.isEmpty() || mode < 0 || mode > 2)
        return QString();
    if (mode == static_cast<int>(ConnectionMode::Paradox)) {
        // The table names come from the settings here, and one existing table is enough. Empty
        // names are skipped so that a bare ".DB" is not looked up.
        for (const QString &table : {settings.itemTable, settings.monsterTable, settings.magicTable}) {
            if (!table.isEmpty() && !paradoxTablePath(dbFolder, table + QStringLiteral(".DB")).isEmpty())
                return QFileInfo(dbFolder).absoluteFilePath();
        }
        return QString();
    }
    const QString path = databasePathIn(dbFolder, mode, settings);
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

bool locateDatabaseOfMode(const QString &versionDir, int mode, AppSettings &settings, DatabaseLocation &found)
{
    found = DatabaseLocation();
    // Working on a copy leaves the caller's settings untouched on every failing return.
    AppSettings detected = settings;
    detected.connectionMode = mode;
    DatabaseLocation location;
    // The null store keeps this trial search from saving a database name.
    if (!detectDatabase(versionDir, detected, nullptr, location))
        return false;
    if (location.connectionMode != mode) {
        // Should the wanted mode fail below, found still tells the caller which other database is
        // there; it stays blank only when nothing was found at all.
        found = location;
        // With mode 2 asked and an Access file located, the SQLite name is looked up in that
        // Access file's folder.
        const QString path = databaseOfModeIn(location.dbFolder, mode, detected);
        if (path.isEmpty())
            return false;
        location.connectionMode = mode;
        location.databasePath = path;
    }
    settings = detected;
    // The search may have set the copy to the mode it located, so the wanted one is put back.
    settings.connectionMode = mode;
    found = location;
    return true;
}

QString paradoxTablePath(const QString &dbFolder, const QString &fileName)
{
    return findPathIgnoringCase(dbFolder, fileName);
}

ServerNames serverNames(const QString &versionDir, int connectionMode)
{
    const ConfigIni ini = ConfigIni::load(versionDir);
    ServerNames names;
    names.gameName = ini.text(QStringLiteral("GameName"), QStringLiteral("获取名称失败"));
    const QString failed = QStringLiteral("获取失败");
    switch (connectionMode) {
    case 0:
        names.dbName = ini.text(QStringLiteral("HeroDBName"), failed);
        break;
    case 1:
        // The key is tested first so that the failure text is not passed through fileNamePart; a
        // full path in the key is cut to its file name.
        names.dbName = ini.has(QStringLiteral("AccessFileName")) ? fileNamePart(ini.text(QStringLiteral("AccessFileName"))) : failed;
        break;
    default:
        names.dbName = ini.has(QStringLiteral("SqliteDBName")) ? fileNamePart(ini.text(QStringLiteral("SqliteDBName"))) : failed;
        break;
    }
    return names;
}

QString serverCaption(const QString &baseCaption, const QString &versionDir, int connectionMode)
{
    // Without an existing version directory the caption stays plain, with no failure texts added.
    if (!QFileInfo(versionDir).isDir())
        return baseCaption;
    const ServerNames names = serverNames(versionDir, connectionMode);
    return baseCaption + QStringLiteral("     版本名称：") + names.gameName + QStringLiteral("     数据库名：") + names.dbName;
}

} // namespace vellora
