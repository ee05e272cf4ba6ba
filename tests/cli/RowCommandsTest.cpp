// vellora-cli copy-rows, paste-rows, fill and renumber on SQLite and Paradox tables, read back by
// independent readers; failures leave the files byte for byte as they were.
#include "store/ParadoxTableStore.h"
#include "support/CliProcess.h"
#include "support/RawDatabase.h"
#include "text/WriteLock.h"
#include "values/DatasetConversion.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace vellora;
using namespace vellora::test;

namespace {

// Item numbers and prices of a small item table, in file order.
struct Item
{
    int idx;
    QString name;
    int price;
};

// The order matters: paradoxItems builds its rows in it, itemsIn reads positions 0, 1 and 3 by it,
// and the lines given to paste-rows follow it. The SQLite table declares the same columns in the
// same order.
const FieldList kParadoxItemFields = {
    {QStringLiteral("Idx"), FieldType::Int32, 0, QStringLiteral("I")},
    {QStringLiteral("Name"), FieldType::String, 14, QStringLiteral("A14")},
    {QStringLiteral("StdMode"), FieldType::Int16, 0, QStringLiteral("S")},
    {QStringLiteral("Price"), FieldType::Int32, 0, QStringLiteral("I")},
};

// Builds the same items as a Paradox or an SQLite table, so that a test can run one command on
// both and compare the rows by one expected list. The temporary folder is new for each test.
class RowCommandsTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Tests that need several tables pass different folders, because the file name is fixed and
    // the backups go into a folder beside the table.
    QString paradoxItems(const QList<Item> &items, const QString &folder = QStringLiteral("px"))
    {
        const QString table = path(folder + QStringLiteral("/StdItems.DB"));
        QDir().mkpath(QFileInfo(table).absolutePath());
        QList<RowValues> rows;
        // StdMode is 1 in each row; itemsIn leaves it out of its text.
        for (const Item &item : items)
            rows.append({item.idx, item.name, 1, item.price});
        createParadoxTable(table, kParadoxItemFields, rows);
        return table;
    }

    // The counterpart of paradoxItems. The rows go in one by one in list order, so their rowid
    // order is the file order that the tests speak of.
    QString sqliteItems(const QList<Item> &items, const QString &folder = QStringLiteral("sq"))
    {
        const QString db = path(folder + QStringLiteral("/GeeM2.db"));
        QDir().mkpath(QFileInfo(db).absolutePath());
        RawDatabase raw(db);
        raw.exec(QStringLiteral(
            "CREATE TABLE StdItems (Idx INTEGER, Name TEXT(14), StdMode INTEGER, Price INTEGER)"));
        for (const Item &item : items)
            raw.exec(QStringLiteral("INSERT INTO StdItems VALUES (%1, '%2', 1, %3)")
                         .arg(item.idx)
                         .arg(item.name)
                         .arg(item.price));
        return db;
    }

    // "Idx|Name|Price" of each row, in file order, read without our data layer where we can.
    static QStringList itemsIn(const QString &file)
    {
        // The case of the ending tells the formats apart: GeeM2.db is SQLite, StdItems.DB is
        // Paradox. A comparison that ignores case would send both to the SQLite reader.
        if (file.endsWith(QStringLiteral(".db")))
            return RawDatabase(file).rows(
                QStringLiteral("SELECT Idx, Name, Price FROM StdItems ORDER BY rowid"));
        QStringList rows;
        ParadoxTableStore store(file);
        store.loadAll([&](qint64, RowValues &&values) {
            // Position 2, StdMode, is skipped, so the text has the same three parts as the SQLite
            // query above.
            rows.append(QStringLiteral("%1|%2|%3")
                            .arg(fieldValueText(values[0]), values[1].toString(), fieldValueText(values[3])));
        });
        return rows;
    }

    // Backups go to the folder Back beside the table, so its absence shows that none was made.
    static bool hasBackups(const QString &file)
    {
        return QDir(QFileInfo(file).absolutePath() + QStringLiteral("/Back")).exists();
    }

    QTemporaryDir m_dir;
};

// The numbers have gaps on purpose: the largest is 9 while there are four rows. Numbering by count
// (4), by the largest number (10) and by place in the file therefore give different results.
const QList<Item> kGappedItems = {{0, QStringLiteral("甲"), 10},
                                  {1, QStringLiteral("乙"), 20},
                                  {5, QStringLiteral("丙"), 30},
                                  {9, QStringLiteral("丁"), 40}};

// Runs the tool with `input` on its standard input.
CliRun cliWithInput(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A settings file named in the developer's environment must not influence the run.
    environment.remove(QStringLiteral("VELLORA_SETTINGS"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLORA_CLI_PATH), args);
    process.write(input);
    // Ends the input. A tool that reads to the end would otherwise wait for more, and the wait
    // below has no time limit.
    process.closeWriteChannel();
    CliRun run;
    // With no time limit, false here means that the process did not run, for instance because it
    // could not be started; the result then keeps its initial values.
    if (!process.waitForFinished(-1))
        return run;
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

TEST_F(RowCommandsTest, CopyRowsGivesTheSameTextInBothModesWithoutKeyColumns)
{
    const QString demo = path(QStringLiteral("demo"));
    ASSERT_EQ(cli({QStringLiteral("make-demo"), demo}).code, 0);
    // Given the folder, the tool opens the SQLite database; the run after it names the Paradox
    // file of the same demo server.
    const CliRun sqlite = cli({QStringLiteral("copy-rows"), demo, QStringLiteral("items"),
                               QStringLiteral("--filter"), QStringLiteral("Idx < 3")});
    const CliRun paradox =
        cli({QStringLiteral("copy-rows"), demo + QStringLiteral("/Mud2/DB/StdItems.DB"),
             QStringLiteral("items"), QStringLiteral("--filter"), QStringLiteral("Idx < 3")});
    ASSERT_EQ(sqlite.code, 0) << sqlite.errText().toStdString();
    ASSERT_EQ(paradox.code, 0) << paradox.errText().toStdString();
    // The SQLite table has a rowid that the Paradox table lacks. The texts can be equal only if it
    // is left out.
    EXPECT_EQ(sqlite.out, paradox.out);
    const QList<QByteArray> lines = sqlite.out.split('\n');
    // Idx 0, 1 and 2 make three lines; the line end after the last one gives a fourth, empty
    // piece.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0,回春散(小),0,").toUtf8())) << lines[0].toStdString();
    EXPECT_EQ(lines[0].count(','), 60) << "61 fields, rowid left out";
}

TEST_F(RowCommandsTest, PastedRowsLandWhereAskedAndAreNumberedAsTheModeDoes)
{
    // Both modes get the same file and the same --before 2; just the expected result differs.
    const struct
    {
        const char *mode;
        bool paradox;
        QStringList expected;
    } cases[] = {
        // Paradox: inserted before record 2, then every item renumbered in file order.
        {"paradox", true, {"0|甲|10", "1|新甲|7", "2|新,乙|8", "3|乙|20", "4|丙|30", "5|丁|40"}},
        // SQLite: the new items numbered after the largest, in their order; the database keeps new rows
        // after the old ones.
        {"sqlite", false, {"0|甲|10", "1|乙|20", "5|丙|30", "9|丁|40", "10|新甲|7", "11|新,乙|8"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString table = c.paradox ? paradoxItems(kGappedItems) : sqliteItems(kGappedItems);
        const QString rows = path(QStringLiteral("rows-%1.txt").arg(QLatin1String(c.mode)));
        // The 99 in both lines must not survive, since new items get their numbers from the tool.
        // The blank line between them is skipped, and the quotes keep 新,乙 one value despite its
        // comma.
        writeAll(rows, QStringLiteral("99,新甲,1,7\r\n\r\n99,\"新,乙\",1,8\r\n").toUtf8());
        QStringList args = {QStringLiteral("paste-rows"), table, QStringLiteral("items"),
                            QStringLiteral("--before"), QStringLiteral("2"), QStringLiteral("--from"), rows};
        // The Paradox insert moves 乙, 丙 and 丁 to new numbers, which the tool does only when asked.
        // In SQLite the existing rows keep theirs.
        if (c.paradox)
            args << QStringLiteral("--renumber");
        const CliRun run = cli(args);
        ASSERT_EQ(run.code, 0) << run.errText().toStdString();
        // The count covers existing rows, not the new ones: 乙 1→3, 丙 5→4 and 丁 9→5 make 3.
        EXPECT_TRUE(run.out.startsWith(c.paradox ? "added: 2\nrenumbered: 3\n" : "added: 2\n"))
            << run.out.toStdString();
        // The renumbering that follows a Paradox paste is preceded by its sort backup.
        EXPECT_EQ(run.out.contains("backup: "), c.paradox) << run.out.toStdString();
        EXPECT_EQ(hasBackups(table), c.paradox);
        EXPECT_EQ(itemsIn(table), c.expected);
        (void)QDir(QFileInfo(table).absolutePath() + QStringLiteral("/Back")).removeRecursively();
    }
}

TEST_F(RowCommandsTest, APasteThatChangesExistingItemNumbersTakesRenumber)
{
    // Numbered 0 to 3 without a gap, so each change of number below comes from the paste itself
    // and not from closing gaps.
    const QList<Item> numbered = {{0, QStringLiteral("甲"), 10},
                                  {1, QStringLiteral("乙"), 20},
                                  {2, QStringLiteral("丙"), 30},
                                  {3, QStringLiteral("丁"), 40}};
    const QString table = paradoxItems(numbered);
    const QString rows = path(QStringLiteral("one-row.txt"));
    writeAll(rows, QStringLiteral("99,新,1,7\r\n").toUtf8());
    const QByteArray bytes = readAll(table);

    // Before record 2: 乙, 丙 and 丁 would change number. Refused, with the count, nothing written.
    const QStringList paste = {QStringLiteral("paste-rows"), table, QStringLiteral("items"),
                               QStringLiteral("--before"), QStringLiteral("2"), QStringLiteral("--from"), rows};
    // One row before record 2 would move 乙 1→2, 丙 2→3 and 丁 3→4, the three items that the message
    // counts.
    const CliRun refused = cli(paste);
    EXPECT_TRUE(refused.failedCleanly(1)) << refused.code << " " << refused.errText().toStdString();
    EXPECT_TRUE(refused.errText().contains(QStringLiteral("3 个现有物品的编号会改变")))
        << refused.errText().toStdString();
    // The message also names the option that allows the change.
    EXPECT_TRUE(refused.errText().contains(QStringLiteral("--renumber"))) << refused.errText().toStdString();
    EXPECT_EQ(readAll(table), bytes);
    EXPECT_FALSE(hasBackups(table));

    // The same command with the option added; the refusal before it left the table ready for it.
    const CliRun done = cli(paste + QStringList{QStringLiteral("--renumber")});
    ASSERT_EQ(done.code, 0) << done.errText().toStdString();
    // The rest of the backup line is a folder name, so just the beginning is compared.
    EXPECT_TRUE(done.out.startsWith("added: 1\nrenumbered: 3\nbackup: ")) << done.out.toStdString();
    EXPECT_EQ(itemsIn(table), QStringList({"0|甲|10", "1|新|7", "2|乙|20", "3|丙|30", "4|丁|40"}));

    // At the end of a table numbered 0 … N−1 no existing number changes: no --renumber needed.
    const CliRun appended = cli({QStringLiteral("paste-rows"), table, QStringLiteral("items"),
                                 QStringLiteral("--at"), QStringLiteral("end"), QStringLiteral("--from"), rows,
                                 QStringLiteral("--no-backup")});
    ASSERT_EQ(appended.code, 0) << appended.errText().toStdString();
    EXPECT_EQ(appended.out, "added: 1\n");
    EXPECT_EQ(itemsIn(table).last(), QStringLiteral("5|新|7"));
}

TEST_F(RowCommandsTest, AfterADeleteNewItemsTakeTheNumberAfterTheLargestNotTheCount)
{
    // Items 0 … 3 with 1 deleted: three rows, and 3 is held. A new item is 4, the next 5, wherever it goes.
    const QList<Item> deleted = {
        {0, QStringLiteral("甲"), 10}, {2, QStringLiteral("丙"), 30}, {3, QStringLiteral("丁"), 40}};
    const struct
    {
        const char *what;
        bool paradox;
        // The options after the table word: where the rows go, and what that place requires.
        QStringList place;
        // Compared as a whole. The last case passes --no-backup, as a backup line would add a
        // folder name to the output.
        QByteArray out;
        QStringList expected;
    } cases[] = {
        {"paradox at the end",
         true,
         {"--at", "end"},
         "added: 2\n",
         {"0|甲|10", "2|丙|30", "3|丁|40", "4|新甲|7", "5|新乙|8"}},
        {"sqlite at the end",
         false,
         {"--at", "end"},
         "added: 2\n",
         {"0|甲|10", "2|丙|30", "3|丁|40", "4|新甲|7", "5|新乙|8"}},
        {"sqlite before record 2",
         false,
         {"--before", "2"},
         "added: 2\n",
         {"0|甲|10", "2|丙|30", "3|丁|40", "4|新甲|7", "5|新乙|8"}},
        // Before other rows the Paradox items follow their place (asked for with --renumber).
        {"paradox before record 2",
         true,
         {"--before", "2", "--renumber", "--no-backup"},
         "added: 2\nrenumbered: 2\n",
         {"0|甲|10", "1|新甲|7", "2|新乙|8", "3|丙|30", "4|丁|40"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // &c - cases is the index of the case, which works because c is a reference into the
        // array. It gives each case a folder of its own.
        const QString folder = QStringLiteral("deleted-%1").arg(&c - cases);
        const QString table = c.paradox ? paradoxItems(deleted, folder) : sqliteItems(deleted, folder);
        // Without --from the rows are read from standard input. Both lines carry the number 3,
        // which 丁 already holds. Numbering by the count of rows would give 3 as well, so either
        // mistake would show as a duplicate.
        const CliRun run =
            cliWithInput(QStringList{QStringLiteral("paste-rows"), table, QStringLiteral("items")} + c.place,
                         QStringLiteral("3,新甲,1,7\n3,新乙,1,8\n").toUtf8());
        ASSERT_EQ(run.code, 0) << run.errText().toStdString();
        EXPECT_EQ(run.out, c.out);
        // With --before 2 the SQLite rows still come last, numbered 4 and 5. The Paradox rows take
        // 1 and 2, and 丙 and 丁 move from 2 and 3 to 3 and 4.
        EXPECT_EQ(itemsIn(table), c.expected);
    }
}

TEST_F(RowCommandsTest, EveryWriteRouteKeepsIntegersInTheirFieldsRangeInBothModes)
{
    // Price is a 32-bit integer in both: Paradox long, SQLite INTEGER (the server reads it as 32 bits);
    // Paradox keeps the lowest value for "no value".
    const auto message = [](bool paradox) {
        // The two modes differ in the lower bound alone, which is filled in for %1.
        return QStringLiteral("字段“Price”不能接受值“99999999999”：超出范围 %1 到 2147483647")
            .arg(paradox ? QStringLiteral("-2147483647") : QStringLiteral("-2147483648"));
    };
    const QString rows = path(QStringLiteral("big.txt"));
    // 99999999999 is far above 2147483647 but fits 64 bits, so it is read as a number and has to
    // be stopped by the range of the field.
    writeAll(rows, QStringLiteral("99,大,1,99999999999\r\n").toUtf8());
    // Three ways to put the same value into Price. The fill uses step 0 on one matching row, so
    // what it writes is the base itself; the base is below the fill's own limit of 9999999999999,
    // so the field's range is what refuses it.
    const struct
    {
        const char *route;
        QStringList args; // after SOURCE TABLE
    } routes[] = {
        {"set", {QStringLiteral("--filter"), QStringLiteral("Idx=1"), QStringLiteral("Price=99999999999")}},
        {"fill",
         {QStringLiteral("Price"), QStringLiteral("--filter"), QStringLiteral("Idx=1"), QStringLiteral("--base"),
          QStringLiteral("99999999999"), QStringLiteral("--step"), QStringLiteral("0")}},
        {"paste-rows", {QStringLiteral("--at"), QStringLiteral("end"), QStringLiteral("--from"), rows}},
    };
    for (const bool paradox : {true, false}) {
        for (const auto &r : routes) {
            SCOPED_TRACE(std::string(paradox ? "paradox " : "sqlite ") + r.route);
            // A table of its own for each route and mode, so no run depends on what an earlier one
            // left.
            const QString table = paradox ? paradoxItems(kGappedItems, QStringLiteral("px-") + r.route)
                                          : sqliteItems(kGappedItems, QStringLiteral("sq-") + r.route);
            const QByteArray before = readAll(table);
            const CliRun run = cli(QStringList{QString::fromUtf8(r.route), table, QStringLiteral("items")} + r.args);
            EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
            // The same sentence is expected from all three routes, so a route that words its
            // refusal differently fails here.
            EXPECT_TRUE(run.errText().contains(message(paradox))) << run.errText().toStdString();
            EXPECT_EQ(readAll(table), before);
        }
    }
    // Paradox keeps a long's lowest value as "no value": outside the range there, with the same message;
    // SQLite holds it.
    for (const bool paradox : {true, false}) {
        SCOPED_TRACE(paradox ? "paradox lowest" : "sqlite lowest");
        const QString table = paradox ? paradoxItems(kGappedItems, QStringLiteral("px-lowest"))
                                      : sqliteItems(kGappedItems, QStringLiteral("sq-lowest"));
        // -2147483648 is -2^31, the one value that a 32-bit integer holds but the Paradox field
        // does not accept.
        const CliRun run = cli({QStringLiteral("set"), table, QStringLiteral("items"), QStringLiteral("--filter"),
                                QStringLiteral("Idx=1"), QStringLiteral("Price=-2147483648")});
        if (paradox) {
            EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
            EXPECT_TRUE(run.errText().contains(
                QStringLiteral("字段“Price”不能接受值“-2147483648”：超出范围 -2147483647 到 2147483647")))
                << run.errText().toStdString();
        } else {
            EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        }
    }

    // The import logs the value and leaves the field empty.
    const QString sqlite = sqliteItems(kGappedItems, QStringLiteral("sq-import"));
    const QString lines = path(QStringLiteral("import.txt"));
    writeAll(lines, QStringLiteral("0,大,1,99999999999\r\n").toUtf8());
    const CliRun imported = cli({QStringLiteral("import"), sqlite, QStringLiteral("items"), lines});
    // Unlike the three routes above, an import goes on past a bad value and ends with 0; its
    // output is where the loss is reported.
    EXPECT_EQ(imported.code, 0) << imported.errText().toStdString();
    EXPECT_TRUE(QString::fromUtf8(imported.out).contains(QStringLiteral("字段名称:Price  失败内容：99999999999")))
        << imported.out.toStdString();
    // The row is added all the same. Its number is 10, the one after the largest, and not the 0 in
    // the line.
    EXPECT_EQ(itemsIn(sqlite).last(), QStringLiteral("10|大|NULL"));

    // The type map's 64-bit columns (HP, AC, … and BIGINT) take a 64-bit value.
    RawDatabase(sqlite).exec(QStringLiteral("ALTER TABLE StdItems ADD COLUMN HP INTEGER"));
    // The value refused for Price is accepted for HP in the same table: the range depends on the
    // column, not on the SQLite type, which is INTEGER for both.
    const CliRun wide = cli({QStringLiteral("set"), sqlite, QStringLiteral("items"), QStringLiteral("--filter"),
                             QStringLiteral("Idx=1"), QStringLiteral("HP=99999999999")});
    EXPECT_EQ(wide.code, 0) << wide.errText().toStdString();
    // Read back with the independent reader, to see that the value was not cut to 32 bits.
    EXPECT_EQ(RawDatabase(sqlite).rows(QStringLiteral("SELECT HP FROM StdItems WHERE Idx=1")),
              QStringList({QStringLiteral("99999999999")}));
}

TEST_F(RowCommandsTest, AppendingFromStandardInputAndReadingBackTheCopiedRows)
{
    const QString table = paradoxItems(kGappedItems);
    // Selects 丙 and 丁, with their numbers 5 and 9 in the copied text.
    const CliRun copied = cli({QStringLiteral("copy-rows"), table, QStringLiteral("items"),
                               QStringLiteral("--filter"), QStringLiteral("Price >= 30")});
    ASSERT_EQ(copied.code, 0);
    // The output of copy-rows goes in unchanged, so the two commands have to agree on separators,
    // quoting and field order.
    const CliRun run = cliWithInput({QStringLiteral("paste-rows"), table, QStringLiteral("items"),
                                     QStringLiteral("--at"), QStringLiteral("end")},
                                    copied.out);
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    // At the end nothing is renumbered, so nothing asks for --renumber or a backup: the gaps stay, the
    // copies take the numbers after the largest.
    EXPECT_EQ(run.out, "added: 2\n");
    EXPECT_FALSE(hasBackups(table));
    EXPECT_EQ(itemsIn(table),
              QStringList({"0|甲|10", "1|乙|20", "5|丙|30", "9|丁|40", "10|丙|30", "11|丁|40"}));
}

TEST_F(RowCommandsTest, ALineThatDoesNotFitExitsNamingItAndWritesNothing)
{
    const struct
    {
        const char *what;
        // The third line of the input below; the lines around it are good.
        const char *line;
        // What the message has to contain besides the line number: the field that lacks a value or
        // refuses it, or the value that is left over.
        const char *named;
    } cases[] = {
        {"too few values", "3,短,1", "Price"},
        {"too many values", "3,多,1,5,6", "6"},
        {"a value the field refuses", "3,字,1,很多", "Price"},
        {"a text too long for the field", "3,一二三四五六七八九十一二三四五六,1,5", "Name"},
    };
    // The long name has 16 characters, too many for the 14 of the field in both formats.
    for (const bool paradox : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (paradox ? " paradox" : " sqlite"));
            const QString folder = QStringLiteral("bad%1").arg(&c - cases) +
                                   (paradox ? QStringLiteral("p") : QStringLiteral("s"));
            const QString table =
                paradox ? paradoxItems(kGappedItems, folder) : sqliteItems(kGappedItems, folder);
            const QByteArray before = readAll(table);
            const CliRun run = cliWithInput({QStringLiteral("paste-rows"), table, QStringLiteral("items"),
                                             QStringLiteral("--at"), QStringLiteral("end")},
                                            "1,好,1,1\n\n" + QByteArray(c.line) + "\n2,也好,1,2\n");
            EXPECT_TRUE(run.failedCleanly(1))
                << run.code << run.out.toStdString() << run.errText().toStdString();
            EXPECT_TRUE(run.errText().contains(QStringLiteral("第 3 行"))) << run.errText().toStdString();
            EXPECT_TRUE(run.errText().contains(QString::fromUtf8(c.named))) << run.errText().toStdString();
            EXPECT_EQ(readAll(table), before);
            // A refused paste must not leave a backup behind.
            EXPECT_FALSE(hasBackups(table));
        }
    }
}

TEST_F(RowCommandsTest, FillWritesBasePlusStepIntoTheMatchingRowsInTableOrder)
{
    for (const bool paradox : {true, false}) {
        SCOPED_TRACE(paradox ? "paradox" : "sqlite");
        // All prices start at 0, so a row that the fill wrongly touches or misses can be seen.
        const QList<Item> items = {{0, QStringLiteral("甲"), 0},
                                   {1, QStringLiteral("乙"), 0},
                                   {2, QStringLiteral("丙"), 0},
                                   {3, QStringLiteral("丁"), 0},
                                   {4, QStringLiteral("戊"), 0}};
        const QString table = paradox ? paradoxItems(items) : sqliteItems(items);
        // The steps count the matching rows and not the rows of the table: 乙, the first match,
        // gets 5, then come 3, 1 and -1. Counted from the first row of the table, 乙 would get 3.
        // The -2 also shows that a value may start with a minus sign without being taken for an
        // option.
        const CliRun run =
            cli({QStringLiteral("fill"), table, QStringLiteral("items"), QStringLiteral("Price"),
                 QStringLiteral("--filter"), QStringLiteral("Idx >= 1"), QStringLiteral("--base"),
                 QStringLiteral("5"), QStringLiteral("--step"), QStringLiteral("-2")});
        ASSERT_EQ(run.code, 0) << run.errText().toStdString();
        EXPECT_EQ(run.out, "changed: 4\n");
        EXPECT_EQ(itemsIn(table), QStringList({"0|甲|0", "1|乙|5", "2|丙|3", "3|丁|1", "4|戊|-1"}));
    }
}

TEST_F(RowCommandsTest, FillRefusesTextFieldsAndValuesOutOfRangeAndWritesNothing)
{
    const QString paradox = paradoxItems(kGappedItems);
    const QString sqlite = sqliteItems(kGappedItems);
    // With four rows, 32000 and step 300 give 32000, 32300, 32600 and 32900. Only the last passes
    // 32767, the end of a 16-bit field, so the refusal has to come before the first three are
    // written. The base in the last case is one above the limit that its message names.
    const struct
    {
        const char *what;
        QString table;
        const char *field;
        const char *base;
        const char *step;
        const char *message;
    } cases[] = {
        {"a text field", paradox, "Name", "1", "1", "该功能仅可修改数值"},
        {"a text field in SQLite", sqlite, "Name", "1", "1", "该功能仅可修改数值"},
        {"past a short field's range", paradox, "StdMode", "32000", "300", "StdMode"},
        {"past the base limit", sqlite, "Price", "10000000000000", "0", "9999999999999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = readAll(c.table);
        // An empty filter matches all rows. It has to be written out: a fill without --filter is a
        // usage error.
        const CliRun run =
            cli({QStringLiteral("fill"), c.table, QStringLiteral("items"), QString::fromUtf8(c.field),
                 QStringLiteral("--filter"), QString(), QStringLiteral("--base"), QString::fromUtf8(c.base),
                 QStringLiteral("--step"), QString::fromUtf8(c.step)});
        EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
        EXPECT_TRUE(run.errText().contains(QString::fromUtf8(c.message))) << run.errText().toStdString();
        EXPECT_EQ(readAll(c.table), before);
    }
    // Every INTEGER column of an SQLite table is a number the fill takes.
    const CliRun run =
        cli({QStringLiteral("fill"), sqlite, QStringLiteral("items"), QStringLiteral("StdMode"),
             QStringLiteral("--filter"), QString(), QStringLiteral("--base"), QStringLiteral("3"),
             QStringLiteral("--step"), QStringLiteral("0")});
    EXPECT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(run.out, "changed: 4\n");
}

TEST_F(RowCommandsTest, RenumberClosesTheGapsAfterABackup)
{
    for (const bool paradox : {true, false}) {
        SCOPED_TRACE(paradox ? "paradox" : "sqlite");
        const QString table = paradox ? paradoxItems(kGappedItems) : sqliteItems(kGappedItems);
        // The bytes before the renumbering, for comparison with the backup.
        const QByteArray before = readAll(table);
        const CliRun run = cli({QStringLiteral("renumber"), table});
        ASSERT_EQ(run.code, 0) << run.errText().toStdString();
        const QList<QByteArray> lines = run.out.split('\n');
        // Three lines and the empty piece after the last line end.
        ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
        EXPECT_EQ(lines[0], "items: 4");
        // 甲 and 乙 already have 0 and 1; just 丙 5→2 and 丁 9→3 are counted.
        EXPECT_EQ(lines[1], "changed: 2");
        ASSERT_TRUE(lines[2].startsWith("backup: ")) << lines[2].toStdString();
        // "backup: " is 8 characters long; the rest of the line is the folder.
        const QString folder = QString::fromUtf8(lines[2].mid(8));
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("排序_")));
        // The copy has the same file name as the table and must not be empty.
        EXPECT_EQ(readAll(QDir(folder).filePath(QFileInfo(table).fileName())).size() > 0, true);
        // The Paradox copy has to equal the old table byte for byte, which also shows that it was
        // made before the numbers changed.
        if (paradox)
            EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("StdItems.DB"))), before);
        EXPECT_EQ(itemsIn(table), QStringList({"0|甲|10", "1|乙|20", "2|丙|30", "3|丁|40"}));

        // A second run finds nothing to change. --no-backup keeps the backup line out, so the
        // whole output can be compared.
        const CliRun again = cli({QStringLiteral("renumber"), table, QStringLiteral("--no-backup")});
        EXPECT_EQ(again.out, "items: 4\nchanged: 0\n");
    }
}

#ifdef Q_OS_UNIX

TEST_F(RowCommandsTest, ARenumberingWhoseWriteFailsLeavesTheParadoxTableAsItWas)
{
    // 20 000 items make a file far above the 64 KiB the child may write.
    QList<Item> items;
    // The numbers are 0, 2, 4 and so on, so all items but the first have to change and the table
    // must be written anew.
    for (int i = 0; i < 20000; ++i)
        items.append({2 * i, QStringLiteral("物品%1").arg(i), i});
    const QString table = paradoxItems(items);
    const QByteArray before = readAll(table);
    // Makes sure that the table is well above the limit; a smaller one could be written and the
    // test would prove nothing.
    ASSERT_GT(before.size(), 4 * 65536);

    // --no-backup matters here: the copy of the table would hit the same limit first, and the
    // write of the table itself would not be reached.
    const CliRun run =
        cliWithFileSizeLimit({QStringLiteral("renumber"), table, QStringLiteral("--no-backup")}, 65536);
    // On Unix, passing the limit raises SIGXFSZ, which ends a process by default. The tool has to
    // get through to an ordinary error and exit code instead.
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.code, 1);
    // No counts may be printed for a renumbering that did not happen.
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.count('\n'), 1);
    EXPECT_EQ(readAll(table), before);
    // The lock file may stay; a part-written new table beside the old one may not.
    EXPECT_EQ(QDir(QFileInfo(table).absolutePath()).entryList(QDir::Files),
              (QStringList{QStringLiteral("StdItems.DB"), WriteLock::lockFileName()}));
}

#endif

TEST_F(RowCommandsTest, ARenumberingThatMeetsAnotherProgramsLockLeavesTheSqliteTableAsItWas)
{
    const QString db = sqliteItems(kGappedItems);
    const QByteArray before = readAll(db);
    QStringList after;
    {
        // The second connection belongs to the test and stays open while the tool runs in its own
        // process. The block closes it before the file is read again.
        RawDatabase other(db);
        // Takes the write lock at once, without changing a row, so the bytes of the file can be
        // compared afterwards.
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        const CliRun run = cli({QStringLiteral("renumber"), db, QStringLiteral("--no-backup")});
        // The tool has to give up with an error and must not wait without end for a lock that is
        // released only after it has exited.
        EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
        other.exec(QStringLiteral("ROLLBACK"));
    }
    EXPECT_EQ(readAll(db), before);
    EXPECT_EQ(itemsIn(db), QStringList({"0|甲|10", "1|乙|20", "5|丙|30", "9|丁|40"}));
}

TEST_F(RowCommandsTest, AWriteErrorPartWayThroughAnSqliteRenumberingWritesNoRow)
{
    const QString db = sqliteItems(kGappedItems);
    // The trigger lets 丙 go from 5 to 2 and refuses 丁 going from 9 to 3, so the error comes when
    // part of the work may already be done.
    RawDatabase(db).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON StdItems WHEN new.Idx = 3 "
                                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    const CliRun run = cli({QStringLiteral("renumber"), db, QStringLiteral("--no-backup")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
    // 丙 must still be 5. That holds only if the updates share one transaction that is rolled back
    // on the error.
    EXPECT_EQ(itemsIn(db), QStringList({"0|甲|10", "1|乙|20", "5|丙|30", "9|丁|40"}));
}

TEST_F(RowCommandsTest, WrongCommandLinesExitWithTwo)
{
    const QString table = sqliteItems(kGappedItems);
    // In order: no place given, a place other than end, two places at once, a record that is no
    // number, a fill without --filter, a base that is no whole number, a word too many, and an
    // option given twice. The table and the field names are right in all of them, so the form of
    // the command line is what gets refused.
    const QList<QStringList> lines = {
        {QStringLiteral("paste-rows"), table, QStringLiteral("items")},
        {QStringLiteral("paste-rows"), table, QStringLiteral("items"), QStringLiteral("--at"),
         QStringLiteral("start")},
        {QStringLiteral("paste-rows"), table, QStringLiteral("items"), QStringLiteral("--at"),
         QStringLiteral("end"), QStringLiteral("--before"), QStringLiteral("1")},
        {QStringLiteral("paste-rows"), table, QStringLiteral("items"), QStringLiteral("--before"),
         QStringLiteral("x")},
        {QStringLiteral("fill"), table, QStringLiteral("items"), QStringLiteral("Price"),
         QStringLiteral("--base"), QStringLiteral("1"), QStringLiteral("--step"), QStringLiteral("1")},
        {QStringLiteral("fill"), table, QStringLiteral("items"), QStringLiteral("Price"),
         QStringLiteral("--filter"), QString(), QStringLiteral("--base"), QStringLiteral("1.5"),
         QStringLiteral("--step"), QStringLiteral("1")},
        {QStringLiteral("renumber"), table, QStringLiteral("extra")},
        {QStringLiteral("renumber"), table, QStringLiteral("--no-backup"), QStringLiteral("--no-backup")},
    };
    for (const QStringList &args : lines) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_TRUE(cli(args).failedCleanly(2));
    }
    // None of the refused pastes may have added a row.
    EXPECT_EQ(itemsIn(table).size(), 4);
}
