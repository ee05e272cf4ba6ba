// vellora-cli import on SQLite and Paradox tables: its exact output, the replace mode, emptying the table,
// and failures that leave the files as they were, read back by independent readers.
#include "store/ParadoxTableStore.h"
#include "support/CliProcess.h"
#include "support/RawDatabase.h"
#include "values/DatasetConversion.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::test;

namespace {

// Runs the import command as its own process on small tables that each test builds in a temporary
// folder, then compares the printed counts and the table's contents with exact values. SQLite
// tables are made and read back through RawDatabase, Paradox tables through the program's own
// store functions. The usual path is to build a table, write an input file, run the import and
// read the table again; the failure tests also keep the earlier rows or bytes and expect them
// unchanged. Input numbers often differ on purpose from those the rows get, as the import numbers
// new rows itself.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps all files of one test in a temporary folder that Qt removes together with the fixture.
class ImportCliTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Items 0 木剑, 5 铁剑, 9 金创药(小): Idx, Name, StdMode, Price.
    QString sqliteItems()
    {
        const QString db = path(QStringLiteral("GeeM2.db"));
        RawDatabase raw(db);
        // The numbers 0, 5 and 9 leave gaps so that the next number (10) cannot be mistaken for
        // the row count (3) or for a filled gap (1).
        raw.exec(QStringLiteral(
            "CREATE TABLE StdItems (Idx INTEGER, Name TEXT(14), StdMode INTEGER, Price INTEGER)"));
        raw.exec(u("INSERT INTO StdItems VALUES (0, '木剑', 5, 100), (5, '铁剑', 5, 200), (9, '金创药(小)', "
                   "0, 50)"));
        raw.exec(QStringLiteral("CREATE TABLE Monster (Name TEXT(14), Race INTEGER)"));
        return db;
    }
    // Ordering by rowid puts newly added rows last. Each row comes back as one string with '|'
    // between the values and NULL written out, as the expected lists show.
    QStringList sqliteRows(const QString &db, const QString &table = QStringLiteral("StdItems"))
    {
        return RawDatabase(db).rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
    }

    // Makes rows numbered from 0 to count - 1; row 3 is 3, 物品3, 1, 3. The count also sets the
    // file's size, which the test with the size limit depends on.
    QString paradoxItems(int count)
    {
        const QString table = path(QStringLiteral("px/StdItems.DB"));
        // The px folder does not exist yet in the new temporary folder and has to be made before
        // the table file.
        QDir().mkpath(QFileInfo(table).absolutePath());
        // The order of the fields is also the order of the values in each row appended below.
        const FieldList fields = {
            {QStringLiteral("Idx"), FieldType::Int32, 0, QStringLiteral("I")},
            {QStringLiteral("Name"), FieldType::String, 14, QStringLiteral("A14")},
            {QStringLiteral("StdMode"), FieldType::Int16, 0, QStringLiteral("S")},
            {QStringLiteral("Price"), FieldType::Int32, 0, QStringLiteral("I")},
        };
        QList<RowValues> rows;
        for (int i = 0; i < count; ++i)
            rows.append({i, QStringLiteral("物品%1").arg(i), 1, i});
        createParadoxTable(table, fields, rows);
        return table;
    }
    QStringList paradoxRows(const QString &table)
    {
        QStringList rows;
        ParadoxTableStore store(table);
        // The callback adds to the local list by reference, so the rows must all have been
        // delivered by the time loadAll returns. Values are turned into text to compare them
        // without regard to their types.
        store.loadAll([&](qint64, RowValues &&values) {
            QStringList texts;
            for (const QVariant &value : values)
                texts.append(fieldValueText(value));
            rows.append(texts.join(u'|'));
        });
        return rows;
    }

    // The QFile closes when it goes out of scope, which flushes the bytes before the caller starts
    // the process that reads them. An existing file of that name is replaced.
    QString writeText(const QString &name, const QByteArray &bytes)
    {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ImportCliTest, PrintsTheCountsAndOneLinePerLogLine)
{
    const QString db = sqliteItems();
    // GBK, as the editor's own TXT export writes it.
    QStringEncoder gbk("GBK");
    // Six lines with one trait each: a header, a number (77) that is not kept, a text where
    // StdMode needs a number, a blank line, a line with semicolons and empty values at its end,
    // and a line with commas again. By then ';' is the separator in force, so "3,4,5" counts as
    // one single value.
    const QString file = writeText(QStringLiteral("items.txt"), gbk.encode(u("Idx,Name,StdMode,Price\r\n"
                                                                             "77,金创药 小,0,30\r\n"
                                                                             "1,Black,x,10\r\n"
                                                                             "\r\n"
                                                                             "2;乌木剑;5;;\r\n"
                                                                             "3,4,5\r\n")));
    const CliRun run = cli({QStringLiteral("import"), db, QStringLiteral("items"), file});
    EXPECT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), u("imported: 3\n"
                                            "skipped: 2\n"
                                            "errors: 2\n"
                                            "error: 第 3 行：物品名称：Black  字段名称:StdMode  失败内容：x\n"
                                            "error: 第 6 行：只有一个值（分隔符为“;”），未导入：3,4,5\n"));
    EXPECT_TRUE(run.err.isEmpty());
    // New rows continue from the highest number, 9, and get 10, 11 and 12 whatever the file says.
    // The value "x" and the empty Price both end up as NULL.
    EXPECT_EQ(sqliteRows(db),
              QStringList({u("0|木剑|5|100"), u("5|铁剑|5|200"), u("9|金创药(小)|0|50"),
                           u("10|金创药 小|0|30"), u("11|Black|NULL|10"), u("12|乌木剑|5|NULL")}));
}

TEST_F(ImportCliTest, AnExportImportsBackAsTheSameTableForEveryTableShape)
{
    // The numbers the database gives its rows (rowid, an ID that is the row id, an M_ID left by Access)
    // are no data fields: the export leaves them out and the import fills the fields after them.
    const struct
    {
        const char *shape;
        const char *create;
        const char *rows;
        const char *data; // the data columns, compared before and after
    } shapes[] = {
        {"rowid", "CREATE TABLE Monster (Name TEXT(14), Race INTEGER, Lvl INTEGER)",
         "('鸡', 1, 2), ('鹿', 3, 4), ('狼', 5, 6)", "Name, Race, Lvl"},
        {"ID", "CREATE TABLE Monster (ID INTEGER PRIMARY KEY, Name TEXT(14), Race INTEGER, Lvl INTEGER)",
         "(1, '鸡', 1, 2), (2, '鹿', 3, 4), (3, '狼', 5, 6)", "ID, Name, Race, Lvl"},
        {"M_ID", "CREATE TABLE Monster (Name TEXT(14), Race INTEGER, Lvl INTEGER, M_ID INTEGER)",
         "('鸡', 1, 2, 1), ('鹿', 3, 4, 2), ('狼', 5, 6, 3)", "Name, Race, Lvl"},
        {"ID first of the items",
         "CREATE TABLE StdItems (ID INTEGER PRIMARY KEY, Idx INTEGER, Name TEXT(14), StdMode INTEGER)",
         "(1, 0, '木剑', 5), (2, 1, '铁剑', 5), (3, 2, '乌木剑', 6)", "ID, Idx, Name, StdMode"},
    };
    // Each shape gets its own database file, since several of them create a table with the same
    // name.
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.shape);
        const QString db = path(QStringLiteral("shape-%1.db").arg(QString::fromUtf8(shape.shape)));
        // The CREATE text tells which kind of table the shape is; the table name and the kind
        // passed to the command must agree.
        const bool items = QString::fromUtf8(shape.create).contains(QStringLiteral("StdItems"));
        const QString table = items ? QStringLiteral("StdItems") : QStringLiteral("Monster");
        RawDatabase raw(db);
        raw.exec(QString::fromUtf8(shape.create));
        raw.exec(QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, QString::fromUtf8(shape.rows)));
        // Columns are named one by one instead of using *, because in the M_ID shape that column
        // is not part of what must survive the round trip. Where ID is the row id it is compared,
        // so the refilled table has to number from 1 again.
        const QString select =
            QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(QString::fromUtf8(shape.data), table);
        const QStringList before = RawDatabase(db).rows(select);

        const QString file = path(QStringLiteral("shape-%1.txt").arg(QString::fromUtf8(shape.shape)));
        const QString kind = items ? QStringLiteral("items") : QStringLiteral("monsters");
        const CliRun exported = cli({QStringLiteral("export"), db, kind, QStringLiteral("--mode"),
                                     QStringLiteral("all"), QStringLiteral("--out"), file});
        ASSERT_EQ(exported.code, 0) << exported.errText().toStdString();
        // Clearing first makes this a true round trip; without it the three rows would be added to
        // the three already there.
        const CliRun imported = cli({QStringLiteral("import"), db, kind, file, QStringLiteral("--clear")});
        ASSERT_EQ(imported.code, 0) << imported.errText().toStdString();
        // Nothing is skipped because the exported TXT has no header line.
        EXPECT_EQ(QString::fromUtf8(imported.out), QStringLiteral("imported: 3\nskipped: 0\nerrors: 0\n"));
        EXPECT_EQ(RawDatabase(db).rows(select), before);
    }
}

TEST_F(ImportCliTest, ReplaceReadsStandardInputAndKeepsTheNumbers)
{
    const QString db = sqliteItems();
    // A process of its own is used here because the input has to be fed through standard input,
    // which the "-" argument selects.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A settings path inherited from the developer's environment could otherwise influence the
    // run.
    environment.remove(QStringLiteral("VELLORA_SETTINGS"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLORA_CLI_PATH), {QStringLiteral("import"), db, QStringLiteral("StdItems"),
                                                     QStringLiteral("-"), QStringLiteral("--replace")});
    process.write(u("5,精铁剑,6,250\nabc,x\n40,新物品\n").toUtf8());
    // Sends end of input once the written bytes are out. Without it the command would go on
    // waiting for more, and the wait below, which has no time limit, would never return.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(-1));
    EXPECT_EQ(process.exitCode(), 0);
    // One input line for each outcome: 5 exists and is replaced, "abc" is no number and counts as
    // both skipped and error, and 40 matches no row and is imported as new.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              u("replaced: 1\n"
                "imported: 1\n"
                "skipped: 1\n"
                "errors: 1\n"
                "error: 第 2 行：编号“abc”不是数字，未替换：abc,x\n"));
    // The replaced row keeps its number 5 and its place. The row given as 40 gets the next free
    // number, 10, and the fields its line lacks are NULL.
    EXPECT_EQ(sqliteRows(db), QStringList({u("0|木剑|5|100"), u("5|精铁剑|6|250"), u("9|金创药(小)|0|50"),
                                           u("10|新物品|NULL|NULL")}));
}

TEST_F(ImportCliTest, ClearingWithAQuoteOrARefusedWriteLeavesTheTableAsItWas)
{
    const QString db = sqliteItems();
    const QStringList before = sqliteRows(db);
    // The first line is good and the second holds a double quote, which is enough to refuse the
    // whole clearing import: the good line is not written either.
    const QString quoted = writeText(QStringLiteral("q.txt"), u("1,新,1,1\n2,\"引\",1,1\n").toUtf8());
    CliRun run =
        cli({QStringLiteral("import"), db, QStringLiteral("items"), quoted, QStringLiteral("--clear")});
    EXPECT_EQ(run.code, 1);
    // Only the three count lines are compared; the wording of the error that follows them is left
    // open.
    EXPECT_EQ(QString::fromUtf8(run.out).section(u'\n', 0, 2), u("imported: 0\nskipped: 0\nerrors: 1"));
    EXPECT_TRUE(run.errText().contains(u("数据表未改动"))) << run.errText().toStdString();
    EXPECT_EQ(sqliteRows(db), before);

    // New numbers start from 0 in an emptied table, so 新 gets 0 and goes in, and 旧 gets 1 and sets
    // off the trigger. By then the old rows are deleted and one new row is written. RAISE(ABORT)
    // takes back only its own statement, so the import itself has to roll back the rest.
    RawDatabase(db).exec(QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON StdItems WHEN NEW.Idx = 1 "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QString plain = writeText(QStringLiteral("p.txt"), u("1,新,1,1\n2,旧,1,1\n").toUtf8());
    run = cli({QStringLiteral("import"), db, QStringLiteral("items"), plain, QStringLiteral("--clear")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << run.errText().toStdString();
    // The database's own message must reach the user.
    EXPECT_TRUE(run.errText().contains(QStringLiteral("refused")));
    EXPECT_EQ(sqliteRows(db), before);
}

#ifdef Q_OS_UNIX

TEST_F(ImportCliTest, ClearingAParadoxTableWhoseRewriteFailsLeavesItAsItWas)
{
    const QString table = paradoxItems(200);
    const QByteArray before = readAll(table);
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines.append(QStringLiteral("%1,新物品%1,2,%1").arg(i));
    const QString file = writeText(QStringLiteral("many.txt"), lines.join(u'\n').toUtf8());
    // The limit is the size of the present file with 200 rows, so rewriting it with 3000 rows must
    // run out of room part way.
    const CliRun run = cliWithFileSizeLimit(
        {QStringLiteral("import"), table, QStringLiteral("items"), file, QStringLiteral("--clear")},
        before.size());
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << run.errText().toStdString();
    // Comparing bytes is stricter than comparing rows: the file may not be rewritten at all, not
    // even with equal contents in another layout.
    EXPECT_EQ(readAll(table), before);

    // Without the limit the same run empties the table and fills it, numbered from 0.
    const CliRun done =
        cli({QStringLiteral("import"), table, QStringLiteral("items"), file, QStringLiteral("--clear")});
    EXPECT_EQ(done.out, "imported: 3000\nskipped: 0\nerrors: 0\n");
    const QStringList rows = paradoxRows(table);
    // Asserted because first and last below need a list that is not empty.
    ASSERT_EQ(rows.size(), 3000);
    EXPECT_EQ(rows.first(), u("0|新物品0|2|0"));
    EXPECT_EQ(rows.last(), u("2999|新物品2999|2|2999"));
}

#endif

TEST_F(ImportCliTest, WrongCommandLinesAndBackups)
{
    const QString db = sqliteItems();
    const QString file = writeText(QStringLiteral("m.txt"), u("鸡,1\n").toUtf8());
    // Monster has no number column by which a line could find its row, and --replace on it is a
    // wrong command line, not a failed import.
    EXPECT_TRUE(
        cli({QStringLiteral("import"), db, QStringLiteral("Monster"), file, QStringLiteral("--replace")})
            .failedCleanly(2));
    // Leaving out the input file is exit 2; naming one that does not exist, as in the next check,
    // is exit 1.
    EXPECT_TRUE(cli({QStringLiteral("import"), db, QStringLiteral("Monster")}).failedCleanly(2));
    EXPECT_TRUE(
        cli({QStringLiteral("import"), db, QStringLiteral("Monster"), path(QStringLiteral("none.txt"))})
            .failedCleanly(1));

    const CliRun run =
        cli({QStringLiteral("import"), db, QStringLiteral("Monster"), file, QStringLiteral("--backup")});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "imported: 1\nskipped: 0\nerrors: 0\n");
    // The backup's folder is reported on standard error, which leaves standard output with the
    // same three lines as a run without a backup.
    ASSERT_TRUE(run.errText().startsWith(QStringLiteral("backup: "))) << run.errText().toStdString();
    // "backup: " is 8 characters long; trimming removes the line break after the path.
    const QString folder = run.errText().mid(8).trimmed();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(u("导入_")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("GeeM2.db"))));
    // Exactly one row shows that the three refused commands above wrote nothing to the table.
    EXPECT_EQ(sqliteRows(db, QStringLiteral("Monster")), QStringList({u("鸡|1")}));
}
