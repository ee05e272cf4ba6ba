// Tests of vellora-cli as a process: dump bytes, set, info, describe, and failing cleanly on bad input.
#include "demo/DemoData.h"
#include "items/ItemDescription.h"
#include "store/ParadoxTableStore.h"
#include "support/CliProcess.h"
#include "support/RawDatabase.h"
#include "text/WriteLock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace vellora;
using namespace vellora::test;

// Runs vellora-cli as a child process on small SQLite and Paradox files and compares its exit
// code, output and the files afterwards with expected values. Two writers build the tables and
// four byte constants hold their dumps, so a changed row must be changed in both places. The
// fixture gives each test a temporary folder and, on request, a demo server folder. Bad data is
// expected to end with code 1, a wrong command line with 2. PrintTo makes GoogleTest show a
// QString as text, and stays in the global namespace because it is looked up through QString's
// own.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Values that need care in every format: nulls, a tab, a line break, a carriage return, a backslash,
// commas and quotes, Chinese text, whole and fractional doubles.
void writeItemsDatabase(const QString &path)
{
    RawDatabase db(path);
    // SQLite does not enforce the 30 in TEXT(30). It is declared here because the tool reads it as
    // the field's limit, which SetWithABadValueWritesNothing relies on.
    db.exec(
        QStringLiteral("CREATE TABLE \"StdItems\" (\"Idx\" INTEGER, \"Name\" TEXT(30), \"StdMode\" INTEGER, "
                       "\"Price\" INTEGER, \"Weight\" REAL, \"Note\" TEXT)"));
    // char(9), char(10) and char(13) put real control characters into rows 3 and 4, while
    // 'back\\slash' reaches SQL with a single backslash. Rows 1 and 3 share StdMode 5 but only row
    // 1 has a Price, which the filter tests use.
    db.exec(QStringLiteral("INSERT INTO StdItems VALUES "
                           "(1, '松木剑', 5, 100, 2.5, NULL),"
                           "(2, '回春散(小)', 0, 50, 0.1, 'a,b \"c\"'),"
                           "(3, 'tab' || char(9) || 'here', 5, NULL, 100.0, 'line' || char(10) || 'break'),"
                           "(4, 'back\\slash', 10, -3, NULL, 'cr' || char(13))"));
}

// In TSV a tab, line feed, carriage return or backslash inside a value becomes a two-character
// escape, so each row stays on one line; commas and quotes pass unchanged. The C++ text
// "tab\\there" therefore stands for a backslash and a t. A null gives an empty field, so row 1
// ends with a tab, and the whole double 100.0 prints as 100.
const QByteArray kItemsTsv = "Idx\tName\tStdMode\tPrice\tWeight\tNote\n"
                             "1\t\xE6\x9D\xBE\xE6\x9C\xA8\xE5\x89\x91\t5\t100\t2.5\t\n"
                             "2\t\xE5\x9B\x9E\xE6\x98\xA5\xE6\x95\xA3(\xE5\xB0\x8F)\t0\t50\t0.1\ta,b \"c\"\n"
                             "3\ttab\\there\t5\t\t100\tline\\nbreak\n"
                             "4\tback\\\\slash\t10\t-3\t\tcr\\r\n";

// In CSV rows end with CR LF, and a value holding a comma, a quote, a line feed or a carriage
// return is put in quotes with inner quotes doubled: a,b "c" becomes "a,b ""c""". Tabs and
// backslashes stay as they are, and the line feed inside row 3 is not turned into CR LF.
const QByteArray kItemsCsv =
    "Idx,Name,StdMode,Price,Weight,Note\r\n"
    "1,\xE6\x9D\xBE\xE6\x9C\xA8\xE5\x89\x91,5,100,2.5,\r\n"
    "2,\xE5\x9B\x9E\xE6\x98\xA5\xE6\x95\xA3(\xE5\xB0\x8F),0,50,0.1,\"a,b \"\"c\"\"\"\r\n"
    "3,tab\there,5,,100,\"line\nbreak\"\r\n"
    "4,back\\slash,10,-3,,\"cr\r\"\r\n";

// A monster table as servers keep it: alpha name, short and long integers, HP an 8-byte number.
void writeMonsterTable(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const FieldList fields = {
        {QStringLiteral("Name"), FieldType::String, 30, QStringLiteral("A30")},
        {QStringLiteral("Lvl"), FieldType::Int16, 0, QStringLiteral("S")},
        {QStringLiteral("Exp"), FieldType::Int32, 0, QStringLiteral("I")},
        {QStringLiteral("HP"), FieldType::Float, 0, QStringLiteral("N")},
    };
    // The third row has only a name. Its nulls must come out as empty fields and must not match
    // comparisons such as Lvl >= 26.
    createParadoxTable(path, fields,
                       {{QStringLiteral("灰背狼"), 5, 40, 35.0},
                        {QStringLiteral("山魈"), 26, 500, 520.5},
                        {QStringLiteral("tab\there"), QVariant(), QVariant(), QVariant()},
                        {QStringLiteral("玄冥龙王"), 60, 20000, 50000.0}});
}

// The HP values 35.0 and 50000.0 print without a fraction while 520.5 keeps its own. The row of
// nulls ends in three bare tabs, one before each empty field.
const QByteArray kMonsterTsv = "Name\tLvl\tExp\tHP\n"
                               "\xE7\x81\xB0\xE8\x83\x8C\xE7\x8B\xBC\t5\t40\t35\n"
                               "\xE5\xB1\xB1\xE9\xAD\x88\t26\t500\t520.5\n"
                               "tab\\there\t\t\t\n"
                               "\xE7\x8E\x84\xE5\x86\xA5\xE9\xBE\x99\xE7\x8E\x8B\t60\t20000\t50000\n";

// The name with a tab needs no quotes here, since a tab has no meaning in CSV; the same name is
// escaped in the TSV form above.
const QByteArray kMonsterCsv = "Name,Lvl,Exp,HP\r\n"
                               "\xE7\x81\xB0\xE8\x83\x8C\xE7\x8B\xBC,5,40,35\r\n"
                               "\xE5\xB1\xB1\xE9\xAD\x88,26,500,520.5\r\n"
                               "tab\there,,,\r\n"
                               "\xE7\x8E\x84\xE5\x86\xA5\xE9\xBE\x99\xE7\x8E\x8B,60,20000,50000\r\n";

// GoogleTest builds a new fixture object for each test, so no test sees files left by another.
class CliTest : public ::testing::Test
{
protected:
    // This only joins the names. The file need not exist, so it also serves for paths that are
    // meant to be missing.
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // The demo server folder, written by the tool itself.
    QString demo()
    {
        const QString root = path(QStringLiteral("MirServer"));
        // The folder is made on the first call in a test, and later calls return the same one with
        // any changes made since.
        if (!QFileInfo::exists(root)) {
            const CliRun run = cli({QStringLiteral("make-demo"), root});
            // EXPECT is used because ASSERT returns without a value and cannot stand in a function
            // that returns a QString.
            EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        }
        return root;
    }

    // The folder and its contents are deleted when the fixture is destroyed at the end of the
    // test.
    QTemporaryDir m_dir;
};

// The same table is asked for by its own name, by that name in another case and by the general
// words items and monsters, and each way must give identical bytes.
TEST_F(CliTest, DumpGivesTheExactBytes)
{
    writeItemsDatabase(path(QStringLiteral("GeeM2.db")));
    writeMonsterTable(path(QStringLiteral("Monster.DB")));
    // The two filter cases also cover nulls. StdMode = 5 and Price > 0 meets rows 1 and 3, but row
    // 3 has no Price, so only row 1 is left. hp >= 500 finds the field HP despite its case and
    // keeps 520.5 and 50000, not 35 or the null.
    const struct
    {
        QStringList args;
        QByteArray expected;
    } cases[] = {
        {{path(QStringLiteral("GeeM2.db")), QStringLiteral("StdItems")}, kItemsTsv},
        {{path(QStringLiteral("GeeM2.db")), QStringLiteral("stditems"), QStringLiteral("--format"),
          QStringLiteral("tsv")},
         kItemsTsv},
        {{path(QStringLiteral("GeeM2.db")), QStringLiteral("items"), QStringLiteral("--format"),
          QStringLiteral("csv")},
         kItemsCsv},
        {{path(QStringLiteral("Monster.DB")), QStringLiteral("Monster")}, kMonsterTsv},
        {{path(QStringLiteral("Monster.DB")), QStringLiteral("monsters"), QStringLiteral("--format=csv")},
         kMonsterCsv},
        {{path(QStringLiteral("GeeM2.db")), QStringLiteral("items"), QStringLiteral("--filter"),
          QStringLiteral("StdMode = 5 and Price > 0")},
         "Idx\tName\tStdMode\tPrice\tWeight\tNote\n1\t\xE6\x9D\xBE\xE6\x9C\xA8\xE5\x89\x91\t5\t100\t2.5\t\n"},
        {{path(QStringLiteral("Monster.DB")), QStringLiteral("Monster"), QStringLiteral("--filter"),
          QStringLiteral("hp >= 500")},
         "Name\tLvl\tExp\tHP\n\xE5\xB1\xB1\xE9\xAD\x88\t26\t500\t520.5\n"
         "\xE7\x8E\x84\xE5\x86\xA5\xE9\xBE\x99\xE7\x8E\x8B\t60\t20000\t50000\n"},
    };
    for (const auto &c : cases) {
        // All cases fail on the same lines below, so the trace adds the arguments to tell them
        // apart.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun run = cli(QStringList{QStringLiteral("dump")} + c.args);
        EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        EXPECT_EQ(run.out, c.expected);
        // Standard error must stay empty on success, so that a script can treat text there as a
        // problem.
        EXPECT_TRUE(run.err.isEmpty());
    }
}

// A server folder is given in place of a database file, and the tool has to find the right file
// inside it: GeeM2.db while it exists, then the separate Paradox tables.
TEST_F(CliTest, DumpOfAVersionDirectoryEqualsDumpOfItsFile)
{
    const QString root = demo();
    const QString db = root + QStringLiteral("/Mud2/DB/");
    for (const QString &format : {QStringLiteral("tsv"), QStringLiteral("csv")}) {
        const CliRun fromDir = cli(
            {QStringLiteral("dump"), root, QStringLiteral("monsters"), QStringLiteral("--format"), format});
        const CliRun fromFile = cli({QStringLiteral("dump"), db + QStringLiteral("GeeM2.db"),
                                     QStringLiteral("Monster"), QStringLiteral("--format"), format});
        ASSERT_EQ(fromDir.code, 0) << fromDir.errText().toStdString();
        EXPECT_EQ(fromDir.out, fromFile.out);
        // 16 line ends are one header and the 15 demo monsters. This catches two dumps that agree
        // only because both are empty or cut short.
        EXPECT_EQ(fromDir.out.count(format == QStringLiteral("csv") ? "\r\n" : "\n"), 16);
    }
    // The skills are dumped now because the SQLite file is removed next; the last check compares
    // this output with the one from the Paradox tables.
    const CliRun sqliteSkills = cli({QStringLiteral("dump"), root, QStringLiteral("skills")});

    // Without the SQLite file the directory falls back to the Paradox tables, which hold the same rows.
    ASSERT_TRUE(QFile::remove(db + QStringLiteral("GeeM2.db")));
    const CliRun fromDir = cli({QStringLiteral("dump"), root, QStringLiteral("monsters")});
    const CliRun fromFile =
        cli({QStringLiteral("dump"), db + QStringLiteral("Monster.DB"), QStringLiteral("Monster")});
    ASSERT_EQ(fromDir.code, 0) << fromDir.errText().toStdString();
    EXPECT_EQ(fromDir.out, fromFile.out);
    EXPECT_EQ(cli({QStringLiteral("dump"), root, QStringLiteral("skills")}).out, sqliteSkills.out);
}

// StdMode=5 selects rows 1 and 3. Row 3 had a null Price and must receive 777 like row 1, and the
// lower-case note must reach the field Note.
TEST_F(CliTest, SetChangesExactlyTheMatchingRowsOfAnSqliteFile)
{
    const QString file = path(QStringLiteral("GeeM2.db"));
    writeItemsDatabase(file);
    const CliRun run =
        cli({QStringLiteral("set"), file, QStringLiteral("items"), QStringLiteral("--filter"),
             QStringLiteral("StdMode=5"), QStringLiteral("Price=777"), QStringLiteral("note=改过")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    // The last line of the output is the number of changed rows, and other lines may come before
    // it. Asking for a line break before the 2 keeps a count such as 12 from passing.
    EXPECT_TRUE(run.out.endsWith("\n2\n") || run.out == "2\n") << run.out.constData();

    RawDatabase db(file);
    // All columns of all rows are compared, so a change outside the two matching rows or the two
    // named fields would show. The rowid is included to reveal a row stored again under a new key.
    EXPECT_EQ(db.rows(QStringLiteral(
                  "SELECT rowid, Idx, Name, StdMode, Price, Weight, Note FROM StdItems ORDER BY rowid")),
              (QStringList{
                  QStringLiteral("1|1|松木剑|5|777|2.5|改过"),
                  QStringLiteral("2|2|回春散(小)|0|50|0.1|a,b \"c\""),
                  QStringLiteral("3|3|tab\there|5|777|100.0|改过"),
                  QStringLiteral("4|4|back\\slash|10|-3|NULL|cr\r"),
              }));
    // Integers stay integers and the null stays null.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT typeof(Price), typeof(Weight) FROM StdItems ORDER BY rowid")),
              (QStringList{QStringLiteral("integer|real"), QStringLiteral("integer|real"),
                           QStringLiteral("integer|real"), QStringLiteral("integer|null")}));
}

// Lvl >= 26 matches the levels 26 and 60. The row with level 5 and the one with a null level must
// keep their values.
TEST_F(CliTest, SetChangesExactlyTheMatchingRowsOfAParadoxTable)
{
    const QString file = path(QStringLiteral("Monster.DB"));
    writeMonsterTable(file);
    const CliRun run =
        cli({QStringLiteral("set"), file, QStringLiteral("Monster"), QStringLiteral("--filter"),
             QStringLiteral("Lvl >= 26"), QStringLiteral("HP=1234.5"), QStringLiteral("Exp=9")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(run.out, "2\n");
    // The result is read back through the tool's own dump, whose bytes for this table are checked
    // by DumpGivesTheExactBytes.
    EXPECT_EQ(cli({QStringLiteral("dump"), file, QStringLiteral("Monster")}).out,
              QByteArray("Name\tLvl\tExp\tHP\n"
                         "\xE7\x81\xB0\xE8\x83\x8C\xE7\x8B\xBC\t5\t40\t35\n"
                         "\xE5\xB1\xB1\xE9\xAD\x88\t26\t9\t1234.5\n"
                         "tab\\there\t\t\t\n"
                         "\xE7\x8E\x84\xE5\x86\xA5\xE9\xBE\x99\xE7\x8E\x8B\t60\t9\t1234.5\n"));
    // No copy of the table is left beside it, only the folder's write lock.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Monster.DB"), WriteLock::lockFileName()}));
}

// The change and the check both go through the folder, so set and dump must settle on the same
// database in it.
TEST_F(CliTest, SetThroughAVersionDirectory)
{
    const QString root = demo();
    const CliRun run =
        cli({QStringLiteral("set"), root, QStringLiteral("monsters"), QStringLiteral("--filter"),
             QStringLiteral("Name='灰背狼'"), QStringLiteral("Exp=41")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(run.out, "1\n");
    const CliRun dump = cli({QStringLiteral("dump"), root, QStringLiteral("monsters"),
                             QStringLiteral("--filter"), QStringLiteral("Exp = 41")});
    // Two line ends mean the header and one row, so no other demo monster has the experience 41.
    EXPECT_EQ(dump.out.count('\n'), 2);
    EXPECT_TRUE(dump.out.contains(QStringLiteral("灰背狼").toUtf8()));
}

// Each case must be refused before anything is stored. Several put a good assignment ahead of the
// bad one, so a tool that wrote values one at a time would leave a changed file.
TEST_F(CliTest, SetWithABadValueWritesNothing)
{
    writeItemsDatabase(path(QStringLiteral("GeeM2.db")));
    writeMonsterTable(path(QStringLiteral("Monster.DB")));
    // One character more than the 30 that Name allows.
    const QString longName = QString(31, u'x');
    // The assignments are passed on as they are, so a case can bring its own --filter among them.
    // The range cases go just beyond their types: 40000 is above 32767 for the short Lvl and
    // 3000000000 is above 2147483647 for the long Exp.
    const struct
    {
        const char *what;
        QString file;
        QString table;
        QStringList assignments;
    } cases[] = {
        {"text in an integer field, after a good value",
         QStringLiteral("GeeM2.db"),
         QStringLiteral("items"),
         {QStringLiteral("Price=1"), QStringLiteral("StdMode=x")}},
        {"a number field given text",
         QStringLiteral("GeeM2.db"),
         QStringLiteral("items"),
         {QStringLiteral("Name=ok"), QStringLiteral("Weight=heavy")}},
        {"text longer than the field",
         QStringLiteral("GeeM2.db"),
         QStringLiteral("items"),
         {QStringLiteral("Name=") + longName}},
        {"unknown field",
         QStringLiteral("GeeM2.db"),
         QStringLiteral("items"),
         {QStringLiteral("Price=1"), QStringLiteral("Bogus=1")}},
        {"the row key", QStringLiteral("GeeM2.db"), QStringLiteral("items"), {QStringLiteral("rowid=9")}},
        {"short out of range",
         QStringLiteral("Monster.DB"),
         QStringLiteral("monsters"),
         {QStringLiteral("Exp=1"), QStringLiteral("Lvl=40000")}},
        {"long out of range",
         QStringLiteral("Monster.DB"),
         QStringLiteral("Monster"),
         {QStringLiteral("Exp=3000000000")}},
        {"number field given text",
         QStringLiteral("Monster.DB"),
         QStringLiteral("Monster"),
         {QStringLiteral("HP=lots")}},
        {"filter naming an unknown field",
         QStringLiteral("Monster.DB"),
         QStringLiteral("Monster"),
         {QStringLiteral("--filter"), QStringLiteral("Level > 3"), QStringLiteral("Exp=1")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = readAll(path(c.file));
        QStringList args{QStringLiteral("set"), path(c.file), c.table};
        // set without --filter is a wrong command line and exits with 2. Cases without one get an
        // empty filter, so that the value itself is what fails, with 1.
        if (!c.assignments.contains(QStringLiteral("--filter")))
            args << QStringLiteral("--filter") << QString();
        const CliRun run = cli(args + c.assignments);
        EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
        EXPECT_EQ(readAll(path(c.file)), before);
    }
}

TEST_F(CliTest, SetThatTheDatabaseRefusesWritesNothing)
{
    // Idx is the table's INTEGER PRIMARY KEY: two rows cannot both take 5, and the whole change is
    // rolled back, the first row's included.
    const QString file = path(QStringLiteral("keyed.db"));
    {
        // The inner block ends the connection before the bytes are read and the tool starts, so
        // the test holds no handle on the file meanwhile.
        RawDatabase db(file);
        db.exec(QStringLiteral("CREATE TABLE StdItems (Idx INTEGER PRIMARY KEY, Name TEXT(30))"));
        db.exec(QStringLiteral("INSERT INTO StdItems VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    }
    const QByteArray before = readAll(file);
    // Idx < 3 matches rows 1 and 2. The first can move to 5, as no row has that key yet, and the
    // second then collides with it.
    const CliRun run = cli({QStringLiteral("set"), file, QStringLiteral("StdItems"),
                            QStringLiteral("--filter"), QStringLiteral("Idx < 3"), QStringLiteral("Idx=5")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
    EXPECT_EQ(readAll(file), before);
    // Equal bytes alone do not prove the file can still be opened, so the keys are read through
    // SQLite too.
    EXPECT_EQ(RawDatabase(file).rows(QStringLiteral("SELECT Idx FROM StdItems ORDER BY Idx")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

// Damaged files, files of another kind, a missing file and sound files without the requested table
// all go through dump, set and describe. Each command must end with code 1 and leave the source as
// it was.
TEST_F(CliTest, BrokenForeignAndMissingFilesFailCleanly)
{
    writeItemsDatabase(path(QStringLiteral("GeeM2.db")));
    writeMonsterTable(path(QStringLiteral("Monster.DB")));
    const QByteArray sqlite = readAll(path(QStringLiteral("GeeM2.db")));
    const QByteArray paradox = readAll(path(QStringLiteral("Monster.DB")));
    // Half of the file keeps a valid header that promises more pages than are there, so the damage
    // does not show in the first bytes.
    writeAll(path(QStringLiteral("cut/GeeM2.db")), sqlite.left(sqlite.size() / 2));
    // 60 bytes are less than the 100-byte header of an SQLite file.
    writeAll(path(QStringLiteral("cut/header.db")), sqlite.left(60));
    writeAll(path(QStringLiteral("cut/Monster.DB")), paradox.left(paradox.size() - 1000));
    writeAll(path(QStringLiteral("cut/Tiny.DB")), paradox.left(40));
    writeAll(path(QStringLiteral("foreign/Config.ini")), "[GameConf]\r\nGameName=x\r\n");
    writeAll(path(QStringLiteral("foreign/HeroDB.mdb")), "no Access database here");
    // The name fits an items table, so only the content can tell that this is no Paradox file.
    writeAll(path(QStringLiteral("foreign/StdItems.DB")), QByteArray(2048, '\x7f'));
    writeAll(path(QStringLiteral("foreign/Empty.DB")), QByteArray());

    const struct
    {
        QString source;
        QString table;
        // It is false only for GeeM2.db, which does hold items and fails merely because Magic is
        // asked for.
        bool lacksItems = true; // describe fails on it too
    } cases[] = {
        {QStringLiteral("cut/GeeM2.db"), QStringLiteral("items")},
        {QStringLiteral("cut/header.db"), QStringLiteral("items")},
        {QStringLiteral("cut/Monster.DB"), QStringLiteral("Monster")},
        {QStringLiteral("cut/Tiny.DB"), QStringLiteral("Tiny")},
        {QStringLiteral("foreign/Config.ini"), QStringLiteral("items")},
        {QStringLiteral("foreign/HeroDB.mdb"), QStringLiteral("items")},
        {QStringLiteral("foreign/StdItems.DB"), QStringLiteral("items")},
        {QStringLiteral("foreign/Empty.DB"), QStringLiteral("Empty")},
        {QStringLiteral("missing.db"), QStringLiteral("items")},
        // Whole files without the table asked for.
        {QStringLiteral("GeeM2.db"), QStringLiteral("Magic"), false},
        {QStringLiteral("Monster.DB"), QStringLiteral("items")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QByteArray before = readAll(path(c.source));
        const CliRun dump = cli({QStringLiteral("dump"), path(c.source), c.table});
        EXPECT_TRUE(dump.failedCleanly(1)) << dump.code << " " << dump.errText().toStdString();
        // The empty filter makes the command line complete, so code 1 comes from the source and
        // not from a missing option.
        const CliRun set = cli({QStringLiteral("set"), path(c.source), c.table, QStringLiteral("--filter"),
                                QString(), QStringLiteral("Name=x")});
        EXPECT_TRUE(set.failedCleanly(1)) << set.code << " " << set.errText().toStdString();
        if (c.lacksItems) {
            const CliRun describe = cli({QStringLiteral("describe"), path(c.source), QStringLiteral("1")});
            EXPECT_TRUE(describe.failedCleanly(1))
                << describe.code << " " << describe.errText().toStdString();
        }
        EXPECT_EQ(readAll(path(c.source)), before);
    }
}

// A second connection holds the database while the tool tries to change it, as another program
// might. The tool has to give up with an error instead of hanging or crashing.
TEST_F(CliTest, LockedDatabaseFailsCleanly)
{
    const QString file = path(QStringLiteral("GeeM2.db"));
    writeItemsDatabase(file);
    RawDatabase holder(file);
    // BEGIN EXCLUSIVE takes the lock at once, without waiting for a first write. The holder must
    // stay open until the tool has finished, or there is nothing to refuse the change.
    holder.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    const CliRun run = cli({QStringLiteral("set"), file, QStringLiteral("items"), QStringLiteral("--filter"),
                            QStringLiteral("Idx=1"), QStringLiteral("Price=1")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
    // The lock is released first, since the new connection below could not read the table
    // otherwise.
    holder.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(RawDatabase(file).rows(QStringLiteral("SELECT Price FROM StdItems WHERE Idx=1")),
              QStringList{QStringLiteral("100")});
}

// The database named here exists and is sound, so each refusal is about the arguments alone. Such
// mistakes exit with 2, which lets a script tell them from the 1 given for bad data.
TEST_F(CliTest, WrongCommandLinesExitWithTwo)
{
    writeItemsDatabase(path(QStringLiteral("GeeM2.db")));
    const QString file = path(QStringLiteral("GeeM2.db"));
    // Besides missing and surplus arguments the cases cover unknown options, unknown option values
    // and assignments without a field or an equals sign. Price=1 with price=2 is refused as the
    // same field given twice, because field names ignore case.
    const QStringList cases[] = {
        {QStringLiteral("dump")},
        {QStringLiteral("dump"), file},
        {QStringLiteral("dump"), file, QStringLiteral("items"), QStringLiteral("extra")},
        {QStringLiteral("dump"), file, QStringLiteral("items"), QStringLiteral("--format"),
         QStringLiteral("xml")},
        {QStringLiteral("dump"), file, QStringLiteral("items"), QStringLiteral("--format")},
        {QStringLiteral("dump"), file, QStringLiteral("items"), QStringLiteral("--colour"),
         QStringLiteral("red")},
        {QStringLiteral("dump"), file, QStringLiteral("items"), QStringLiteral("--mode"),
         QStringLiteral("bde")},
        {QStringLiteral("set"), file, QStringLiteral("items"), QStringLiteral("Price=1")},
        {QStringLiteral("set"), file, QStringLiteral("items"), QStringLiteral("--filter"),
         QStringLiteral("Idx=1")},
        {QStringLiteral("set"), file, QStringLiteral("items"), QStringLiteral("--filter"),
         QStringLiteral("Idx=1"), QStringLiteral("Price")},
        {QStringLiteral("set"), file, QStringLiteral("items"), QStringLiteral("--filter"),
         QStringLiteral("Idx=1"), QStringLiteral("=1")},
        {QStringLiteral("set"), file, QStringLiteral("items"), QStringLiteral("--filter"),
         QStringLiteral("Idx=1"), QStringLiteral("Price=1"), QStringLiteral("price=2")},
        {QStringLiteral("info")},
        {QStringLiteral("describe"), file},
        {QStringLiteral("describe"), file, QStringLiteral("seven")},
        {QStringLiteral("describe"), file, QStringLiteral("1"), QStringLiteral("--engine"),
         QStringLiteral("lz")},
        {QStringLiteral("frobnicate")},
    };
    const QByteArray before = readAll(file);
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun run = cli(args);
        EXPECT_TRUE(run.failedCleanly(2)) << run.code << " " << run.errText().toStdString();
    }
    EXPECT_EQ(readAll(file), before);
}

// The mode and database lines depend on which files are present and on --mode, while the game name
// and the counts must be the same for both kinds of database.
TEST_F(CliTest, InfoReportsWhatTheEditorWouldOpen)
{
    const QString root = demo();
    const QString db = QDir::toNativeSeparators(QDir(root).absoluteFilePath(QStringLiteral("Mud2/DB")));
    // This settings path names no file and is handed over as cli's second argument. That is
    // accepted, unlike a missing file named with --settings, and the last check makes sure it was
    // not created.
    const QString unwritten = path(QStringLiteral("settings-not-there.reg"));

    CliRun run = cli({QStringLiteral("info"), root}, unwritten);
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    // For SQLite the database line names the file itself; for Paradox, below, it names the folder
    // that holds the tables.
    EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("mode: sqlite\ndatabase: %1\ngame: 薇洛拉演示服\n"
                                                         "items: 40\nmonsters: 15\nskills: 10\n")
                                              .arg(db + QDir::separator() + QStringLiteral("GeeM2.db")));
    // Config.ini names the SQLite file; the mode asked for is the one opened: the Paradox tables beside it.
    const QString paradox = QStringLiteral("mode: paradox\ndatabase: %1\ngame: 薇洛拉演示服\n"
                                           "items: 40\nmonsters: 15\nskills: 10\n")
                                .arg(db);
    EXPECT_EQ(
        QString::fromUtf8(
            cli({QStringLiteral("info"), root, QStringLiteral("--mode"), QStringLiteral("paradox")}).out),
        paradox);

    // Without the SQLite file the editor opens the Paradox tables; asked for SQLite, there is none.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Mud2/DB/GeeM2.db")));
    run = cli({QStringLiteral("info"), root}, unwritten);
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), paradox);
    // A mode asked for explicitly has no fallback: the Paradox tables are still there, yet the
    // command fails and names the option in its message.
    run = cli({QStringLiteral("info"), root, QStringLiteral("--mode"), QStringLiteral("sqlite")}, unwritten);
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(QStringLiteral("--mode sqlite"))) << run.errText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(unwritten)) << "the settings file is never written";
}

TEST_F(CliTest, InfoOnAFolderWithoutDatabase)
{
    // The database folder exists but is empty, and Config.ini names an SQLite file that is not
    // there, so neither kind can be found.
    QDir().mkpath(path(QStringLiteral("empty/Mud2/DB")));
    writeAll(path(QStringLiteral("empty/Config.ini")),
             "[GameConf]\r\nUseSqliteDB=1\r\nSqliteDBName=D:\\M\\Mud2\\DB\\GeeM2.db\r\n");
    const CliRun run = cli({QStringLiteral("info"), path(QStringLiteral("empty"))});
    EXPECT_TRUE(run.failedCleanly(1));
    EXPECT_EQ(run.errText(), QStringLiteral("vellora-cli: 未检测到数据库，请检测版本中是否有数据库!!! "
                                            "如数据库存在，请在菜单-参数设置中修改数据库名字！\n"));
    writeItemsDatabase(path(QStringLiteral("GeeM2.db")));
    // info wants a server folder. A database file on its own is refused even though dump accepts
    // the same kind of file.
    EXPECT_TRUE(cli({QStringLiteral("info"), path(QStringLiteral("GeeM2.db"))}).failedCleanly(1));
}

// The whole text for one item is written out by hand, so it does not depend on describeItem, which
// supplies the expected lines in the next test.
TEST_F(CliTest, DescribeADemoItem)
{
    const QString root = demo();
    const CliRun run = cli({QStringLiteral("describe"), root, QStringLiteral("13")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("物品编号：13\n"
                                                         "物品名称：松木剑\n"
                                                         "物品类型：单手武器\n"
                                                         "物品内观：100\n"
                                                         "物品重量：5\n"
                                                         "物品持久：4\n"
                                                         "攻    击：2-5\n"
                                                         "魔    法：0-0\n"
                                                         "道    术：0-0\n"
                                                         "特殊条件：需要等级 0 级\n"
                                                         "出售价格：100金币\n"
                                                         "库 存 量：20个\n"
                                                         "物品颜色：0\n"));
    // 999 is a valid number that no demo item has, so the code is 1. An argument that is no
    // number, such as seven, gives 2.
    EXPECT_EQ(cli({QStringLiteral("describe"), root, QStringLiteral("999")}).code, 1);
}

// The expected lines come from calling describeItem directly on the demo rows. The test thus
// covers the way through the tool, reading the row, choosing the engine and printing, and not the
// wording itself.
TEST_F(CliTest, DescribeGivesTheGeneratorsLinesForEveryDemoItem)
{
    const QString root = demo();
    const DemoTable items = demoTable(0);
    const QString paradox = root + QStringLiteral("/Mud2/DB/StdItems.DB");
    for (const RowValues &row : items.rows) {
        MapItemRecord record;
        // Fields and row values are parallel lists, so the value at position i belongs to the
        // field at position i.
        for (int i = 0; i < items.fields.size(); ++i)
            record.setValue(items.fields[i].name, row[i]);
        const QString idx = row[0].toString();
        // Engine 0 is GOM and reads the server folder, engine 1 is GEE and reads the Paradox file,
        // so one loop covers both engines and both kinds of storage.
        for (const int engine : {0, 1}) {
            SCOPED_TRACE((idx + QStringLiteral(" engine ") + QString::number(engine)).toStdString());
            const ItemDescription expected =
                describeItem(EngineType(engine), record.value(QStringLiteral("StdMode")).toInt(), record);
            const QString engineWord = engine == 0 ? QStringLiteral("gom") : QStringLiteral("gee");
            const CliRun run = cli({QStringLiteral("describe"), engine == 0 ? root : paradox, idx,
                                    QStringLiteral("--engine"), engineWord});
            ASSERT_EQ(run.code, 0) << run.errText().toStdString();
            // The tool ends the last line too, hence the extra line feed after the joined lines.
            EXPECT_EQ(QString::fromUtf8(run.out), expected.lines.join(u'\n') + u'\n');
        }
    }
}

TEST_F(CliTest, DescribeStopsAtAMissingFieldAndSaysSo)
{
    // An item table without most of its fields: the description ends where the first one is needed.
    const QString file = path(QStringLiteral("StdItems.DB"));
    createParadoxTable(file,
                       {{QStringLiteral("Idx"), FieldType::Int32, 0, QStringLiteral("I")},
                        {QStringLiteral("Name"), FieldType::String, 30, QStringLiteral("A30")},
                        {QStringLiteral("StdMode"), FieldType::Int16, 0, QStringLiteral("S")}},
                       {{7, QStringLiteral("松木剑"), 5}});
    // The same three values as in the table, so that describeItem stops at the same field as the
    // tool.
    MapItemRecord record{{QStringLiteral("Idx"), 7},
                         {QStringLiteral("Name"), QStringLiteral("松木剑")},
                         {QStringLiteral("StdMode"), 5}};
    const ItemDescription expected = describeItem(EngineType::Gom, 5, record);
    // If describeItem needed no missing field, the rest of the test would prove nothing, so it
    // stops here.
    ASSERT_FALSE(expected.missingField.isEmpty());

    const CliRun run = cli({QStringLiteral("describe"), file, QStringLiteral("7")});
    // A description cut short still counts as success. The lines found so far go to standard
    // output, and one line on standard error names the field that was missing.
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("物品编号：7\n物品名称：松木剑\n").toUtf8()));
    EXPECT_EQ(QString::fromUtf8(run.out), expected.lines.join(u'\n') + u'\n');
    EXPECT_EQ(run.err.count('\n'), 1);
    EXPECT_TRUE(run.errText().contains(expected.missingField)) << run.errText().toStdString();
}

TEST_F(CliTest, SettingsFileIsOnlyRead)
{
    const QString root = demo();
    const QString settings = path(QStringLiteral("vellora.reg"));
    // The text is a registry export whose value 引擎类型 is 1, which selects GEE.
    writeAll(settings, QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vellora数据库编辑器4.0]\r\n"
                                      "\"引擎类型\"=dword:00000001\r\n")
                           .toUtf8());
    const QByteArray before = readAll(settings);

    // The engine comes from --engine, else from the settings file, else GOM: the GEE builder reads
    // Element fields where GOM reads Value ones, so the bonus line of 紫电枪 (Value2) shows only in GOM.
    const QByteArray bonus = QStringLiteral("攻击伤害增加：3%").toUtf8();
    const CliRun gom = cli({QStringLiteral("describe"), root, QStringLiteral("17")});
    const CliRun fromFile =
        cli({QStringLiteral("describe"), root, QStringLiteral("17"), QStringLiteral("--settings"), settings});
    // The same file is given once as an option and once as cli's second argument, and both ways
    // must lead to the same output.
    const CliRun fromVariable = cli({QStringLiteral("describe"), root, QStringLiteral("17")}, settings);
    // The settings file says GEE and --engine says gom. The option wins, so the output must equal
    // the run without any settings.
    const CliRun overridden =
        cli({QStringLiteral("describe"), root, QStringLiteral("17"), QStringLiteral("--settings"), settings,
             QStringLiteral("--engine"), QStringLiteral("gom")});
    ASSERT_EQ(gom.code, 0) << gom.errText().toStdString();
    EXPECT_TRUE(gom.out.contains(bonus));
    EXPECT_FALSE(fromFile.out.contains(bonus));
    EXPECT_EQ(fromVariable.out, fromFile.out);
    EXPECT_EQ(overridden.out, gom.out);
    EXPECT_EQ(readAll(settings), before);
    // The pattern also finds names that begin with vellora.reg, so a temporary or backup copy
    // beside the file would raise the count above 1.
    EXPECT_EQ(
        QDir(m_dir.path()).entryList({QStringLiteral("vellora.reg*")}, QDir::Files | QDir::Hidden).size(), 1);

    // A settings file named explicitly must exist; the tool does not quietly go on with its
    // defaults.
    EXPECT_TRUE(
        cli({QStringLiteral("info"), root, QStringLiteral("--settings"), path(QStringLiteral("none.reg"))})
            .failedCleanly(1));
}

} // namespace
