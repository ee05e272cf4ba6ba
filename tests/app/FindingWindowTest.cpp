// Finding things in the main window, driven through its controls: the category boxes, the search
// group, the grid's find dialog and the duplicate strip.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "demo/DemoServer.h"
#include "GridFindDialog.h"
#include "MainWindow.h"
#include "parts/FindingPart.h"
#include "settings/RegFileSettingsStore.h"
#include "support/EditorWindow.h"
#include "support/ScriptedPrompter.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vellora;
using vellora::test::ScriptedPrompter;

// Drives the main window through its own widgets and checks how category boxes, search box, find
// dialog and duplicate buttons act on the same tables. SetUp starts the editor on the demo server;
// helpers look widgets up by object name, and results are read back from the Dataset and from the
// prompts the scripted prompter recorded. Categories and the duplicate search share one filter per
// table, so the steps inside a test build on each other and cannot be reordered. Answers are
// queued before the action that asks. PrintTo stands in the global namespace beside QString, where
// GoogleTest's argument-dependent lookup finds it and prints failed texts readably.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    // Captions and field texts are compared character by character, so the literals are decoded
    // explicitly as UTF-8 rather than by any locale.
    return QString::fromUtf8(text);
}

// Key presses carrying any character, as an input method delivers Chinese text.
void typeText(QWidget *widget, const QString &text)
{
    // A QChar is one UTF-16 unit, so each press carries one whole character only for texts like
    // these, which need no surrogate pairs.
    for (QChar c : text) {
        // The character travels as the event's text, with no matching key code; QTest::keyClicks
        // takes 8-bit characters and could not carry Chinese.
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class FindingWindowTest : public vellora::test::EditorWindowTest
{
protected:

    void SetUp() override { startOnDemoServer(); }

    template <typename T> T *find(const QString &name) { return window->findChild<T *>(name); }
    Dataset &items() { return window->database().table(0); }
    // The object name is the prefix plus the caption, so box("武器") finds "CheckBox_武器". An unknown
    // caption gives null, which click reports but a direct call on the result does not survive.
    QCheckBox *box(const char *caption) { return find<QCheckBox>(QStringLiteral("CheckBox_") + u(caption)); }
    void click(QAbstractButton *button)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void showSidePanel()
    {
        // CBL1 is a toggle, so it is clicked only while unchecked; an unconditional click would
        // hide a panel that is already open.
        auto *side = find<QCheckBox>(QStringLiteral("CBL1"));
        if (!side->isChecked())
            click(side);
    }
    // Types into a search box the way a user does, and waits for the grid to take the settled text.
    void type(int table, const QString &text)
    {
        // Tables count from 0 and the search boxes from 1: table 0 is typed into "Search1".
        auto *edit = find<QLineEdit>(QStringLiteral("Search%1").arg(table + 1));
        edit->setFocus();
        typeText(edit, text);
        Dataset &dataset = window->database().table(table);
        // The table takes the text some time after the last key, so counts read without this wait
        // could still belong to the old search. The box is read again on each poll because typing
        // adds to whatever it already held.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dataset.searchText() == edit->text(); }, 5000));
    }
    QStringList names(int table = 0)
    {
        // Walks recordCount() rows, which are the ones left by filter and search, in the order
        // shown. Table 2 keeps its names in MagName instead of Name.
        Dataset &dataset = window->database().table(table);
        const int name = dataset.fieldIndex(table == 2 ? u("MagName") : u("Name"));
        QStringList list;
        for (int row = 0; row < dataset.recordCount(); ++row)
            list << dataset.text(row, name);
        return list;
    }
    QStringList asked() const
    {
        // Holds every prompt recorded so far, so comparing it with a one-entry list also proves
        // that nothing was asked earlier in the test.
        QStringList texts;
        for (const auto &a : prompter.asked)
            texts << a.text;
        return texts;
    }
};

} // namespace

TEST_F(FindingWindowTest, CategoryBoxesJoinInClickOrderAndStayTrueToTheFilter)
{
    showSidePanel();
    auto *pages = find<QTabWidget>(QStringLiteral("PageControl2"));
    // Stops the test before tabText(2) is read from a page that does not exist.
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(2), u("时装生肖类"));
    EXPECT_FALSE(box("预留1")->isVisible());
    click(box("武器"));
    click(box("头盔"));
    // The first box contributes modes 5 and 6, the second 15; the clauses are joined with "or" in
    // the order of the clicks.
    EXPECT_EQ(items().filterText(), u("Stdmode=5 or Stdmode=6 or Stdmode=15"));
    EXPECT_TRUE(items().isFiltered());
    EXPECT_TRUE(window->finding().categoryAction(0)->isChecked());
    click(box("项链"));
    click(box("头盔")); // out of the middle
    // The necklace box appended 19, 20 and 21, then unticking the helmet box removed 15 from
    // between 6 and 19 without disturbing its neighbours.
    EXPECT_EQ(items().filterText(), u("Stdmode=5 or Stdmode=6 or Stdmode=19 or Stdmode=20 or Stdmode=21"));

    // The GOM demo table has no Expand1: that box is unticked again, the others keep filtering.
    pages->setCurrentIndex(2);
    click(box("十二生肖Gee"));
    EXPECT_EQ(asked(), QStringList{u("分类失败,请联系作者")});
    // The refused box must not stay ticked, or the boxes would show a category that the filter
    // text lacks.
    EXPECT_FALSE(box("十二生肖Gee")->isChecked());
    EXPECT_EQ(items().filterText(), u("Stdmode=5 or Stdmode=6 or Stdmode=19 or Stdmode=20 or Stdmode=21"));
    pages->setCurrentIndex(0);
    click(box("头盔"));
    // Ticked again, the helmet box counts as the latest click, so 15 now stands behind 21 rather
    // than in its former place.
    EXPECT_EQ(items().filterText(),
              u("Stdmode=5 or Stdmode=6 or Stdmode=19 or Stdmode=20 or Stdmode=21 or Stdmode=15"));

    // The bulk-work pair: put aside, nothing ticked, then back in action order.
    EXPECT_EQ(window->finding().setCheckBox(), 3);
    // Clears filter and ticks together; the three categories survive only because setCheckBox
    // remembered them just before.
    window->finding().showAllCategories();
    EXPECT_FALSE(items().isFiltered());
    EXPECT_FALSE(box("武器")->isChecked());
    // Brings the ticks back first; fieldSearch then builds the filter from them, so the two calls
    // must keep this order.
    window->finding().unSetCheckBox();
    window->finding().fieldSearch();
    // The restored filter no longer follows the clicks: 15 has moved from the end to its place
    // between 6 and 19.
    EXPECT_EQ(items().filterText(),
              u("Stdmode=5 or Stdmode=6 or Stdmode=15 or Stdmode=19 or Stdmode=20 or Stdmode=21"));
    EXPECT_TRUE(box("头盔")->isChecked());

    click(find<QPushButton>(QStringLiteral("FLShow")));
    EXPECT_FALSE(items().isFiltered());
    EXPECT_EQ(window->finding().categorySelection().tickedCount(), 0);
    EXPECT_FALSE(box("武器")->isChecked());

}

// The ticked categories stay ticked over every close and open, and filter the table opened next.
TEST_F(FindingWindowTest, TheTickedCategoriesFilterAgainAfterEveryReopen)
{
    showSidePanel();
    click(box("武器"));
    click(box("头盔"));
    const QString filter = u("Stdmode=5 or Stdmode=6 or Stdmode=15");
    ASSERT_EQ(items().filterText(), filter);
    const QStringList shown = names();
    // With no rows shown, the comparisons of names after each reopen would pass without proving
    // anything.
    ASSERT_FALSE(shown.isEmpty());

    struct Route
    {
        const char *name;
        std::function<void()> run;
    };
    // The action is used without a null check, so the names given below must exist in the window.
    const auto trigger = [this](const char *action) {
        window->findChild<QAction *>(QString::fromLatin1(action))->trigger();
    };
    // The routes run one after another on the same window, each starting from what the previous
    // one left. The switch back to SQLite therefore depends on the BDE route before it.
    const Route routes[] = {
        {"关闭当前数据库, 打开当前路径", [&] {
             // The ticks are checked while no database is open, since they have to outlive the
             // tables they filter.
             trigger("N24");
             EXPECT_FALSE(window->database().isOpen());
             EXPECT_TRUE(box("武器")->isChecked());
             trigger("N39");
         }},
        {"打开当前路径 while open", [&] {
             // Opening over an open database asks first, so the answer is queued before the
             // trigger.
             prompter.answers = {PromptAnswer::Yes};
             trigger("N39");
         }},
        {"数据库切换 to BDE", [&] { trigger("BDE1"); }},
        {"数据库切换 back to SQLite", [&] { trigger("SQLite1"); }},
        {"the directory box", [&] {
             auto *dirBox = find<QLineEdit>(QStringLiteral("MirDirEdit"));
             const QString folder = dirBox->text();
             // Appending "x" makes a different path and the second call restores the real one, so
             // the box sees two changes and must end with the database open.
             dirBox->setText(folder + u("x"));
             dirBox->setText(folder);
         }},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        route.run();
        ASSERT_TRUE(window->database().isOpen());
        EXPECT_TRUE(box("武器")->isChecked());
        EXPECT_TRUE(box("头盔")->isChecked());
        EXPECT_TRUE(items().isFiltered());
        EXPECT_EQ(items().filterText(), filter);
        // Equal filter texts alone would not show that the filter was applied; the visible rows
        // are compared as well.
        EXPECT_EQ(names(), shown);
    }
    // An answer left over would mean that the question of the second route was never asked.
    EXPECT_TRUE(prompter.answers.isEmpty());

    // Unticking after the reopen filters by what is left.
    click(box("头盔"));
    EXPECT_EQ(items().filterText(), u("Stdmode=5 or Stdmode=6"));
}

TEST_F(FindingWindowTest, SearchModesKeepTheirTextsAndNarrowTheCategories)
{
    showSidePanel();
    click(box("武器"));
    // The count under the category alone is the upper bound: the search has to show fewer rows,
    // yet at least one.
    const int weapons = items().recordCount();
    type(0, u("剑"));
    EXPECT_GT(items().recordCount(), 0);
    EXPECT_LT(items().recordCount(), weapons);
    for (const QString &name : names())
        EXPECT_TRUE(name.contains(u("剑"))) << name.toStdString();
    EXPECT_EQ(items().filterText(), u("Stdmode=5 or Stdmode=6")); // the category filter stays the table's own

    // The highlight: the found part of a Name cell.
    DatasetModel *model = window->model(0);
    // Row 0 of the model is the first row that passed the search, so its name must contain the
    // match to highlight.
    const QModelIndex cell = model->index(0, items().fieldIndex(u("Name")));
    EXPECT_FALSE(model->data(cell, DatasetModel::MatchedPartsRole).value<QList<QPoint>>().isEmpty());

    auto *mode = find<QComboBox>(QStringLiteral("ModeComboBox1"));
    auto *search = find<QLineEdit>(QStringLiteral("Search1"));
    auto *fields = find<QComboBox>(QStringLiteral("FieldComboBox1"));
    mode->setCurrentIndex(1);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(fields->isHidden());
    EXPECT_EQ(fields->currentText(), u("Idx")); // no rowid in the SQLite field list
    // 字段 keeps the ticked categories in force: the search narrows them.
    EXPECT_TRUE(items().isFiltered());
    fields->setCurrentIndex(fields->findText(u("Name")));
    type(0, u("剑"));
    // The search now covers exactly one column, the one chosen in the field box.
    EXPECT_EQ(items().searchFields(), QList<int>{items().fieldIndex(u("Name"))});
    mode->setCurrentIndex(0);
    // Each mode keeps its own text: the box was emptied on entering the field mode, and going back
    // fills it again.
    EXPECT_EQ(search->text(), u("剑"));
    mode->setCurrentIndex(1);
    EXPECT_EQ(search->text(), u("剑"));
    mode->setCurrentIndex(0);

    // 清空 takes the category filter away and the boxes with it.
    click(find<QPushButton>(QStringLiteral("ClearButton1")));
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(items().isFiltered());
    EXPECT_FALSE(items().isSearching());
    EXPECT_FALSE(box("武器")->isChecked());
}

TEST_F(FindingWindowTest, CustomModePutsTheCategoriesAsideAndTheFindDialogSearches)
{
    showSidePanel();
    click(box("武器"));
    const int weapons = items().recordCount();
    auto *mode = find<QComboBox>(QStringLiteral("ModeComboBox1"));
    mode->setCurrentIndex(2);
    EXPECT_FALSE(find<QTabWidget>(QStringLiteral("PageControl2"))->isEnabled());
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("Search1"))->isEnabled());
    // Choosing the custom mode lifts the filter and unticks the boxes, but the choice is
    // remembered for the return at the end of the test.
    EXPECT_FALSE(items().isFiltered());
    EXPECT_FALSE(box("武器")->isChecked());

    DataGrid *grid = window->grid(0);
    grid->setFocus();
    // Gives the find dialog a known starting cell, the first one of the first row.
    grid->setCurrentIndex(window->model(0)->index(0, 0));
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    GridFindDialog *dialog = grid->findDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    typeText(dialog->textEdit(), u("玄铁"));
    click(dialog->findChild<QPushButton *>(QStringLiteral("FindNext")));
    EXPECT_TRUE(grid->currentIndex().data().toString().contains(u("玄铁")));
    // The grid's cursor and the table's current row are separate states; a find has to move both
    // to the same record.
    EXPECT_TRUE(items().text(items().currentRow(), items().fieldIndex(u("Name"))).contains(u("玄铁")));
    dialog->setText(u("没有这种东西"));
    click(dialog->findChild<QPushButton *>(QStringLiteral("FindNext")));
    // A miss is reported inside the dialog, in its status text.
    EXPECT_EQ(dialog->statusText(), u("未找到“没有这种东西”"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());

    mode->setCurrentIndex(0);
    EXPECT_TRUE(find<QTabWidget>(QStringLiteral("PageControl2"))->isEnabled());
    EXPECT_TRUE(box("武器")->isChecked());
    // The same count as before the custom mode shows that the category filters again, not merely
    // that its box is ticked.
    EXPECT_EQ(items().recordCount(), weapons);
}

TEST_F(FindingWindowTest, TheFindDialogMovesOffTheRowItFound)
{
    DataGrid *grid = window->grid(0);
    grid->setFocus();
    grid->setCurrentIndex(window->model(0)->index(0, 0));
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    GridFindDialog *dialog = grid->findDialog();
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->textEdit(), u("玄铁"));
    // The user left the dialog over the grid's rows.
    const QPoint gridTop = grid->viewport()->mapToGlobal(QPoint(0, 0));
    // Puts the dialog's top edge level with the first visible row, so that it covers rows a find
    // may land on.
    dialog->move(gridTop.x() + 20, gridTop.y());
    for (int round = 0; round < 3; ++round) {
        click(dialog->findChild<QPushButton *>(QStringLiteral("FindNext")));
        const QModelIndex found = grid->currentIndex();
        ASSERT_TRUE(found.data().toString().contains(u("玄铁")));
        const QRect cell = grid->visualRect(found);
        // The row is taken over the whole viewport width and in screen coordinates, because
        // frameGeometry is in screen coordinates too. Covering any part of the row counts, not
        // just the found cell.
        const QRect row(grid->viewport()->mapToGlobal(QPoint(0, cell.top())),
                        QSize(grid->viewport()->width(), cell.height()));
        EXPECT_FALSE(dialog->frameGeometry().intersects(row)) << round;
        dialog->move(dialog->x(), row.top()); // back over the row, for the next find
    }
}

TEST_F(FindingWindowTest, DuplicateButtonHasTwoTrueStatesAndResetsOnReopen)
{
    auto *button = find<QPushButton>(QStringLiteral("DRStdItems"));
    click(button);
    // Without duplicates the click only gives a message, and the caption keeps offering to start.
    EXPECT_EQ(asked(), QStringList{u("暂无重复数据！")});
    EXPECT_EQ(button->text(), u("开始过滤"));

    // An edit still pending makes the duplicate.
    items().setCurrentRow(1);
    // Row 1 takes the name of row 0, and post leaves it as a pending change, so the duplicate
    // exists in memory before it is saved.
    items().setText(items().fieldIndex(u("Name")), items().text(0, items().fieldIndex(u("Name"))));
    items().post();
    ASSERT_TRUE(items().hasPendingChanges());
    const QString name = items().text(0, items().fieldIndex(u("Name")));
    showSidePanel();
    click(box("头盔"));
    type(0, u("x"));
    click(button);
    EXPECT_EQ(button->text(), u("取消过滤"));
    EXPECT_EQ(items().filterText(), u("Name='") + name + u("'"));
    // Exactly rows 0 and 1 are shown. The category and the search for "x" were set just before and
    // could have hidden them, so the button has to clear both.
    EXPECT_EQ(items().recordCount(), 2);
    EXPECT_FALSE(box("头盔")->isChecked());
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("Search1"))->text().isEmpty());
    click(button);
    EXPECT_EQ(button->text(), u("开始过滤"));
    EXPECT_FALSE(items().isFiltered());

    // Ticking a category replaces the duplicate filter, and the button says so.
    click(button);
    click(box("头盔"));
    EXPECT_EQ(button->text(), u("开始过滤"));

    // Custom skills on the skill tab, then a reopen puts the button back.
    auto *skills = find<QPushButton>(QStringLiteral("DRMagic"));
    Dataset &magic = window->database().table(2);
    magic.setCurrentRow(0);
    // value(1) yields an empty string instead of failing when the table has fewer than two rows.
    magic.setText(magic.fieldIndex(u("MagName")), names(2).value(1));
    magic.post();
    click(skills);
    EXPECT_EQ(skills->text(), u("取消过滤"));
    prompter.answers = {PromptAnswer::Yes};
    window->findChild<QAction *>(QStringLiteral("N39"))->trigger();
    // The tables are loaded anew, so a caption still offering to cancel would refer to a filter
    // that is gone.
    EXPECT_EQ(skills->text(), u("开始过滤"));
    EXPECT_FALSE(window->database().table(2).isFiltered());
}
