// Tests of the demo server folder: SQLite mode, the Paradox fallback with the same rows, server text files.
#include "demo/DemoServer.h"

#include "common/Error.h"
#include "database/Database.h"
#include "database/TableDescriptor.h"
#include "dataset/Dataset.h"
#include "demo/DemoData.h"
#include "interchange/TableText.h"
#include "server/DatabaseLocator.h"
#include "store/ParadoxTableStore.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using namespace vellora;

// GoogleTest calls this to print a QString in a failure message. It finds the overload by
// argument-dependent lookup in QString's own namespace, so the function must stay in the global
// namespace and not move into the anonymous one below.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Both database names are set before deriveTableNames runs, so that it works on the finished
// settings.
AppSettings editorDefaults()
{
    AppSettings settings;
    settings.accessDbName = QStringLiteral("HeroDB.mdb");
    settings.sqliteDbName = QStringLiteral("GeeM2.db");
    deriveTableNames(settings);
    return settings;
}

// Opens the demo as the editor does: detection, then the three tables of the mode found.
int openAsEditor(const QString &versionDir, Database &database)
{
    AppSettings settings = editorDefaults();
    DatabaseLocation found;
    // -1 is neither of the modes the tests expect, 2 for SQLite and 0 for Paradox. A failed
    // detection therefore stops the caller's ASSERT_EQ before it touches a table that was not
    // opened.
    if (!detectDatabase(versionDir, settings, nullptr, found))
        return -1;
    TableDescriptor descriptor;
    database.open(found.connectionMode, found.dbFolder, settings, descriptor);
    return found.connectionMode;
}

// Each table's rows as dump lines, the row key left out.
QList<QByteArray> rowLines(const Dataset &table)
{
    // Lines keep the record order, so comparing two lists checks the order of rows as well as
    // their content. Comparing text also lets a column match when the two stores type it
    // differently, as with HP, which is INTEGER in SQLite and Float in Paradox.
    QList<QByteArray> lines;
    for (int row = 0; row < table.recordCount(); ++row)
        lines.append(rowLine(table.fields(), table.rowValues(row), TableTextFormat::Tsv));
    return lines;
}

QByteArray readAll(const QString &path)
{
    // Opened without QIODevice::Text, so line ends arrive as stored and the tests can check for
    // CRLF. A file that cannot be opened reads as empty, which the callers' content checks then
    // report.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so a test may delete or rewrite demo files
// without affecting the others. The temporary folder goes away with the fixture, after the test's
// local Database objects are destroyed.
class DemoServerTest : public ::testing::Test
{
protected:
    // root() does not exist yet at this point; createDemoServer has to make the folder and
    // everything under it.
    void SetUp() override { createDemoServer(root()); }
    QString root() const { return m_dir.filePath(QStringLiteral("MirServer")); }
    QString db(const QString &name) const { return root() + QStringLiteral("/Mud2/DB/") + name; }

    QTemporaryDir m_dir;
};

TEST_F(DemoServerTest, OpensInSqliteModeWithItsRows)
{
    Database database;
    // Mode 2 must win although the Paradox tables lie in the same folder.
    ASSERT_EQ(openAsEditor(root(), database), 2);
    EXPECT_EQ(QFileInfo(database.databasePath()).fileName(), QStringLiteral("GeeM2.db"));
    // Index 0 is items, 1 monsters and 2 magic, the same order that demoTable uses.
    const int rows[3] = {40, 15, 10};
    const int fields[3] = {61, 22, 44};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(database.table(i).recordCount(), rows[i]) << i;
        // Counts only the fields that shownFields lets through, not the whole field list.
        EXPECT_EQ(shownFields(database.table(i).fields()).size(), fields[i]) << i;
        EXPECT_EQ(database.table(i).recordCount(), demoTable(i).rows.size()) << i;
    }
    EXPECT_EQ(serverNames(root(), 2).gameName, QStringLiteral("薇洛拉演示服"));
    EXPECT_EQ(serverNames(root(), 2).dbName, QStringLiteral("GeeM2.db"));
}

TEST_F(DemoServerTest, SqliteColumnsAreDeclaredAsAServerDeclaresThem)
{
    Database database;
    ASSERT_EQ(openAsEditor(root(), database), 2);
    const FieldList &items = database.table(0).fields();
    // Takes the index without checking it, so pass only names that the table has.
    const auto declared = [&](const FieldList &fields, const QString &name) {
        return fields[indexOfField(fields, name)].declaredType;
    };
    EXPECT_EQ(declared(items, QStringLiteral("Idx")), QStringLiteral("INTEGER"));
    EXPECT_EQ(declared(items, QStringLiteral("Name")), QStringLiteral("TEXT(30)"));
    EXPECT_EQ(declared(database.table(1).fields(), QStringLiteral("HP")), QStringLiteral("INTEGER"));
    EXPECT_EQ(declared(database.table(2).fields(), QStringLiteral("Descr")), QStringLiteral("TEXT(15)"));
    // The size has to agree with the width in the declared type: TEXT(30) gives 30.
    EXPECT_EQ(items[indexOfField(items, QStringLiteral("Name"))].size, 30);
}

TEST_F(DemoServerTest, FallsBackToParadoxWithTheSameRows)
{
    Database sqlite;
    ASSERT_EQ(openAsEditor(root(), sqlite), 2);
    // The rows are copied out as bytes because the SQLite file is gone by the time they are
    // compared.
    QList<QByteArray> sqliteRows[3];
    for (int i = 0; i < 3; ++i)
        sqliteRows[i] = rowLines(sqlite.table(i));
    // Close before removing the file: Windows refuses to delete a database that is still open.
    sqlite.close();

    // Config.ini is left as it was, still asking for SQLite, so the missing file alone must turn
    // detection to mode 0.
    ASSERT_TRUE(QFile::remove(db(QStringLiteral("GeeM2.db"))));
    Database paradox;
    ASSERT_EQ(openAsEditor(root(), paradox), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(headerLine(paradox.table(i).fields(), TableTextFormat::Tsv),
                  headerLine(demoTable(i).fields, TableTextFormat::Tsv))
            << i;
        EXPECT_EQ(rowLines(paradox.table(i)), sqliteRows[i]) << i;
    }
}

TEST_F(DemoServerTest, ParadoxTablesHaveServerFieldTypes)
{
    // A size of 0 means the width is not checked; only the String cases give one.
    const struct
    {
        QString file;
        QString field;
        FieldType type;
        int size;
    } cases[] = {
        {QStringLiteral("StdItems.DB"), QStringLiteral("Name"), FieldType::String, 30},
        {QStringLiteral("StdItems.DB"), QStringLiteral("Idx"), FieldType::Int32, 0},
        {QStringLiteral("StdItems.DB"), QStringLiteral("StdMode"), FieldType::Int16, 0},
        {QStringLiteral("StdItems.DB"), QStringLiteral("NeedLevel"), FieldType::Int32, 0},
        {QStringLiteral("Monster.DB"), QStringLiteral("HP"), FieldType::Float, 0},
        {QStringLiteral("Monster.DB"), QStringLiteral("Exp"), FieldType::Int32, 0},
        {QStringLiteral("Monster.DB"), QStringLiteral("Lvl"), FieldType::Int16, 0},
        {QStringLiteral("Magic.DB"), QStringLiteral("MagName"), FieldType::String, 30},
        {QStringLiteral("Magic.DB"), QStringLiteral("L3Train"), FieldType::Int32, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.file + u' ' + c.field).toStdString());
        // Reads the table file directly, without detection or Database, so the types seen are
        // those stored in the file.
        ParadoxTableStore store(db(c.file));
        // 936 is the Windows code page for GBK, the encoding of the Chinese names.
        EXPECT_EQ(store.headerCodePage(), 936);
        const FieldList fields = store.fields();
        const int index = indexOfField(fields, c.field);
        // Guards the indexing below; a missing field ends the whole test, including the cases not
        // yet run.
        ASSERT_GE(index, 0);
        EXPECT_EQ(fields[index].type, c.type);
        if (c.size > 0)
            EXPECT_EQ(fields[index].size, c.size);
    }
}

TEST_F(DemoServerTest, ItemsCoverTheKinds)
{
    const DemoTable items = demoTable(0);
    const int stdModeField = indexOfField(items.fields, QStringLiteral("StdMode"));
    const int nameField = indexOfField(items.fields, QStringLiteral("Name"));
    QSet<int> kinds;
    // A repeated name would collapse in the set and leave it smaller than the row count.
    QSet<QString> names;
    // The name's length is measured after encoding, since a Chinese character takes two bytes in
    // GBK: 15 of them already fill the field.
    for (const RowValues &row : items.rows) {
        kinds.insert(row[stdModeField].toInt());
        names.insert(row[nameField].toString());
        // Alpha 30 holds 30 bytes of GBK.
        EXPECT_LE(encodeAnsi(row[nameField].toString()).size(), 30);
    }
    // These kinds must be present; further ones are allowed.
    for (const int kind : {0, 3, 4, 5, 6, 10, 11, 15, 19, 20, 21, 22, 23, 24, 26, 43})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
    EXPECT_EQ(names.size(), items.rows.size()) << "item names are unique";
}

TEST_F(DemoServerTest, ConfigAndDropFilesAreServerText)
{
    const QByteArray config = readAll(root() + QStringLiteral("/Config.ini"));
    EXPECT_TRUE(config.contains("UseSqliteDB=1\r\n"));
    // The configured path is a fixed one on D:, not the temporary folder, yet the other tests open
    // the database under root().
    EXPECT_TRUE(config.contains("SqliteDBName=D:\\MirServer\\Mud2\\DB\\GeeM2.db\r\n"));
    // The file holds GBK bytes, so text with Chinese characters must be encoded before the search;
    // the ASCII lines above match as they are.
    EXPECT_TRUE(config.contains(encodeAnsi(QStringLiteral("GameName=薇洛拉演示服\r\n"))));

    // Gold is put in by hand so that a drop line may name it without a row in the items table.
    QSet<QString> itemNames{QStringLiteral("金币")};
    const DemoTable items = demoTable(0);
    for (const RowValues &row : items.rows)
        itemNames.insert(row[indexOfField(items.fields, QStringLiteral("Name"))].toString());
    QSet<QString> monsterNames;
    const DemoTable monsters = demoTable(1);
    for (const RowValues &row : monsters.rows)
        monsterNames.insert(row[0].toString());

    const QList<DemoDropList> drops = demoDropLists();
    // Keeps the loop below from passing on an empty list.
    ASSERT_GE(drops.size(), 2);
    for (const DemoDropList &drop : drops) {
        SCOPED_TRACE(drop.monster.toStdString());
        EXPECT_TRUE(monsterNames.contains(drop.monster));
        // The path uses the monster name unchanged, so demo monsters need names that
        // dropFileNameFor would not alter.
        const QByteArray bytes = readAll(root() + QStringLiteral("/Mir200/Envir/MonItems/") + drop.monster +
                                         QStringLiteral(".txt"));
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Equal counts mean that no line feed stands without its carriage return: "a\r\nb\n" would
        // give 1 and 2.
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
        // Skipping empty parts drops the empty string after the final CRLF, which would otherwise
        // break the comparison with drop.lines.
        const QStringList lines = decodeAnsi(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        EXPECT_EQ(lines, drop.lines);
        for (const QString &line : lines) {
            // A line such as "1/10 金币 500" splits into three parts: a fraction, an item name and
            // an optional extra. Names must therefore contain no space.
            const QStringList parts = line.split(u' ');
            ASSERT_GE(parts.size(), 2) << line.toStdString();
            EXPECT_TRUE(parts[0].contains(u'/')) << line.toStdString();
            EXPECT_TRUE(itemNames.contains(parts[1])) << line.toStdString();
        }
    }
}

TEST_F(DemoServerTest, WritingAgainReplacesTheFilesAndLeavesNothingBehind)
{
    // Hidden files are listed too, so a leftover temporary file would show up. entryList sorts by
    // name by default, which makes the lists comparable.
    const QStringList before =
        QDir(root() + QStringLiteral("/Mud2/DB")).entryList(QDir::Files | QDir::Hidden);
    createDemoServer(root());
    EXPECT_EQ(QDir(root() + QStringLiteral("/Mud2/DB")).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(before, (QStringList{QStringLiteral("GeeM2.db"), QStringLiteral("Magic.DB"),
                                   QStringLiteral("Monster.DB"), QStringLiteral("StdItems.DB")}));
    Database database;
    EXPECT_EQ(openAsEditor(root(), database), 2);
    // Still 40 and not 80: the second run replaced the rows and did not add to them.
    EXPECT_EQ(database.table(0).recordCount(), 40);
}

TEST(DropFileNameTest, MonsterNamesStayInsideTheirFolder)
{
    // Separators, colons, wildcards and control characters each become an underscore, and dots at
    // either end are dropped. "../../etc/passwd" turns into ".._.._etc_passwd", then loses its
    // leading dots to give "_.._etc_passwd" plus ".txt".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("灰背狼"), QStringLiteral("灰背狼.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd.txt")},
        {QStringLiteral("..\\Config"), QStringLiteral("_Config.txt")},
        {QStringLiteral("C:\\Windows"), QStringLiteral("C__Windows.txt")},
        {QStringLiteral("a*b?c"), QStringLiteral("a_b_c.txt")},
        {QStringLiteral("tab\tname"), QStringLiteral("tab_name.txt")},
        {QStringLiteral(".hidden."), QStringLiteral("hidden.txt")},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(dropFileNameFor(name), expected) << name.toStdString();
    // Nothing is left of these names once dots and spaces are trimmed from the ends, so there is
    // no file name to return and the call must throw.
    for (const QString &name : {QString(), QStringLiteral(".."), QStringLiteral(" . ")})
        EXPECT_THROW(dropFileNameFor(name), Error) << name.toStdString();
}

} // namespace
