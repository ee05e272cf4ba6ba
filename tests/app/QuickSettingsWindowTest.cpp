// The quick version list and the settings dialog, driven through the real main window: opening them,
// adding, deleting, dragging and choosing folders, and every setting stored and applied at once.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "demo/DemoServer.h"
#include "MainWindow.h"
#include "parts/FindingPart.h"
#include "parts/SettingsPart.h"
#include "QuickVersionDialog.h"
#include "settings/SettingsRules.h"
#include "SettingsDialog.h"
#include "support/EditorWindow.h"
#include "table/Categories.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace vellora;

namespace {

// Drives the quick version list and the settings dialog as a user would, with clicks, keys and
// drops, and checks each result in the settings store, the live settings and the window itself.
// The fixture builds a demo server and default settings, and startEditor() then opens the window
// that the tests work on. Dialogs come from the window's settings part and are shown without
// blocking; a test that opens one through a menu or button has to arrange its closing beforehand.
// Values meant to be loaded must be in the store before the editor starts or the dialog is shown.
class QuickSettingsWindowTest : public vellora::test::EditorWindowTest
{
protected:
    // The window is not opened here, so a test can still put values into the store before it calls
    // startEditor().
    void SetUp() override
    {
        createDemoServer(server);
        writeEditorDefaults();
    }

    // Looks a child up by type and object name. A missing child marks the test failed but does not
    // stop it, so the result can be null, which click() checks for. Names go through Latin-1, so a
    // widget with Chinese letters in its name has to be looked up directly instead.
    template <typename T> T *in(QWidget *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        // A check box or radio button takes clicks on its indicator and text, not on the rest of its row.
        const bool boxed = qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
        // Eight pixels from the left edge at half height falls on the indicator; the middle of a
        // wide row could miss both indicator and text.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          boxed ? QPoint(8, button->height() / 2) : button->rect().center());
    }
    // Settings are split over two keys in the store. These two readers keep apart which key a
    // value is expected under, and a value stored under the other key would not be found.
    qint32 mainInt(const QString &name) { return store->readInteger(keys::mainKey, name); }
    qint32 extInt(const QString &name) { return store->readInteger(keys::extensionKey, name); }
    // Gives the texts in the order they were asked, so comparing the whole list checks number,
    // order and wording in one step.
    QStringList askedTexts() const
    {
        QStringList texts;
        for (const auto &a : prompter.asked)
            texts << a.text;
        return texts;
    }

    // The quick dialog shown (not modally, so the test can work in it) with its rows loaded.
    QuickVersionDialog *showQuick()
    {
        // Tests keep this pointer while the dialog is closed and shown again, so they count on
        // getting the same dialog each time.
        QuickVersionDialog *dialog = window->settingsPart().quickVersionDialog();
        dialog->show();
        // Mouse events and row rectangles need a window that is really on the screen, so this
        // waits for it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    // Each row has the form "folder|name", the same as one entry of the stored text, where entries
    // are joined by "*".
    QStringList rows(QuickVersionDialog *dialog)
    {
        QStringList out;
        for (const QuickVersion &entry : dialog->entries())
            out << entry.dir + u'|' + entry.name;
        return out;
    }
    void addFolder(QuickVersionDialog *dialog, const QString &dir)
    {
        dialog->dirEdit()->setText(dir);
        click(dialog->addButton());
    }
    // The dialog must be shown and the row must exist. visualItemRect() answers in viewport
    // coordinates, so the events go to the viewport and not to the grid, whose header would shift
    // them.
    void doubleClickRow(QuickVersionDialog *dialog, int row)
    {
        QuickVersionGrid *grid = dialog->grid();
        const QRect rect = grid->visualItemRect(grid->topLevelItem(row));
        // As a user's double click arrives: a press and release, then the double click.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The second server has the same content and the same version name as the first, so only the
    // folder tells them apart.
    QString secondServer()
    {
        const QString other = dir.filePath(QStringLiteral("Mir2"));
        createDemoServer(other);
        return other;
    }

    // Shown without blocking, like the quick list, so that the test can go on clicking while the
    // dialog is open.
    SettingsDialog *showSettings()
    {
        SettingsDialog *dialog = window->settingsPart().settingsDialog();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
};

// Answers the next modal dialog: notes its caption and class, then closes it.
void noteModalDialog(QString *caption, bool *wasQuick, bool *wasSettings, QStringList *tabs = nullptr)
{
    // Has to be set up before the dialog is opened, because a modal dialog does not return to the
    // caller until it is closed. The zero timer fires inside the dialog's own event loop. The
    // pointers are copied, so the variables they point to must live until then.
    QTimer::singleShot(0, [=] {
        // If no modal dialog is up, nothing is written, and the caller's flags stay false and fail
        // its checks.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        *caption = modal->windowTitle();
        *wasQuick = qobject_cast<QuickVersionDialog *>(modal) != nullptr;
        *wasSettings = qobject_cast<SettingsDialog *>(modal) != nullptr;
        if (tabs) {
            if (auto *pages = modal->findChild<QTabWidget *>(QStringLiteral("PageControl1"))) {
                for (int i = 0; i < pages->count(); ++i)
                    *tabs << pages->tabText(i);
            }
        }
        // Closing ends the dialog's event loop. Without it the trigger or click that opened the
        // dialog would never return.
        modal->close();
    });
}

} // namespace

// Button and menu entry must lead to the same dialog, so both ways run through the same checks.
TEST_F(QuickSettingsWindowTest, TheQuickListOpensFromTheButtonAndTheMenu)
{
    startEditor();
    // The variables are declared inside the loop, so what the first round noted cannot make the
    // second one pass.
    for (const bool fromMenu : {false, true}) {
        QString caption;
        bool quick = false;
        bool settings = false;
        noteModalDialog(&caption, &quick, &settings);
        if (fromMenu)
            window->findChild<QAction *>(QStringLiteral("N29"))->trigger();
        else
            click(window->findChild<QPushButton *>(QStringLiteral("MirChoose")));
        EXPECT_TRUE(quick) << fromMenu;
        EXPECT_EQ(caption, QStringLiteral("版本快速选择（双击选择需切换的版本）"));
    }
    QuickVersionDialog *dialog = window->settingsPart().quickVersionDialog();
    EXPECT_EQ(dialog->size(), QSize(600, 433));
    EXPECT_EQ(dialog->grid()->headerItem()->text(0), QStringLiteral("选择"));
    EXPECT_EQ(dialog->grid()->headerItem()->text(1), QStringLiteral("版本目录"));
    EXPECT_EQ(dialog->grid()->headerItem()->text(2), QStringLiteral("版本名称"));
    EXPECT_EQ(dialog->grid()->columnWidth(0), 40);
    EXPECT_EQ(dialog->grid()->columnWidth(1), 270);
    EXPECT_EQ(dialog->addButton()->text(), QStringLiteral("添加"));
}

// Covers the two accepted adds first and then the two refusals, which must leave both the rows and
// the stored text as they were.
TEST_F(QuickSettingsWindowTest, AddingChecksTheFolderAndStoresTheList)
{
    startEditor();
    const QString other = secondServer();
    QuickVersionDialog *dialog = showQuick();
    addFolder(dialog, server);
    addFolder(dialog, other);
    // Both rows have the same version name, which shows that a repeated name is no reason to
    // refuse; only a repeated folder is.
    EXPECT_EQ(rows(dialog), (QStringList{server + QStringLiteral("|薇洛拉演示服"),
                                         other + QStringLiteral("|薇洛拉演示服")}));
    // There is a "*" between the entries and none after the last.
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions),
              server + QStringLiteral("|薇洛拉演示服*") + other + QStringLiteral("|薇洛拉演示服"));
    EXPECT_TRUE(prompter.asked.isEmpty());

    const QString stored = store->readString(keys::extensionKey, keys::quickVersions);
    // Other letter case and a slash at the end still name the folder already listed, so this is
    // refused as a duplicate and not added as a third row.
    addFolder(dialog, server.toUpper() + QStringLiteral("/"));
    addFolder(dialog, dir.path()); // no Config.ini there
    EXPECT_EQ(askedTexts(), (QStringList{QStringLiteral("该版本已添加"),
                                         QStringLiteral("该目录可能非版本目录或者目录不存在！")}));
    EXPECT_EQ(dialog->entries().size(), 2);
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions), stored);
    dialog->close();
}

TEST_F(QuickSettingsWindowTest, ADoubleClickSwitchesTheMainWindowsFolderAndTheDialogStays)
{
    startEditor();
    const QString other = secondServer();
    // Written before the dialog is shown, because showing it loads the rows. The third folder does
    // not exist, for the failing case below.
    store->writeString(keys::extensionKey, keys::quickVersions,
                       server + QStringLiteral("|甲*") + other + QStringLiteral("|乙*") +
                           dir.filePath(QStringLiteral("gone")) + QStringLiteral("|丙"));
    QuickVersionDialog *dialog = showQuick();
    ASSERT_EQ(dialog->entries().size(), 3);

    doubleClickRow(dialog, 1);
    EXPECT_EQ(window->settings().versionDir, other);
    EXPECT_EQ(store->readString(keys::extensionKey, keys::versionDir), other);
    ASSERT_TRUE(window->database().isOpen());
    // An open database alone would also fit the old folder, so the path shows that it belongs to
    // the new one.
    EXPECT_TRUE(window->dbFolder().startsWith(other)) << window->dbFolder().toStdString();
    EXPECT_TRUE(dialog->isVisible());

    // A folder that is gone closes the database; the dialog stays open.
    doubleClickRow(dialog, 2);
    EXPECT_FALSE(window->database().isOpen());
    EXPECT_TRUE(dialog->isVisible());
    // The folder that failed to open was not stored, so the store still names the last one that
    // did.
    EXPECT_EQ(store->readString(keys::extensionKey, keys::versionDir), other);
    dialog->close();
}

// Follows the menu through its states: disabled before it is opened, disabled on an empty grid,
// enabled on a filled one. Then it lets each entry work on four rows.
TEST_F(QuickSettingsWindowTest, ThePopupMenuTicksAndDeletes)
{
    startEditor();
    QuickVersionDialog *dialog = window->settingsPart().quickVersionDialog();
    QMenu *menu = dialog->popupMenu();
    const QStringList names = {QStringLiteral("XX1"), QStringLiteral("XX22"), QStringLiteral("XX3"),
                               QStringLiteral("XX5")};
    QStringList texts;
    for (const QString &name : names) {
        QAction *action = menu->findChild<QAction *>(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        texts << action->text();
        EXPECT_FALSE(action->isEnabled());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("全选"), QStringLiteral("反选"), QStringLiteral("取消"),
                                  QStringLiteral("删除")}));
    const auto action = [&](const char *name) {
        return menu->findChild<QAction *>(QString::fromLatin1(name));
    };

    // Opened on an empty grid the entries stay disabled; on a grid with rows they are enabled.
    store->writeString(keys::extensionKey, keys::quickVersions, QString());
    showQuick();
    // popup() returns at once, unlike exec(), so the menu can be closed on the next line. Opening
    // it is what brings the entries up to date, and they keep that state after closing.
    menu->popup(dialog->grid()->mapToGlobal(QPoint(10, 10)));
    menu->close();
    EXPECT_FALSE(action("XX5")->isEnabled());
    dialog->close();
    // The grid reads the store when it is shown, so the dialog is closed first and shown again
    // after this write.
    store->writeString(keys::extensionKey, keys::quickVersions, QStringLiteral("A|一*B|二*C|三*D|四"));
    showQuick();
    menu->popup(dialog->grid()->mapToGlobal(QPoint(10, 10)));
    menu->close();
    for (const QString &name : names)
        EXPECT_TRUE(menu->findChild<QAction *>(name)->isEnabled());

    action("XX1")->trigger();
    EXPECT_EQ(dialog->tickedRows(), (QList<int>{0, 1, 2, 3}));
    action("XX3")->trigger();
    EXPECT_TRUE(dialog->tickedRows().isEmpty());
    // Only row 1 is ticked, so inverting the ticks must give rows 0, 2 and 3.
    dialog->grid()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    action("XX22")->trigger();
    EXPECT_EQ(dialog->tickedRows(), (QList<int>{0, 2, 3}));
    // Nothing is stored by ticking.
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions),
              QStringLiteral("A|一*B|二*C|三*D|四"));
    // Deletes the ticked rows 0, 2 and 3 together. Only B is left, and unlike ticking, this is
    // stored at once.
    action("XX5")->trigger();
    EXPECT_EQ(rows(dialog), QStringList{QStringLiteral("B|二")});
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions), QStringLiteral("B|二"));

    // Deleting every row stores the empty text, and the next showing shows none.
    action("XX1")->trigger();
    action("XX5")->trigger();
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions), QString());
    // An empty text and a missing value are different things; this makes sure that the emptied
    // list was stored and not removed.
    EXPECT_TRUE(store->valueStored(keys::extensionKey, keys::quickVersions));
    dialog->close();
    showQuick();
    EXPECT_TRUE(dialog->entries().isEmpty());
    dialog->close();
}

// The expected orders build on each other: A B C becomes C A B, then A B C again, then B A C. A
// step that fails upsets the ones after it.
TEST_F(QuickSettingsWindowTest, DraggingTheThirdRowToTheTopStoresTheNewOrder)
{
    startEditor();
    store->writeString(keys::extensionKey, keys::quickVersions, QStringLiteral("A|一*B|二*C|三"));
    QuickVersionDialog *dialog = showQuick();
    QuickVersionGrid *grid = dialog->grid();
    EXPECT_EQ(grid->dragDropMode(), QAbstractItemView::InternalMove);
    // The rows can be dragged, but the columns must stay where they are, since the checks address
    // them by index.
    EXPECT_FALSE(grid->header()->sectionsMovable());
    // A drag picks up the current row; the drop lands in the upper half of the first row.
    grid->setCurrentItem(grid->topLevelItem(2));
    // Ticked before the move, to see whether the tick travels with the row or stays at the old
    // position.
    grid->topLevelItem(2)->setCheckState(0, Qt::Checked);
    const QRect top = grid->visualItemRect(grid->topLevelItem(0));
    // Two pixels below the top edge is in the upper half, so C goes in before A.
    grid->dropCurrentRowAt(QPoint(top.center().x(), top.top() + 2));

    EXPECT_EQ(rows(dialog),
              (QStringList{QStringLiteral("C|三"), QStringLiteral("A|一"), QStringLiteral("B|二")}));
    EXPECT_EQ(dialog->tickedRows(), QList<int>{0}); // the tick went with its row
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions), QStringLiteral("C|三*A|一*B|二"));

    // Dropped below the last row, the first goes to the end; on the lower half of a row, after it.
    grid->setCurrentItem(grid->topLevelItem(0));
    const QRect last = grid->visualItemRect(grid->topLevelItem(2));
    // Twenty pixels below the last row is empty viewport, which counts as the end of the list: C A
    // B becomes A B C.
    grid->dropCurrentRowAt(QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions), QStringLiteral("A|一*B|二*C|三"));
    grid->setCurrentItem(grid->topLevelItem(0));
    const QRect second = grid->visualItemRect(grid->topLevelItem(1));
    // One pixel above the bottom edge is in the lower half, so A goes in after B: A B C becomes B
    // A C.
    grid->dropCurrentRowAt(QPoint(second.center().x(), second.bottom() - 1));
    EXPECT_EQ(store->readString(keys::extensionKey, keys::quickVersions), QStringLiteral("B|二*A|一*C|三"));
    dialog->close();
}

TEST_F(QuickSettingsWindowTest, TheSettingsDialogOpensFromItsMenuWithThreeTabs)
{
    startEditor();
    QString caption;
    bool quick = false;
    bool settings = false;
    QStringList tabs;
    // Set up before the trigger below, which returns only once the noted dialog has been closed.
    noteModalDialog(&caption, &quick, &settings, &tabs);
    window->findChild<QAction *>(QStringLiteral("N20"))->trigger();
    EXPECT_TRUE(settings);
    EXPECT_EQ(caption, QStringLiteral("设置"));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("基本设置"), QStringLiteral("字段下拉设置"),
                                 QStringLiteral("数据表设置")}));

    SettingsDialog *dialog = window->settingsPart().settingsDialog();
    const QStringList modes = {QStringLiteral("BDE"), QStringLiteral("Access"), QStringLiteral("SQLIte"),
                               QStringLiteral("Mysql"), QStringLiteral("Mssql")};
    for (int i = 0; i < 5; ++i) {
        // The button names count from 1 and the modes from 0, so DB1 is mode 0 and DB3 is mode 2.
        // The temporary Latin-1 bytes live until the end of this statement, long enough for in()
        // to copy the name.
        auto *button = in<QRadioButton>(dialog, QStringLiteral("DB%1").arg(i + 1).toLatin1().constData());
        EXPECT_EQ(button->text(), modes[i]);
        // The first three modes can be chosen; the last two are shown but disabled.
        EXPECT_EQ(button->isEnabled(), i < 3);
    }
    EXPECT_FALSE(in<QLineEdit>(dialog, "DBName3")->isEnabled());
    EXPECT_FALSE(in<QLineEdit>(dialog, "DBName4")->isEnabled());
    EXPECT_EQ(in<QCheckBox>(dialog, "DropCheck4")->text(), QStringLiteral("开启 [特殊条件] 下拉"));
    EXPECT_EQ(in<QCheckBox>(dialog, "Loop_Paste")->text(), QStringLiteral("关闭连续粘贴"));
    EXPECT_EQ(in<QCheckBox>(dialog, "Back3")->toolTip(),
              QStringLiteral("替换时会备份当前打开的数据库（替换属于导入界面的功能）"));
}

// One long walk through the dialog in which each step starts from what the steps before it left.
// Most steps check the stored value and then the effect in the window, because either one could
// work without the other.
TEST_F(QuickSettingsWindowTest, EachChangeIsStoredWithItsTypeAndAppliedAtOnce)
{
    startEditor();
    SettingsDialog *dialog = showSettings();

    // Backup boxes: each stores its own value alone.
    click(in<QCheckBox>(dialog, "Back4"));
    EXPECT_EQ(mainInt(keys::backupBeforeConvert), 0);
    EXPECT_FALSE(window->settings().backupBeforeConvert);
    // The box next to it was not clicked, so its value must still be 1.
    EXPECT_EQ(mainInt(keys::backupBeforeGenerate), 1);
    click(in<QCheckBox>(dialog, "Back5"));
    EXPECT_EQ(mainInt(keys::backupBeforeGenerate), 0);
    EXPECT_EQ(mainInt(keys::backupBeforeSort), 1);
    EXPECT_EQ(mainInt(keys::backupBeforeImport), 1);

    // Display mode: the single-record grid instead of the description list.
    click(in<QRadioButton>(dialog, "HintText2"));
    EXPECT_EQ(mainInt(keys::itemInfoMode), 1);
    // isHidden() asks about the widget's own state, so the answer does not depend on whether its
    // parents are visible at the moment.
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("DBVertGridEh1"))->isHidden());
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("ListBox1"))->isHidden());
    click(in<QRadioButton>(dialog, "HintText1"));
    EXPECT_EQ(mainInt(keys::itemInfoMode), 0);
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("ListBox1"))->isHidden());

    // Widths: stored and applied to the grid's name column.
    in<QSpinBox>(dialog, "SpinEdit3")->setValue(150);
    EXPECT_EQ(mainInt(keys::nameColumnWidth), 150);
    DatasetModel *items = window->model(0);
    // The column is looked up by field name, as its position depends on the table. If it is
    // missing, -1 stays and the assertion below stops the test before a width is asked for.
    int nameColumn = -1;
    for (int c = 0; c < items->columnCount(); ++c) {
        if (items->fieldName(c) == QStringLiteral("Name"))
            nameColumn = c;
    }
    ASSERT_GE(nameColumn, 0);
    EXPECT_EQ(window->grid(0)->columnWidth(nameColumn), 150);

    // Two-level titles, with the Chinese titles on.
    click(window->findChild<QCheckBox *>(QStringLiteral("ChangeChina3")));
    // The 3 in the name counts from 1, so the box belongs to index 2 in the stored settings and to
    // model 2.
    click(in<QCheckBox>(dialog, "DTitle3"));
    EXPECT_EQ(mainInt(keys::twoLevelTitles[2]), 1);
    QStringList captions;
    for (int c = 0; c < window->model(2)->columnCount(); ++c)
        captions << window->model(2)->columnCaption(c);
    // The two levels are one caption with a bar between them, the Chinese title first and the
    // field name second. With the option off again, only the first part is left.
    EXPECT_TRUE(captions.contains(QStringLiteral("技能名称|MagName"))) << captions.join(u',').toStdString();
    click(in<QCheckBox>(dialog, "DTitle3"));
    captions.clear();
    for (int c = 0; c < window->model(2)->columnCount(); ++c)
        captions << window->model(2)->columnCaption(c);
    EXPECT_TRUE(captions.contains(QStringLiteral("技能名称"))) << captions.join(u',').toStdString();

    // The drop-down switches.
    click(in<QCheckBox>(dialog, "DropCheck3"));
    EXPECT_EQ(mainInt(keys::colorDropDown), 1);
    EXPECT_TRUE(window->settings().colorDropDown);
    // The drop-down switch that was not clicked has to keep its 0.
    EXPECT_EQ(mainInt(keys::stdModeDropDown), 0);

    // Grid options of the three grids.
    click(in<QCheckBox>(dialog, "Key_CheckBox"));
    click(in<QCheckBox>(dialog, "Editing"));
    click(in<QCheckBox>(dialog, "Loop_Paste"));
    click(in<QCheckBox>(dialog, "Monster_ShowNo"));
    // The clicks do not all set a 1: they turn the append and multiple selection settings off, and
    // keep-editing and record numbers on.
    EXPECT_EQ(mainInt(keys::arrowDownAppendsRow), 0);
    EXPECT_EQ(mainInt(keys::keepCellEditing), 1);
    EXPECT_EQ(mainInt(keys::multiRowSelect), 0);
    EXPECT_EQ(mainInt(keys::showRecordNumbers[1]), 1);
    // Three of the options apply to all three grids, while the record numbers were switched on for
    // table 1 alone.
    for (int table = 0; table < 3; ++table) {
        EXPECT_FALSE(window->grid(table)->appendOnArrowDown());
        EXPECT_TRUE(window->grid(table)->keepCellEditing());
        EXPECT_EQ(window->grid(table)->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(window->grid(table)->showRecordNumbers(), table == 1);
    }

    // The server reload message, under the extension key.
    click(in<QCheckBox>(dialog, "M2LoadHint"));
    EXPECT_EQ(extInt(keys::m2NoPrompt), 1);
    EXPECT_TRUE(window->settings().m2NoPrompt);

    // Window size: "调试宽高" stores sizes while on; "默认宽高" turns it off and restores 1160 × 720.
    click(in<QCheckBox>(dialog, "SetFormsHW"));
    EXPECT_TRUE(window->state().saveWindowSize);
    window->resize(1300, 800);
    // Compared with the size the window really has and not with 1300, since the window system may
    // grant another one.
    EXPECT_EQ(extInt(keys::windowWidth), window->width());
    EXPECT_EQ(extInt(keys::windowHeight), window->height());
    click(in<QPushButton>(dialog, "Button2"));
    // The button also takes the tick out, so later resizing does not replace the default size it
    // has just stored.
    EXPECT_FALSE(in<QCheckBox>(dialog, "SetFormsHW")->isChecked());
    EXPECT_FALSE(window->state().saveWindowSize);
    EXPECT_EQ(extInt(keys::windowWidth), 1160);
    EXPECT_EQ(extInt(keys::windowHeight), 720);
    EXPECT_EQ(window->size(), QSize(1160, 720));

    // Database names keep only the file name; an empty name is refused and nothing stored.
    auto *access = in<QLineEdit>(dialog, "DBName1");
    access->setText(QStringLiteral("D:\\MirServer\\Mud2\\DB\\Hero.mdb"));
    // setText() does not send this signal; it normally follows Enter or loss of focus, so it is
    // sent by hand.
    emit access->editingFinished();
    EXPECT_EQ(store->readString(keys::mainKey, keys::accessDbName), QStringLiteral("Hero.mdb"));
    EXPECT_EQ(access->text(), QStringLiteral("Hero.mdb"));
    EXPECT_EQ(window->settings().accessDbName, QStringLiteral("Hero.mdb"));
    auto *sqlite = in<QLineEdit>(dialog, "DBName2");
    // None of the three leaves a file name: nothing at all, a parent folder step, and a path that
    // ends in a backslash. Each must bring one box, keep the stored name and put it back into the
    // edit.
    for (const QString &bad : {QString(), QStringLiteral(".."), QStringLiteral("D:\\DB\\")}) {
        // Cleared in each round, so that the count of 1 below belongs to this input alone.
        prompter.asked.clear();
        sqlite->setText(bad);
        emit sqlite->editingFinished();
        ASSERT_EQ(prompter.asked.size(), 1) << bad.toStdString();
        EXPECT_TRUE(prompter.asked[0].text.startsWith(QStringLiteral("数据库名称不能为空")));
        EXPECT_EQ(store->readString(keys::mainKey, keys::sqliteDbName), QStringLiteral("GeeM2.db"));
        EXPECT_EQ(sqlite->text(), QStringLiteral("GeeM2.db"));
    }
    dialog->close();

    // A new start reads what the dialog stored.
    AppSettings read;
    // Read into a fresh object from the store, so values that lived only in the open window would
    // be missed here.
    ASSERT_TRUE(readAllSettings(*store, read));
    EXPECT_FALSE(read.backupBeforeConvert);
    EXPECT_TRUE(read.keepCellEditing);
    EXPECT_EQ(read.nameColumnWidth, 150);
}

// The period is stored in seconds but edited as minutes and seconds, so this checks the sum when
// saving, the split when showing, and the lower limit between them.
TEST_F(QuickSettingsWindowTest, TheBackupPeriodIsSavedAndShownExactly)
{
    startEditor();
    SettingsDialog *dialog = showSettings();
    auto *minutes = in<QSpinBox>(dialog, "SpinEdit1");
    auto *seconds = in<QSpinBox>(dialog, "SpinEdit2");
    click(in<QCheckBox>(dialog, "Back0"));
    EXPECT_EQ(mainInt(keys::autoBackup), 1);
    // The menu entry has to follow the box, because both show the same setting.
    EXPECT_TRUE(window->findChild<QAction *>(QStringLiteral("N63"))->isChecked());

    minutes->setValue(1);
    seconds->setValue(30);
    prompter.asked.clear();
    click(in<QPushButton>(dialog, "Button1"));
    // 1 minute and 30 seconds are 1 * 60 + 30 = 90.
    EXPECT_EQ(mainInt(keys::backupSeconds), 90);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("保存时间成功！备份时间已修改"));
    EXPECT_EQ(window->statusText(3), QStringLiteral("自动模式"));

    // Below the minimum: refused, nothing stored.
    minutes->setValue(0);
    // 0 * 60 + 5 = 5 is below the limit of 10, so the stored 90 must stay.
    seconds->setValue(5);
    prompter.asked.clear();
    click(in<QPushButton>(dialog, "Button1"));
    EXPECT_EQ(askedTexts(), QStringList{QStringLiteral("备份周期不能少于10秒")});
    EXPECT_EQ(mainInt(keys::backupSeconds), 90);

    // Without the automatic backup the message says only that it was saved.
    click(in<QCheckBox>(dialog, "Back0"));
    // The minutes still stand at 0 from the refused try, so the period is 45.
    seconds->setValue(45);
    prompter.asked.clear();
    click(in<QPushButton>(dialog, "Button1"));
    EXPECT_EQ(askedTexts(), QStringList{QStringLiteral("保存时间成功！")});
    EXPECT_EQ(mainInt(keys::backupSeconds), 45);
    dialog->close();

    // Every stored period shows as it is, and saving it again stores the same period.
    for (const auto &[period, m, s] :
         {std::tuple{120, 2, 0}, std::tuple{45, 0, 45}, std::tuple{3725, 62, 5}}) {
        // Set directly in the live settings, as showing the dialog is what fills the two boxes
        // from them.
        window->editableSettings().backupSeconds = period;
        dialog->show();
        EXPECT_EQ(minutes->value(), m) << period;
        EXPECT_EQ(seconds->value(), s) << period;
        click(in<QPushButton>(dialog, "Button1"));
        EXPECT_EQ(mainInt(keys::backupSeconds), period);
        dialog->close();
    }
}

TEST_F(QuickSettingsWindowTest, AnotherEngineReopensAndRebuildsTheCategories)
{
    startEditor();
    auto *side = window->findChild<QCheckBox *>(QStringLiteral("CBL1"));
    click(side);
    click(window->findChild<QCheckBox *>(QStringLiteral("CheckBox_马牌")));
    // Finds the category's index by its caption, so the test does not depend on the order of the
    // list. If the caption is missing, -1 comes back and the assertion below stops the test.
    const int action = [] {
        for (int i = 0; i < categoryActions().size(); ++i) {
            if (categoryActions()[i].caption == QStringLiteral("马牌"))
                return i;
        }
        return -1;
    }();
    ASSERT_GE(action, 0);
    const QString gomExpression = categoryExpression(categoryList(EngineType::Gom), action);
    const QString geeExpression = categoryExpression(categoryList(EngineType::Gee), action);
    // The two engines must differ for this category, or the checks after the switch would pass
    // even if nothing had been rebuilt.
    ASSERT_NE(gomExpression, geeExpression);
    ASSERT_EQ(window->finding().categorySelection().fieldSearchList(), QStringList{gomExpression});

    SettingsDialog *dialog = showSettings();
    // Choosing index 1 is all it takes: the value is stored, the tables are opened again and the
    // categories are rebuilt before this call returns.
    in<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(1);
    EXPECT_EQ(mainInt(keys::engineType), 1);
    EXPECT_EQ(window->settings().engineType, 1);
    // The tables were opened again; 马牌 is still ticked and filters with the new engine's expression.
    ASSERT_TRUE(window->database().isOpen());
    EXPECT_EQ(window->finding().categorySelection().tickedCount(), 1);
    EXPECT_EQ(window->finding().categorySelection().fieldSearchList(), QStringList{geeExpression});
    EXPECT_TRUE(window->database().table(0).isFiltered());
    EXPECT_EQ(window->database().table(0).filterText(), geeExpression);
    // The check box is looked up again by name rather than kept from before the switch, since the
    // categories have been rebuilt in between.
    click(window->findChild<QCheckBox *>(QStringLiteral("CheckBox_马牌")));
    EXPECT_EQ(window->finding().categorySelection().tickedCount(), 0);
    EXPECT_FALSE(window->database().table(0).isFiltered());

    dialog->close();
}

// The mode asked for and the mode reached can differ. The radio buttons, the stored mode and the
// menu must then show the one reached.
TEST_F(QuickSettingsWindowTest, AConnectionModeThatFindsNothingFallsBackToOneThatOpens)
{
    startEditor();
    // The way through the modes below is 2, 0, then 1 asked and 2 reached, and at last 2 asked and
    // 0 reached, so it has to start at 2.
    ASSERT_EQ(window->database().connectionMode(), 2);
    SettingsDialog *dialog = showSettings();
    EXPECT_TRUE(in<QRadioButton>(dialog, "DB3")->isChecked());

    // Both kinds are in the folder: BDE opens as asked.
    click(in<QRadioButton>(dialog, "DB1"));
    EXPECT_EQ(window->database().connectionMode(), 0);
    EXPECT_TRUE(in<QRadioButton>(dialog, "DB1")->isChecked());
    EXPECT_EQ(extInt(keys::connectionMode), 0);

    // No Access database: the next mode that opens, SQLite, and its button.
    click(in<QRadioButton>(dialog, "DB2"));
    ASSERT_TRUE(window->database().isOpen());
    // The fallback from mode 1 goes on to mode 2, not back to mode 0, which was open before and
    // would open as well.
    EXPECT_EQ(window->database().connectionMode(), 2);
    EXPECT_TRUE(in<QRadioButton>(dialog, "DB3")->isChecked());
    EXPECT_EQ(extInt(keys::connectionMode), 2);
    EXPECT_TRUE(window->findChild<QAction *>(QStringLiteral("SQLite1"))->isChecked());

    // No SQLite database any more: back to BDE.
    click(in<QRadioButton>(dialog, "DB1"));
    // The switch to BDE just before this lets go of the SQLite file, as Windows does not delete a
    // file that is held open.
    ASSERT_TRUE(QFile::remove(server + QStringLiteral("/Mud2/DB/GeeM2.db")));
    click(in<QRadioButton>(dialog, "DB3"));
    ASSERT_TRUE(window->database().isOpen());
    EXPECT_EQ(window->database().connectionMode(), 0);
    EXPECT_TRUE(in<QRadioButton>(dialog, "DB1")->isChecked());
    // The button that was clicked must lose its mark again, or the dialog would show a mode that
    // is not open.
    EXPECT_FALSE(in<QRadioButton>(dialog, "DB3")->isChecked());
    EXPECT_EQ(extInt(keys::connectionMode), 0);
    dialog->close();
}

// Two ways to a width below one: a box emptied by hand and a box set to 0. Both are put right when
// the dialog closes and not while the user is still typing.
TEST_F(QuickSettingsWindowTest, ClosingPutsWidthsBelowOneBackToTheirDefaults)
{
    startEditor();
    SettingsDialog *dialog = showSettings();
    auto *nameWidth = in<QSpinBox>(dialog, "SpinEdit3");
    nameWidth->setFocus();
    nameWidth->selectAll();
    QTest::keyClick(nameWidth, Qt::Key_Backspace); // the box emptied
    in<QSpinBox>(dialog, "SpinEdit4")->setValue(0);
    // While the dialog is open the 0 is stored as it was entered; closing replaces it.
    EXPECT_EQ(mainInt(keys::attributeColumnWidth), 0);
    dialog->close();
    // The defaults differ, 100 for the name column and 74 for the attribute columns, and they must
    // reach both the store and the live settings.
    EXPECT_EQ(mainInt(keys::nameColumnWidth), 100);
    EXPECT_EQ(mainInt(keys::attributeColumnWidth), 74);
    EXPECT_EQ(window->settings().nameColumnWidth, 100);
    EXPECT_EQ(window->settings().attributeColumnWidth, 74);

    // Widths of 1 and more stay as they are.
    dialog->show();
    // 1 is the smallest width that is kept, so it tests the limit itself.
    in<QSpinBox>(dialog, "SpinEdit4")->setValue(1);
    dialog->close();
    EXPECT_EQ(mainInt(keys::attributeColumnWidth), 1);
}

TEST_F(QuickSettingsWindowTest, TheStoredWindowSizeIsTheSizeTheNextStartRestores)
{
    // Written before the editor starts, because the window takes its size from the store while it
    // is being opened.
    store->writeInteger(keys::extensionKey, keys::windowWidth, 1250);
    store->writeInteger(keys::extensionKey, keys::windowHeight, 780);
    startEditor();
    EXPECT_EQ(window->size(), QSize(1250, 780));
    // The size is stored only while this is on, so it has to be set before the resize.
    window->state().saveWindowSize = true;
    window->resize(1300, 800);
    // The first window is destroyed before the second starts, so the size can come only from the
    // store.
    window.reset();
    startEditor();
    // Restored as stored: the window does not grow by its frame from one start to the next.
    EXPECT_EQ(window->size(), QSize(1300, 800));
}
