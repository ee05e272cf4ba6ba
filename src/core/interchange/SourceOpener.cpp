// Opening a command's SOURCE (a table file or a version directory) and a TABLE in it, as the editor would.
#include "interchange/SourceOpener.h"

#include "common/Error.h"
#include "database/Database.h"
#include "database/TableDescriptor.h"
#include "dataset/Dataset.h"
#include "settings/RegFile.h"
#include "settings/RegFileSettingsStore.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteConnection.h"
#include "store/SqliteTableStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace vellora {

namespace {

// The position of a word in each of these arrays is the number the rest of the code uses:
// "monsters" is table 1, "sqlite" is mode 2, "blue" is engine 2. Reordering an array changes what
// a command means.
const QString kTableWords[3] = {QStringLiteral("items"), QStringLiteral("monsters"),
                                QStringLiteral("skills")};
const QString kModeWords[3] = {QStringLiteral("paradox"), QStringLiteral("access"), QStringLiteral("sqlite")};
const QString kEngineWords[3] = {QStringLiteral("gom"), QStringLiteral("gee"), QStringLiteral("blue")};

// Taking the array by reference with its length ties the loop bound to the array: one with another
// number of words does not compile. The -1 lets openTable and openFileTable go on to treat the
// word as a table name.
int indexOfWord(const QString (&words)[3], const QString &word)
{
    for (int i = 0; i < 3; ++i) {
        if (words[i].compare(word, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// For messages only; the code opens files by the path as it was given or made absolute. On Windows
// "D:/a/b" is shown as "D:\a\b".
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool containsIgnoringCase(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The tables of an SQLite database, by their own names.
QStringList sqliteTableNames(const SqliteConnection &connection)
{
    const QString context = QStringLiteral("Cannot list the tables of %1").arg(shown(connection.path()));
    sqlite3_stmt *statement = nullptr;
    // The filter on type leaves out views and indexes, so neither can be picked as a table to
    // open.
    int rc = sqlite3_prepare_v2(connection.handle(), "SELECT name FROM sqlite_master WHERE type = 'table'",
                                -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        // The statement is released on each way out, since an unfinalized one would keep the
        // connection from closing. Finalizing a null pointer does nothing, so this also holds when
        // prepare produced no statement.
        sqlite3_finalize(statement);
        throw Error(connection.errorText(rc, context));
    }
    QStringList names;
    // The text SQLite returns lasts until the next step or the finalize, so each name is copied
    // into a QString at once.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        names.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    // The loop ends on any code other than a row. Only SQLITE_DONE means the list is whole; a busy
    // or damaged database throws here instead of passing off a partial list as complete.
    if (rc != SQLITE_DONE)
        throw Error(connection.errorText(rc, context));
    return names;
}

// Reads the few settings a command needs from a parsed .reg file; absent values keep their defaults.
void readSettingsFrom(RegFile &file, AppSettings &settings)
{
    // Gives null both for a missing key and for a missing value, so the two readers below need a
    // single test. The pointer refers into `file` and is used before the file goes away.
    const auto valueOf = [&file](const QString &key, const QString &name) -> const RegValue * {
        RegKey *regKey = file.findKey(QStringLiteral("HKEY_LOCAL_MACHINE") + key);
        return regKey ? RegFile::findValue(*regKey, name) : nullptr;
    };
    // A value of another kind is passed over and the target keeps its default. The cast keeps the
    // bits: 0xFFFFFFFF is read as -1, which as a connection mode commandLineSettings then turns
    // back into Paradox.
    const auto readDword = [&](const QString &key, const QString &name, int &target) {
        if (const RegValue *value = valueOf(key, name); value && value->kind == RegValue::Kind::Dword)
            target = static_cast<qint32>(value->dword);
    };
    // An empty string counts as absent, so a blank database name in the file does not wipe out the
    // default one.
    const auto readText = [&](const QString &key, const QString &name, QString &target) {
        if (const RegValue *value = valueOf(key, name);
            value && value->kind == RegValue::Kind::String && !value->text.isEmpty())
            target = value->text;
    };
    // The connection mode is kept under a different key from the other three values.
    readDword(keys::extensionKey, keys::connectionMode, settings.connectionMode);
    readDword(keys::mainKey, keys::engineType, settings.engineType);
    readText(keys::mainKey, keys::accessDbName, settings.accessDbName);
    readText(keys::mainKey, keys::sqliteDbName, settings.sqliteDbName);
}

} // namespace

// The order is a ranking: openFileTable takes the first name that fits, so the name from the
// settings must stay in front.
QStringList tableNamesOfKind(int index, const AppSettings &settings)
{
    QStringList names;
    switch (index) {
    case 0:
        names = {settings.itemTable, QStringLiteral("StdItems"), QStringLiteral("Item")};
        break;
    case 1:
        names = {settings.monsterTable, QStringLiteral("Monster")};
        break;
    case 2:
        names = {settings.magicTable, QStringLiteral("Magic"), QStringLiteral("Skill")};
        break;
    default:
        return {};
    }
    // A table name not set in the settings would otherwise be tried as a table with no name.
    // Dropping duplicates keeps the first of each: with itemTable "StdItems" the list becomes
    // StdItems, Item.
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

int tableIndexFromWord(const QString &word)
{
    return indexOfWord(kTableWords, word);
}

int connectionModeFromWord(const QString &word)
{
    return indexOfWord(kModeWords, word);
}

int engineTypeFromWord(const QString &word)
{
    return indexOfWord(kEngineWords, word);
}

// The reverse of connectionModeFromWord. The range test guards the array access, and a number
// outside 0 to 2 gives an empty string.
QString connectionModeWord(int mode)
{
    return mode >= 0 && mode < 3 ? kModeWords[mode] : QString();
}

QString noDatabaseMessage()
{
    return QStringLiteral(
        "未检测到数据库，请检测版本中是否有数据库!!! 如数据库存在，请在菜单-参数设置中修改数据库名字！");
}

AppSettings commandLineSettings(const QString &explicitPath)
{
    AppSettings settings;
    settings.connectionMode = static_cast<int>(ConnectionMode::Paradox);
    settings.engineType = static_cast<int>(EngineType::Gom);
    settings.accessDbName = QStringLiteral("HeroDB.mdb");
    settings.sqliteDbName = QStringLiteral("GeeM2.db");

    // An explicit path wins over the variable outright; the two files are never merged.
    const QString path = explicitPath.isEmpty() ? qEnvironmentVariable("VELLORA_SETTINGS") : explicitPath;
    if (!path.isEmpty()) {
        // The shared reader refuses a pipe, a device or a folder before it opens anything.
        bool exists = false;
        RegFile regFile;
        // The error is caught just to put the file's path in front of the reason, then thrown on
        // as the same type.
        try {
            regFile = readRegFile(path, &exists);
        } catch (const Error &e) {
            throw Error(QStringLiteral("Settings file %1 cannot be used: %2").arg(shown(path), e.text()));
        }
        // A file named on the command line must be there; the variable may name a file the editor has
        // not written yet.
        if (!exists && !explicitPath.isEmpty())
            throw Error(QStringLiteral("Settings file %1 not found").arg(shown(path)));
        if (exists)
            readSettingsFrom(regFile, settings);
    }
    // The number comes from a file and may be anything, for example 7; detection and the mode
    // words know 0 to 2.
    if (settings.connectionMode < 0 || settings.connectionMode > 2)
        settings.connectionMode = static_cast<int>(ConnectionMode::Paradox);
    // Comes after the file is read, because the table names follow from the engine type, which the
    // file may have changed.
    deriveTableNames(settings);
    return settings;
}

SourceKind sourceKindOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("%1: no such file or folder").arg(shown(path)));
    if (info.isDir())
        return SourceKind::VersionDirectory;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(shown(path), file.errorString()));
    // 32 bytes cover both tests below: the SQLite header takes bytes 0 to 15, the Jet or ACE
    // signature bytes 4 to 18. A shorter or empty file yields fewer bytes, matches neither and
    // falls through to the test of the name.
    const QByteArray head = file.read(32);
    // The header decides, not the name: servers name their SQLite files *.db as often as not.
    if (head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return SourceKind::SqliteDatabase;
    const QByteArray signature = head.mid(4, 15);
    if (signature == "Standard Jet DB" || signature == "Standard ACE DB")
        return SourceKind::AccessDatabase;
    // Must stay last: an SQLite file called GeeM2.db has the same suffix and would be taken for a
    // Paradox table if the name were asked first.
    if (info.suffix().compare(QStringLiteral("db"), Qt::CaseInsensitive) == 0)
        return SourceKind::ParadoxTable;
    throw Error(
        QStringLiteral("%1 is neither a Paradox table (.DB), an SQLite database nor an Access database")
            .arg(shown(path)));
}

AppSettings commandSettings(const SourceOptions &options)
{
    AppSettings settings = commandLineSettings(options.settingsFile);
    if (options.connectionMode)
        settings.connectionMode = *options.connectionMode;
    if (options.engineType) {
        // The names were already derived from the stored engine, so a replaced engine type needs
        // them derived again; otherwise the old engine's tables would be looked up.
        settings.engineType = *options.engineType;
        deriveTableNames(settings);
    }
    return settings;
}

DatabaseLocation locateCommandDatabase(const QString &versionDir, const SourceOptions &options,
                                       AppSettings &settings)
{
    DatabaseLocation location;
    const QString folder = QFileInfo(versionDir).absoluteFilePath();
    // The command line never stores what detection finds: no settings store is given.
    if (!options.connectionMode) {
        // The null pointer stands for the settings store.
        if (!detectDatabase(folder, settings, nullptr, location))
            throw Error(noDatabaseMessage());
        return location;
    }
    const int mode = *options.connectionMode;
    if (locateDatabaseOfMode(folder, mode, settings, location))
        return location;
    // After a failed lookup `location` tells two cases apart: an empty folder means no database at
    // all, a filled one describes the database of another mode, which the message below names.
    if (location.dbFolder.isEmpty())
        throw Error(noDatabaseMessage());
    const QString wanted = mode == 0
                               ? QStringLiteral("no Paradox tables (%1.DB, %2.DB, %3.DB)")
                                     .arg(settings.itemTable, settings.monsterTable, settings.magicTable)
                               : QStringLiteral("no %1 database %2")
                                     .arg(mode == 1 ? QStringLiteral("Access") : QStringLiteral("SQLite"),
                                          mode == 1 ? settings.accessDbName : settings.sqliteDbName);
    // All values go in through one arg call, which replaces the markers in a single pass, so a
    // folder name that itself contains "%1" is left as it is.
    throw Error(QStringLiteral("--mode %1: %2 in %3, where the database of %4 is the %5 database %6; "
                               "nothing was done")
                    .arg(connectionModeWord(mode), wanted, shown(QDir::cleanPath(location.dbFolder)),
                         shown(folder), connectionModeWord(location.connectionMode),
                         shown(QDir::cleanPath(location.databasePath))));
}

// The kind is determined first, so a missing or foreign source throws before any settings are
// read.
OpenedSource::OpenedSource(const QString &source, const SourceOptions &options)
    : m_kind(sourceKindOf(source)), m_path(QFileInfo(source).absoluteFilePath())
{
    m_settings = commandSettings(options);
    if (m_kind != SourceKind::VersionDirectory) {
        // A file is of one mode: --mode naming another is refused, not passed over.
        const int fileMode = m_kind == SourceKind::ParadoxTable     ? 0
                             : m_kind == SourceKind::AccessDatabase ? 1
                                                                    : 2;
        if (options.connectionMode && *options.connectionMode != fileMode)
            throw Error(QStringLiteral("--mode %1 does not fit %2, which is %3; nothing was done")
                            .arg(connectionModeWord(*options.connectionMode), shown(m_path),
                                 fileMode == 0   ? QStringLiteral("a Paradox table")
                                 : fileMode == 1 ? QStringLiteral("an Access database")
                                                 : QStringLiteral("an SQLite database")));
        // For a file nothing is opened yet: m_database stays null and m_location empty until the
        // object ends, and openTable does the opening.
        return;
    }

    // m_settings is handed over to be changed, so this has to come before the database is opened
    // with those settings.
    m_location = locateCommandDatabase(m_path, options, m_settings);
    TableDescriptor descriptor(m_settings.itemTable, m_settings.monsterTable, m_settings.magicTable);
    m_database = std::make_unique<Database>();
    m_database->open(m_location.connectionMode, m_location.dbFolder, m_settings, descriptor);
}

// Defined here, where Database and Dataset are complete types; the header only declares them, and
// the unique_ptr members could not delete them there.
OpenedSource::~OpenedSource() = default;

Dataset &OpenedSource::openTable(const QString &name)
{
    if (m_kind != SourceKind::VersionDirectory)
        return openFileTable(name);

    int index = tableIndexFromWord(name);
    const QString tableNames[3] = {m_settings.itemTable, m_settings.monsterTable, m_settings.magicTable};
    // Runs only when the name was no kind word, so "items", "monsters" and "skills" take
    // precedence over a table that happens to be called that. With magicTable "Magic", the name
    // "magic" gives 2.
    for (int i = 0; i < 3 && index < 0; ++i) {
        if (tableNames[i].compare(name, Qt::CaseInsensitive) == 0)
            index = i;
    }
    if (index < 0)
        throw Error(
            QStringLiteral("Unknown table \"%1\": a version directory has the tables items, monsters and "
                           "skills (%2, %3, %4)")
                .arg(name, tableNames[0], tableNames[1], tableNames[2]));
    return m_database->table(index);
}

Dataset &OpenedSource::openFileTable(const QString &name)
{
    if (m_fileTable)
        throw Error(QStringLiteral("A table of %1 is open already").arg(shown(m_path)));

    const int kind = tableIndexFromWord(name);
    // A kind word stands for several possible names; any other name is looked for literally, as a
    // list of one.
    const QStringList candidates = kind >= 0 ? tableNamesOfKind(kind, m_settings) : QStringList{name};
    std::unique_ptr<TableStore> store;

    switch (m_kind) {
    case SourceKind::ParadoxTable: {
        auto paradox = std::make_unique<ParadoxTableStore>(m_path);
        const QString own = paradox->tableName();
        // The file dictates its table name, so the candidates are checked against it rather than
        // tried in turn.
        if (!containsIgnoringCase(candidates, own))
            throw Error(QStringLiteral("%1 holds the table %2, not \"%3\"").arg(shown(m_path), own, name));
        store = std::move(paradox);
        break;
    }
    case SourceKind::SqliteDatabase: {
        auto connection = std::make_shared<SqliteConnection>(m_path);
        const QStringList tables = sqliteTableNames(*connection);
        QString found;
        // Candidates form the outer loop so that their ranking decides, not the order of tables in
        // the file. With the candidates StdItems, Item and a file listing Item before StdItems,
        // StdItems is found. `found` keeps the database's own spelling, which the store is given.
        for (const QString &candidate : candidates) {
            for (const QString &table : tables) {
                if (found.isEmpty() && table.compare(candidate, Qt::CaseInsensitive) == 0)
                    found = table;
            }
        }
        if (found.isEmpty())
            throw Error(QStringLiteral("%1 has no table \"%2\"").arg(shown(m_path), name));
        store = std::make_unique<SqliteTableStore>(connection, found);
        break;
    }
    case SourceKind::AccessDatabase: {
        // The driver is the only one that knows the tables: try the names in turn, and report the
        // driver's reason for the first when none opens.
        const QString connection = OdbcTableStore::accessConnectionString(m_path);
        QString firstFailure;
        for (const QString &candidate : candidates) {
            try {
                store = std::make_unique<OdbcTableStore>(connection, candidate);
                // Leaves the for loop at the first name that opens; a failed one leaves `store`
                // null, which the test after the loop relies on.
                break;
            } catch (const Error &e) {
                if (firstFailure.isEmpty())
                    firstFailure = e.text();
            }
        }
        if (!store)
            throw Error(
                QStringLiteral("Cannot open table \"%1\" of %2: %3").arg(name, shown(m_path), firstFailure));
        break;
    }
    // openTable sends version directories elsewhere, so this case is not reached from there; it
    // completes the switch over the enum.
    case SourceKind::VersionDirectory:
        break;
    }

    auto dataset = std::make_unique<Dataset>();
    // The dataset is opened as a local and becomes a member after that succeeds. If opening
    // throws, m_fileTable stays null and another name can still be tried.
    dataset->open(std::move(store));
    m_fileTable = std::move(dataset);
    return *m_fileTable;
}

} // namespace vellora
