// The server reload: commands, titles from Config.ini, editions in order, edits written first or nothing sent
#include "server/ServerReload.h"

#include "database/Database.h"
#include "database/TableDescriptor.h"
#include "server/ServerConsole.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace vellora;
using vellora::test::RawDatabase;

namespace {

// A console that records every try and accepts the one titled as told.
class RecordingConsole : public ServerConsole
{
public:
    // True by default, so a test reaches sendCommand() without setting anything.
    bool reachable = true;
    // Compared whole with searchPattern, so a test picks the edition that answers by giving its
    // exact title; a value that matches neither edition makes both tries fail.
    QString acceptedPattern;
    // Holds refused tries as well as the accepted one, while sent gets a command only on a match.
    // Comparing the two shows how far the search went and whether anything was delivered.
    QList<ServerWindowTitles> tries;
    QStringList programs;
    QList<int> sent;

    bool canSend() const override { return reachable; }
    bool sendCommand(const ServerWindowTitles &titles, const QString &serverProgram, int command) override
    {
        // Recorded before the title is compared: returning false first would hide the refused
        // tries that the tests count.
        tries.append(titles);
        programs.append(serverProgram);
        if (titles.searchPattern != acceptedPattern)
            return false;
        sent.append(command);
        return true;
    }
};

// Opening with WriteOnly truncates, so a second call in a test replaces the config from SetUp().
// The bytes are GBK, so the Chinese titles expected below come out right only if the reader
// decodes them as GBK. The function returns void because ASSERT_TRUE needs that, and a failed
// assert leaves only this helper, not the calling test.
void writeConfig(const QString &versionDir, const QString &text)
{
    QDir().mkpath(versionDir);
    QFile file(QDir(versionDir).filePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringEncoder gbk("GBK");
    file.write(gbk.encode(text));
}

class ServerReloadTest : public ::testing::Test
{
protected:
    // Members are built in the order declared, and each path uses the one above it, so this order
    // must stay. Destruction runs backwards: database goes before dir removes the folder.
    QTemporaryDir dir;
    QString version = dir.filePath(QStringLiteral("MirServer"));
    QString dbFolder = version + QStringLiteral("/Mud2/DB/");
    QString dbPath = dbFolder + QStringLiteral("GeeM2.db");
    Database database;
    TableDescriptor descriptor;

    // Leaves a config and a database file with one row per table, but does not open the fixture's
    // database. A test that needs pending edits calls open() first; one that only looks at titles
    // or commands can do without.
    void SetUp() override
    {
        writeConfig(version,
                    QStringLiteral("[GameConf]\r\nGameName=测试服\r\nGameDirectory=D:\\MirServer\\\r\n"));
        QDir().mkpath(dbFolder);
        RawDatabase db(dbPath);
        db.exec(QStringLiteral(
            "CREATE TABLE StdItems(Idx INTEGER, Name TEXT(30)); INSERT INTO StdItems VALUES(0,'木剑');"
            "CREATE TABLE Monster(Name TEXT(30), Lvl INTEGER); INSERT INTO Monster VALUES('鸡',1);"
            "CREATE TABLE Magic(MagID INTEGER, MagName TEXT(30)); INSERT INTO Magic VALUES(1,'火球术');"));
    }

    // The table and file names must match what SetUp() created. The tests then address the tables
    // by number: 0 is StdItems, 1 is Monster, 2 is Magic.
    void open()
    {
        AppSettings settings;
        settings.itemTable = QStringLiteral("StdItems");
        settings.monsterTable = QStringLiteral("Monster");
        settings.magicTable = QStringLiteral("Magic");
        settings.sqliteDbName = QStringLiteral("GeeM2.db");
        database.open(2, dbFolder, settings, descriptor);
    }

    // Renames the first row of a table in the dataset (a pending edit).
    void editName(int table, const QString &field, const QString &name)
    {
        Dataset &t = database.table(table);
        t.first();
        t.setText(field, name);
        // Posting keeps the edit in the dataset only; the file still holds the old name until
        // reloadServerTable() writes it. The assert below makes sure there is something to write,
        // or the tests about writing would prove nothing.
        t.post();
        ASSERT_TRUE(t.hasPendingChanges());
    }
};

TEST(ServerReloadCommands, EachTableHasItsCommand)
{
    // The numbers do not follow the table order: Monster (1) takes 6 and Magic (2) takes 5. A
    // number that is no table, such as 3, gives 0.
    EXPECT_EQ(reloadCommandNumber(0), 4);
    EXPECT_EQ(reloadCommandNumber(1), 6);
    EXPECT_EQ(reloadCommandNumber(2), 5);
    EXPECT_EQ(reloadCommandNumber(3), 0);
}

TEST_F(ServerReloadTest, TitlesComeFromConfigIniForBothEditionsInOrder)
{
    // A directory box holding the database folder stands for its version folder.
    for (const QString &given : {version, dbFolder}) {
        const QList<ServerWindowTitles> titles = serverWindowTitlesFor(given);
        ASSERT_EQ(titles.size(), 2);
        // The search pattern is the game name, a space and the edition mark. The console titles
        // differ in more than the engine name: the first joins the game name with a hyphen, the
        // second with a space.
        EXPECT_EQ(titles[0].searchPattern, QStringLiteral("测试服 [无限版]"));
        EXPECT_EQ(titles[0].consoleTitle, QStringLiteral("GeeM2引擎控制台-测试服 [D:\\MirServer\\]"));
        EXPECT_EQ(titles[1].searchPattern, QStringLiteral("测试服 [商业版]"));
        EXPECT_EQ(titles[1].consoleTitle, QStringLiteral("GameOfMir引擎控制台 测试服 [D:\\MirServer\\]"));
    }
    EXPECT_EQ(serverProgramPath(dbFolder),
              QDir::toNativeSeparators(QDir::cleanPath(version + QStringLiteral("/Mir200/M2Server.exe"))));
}

TEST(ServerReloadFolders, TheDatabaseSubPathStandsForItsVersionFolder)
{
    // The Mud2/DB ending is cut whatever its letter case and with or without the last slash, and
    // what remains keeps its slash. It must match whole folder names, so Mud2/DBX stays, and a
    // path without the ending comes back unchanged.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/srv/MirServer/Mud2/DB/"), QStringLiteral("/srv/MirServer/")},
        {QStringLiteral("/srv/MirServer/mud2/db/"), QStringLiteral("/srv/MirServer/")},
        {QStringLiteral("/srv/MirServer/Mud2/DB"), QStringLiteral("/srv/MirServer/")},
        {QStringLiteral("/srv/MirServer"), QStringLiteral("/srv/MirServer")},
        {QStringLiteral("/srv/MirServer/Mud2/DBX/"), QStringLiteral("/srv/MirServer/Mud2/DBX/")},
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(QDir::fromNativeSeparators(versionFolderOf(given)), expected) << given.toStdString();
}

TEST_F(ServerReloadTest, AConfigWithoutGameNameGivesTheBareMarks)
{
    // Replaces the config from SetUp() with one lacking both GameName and GameDirectory. Both read
    // as empty, so the pattern starts with the space before the mark and the brackets hold
    // nothing.
    writeConfig(version, QStringLiteral("[GameConf]\r\nDBName=HeroDB\r\n"));
    const QList<ServerWindowTitles> titles = serverWindowTitlesFor(version);
    EXPECT_EQ(titles[0].searchPattern, QStringLiteral(" [无限版]"));
    EXPECT_EQ(titles[0].consoleTitle, QStringLiteral("GeeM2引擎控制台- []"));
}

TEST_F(ServerReloadTest, EditionsAreTriedInOrderUntilOneIsFound)
{
    struct Case
    {
        QString accepted;
        int table;
        ReloadOutcome outcome;
        int tries;
        QList<int> sent;
    };
    // In the second row the first edition is tried and refused, the other accepts, so there are
    // two tries and Monster's command 6 is sent once. In the last row neither title matches: two
    // tries, nothing sent.
    const Case cases[] = {
        {QStringLiteral("测试服 [无限版]"), 0, ReloadOutcome::Sent, 1, {4}},
        {QStringLiteral("测试服 [商业版]"), 1, ReloadOutcome::Sent, 2, {6}},
        {QStringLiteral("测试服 [商业版]"), 2, ReloadOutcome::Sent, 2, {5}},
        {QString(), 0, ReloadOutcome::NotFound, 2, {}},
    };
    for (const Case &c : cases) {
        // A new console for each case, so that the counts start from zero.
        RecordingConsole console;
        console.acceptedPattern = c.accepted;
        EXPECT_EQ(sendReloadCommand(console, version, c.table), c.outcome) << c.accepted.toStdString();
        EXPECT_EQ(console.tries.size(), c.tries);
        EXPECT_EQ(console.sent, c.sent);
        for (const QString &program : console.programs)
            EXPECT_TRUE(program.endsWith(QDir::toNativeSeparators(QStringLiteral("Mir200/M2Server.exe"))));
    }
}

TEST_F(ServerReloadTest, AFailedWriteNamesTheTableAndSendsNothing)
{
    // The dataset must be loaded before the outside change, so that it still remembers 木剑 when the
    // file already says 别的剑. Opened later, it would see the new name and there would be no
    // conflict.
    open();
    editName(0, QStringLiteral("Name"), QStringLiteral("铁剑"));
    // Another program changes the row meanwhile: the write is refused.
    RawDatabase(dbPath).exec(QStringLiteral("UPDATE StdItems SET Name='别的剑'"));
    RecordingConsole console;
    console.acceptedPattern = QStringLiteral("测试服 [无限版]");
    const ReloadReport report = reloadServerTable(&database, console, version, 0, true);
    EXPECT_EQ(report.outcome, ReloadOutcome::ApplyFailed);
    EXPECT_TRUE(report.text.startsWith(QStringLiteral("物品数据库的修改未能保存，未通知M2加载：")))
        << report.text.toStdString();
    // Longer than the heading with its line break, so the reason for the refusal must follow it.
    EXPECT_GT(report.text.size(), QStringLiteral("物品数据库的修改未能保存，未通知M2加载：\r\n").size());
    // Not even a search for the window was made: the write comes before the first try.
    EXPECT_TRUE(console.tries.isEmpty());
    EXPECT_TRUE(database.table(0).hasPendingChanges()); // nothing lost
}

TEST_F(ServerReloadTest, EditsAreWrittenThenTheCommandSent)
{
    open();
    editName(0, QStringLiteral("Name"), QStringLiteral("铁剑"));
    // The first pass writes the edit; the second has nothing left to write and must still send the
    // command. Only the announcing pass gives a success text.
    for (const bool announce : {false, true}) {
        RecordingConsole console;
        console.acceptedPattern = QStringLiteral("测试服 [无限版]");
        const ReloadReport report = reloadServerTable(&database, console, version, 0, announce);
        EXPECT_EQ(report.outcome, ReloadOutcome::Sent);
        EXPECT_EQ(report.text, announce ? QStringLiteral("加载物品数据库成功！") : QString());
        EXPECT_EQ(console.sent, QList<int>{4});
    }
    // Read through a separate connection, so it proves the name reached the file and not just the
    // dataset.
    EXPECT_EQ(RawDatabase(dbPath).rows(QStringLiteral("SELECT Name FROM StdItems")),
              QStringList{QStringLiteral("铁剑")});
}

TEST_F(ServerReloadTest, AnotherTablesFailureIsReportedButDoesNotStopTheReload)
{
    open();
    editName(1, QStringLiteral("Name"), QStringLiteral("鸭"));
    // The pending edit touches Name but the outside change touches Lvl, and the write is still
    // refused: a change to a column that was not edited counts as a conflict too.
    RawDatabase(dbPath).exec(QStringLiteral("UPDATE Monster SET Lvl=2"));
    RecordingConsole console;
    console.acceptedPattern = QStringLiteral("测试服 [无限版]");
    const ReloadReport report = reloadServerTable(&database, console, version, 0, false);
    EXPECT_EQ(report.outcome, ReloadOutcome::Sent);
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(report.otherFailures.size(), 1);
    EXPECT_EQ(report.otherFailures[0].table, 1);
}

TEST_F(ServerReloadTest, OffWindowsTheEditsAreSavedAndThePlainMessageGiven)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows reaches the server window";
#endif
    open();
    editName(2, QStringLiteral("MagName"), QStringLiteral("冰咆哮"));
    const std::unique_ptr<ServerConsole> console = systemServerConsole();
    EXPECT_FALSE(console->canSend());
    // The edit is written although no command can go out, so a console that cannot send must not
    // end the reload before the write. The outcome is CannotSend, not NotFound, and the text must
    // not claim that M2 is not running.
    const ReloadReport report = reloadServerTable(&database, *console, version, 2, true);
    EXPECT_EQ(report.outcome, ReloadOutcome::CannotSend);
    EXPECT_EQ(report.text, reloadNeedsWindowsText());
    EXPECT_TRUE(report.text.contains(QStringLiteral("Windows")));
    EXPECT_TRUE(report.text.contains(QStringLiteral("已保存")));
    EXPECT_FALSE(report.text.contains(QStringLiteral("M2未启动")));
    EXPECT_EQ(RawDatabase(dbPath).rows(QStringLiteral("SELECT MagName FROM Magic")),
              QStringList{QStringLiteral("冰咆哮")});
}

TEST_F(ServerReloadTest, WithoutAnOpenDatabaseOnlyTheCommandGoes)
{
    RecordingConsole console;
    console.acceptedPattern = QStringLiteral("测试服 [商业版]");
    // With a null database the write step is skipped, and the titles still come from the config
    // that SetUp() wrote. Table 1 gives command 6, accepted on the second edition.
    const ReloadReport report = reloadServerTable(nullptr, console, version, 1, false);
    EXPECT_EQ(report.outcome, ReloadOutcome::Sent);
    EXPECT_EQ(console.sent, QList<int>{6});
}

} // namespace
