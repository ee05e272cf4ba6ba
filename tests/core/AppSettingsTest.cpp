// Reading, defaulting and version-checking the stored settings.
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"
#include "support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vellora;
using vellora::test::ScriptedPrompter;

namespace {

// Tests how stored settings are created, checked against the program's version and read back, with
// a store file in a temporary directory and scripted answers in place of a user. Tests prepare the
// store first, often through storeVersion(), then call check() or readAllSettings(), and compare
// the store, the settings object and the questions the prompter recorded. googletest builds a new
// fixture for each test, so neither stored values nor recorded questions carry over. The plain
// tests after the fixture cover version comparison, table names and the extension defaults.
class AppSettingsTest : public ::testing::Test
{
protected:
    // Must stay declared before store, whose initializer asks it for a path. Members are destroyed
    // in reverse order, so the directory outlives the store.
    QTemporaryDir dir;
    RegFileSettingsStore store{dir.filePath(QStringLiteral("settings.reg"))};
    ScriptedPrompter prompter;
    AppSettings settings;

    QString check()
    {
        return checkSettingsVersion(store, settings, QCoreApplication::applicationFilePath(), prompter);
    }
    // Fills the store with defaults under the given version, then changes one column width from
    // its default 200 to 300. That width is the marker: a later 300 means the main settings were
    // kept, 200 means they were initialised again. The marker has to be written last, or the
    // defaults would replace it.
    void storeVersion(const QString &version)
    {
        writeExtensionDefaults(store);
        writeDefaultSettings(store, version);
        store.writeInteger(keys::mainKey, QStringLiteral("名字字段宽度"), 300);
    }
};

} // namespace

TEST(CompareVersionsTest, FollowsItsTable)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    const Case cases[] = {
        {"4.2.3.15", "4.2.3.15", 0}, {"4.2.3.15", "4.2.3.14", 2}, {"4.2.3.15", "4.2.4.0", -1},
        {"4.2.3.15", "", 1},         {"4.2.3.15", "4.2", 1},      {"4.10.0.0", "4.9.0.0", 2},
        {"4.2.x.1", "4.2.0.1", -1}, // a piece that is no number counts as -1
        {"4.2.3.15", "4.2.3.15.0", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST_F(AppSettingsTest, FirstRunWritesEveryDefaultAndReadsItBack)
{
    // Only the extension key is filled here, so check() finds no main settings and has to write
    // them itself, without asking.
    writeExtensionDefaults(store);
    const QString caption = check();
    EXPECT_TRUE(prompter.asked.isEmpty());
    EXPECT_EQ(caption, QStringLiteral("Vellora数据库编辑器 V4.2.3.15    Beta 1.1（优化版）"));
    EXPECT_EQ(store.readString(keys::mainKey, keys::settingsVersion), QStringLiteral("4.2.3.15"));
    EXPECT_EQ(settings.versionDir, QStringLiteral("D:\\MirServer"));
    EXPECT_EQ(settings.windowWidth, 1160);
    EXPECT_EQ(settings.windowHeight, 720);
    EXPECT_EQ(settings.backupSeconds, 10);
    EXPECT_EQ(settings.nameColumnWidth, 200);
    EXPECT_EQ(settings.attributeColumnWidth, 74);
    EXPECT_TRUE(settings.backupBeforeSort && settings.backupBeforeGenerate);
    EXPECT_TRUE(settings.arrowDownAppendsRow);
    EXPECT_TRUE(settings.multiRowSelect);
    EXPECT_FALSE(settings.keepCellEditing);
    EXPECT_EQ(settings.accessDbName, QStringLiteral("HeroDB.mdb"));
    EXPECT_EQ(settings.sqliteDbName, QStringLiteral("GeeM2.db"));
    EXPECT_EQ(settings.firstReplacement, QStringLiteral("/"));
    EXPECT_EQ(settings.secondReplacement, QStringLiteral("\\"));
    EXPECT_EQ(settings.itemTable, QStringLiteral("StdItems"));
    EXPECT_EQ(settings.magicTable, QStringLiteral("Magic"));
    EXPECT_TRUE(settings.showSaveNotice); // 公告提示 absent means shown
}

TEST_F(AppSettingsTest, OlderSettingsAskAndCancelKeepsThemAndAsksAgain)
{
    storeVersion(QStringLiteral("4.2.3.14"));
    prompter.answers = {PromptAnswer::Cancel};
    check();
    // An ASSERT, because the lines below index the first question and must not run on an empty
    // list.
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompter.asked[0].text,
              QStringLiteral("当前配置文件版本号较低，建议初始化以获得更多功能！\r\n是否开始初始化？如无需初始化请点击取消！"));
    EXPECT_EQ(prompter.asked[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(prompter.asked[0].defaultAnswer, PromptAnswer::Cancel);
    EXPECT_EQ(settings.nameColumnWidth, 300);
    EXPECT_EQ(store.readString(keys::mainKey, keys::settingsVersion), QStringLiteral("4.2.3.14"));

    AppSettings next;
    checkSettingsVersion(store, next, QCoreApplication::applicationFilePath(), prompter);
    EXPECT_EQ(prompter.asked.size(), 2); // asked again at the next start
}

TEST_F(AppSettingsTest, OlderSettingsInitialisedOnOkKeepTheExtensionKey)
{
    storeVersion(QStringLiteral("4.2.3.14"));
    // Differs from the default D:\MirServer, so the last check would show it if initialising also
    // reset the extension key.
    store.writeString(keys::extensionKey, keys::versionDir, QStringLiteral("E:\\Server"));
    prompter.answers = {PromptAnswer::Ok};
    check();
    EXPECT_EQ(settings.nameColumnWidth, 200);
    EXPECT_EQ(store.readString(keys::mainKey, keys::settingsVersion), QStringLiteral("4.2.3.15"));
    EXPECT_EQ(settings.versionDir, QStringLiteral("E:\\Server"));
}

TEST_F(AppSettingsTest, NewerSettingsWarnThenReadNormally)
{
    storeVersion(QStringLiteral("4.2.4.0"));
    check();
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("您正在使用低版本，有的功能可能受一定影响！！"));
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral("版本提示"));
    EXPECT_EQ(prompter.asked[0].icon, PromptIcon::Information);
    EXPECT_EQ(settings.nameColumnWidth, 300);
    // Reading does not lower the stored version to the program's own 4.2.3.15.
    EXPECT_EQ(settings.settingsVersion, QStringLiteral("4.2.4.0"));
}

TEST_F(AppSettingsTest, ATwoPieceVersionIsReplacedWithoutAQuestion)
{
    // Two pieces against four is the "different shape" result of compareVersions, not "older",
    // which is why no question is expected although 4.2 looks lower.
    storeVersion(QStringLiteral("4.2"));
    check();
    EXPECT_TRUE(prompter.asked.isEmpty());
    EXPECT_EQ(settings.nameColumnWidth, 200);
    EXPECT_EQ(store.readString(keys::mainKey, keys::settingsVersion), QStringLiteral("4.2.3.15"));
}

TEST_F(AppSettingsTest, ReadingStopsAtTheFirstMissingValue)
{
    storeVersion(QStringLiteral("4.2.3.15"));
    store.writeInteger(keys::mainKey, QStringLiteral("导出的模式"), 3);
    // Drops all main values, the export mode just written included. The version and export mode
    // are then put back alone, leaving a gap for the reading to stop at, while the extension key
    // stays complete.
    store.deleteKey(keys::mainKey);
    store.writeString(keys::mainKey, keys::settingsVersion, QStringLiteral("4.2.3.15"));
    store.writeInteger(keys::mainKey, QStringLiteral("导出的模式"), 3);
    store.writeInteger(keys::extensionKey, keys::windowWidth, 1400);

    // Unlike the stored 3, so a reading that went on past the gap would be noticed.
    settings.exportMode = 7;
    EXPECT_FALSE(readAllSettings(store, settings));
    EXPECT_EQ(settings.windowWidth, 1400);   // read before the stop
    EXPECT_EQ(settings.exportMode, 7);        // after the stop: kept as it was
    EXPECT_TRUE(settings.itemTable.isEmpty()); // table names never derived
    EXPECT_EQ(settings.nameColumnWidth, 200);
    EXPECT_EQ(settings.attributeColumnWidth, 74);
}

TEST_F(AppSettingsTest, SaveNoticeSettingIsReadOnlyWhenPresent)
{
    // The extension defaults leave the save notice out, so the first reading finds no stored value
    // and must keep the true set below.
    storeVersion(QStringLiteral("4.2.3.15"));
    settings.showSaveNotice = true;
    readAllSettings(store, settings);
    EXPECT_TRUE(settings.showSaveNotice);
    store.writeBool(keys::extensionKey, keys::showSaveNotice, false);
    readAllSettings(store, settings);
    EXPECT_FALSE(settings.showSaveNotice);
}

TEST(TableNamesTest, FollowTheEngineType)
{
    struct Case
    {
        int engine;
        const char *item;
        const char *monster;
        const char *magic;
    };
    // Engine 2 has its own item and magic names; 7 stands for an unlisted type and gets the same
    // names as 0.
    const Case cases[] = {{0, "StdItems", "Monster", "Magic"}, {1, "StdItems", "Monster", "Magic"},
                          {2, "Item", "Monster", "Skill"},     {7, "StdItems", "Monster", "Magic"}};
    for (const Case &c : cases) {
        // New for each case, so the names of engine 2 cannot linger into the case of engine 7.
        AppSettings s;
        s.engineType = c.engine;
        deriveTableNames(s);
        EXPECT_EQ(s.itemTable, QString::fromLatin1(c.item));
        EXPECT_EQ(s.monsterTable, QString::fromLatin1(c.monster));
        EXPECT_EQ(s.magicTable, QString::fromLatin1(c.magic));
    }
}

TEST(ExtensionDefaultsTest, AreWrittenOnlyWhenAbsent)
{
    QTemporaryDir dir;
    RegFileSettingsStore store(dir.filePath(QStringLiteral("s.reg")));
    // Stored before the defaults are written: this value has to survive, while the absent ones
    // around it are filled in.
    store.writeString(keys::extensionKey, keys::versionDir, QStringLiteral("E:\\S"));
    writeExtensionDefaults(store);
    EXPECT_EQ(store.readString(keys::extensionKey, keys::versionDir), QStringLiteral("E:\\S"));
    EXPECT_EQ(store.readInteger(keys::extensionKey, keys::windowHeight), 720);
    EXPECT_EQ(store.readInteger(keys::extensionKey, keys::windowWidth), 1160);
    EXPECT_EQ(store.readInteger(keys::extensionKey, keys::connectionMode), 0);
    EXPECT_FALSE(store.readBool(keys::extensionKey, keys::m2NoPrompt));
    EXPECT_FALSE(store.valueExists(keys::extensionKey, keys::showSaveNotice));
}
