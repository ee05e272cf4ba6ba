// Opening a command's SOURCE (a table file or a version directory) and a TABLE in it, as the editor would.
#pragma once

#include "server/DatabaseLocator.h"
#include "settings/AppSettings.h"

#include <memory>
#include <optional>
#include <QString>

namespace vellora {

class Database;
class Dataset;

enum class SourceKind
{
    ParadoxTable,
    SqliteDatabase,
    AccessDatabase,
    VersionDirectory
};

// The words a command line uses for the three tables, the connection modes and the engine types:
// items/monsters/skills (0, 1, 2), paradox/access/sqlite (0, 1, 2), gom/gee/blue (0, 1, 2). Letter
// case is ignored; any other word gives -1.
int tableIndexFromWord(const QString &word);
int connectionModeFromWord(const QString &word);
int engineTypeFromWord(const QString &word);
QString connectionModeWord(int mode);

// The names a table of kind `index` (0 items, 1 monsters, 2 skills) goes by: the engine in force
// first, then the other engines' names, so that a Blue table file opens with `items` whatever the
// settings say. Empty for any other index.
QStringList tableNamesOfKind(int index, const AppSettings &settings);

// What the editor says when a version directory holds no database it can find.
QString noDatabaseMessage();

struct SourceOptions
{
    QString settingsFile;              // --settings; empty: $VELLORA_SETTINGS, else the defaults
    std::optional<int> connectionMode; // --mode: that mode's database or a refusal (locateCommandDatabase)
    std::optional<int> engineType;     // --engine: takes the place of the stored engine type
};

// The settings a command works with: the defaults (Paradox mode, HeroDB.mdb, GeeM2.db, GOM) with what
// the settings file holds of the connection mode, the engine type and the two database names. The
// file is `explicitPath`, else $VELLORA_SETTINGS; without either, the defaults alone. The file is
// only read, never written or moved. Throws Error when a file named by --settings is missing, or
// when the file is no .reg file.
AppSettings commandLineSettings(const QString &explicitPath);

// The settings a command works with: commandLineSettings of the options' file, with --mode and --engine
// in force (the table names following the engine).
AppSettings commandSettings(const SourceOptions &options);

// The database of a version directory a command works on. Without --mode: the one the editor opens
// (detectDatabase). With --mode: the database of that mode (locateDatabaseOfMode: where detection finds
// the database, else in the same folder, as switching the mode in the window finds it), never one of
// another mode. Throws Error when there is none: noDatabaseMessage(), or for --mode a refusal naming the
// mode and what the folder holds instead. `settings` (from commandSettings) takes the mode found.
DatabaseLocation locateCommandDatabase(const QString &versionDir, const SourceOptions &options,
                                       AppSettings &settings);

// The kind of source at `path`, by what it holds: a folder is a version directory; a file that
// starts with the SQLite header is an SQLite database, whatever its name; one with the Jet or ACE
// header an Access database; a file named *.DB a Paradox table (read and checked when it opens).
// Throws Error for a missing path and for a file of none of these kinds.
SourceKind sourceKindOf(const QString &path);

// One source, opened. A version directory's database is found and its three tables opened at once;
// a file's table opens when openTable() names it.
class OpenedSource
{
public:
    // Throws Error when the source is missing or foreign, when a version directory holds no database
    // (noDatabaseMessage()) or none of the mode --mode names (locateCommandDatabase), when a file is not
    // of the mode --mode names, or when a table of it cannot be opened.
    explicit OpenedSource(const QString &source, const SourceOptions &options = {});
    ~OpenedSource();
    OpenedSource(const OpenedSource &) = delete;
    OpenedSource &operator=(const OpenedSource &) = delete;

    SourceKind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const AppSettings &settings() const { return m_settings; }
    // A version directory's database and where detection found it; null and empty for a file.
    Database *database() const { return m_database.get(); }
    const DatabaseLocation &location() const { return m_location; }

    // The table `name` names: items, monsters or skills, or a table name in any letter case. In a
    // version directory: one of the three tables of the engine in force. In an SQLite or Access file:
    // any table in it (items, monsters and skills name the engine's tables). A Paradox file holds
    // one table: the name must be its own, or the kind word that fits it. Throws Error for a table
    // the source does not have or that cannot be read. A file's table opens once; asking again
    // gives the same dataset.
    Dataset &openTable(const QString &name);

private:
    Dataset &openFileTable(const QString &name);

    SourceKind m_kind;
    QString m_path;
    AppSettings m_settings;
    DatabaseLocation m_location;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Dataset> m_fileTable;
};

} // namespace vellora
