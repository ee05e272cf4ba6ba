// The column tools and the item renumbering driven through the main window: the grids' lock entries,
// the one-column fill with its dialog, and the "物品排序" button with what it puts aside and restores.
#include "ColumnFillDialog.h"
#include "ColumnLockDialog.h"
#include "DataGrid.h"
#include "demo/DemoServer.h"
#include "MainWindow.h"
#include "parts/RowToolsPart.h"
#include "parts/FindingPart.h"
#include "settings/AppSettings.h"
#include "support/EditorWindow.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace vellora;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class LockFillSortTest : public vellora::test::EditorWindowTest
{
protected:
    QString sqliteFile() const { return server + QStringLiteral("/Mud2/DB/GeeM2.db"); }

    // The demo server opened in `mode` (0 Paradox, 2 SQLite).
    void startIn(int mode)
    {
        createDemoServer(server);
        // Without the SQLite file the detection finds the Paradox tables of the demo.
        if (mode == 0)
            ASSERT_TRUE(QFile::remove(sqliteFile()));
        writeEditorDefaults();
        store->writeInteger(keys::extensionKey, keys::connectionMode, mode);
        startEditor();
        ASSERT_EQ(int(window->database().connectionMode()), mode);
        prompter.asked.clear();
    }

    Dataset &items() { return window->database().table(ItemsTable); }
    DataGrid *itemGrid() { return window->grid(ItemsTable); }

    // A context menu entry by its name; the row tools make the menus that hold them.
    QAction *entry(const char *name)
    {
        auto *action = window->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << "no context menu entry " << name;
        return action;
    }
    // Opens the item grid's context menu over the current cell with a right click, as the user does,
    // and chooses the entry; an entry the menu leaves disabled is not chosen.
    void trigger(const char *name)
    {
        DataGrid *grid = itemGrid();
        const QPoint at = grid->visualRect(grid->currentIndex()).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        if (QMenu *menu = window->rowTools().rowMenu(ItemsTable))
            menu->hide();
        QAction *action = entry(name);
        if (!action)
            return;
        EXPECT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    void putCursor(int row, const QString &field)
    {
        DataGrid *grid = itemGrid();
        grid->setCurrentIndex(grid->model()->index(row, items().fieldIndex(field)));
    }
    // Selects the cells of `field` in rows first … last, as dragging over them does.
    void selectCells(const QString &field, int first, int last)
    {
        DataGrid *grid = itemGrid();
        const int column = items().fieldIndex(field);
        grid->setCurrentIndex(grid->model()->index(first, column));
        grid->selectionModel()->select(
            QItemSelection(grid->model()->index(first, column), grid->model()->index(last, column)),
            QItemSelectionModel::ClearAndSelect);
    }

    QStringList askedTexts() const
    {
        QStringList texts;
        for (const auto &a : prompter.asked)
            texts << a.text;
        return texts;
    }
    int storedCount() { return store->readInteger(keys::mainKey, u("物品左侧锁定数量")); }
    int storedFlag() { return store->readInteger(keys::mainKey, u("物品表左侧锁定")); }
};

// Answers the fill dialog when it shows: base and step typed, then 确定 (or 取消).
void answerFillDialog(double base, double step, bool ok, QString *caption = nullptr)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<ColumnFillDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        if (caption)
            *caption = dialog->windowTitle();
        dialog->baseBox()->setValue(base);
        dialog->stepBox()->setValue(step);
        QTest::mouseClick(ok ? dialog->okButton() : dialog->cancelButton(), Qt::LeftButton);
    });
}

// What the lock of the Name column stores in each mode: its place among the mode's columns.
struct LockCase
{
    int mode;
    int expectedCount; // Idx and Name, with SQLite's row id before them
};

class LockPerModeTest : public LockFillSortTest, public ::testing::WithParamInterface<LockCase>
{};

TEST_P(LockPerModeTest, LockingTheNameColumnStoresItsPlaceAndEveryOpenAppliesIt)
{
    startIn(GetParam().mode);
    const int count = GetParam().expectedCount;
    ASSERT_EQ(items().fieldIndex(u("Name")) + 1, count);
    EXPECT_EQ(itemGrid()->frozenColumnCount(), 0);
    EXPECT_FALSE(entry("A8")->isEnabled());

    putCursor(0, u("Name"));
    trigger("A9");
    EXPECT_EQ(itemGrid()->frozenColumnCount(), count);
    EXPECT_EQ(storedCount(), count);
    EXPECT_EQ(storedFlag(), 1);
    EXPECT_FALSE(entry("A9")->icon().isNull()); // the check picture
    EXPECT_TRUE(entry("A8")->isEnabled());

    // Locked already: another column changes nothing.
    putCursor(0, u("Price"));
    trigger("A9");
    EXPECT_EQ(itemGrid()->frozenColumnCount(), count);
    EXPECT_EQ(storedCount(), count);

    // Every open applies the stored lock again.
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(itemGrid()->frozenColumnCount(), count);

    // Unlocking keeps the count for the next time.
    trigger("A8");
    EXPECT_EQ(itemGrid()->frozenColumnCount(), 0);
    EXPECT_EQ(storedFlag(), 0);
    EXPECT_EQ(storedCount(), count);
    EXPECT_TRUE(entry("A9")->icon().isNull());
    EXPECT_FALSE(entry("A8")->isEnabled());
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(itemGrid()->frozenColumnCount(), 0);
    EXPECT_TRUE(prompter.asked.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, LockPerModeTest, ::testing::Values(LockCase{0, 2}, LockCase{2, 3}));

TEST_F(LockFillSortTest, LockingTheLastColumnIsRefusedAndStoresNothing)
{
    startIn(2);
    const int last = itemGrid()->model()->columnCount() - 1;
    itemGrid()->setCurrentIndex(itemGrid()->model()->index(0, last));
    trigger("A9");
    EXPECT_EQ(askedTexts(), QStringList{u("锁定字段失败，请减少锁定数")});
    EXPECT_EQ(itemGrid()->frozenColumnCount(), 0);
    EXPECT_EQ(storedFlag(), 0);
    EXPECT_EQ(storedCount(), 0);
    EXPECT_FALSE(entry("A8")->isEnabled());
}

TEST_F(LockFillSortTest, LockDialogStoresTheCountAndItsSwitchFreezesIt)
{
    startIn(2);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<ColumnLockDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), u("锁定列"));
        QSpinBox *count = dialog->countBox(ItemsTable);
        EXPECT_EQ(count->maximum(), items().fieldCount() - 1);
        EXPECT_TRUE(count->isEnabled());
        // A letter is dropped; digits are taken.
        count->setFocus();
        count->selectAll();
        QTest::keyClicks(count, QStringLiteral("x4"));
        count->interpretText();
        EXPECT_EQ(count->value(), 4);
        EXPECT_EQ(storedCount(), 4);
        EXPECT_EQ(itemGrid()->frozenColumnCount(), 0); // the grid follows only when switched on
        QCheckBox *on = dialog->lockBox(ItemsTable);
        QTest::mouseClick(on, Qt::LeftButton, {}, on->rect().center());
        EXPECT_EQ(itemGrid()->frozenColumnCount(), 4);
        EXPECT_EQ(storedFlag(), 1);
        EXPECT_FALSE(count->isEnabled());
        EXPECT_FALSE(entry("A9")->icon().isNull());
        EXPECT_TRUE(entry("A8")->isEnabled());
        QTest::mouseClick(on, Qt::LeftButton, {}, on->rect().center());
        EXPECT_EQ(itemGrid()->frozenColumnCount(), 0);
        EXPECT_EQ(storedFlag(), 0);
        EXPECT_FALSE(entry("A8")->isEnabled());
        dialog->accept();
    });
    window->findChild<QAction *>(QStringLiteral("N19"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(storedCount(), 4);
}

TEST_F(LockFillSortTest, FillWritesBaseAndStepDownTheSelectedRowsAsOneChange)
{
    startIn(2);
    const int price = items().fieldIndex(u("Price"));
    const QString before0 = items().text(0, price);
    const QString before4 = items().text(4, price);
    selectCells(u("Price"), 1, 3);
    QString caption;
    answerFillDialog(5, -2, true, &caption);
    trigger("A101");
    EXPECT_EQ(caption, u("您当前正在批量修改：Price字段"));
    EXPECT_TRUE(prompter.asked.isEmpty()) << askedTexts().join(u'|').toStdString();
    EXPECT_FALSE(items().hasPendingChanges());

    // In the database file: rows 2 … 4 of the table's order hold 5, 3, 1; their neighbours are untouched.
    test::RawDatabase raw(sqliteFile());
    EXPECT_EQ(raw.rows(QStringLiteral("select Price from StdItems order by Idx limit 5")),
              (QStringList{before0, u("5"), u("3"), u("1"), before4}));
}

// The fill dialog's title names the field; the dialog is wide enough that a window frame (its icon and
// edges beside the title) does not cut the title in its middle.
TEST_F(LockFillSortTest, TheFillDialogIsWideEnoughForItsTitle)
{
    for (const QString &field : {u("Price"), u("ReservedNumberField")}) {
        ColumnFillDialog dialog(field);
        EXPECT_EQ(dialog.windowTitle(), u("您当前正在批量修改：") + field + u("字段"));
        EXPECT_GE(dialog.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 64)
            << field.toStdString();
    }
}

TEST_F(LockFillSortTest, FillRefusesATextColumnAndASelectionOverTwoColumns)
{
    startIn(2);
    test::RawDatabase raw(sqliteFile());
    const QStringList before = raw.rows(QStringLiteral("select * from StdItems order by rowid"));

    selectCells(u("Name"), 0, 2);
    answerFillDialog(1, 1, true); // a dialog that shows anyway is answered, and the test fails below
    trigger("A101");
    EXPECT_EQ(askedTexts(), QStringList{u("该功能仅可修改数值")});

    prompter.asked.clear();
    DataGrid *grid = itemGrid();
    const int price = items().fieldIndex(u("Price"));
    grid->setCurrentIndex(grid->model()->index(0, price));
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, price - 1), grid->model()->index(2, price)),
        QItemSelectionModel::ClearAndSelect);
    answerFillDialog(1, 1, true);
    trigger("A101");
    EXPECT_EQ(askedTexts(), QStringList{u("该功能仅可修改单列数据(需框选单列1个以上数据)")});
    QTest::qWait(0); // lets an unused dialog answer run out
    EXPECT_EQ(raw.rows(QStringLiteral("select * from StdItems order by rowid")), before);
}

TEST_F(LockFillSortTest, SortRenumbersEveryItemAndBringsBackTheCategoryAndTheSearch)
{
    createDemoServer(server);
    {
        // Four items numbered 0, 1, 5, 9; two of them swords.
        test::RawDatabase raw(sqliteFile());
        raw.exec(QStringLiteral(
            "delete from StdItems where rowid not in (select rowid from StdItems order by Idx limit 4)"));
        raw.exec(QStringLiteral("create temp table plan(n, idx, name, mode)"));
        raw.exec(u("insert into plan values (0, 0, '木剑', 5), (1, 1, '布衣', 10), (2, 5, '铁剑', 5), (3, 9, "
                   "'头盔', 15)"));
        raw.exec(QStringLiteral(
            "create temp table place as select rowid as r, row_number() over (order by Idx) - 1 as n "
            "from StdItems"));
        raw.exec(QStringLiteral(
            "update StdItems set Idx = (select idx from plan join place on plan.n = place.n "
            "where place.r = StdItems.rowid), Name = (select name from plan join place on "
            "plan.n = place.n where place.r = StdItems.rowid), StdMode = (select mode from plan "
            "join place on plan.n = place.n where place.r = StdItems.rowid)"));
        ASSERT_EQ(raw.rows(QStringLiteral("select Idx from StdItems order by Idx")),
                  (QStringList{u("0"), u("1"), u("5"), u("9")}));
    }
    writeEditorDefaults();
    store->writeInteger(keys::extensionKey, keys::connectionMode, 2);
    startEditor();
    prompter.asked.clear();

    auto *side = window->findChild<QCheckBox *>(QStringLiteral("CBL1"));
    QTest::mouseClick(side, Qt::LeftButton, {}, side->rect().center());
    auto *weapons = window->findChild<QCheckBox *>(u("CheckBox_武器"));
    QTest::mouseClick(weapons, Qt::LeftButton, {}, weapons->rect().center());
    auto *search = window->findChild<QLineEdit *>(QStringLiteral("Search1"));
    window->finding().setSearchBoxText(ItemsTable, u("剑"));
    ASSERT_EQ(items().recordCount(), 2);

    auto *sort = window->findChild<QPushButton *>(QStringLiteral("Button1"));
    EXPECT_TRUE(sort->toolTip().startsWith(u("排序说明：\n")));
    QTest::mouseClick(sort, Qt::LeftButton);

    ASSERT_EQ(prompter.asked.size(), 1);
    const auto &message = prompter.asked.first();
    EXPECT_TRUE(message.text.startsWith(u("排序完成！！耗时："))) << message.text.toStdString();
    EXPECT_TRUE(message.text.endsWith(u("秒")));
    EXPECT_EQ(message.caption, u("物品排序"));
    EXPECT_EQ(message.icon, PromptIcon::Information);

    test::RawDatabase raw(sqliteFile());
    EXPECT_EQ(raw.rows(QStringLiteral("select Idx, Name from StdItems order by Idx")),
              (QStringList{u("0|木剑"), u("1|布衣"), u("2|铁剑"), u("3|头盔")}));
    // The category and the search are in force again, the button ready for the next sort.
    EXPECT_TRUE(weapons->isChecked());
    EXPECT_EQ(search->text(), u("剑"));
    EXPECT_EQ(items().recordCount(), 2);
    EXPECT_TRUE(items().isFiltered());
    EXPECT_EQ(sort->text(), u("物品排序"));
    EXPECT_TRUE(sort->isEnabled());
    EXPECT_TRUE(itemGrid()->isEnabled());
    EXPECT_EQ(window->state().sortIdle, 1);
    // 排序时备份 is on by default: a sort backup was made first.
    EXPECT_FALSE(QDir(window->dbFolder() + QStringLiteral("Back"))
                     .entryList({u("排序_*")}, QDir::Dirs | QDir::NoDotAndDotDot)
                     .isEmpty());
}

} // namespace

namespace {

TEST_F(LockFillSortTest, ClosingDuringTheSortAsksAndCancellingLetsTheSortFinish)
{
    startIn(2);
    prompter.answers = {PromptAnswer::Cancel};
    // The numbers are written behind the progress box, however few they are; the close request waits in
    // the queue and arrives while the window's loop goes on during the write.
    const test::EveryChangeInTheBackground behindTheBox;
    // One item out of its place, so that the sort has a number to write.
    items().setCurrentRow(0);
    items().setValue(items().fieldIndex(u("Idx")), QVariant(9999));
    items().post();
    window->applyPendingOf(ItemsTable, LockWait::Patient);
    QCoreApplication::postEvent(window.get(), new QCloseEvent);
    window->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    ASSERT_TRUE(test::waitForBackgroundRuns());
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_EQ(prompter.asked[0].caption, u("当前正在排序中"));
    EXPECT_EQ(prompter.asked[1].caption, u("物品排序"));
    EXPECT_TRUE(window->isVisible());
    test::RawDatabase raw(sqliteFile());
    EXPECT_EQ(
        raw.rows(QStringLiteral("select count(*) from StdItems where Idx <> (select count(*) from StdItems s "
                                "where s.Idx < StdItems.Idx)")),
        QStringList{u("0")});
}

} // namespace
