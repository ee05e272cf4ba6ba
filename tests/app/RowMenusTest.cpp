// The grids' row menus driven through the window: the entries and their enabling, the row buffers,
// pasting and appending rows, cutting and deleting, blank rows, and the cell clipboard entries.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "demo/DemoServer.h"
#include "journal/ChangeJournal.h"
#include "MainWindow.h"
#include "parts/DropsPart.h"
#include "parts/FindingPart.h"
#include "parts/RowToolsPart.h"
#include "support/EditorWindow.h"
#include "support/RawDatabase.h"
#include "table/RowText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace vellora;

static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class RowMenusTest : public vellora::test::EditorWindowTest
{
protected:
    void SetUp() override { startOnDemoServer(); }

    Dataset &table(int index) { return window->database().table(index); }
    QAction *entry(const QString &name) { return window->findChild<QAction *>(name); }
    DataGrid *grid(int index) { return window->grid(index); }

    void showTab(int index)
    {
        window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(index);
    }

    // A right click on a row of the grid, as the user opens the menu; true when the menu showed.
    bool openMenu(int index, int row = 0)
    {
        showTab(index);
        DataGrid *g = grid(index);
        QPoint at(5, 5);
        if (row < g->model()->rowCount())
            at = g->visualRect(g->model()->index(row, 2)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g->viewport(), &event);
        QMenu *menu = window->rowTools().rowMenu(index);
        const bool shown = menu->isVisible();
        menu->hide();
        return shown;
    }
    // Chooses a menu entry after opening the menu on the current row.
    void choose(int index, const QString &name)
    {
        ASSERT_TRUE(openMenu(index, table(index).currentRow()));
        QAction *action = entry(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        ASSERT_TRUE(action->isEnabled()) << name.toStdString();
        action->trigger();
    }
    void clickCell(int index, int row, Qt::KeyboardModifiers modifiers = {}, int column = 2)
    {
        DataGrid *g = grid(index);
        g->scrollTo(g->model()->index(row, column));
        const QRect cell = g->visualRect(g->model()->index(row, column));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    QStringList names(int index)
    {
        Dataset &dataset = table(index);
        const int name = dataset.fieldIndex(index == 2 ? u("MagName") : u("Name"));
        QStringList list;
        for (int row = 0; row < dataset.recordCount(); ++row)
            list << dataset.text(row, name);
        return list;
    }
    // Copies the names of the first two monsters with the keys and pastes them over the third and
    // fourth, as the user does; the names the grid should then show.
    QStringList pasteFirstTwoMonsterNamesOverTheNextTwo()
    {
        showTab(1);
        const int name = table(1).fieldIndex(u("Name"));
        QStringList expected = names(1);
        expected[2] = expected[0];
        expected[3] = expected[1];
        clickCell(1, 0, {}, name);
        clickCell(1, 1, Qt::ShiftModifier, name);
        QTest::keyClick(grid(1), Qt::Key_C, Qt::ControlModifier);
        pasteAtTheThirdMonster();
        return expected;
    }
    void pasteAtTheThirdMonster()
    {
        clickCell(1, 2, {}, table(1).fieldIndex(u("Name")));
        QTest::keyClick(grid(1), Qt::Key_V, Qt::ControlModifier);
    }
    // A copy of a row's text with its name changed.
    QString renamedRow(int index, int row, const QString &name)
    {
        Dataset &dataset = table(index);
        const int field = dataset.fieldIndex(index == 2 ? u("MagName") : u("Name"));
        QStringList values = parseRowTexts(rowText(dataset, row)).value(0).values;
        values[rowTextFields(dataset.fields()).indexOf(field)] = name;
        return values.join(QLatin1Char(','));
    }
    // Ticks the weapons category and searches 剑, as the user narrows the item grid; the rows shown.
    int searchWeaponSwords()
    {
        showTab(0);
        auto *side = window->findChild<QCheckBox *>(u("CBL1"));
        if (!side->isChecked())
            QTest::mouseClick(side, Qt::LeftButton, {}, side->rect().center());
        auto *weapons = window->findChild<QCheckBox *>(u("CheckBox_武器"));
        EXPECT_NE(weapons, nullptr);
        if (weapons)
            QTest::mouseClick(weapons, Qt::LeftButton, {}, weapons->rect().center());
        window->finding().setSearchBoxText(0, u("剑"));
        return table(0).recordCount();
    }
    // Every item number of the whole table, in table order.
    QList<qint64> allItemNumbers()
    {
        Dataset &items = table(0);
        const int idx = items.fieldIndex(u("Idx"));
        QList<qint64> numbers;
        for (int row = 0; row < items.unfilteredCount(); ++row)
            numbers << items.unfilteredValue(row, idx).toLongLong();
        return numbers;
    }

    // The entries of a menu: texts, "-" for a separator, submenus in brackets.
    static QStringList layout(const QMenu *menu)
    {
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator())
                texts << QStringLiteral("-");
            else if (action->menu())
                texts << action->objectName() + QStringLiteral("[") +
                             layout(action->menu()).join(QLatin1Char(' ')) + QStringLiteral("]");
            else
                texts << action->objectName() + QStringLiteral(":") + action->text();
        }
        return texts;
    }
};

} // namespace

TEST_F(RowMenusTest, EveryMenuHoldsItsEntriesAndFollowsTheDatabase)
{
    for (int index = 0; index < 3; ++index) {
        const QString l(QChar(u'A' + index));
        QStringList expected{l + u("0[") + l + u("01:复制(&C) ") + l + u("02:粘贴(&V)]"),
                             u("-"),
                             l + u("1:复制选中行"),
                             l + u("2:剪切选中行"),
                             l + u("3:粘贴行数据"),
                             l + u("4:追加行数据"),
                             u("-"),
                             l + u("5:删除选中行"),
                             u("-"),
                             l + u("6:插入空白行"),
                             l + u("7:追加空白行"),
                             u("-"),
                             l + u("8:解 除 锁 定"),
                             l + u("9:锁定列数据"),
                             u("-")};
        expected << (index == 1 ? u("B10[B101:单列数据 B102:多列修改 B103:相同爆率]")
                                : l + u("10[") + l + u("101:单列数据 ") + l + u("102:多列修改]"));
        EXPECT_EQ(layout(window->rowTools().rowMenu(index)), expected);
        EXPECT_EQ(window->rowTools().rowMenu(index)->objectName(), QStringLiteral("PopupMenu%1").arg(index + 1));
    }
    EXPECT_EQ(window->rowTools().rowMenu(1), window->drops().monsterMenu());

    // Closed: no menu on the grid. Open again: the menu is back.
    ASSERT_TRUE(window->closeDatabase());
    EXPECT_FALSE(openMenu(1));
    window->openDatabase(MainWindow::OpenHow::Current);
    ASSERT_TRUE(window->database().isOpen());
    EXPECT_TRUE(openMenu(1));
}

TEST_F(RowMenusTest, OpeningTheMenuEnablesTheRowEntriesOnlyOverRows)
{
    // (The lock entry "C9" follows the column lock as well, and is left out here.)
    const QStringList rowEntries{u("C0"), u("C1"), u("C2"), u("C5"), u("C6"), u("C7")};
    for (const QString &name : rowEntries)
        EXPECT_FALSE(entry(name)->isEnabled())
            << name.toStdString() << " " << window->statusText(7).toStdString();
    // A search that finds nothing leaves the grid without rows: nothing is enabled.
    window->finding().setSearchBoxText(2, u("没有这个技能"));
    ASSERT_EQ(grid(2)->model()->rowCount(), 0);
    openMenu(2);
    for (const QString &name : rowEntries)
        EXPECT_FALSE(entry(name)->isEnabled()) << name.toStdString();

    window->finding().setSearchBoxText(2, QString());
    ASSERT_TRUE(openMenu(2));
    for (const QString &name : rowEntries)
        EXPECT_TRUE(entry(name)->isEnabled()) << name.toStdString();
    // The paste entries wait for a copied row, the lock release for a lock; the batch menu is always on.
    EXPECT_FALSE(entry(u("C3"))->isEnabled());
    EXPECT_FALSE(entry(u("C4"))->isEnabled());
    EXPECT_TRUE(entry(u("C9"))->isEnabled());
    EXPECT_FALSE(entry(u("C8"))->isEnabled());
    EXPECT_TRUE(entry(u("C10"))->isEnabled());
    EXPECT_TRUE(entry(u("C101"))->isEnabled());
    EXPECT_FALSE(entry(u("C102"))->isEnabled());

    // Enabled once, they stay so for the run.
    window->finding().setSearchBoxText(2, u("没有这个技能"));
    openMenu(2);
    EXPECT_TRUE(entry(u("C1"))->isEnabled());
}

TEST_F(RowMenusTest, CopyingKeepsTheRowAcrossReopeningAndSeveralRowsEmptyTheBuffer)
{
    Dataset &skills = table(2);
    skills.setCurrentRow(1);
    choose(2, u("C1"));
    EXPECT_EQ(window->rowTools().rowBuffer(2), rowText(skills, 1));
    EXPECT_TRUE(entry(u("C3"))->isEnabled());
    EXPECT_TRUE(entry(u("C4"))->isEnabled());

    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(window->rowTools().rowBuffer(2), rowText(table(2), 1));
    EXPECT_TRUE(entry(u("C3"))->isEnabled());

    // Two rows picked with Ctrl+click: no row to copy, the paste entries go off.
    showTab(2);
    clickCell(2, 0);
    clickCell(2, 2, Qt::ControlModifier);
    ASSERT_EQ(grid(2)->selectedRowCount(), 2);
    choose(2, u("C1"));
    EXPECT_EQ(window->rowTools().rowBuffer(2), QString());
    EXPECT_FALSE(entry(u("C3"))->isEnabled());
    EXPECT_FALSE(entry(u("C4"))->isEnabled());
}

// With columns locked, the locked cells lie over the grid's own: a right click there opens the row menu
// on the row clicked, and its copy and paste work as on any other cell.
TEST_F(RowMenusTest, ARightClickOnALockedCellOpensTheRowMenuOnThatRow)
{
    showTab(2);
    DataGrid *g = grid(2);
    Dataset &skills = table(2);
    const int name = skills.fieldIndex(u("MagName"));
    skills.setCurrentRow(0);
    g->setCurrentIndex(g->model()->index(0, name));
    window->rowTools().lockColumns(2);
    ASSERT_EQ(g->frozenColumnCount(), name + 1);
    auto *locked = g->findChild<QAbstractItemView *>(g->objectName() + u("Frozen"));
    ASSERT_NE(locked, nullptr);
    ASSERT_TRUE(locked->isVisible());

    // A right click as the user gives it: the press picks the row, then the menu opens.
    const auto rightClickLocked = [&](int row) {
        const QPoint at = locked->visualRect(g->model()->index(row, name)).center();
        QTest::mousePress(locked->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(locked->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, locked->viewport()->mapToGlobal(at));
        QApplication::sendEvent(locked->viewport(), &event);
        QMenu *menu = window->rowTools().rowMenu(2);
        const bool shown = menu->isVisible();
        menu->hide();
        return shown;
    };
    const QStringList before = names(2);
    ASSERT_TRUE(rightClickLocked(2));
    EXPECT_EQ(skills.currentRow(), 2);
    ASSERT_TRUE(entry(u("C1"))->isEnabled());
    entry(u("C1"))->trigger(); // 复制选中行
    EXPECT_EQ(window->rowTools().rowBuffer(2), rowText(skills, 2));

    // Pasted on the first row through the locked cells, the copy stands before it.
    ASSERT_TRUE(rightClickLocked(0));
    EXPECT_EQ(skills.currentRow(), 0);
    ASSERT_TRUE(entry(u("C3"))->isEnabled());
    entry(u("C3"))->trigger(); // 粘贴行
    QStringList expected = before;
    expected.insert(0, before[2]);
    EXPECT_EQ(names(2), expected);
}

TEST_F(RowMenusTest, PastedRowsStandInTheirOrderBeforeTheCurrentRow)
{
    Dataset &monsters = table(1);
    const QStringList before = names(1);
    monsters.setCurrentRow(3);
    ASSERT_TRUE(window->rowTools().pasteRowsText(
        1, renamedRow(1, 0, u("甲")) + u("\r\n\r\n") + renamedRow(1, 1, u("乙")), false));
    QStringList expected = before;
    expected.insert(3, u("乙"));
    expected.insert(3, u("甲"));
    EXPECT_EQ(names(1), expected);
    EXPECT_EQ(monsters.currentRow(), 3);
    EXPECT_FALSE(monsters.hasPendingChanges());

    // Through the menu: the copy of row 0 goes before row 5, which stays next to it.
    monsters.setCurrentRow(0);
    choose(1, u("B1"));
    monsters.setCurrentRow(5);
    choose(1, u("B3"));
    EXPECT_EQ(names(1).value(5), expected.value(0));
    EXPECT_EQ(names(1).value(6), expected.value(5));
    EXPECT_EQ(monsters.currentRow(), 5);

    // Written: the database holds them after reopening.
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(table(1).recordCount(), before.size() + 3);
    EXPECT_EQ(names(1).count(u("甲")), 1);
}

TEST_F(RowMenusTest, CuttingAndPastingMovesARow)
{
    Dataset &monsters = table(1);
    const QStringList before = names(1);
    monsters.setCurrentRow(1);
    choose(1, u("B2"));
    EXPECT_EQ(names(1).size(), before.size() - 1);
    EXPECT_FALSE(names(1).contains(before[1]));
    monsters.setCurrentRow(3); // before[4]
    choose(1, u("B3"));
    QStringList expected = before;
    expected.move(1, 3);
    EXPECT_EQ(names(1), expected);
}

TEST_F(RowMenusTest, CuttingFromAnEmptyGridDoesNothing)
{
    ASSERT_TRUE(openMenu(1)); // enabled over rows
    window->finding().setSearchBoxText(1, u("没有这个怪物"));
    ASSERT_EQ(grid(1)->model()->rowCount(), 0);
    const int count = table(1).unfilteredCount();
    entry(u("B2"))->trigger();
    EXPECT_EQ(table(1).unfilteredCount(), count);
    EXPECT_EQ(window->rowTools().rowBuffer(1), QString());
}

TEST_F(RowMenusTest, ALineThatDoesNotFitRefusesTheWholePaste)
{
    Dataset &monsters = table(1);
    const QStringList before = names(1);
    QStringList values = parseRowTexts(renamedRow(1, 2, u("乙"))).value(0).values;
    values[rowTextFields(monsters.fields()).indexOf(monsters.fieldIndex(u("Lvl")))] = u("很高");
    monsters.setCurrentRow(0);
    EXPECT_FALSE(window->rowTools().pasteRowsText(1, renamedRow(1, 0, u("甲")) + u("\n") + values.join(u(",")), false));
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].text.startsWith(u("第 2 行："))) << prompter.asked[0].text.toStdString();
    EXPECT_TRUE(prompter.asked[0].text.contains(u("Lvl"))) << prompter.asked[0].text.toStdString();
    EXPECT_EQ(names(1), before);
    EXPECT_FALSE(monsters.hasPendingChanges());
}

TEST_F(RowMenusTest, APasteThatCannotBeWrittenIsSaidAndCanBeTakenBack)
{
    Dataset &skills = table(2);
    const QStringList before = names(2);
    skills.setCurrentRow(1);
    choose(2, u("C1"));
    // The database refuses new skills: the rows cannot be written.
    vellora::test::RawDatabase other(window->database().databasePath());
    const QString refuse =
        QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END;")
            .arg(skills.tableName());
    other.exec(refuse);
    prompter.answers = {PromptAnswer::Yes};
    choose(2, u("C3"));
    other.exec(QStringLiteral("DROP TRIGGER Refuse;"));
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].text.endsWith(u("粘贴的数据未能保存，是否撤销粘贴的行?")))
        << prompter.asked[0].text.toStdString();
    EXPECT_EQ(names(2), before);
    EXPECT_FALSE(skills.hasPendingChanges());
    EXPECT_EQ(skills.currentRow(), 1);
    // Nothing is left to block the next edit.
    choose(2, u("C3"));
    EXPECT_EQ(names(2).size(), before.size() + 1);
    EXPECT_FALSE(skills.hasPendingChanges());
}

TEST_F(RowMenusTest, AppendingSetsTheCategoriesAndSearchAsideAndPutsThemBack)
{
    Dataset &items = table(0);
    showTab(0);
    auto *side = window->findChild<QCheckBox *>(u("CBL1"));
    if (!side->isChecked())
        QTest::mouseClick(side, Qt::LeftButton, {}, side->rect().center());
    auto *weapons = window->findChild<QCheckBox *>(u("CheckBox_武器"));
    ASSERT_NE(weapons, nullptr);
    QTest::mouseClick(weapons, Qt::LeftButton, {}, weapons->rect().center());
    const QString filter = items.filterText();
    ASSERT_TRUE(items.isFiltered());
    window->finding().setSearchBoxText(0, u("剑"));
    const int shown = items.recordCount();
    ASSERT_GE(shown, 2);
    const int total = items.unfilteredCount();
    items.setCurrentRow(1);
    const QString current = items.text(1, items.fieldIndex(u("Name")));

    choose(0, u("A1"));
    choose(0, u("A4"));

    EXPECT_EQ(items.unfilteredCount(), total + 1);
    EXPECT_TRUE(weapons->isChecked());
    EXPECT_TRUE(items.isFiltered());
    EXPECT_EQ(items.filterText(), filter);
    EXPECT_EQ(window->findChild<QLineEdit *>(u("Search1"))->text(), u("剑"));
    EXPECT_EQ(items.searchText(), u("剑"));
    // The copy is a weapon named with 剑: it shows among them; the row current before is current again.
    EXPECT_EQ(items.recordCount(), shown + 1);
    EXPECT_EQ(items.text(items.currentRow(), items.fieldIndex(u("Name"))), current);
    // At the end of the table, numbered as the rows before it.
    const int idx = items.fieldIndex(u("Idx"));
    EXPECT_EQ(items.unfilteredText(total, idx), QString::number(total));
    EXPECT_EQ(items.unfilteredText(total, items.fieldIndex(u("Name"))), current);
}

TEST_F(RowMenusTest, NewItemNumbersFollowTheWholeTableUnderASearchAndCategories)
{
    Dataset &items = table(0);
    const int total = items.unfilteredCount();
    const int shown = searchWeaponSwords();
    ASSERT_GE(shown, 2);
    ASSERT_LT(shown, total);
    const QString filter = items.filterText();
    items.setCurrentRow(1);
    const QString name = items.text(1, items.fieldIndex(u("Name")));

    // The copy takes the whole table's count as its number, not the count of the rows shown.
    choose(0, u("A1"));
    choose(0, u("A3"));
    EXPECT_TRUE(prompter.asked.isEmpty()) << "no existing number changes in the SQLite mode";
    ASSERT_EQ(items.unfilteredCount(), total + 1);
    QList<qint64> numbers = allItemNumbers();
    EXPECT_EQ(numbers.count(total), 1);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "no number twice";
    // The categories and the search are in force again, the copy current among the rows shown.
    EXPECT_EQ(items.filterText(), filter);
    EXPECT_EQ(items.searchText(), u("剑"));
    EXPECT_EQ(items.recordCount(), shown + 1);
    EXPECT_EQ(items.text(items.currentRow(), items.fieldIndex(u("Name"))), name);
    EXPECT_EQ(items.text(items.currentRow(), items.fieldIndex(u("Idx"))), QString::number(total));

    // A blank item row is numbered after the whole table's largest number as well.
    choose(0, u("A6"));
    EXPECT_EQ(items.state(), Dataset::State::Insert);
    EXPECT_EQ(items.text(items.currentRow(), items.fieldIndex(u("Idx"))), QString::number(total + 1));
    items.cancel();
}

TEST_F(RowMenusTest, AfterADeleteEveryNewItemTakesTheNumberAfterTheLargest)
{
    Dataset &items = table(0);
    const int idx = items.fieldIndex(u("Idx"));
    const int total = items.unfilteredCount();
    const QList<qint64> numbers = allItemNumbers();
    const qint64 largest = *std::max_element(numbers.begin(), numbers.end());
    ASSERT_EQ(largest, total - 1) << "the demo items are numbered 0 … N−1";
    showTab(0);
    clickCell(0, 3);
    choose(0, u("A1"));
    // One item deleted: the count is now the number the last item holds.
    clickCell(0, 5);
    prompter.answers = {PromptAnswer::Yes};
    choose(0, u("A5"));
    ASSERT_EQ(items.unfilteredCount(), total - 1);
    prompter.asked.clear();

    // Each route gives the next number after the largest, never the count.
    choose(0, u("A4")); // 追加行数据
    EXPECT_EQ(items.text(items.recordCount() - 1, idx), QString::number(largest + 1));
    items.setCurrentRow(2);
    choose(0, u("A3")); // 粘贴行数据, before row 2
    EXPECT_EQ(items.text(2, idx), QString::number(largest + 2));
    choose(0, u("A6")); // 插入空白行, before the pasted row
    EXPECT_EQ(items.text(2, idx), QString::number(largest + 3));
    items.post();
    choose(0, u("A7")); // 追加空白行
    EXPECT_EQ(items.text(items.currentRow(), idx), QString::number(largest + 4));
    items.post();
    EXPECT_TRUE(prompter.asked.isEmpty()) << "no existing number changes in the SQLite mode";

    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    QList<qint64> after = allItemNumbers();
    ASSERT_EQ(after.size(), total + 3);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(std::adjacent_find(after.begin(), after.end()), after.end()) << "no number twice";
    EXPECT_EQ(after.last(), largest + 4);
}

TEST_F(RowMenusTest, TheDescriptionShowsTheCurrentRowAfterAReopenAndAPaste)
{
    Dataset &items = table(0);
    showTab(0);
    clickCell(0, 0);
    const QString price = items.text(0, items.fieldIndex(u("Price")));
    ASSERT_TRUE(window->itemDescriptionLines().contains(u("出售价格：") + price + u("金币")))
        << window->itemDescriptionLines().join(u'|').toStdString();

    // Another program changes the price; the database is opened again (as a reload or a mode switch does).
    vellora::test::RawDatabase(server + u("/Mud2/DB/GeeM2.db"))
        .exec(QStringLiteral("UPDATE StdItems SET Price = 5555 WHERE Idx = %1")
                  .arg(items.text(0, items.fieldIndex(u("Idx")))));
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->itemDescriptionLines().contains(u("出售价格：5555金币")))
        << window->itemDescriptionLines().join(u'|').toStdString();

    // A pasted row becomes current: the description is the pasted row's.
    Dataset &reopened = table(0);
    reopened.setCurrentRow(3);
    clickCell(0, 3);
    choose(0, u("A1"));
    const QStringList third = window->itemDescriptionLines();
    reopened.setCurrentRow(0);
    clickCell(0, 0);
    const QStringList first = window->itemDescriptionLines();
    ASSERT_NE(first.mid(1), third.mid(1));
    choose(0, u("A3"));
    QCoreApplication::processEvents();
    // The copy's lines, but for its first, the item number it got anew.
    const QStringList shown = window->itemDescriptionLines();
    EXPECT_EQ(shown.mid(1), third.mid(1));
    EXPECT_EQ(shown.value(0), u("物品编号：") + reopened.text(reopened.currentRow(), reopened.fieldIndex(u("Idx"))));
}

TEST_F(RowMenusTest, BlankRowsAndDeletingThroughTheNavigator)
{
    Dataset &items = table(0);
    const QList<qint64> numbers = allItemNumbers();
    const qint64 largest = *std::max_element(numbers.begin(), numbers.end());
    items.setCurrentRow(2);
    choose(0, u("A6"));
    EXPECT_EQ(items.state(), Dataset::State::Insert);
    EXPECT_EQ(items.currentRow(), 2);
    EXPECT_EQ(items.text(2, items.fieldIndex(u("Idx"))), QString::number(largest + 1));
    items.post();

    Dataset &skills = table(2);
    const int skillCount = skills.recordCount();
    choose(2, u("C7"));
    EXPECT_EQ(skills.currentRow(), skillCount);
    EXPECT_TRUE(skills.isNull(skillCount, skills.fieldIndex(u("MagName"))));
    skills.cancel();

    // One question, then the row is gone.
    Dataset &monsters = table(1);
    const QStringList before = names(1);
    monsters.setCurrentRow(4);
    showTab(1);
    clickCell(1, 4);
    prompter.answers = {PromptAnswer::Yes};
    choose(1, u("B5"));
    EXPECT_EQ(prompter.asked.size(), 1);
    QStringList expected = before;
    expected.removeAt(4);
    EXPECT_EQ(names(1), expected);
    EXPECT_FALSE(monsters.hasPendingChanges());
}

TEST_F(RowMenusTest, CellCopyAndPasteThroughTheMenuAndTheKeys)
{
    showTab(1);
    Dataset &monsters = table(1);
    DataGrid *g = grid(1);
    const int name = monsters.fieldIndex(u("Name"));
    const QStringList before = names(1);
    clickCell(1, 0, {}, name);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), before[0]);
    clickCell(1, 2, {}, name);
    QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(names(1).value(2), before[0]) << window->statusText(7).toStdString();
    EXPECT_FALSE(monsters.hasPendingChanges());

    // The menu's entries do the same.
    clickCell(1, 1, {}, name);
    choose(1, u("B01"));
    EXPECT_EQ(QApplication::clipboard()->text(), before[1]);
    clickCell(1, 3, {}, name);
    choose(1, u("B02"));
    EXPECT_EQ(names(1).value(3), before[1]);
}

TEST_F(RowMenusTest, ACellPasteWrittenBehindTheProgressBoxCanBeCancelledAndThenWritten)
{
    window->state().noticeShown = true; // the save notice would wait for an answer in a long wait
    const test::EveryChangeInTheBackground behindTheBox;
    Dataset &monsters = table(1);
    const QString database = server + u("/Mud2/DB/GeeM2.db");
    const auto storedNames = [&database] {
        return test::RawDatabase(database).rows(QStringLiteral("SELECT Name FROM Monster ORDER BY rowid"));
    };
    const QStringList before = names(1);
    const QStringList stored = storedNames();
    ASSERT_EQ(stored.mid(0, 4), before.mid(0, 4));

    const QStringList expected = pasteFirstTwoMonsterNamesOverTheNextTwo();
    ASSERT_NE(test::openRunBox(), nullptr);
    ASSERT_TRUE(test::clickRunCancel());
    ASSERT_TRUE(test::waitForBackgroundRuns());
    EXPECT_EQ(names(1), before) << "a cancelled paste is taken back";
    EXPECT_FALSE(monsters.hasPendingChanges());
    EXPECT_EQ(storedNames(), stored);

    pasteAtTheThirdMonster();
    ASSERT_TRUE(test::waitForBackgroundRuns());
    EXPECT_EQ(names(1), expected) << window->statusText(7).toStdString();
    EXPECT_FALSE(monsters.hasPendingChanges());
    EXPECT_EQ(storedNames().mid(0, 4), expected.mid(0, 4));
    EXPECT_EQ(monsters.currentRow(), 2) << "the cursor stays where the paste began";
    QTest::qWait(200); // anything the window would write after the run, it writes now
    const QList<JournalEntry> history = window->database().journal()->entries(1);
    ASSERT_EQ(history.size(), 1) << "the cancelled paste wrote nothing, the second wrote once";
    EXPECT_EQ(history.first().summary, u("粘贴单元格：2 行"));
}

namespace {

// The same demo server without its SQLite file: the editor works on the Paradox tables.
class ParadoxRowMenusTest : public RowMenusTest
{
protected:
    void SetUp() override
    {
        createDemoServer(server);
        ASSERT_TRUE(QFile::remove(server + QStringLiteral("/Mud2/DB/GeeM2.db")));
        startEditor();
        ASSERT_EQ(window->database().connectionMode(), 0);
        prompter.asked.clear();
    }
};

} // namespace

TEST_F(ParadoxRowMenusTest, PastingAnItemRenumbersTheItemsAndPastingAMonsterDoesNot)
{
    Dataset &items = table(0);
    const int idx = items.fieldIndex(u("Idx"));
    const QStringList before = names(0);
    items.setCurrentRow(2);
    choose(0, u("A1"));
    items.setCurrentRow(4);
    prompter.answers = {PromptAnswer::Yes};
    choose(0, u("A3"));
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].defaultAnswer, PromptAnswer::No);
    QStringList expected = before;
    expected.insert(4, before[2]);
    EXPECT_EQ(names(0), expected);
    EXPECT_EQ(items.currentRow(), 4);
    for (int row = 0; row < items.recordCount(); ++row)
        EXPECT_EQ(items.text(row, idx), QString::number(row)) << row;

    Dataset &monsters = table(1);
    const QStringList monsterNames = names(1);
    monsters.setCurrentRow(0);
    choose(1, u("B1"));
    choose(1, u("B4"));
    EXPECT_EQ(names(1), monsterNames + QStringList{monsterNames[0]});
    EXPECT_EQ(monsters.currentRow(), 0);

    // In the table files.
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(names(0), expected);
    EXPECT_EQ(table(0).text(expected.size() - 1, idx), QString::number(expected.size() - 1));
    EXPECT_EQ(names(1), monsterNames + QStringList{monsterNames[0]});
}

TEST_F(ParadoxRowMenusTest, AfterADeleteAppendingTakesTheNextNumberAndChangesNoOther)
{
    Dataset &items = table(0);
    const int idx = items.fieldIndex(u("Idx"));
    const int total = items.unfilteredCount();
    showTab(0);
    clickCell(0, 3);
    choose(0, u("A1"));
    clickCell(0, 5);
    prompter.answers = {PromptAnswer::Yes};
    choose(0, u("A5"));
    ASSERT_EQ(items.unfilteredCount(), total - 1);
    prompter.asked.clear();
    const QList<qint64> before = allItemNumbers(); // 0 … N−1 without 5

    // At the end no existing number changes: nothing is asked, the gap stays.
    // The largest number is still N − 1: the copy takes N, the blank row N + 1.
    choose(0, u("A4"));
    EXPECT_TRUE(prompter.asked.isEmpty());
    choose(0, u("A7"));
    EXPECT_EQ(items.state(), Dataset::State::Insert);
    EXPECT_EQ(items.text(items.currentRow(), idx), QString::number(total + 1));
    items.post();
    EXPECT_TRUE(prompter.asked.isEmpty());
    const QList<qint64> expected = before + QList<qint64>{total, total + 1};
    EXPECT_EQ(allItemNumbers(), expected);
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(allItemNumbers(), expected);
}

TEST_F(ParadoxRowMenusTest, ABlankRowBeforeOthersAsksFirstAndOtherwiseGoesToTheEnd)
{
    Dataset &items = table(0);
    const int idx = items.fieldIndex(u("Idx"));
    const int name = items.fieldIndex(u("Name"));
    const int total = items.unfilteredCount();
    const QList<qint64> numbers = allItemNumbers();
    ASSERT_EQ(numbers.value(total - 1), total - 1) << "the demo items are numbered 0 … N−1";
    const QStringList before = names(0);

    // Answered No (the default): the blank row waits at the end with the next number; no number changes.
    items.setCurrentRow(4);
    choose(0, u("A6"));
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].defaultAnswer, PromptAnswer::No);
    EXPECT_TRUE(prompter.asked[0].text.contains(QStringLiteral("%1 个现有物品的编号").arg(total - 4)))
        << prompter.asked[0].text.toStdString();
    EXPECT_EQ(items.state(), Dataset::State::Insert);
    EXPECT_EQ(items.currentRow(), total);
    EXPECT_EQ(items.text(total, idx), QString::number(total));
    items.cancel();
    EXPECT_EQ(allItemNumbers(), numbers);

    // Answered Yes: the row stands before the fifth item, written at once, and every item follows its place.
    prompter.asked.clear();
    prompter.answers = {PromptAnswer::Yes};
    items.setCurrentRow(4);
    choose(0, u("A6"));
    ASSERT_TRUE(test::waitForBackgroundRuns());
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_FALSE(items.hasPendingChanges());
    EXPECT_EQ(items.currentRow(), 4);
    QStringList expectedNames = before;
    expectedNames.insert(4, QString());
    EXPECT_EQ(names(0), expectedNames);
    QList<qint64> expected;
    for (int n = 0; n <= total; ++n)
        expected << n;
    EXPECT_EQ(allItemNumbers(), expected);
    EXPECT_TRUE(items.isNull(4, name));

    // The items follow their order: the next append asks nothing.
    prompter.asked.clear();
    items.setCurrentRow(0);
    choose(0, u("A1"));
    choose(0, u("A4"));
    EXPECT_TRUE(prompter.asked.isEmpty());
    expected << total + 1;
    EXPECT_EQ(allItemNumbers(), expected);

    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(allItemNumbers(), expected);
    EXPECT_EQ(names(0).mid(0, total + 1), expectedNames);
}

TEST_F(ParadoxRowMenusTest, APasteUnderASearchRenumbersEveryItemAfterAskingHowManyChange)
{
    Dataset &items = table(0);
    const int idx = items.fieldIndex(u("Idx"));
    const int total = items.unfilteredCount();
    ASSERT_EQ(allItemNumbers().value(total - 1), total - 1) << "the demo items are numbered 0 … N−1";
    const int shown = searchWeaponSwords();
    ASSERT_GE(shown, 2);
    items.setCurrentRow(1);
    const QString name = items.text(1, items.fieldIndex(u("Name")));
    const qint64 place = items.value(1, idx).toLongLong(); // its place in the whole table
    choose(0, u("A1"));

    // Answered No (the default): nothing changes.
    const QList<qint64> before = allItemNumbers();
    choose(0, u("A3"));
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].defaultAnswer, PromptAnswer::No);
    EXPECT_TRUE(prompter.asked[0].text.contains(QStringLiteral("%1 个现有物品的编号").arg(total - place)))
        << prompter.asked[0].text.toStdString();
    EXPECT_EQ(items.unfilteredCount(), total);
    EXPECT_EQ(allItemNumbers(), before);

    // Answered Yes: every item of the table is numbered 0 … N in table order, the copy before its original.
    prompter.asked.clear();
    prompter.answers = {PromptAnswer::Yes};
    choose(0, u("A3"));
    ASSERT_EQ(prompter.asked.size(), 1);
    ASSERT_EQ(items.unfilteredCount(), total + 1);
    QList<qint64> expected;
    for (int n = 0; n <= total; ++n)
        expected << n;
    EXPECT_EQ(allItemNumbers(), expected);
    EXPECT_EQ(items.unfilteredText(int(place), items.fieldIndex(u("Name"))), name);
    EXPECT_EQ(items.unfilteredText(int(place) + 1, items.fieldIndex(u("Name"))), name);
    EXPECT_EQ(items.searchText(), u("剑"));
    EXPECT_EQ(items.recordCount(), shown + 1);

    // In the table file.
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(allItemNumbers(), expected);
}

TEST_F(ParadoxRowMenusTest, APasteWrittenBehindTheProgressBoxCanBeCancelledBeforeItsWrite)
{
    window->state().noticeShown = true; // the save notice would wait for an answer in a long wait
    const test::EveryChangeInTheBackground behindTheBox;
    const QString file = window->database().databasePath() + u("/Monster.DB");
    const auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray stored = bytes();
    Dataset &monsters = table(1);
    const QStringList before = names(1);
    monsters.setCurrentRow(1);
    choose(1, u("B1")); // copy
    choose(1, u("B3")); // paste before the current row
    auto *box = window->findChild<BackgroundRun *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("runCancelButton")), Qt::LeftButton);
    ASSERT_TRUE(test::waitForBackgroundRuns());
    EXPECT_EQ(names(1), before) << "the pasted row is taken back without a question";
    EXPECT_TRUE(prompter.asked.isEmpty());
    EXPECT_FALSE(monsters.hasPendingChanges());
    EXPECT_EQ(bytes(), stored);

    // Not cancelled: the table file holds the row, and so does the grid, with the row's place.
    monsters.setCurrentRow(1);
    choose(1, u("B3"));
    ASSERT_TRUE(test::waitForBackgroundRuns());
    QStringList expected = before;
    expected.insert(1, before[1]);
    EXPECT_EQ(names(1), expected);
    EXPECT_FALSE(monsters.hasPendingChanges());
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(names(1), expected);
}

TEST_F(ParadoxRowMenusTest, ACellPasteBehindTheProgressBoxIsWrittenAndRecordedOnce)
{
    window->state().noticeShown = true; // the save notice would wait for an answer in a long wait
    const test::EveryChangeInTheBackground behindTheBox;
    const QStringList expected = pasteFirstTwoMonsterNamesOverTheNextTwo();
    ASSERT_TRUE(test::waitForBackgroundRuns());
    QTest::qWait(200); // anything the window would write after the run, it writes now
    EXPECT_EQ(names(1), expected);
    EXPECT_FALSE(table(1).hasPendingChanges());
    const QList<JournalEntry> history = window->database().journal()->entries(1);
    ASSERT_EQ(history.size(), 1) << "one change, one entry";
    EXPECT_EQ(history.first().summary, u("粘贴单元格：2 行"));
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    EXPECT_EQ(names(1), expected);
}
