// The main window's "加载引擎M2数据库" and the conversion dialog, through the real window on the demo server.
#include "demo/DemoServer.h"
#include "FieldStructureDialog.h"
#include "journal/ChangeJournal.h"
#include "MainWindow.h"
#include "parts/ReloadPart.h"
#include "server/ServerConsole.h"
#include "support/EditorWindow.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

using namespace vellora;
using vellora::test::RawDatabase;

namespace {

// Plays the server window for the tests and accepts a command only under one title pattern. The
// window takes ownership of the console, so results go through pointers to the test's own
// variables; both must be set before a command is sent, as neither is checked for null.
class RecordingConsole : public ServerConsole
{
public:
    // A test that leaves this unset gets a refusal for every title the window tries.
    QString acceptedPattern;
    int *tries = nullptr;
    QList<int> *sent = nullptr;
    bool canSend() const override { return true; }
    bool sendCommand(const ServerWindowTitles &titles, const QString &, int command) override
    {
        // Counted before the title is compared, so refused tries count too: one refusal followed
        // by one success gives 2 tries but a single entry in `sent`.
        ++*tries;
        if (titles.searchPattern != acceptedPattern)
            return false;
        sent->append(command);
        return true;
    }
};

class ReloadWindowTest : public vellora::test::EditorWindowTest
{
protected:
    // The file the window itself has open; the tests read it, and change it behind the editor's
    // back, through a second connection.
    QString dbPath() const { return server + QStringLiteral("/Mud2/DB/GeeM2.db"); }

    void SetUp() override
    {
        writeEditorDefaults();
        startOnDemoServer();
    }

    QPushButton *reloadButton() const
    {
        return window->findChild<QPushButton *>(QStringLiteral("LoaddingDB"));
    }

    // A pending edit of the first item's name.
    void renameFirstItem(const QString &name)
    {
        Dataset &items = window->database().table(0);
        items.first();
        items.setText(QStringLiteral("Name"), name);
        items.post();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(items.hasPendingChanges());
    }

    // Reads through its own connection, so it sees what has been written to the file and not an
    // edit still pending in the window. With no rows it returns an empty string.
    QString firstItemName()
    {
        return RawDatabase(dbPath())
            .rows(QStringLiteral("SELECT Name FROM StdItems ORDER BY Idx LIMIT 1"))
            .value(0);
    }
};

TEST_F(ReloadWindowTest, OffWindowsTheEditsAreSavedAndThePlainMessageShown)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows reaches the server window";
#endif
    // The edit is left pending on purpose: the click has to write it even though no server can be
    // told.
    renameFirstItem(QStringLiteral("试炼之剑"));
    QTest::mouseClick(reloadButton(), Qt::LeftButton);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, reloadNeedsWindowsText());
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral("加载M2数据库"));
    // Off Windows the window cannot know whether M2 runs, so the message must not say that it is
    // not started.
    EXPECT_FALSE(prompter.asked[0].text.contains(QStringLiteral("M2未启动")));
    EXPECT_EQ(firstItemName(), QStringLiteral("试炼之剑"));
    EXPECT_FALSE(window->database().table(0).hasPendingChanges());
    EXPECT_TRUE(reloadButton()->isEnabled());
}

TEST_F(ReloadWindowTest, TheCurrentTabsCommandGoesToTheServerQuietly)
{
    int tries = 0;
    QList<int> sent;
    auto console = std::make_unique<RecordingConsole>();
    // Matches the second title tried, so the first is refused and the window has to go on to the
    // next one.
    console->acceptedPattern = QStringLiteral("薇洛拉演示服 [商业版]");
    console->tries = &tries;
    console->sent = &sent;
    window->reload().setServerConsole(std::move(console));
    // The command depends on the tab: index 1 has to send 6.
    window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    QTest::mouseClick(reloadButton(), Qt::LeftButton);
    EXPECT_EQ(sent, QList<int>{6});
    EXPECT_EQ(tries, 2);                   // the GEE edition first
    EXPECT_TRUE(prompter.asked.isEmpty()); // no word on success unless asked for
}

TEST_F(ReloadWindowTest, NoServerWindowGivesTheFailureBox)
{
    int tries = 0;
    QList<int> sent;
    // No accepted pattern is set, so each try fails as if no server window were open.
    auto console = std::make_unique<RecordingConsole>();
    console->tries = &tries;
    console->sent = &sent;
    window->reload().setServerConsole(std::move(console));
    QTest::mouseClick(reloadButton(), Qt::LeftButton);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, reloadFailureText());
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral("加载M2数据库失败！"));
    EXPECT_EQ(prompter.asked[0].icon, PromptIcon::Information);
    // The button must be usable again after a failure, so that the user can retry once the server
    // is up.
    EXPECT_TRUE(reloadButton()->isEnabled());
}

TEST_F(ReloadWindowTest, AFailedWriteSendsNothingAndNamesTheTable)
{
    int tries = 0;
    QList<int> sent;
    auto console = std::make_unique<RecordingConsole>();
    console->acceptedPattern = QStringLiteral("薇洛拉演示服 [无限版]");
    console->tries = &tries;
    console->sent = &sent;
    window->reload().setServerConsole(std::move(console));
    renameFirstItem(QStringLiteral("试炼之剑"));
    // Changes every stored name after the window has loaded the rows, so the row on disk no longer
    // matches the one being edited and the save fails.
    RawDatabase(dbPath()).exec(QStringLiteral("UPDATE StdItems SET Name='别人改的'"));
    QTest::mouseClick(reloadButton(), Qt::LeftButton);
    // Tries are counted even when refused, so 0 shows that the failed save stopped the reload
    // before any title was tried.
    EXPECT_EQ(tries, 0);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].text.startsWith(QStringLiteral("物品数据库的修改未能保存，未通知M2加载：")))
        << prompter.asked[0].text.toStdString();
    // The edit that could not be written stays pending instead of being lost.
    EXPECT_TRUE(window->database().table(0).hasPendingChanges());
}

TEST_F(ReloadWindowTest, FieldStructureDialogListsTheTablesAndFollowsTheDatabase)
{
    FieldStructureDialog *dialog = window->reload().fieldStructureDialog();
    dialog->show(); // the first showing fills the lists
    for (int table = 0; table < 3; ++table) {
        const QList<FieldStructureRow> rows = dialog->rows(table);
        ASSERT_EQ(rows.size(), window->database().table(table).fieldCount()) << table;
        EXPECT_EQ(rows.first().name, QStringLiteral("rowid")); // SQLite: the row id is listed
    }
    // With the row id at 0, Name stands at 2. The Paradox list further down has no row id and
    // begins with Idx.
    EXPECT_EQ(dialog->rows(0)[2].name, QStringLiteral("Name"));
    EXPECT_EQ(dialog->rows(0)[2].typeWord, QStringLiteral("文本型"));
    EXPECT_EQ(dialog->rows(0)[2].length, 30);
    EXPECT_EQ(dialog->list(0)->item(0, 0)->checkState(), Qt::Unchecked);

    // Radio buttons and pages move together.
    QTest::mouseClick(dialog->tableButton(1), Qt::LeftButton);
    EXPECT_EQ(dialog->pages()->currentIndex(), 1);
    dialog->pages()->setCurrentIndex(2);
    EXPECT_TRUE(dialog->tableButton(2)->isChecked());
    // The chosen table must follow a page change made without a click on a radio button.
    EXPECT_EQ(dialog->chosenTable(), 2);

    // Switching to the Paradox tables refills the lists: no row id any more.
    window->findChild<QAction *>(QStringLiteral("BDE1"))->trigger();
    // The checks below mean something only if the switch took place; mode 0 is the Paradox tables.
    ASSERT_EQ(window->database().connectionMode(), 0);
    EXPECT_EQ(dialog->rows(0).first().name, QStringLiteral("Idx"));
    EXPECT_EQ(dialog->rows(1).first().name, QStringLiteral("Name"));
    dialog->close();
}

TEST_F(ReloadWindowTest, AddingAFieldBacksUpReopensAndShowsIt)
{
    FieldStructureDialog *dialog = window->reload().fieldStructureDialog();
    // This test never shows the dialog, and the first showing is what fills the lists, so they are
    // filled by hand.
    dialog->refillLists();
    renameFirstItem(QStringLiteral("试炼之剑"));

    // A name the table has, in another letter case, is refused; nothing is written.
    dialog->nameEdit()->setText(QStringLiteral("NAME"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral("添加字段"));
    EXPECT_TRUE(prompter.asked[0].text.contains(QStringLiteral("已存在")));
    // No backup folder yet: the name is checked before the backup is made.
    EXPECT_FALSE(QDir(server + QStringLiteral("/Mud2/DB/Back")).exists());

    // The prompter keeps adding to its list, so it is emptied for the next count to cover the
    // second click alone.
    prompter.asked.clear();
    dialog->nameEdit()->setText(QStringLiteral("Extra"));
    dialog->typeChoice()->setCurrentText(QStringLiteral("长整型"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_EQ(prompter.asked.size(), 1) << prompter.asked[0].text.toStdString();
    EXPECT_TRUE(prompter.asked[0].text.startsWith(QStringLiteral("字段“Extra”已添加到物品数据库。")))
        << prompter.asked[0].text.toStdString();
    EXPECT_EQ(firstItemName(), QStringLiteral("试炼之剑")); // the edit was written first
    QStringList backups =
        QDir(server + QStringLiteral("/Mud2/DB/Back")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    backups.removeAll(QStringLiteral("Journal-GeeM2.db")); // the SQLite database's history lives beside the backups
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups[0].startsWith(QStringLiteral("转换_")));
    ASSERT_TRUE(window->database().isOpen());
    // The new field goes after the existing ones, in the reopened table as in the dialog's list.
    EXPECT_EQ(window->database().table(0).fields().last().name, QStringLiteral("Extra"));
    EXPECT_EQ(dialog->rows(0).last().name, QStringLiteral("Extra"));
    EXPECT_EQ(dialog->rows(0).last().typeWord, QStringLiteral("长整型"));
    EXPECT_TRUE(dialog->nameEdit()->text().isEmpty());
    // The history lists the new field, after the edit written before it.
    EXPECT_EQ(window->database().journal()->entries(0).value(0).summary, QStringLiteral("增加字段 Extra"));
}

} // namespace
