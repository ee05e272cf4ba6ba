// Finding a version directory's database: what Config.ini names, else the fixed places, in the order
// the connection mode in force gives; and the caption that names the server and its database.
#pragma once

#include "settings/AppSettings.h"

#include <QString>

namespace vellora {

class SettingsStore;

struct DatabaseLocation
{
    int connectionMode = 0; // 0 Paradox, 1 Access, 2 SQLite
    QString dbFolder;       // with a trailing separator
    QString databasePath;   // the database file, or the Paradox folder
};

// Config.ini names an existing Access (UseAccessDB=1) or SQLite (UseSqliteDB=1) database. On success
// sets settings.connectionMode and the database name, and stores the name when a store is given.
bool detectFromConfig(const QString &versionDir, AppSettings &settings, SettingsStore *store, DatabaseLocation &found);

// Looks in Mud2\DB\, DB\ and the version directory itself, starting with the mode in force.
bool probeDatabaseFiles(const QString &versionDir, AppSettings &settings, DatabaseLocation &found);

// detectFromConfig, and when it finds nothing, probeDatabaseFiles.
bool detectDatabase(const QString &versionDir, AppSettings &settings, SettingsStore *store, DatabaseLocation &found);

// The database of `mode` in a database folder, as switching the connection mode looks for it: for Paradox
// the folder when it holds one of the three table files of the settings (StdItems.DB, …), else the Access or
// SQLite file of the settings' name, whatever the letter case. Empty when it is not there.
QString databaseOfModeIn(const QString &dbFolder, int mode, const AppSettings &settings);

// The database of `mode` for a version directory, when that mode is asked for by name: the database
// detection finds (detectDatabase, `mode` tried first where Config.ini names none) when it is of that
// mode, else the one of that mode in the same folder (databaseOfModeIn), as switching the mode in the
// window finds it. On success sets settings.connectionMode to `mode`. False when there is none; `found`
// then holds what detection found instead (empty when it found nothing), for the refusal to name it.
bool locateDatabaseOfMode(const QString &versionDir, int mode, AppSettings &settings,
                          DatabaseLocation &found);

// The database file (or Paradox folder) of a mode in a database folder, found without regard to
// letter case; for Paradox the folder itself. Empty when the file is not there.
QString databasePathIn(const QString &dbFolder, int connectionMode, const AppSettings &settings);

// The Paradox table file of a table in the database folder ("StdItems.DB" in any letter case).
QString paradoxTablePath(const QString &dbFolder, const QString &fileName);

struct ServerNames
{
    QString gameName; // "获取名称失败" when absent
    QString dbName;   // "获取失败" when absent
};

// The names the caption shows for a version directory in a connection mode.
ServerNames serverNames(const QString &versionDir, int connectionMode);

// The window caption after an open: the base caption with the game and database names, or the
// base caption alone when the version directory is no folder.
QString serverCaption(const QString &baseCaption, const QString &versionDir, int connectionMode);

} // namespace vellora
