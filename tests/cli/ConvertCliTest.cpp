// Tests of vellora-cli convert and reorder as processes, on the demo server folder.
#include "support/CliProcess.h"
#include "support/FolderSnapshot.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

using namespace vellora::test;

namespace {

QStringList outLines(const CliRun &run)
{
    return QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The entries `history` lists, after its first line (the database whose history it is).
QStringList historyEntries(const CliRun &run)
{
    QStringList lines = outLines(run);
    EXPECT_TRUE(!lines.isEmpty() && lines.first().startsWith(QStringLiteral("database\t"))) << run.out.toStdString();
    // The check above does not stop the test, and removeFirst needs a list that is not empty.
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

// The tests build paths with forward slashes while the tool prints them with the platform's
// separator, so expected paths go through here first.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

constexpr int kCodePageAt = 0x6A; // in the data header of a Paradox table

// The code page a Paradox table's header names, read from its bytes; -1 when it cannot be read.
int codePageOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The field is two bytes wide, so reading 0x6A + 2 = 108 bytes just reaches its end; a shorter
    // file gives fewer bytes and then -1.
    const QByteArray header = file.read(kCodePageAt + 2);
    return header.size() == kCodePageAt + 2 ? qFromLittleEndian<quint16>(header.constData() + kCodePageAt)
                                            : -1;
}

// Changes two bytes in place: 949 is 0x03B5 and is stored low byte first, as B5 03. A failed
// ASSERT leaves only this helper, not the test that called it.
void setCodePage(const QString &path, quint16 codePage)
{
    QFile file(path);
    // ReadWrite keeps the rest of the table, where WriteOnly would empty the file first.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    char bytes[2];
    qToLittleEndian(codePage, bytes);
    ASSERT_TRUE(file.seek(kCodePageAt));
    ASSERT_EQ(file.write(bytes, 2), 2);
}

// Pairs a table file with the word the fields command takes for it. The order matters:
// paradoxFields and codePages in the round trip are read by the same index.
const char *const kParadoxTables[][2] = {
    {"StdItems.DB", "items"}, {"Monster.DB", "monsters"}, {"Magic.DB", "skills"}};

} // namespace

// Converts the demo's SQLite database to Paradox over existing tables, then converts those tables
// to a new SQLite database in a second folder and compares it with the demo's. The field listings,
// which the later steps compare against, have to be collected before the tables are replaced.
TEST(ConvertCliTest, ConvertsBothWaysWithTheExactLinesAndEveryValueKept)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("MirServer"));
    ASSERT_EQ(cli({QStringLiteral("make-demo"), server}).code, 0);
    const QString db = server + QStringLiteral("/Mud2/DB");
    // The monster table in another code page than the others; each keeps its own.
    setCodePage(db + QStringLiteral("/Monster.DB"), 949);
    QStringList paradoxFields;
    for (const auto &table : kParadoxTables) {
        const CliRun fields =
            cli({QStringLiteral("fields"), db + u'/' + QLatin1String(table[0]), QLatin1String(table[1])});
        ASSERT_EQ(fields.code, 0) << fields.errText().toStdString();
        paradoxFields.append(QString::fromUtf8(fields.out));
    }
    // Checks the start of one listing in full, so that the later comparison of the item listings
    // cannot pass by matching two empty outputs.
    ASSERT_TRUE(
        paradoxFields[0].startsWith(QStringLiteral("Idx\t长整型\t0\nName\t文本型\t30\nStdMode\t短整型\t0\n")))
        << paradoxFields[0].toStdString();

    // The demo folder has Paradox tables beside its SQLite database: they are not replaced unasked.
    const auto before = folderSnapshot(dir.path());
    // Without --replace the existing tables block the conversion with exit code 1, and the
    // snapshot shows that the attempt left the folder as it was.
    const CliRun refused = cli({QStringLiteral("convert"), server, QStringLiteral("--to"), QStringLiteral("paradox")});
    EXPECT_TRUE(refused.failedCleanly(1)) << refused.errText().toStdString();
    EXPECT_TRUE(refused.errText().contains(QStringLiteral("目标已存在"))) << refused.errText().toStdString();
    EXPECT_EQ(folderSnapshot(dir.path()), before);

    QStringList counts;
    int values = 0;
    {
        // The counts come straight from the source database, so the tool's report is measured
        // against a second reader. The block ends this reader's life before the conversion runs.
        RawDatabase demo(db + QStringLiteral("/GeeM2.db"));
        for (const char *table : {"StdItems", "Monster", "Magic"}) {
            const int rows = demo.rows(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).value(0).toInt();
            const int columns =
                demo.rows(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1')").arg(QLatin1String(table))).value(0).toInt();
            counts.append(QStringLiteral("converted: %1\t%2").arg(QLatin1String(table)).arg(rows));
            // The verified total counts cells, not rows: a table of 10 rows and 4 columns adds 40.
            values += rows * columns;
        }
    }
    // --no-backup does not cover the tables being replaced: a replaced-backup line is still
    // expected on the error output below.
    const CliRun toParadox = cli({QStringLiteral("convert"), server, QStringLiteral("--to"), QStringLiteral("paradox"),
                                  QStringLiteral("--replace"), QStringLiteral("--no-backup")});
    ASSERT_EQ(toParadox.code, 0) << toParadox.errText().toStdString();
    // The history of the folder's Paradox tables lists each converted table.
    const CliRun history = cli({QStringLiteral("history"), server, QStringLiteral("--mode"), QStringLiteral("paradox")});
    EXPECT_EQ(outLines(history).filter(QStringLiteral("数据库转换：由SQLite数据库转为BDE数据库")).size(), 3)
        << history.out.toStdString();
    QStringList expected = counts;
    expected << QStringLiteral("verified: %1 values").arg(values)
             << QStringLiteral("path: ") + native(db + QStringLiteral("/StdItems.DB"))
             << QStringLiteral("path: ") + native(db + QStringLiteral("/Monster.DB"))
             << QStringLiteral("path: ") + native(db + QStringLiteral("/Magic.DB")) << QStringLiteral("config: UseSqliteDB=0");
    EXPECT_EQ(outLines(toParadox), expected);
    EXPECT_TRUE(toParadox.errText().contains(QStringLiteral("replaced-backup: "))) << toParadox.errText().toStdString();
    // The replaced tables keep every field's type and their own code page.
    const int codePages[] = {936, 949, 936};
    for (int t = 0; t < 3; ++t) {
        const QString path = db + u'/' + QLatin1String(kParadoxTables[t][0]);
        const CliRun fields = cli({QStringLiteral("fields"), path, QLatin1String(kParadoxTables[t][1])});
        EXPECT_EQ(QString::fromUtf8(fields.out), paradoxFields[t]) << kParadoxTables[t][0];
        EXPECT_EQ(codePageOf(path), codePages[t]) << kParadoxTables[t][0];
    }

    // Back again from a folder that holds only those Paradox tables.
    const QString paradoxServer = dir.filePath(QStringLiteral("ParadoxServer"));
    QDir().mkpath(paradoxServer + QStringLiteral("/Mud2/DB"));
    // No SQLite file is copied, so this conversion has nothing to replace and runs without
    // --replace.
    for (const char *name : {"StdItems.DB", "Monster.DB", "Magic.DB"})
        ASSERT_TRUE(QFile::copy(db + u'/' + QLatin1String(name), paradoxServer + QStringLiteral("/Mud2/DB/") + QLatin1String(name)));
    const CliRun toSqlite = cli({QStringLiteral("convert"), paradoxServer, QStringLiteral("--to"), QStringLiteral("sqlite"),
                                 QStringLiteral("--no-backup")});
    ASSERT_EQ(toSqlite.code, 0) << toSqlite.errText().toStdString();
    const QString newDb = paradoxServer + QStringLiteral("/Mud2/DB/GeeM2.db");
    expected = counts;
    // Towards SQLite there are two configuration lines, the switch and the database path; towards
    // Paradox there was only the switch.
    expected << QStringLiteral("verified: %1 values").arg(values) << QStringLiteral("path: ") + native(newDb)
             << QStringLiteral("config: UseSqliteDB=1") << QStringLiteral("config: SqliteDBName=") + native(newDb);
    EXPECT_EQ(outLines(toSqlite), expected);

    // sqlite3 reads the same values, declared as the demo declares them, as the demo database holds.
    RawDatabase demo(db + QStringLiteral("/GeeM2.db"));
    RawDatabase again(newDb);
    for (const char *table : {"StdItems", "Monster", "Magic"}) {
        // The new StdItems rows are expected in Idx order, those of the other two tables in the
        // order of the demo's rowid. The new table is read by its own rowid, so the row order is
        // tested along with the values.
        const QString order = QLatin1String(table) == QLatin1String("StdItems") ? QStringLiteral("Idx") : QStringLiteral("rowid");
        // Each result row comes back as text with | between the columns, for example Name|TEXT,
        // which the section calls below take apart.
        const QString columns = QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(QLatin1String(table));
        EXPECT_EQ(again.rows(columns), demo.rows(columns)) << table;
        // Paradox keeps an empty text as null, and says so; every other value is the demo's own.
        QStringList selected;
        for (const QString &column : demo.rows(columns)) {
            const QString name = column.section(u'|', 0, 0);
            // A column declared TEXT is read from the demo as nullif(Name,''), which turns '' into
            // null and leaves other texts alone; columns of other types are selected by name.
            selected.append(column.section(u'|', 1).startsWith(QStringLiteral("TEXT")) ? QStringLiteral("nullif(%1,'')").arg(name)
                                                                                       : name);
        }
        EXPECT_EQ(again.rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table))),
                  demo.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(selected.join(u','), QLatin1String(table), order)))
            << table;
    }
}

TEST(ConvertCliTest, WrongCommandLinesAndAccessTargetsAreRefused)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("MirServer"));
    ASSERT_EQ(cli({QStringLiteral("make-demo"), server}).code, 0);
    const auto before = folderSnapshot(dir.path());
    // Exit code 2 answers a command line that cannot be understood, here a missing or unknown
    // target; a known target that cannot be carried out gives 1, as access and the folder's own
    // format do below.
    EXPECT_TRUE(cli({QStringLiteral("convert"), server}).failedCleanly(2));
    EXPECT_TRUE(cli({QStringLiteral("convert"), server, QStringLiteral("--to"), QStringLiteral("excel")}).failedCleanly(2));
    const CliRun access = cli({QStringLiteral("convert"), server, QStringLiteral("--to"), QStringLiteral("access")});
    EXPECT_TRUE(access.failedCleanly(1)) << access.errText().toStdString();
    EXPECT_TRUE(access.errText().contains(QStringLiteral("Access"))) << access.errText().toStdString();
    const CliRun same = cli({QStringLiteral("convert"), server, QStringLiteral("--to"), QStringLiteral("sqlite")});
    EXPECT_TRUE(same.failedCleanly(1)) << same.errText().toStdString();
    // One snapshot serves all four refusals, so it also shows that none of them changed the
    // folder.
    EXPECT_EQ(folderSnapshot(dir.path()), before);
}

TEST(ReorderCliTest, AppliesAFieldOrderAfterABackupAndRefusesAnIncompleteOne)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("MirServer"));
    ASSERT_EQ(cli({QStringLiteral("make-demo"), server}).code, 0);
    const QString db = server + QStringLiteral("/Mud2/DB/GeeM2.db");
    QStringList fields;
    QStringList rowsBefore;
    {
        RawDatabase demo(db);
        fields = demo.rows(QStringLiteral("SELECT name FROM pragma_table_info('Magic')"));
        // Names the columns in their first order and includes rowid, so the same query gives the
        // same text before and after the reorder as long as no row changed.
        rowsBefore = demo.rows(QStringLiteral("SELECT rowid, %1 FROM Magic").arg(fields.join(u',')));
    }
    // Two fields would not do: A,B becomes B,A by the move and A,B again by the swap, which is no
    // new order.
    ASSERT_GE(fields.size(), 3);

    QStringList missing = fields.mid(1);
    const auto before = folderSnapshot(dir.path());
    const CliRun incomplete = cli({QStringLiteral("reorder"), server, QStringLiteral("skills"), missing.join(u',')});
    EXPECT_TRUE(incomplete.failedCleanly(1)) << incomplete.errText().toStdString();
    EXPECT_TRUE(incomplete.errText().contains(fields[0])) << incomplete.errText().toStdString();
    EXPECT_EQ(folderSnapshot(dir.path()), before);

    QStringList order = fields;
    // With three fields A,B,C the move gives B,C,A and the swap then gives C,B,A.
    order.move(0, order.size() - 1);
    order.swapItemsAt(0, 1);
    const CliRun run = cli({QStringLiteral("reorder"), server, QStringLiteral("skills"), order.join(u',')});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    const QStringList lines = outLines(run);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("reordered: Magic"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("backup: ")) && lines[1].contains(QStringLiteral("转换_"))) << lines[1].toStdString();
    RawDatabase after(db);
    EXPECT_EQ(after.rows(QStringLiteral("SELECT name FROM pragma_table_info('Magic')")), order);
    EXPECT_EQ(after.rows(QStringLiteral("SELECT rowid, %1 FROM Magic").arg(fields.join(u','))), rowsBefore);

    // The history lists the new order; undo takes it back to the old one, every row as it was.
    const CliRun history = cli({QStringLiteral("history"), server});
    ASSERT_EQ(history.code, 0) << history.errText().toStdString();
    const QStringList entries = historyEntries(history);
    ASSERT_FALSE(entries.isEmpty());
    // The reorder is expected at the top of the list, and its last three tab-separated columns are
    // the table, the command and the action.
    EXPECT_TRUE(entries.first().endsWith(QStringLiteral("\tskills\t命令行 reorder\t调整字段顺序")))
        << entries.first().toStdString();
    const CliRun undo = cli({QStringLiteral("undo"), server});
    ASSERT_EQ(undo.code, 0) << undo.errText().toStdString();
    // The undo line names the entry by its first column, so the expected text is built from the
    // history output instead of a fixed value.
    EXPECT_EQ(
        outLines(undo),
        QStringList{QStringLiteral("undone: %1 调整字段顺序").arg(entries.first().section(u'\t', 0, 0))});
    RawDatabase undone(db);
    EXPECT_EQ(undone.rows(QStringLiteral("SELECT name FROM pragma_table_info('Magic')")), fields);
    EXPECT_EQ(undone.rows(QStringLiteral("SELECT rowid, %1 FROM Magic").arg(fields.join(u','))), rowsBefore);
}
