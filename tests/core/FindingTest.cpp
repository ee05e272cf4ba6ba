// Finding things in a table: category filters, the search layer over the view, the grid's find and
// the duplicate finder.
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "dataset/RowSearch.h"
#include "support/FakeTableStore.h"
#include "table/Categories.h"
#include "table/DuplicateFinder.h"

#include <gtest/gtest.h>

using namespace vellora;
using vellora::test::FakeTableStore;

// Checks how a table's rows are found, from ticked category boxes to repeated records, on small
// tables held in a FakeTableStore. The helpers turn literal rows into an open Dataset, and most
// checks then compare the names its view shows. Filter text comes from CategorySelection or
// duplicateFilterText and goes into the dataset, where a search narrows the rows further. Each
// test opens its own datasets, so no state passes between tests. Inside a test the order counts,
// because later expectations build on the ticks, edits and filters set before them.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Gives each string field a size of 30 and all other types 0, so a test states only names and
// types.
FieldList fieldsOf(std::initializer_list<std::pair<const char *, FieldType>> list)
{
    FieldList fields;
    for (const auto &[name, type] : list)
        fields.append({QString::fromUtf8(name), type, type == FieldType::String ? 30 : 0});
    return fields;
}

FieldList itemFields()
{
    return fieldsOf({{"Idx", FieldType::Int32},
                     {"Name", FieldType::String},
                     {"StdMode", FieldType::Int16},
                     {"Shape", FieldType::Int16},
                     {"Price", FieldType::Int32}});
}

struct Item
{
    const char *name;
    int stdMode;
    int shape;
    QVariant price;
};

// Row keys count up from 1 in list order, apart from any Idx column in the values. The tests here
// leave writesThrough false, which the pending-edit test relies on: a posted edit stays in the
// dataset as a pending change.
std::unique_ptr<Dataset> openTable(const FieldList &fields, const QList<RowValues> &rows,
                                   bool writesThrough = false)
{
    std::vector<FakeTableStore::Row> stored;
    qint64 key = 1;
    for (const RowValues &row : rows)
        stored.push_back({key++, row});
    auto dataset = std::make_unique<Dataset>();
    dataset->open(std::make_unique<FakeTableStore>(fields, std::move(stored), writesThrough));
    return dataset;
}

// Idx is the item's position in the list, from 0. A search over all fields reads these numbers
// too, so the order of a test's rows can change what a numeric search finds.
std::unique_ptr<Dataset> openItems(const QList<Item> &items)
{
    QList<RowValues> rows;
    int idx = 0;
    for (const Item &item : items)
        rows.append({idx++, QString::fromUtf8(item.name), item.stdMode, item.shape, item.price});
    return openTable(itemFields(), rows);
}

// Reads through the view, so the result reflects the filter, the search and posted edits, in the
// order shown. The column is looked up by name, which lets the monster table use it as well,
// although its Name is the first field and not the second.
QStringList shownNames(const Dataset &dataset)
{
    QStringList names;
    const int name = dataset.fieldIndex(QStringLiteral("Name"));
    for (int row = 0; row < dataset.recordCount(); ++row)
        names << dataset.text(row, name);
    return names;
}

// Gives the action's position in categoryActions(), the number that toggle, isTicked and
// categoryExpression take. Reserved entries are not found this way: 预留1 gives -1.
int action(const char *caption)
{
    return visibleCategoryIndex(QString::fromUtf8(caption));
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Indexes in table order, numeric columns included. Passed to a search, they let "10" match a
// StdMode as well as a price.
QList<int> allFields(const Dataset &dataset)
{
    QList<int> fields;
    for (int i = 0; i < dataset.fieldCount(); ++i)
        fields << i;
    return fields;
}

} // namespace

// ---- categories

TEST(CategoryActionsTest, SixtyOneActionsOnThreePagesWithTheReservedOnesHidden)
{
    const QList<CategoryAction> &actions = categoryActions();
    // Fatal on purpose: the lines below index fixed positions up to 59, which a shorter list would
    // not have.
    ASSERT_EQ(actions.size(), 61);
    int visible = 0;
    for (const CategoryAction &a : actions)
        visible += a.reserved ? 0 : 1;
    // The other 18 of the 61 are reserved.
    EXPECT_EQ(visible, 43);
    EXPECT_EQ(actions[0].caption, u("武器"));
    EXPECT_EQ(actions[20].objectName, u("预留1"));
    EXPECT_FALSE(actions[20].enabled);
    EXPECT_EQ(actions[24].caption, u("双击触发"));
    EXPECT_EQ(actions[24].page, 1);
    EXPECT_EQ(actions[56].caption, u("十二生肖Gee"));
    EXPECT_EQ(actions[55].caption, u("十二生肖Gom"));
    EXPECT_EQ(actions[54].caption, u("预留"));
    EXPECT_EQ(actions[58].caption, u("预留206"));
    // The enabled flag does not follow from a 预留 caption: this entry is enabled while the one at
    // 20 is not.
    EXPECT_TRUE(actions[58].enabled);
    EXPECT_EQ(actions[59].caption, u("预留"));
    EXPECT_EQ(visibleCategoryIndex(u("预留1")), -1);
    EXPECT_EQ(categoryPageName(2), u("FL3"));
    EXPECT_EQ(categoryPageCaption(1), u("触发类"));

    // Every visible action finds its expression in all three lists; the reserved ones an empty one.
    for (EngineType engine : {EngineType::Gom, EngineType::Gee, EngineType::Blue}) {
        // An expression is found by the action's index, so a list that falls out of step with
        // categoryActions() shows up here, with the failing index printed.
        const NamedList list = categoryList(engine);
        for (int i = 0; i < actions.size(); ++i)
            EXPECT_EQ(categoryExpression(list, i).isEmpty(), actions[i].reserved) << i;
    }
    // One action can have a different expression for each engine: 马牌 is a single Stdmode here and
    // three in the next check.
    EXPECT_EQ(categoryExpression(categoryList(EngineType::Gee), action("马牌")), u("Stdmode=28"));
    EXPECT_EQ(categoryExpression(categoryList(EngineType::Blue), action("马牌")),
              u("Stdmode=28 or Stdmode=29 or Stdmode=78"));
    // The comparison is exact, so the two spaces before "or" are part of the expected text.
    EXPECT_EQ(categoryExpression(categoryList(EngineType::Gom), action("毒符")),
              u("Stdmode=25  or Stdmode=51"));
}

TEST(CategorySelectionTest, JoinsInClickOrderAndDropsOneFromTheMiddle)
{
    const NamedList gee = categoryList(EngineType::Gee);
    CategorySelection selection;
    selection.toggle(action("普通药品"), gee);
    selection.toggle(action("武器"), gee);
    // Expressions are joined with a bare "or" and no brackets. That works because "and" binds
    // tighter: Stdmode=0 and Shape=0 is one alternative, Stdmode=5 and Stdmode=6 are two more.
    EXPECT_EQ(selection.filterText(), u("Stdmode=0 and Shape=0 or Stdmode=5 or Stdmode=6"));
    selection.toggle(action("头盔"), gee);
    EXPECT_EQ(selection.filterText(), u("Stdmode=0 and Shape=0 or Stdmode=5 or Stdmode=6 or Stdmode=15"));
    // toggle returns the new state of the box, so false means the second click unticked it.
    EXPECT_FALSE(selection.toggle(action("武器"), gee));
    // 武器 contributes "Stdmode=5 or Stdmode=6", which holds an "or" of its own. The whole
    // expression has to go together with one joining "or"; cutting at the first "or" would leave
    // Stdmode=6 behind.
    EXPECT_EQ(selection.filterText(), u("Stdmode=0 and Shape=0 or Stdmode=15"));
    EXPECT_EQ(selection.tickedCount(), 2);
    EXPECT_EQ(selection.clickOrder(), (std::vector<int>{action("普通药品"), action("头盔")}));
    selection.toggle(action("普通药品"), gee);
    selection.toggle(action("头盔"), gee);
    EXPECT_TRUE(selection.filterText().isEmpty());
}

TEST(CategorySelectionTest, SavedSelectionsNestAndComeBackInActionOrder)
{
    const NamedList gom = categoryList(EngineType::Gom);
    CategorySelection selection;
    selection.toggle(action("头盔"), gom);
    selection.toggle(action("武器"), gom);
    // The return value is the number of ticked boxes saved, not the depth: two are ticked here and
    // one at the next save, though the depth is then 2.
    EXPECT_EQ(selection.save(), 2); // the outer operation (a paste)
    selection.clear();
    selection.toggle(action("戒指"), gom);
    EXPECT_EQ(selection.save(), 1); // the inner one (the renumbering inside it)
    selection.clear();
    EXPECT_EQ(selection.savedDepth(), 2);
    // Last saved, first restored: this brings back 戒指 from the inner save, and the next call
    // brings back the outer pair.
    selection.restore(gom);
    EXPECT_EQ(selection.filterText(), u("Stdmode=22 or Stdmode=23"));
    selection.restore(gom);
    // Restored in action order, whatever the click order was.
    EXPECT_EQ(selection.filterText(), u("Stdmode=5 or Stdmode=6 or Stdmode=15"));
    EXPECT_TRUE(selection.isTicked(action("头盔")));
    // Nothing saved: nothing ticked.
    selection.restore(gom);
    EXPECT_EQ(selection.tickedCount(), 0);
}

TEST(CategorySelectionTest, EngineSwitchRebuildsTheTextFromTheTickedNames)
{
    CategorySelection selection;
    selection.toggle(action("武器"), categoryList(EngineType::Gom));
    selection.toggle(action("马牌"), categoryList(EngineType::Gom));
    EXPECT_EQ(selection.filterText(), u("Stdmode=5 or Stdmode=6 or Stdmode=28 or Stdmode=29 or Stdmode=78"));
    // The ticks stay and only their expressions are looked up again, so 马牌 shrinks from three
    // Stdmode values to one. Without this, a later untick would look for an expression that is not
    // in the text.
    selection.rebuildFor(categoryList(EngineType::Gee));
    EXPECT_EQ(selection.filterText(), u("Stdmode=5 or Stdmode=6 or Stdmode=28"));
    // Unticking after the switch finds the new engine's expression.
    selection.toggle(action("马牌"), categoryList(EngineType::Gee));
    EXPECT_EQ(selection.filterText(), u("Stdmode=5 or Stdmode=6"));
}

TEST(CategoryFilterTest, FiltersTheItemsAndNamesWhatTheTableCannotEvaluate)
{
    auto items = openItems({{"回春散", 0, 0, 10},
                            {"金创药", 0, 1, 20},
                            {"木剑", 5, 0, 100},
                            {"头盔", 15, 0, 1000},
                            {"肉", 1, 0, 5},
                            {"马牌", 29, 0, 5}});
    const NamedList gee = categoryList(EngineType::Gee);
    CategorySelection selection;
    selection.toggle(action("食物"), gee);
    selection.toggle(action("杂物"), gee);
    applyCategoryFilter(*items, selection.filterText());
    EXPECT_EQ(shownNames(*items), QStringList{u("肉")}); // matched by both, listed once
    selection.clear();
    selection.toggle(action("普通药品"), gee);
    selection.toggle(action("武器"), gee);
    applyCategoryFilter(*items, selection.filterText());
    // 金创药 has StdMode 0 but Shape 1, so it fails the "and" pair and stays out, which shows how the
    // unbracketed text is evaluated.
    EXPECT_EQ(shownNames(*items), (QStringList{u("回春散"), u("木剑")}));

    // 十二生肖Gee needs Expand1, which this table lacks: the filter stays, the message names it.
    selection.toggle(action("十二生肖Gee"), gee);
    try {
        applyCategoryFilter(*items, selection.filterText());
        // Reached only if no error was thrown. FAIL() records the failure and returns from the
        // test, so the checks after the block do not run on a wrong filter.
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().startsWith(categoryFailedMessage())) << e.text().toStdString();
    }
    // The rejected text did not replace the filter in force, so the two rows from before still
    // show, while the selection already holds the extra tick.
    EXPECT_EQ(shownNames(*items), (QStringList{u("回春散"), u("木剑")}));
    // Tests each ticked expression against the table's fields and returns the action indexes that
    // cannot be used, so the caller can untick just those and keep the rest.
    EXPECT_EQ(selection.unusableFor(items->fields()), std::vector<int>{action("十二生肖Gee")});
    selection.untick(action("十二生肖Gee"));
    EXPECT_EQ(selection.filterText(), u("Stdmode=0 and Shape=0 or Stdmode=5 or Stdmode=6"));

    // The last box unticked: filtering goes off and every item shows.
    selection.clear();
    // An empty filter text means no filtering, not a filter that matches nothing.
    applyCategoryFilter(*items, selection.filterText());
    EXPECT_FALSE(items->isFiltered());
    EXPECT_EQ(items->recordCount(), 6);
}

// ---- search

TEST(DatasetSearchTest, NarrowsTheRowsTheFilterLetsThrough)
{
    auto items = openItems({{"木剑", 5, 0, 100},
                            {"铁剑", 5, 0, 10},
                            {"头盔", 15, 0, 1000},
                            {"布衣(男)", 10, 0, 7},
                            {"Sword", 6, 0, QVariant()}});
    applyCategoryFilter(*items, u("Stdmode=5 or Stdmode=6"));
    items->setSearch(u("剑"), allFields(*items));
    // Sword passes the filter with StdMode 6 but has no 剑, so the row must satisfy both layers.
    EXPECT_EQ(shownNames(*items), (QStringList{u("木剑"), u("铁剑")}));
    EXPECT_TRUE(items->isSearching());
    EXPECT_EQ(items->filterText(), u("Stdmode=5 or Stdmode=6")); // the table's own filter is untouched
    // Letter case is ignored; a null cell shows nothing and matches nothing.
    items->setSearch(u("sWO"), allFields(*items));
    EXPECT_EQ(shownNames(*items), QStringList{u("Sword")});
    // "10" is found inside 100 and 1000, in any shown column; the filter still narrows first.
    items->setSearch(u("10"), allFields(*items));
    EXPECT_EQ(shownNames(*items), (QStringList{u("木剑"), u("铁剑")}));
    // Changing the filter keeps the search running over the new set of rows. 头盔 comes in through
    // its price 1000 and 布衣(男) through its StdMode 10.
    applyCategoryFilter(*items, QString());
    EXPECT_EQ(shownNames(*items), (QStringList{u("木剑"), u("铁剑"), u("头盔"), u("布衣(男)")}));
    // One field only.
    items->setSearch(u("10"), {items->fieldIndex(u("Price"))});
    // With only Price searched, 布衣(男) drops out: its price is 7 and its StdMode no longer counts.
    EXPECT_EQ(shownNames(*items), (QStringList{u("木剑"), u("铁剑"), u("头盔")}));
    // An empty text ends the search.
    items->clearSearch();
    EXPECT_FALSE(items->isSearching());
    EXPECT_EQ(items->recordCount(), 5);
}

TEST(DatasetSearchTest, ExtendingTheTextNarrowsAndEditedRowsStayUntilSearchedAgain)
{
    auto items = openItems({{"木剑", 5, 0, 100}, {"木盾", 48, 0, 10}, {"铁剑", 5, 0, 10}});
    const QList<int> name{items->fieldIndex(u("Name"))};
    items->setSearch(u("木"), name);
    EXPECT_EQ(shownNames(*items), (QStringList{u("木剑"), u("木盾")}));
    // The new text contains the old one, so its matches can lie only among the rows already found.
    items->setSearch(u("木剑"), name);
    EXPECT_EQ(shownNames(*items), QStringList{u("木剑")});
    // An edit that no longer matches keeps the row in view until the search is set again.
    items->setCurrentRow(0);
    // 桃木剑 still contains 木剑, so this first edit would match anyway; the second one, to 桃木刀, is the
    // one that breaks the match.
    items->setText(name.front(), u("桃木剑"));
    items->post();
    items->setText(name.front(), u("桃木刀"));
    items->post();
    EXPECT_EQ(shownNames(*items), QStringList{u("桃木刀")});
    // The same text as before must still cause a fresh look at the cells, or the edited row would
    // stay listed.
    items->setSearch(u("木剑"), name);
    EXPECT_EQ(items->recordCount(), 0);
    // A shorter text looks at all rows again.
    items->setSearch(u("剑"), name);
    EXPECT_EQ(shownNames(*items), QStringList{u("铁剑")});
    // A row appended while searching shows, and deleting a searched row leaves the others.
    items->append();
    items->setText(name.front(), u("新剑"));
    items->post();
    EXPECT_EQ(shownNames(*items), (QStringList{u("铁剑"), u("新剑")}));
    // Row numbers are view positions: row 0 is 铁剑 here, though it is the third record in the
    // table. The final check shows that 铁剑 was the one deleted.
    items->setCurrentRow(0);
    items->deleteCurrent();
    EXPECT_EQ(shownNames(*items), QStringList{u("新剑")});
    items->clearSearch();
    EXPECT_EQ(shownNames(*items), (QStringList{u("桃木刀"), u("木盾"), u("新剑")}));
}

TEST(RowSearchTest, FindsCellsForwardAndBackAndRoundTheEnd)
{
    auto items = openItems({{"木剑", 5, 0, 100}, {"铁剑", 5, 0, 10}, {"头盔", 15, 0, 1000}});
    const QList<int> fields = allFields(*items);
    const int name = items->fieldIndex(u("Name"));
    const int price = items->fieldIndex(u("Price"));
    // The start cell itself is passed over, though 木剑 matches, so repeating a find moves on to the
    // next hit. The following check starts on the last match and wraps to the first.
    EXPECT_EQ(findCell(*items, fields, {0, name}, u("剑"), true), (CellPosition{1, name}));
    EXPECT_EQ(findCell(*items, fields, {1, name}, u("剑"), true), (CellPosition{0, name}));
    // Backwards from the first row wraps to the last: 头盔 does not match, so 铁剑 is found.
    EXPECT_EQ(findCell(*items, fields, {0, name}, u("剑"), false), (CellPosition{1, name}));
    EXPECT_EQ(findCell(*items, fields, {0, 0}, u("100"), true), (CellPosition{0, price}));
    // With only Price searched, the start cell's own 100 is skipped, 10 does not contain "100",
    // and 1000 in row 2 does.
    EXPECT_EQ(findCell(*items, {price}, {0, price}, u("100"), true), (CellPosition{2, price}));
    EXPECT_FALSE(findCell(*items, fields, {0, 0}, u("盾"), true).isValid());
    auto latin = openItems({{"Sword", 5, 0, 1}});
    // A default position is accepted as the start and still finds a match in the first row.
    EXPECT_TRUE(findCell(*latin, fields, {}, u("sword"), true).isValid());
    EXPECT_FALSE(findCell(*latin, fields, {}, u("sword"), true, Qt::CaseSensitive).isValid());
    // Pairs of start and length: in "Abcab" the text occurs at 0 and again at 3, each time two
    // characters long.
    EXPECT_EQ(matchedParts(u("Abcab"), u("AB")), (QList<std::pair<int, int>>{{0, 2}, {3, 2}}));
}

// ---- duplicates

TEST(DuplicateFinderTest, NamesInBothShapes)
{
    auto items = openItems({{"木剑", 5, 0, 1},
                            {"木剑", 5, 0, 2},
                            {"铁剑", 5, 0, 3},
                            {"木剑", 5, 0, 4},
                            {"O'Neil", 5, 0, 5},
                            {"O'Neil", 5, 0, 6},
                            {"", 5, 0, 7},
                            {"", 5, 0, 8}});
    // For item names Walk gives one term for each repeat after the first: three 木剑 make two terms,
    // two O'Neil make one, and empty names are left out. The quote is doubled so that the name
    // stays one literal in the filter.
    EXPECT_EQ(duplicateFilterText(*items, 0, 0, DuplicateShape::Walk),
              u("Name='木剑' or Name='木剑' or Name='O''Neil'"));
    // Grouping gives one term per repeated value, however often it occurs, and counts empty names
    // as a group.
    EXPECT_EQ(duplicateFilterText(*items, 0, 0, DuplicateShape::Grouping),
              u("Name='木剑' or Name='O''Neil' or Name=''"));
    items->setFilter(duplicateFilterText(*items, 0, 0, DuplicateShape::Walk), true);
    // A term that occurs twice does no harm: each matching row shows once, the first 木剑 included.
    EXPECT_EQ(shownNames(*items), (QStringList{u("木剑"), u("木剑"), u("木剑"), u("O'Neil"), u("O'Neil")}));

    // Found over every row, whatever the filter or the search shows.
    items->setFilter(u("StdMode=99"), true);
    EXPECT_EQ(duplicateFilterText(*items, 0, 0, DuplicateShape::Walk),
              u("Name='木剑' or Name='木剑' or Name='O''Neil'"));
}

TEST(DuplicateFinderTest, PendingEditsCountAndNullIsNoName)
{
    auto items = openTable(itemFields(), {{0, u("鹿"), 5, 0, 1},
                                          {1, QVariant(), 5, 0, 1},
                                          {2, u(""), 5, 0, 1},
                                          {3, u("鸡"), 5, 0, 1},
                                          {4, u("鸡"), 5, 0, 1},
                                          {5, QVariant(), 5, 0, 1}});
    // The two nulls do not form a group, nor do they pair with the one empty name, so only 鸡
    // repeats.
    EXPECT_EQ(duplicateFilterText(*items, 1 - 1, 0, DuplicateShape::Grouping), u("Name='鸡'"));
    // An edit not yet written makes a second 鹿, before the 鸡 pair in table order.
    items->setCurrentRow(2);
    // Changes the empty name in row 2; field 1 is Name.
    items->setText(1, u("鹿"));
    items->post();
    // Guards the point of the test: had the edit already reached the store, the checks below would
    // pass without looking at pending values.
    ASSERT_TRUE(items->hasPendingChanges());
    EXPECT_EQ(duplicateFilterText(*items, 0, 0, DuplicateShape::Grouping), u("Name='鹿' or Name='鸡'"));
    EXPECT_EQ(duplicateFilterText(*items, 0, 0, DuplicateShape::Walk), u("Name='鹿' or Name='鸡'"));
}

TEST(DuplicateFinderTest, CustomMonstersAndSkills)
{
    const FieldList monsterFields = fieldsOf({{"Name", FieldType::String},
                                              {"Race", FieldType::Int16},
                                              {"RaceImg", FieldType::Int16},
                                              {"Appr", FieldType::Int16}});
    auto monsters = openTable(monsterFields, {{u("甲"), 156, 156, 300},
                                              {u("乙"), 156, 156, 300},
                                              {u("丙"), 155, 156, 300},
                                              {u("丁"), 156, 156, 301},
                                              {u("鹿"), 0, 0, 1},
                                              {u("鹿"), 0, 0, 2}});
    // 甲 and 乙 agree in race, image and look. 丙 has Race 155 and 丁 has a look of its own, so
    // neither is listed. Unlike the item names, Walk lists both rows of the pair here.
    EXPECT_EQ(duplicateFilterText(*monsters, 1, 1, DuplicateShape::Walk), u("Name='甲' or Name='乙'"));
    EXPECT_EQ(duplicateFilterText(*monsters, 1, 1, DuplicateShape::Grouping), u("Appr='300'"));
    // The grouping's filter is on the look, so a monster of another race with it shows too.
    monsters->setFilter(duplicateFilterText(*monsters, 1, 1, DuplicateShape::Grouping), true);
    EXPECT_EQ(shownNames(*monsters), (QStringList{u("甲"), u("乙"), u("丙")}));
    // Choice 0 compares names instead, and for monsters Walk again gives a term for each of the
    // two rows.
    EXPECT_EQ(duplicateFilterText(*monsters, 1, 0, DuplicateShape::Walk), u("Name='鹿' or Name='鹿'"));
    EXPECT_EQ(duplicateFilterText(*monsters, 1, 0, DuplicateShape::Grouping), u("Name='鹿'"));

    const FieldList skillFields =
        fieldsOf({{"MagID", FieldType::Int16}, {"MagName", FieldType::String}, {"Effect", FieldType::Int16}});
    auto skills = openTable(skillFields, {{201, u("自定义一"), 201},
                                          {201, u("自定义二"), 201},
                                          {202, u("自定义三"), 5},
                                          {202, u("自定义四"), 5},
                                          {12, u("基本剑术"), 12},
                                          {12, u("基本剑术"), 12}});
    // Walk leaves out the 202 pair, whose Effect is 5, while Grouping in the next check includes
    // it. The 12 pair is in neither; only the name choice finds it.
    EXPECT_EQ(duplicateFilterText(*skills, 2, 1, DuplicateShape::Walk), u("MagID='201' or MagID='201'"));
    EXPECT_EQ(duplicateFilterText(*skills, 2, 1, DuplicateShape::Grouping), u("MagID='201' or MagID='202'"));
    EXPECT_EQ(duplicateFilterText(*skills, 2, 0, DuplicateShape::Grouping), u("MagName='基本剑术'"));
    skills->setFilter(duplicateFilterText(*skills, 2, 1, DuplicateShape::Walk), true);
    // The quoted '201' still matches the numeric MagID field, and the doubled term does not double
    // the rows.
    EXPECT_EQ(skills->recordCount(), 2);

    // A table without the fields a choice needs is an error, not "no duplicates".
    EXPECT_THROW(duplicateFilterText(*skills, 1, 1, DuplicateShape::Walk), Error);
    EXPECT_THROW(duplicateFilterText(*skills, 0, 1, DuplicateShape::Walk), Error);
}
