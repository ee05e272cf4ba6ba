// Tests of opening a command's source: file kinds, table names, version directories, settings, bad input.
#include "interchange/SourceOpener.h"

#include "common/Error.h"
#include "database/Database.h"
#include "dataset/Dataset.h"
#include "demo/DemoServer.h"
#include "store/ParadoxTableStore.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace vellora;

// Googletest finds this overload through the namespace of QString, which is the global one, so it
// has to stay outside the unnamed namespace below. With it a failed comparison shows the text
// itself.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Keeps $VELLORA_SETTINGS as the test wants it and puts it back afterwards.
class SettingsVariable
{
public:
    // The initializers save the old state before the body changes it. Without an argument the
    // variable is removed, so a value set on the developer's machine cannot reach the test.
    explicit SettingsVariable(const QByteArray &value = {})
        : m_had(qEnvironmentVariableIsSet("VELLORA_SETTINGS")), m_old(qgetenv("VELLORA_SETTINGS"))
    {
        // An empty value stands for "not set", so this class cannot give a test a variable that is
        // set but empty.
        if (value.isEmpty())
            qunsetenv("VELLORA_SETTINGS");
        else
            qputenv("VELLORA_SETTINGS", value);
    }
    // Restoring in the destructor lets objects nest: one made inside a test puts back what the
    // fixture's own object arranged, and that one puts back what the process started with.
    ~SettingsVariable()
    {
        if (m_had)
            qputenv("VELLORA_SETTINGS", m_old);
        else
            qunsetenv("VELLORA_SETTINGS");
    }

private:
    // Kept apart from the value because qgetenv gives an empty array both for a missing variable
    // and for an empty one.
    bool m_had;
    QByteArray m_old;
};

// Googletest builds a new fixture for each test, so every test starts with an empty directory of
// its own and with the settings variable removed.
class SourceOpenerTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Creates missing parent folders first, so a name such as "server/readme.txt" also makes the
    // folder "server". The file is closed when the function returns, so the bytes are on disk
    // before the test reads them.
    void writeFile(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        // An ASSERT leaves only this helper, not the test that called it; the test goes on without
        // the file, with the failure already recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // An SQLite database with the tables given as CREATE statements and a row or two each.
    void writeSqlite(const QString &relative, const QStringList &statements) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path(relative)).constData(), &db), SQLITE_OK);
        // EXPECT rather than ASSERT, so that a refused statement is reported with its text and the
        // close below is still reached.
        for (const QString &sql : statements)
            EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sql.toStdString();
        // The database must be closed before the opener under test gets the file, or this handle
        // could still be holding it.
        sqlite3_close(db);
    }

    // Writes a real Paradox table of two rows through the store's own writer. Tests count on the
    // two rows, and on the file name, since a Paradox table goes by the name of its file.
    void writeMonsterTable(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        FieldDef name{QStringLiteral("Name"), FieldType::String, 30, QStringLiteral("A30")};
        FieldDef hp{QStringLiteral("HP"), FieldType::Float, 0, QStringLiteral("N")};
        createParadoxTable(path(relative), {name, hp},
                           {{QStringLiteral("灰背狼"), 35.0}, {QStringLiteral("山魈"), 520.0}});
    }

    // Writes the lines under the registry export header with CR LF ends, as UTF-8 because the key
    // and value names are Chinese. It returns the path, so its check must be an EXPECT: ASSERT
    // works only in functions that return nothing.
    QString regFile(const QStringList &lines) const
    {
        const QString file = path(QStringLiteral("settings.reg"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write((QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n") +
                   lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                      .toUtf8());
        return file;
    }

    QTemporaryDir m_dir;
    SettingsVariable m_noVariable;
};

// GEEM2.DB and Monster.DB share an extension but differ in kind, and game.dat has an extension
// that tells nothing, so the answers can only come from what the files hold.
TEST_F(SourceOpenerTest, KindsAreToldByContent)
{
    writeSqlite(QStringLiteral("game.dat"), {QStringLiteral("CREATE TABLE StdItems (Idx INTEGER)")});
    writeSqlite(QStringLiteral("GEEM2.DB"), {QStringLiteral("CREATE TABLE StdItems (Idx INTEGER)")});
    writeMonsterTable(QStringLiteral("Monster.DB"));
    QByteArray jet(64, '\0');
    // The text is exactly 15 characters long and replaces 15 zero bytes from offset 4, so the
    // array keeps its 64 bytes. This stub is enough to be told as Access; nothing here opens it.
    jet.replace(4, 15, "Standard Jet DB");
    writeFile(QStringLiteral("HeroDB.mdb"), jet);
    // Only the folder matters here. It holds no database, and still a directory is told as a
    // version directory; whether there is a database in it is settled on opening.
    writeFile(QStringLiteral("server/readme.txt"), "x");

    EXPECT_EQ(sourceKindOf(path(QStringLiteral("game.dat"))), SourceKind::SqliteDatabase);
    EXPECT_EQ(sourceKindOf(path(QStringLiteral("GEEM2.DB"))), SourceKind::SqliteDatabase);
    EXPECT_EQ(sourceKindOf(path(QStringLiteral("Monster.DB"))), SourceKind::ParadoxTable);
    EXPECT_EQ(sourceKindOf(path(QStringLiteral("HeroDB.mdb"))), SourceKind::AccessDatabase);
    EXPECT_EQ(sourceKindOf(path(QStringLiteral("server"))), SourceKind::VersionDirectory);
}

// Refusal comes at two stages. Files that are missing or of no known kind already fail in
// sourceKindOf, while the broken ones are only required to fail by the time a table has been
// opened.
TEST_F(SourceOpenerTest, MissingAndForeignFilesAreRefused)
{
    writeFile(QStringLiteral("notes.txt"), "GameName=x\r\n");
    writeFile(QStringLiteral("fake.mdb"), "this is no database at all");
    writeFile(QStringLiteral("empty.DB"), "");
    writeFile(QStringLiteral("text.DB"), QByteArray(4096, 'x'));
    writeSqlite(QStringLiteral("whole.db"),
                {QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Name TEXT(30))"),
                 QStringLiteral("INSERT INTO StdItems VALUES (1, 'a')")});
    QFile whole(path(QStringLiteral("whole.db")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first half keeps the file header, so the file still starts like a whole SQLite database
    // and has to be refused for what is missing after it.
    writeFile(QStringLiteral("cut.db"), whole.read(whole.size() / 2));
    writeMonsterTable(QStringLiteral("Monster.DB"));
    QFile table(path(QStringLiteral("Monster.DB")));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // The cut copy goes into a folder of its own to keep the name Monster.DB. Under another name
    // the word "monsters" could be refused because of the name, and the missing 100 bytes would go
    // untested.
    writeFile(QStringLiteral("cut/Monster.DB"), table.read(table.size() - 100));

    EXPECT_THROW(sourceKindOf(path(QStringLiteral("none.db"))), Error);
    EXPECT_THROW(sourceKindOf(path(QStringLiteral("notes.txt"))), Error);
    EXPECT_THROW(sourceKindOf(path(QStringLiteral("fake.mdb"))), Error);

    const QString broken[] = {QStringLiteral("empty.DB"), QStringLiteral("text.DB"), QStringLiteral("cut.db"),
                              QStringLiteral("cut/Monster.DB")};
    for (const QString &name : broken) {
        SCOPED_TRACE(name.toStdString());
        // Opening the source and opening the table stand in one block, so the error may come from
        // either step; the test does not fix which one notices the damage.
        EXPECT_THROW(
            {
                OpenedSource source(path(name));
                source.openTable(QStringLiteral("monsters"));
            },
            Error);
    }
}

TEST_F(SourceOpenerTest, SqliteTablesByNameInAnyCaseOrByKind)
{
    writeSqlite(QStringLiteral("GeeM2.db"),
                {QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Name TEXT(30))"),
                 QStringLiteral("INSERT INTO StdItems VALUES (1, 'a'), (2, 'b')"),
                 QStringLiteral("CREATE TABLE Monster (Name TEXT(30), HP INTEGER)"),
                 QStringLiteral("INSERT INTO Monster VALUES ('m', 5)")});
    // Each case gives the word asked for, the real name of the table that must open, and its row
    // count. "items" and "Monsters" are words for a kind, the others are table names in varying
    // case.
    const struct
    {
        QString table;
        QString opened;
        int rows;
    } cases[] = {
        {QStringLiteral("StdItems"), QStringLiteral("StdItems"), 2},
        {QStringLiteral("STDITEMS"), QStringLiteral("StdItems"), 2},
        {QStringLiteral("items"), QStringLiteral("StdItems"), 2},
        {QStringLiteral("Monsters"), QStringLiteral("Monster"), 1},
        {QStringLiteral("monster"), QStringLiteral("Monster"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        // A new source for each case, so that a table opened by an earlier case cannot influence
        // the next one.
        OpenedSource source(path(QStringLiteral("GeeM2.db")));
        Dataset &table = source.openTable(c.table);
        EXPECT_EQ(table.tableName(), c.opened);
        EXPECT_EQ(table.recordCount(), c.rows);
    }
    // Three ways to miss: a valid kind word whose table is not there, a table name that is not
    // there, and SQLite's own catalogue, which can be queried in any database but must not open as
    // a table of the source.
    for (const QString &missing :
         {QStringLiteral("skills"), QStringLiteral("Magic"), QStringLiteral("sqlite_master")}) {
        OpenedSource source(path(QStringLiteral("GeeM2.db")));
        EXPECT_THROW(source.openTable(missing), Error) << missing.toStdString();
    }
}

TEST_F(SourceOpenerTest, ParadoxFileOpensOnlyUnderItsOwnNameOrKind)
{
    writeMonsterTable(QStringLiteral("Monster.DB"));
    for (const QString &name :
         {QStringLiteral("Monster"), QStringLiteral("MONSTER"), QStringLiteral("monsters")}) {
        OpenedSource source(path(QStringLiteral("Monster.DB")));
        EXPECT_EQ(source.openTable(name).recordCount(), 2) << name.toStdString();
    }
    // "items" is a known kind word, but this one file holds monsters. Opening it anyway would show
    // monster rows as items.
    for (const QString &name :
         {QStringLiteral("items"), QStringLiteral("Magic"), QStringLiteral("StdItems")}) {
        OpenedSource source(path(QStringLiteral("Monster.DB")));
        EXPECT_THROW(source.openTable(name), Error) << name.toStdString();
    }
}

// The first part opens the demo server as it is created, the second takes its SQLite file away and
// checks what is found with and without a mode option.
TEST_F(SourceOpenerTest, VersionDirectoryIsDetectedAsTheEditorDoes)
{
    createDemoServer(path(QStringLiteral("MirServer")));
    {
        // The inner block closes the database before its file is removed further down; Windows
        // does not delete a file that is still open in the usual way.
        OpenedSource source(path(QStringLiteral("MirServer")));
        // ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(source.database(), nullptr);
        EXPECT_EQ(source.location().connectionMode, 2);
        EXPECT_EQ(QFileInfo(source.database()->databasePath()).fileName(), QStringLiteral("GeeM2.db"));
        // Addresses are compared, not contents: for a version directory openTable must hand out
        // the database's own datasets, so that an edit made through either is the same edit.
        EXPECT_EQ(&source.openTable(QStringLiteral("monsters")), &source.database()->table(1));
        EXPECT_EQ(&source.openTable(QStringLiteral("MAGIC")), &source.database()->table(2));
        EXPECT_EQ(&source.openTable(QStringLiteral("stditems")), &source.database()->table(0));
        EXPECT_THROW(source.openTable(QStringLiteral("Item")), Error);
    }
    // Without the SQLite file Config.ini names, the probe finds Paradox; a mode named is that mode's
    // database, refused when the folder has none.
    QFile::remove(path(QStringLiteral("MirServer/Mud2/DB/GeeM2.db")));
    // The first value is the mode option, the second the mode expected, with -1 for a refusal.
    // With the SQLite file gone, no option and 0 both lead to Paradox, while 1 and 2 find nothing.
    const std::pair<std::optional<int>, int> cases[] = {{std::nullopt, 0}, {0, 0}, {1, -1}, {2, -1}};
    for (const auto &[mode, expected] : cases) {
        SCOPED_TRACE(mode.value_or(-1));
        SourceOptions options;
        options.connectionMode = mode;
        // The constructor itself has to throw. A mode that was asked for must not fall back to
        // another database, although the Paradox tables are there.
        if (expected < 0) {
            EXPECT_THROW(OpenedSource source(path(QStringLiteral("MirServer")), options), Error);
            continue;
        }
        OpenedSource source(path(QStringLiteral("MirServer")), options);
        EXPECT_EQ(source.location().connectionMode, expected);
        EXPECT_EQ(source.openTable(QStringLiteral("items")).recordCount(), 40);
    }
}

TEST_F(SourceOpenerTest, ModeOptionOpensTheDatabaseOfThatModeOrRefuses)
{
    // Config.ini names the SQLite file, the Paradox tables lie beside it; without Config.ini both lie in
    // the fixed places, the stored mode (Paradox) tried first. No Access database in either.
    createDemoServer(path(QStringLiteral("S")));
    // Two equal servers, of which only the second loses its Config.ini below, so a different
    // result without a mode option can come only from that file.
    createDemoServer(path(QStringLiteral("N")));
    QFile::remove(path(QStringLiteral("N/Config.ini")));
    const struct
    {
        const char *folder;
        std::optional<int> mode;
        int expected; // -1: refused
    } cases[] = {
        {"S", std::nullopt, 2}, {"S", 0, 0}, {"S", 2, 2}, {"S", 1, -1},
        {"N", std::nullopt, 0}, {"N", 0, 0}, {"N", 2, 2}, {"N", 1, -1},
    };
    for (const auto &c : cases) {
        // A -1 in the trace means that no mode option was given; "S -1" is the first case.
        SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.mode.value_or(-1)));
        SourceOptions options;
        options.connectionMode = c.mode;
        if (c.expected < 0) {
            try {
                OpenedSource source(path(QString::fromLatin1(c.folder)), options);
                // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL
                // would end the test here.
                ADD_FAILURE() << "opened";
            } catch (const Error &e) {
                // The text can be fixed to Access because mode 1 is the only one refused in the
                // table above. It must name the option and the file looked for.
                EXPECT_TRUE(
                    e.text().startsWith(QStringLiteral("--mode access: no Access database HeroDB.mdb")))
                    << e.text().toStdString();
            }
            continue;
        }
        OpenedSource source(path(QString::fromLatin1(c.folder)), options);
        EXPECT_EQ(source.database()->connectionMode(), c.expected);
        // Both sides are cleaned, so a doubled or trailing slash does not count as a difference.
        EXPECT_EQ(QDir::cleanPath(source.location().dbFolder),
                  QDir::cleanPath(path(QString::fromLatin1(c.folder)) + QStringLiteral("/Mud2/DB")));
        EXPECT_EQ(source.openTable(QStringLiteral("items")).recordCount(), 40);
    }
}

TEST_F(SourceOpenerTest, FolderWithoutDatabaseGivesTheEditorsMessage)
{
    // The usual folders exist but are empty, so the error is about the missing database and not
    // about a missing path.
    QDir().mkpath(path(QStringLiteral("empty/Mud2/DB")));
    try {
        OpenedSource source(path(QStringLiteral("empty")));
        FAIL() << "opened a folder without a database";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), noDatabaseMessage());
    }
}

TEST_F(SourceOpenerTest, SettingsAreReadFromTheFileAndNeverWritten)
{
    // The defaults, when no file is named.
    AppSettings defaults = commandLineSettings({});
    EXPECT_EQ(defaults.connectionMode, 0);
    EXPECT_EQ(defaults.engineType, 0);
    EXPECT_EQ(defaults.accessDbName, QStringLiteral("HeroDB.mdb"));
    EXPECT_EQ(defaults.sqliteDbName, QStringLiteral("GeeM2.db"));
    EXPECT_EQ(defaults.itemTable, QStringLiteral("StdItems"));

    // The settings lie under two keys: engine type and database name under the main one, the
    // connection mode under the one with the longer name. Both must be read to get the values
    // expected below.
    const QString file = regFile({
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vellora数据库编辑器4.0]"),
        QStringLiteral("\"引擎类型\"=dword:00000002"),
        QStringLiteral("\"SQL数据库名称\"=\"Other.db\""),
        QStringLiteral(""),
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vellora数据库编辑器4.0_扩展功能]"),
        QStringLiteral("\"数据库连接模式\"=dword:00000002"),
    });
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes are kept to be compared at the end, after the settings have been read directly,
    // through the variable and by opening a source.
    const QByteArray bytes = before.readAll();
    before.close();

    const AppSettings read = commandLineSettings(file);
    EXPECT_EQ(read.connectionMode, 2);
    EXPECT_EQ(read.engineType, 2);
    // The file has no line for the item table. "Item" follows from engine type 2, just as
    // "StdItems" goes with type 0 in the defaults above.
    EXPECT_EQ(read.itemTable, QStringLiteral("Item"));
    EXPECT_EQ(read.sqliteDbName, QStringLiteral("Other.db"));
    // A value the file leaves out keeps its default.
    EXPECT_EQ(read.accessDbName, QStringLiteral("HeroDB.mdb"));

    {
        // With no file named, the variable supplies it. It lasts for this block only, then the
        // fixture's state without a variable returns.
        SettingsVariable variable(QFile::encodeName(file));
        EXPECT_EQ(commandLineSettings({}).sqliteDbName, QStringLiteral("Other.db"));
        // A folder whose only database is the one the settings name.
        writeSqlite(QStringLiteral("V/DB/Other.db"),
                    {QStringLiteral("CREATE TABLE Item (ClassID INTEGER, Name TEXT(30))"),
                     QStringLiteral("CREATE TABLE Monster (ClassID INTEGER, Name TEXT(30))"),
                     QStringLiteral("CREATE TABLE Skill (ClassID INTEGER, Name TEXT(30))")});
        // No options are passed, so the name Other.db can reach the opener only through the
        // variable.
        OpenedSource source(path(QStringLiteral("V")));
        EXPECT_EQ(source.database()->connectionMode(), 2);
        EXPECT_EQ(source.openTable(QStringLiteral("items")).tableName(), QStringLiteral("Item"));
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // The pattern ends in a star to catch a backup, lock or temporary file left beside the
    // settings; the settings file must be the only match.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("settings.reg*")}, QDir::Files),
              QStringList{QStringLiteral("settings.reg")});
}

TEST_F(SourceOpenerTest, BadSettingsFilesAreRefusedAndLeftAlone)
{
    // A file named outright must exist. The same absence is accepted when the name comes from the
    // variable, as the next block shows.
    EXPECT_THROW(commandLineSettings(path(QStringLiteral("missing.reg"))), Error);
    {
        // The variable may name a file the editor has not written yet.
        SettingsVariable variable(QFile::encodeName(path(QStringLiteral("later.reg"))));
        EXPECT_EQ(commandLineSettings({}).sqliteDbName, QStringLiteral("GeeM2.db"));
        // Falling back to the defaults must not create the file.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("later.reg"))));
    }
    writeFile(QStringLiteral("garbage.reg"), "not a registry file\n[broken");
    EXPECT_THROW(commandLineSettings(path(QStringLiteral("garbage.reg"))), Error);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("garbage.reg"))));
    // One match means that the refused file got no renamed or saved copy beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("garbage.reg*")}, QDir::Files).size(), 1);
}

TEST_F(SourceOpenerTest, Words)
{
    EXPECT_EQ(tableIndexFromWord(QStringLiteral("ITEMS")), 0);
    EXPECT_EQ(tableIndexFromWord(QStringLiteral("monsters")), 1);
    EXPECT_EQ(tableIndexFromWord(QStringLiteral("Skills")), 2);
    // Only the plural is a kind word. -1 stands for an unknown word in these lookups, so callers
    // must test for it before using the result as an index.
    EXPECT_EQ(tableIndexFromWord(QStringLiteral("item")), -1);
    EXPECT_EQ(connectionModeFromWord(QStringLiteral("SQLite")), 2);
    EXPECT_EQ(connectionModeFromWord(QStringLiteral("bde")), -1);
    EXPECT_EQ(engineTypeFromWord(QStringLiteral("Blue")), 2);
    // The way back from number to word gives the lower-case form, the one used in option texts
    // such as "--mode access".
    EXPECT_EQ(connectionModeWord(1), QStringLiteral("access"));
}

} // namespace
