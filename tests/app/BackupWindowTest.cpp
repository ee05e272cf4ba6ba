// The main window's backups, used as a user does: the manual backup of the menu and the automatic
// backup's switch and countdown in the status bar.
#include "MainWindow.h"
#include "demo/DemoServer.h"
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"
#include "support/BackgroundRuns.h"
#include "support/EditorWindow.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vellora;
using vellora::test::ScriptedPrompter;

namespace {

// SetUp prepares the demo server and the editor's defaults but does not open the window, so a test
// can still write settings to the store before it calls start().
class BackupWindowTest : public vellora::test::EditorWindowTest
{
protected:

    void SetUp() override
    {
        createDemoServer(server);
        writeEditorDefaults();
    }

    void start() { startEditor(); }
    QAction *action(const char *name) { return window->findChild<QAction *>(QLatin1String(name)); }
    // Lists the backup folders whose names begin with the prefix, "手动_" for manual and "自动_" for
    // automatic ones; without a Back folder the list is empty.
    QStringList backups(const QString &prefix)
    {
        return QDir(window->dbFolder() + QStringLiteral("Back"))
            .entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(BackupWindowTest, TheMenusManualBackupCopiesTheDatabaseAndSaysSo)
{
    start();
    action("N61")->trigger();
    // The copy is made in a background run, so neither the message nor the folder can be checked
    // until it has ended.
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("手动备份成功"));
    const QStringList made = backups(QStringLiteral("手动_"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(window->dbFolder() + QStringLiteral("Back/") + made[0] + QStringLiteral("/GeeM2.db")));

    // A backup that cannot be made says why instead of claiming success.
    QDir(window->dbFolder() + QStringLiteral("Back/") + made[0]).removeRecursively();
    // Naming the file does not create it; open() does. Before that the folder must go, and since
    // rmdir() removes only an empty folder, the first backup is deleted ahead of it.
    QFile blocker(window->dbFolder() + QStringLiteral("Back"));
    QDir(window->dbFolder()).rmdir(QStringLiteral("Back"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the backup folder should be
    blocker.close();
    action("N61")->trigger();
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    // The prompter keeps the earlier message, so the failure is the second entry.
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_NE(prompter.asked[1].text, QStringLiteral("手动备份成功"));
    EXPECT_EQ(prompter.asked[1].icon, PromptIcon::Warning);
}

TEST_F(BackupWindowTest, TheAutomaticBackupCountsDownInTheStatusBarAndKeepsItsCountWhenSwitchedOff)
{
    // Two seconds leave room to switch off after one tick with a second still to go.
    store->writeInteger(keys::mainKey, QStringLiteral("备份时间"), 2);
    start();
    EXPECT_EQ(window->statusText(3), QStringLiteral("手动模式"));
    EXPECT_EQ(window->statusText(5), QStringLiteral("尚未开启"));

    action("N63")->trigger(); // on
    EXPECT_TRUE(store->readBool(keys::mainKey, keys::autoBackup));
    EXPECT_EQ(window->statusText(3), QStringLiteral("自动模式"));
    EXPECT_EQ(window->statusText(5), QStringLiteral("0分 2秒"));
    auto *timer = window->findChild<QTimer *>(QStringLiteral("BackupTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());

    QTest::qWait(1200); // one tick
    // The wait of 1.2 seconds covers the first tick and stops well short of the second.
    EXPECT_EQ(window->statusText(5), QStringLiteral("0分 1秒"));
    action("N63")->trigger(); // off: the count stays where it is
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(window->statusText(3), QStringLiteral("手动模式"));
    EXPECT_EQ(window->statusText(5), QStringLiteral("尚未开启"));
    EXPECT_FALSE(store->readBool(keys::mainKey, keys::autoBackup));

    // The count resumes at 1 and does not start over at 2, although the status text hid it while
    // the backup was off.
    action("N63")->trigger(); // on again: one second left
    EXPECT_EQ(window->statusText(5), QStringLiteral("0分 1秒"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backups(QStringLiteral("自动_")).isEmpty(); }, 3000));
    // Read straight after the folder turns up, while the backup is still reported as under way.
    EXPECT_EQ(window->statusText(5), QStringLiteral("正在备份中.."));
}
