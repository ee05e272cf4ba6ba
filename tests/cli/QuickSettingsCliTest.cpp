// Tests of vellora-cli quick and settings as processes: exact outputs, refusals that write nothing,
// and a running editor's store and the tool writing one settings file without losing each other's values.
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::test;

namespace {

// Each test gets its own temporary folder, with the settings file and the made-up server folders
// in it. The settings file does not exist until a test or the tool writes it.
class QuickSettingsCliTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString settings = dir.filePath(QStringLiteral("settings.reg"));

    // Adds --settings after the given arguments, so that the tool works on the test's file. The
    // cases therefore list just the words that come before it.
    CliRun run(QStringList args)
    {
        args << QStringLiteral("--settings") << settings;
        return cli(args);
    }
    QStringList lines(const CliRun &r) const
    {
        return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    }
    // Makes a folder that the tool accepts as a version folder: one with a Config.ini that names
    // the game. An empty gameName leaves the key there without a value. The file is closed when
    // the function returns, so it is complete before a tool process reads it.
    QString server(const QString &name, const QString &gameName)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        QFile file(QDir(path).filePath(QStringLiteral("Config.ini")));
        file.open(QIODevice::WriteOnly);
        // The game name has to be written in GBK, since the tests expect the tool to print the
        // Chinese names correctly from this file.
        QStringEncoder gbk("GBK");
        file.write(gbk.encode(QStringLiteral("[GameConf]\r\nGameName=%1\r\n").arg(gameName)));
        return path;
    }
    // Opens a new store for each call, so the result is what the file holds now and not what an
    // earlier store remembers.
    QString storedList()
    {
        return RegFileSettingsStore(settings).readString(keys::extensionKey, keys::quickVersions);
    }
};

} // namespace

TEST_F(QuickSettingsCliTest, QuickListAddAndRemove)
{
    const QString first = server(QStringLiteral("MirServer"), QStringLiteral("测试服"));
    const QString second = server(QStringLiteral("Mir2"), QStringLiteral("一 区"));
    const QString third = server(QStringLiteral("Mir3"), QString());

    // There is no settings file yet. That counts as an empty list, not as an error.
    EXPECT_EQ(run({QStringLiteral("quick"), QStringLiteral("list")}).out, QByteArray());

    CliRun added = run({QStringLiteral("quick"), QStringLiteral("add"), first});
    ASSERT_EQ(added.code, 0) << added.errText().toStdString();
    // The output line is position, folder and game name; the name was read from Config.ini, not
    // given on the command line.
    EXPECT_EQ(QString::fromUtf8(added.out), QStringLiteral("1\t%1\t测试服\n").arg(first));
    ASSERT_EQ(run({QStringLiteral("quick"), QStringLiteral("add"), second}).code, 0);
    ASSERT_EQ(run({QStringLiteral("quick"), QStringLiteral("add"), third}).code, 0);

    const CliRun listed = run({QStringLiteral("quick"), QStringLiteral("list")});
    EXPECT_EQ(QString::fromUtf8(listed.out),
              QStringLiteral("1\t%1\t测试服\n2\t%2\t一 区\n3\t%3\t\n").arg(first, second, third));
    // Stored form: folder|name, with * between the entries. The third server has no name but keeps
    // its |, so the parts can still be told apart.
    EXPECT_EQ(storedList(), QStringLiteral("%1|测试服*%2|一 区*%3|").arg(first, second, third));

    // Both positions refer to the list as it was before the call. If 1 were removed first and the
    // list counted anew, 3 would no longer exist. The arguments come as 3 1, but the removed
    // entries are printed in list order with their old positions.
    const CliRun removed =
        run({QStringLiteral("quick"), QStringLiteral("remove"), QStringLiteral("3"), QStringLiteral("1")});
    ASSERT_EQ(removed.code, 0) << removed.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(removed.out), QStringLiteral("1\t%1\t测试服\n3\t%2\t\n").arg(first, third));
    // The one entry left moves up from position 2 to 1.
    EXPECT_EQ(QString::fromUtf8(run({QStringLiteral("quick"), QStringLiteral("list")}).out),
              QStringLiteral("1\t%1\t一 区\n").arg(second));
    ASSERT_EQ(run({QStringLiteral("quick"), QStringLiteral("remove"), QStringLiteral("1")}).code, 0);
    // Removing the last entry leaves an empty value, with no separator in it.
    EXPECT_EQ(storedList(), QString());
}

TEST_F(QuickSettingsCliTest, QuickRefusalsWriteNothing)
{
    const QString first = server(QStringLiteral("MirServer"), QStringLiteral("测试服"));
    // The name contains *, which separates entries in the stored list. Stored as it is, this one
    // server would be read back as two entries.
    const QString starred = server(QStringLiteral("Mir2"), QStringLiteral("一区*二区"));
    // A folder that exists but has no Config.ini; it must get the same message as one that does
    // not exist.
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    ASSERT_EQ(run({QStringLiteral("quick"), QStringLiteral("add"), first}).code, 0);
    // One entry is stored before the bytes are taken, so a refusal that rewrote or emptied the
    // list would show.
    const QByteArray before = readAll(settings);

    struct Case
    {
        QStringList args;
        int code;
        // Given without the "vellora-cli: " prefix and the line end, which the check below adds.
        QString message; // empty: a usage line
    };
    // Exit code 1 is for a well-formed request that cannot be done, 2 for a wrong command line:
    // removing position 2 of a list of one gives 1, position 0 gives 2. The upper-case path and
    // the one with a slash at the end count as the folder already listed. Where file names are
    // case-sensitive the upper-case folder does not exist, so the check for duplicates has to come
    // before the one for the folder. "remove 1 2" must not remove entry 1 although that one
    // exists.
    const Case cases[] = {
        {{QStringLiteral("add"), first.toUpper()}, 1, QStringLiteral("该版本已添加")},
        {{QStringLiteral("add"), first + QStringLiteral("/")}, 1, QStringLiteral("该版本已添加")},
        {{QStringLiteral("add"), dir.filePath(QStringLiteral("empty"))},
         1,
         QStringLiteral("该目录可能非版本目录或者目录不存在！")},
        {{QStringLiteral("add"), dir.filePath(QStringLiteral("gone"))},
         1,
         QStringLiteral("该目录可能非版本目录或者目录不存在！")},
        {{QStringLiteral("add"), starred},
         1,
         QStringLiteral("版本名称中含有“*”或“|”，无法加入快速版本列表：一区*二区")},
        {{QStringLiteral("remove"), QStringLiteral("1"), QStringLiteral("2")},
         1,
         QStringLiteral("快速版本列表中没有第 2 项（共 1 项）")},
        {{QStringLiteral("remove"), QStringLiteral("0")}, 2, {}},
        {{QStringLiteral("remove"), QStringLiteral("one")}, 2, {}},
        {{QStringLiteral("remove")}, 2, {}},
        {{QStringLiteral("add")}, 2, {}},
        {{QStringLiteral("list"), QStringLiteral("x")}, 2, {}},
        {{QStringLiteral("sort")}, 2, {}},
        {{}, 2, {}},
    };
    for (const Case &c : cases) {
        const CliRun r = run(QStringList{QStringLiteral("quick")} + c.args);
        EXPECT_TRUE(r.failedCleanly(c.code))
            << c.args.join(u' ').toStdString() << ": " << r.errText().toStdString();
        if (!c.message.isEmpty())
            EXPECT_EQ(r.errText(), QStringLiteral("vellora-cli: ") + c.message + u'\n');
        else
            EXPECT_TRUE(r.errText().contains(QStringLiteral("(usage: vellora-cli quick")))
                << r.errText().toStdString();
        // Checked after each case, so a write is blamed on the command that made it.
        EXPECT_EQ(readAll(settings), before) << c.args.join(u' ').toStdString();
    }
}

TEST_F(QuickSettingsCliTest, SettingsShowAndSet)
{
    {
        // The store lives just for this block and is gone before the tool opens the file.
        RegFileSettingsStore store(settings);
        writeExtensionDefaults(store);
        writeDefaultSettings(store, QStringLiteral("4.2.3.15"));
    }
    const CliRun shown = run({QStringLiteral("settings"), QStringLiteral("show")});
    ASSERT_EQ(shown.code, 0) << shown.errText().toStdString();
    const QStringList before = lines(shown);
    // The extension defaults were written first, yet the listing opens with a main value and ends
    // with an extension one, 主界面宽度.
    EXPECT_EQ(before.first(), QStringLiteral("版本号=4.2.3.15"));
    EXPECT_EQ(before.at(1), QStringLiteral("引擎类型=0"));
    EXPECT_TRUE(before.contains(QStringLiteral("Access数据库名称=HeroDB.mdb")));
    EXPECT_EQ(before.last(), QStringLiteral("主界面宽度=1160"));
    EXPECT_EQ(before.size(), 56); // 版本号, the 50 other main values, the 5 extension defaults

    // Three of these values are not stored as given: the database path is cut to its file name,
    // the column width 0 becomes 100, and true becomes 1.
    const CliRun set = run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("引擎类型=2"),
                            QStringLiteral("Access数据库名称=D:\\MirServer\\Mud2\\DB\\Hero.mdb"),
                            QStringLiteral("备份时间=90"), QStringLiteral("名字字段宽度=0"),
                            QStringLiteral("M2加载不提示=true")});
    ASSERT_EQ(set.code, 0) << set.errText().toStdString();
    // The output shows the values as stored, in the order of the arguments, so a caller sees what
    // was changed.
    EXPECT_EQ(QString::fromUtf8(set.out),
              QStringLiteral("引擎类型=2\nAccess数据库名称=Hero.mdb\n备份时间=90\n名字字段宽度=100\n"
                             "M2加载不提示=1\n"));
    const QStringList after = lines(run({QStringLiteral("settings"), QStringLiteral("show")}));
    EXPECT_TRUE(after.contains(QStringLiteral("引擎类型=2")));
    EXPECT_TRUE(after.contains(QStringLiteral("Access数据库名称=Hero.mdb")));
    EXPECT_TRUE(after.contains(QStringLiteral("备份时间=90")));
    EXPECT_TRUE(after.contains(QStringLiteral("M2加载不提示=1")));
    // Stored with the types the editor reads.
    RegFileSettingsStore store(settings);
    // Reads the file through the editor's own code. A number stored as text, for example, could
    // look right in the listing and still not be read here.
    AppSettings read;
    EXPECT_TRUE(readAllSettings(store, read));
    EXPECT_EQ(read.engineType, 2);
    EXPECT_EQ(read.itemTable, QStringLiteral("Item"));
    EXPECT_EQ(read.backupSeconds, 90);
    EXPECT_EQ(read.nameColumnWidth, 100);
    EXPECT_TRUE(read.m2NoPrompt);
}

TEST_F(QuickSettingsCliTest, ARefusedSetLeavesTheFileByteForByte)
{
    {
        RegFileSettingsStore store(settings);
        writeDefaultSettings(store, QStringLiteral("4.2.3.15"));
    }
    const QByteArray before = readAll(settings);
    // In the first three lists 引擎类型=1 is valid by itself and stands before or after the bad value.
    // Whichever comes first, the valid one must not be written: all values are checked before the
    // first write.
    const QList<QStringList> refused = {
        {QStringLiteral("引擎类型=1"), QStringLiteral("备份时间=5")},
        {QStringLiteral("SQL数据库名称=.."), QStringLiteral("引擎类型=1")},
        {QStringLiteral("引擎类型=1"), QStringLiteral("没有这个=1")},
        {QStringLiteral("开启颜色下拉=yes")},
        {QStringLiteral("导出的模式=1")},
    };
    for (const QStringList &values : refused) {
        const CliRun r = run(QStringList{QStringLiteral("settings"), QStringLiteral("set")} + values);
        EXPECT_TRUE(r.failedCleanly(1))
            << values.join(u' ').toStdString() << ": " << r.errText().toStdString();
        EXPECT_EQ(readAll(settings), before) << values.join(u' ').toStdString();
    }
    // The message gives the limit: 5 is below the 10 seconds that a backup period needs.
    const CliRun first = run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("引擎类型=1"),
                              QStringLiteral("备份时间=5")});
    EXPECT_EQ(first.errText(), QStringLiteral("vellora-cli: 备份周期不能少于10秒\n"));
    // Malformed command lines end with 2: no value to set, a name without =, a word too many, an
    // unknown subcommand.
    for (const QStringList &wrong : QList<QStringList>{{QStringLiteral("set")},
                                                       {QStringLiteral("set"), QStringLiteral("引擎类型")},
                                                       {QStringLiteral("show"), QStringLiteral("x")},
                                                       {QStringLiteral("list")}}) {
        const CliRun r = run(QStringList{QStringLiteral("settings")} + wrong);
        EXPECT_TRUE(r.failedCleanly(2))
            << wrong.join(u' ').toStdString() << ": " << r.errText().toStdString();
        EXPECT_EQ(readAll(settings), before);
    }
}

TEST_F(QuickSettingsCliTest, AnUnreadableSettingsFileIsRefusedAndLeftAlone)
{
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content has no registry file header. Treating it as an empty store would let the next
    // write replace a file that is not ours.
    file.write("this is no registry file\n");
    file.close();
    // Reading commands are refused too, instead of showing an empty list or no settings.
    for (const QStringList &args :
         QList<QStringList>{{QStringLiteral("settings"), QStringLiteral("show")},
                            {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("引擎类型=1")},
                            {QStringLiteral("quick"), QStringLiteral("list")}}) {
        const CliRun r = run(args);
        EXPECT_TRUE(r.failedCleanly(1)) << args.join(u' ').toStdString() << ": " << r.errText().toStdString();
    }
    EXPECT_EQ(readAll(settings), QByteArray("this is no registry file\n"));
    // The pattern would also find a temporary or backup copy whose name starts with settings.reg.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("settings.reg*")}, QDir::Files),
              QStringList{QStringLiteral("settings.reg")});
}

TEST_F(QuickSettingsCliTest, TheToolAndARunningEditorsStoreKeepEachOthersValues)
{
    // The editor's store read the file when it started, and writes as the user works.
    RegFileSettingsStore editor(settings);
    editor.writeInteger(keys::extensionKey, keys::windowWidth, 1300);
    // Written by another process while the editor's store is open. If the store later wrote out
    // just what it remembered, this value would be lost with its next write.
    ASSERT_EQ(run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("引擎类型=1")}).code, 0);
    editor.writeString(keys::extensionKey, keys::versionDir, QStringLiteral("E:\\Mir"));
    const QString server_ = server(QStringLiteral("MirServer"), QStringLiteral("测试服"));
    ASSERT_EQ(run({QStringLiteral("quick"), QStringLiteral("add"), server_}).code, 0);
    // Follows a write by the tool again, this time to the main key, so both keys are written from
    // both sides.
    editor.writeInteger(keys::mainKey, QStringLiteral("名字字段宽度"), 150);

    // The editor sees what the tool wrote, the tool what the editor wrote, and the file holds all.
    EXPECT_EQ(editor.readInteger(keys::mainKey, keys::engineType), 1);
    EXPECT_EQ(editor.readString(keys::extensionKey, keys::quickVersions),
              server_ + QStringLiteral("|测试服"));
    const QStringList shown = lines(run({QStringLiteral("settings"), QStringLiteral("show")}));
    // The whole listing is compared: values that nobody set do not appear, and 版本路径 comes before
    // 主界面宽度 although it was written later.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("引擎类型=1"), QStringLiteral("名字字段宽度=150"),
                                  QStringLiteral("版本路径=E:\\Mir"), QStringLiteral("主界面宽度=1300"),
                                  QStringLiteral("快速版本选择=") + server_ + QStringLiteral("|测试服")}));
}
