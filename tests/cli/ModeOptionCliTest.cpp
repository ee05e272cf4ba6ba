// vellora-cli --mode on a version directory (the database of that mode, or a refusal) and --settings taken
// by every data command, run as a process on the demo server.
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vellora::test;

static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class ModeOptionCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const CliRun made = cli({u("make-demo"), root()});
        ASSERT_EQ(made.code, 0) << made.errText().toStdString();
    }
    // The demo server: Config.ini names the SQLite file Mud2/DB/GeeM2.db; the Paradox tables are beside it.
    QString root() const { return m_dir.filePath(u("MirServer")); }
    QString db(const char *name) const { return root() + u("/Mud2/DB/") + u(name); }
    // The items' prices by number, as the item table of one file holds them.
    static QString prices(const QString &file)
    {
        const CliRun run = cli({u("dump"), file, u("items"), u("--filter"), u("Idx < 3")});
        EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
        const int price = lines.value(0).split(u'\t').indexOf(u("Price"));
        QStringList out;
        for (const QString &line : lines.mid(1))
            out << line.split(u'\t').value(price);
        return out.join(u',');
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ModeOptionCliTest, TheModeAskedForIsTheDatabaseWorkedOn)
{
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(root() + u("/Mud2/DB")));
    const struct
    {
        QStringList mode;
        QString firstLines;
    } cases[] = {
        {{}, u("mode: sqlite\ndatabase: ") + QDir::toNativeSeparators(db("GeeM2.db")) + u("\n")},
        {{u("--mode"), u("sqlite")},
         u("mode: sqlite\ndatabase: ") + QDir::toNativeSeparators(db("GeeM2.db")) + u("\n")},
        // Config.ini names the SQLite file; the Paradox tables in its folder are what --mode paradox takes.
        {{u("--mode"), u("paradox")}, u("mode: paradox\ndatabase: ") + folder + u("\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode.join(u' ').toStdString());
        const CliRun run = cli(QStringList{u("info"), root()} + c.mode);
        ASSERT_EQ(run.code, 0) << run.errText().toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.out).startsWith(c.firstLines)) << run.out.toStdString();
    }

    // A change goes to the tables of the mode asked for, and only there.
    const QString sqlitePrices = prices(db("GeeM2.db"));
    const QByteArray sqliteBytes = readAll(db("GeeM2.db"));
    const CliRun filled = cli({u("fill"), root(), u("items"), u("Price"), u("--filter"), u("Idx < 3"),
                               u("--base"), u("900"), u("--step"), u("1"), u("--mode"), u("paradox")});
    ASSERT_EQ(filled.code, 0) << filled.errText().toStdString();
    EXPECT_EQ(filled.out, QByteArray("changed: 3\n"));
    EXPECT_EQ(prices(db("StdItems.DB")), u("900,901,902"));
    EXPECT_EQ(readAll(db("GeeM2.db")), sqliteBytes);
    EXPECT_EQ(prices(db("GeeM2.db")), sqlitePrices);
}

TEST_F(ModeOptionCliTest, AModeWithoutItsDatabaseIsRefusedAndNothingIsDone)
{
    // A file is of one mode: another one named is refused, its own taken.
    EXPECT_TRUE(cli({u("dump"), db("GeeM2.db"), u("items"), u("--mode"), u("paradox")}).failedCleanly(1));
    EXPECT_TRUE(cli({u("dump"), db("StdItems.DB"), u("items"), u("--mode"), u("sqlite")}).failedCleanly(1));
    EXPECT_EQ(cli({u("dump"), db("GeeM2.db"), u("items"), u("--mode"), u("sqlite")}).code, 0);
    EXPECT_EQ(cli({u("dump"), db("StdItems.DB"), u("items"), u("--mode"), u("paradox")}).code, 0);

    const QByteArray sqliteBytes = readAll(db("GeeM2.db"));
    const QStringList set = {u("set"), root(), u("items"), u("--filter"), u("Idx=1"), u("Price=5")};

    // No Access database anywhere in the server.
    CliRun run = cli(set + QStringList{u("--mode"), u("access")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(u("--mode access"))) << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(u("HeroDB.mdb"))) << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(u("sqlite"))) << "names the database there instead";

    // The Paradox tables gone, --mode paradox finds none; the SQLite database is not taken instead.
    for (const char *table : {"StdItems.DB", "Monster.DB", "Magic.DB"})
        ASSERT_TRUE(QFile::remove(db(table)));
    run = cli(set + QStringList{u("--mode"), u("paradox")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(u("--mode paradox"))) << run.errText().toStdString();
    EXPECT_TRUE(cli({u("info"), root(), u("--mode"), u("paradox")}).failedCleanly(1));
    EXPECT_EQ(readAll(db("GeeM2.db")), sqliteBytes);
}

TEST_F(ModeOptionCliTest, EveryDataCommandTakesTheSettingsFile)
{
    const QString rows = m_dir.filePath(u("rows.txt"));
    writeAll(rows, "1,x\n");
    const QString missing = m_dir.filePath(u("missing.reg"));
    const QString items = db("GeeM2.db");
    const QList<QStringList> commands = {
        {u("dump"), items, u("items")},
        {u("set"), items, u("items"), u("--filter"), u("Idx=1"), u("Price=5")},
        {u("info"), root()},
        {u("describe"), items, u("1")},
        {u("duplicates"), items, u("items")},
        {u("backup"), root()},
        {u("copy-rows"), items, u("items")},
        {u("paste-rows"), items, u("items"), u("--at"), u("end"), u("--from"), rows},
        {u("fill"), items, u("items"), u("Price"), u("--filter"), u("Idx=1"), u("--base"), u("1"),
         u("--step"), u("0")},
        {u("renumber"), items},
        {u("fields"), items, u("items")},
        {u("export"), items, u("items"), u("--out"), u("-")},
        {u("import"), items, u("items"), rows},
        {u("convert"), root(), u("--to"), u("paradox")},
        {u("reorder"), items, u("items"), u("Idx")},
        {u("add-field"), items, u("items"), u("Extra")},
        {u("drops"), u("check"), root()},
        {u("trigger"), u("show"), root(), u("1")},
        {u("trigger"), u("save"), root(), u("1"), u("--from"), rows},
        {u("history"), root()},
        {u("undo"), root()},
        {u("redo"), root()},
        {u("categories")},
        {u("kinds")},
    };
    const QByteArray before = readAll(items);
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        // Taken as an option (not a wrong command line), and a file named there must be there.
        const CliRun run = cli(command + QStringList{u("--settings"), missing});
        EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
        EXPECT_TRUE(run.errText().contains(u("not found"))) << run.errText().toStdString();
    }
    EXPECT_EQ(readAll(items), before);

    // The trigger commands with a settings file that is there.
    const QString settings = m_dir.filePath(u("vellora.reg"));
    writeAll(settings, u("Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vellora数据库编辑器4.0]\r\n"
                         "\"引擎类型\"=dword:00000001\r\n")
                           .toUtf8());
    const CliRun shown = cli({u("trigger"), u("show"), root(), u("1"), u("--settings"), settings});
    EXPECT_EQ(shown.code, 0) << shown.errText().toStdString();
    EXPECT_TRUE(shown.out.startsWith("[@StdModeFunc1]\n")) << shown.out.toStdString();
    writeAll(rows, shown.out + "SENDMSG 6 settings\n");
    const CliRun saved =
        cli({u("trigger"), u("save"), root(), u("1"), u("--from"), rows, u("--settings"), settings});
    EXPECT_EQ(saved.code, 0) << saved.errText().toStdString();
    EXPECT_EQ(saved.out, QByteArray("saved: 1\n"));
}
