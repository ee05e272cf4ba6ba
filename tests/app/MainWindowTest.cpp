// The real main window started under the offscreen platform: layout, start-up, errors, notice, reset.
#include "DataGrid.h"
#include "EditorApplication.h"
#include "MainWindow.h"
#include "RecordNavigator.h"
#include "SaveNoticeDialog.h"
#include "settings/RegFileSettingsStore.h"
#include "support/EditorWindow.h"
#include "support/ScriptedPrompter.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vellora;
using vellora::test::ScriptedPrompter;

namespace {

// Drives a main window built over a temporary folder and judges it from outside: by widgets and
// actions looked up by object name, by the texts of the status bar, by the settings store, and by
// the boxes a scripted prompter records. A test first writes the stored values it needs, then
// calls start(), because the window takes its settings over while it opens. The tests here put no
// database in the folder, so start() already leaves one recorded error box that later checks must
// clear or count in. The plain TEST cases need no main window; they check Qt's translations, the
// default locale and the countdown of the save notice.
class MainWindowTest : public vellora::test::EditorWindowTest
{
protected:
    // Can be built from dir in the initializer because the base fixture is constructed before the
    // members of this class.
    QString settingsPath = dir.filePath(QStringLiteral("settings.reg"));
    // Counts calls of the restart callback, which stands in for relaunching the program, so a test
    // can prove both that a restart was asked for and that it was not.
    int restarts = 0;

    // The callback keeps a pointer to the fixture. The returned window is a local of the test body
    // and is destroyed before the fixture, so the pointer stays valid as long as the window lives.
    std::unique_ptr<MainWindow> start()
    {
        return openWindow(dir.path(), [this] { ++restarts; });
    }

    // Searches all descendants of w and matches name and type together, so a control that exists
    // but is of another class also gives null.
    template <typename T>
    static T *find(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
};

// The order is that of the actions on the bar. The "|" entries between menus are actions with that
// text, so they turn up in the list like the menu titles.
QStringList menuTitles(QMenuBar *bar)
{
    QStringList titles;
    for (QAction *a : bar->actions())
        titles << a->text();
    return titles;
}

} // namespace

TEST_F(MainWindowTest, StartsUpWithTheWholeLayoutOnAFolderWithoutDatabase)
{
    auto window = start();
    // Lower bounds rather than exact sizes: the layout may need more room than this, but the
    // window must not open smaller.
    EXPECT_GE(window->width(), 1160);
    EXPECT_GE(window->height(), 720);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vellora数据库编辑器 V4.2.3.15    Beta 1.1（优化版）"));

    // Looked up as plain QWidget, since only presence matters here. EXPECT instead of ASSERT lets
    // one run report each missing name.
    for (const char *name : {"GroupBox1", "MirDirEdit", "MirChoose", "LoaddingDB", "ImportDB", "ExportDB", "PageControl1",
                             "FLShow", "Button1", "Button3", "ListBox1", "DBVertGridEh1", "PageControl2", "Button2",
                             "AutoSave1", "Memo1", "StatusBar1"})
        EXPECT_NE(find<QWidget>(window.get(), name), nullptr) << name;
    // Controls that exist once per table share a base name and end in the number of the page:
    // "Search" with i = 2 gives "Search2". Eleven names over three pages make 33 lookups.
    for (int i = 1; i <= 3; ++i) {
        for (const QString &name : {QStringLiteral("TabSheet"), QStringLiteral("ChangeChina"), QStringLiteral("CBL"),
                                    QStringLiteral("ModeComboBox"), QStringLiteral("Search"), QStringLiteral("ClearButton"),
                                    QStringLiteral("FieldComboBox"), QStringLiteral("RzSizePanel"), QStringLiteral("DBGridEh"),
                                    QStringLiteral("RzDBNavigatorEx"), QStringLiteral("DRComboBox")})
            EXPECT_NE(window->findChild<QWidget *>(name + QString::number(i)), nullptr) << name.toStdString() << i;
    }
    auto *tabs = find<QTabWidget>(window.get(), "PageControl1");
    // Stops the test on another count, because the fixed indices below would no longer stand for
    // the expected pages.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("物品数据库"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("怪物数据库"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("技能数据库"));
    EXPECT_EQ(find<QCheckBox>(window.get(), "CBL2")->text(), QStringLiteral("显示怪物爆率"));
    EXPECT_EQ(find<QLineEdit>(window.get(), "Search1")->height(), 22);
    EXPECT_TRUE(find<QComboBox>(window.get(), "FieldComboBox1")->isHidden());
    EXPECT_FALSE(find<QPushButton>(window.get(), "Button2")->isEnabled());

    // The navigator has no data source yet: every button is disabled, hints as set.
    auto *navigator = find<RecordNavigator>(window.get(), "RzDBNavigatorEx1");
    // Relies on the enumerators running from 0 without gaps, with ButtonCount behind the last one;
    // a button added before ButtonCount is then covered as well.
    for (int b = 0; b < RecordNavigator::ButtonCount; ++b)
        EXPECT_FALSE(navigator->button(static_cast<RecordNavigator::Button>(b))->isEnabled());
    EXPECT_EQ(navigator->button(RecordNavigator::Insert)->toolTip(), QStringLiteral("插入/增加"));

    // No database in the folder: the failure of the first open, in the status bar and a box.
    EXPECT_EQ(window->statusText(0), QStringLiteral("数据库连接方式："));
    // Panel 0 is a caption, while the odd panels checked here hold the values: connection, backup
    // mode, backup countdown and last error.
    EXPECT_EQ(window->statusText(1), QStringLiteral("BDE数据库"));
    EXPECT_EQ(window->statusText(3), QStringLiteral("手动模式"));
    EXPECT_EQ(window->statusText(5), QStringLiteral("尚未开启"));
    EXPECT_EQ(window->statusText(7), QStringLiteral("数据库打开失败！！！"));
    EXPECT_GE(window->findChild<QLabel *>(QStringLiteral("StatusPanel7"))->width(), 320);
    // Comparing the whole list checks the number of boxes too: a second error box during start-up
    // would fail here.
    ASSERT_EQ(prompter.captions(), QStringList{QStringLiteral("打开数据库错误")});

    // The folder is shown and stored with the platform's separators, whereas QTemporaryDir returns
    // forward slashes, so both sides need the conversion.
    EXPECT_EQ(find<QLineEdit>(window.get(), "MirDirEdit")->text(), QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(store->readString(keys::extensionKey, keys::versionDir), QDir::toNativeSeparators(dir.path()));
    // Start-up has to leave this at zero even when opening the database failed on the way.
    EXPECT_EQ(window->state().suppressEvents, 0);
    // Due because nothing in the store has switched the notice off; the test with stored settings
    // covers the opposite case.
    EXPECT_TRUE(window->saveNoticeDue());
}

TEST_F(MainWindowTest, MenusHoldEveryItemInOrder)
{
    auto window = start();
    const QStringList titles = menuTitles(window->menuBar());
    // Eight titles with seven bars between them. The lists are compared as a whole, so a missing,
    // added or moved entry fails.
    const QStringList expected = {QStringLiteral("打开文件"), QStringLiteral("|"), QStringLiteral("数据编辑与备份"),
                                  QStringLiteral("|"), QStringLiteral("其他工具"), QStringLiteral("|"),
                                  QStringLiteral("锁定字段"), QStringLiteral("|"), QStringLiteral("软件设置"),
                                  QStringLiteral("|"), QStringLiteral("数据库切换"), QStringLiteral("|"),
                                  QStringLiteral("常见问题解疑"), QStringLiteral("|"), QStringLiteral("vellora.app")};
    EXPECT_EQ(titles, expected);

    auto action = [&](const char *name) { return window->findChild<QAction *>(QString::fromLatin1(name)); };
    for (const char *name : {"N39", "N29", "N24", "N61", "N63", "z1", "s2", "w1", "N19", "N20", "N25", "N65", "N41", "A11",
                             "N56", "N58", "N68", "N59", "N44", "N48", "N51"})
        EXPECT_NE(action(name), nullptr) << name;
    EXPECT_TRUE(action("N63")->isCheckable());
    EXPECT_FALSE(action("N64")->isEnabled()); // 批量编辑
    EXPECT_FALSE(action("N43")->isVisible()); // 修复数据库 is never shown
    EXPECT_TRUE(action("BDE1")->isChecked());
    EXPECT_FALSE(action("Access1")->isChecked());

    // Choosing the ticked mode again keeps it ticked and changes nothing.
    action("BDE1")->trigger();
    // trigger() flips the tick of a checkable action unless an exclusive group holds it, so the
    // tick surviving a second choice does not come by itself.
    EXPECT_TRUE(action("BDE1")->isChecked());
    // Mode 0 is BDE and mode 1 is Access, as the error test shows through the status bar.
    EXPECT_EQ(window->settings().connectionMode, 0);
}

TEST_F(MainWindowTest, UnhandledErrorsGoToTheStatusBarNeverToADialog)
{
    auto window = start();
    // Drops the box from the failed open at start, so that the empty list at the end proves the
    // errors themselves asked nothing.
    prompter.asked.clear();
    window->handleUnhandledError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    EXPECT_EQ(window->statusText(7), QStringLiteral("当前数据库为关闭状态，无法执行其他操作"));
    // An empty message must not wipe the error already on the panel.
    window->handleUnhandledError(QString());
    EXPECT_EQ(window->statusText(7), QStringLiteral("当前数据库为关闭状态，无法执行其他操作"));
    // The code $2108 inside the text is enough to recognise the missing driver. Besides the
    // message, this error switches the connection mode from 0 to 1.
    window->handleUnhandledError(QStringLiteral("An error: $2108"));
    EXPECT_EQ(window->statusText(7), QStringLiteral("BDE驱动未安装"));
    EXPECT_EQ(window->settings().connectionMode, 1); // in memory only
    // The stored mode still reads 0, so the switch lasts no longer than the running window.
    EXPECT_EQ(store->readInteger(keys::extensionKey, keys::connectionMode), 0);
    EXPECT_EQ(window->statusText(1), QStringLiteral("BDE数据库")); // named before the switch
    // Text that matches no known error gets the general message. Handling it also refreshes panel
    // 1, which only now names the mode set by the error before.
    window->handleUnhandledError(QStringLiteral("boom"));
    EXPECT_EQ(window->statusText(7), QStringLiteral("其他错误！！！"));
    EXPECT_EQ(window->statusText(1), QStringLiteral("Access数据库"));
    EXPECT_TRUE(prompter.asked.isEmpty());
}

TEST_F(MainWindowTest, ALongStatusMessageGoesOnInASecondLineAndIsCutOnlyBeyondIt)
{
    auto window = start();
    auto *panel = window->findChild<QLabel *>(QStringLiteral("StatusPanel7"));
    // The wait that follows lets the event loop finish the layout. Texts are broken to fit the
    // panel, so its width has to settle before anything is measured against it.
    ASSERT_NE(panel, nullptr);
    // The error panel takes the rest of the bar at the default size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() > 320; }, 2000)) << panel->width();
    // Measures each line with the panel's own font against the area inside its frame and margins;
    // a line exactly as wide as that area still fits.
    const auto linesFit = [panel](const QString &shown) {
        for (const QString &line : shown.split(u'\n')) {
            if (panel->fontMetrics().horizontalAdvance(line) > panel->contentsRect().width())
                return false;
        }
        return true;
    };

    // Longer than the panel is wide: whole, in two lines.
    const QString reason = QStringLiteral("字段“StdMode”不能接受值“99999999999”：超出范围 -2147483648 到 2147483647，"
                                          "这一行的修改没有写入数据库，请改正后再保存");
    window->showWriteError(reason);
    // statusText() gives the message unbroken, while the label's text() is what is drawn, with the
    // line break in it. The checks below compare the two.
    const QString whole = window->statusText(7);
    ASSERT_TRUE(whole.contains(QStringLiteral("StdMode"))) << whole.toStdString();
    EXPECT_EQ(panel->text().count(u'\n'), 1) << panel->text().toStdString();
    // Taking the break out must give the message back exactly, so wrapping may neither drop nor
    // replace a character.
    EXPECT_EQ(QString(panel->text()).remove(u'\n'), whole);
    EXPECT_TRUE(linesFit(panel->text()));
    EXPECT_EQ(panel->toolTip(), whole);

    // Longer than two lines: from its start, cut at the end of the second line, whole on hovering.
    const QString longer = reason + reason + reason;
    window->showWriteError(longer);
    const QString shown = panel->text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(shown.count(u'\n'), 1);
    // Without the line break and the final ellipsis, what is left must be a prefix of the message:
    // the cut takes from the end and leaves no gap at the break.
    EXPECT_TRUE(longer.startsWith(QString(shown).remove(u'\n').chopped(1))) << shown.toStdString();
    EXPECT_TRUE(linesFit(shown));
    const QString longerWhole = window->statusText(7);
    EXPECT_EQ(panel->toolTip(), longerWhole);

    // A short one stands whole, as before.
    window->handleUnhandledError(QStringLiteral("boom"));
    EXPECT_EQ(panel->text(), QStringLiteral("其他错误！！！"));

    // The long ones, replaced on the panel, are still there whole in the error list a click opens.
    QString listed;
    // Queued before the click because the dialog holds mouseClick() until it is closed; the timer
    // fires inside the dialog's event loop, reads the list and rejects the dialog. If no dialog is
    // found, listed stays empty, splits into one line, and the check for at least three fails.
    QTimer::singleShot(0, [&] {
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("ErrorLog"));
        if (!dialog)
            return;
        listed = dialog->findChild<QPlainTextEdit *>(QStringLiteral("ErrorLogText"))->toPlainText();
        dialog->reject();
    });
    QTest::mouseClick(panel, Qt::LeftButton);
    const QStringList lines = listed.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3) << listed.toStdString();
    // The list runs from oldest to newest, so the three messages of this test are its last three
    // lines. Counting from the end leaves room for earlier entries, and endsWith() for whatever
    // stands before the message on a line.
    EXPECT_TRUE(lines[lines.size() - 3].endsWith(whole)) << listed.toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(longerWhole)) << listed.toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("其他错误！！！"))) << listed.toStdString();
}

TEST_F(MainWindowTest, StoredSettingsArePushedIntoTheControls)
{
    // The defaults go in first so that the single values below override them, and all of it comes
    // before start().
    writeExtensionDefaults(*store);
    writeDefaultSettings(*store, QStringLiteral("4.2.3.15"));
    store->writeBool(keys::mainKey, QStringLiteral("怪物表左侧显示"), true);
    store->writeBool(keys::mainKey, QStringLiteral("技能表显示编号"), true);
    store->writeBool(keys::mainKey, QStringLiteral("连续粘贴"), false);
    store->writeBool(keys::mainKey, QStringLiteral("开启物品中文字段"), true);
    store->writeInteger(keys::mainKey, QStringLiteral("物品信息显示模式"), 1);
    store->writeBool(keys::mainKey, QStringLiteral("是否开启自动备份"), true);
    store->writeInteger(keys::mainKey, QStringLiteral("备份时间"), 130);
    store->writeBool(keys::extensionKey, keys::showSaveNotice, false);
    auto window = start();

    // isHidden() tells whether the widget itself is hidden. isVisible() would also be false for a
    // widget on a tab page that is not in front.
    EXPECT_FALSE(find<QWidget>(window.get(), "RzSizePanel2")->isHidden());
    EXPECT_TRUE(find<QWidget>(window.get(), "RzSizePanel1")->isHidden());
    EXPECT_TRUE(find<QCheckBox>(window.get(), "ChangeChina1")->isChecked());
    // The row marker column shows in every grid; record numbers only where asked.
    EXPECT_FALSE(find<QTableView>(window.get(), "DBGridEh1")->verticalHeader()->isHidden());
    EXPECT_TRUE(find<DataGrid>(window.get(), "DBGridEh3")->showRecordNumbers());
    EXPECT_FALSE(find<DataGrid>(window.get(), "DBGridEh1")->showRecordNumbers());
    EXPECT_EQ(find<QTableView>(window.get(), "DBGridEh1")->selectionMode(), QAbstractItemView::SingleSelection);
    // Item information mode 1 shows the vertical grid in place of the list box.
    EXPECT_TRUE(find<QWidget>(window.get(), "ListBox1")->isHidden());
    EXPECT_FALSE(find<QWidget>(window.get(), "DBVertGridEh1")->isHidden());
    EXPECT_EQ(window->statusText(3), QStringLiteral("自动模式"));
    // The stored backup time is in seconds: 130 = 2 × 60 + 10.
    EXPECT_EQ(window->statusText(5), QStringLiteral("2分 10秒"));
    EXPECT_FALSE(window->saveNoticeDue());

    // Unticking a side-panel box hides the panel and stores it at once.
    find<QCheckBox>(window.get(), "CBL2")->click();
    EXPECT_TRUE(find<QWidget>(window.get(), "RzSizePanel2")->isHidden());
    EXPECT_FALSE(store->readBool(keys::mainKey, QStringLiteral("怪物表左侧显示")));
}

TEST_F(MainWindowTest, ResetAsksThenDeletesTheMainKeyAndRestarts)
{
    auto window = start();
    auto *reset = window->findChild<QAction *>(QStringLiteral("N25"));

    // Cancel has to leave the main key in place and the restart counter at 0.
    prompter.answers = {PromptAnswer::Cancel};
    reset->trigger();
    EXPECT_EQ(store->readString(keys::mainKey, keys::settingsVersion), QStringLiteral("4.2.3.15"));
    EXPECT_EQ(restarts, 0);
    // Takes the last box because the failed open at start has already recorded one.
    EXPECT_EQ(prompter.asked.last().text, QStringLiteral("程序即将初始化所有设置，是否初始化？\r\n初始化后将自动重启"));

    prompter.answers = {PromptAnswer::Ok};
    reset->trigger();
    EXPECT_TRUE(store->readString(keys::mainKey, keys::settingsVersion).isEmpty());
    EXPECT_FALSE(store->readString(keys::extensionKey, keys::versionDir).isEmpty()); // the extension key stays
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST(QtTranslationsTest, StandardButtonsAndDialogsSpeakChinese)
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // Read before the translator is installed, as the reference for the comparison below. A second
    // box is built afterwards so that its buttons take their texts from the translator.
    const QString english = box.button(QMessageBox::Cancel)->text();
    QTranslator *translator = installQtChineseTranslations(nullptr);
    ASSERT_NE(translator, nullptr) << "Qt's translations (qt6-translations-l10n) are installed by install-deps";
    QMessageBox chinese;
    chinese.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_NE(chinese.button(QMessageBox::Cancel)->text(), english);
    // contains() instead of equality, because a button text can carry more than the word, such as
    // an accelerator key.
    EXPECT_TRUE(chinese.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")));
    EXPECT_TRUE(chinese.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")));
    EXPECT_TRUE(chinese.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
    EXPECT_TRUE(chinese.button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")));
    // Destroying a QTranslator also removes it from the application.
    delete translator; // the other tests see Qt's own words again
}

// The editor's locale is Chinese whatever the system's: Qt writes dates and sizes in Chinese.
TEST(ChineseLocaleTest, DatesAndSizesAreWrittenInChinese)
{
    // A default-constructed QLocale copies the current default. That default is shared by the
    // whole process, so it is put back at the end for the tests that follow.
    const QLocale before;
    useChineseLocale();
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().territory(), QLocale::China);
    EXPECT_EQ(QLocale().toString(QDate(2024, 12, 18), QLocale::ShortFormat), QStringLiteral("2024/12/18"));
    EXPECT_EQ(QLocale().formattedDataSize(12), QStringLiteral("12 字节"));
    QLocale::setDefault(before);
}

TEST(SaveNoticeTest, CountsDownFromFiveEachTimeItIsShown)
{
    QTemporaryDir dir;
    RegFileSettingsStore store(dir.filePath(QStringLiteral("s.reg")));
    SaveNoticeDialog notice(store);
    EXPECT_FALSE(notice.okButton()->isEnabled());
    // The second round begins with the countdown run out, so it proves that prepare() starts again
    // from 5 instead of going on from the old state.
    for (int showing = 0; showing < 2; ++showing) {
        notice.prepare(true);
        EXPECT_EQ(notice.okButton()->text(), QStringLiteral("确定(5)"));
        EXPECT_FALSE(notice.dontShowAgain()->isHidden());
        // tick() is called directly, so no real seconds pass. Four ticks take the text from 5 down
        // to 1, and the fifth removes the number and enables the button.
        for (int i = 4; i >= 1; --i) {
            notice.tick();
            EXPECT_EQ(notice.okButton()->text(), QStringLiteral("确定(%1)").arg(i));
        }
        notice.tick();
        EXPECT_EQ(notice.okButton()->text(), QStringLiteral("确定"));
        EXPECT_TRUE(notice.okButton()->isEnabled());
    }
    notice.dontShowAgain()->setChecked(true);
    // Confirming turns the ticked box into a stored false for showing the notice, which the
    // dialog's own setting reports as well.
    notice.confirm();
    EXPECT_FALSE(notice.showNoticeSetting());
    EXPECT_FALSE(store.readBool(keys::extensionKey, keys::showSaveNotice));
}

TEST(SaveNoticeTest, WhenSwitchedOffItOffersOnlyTheEnabledButton)
{
    QTemporaryDir dir;
    RegFileSettingsStore store(dir.filePath(QStringLiteral("s.reg")));
    SaveNoticeDialog notice(store);
    notice.prepare(false);
    EXPECT_TRUE(notice.dontShowAgain()->isHidden());
    EXPECT_TRUE(notice.okButton()->isEnabled());
    EXPECT_EQ(notice.okButton()->text(), QStringLiteral("确定"));
    notice.confirm();
    // Asks whether the value exists, because reading it could not tell an absent value from a
    // stored one. With the box hidden, confirming must write nothing.
    EXPECT_FALSE(store.valueExists(keys::extensionKey, keys::showSaveNotice));
}

TEST_F(MainWindowTest, HelpTopicsEachShowTheirBoxAndChangeNothing)
{
    const auto window = start();
    // The box from the failed open stays in the record. Each round below removes the one box it
    // caused, so the expected size is this count plus one for each topic.
    const int boxesAtStart = int(prompter.asked.size());
    const struct
    {
        const char *action;
        QString text;
        QString caption;
        PromptIcon icon;
        PromptButtons buttons;
    } topics[] = {
        {"N65", QStringLiteral("系统权限问题！\r\n可以自己百度WIN10修改管理员权限\r\n或更换当前用户为Administrator"),
         QStringLiteral("无法右键复制行"), PromptIcon::Information, PromptButtons::Ok},
        {"N41",
         QStringLiteral("由于该两种类型特殊性质\r\n请尽量避免添加或修改数据重复(实际是可保存的)\r\n"
                        "修改后请点击【SQL保存】按钮，导入、排序时自动保存"),
         QStringLiteral("SQL操作说明"), PromptIcon::Information, PromptButtons::Ok},
        {"A11",
         QStringLiteral("该原因为当前打开的数据库中重复数据库较多\r\n请等待排序完成（等待根据重复数据多少决定的）\r\n"
                        "排序完成后，只要数据重复极少情况下可以都实现秒排序（因为排序后就不算是重复数据了）"),
         QStringLiteral("SQL操作说明"), PromptIcon::Information, PromptButtons::Ok},
        {"N56",
         QStringLiteral("请检查版本中数据库是否存在\r\n如Access、SQLite依然无法打开，请在顶部菜单-参数设置中，"
                        "手动设置相应数据库名字！"),
         QStringLiteral("数据库打开失败"), PromptIcon::Warning, PromptButtons::OkCancel},
        {"N58",
         QStringLiteral("1、软件可读取Access、SQLite非选择目录的数据库（如数据库存在）\r\n"
                        "2、BDE需自行选择对应版本路径，无法读取指向其他路径的数据库\r\n"
                        "3、BDE如指向非选择目录的数据库，则无法使用M2加载数据库功能，Access、SQLite不受此限制"),
         QStringLiteral("数据库打开失败"), PromptIcon::Warning, PromptButtons::OkCancel},
    };
    // Read after start(), which writes settings itself; from here on the file must keep the same
    // bytes. A file that cannot be opened gives an empty array here, but the last check insists on
    // opening it.
    const QByteArray settingsBefore = [&] {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    for (const auto &topic : topics) {
        // Adds the action's name to failure messages from inside the loop, which otherwise point
        // at the same lines for each topic.
        SCOPED_TRACE(topic.action);
        QAction *action = find<QAction>(window.get(), topic.action);
        ASSERT_NE(action, nullptr);
        prompter.answers = {PromptAnswer::Cancel};
        action->trigger();
        // Has to hold before takeLast(): without a new box, that call would take the one from
        // start-up and compare the wrong texts.
        ASSERT_EQ(prompter.asked.size(), boxesAtStart + 1);
        const ScriptedPrompter::Asked asked = prompter.asked.takeLast();
        EXPECT_EQ(asked.text, topic.text);
        EXPECT_EQ(asked.caption, topic.caption);
        EXPECT_EQ(asked.icon, topic.icon);
        EXPECT_EQ(asked.buttons, topic.buttons);
    }
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);
}
