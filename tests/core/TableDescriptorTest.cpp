// Tests for the table descriptor: SELECT texts per back-end and engine, Paradox names, item categories.
#include "database/TableDescriptor.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

// Decides two things in the select test: which setter is called last, and whether the name is
// expected to be "Access" or "SQLite".
enum class Backend
{
    Access,
    SQLite
};

// The rows fill these members by position. Seven of the eight are plain character pointers, so
// swapping two of them, here or in a row, still compiles and only shows up as wrong texts.
struct SelectCase
{
    // Becomes the last part of the test's name, so it must be unique among the rows and hold
    // nothing but letters, digits and underscores.
    const char *label;
    Backend backend;
    // Besides standing in the text, the item table's name settles the order under SQLite: "Item"
    // and "item" give ClassID for all three tables, while "StdItems" and "Items" give idx for
    // items and no order for the other two.
    const char *itemTable;
    const char *monsterTable;
    const char *magicTable;
    // The three expected texts are compared exactly, so spacing, letter case and the "rowid,*"
    // part all count.
    const char *itemsSql;
    const char *monstersSql;
    const char *skillsSql;
};

// Item, Monster and Skill appear under both back-ends, which shows that the names alone do not
// settle the order: items go by idx with Access but by ClassID with SQLite.
const SelectCase selectCases[] = {
    {"GomAccess", Backend::Access, "StdItems", "Monster", "Magic", "Select * From StdItems Order By idx asc",
     "Select * From Monster Order By M_ID asc", "Select * From Magic Order By M_ID asc"},
    // Blue with Access: items still by idx, monsters and skills by M_ID.
    {"BlueAccess", Backend::Access, "Item", "Monster", "Skill", "Select * From Item Order By idx asc",
     "Select * From Monster Order By M_ID asc", "Select * From Skill Order By M_ID asc"},
    // GEE with SQLite: monsters and skills without an order clause.
    {"GeeSQLite", Backend::SQLite, "StdItems", "Monster", "Magic",
     "Select rowid,* From StdItems Order By idx asc", "Select rowid,* From Monster",
     "Select rowid,* From Magic"},
    // Blue with SQLite: all three in ClassID order.
    {"BlueSQLite", Backend::SQLite, "Item", "Monster", "Skill",
     "Select rowid,* From Item Order By ClassID asc", "Select rowid,* From Monster Order By ClassID asc",
     "Select rowid,* From Skill Order By ClassID asc"},
    // The Blue item table is recognised whatever its letter case.
    {"BlueSQLiteLowerCase", Backend::SQLite, "item", "monster", "skill",
     "Select rowid,* From item Order By ClassID asc", "Select rowid,* From monster Order By ClassID asc",
     "Select rowid,* From skill Order By ClassID asc"},
    // A table merely containing "Item" is not the Blue item table.
    {"ItemsNotBlue", Backend::SQLite, "Items", "Monster", "Magic",
     "Select rowid,* From Items Order By idx asc", "Select rowid,* From Monster",
     "Select rowid,* From Magic"},
};

// Holds no state of its own. It ties the TEST_P body to the rows given at instantiation, and
// GetParam() returns the row of the current run.
class TableDescriptorSelect : public testing::TestWithParam<SelectCase>
{};

} // namespace

TEST_P(TableDescriptorSelect, TextsForEngineAndBackend)
{
    const SelectCase c = GetParam();
    TableDescriptor descriptor;
    const QString item = QLatin1String(c.itemTable), monster = QLatin1String(c.monsterTable),
                  magic = QLatin1String(c.magicTable);
    // The texts depend on the last call alone, whichever back-end was set before.
    if (c.backend == Backend::Access) {
        // Setting the other back-end first leaves its texts behind, so anything the second call
        // fails to replace makes a check fail.
        descriptor.setSQLite(item, monster, magic);
        descriptor.setAccess(item, monster, magic);
    } else {
        // For GeeSQLite this call leaves a monster text ending in "Order By M_ID asc"; the SQLite
        // call must replace it with one that has no order clause.
        descriptor.setAccess(item, monster, magic);
        descriptor.setSQLite(item, monster, magic);
    }
    const SqlTexts &sql = descriptor.sql();
    EXPECT_EQ(sql.name, c.backend == Backend::Access ? QStringLiteral("Access") : QStringLiteral("SQLite"));
    EXPECT_EQ(sql.stdItemsSql, QLatin1String(c.itemsSql));
    EXPECT_EQ(sql.monsterSql, QLatin1String(c.monstersSql));
    EXPECT_EQ(sql.magicSql, QLatin1String(c.skillsSql));
    // forTable must give the same text as the named member for each of the three table constants.
    EXPECT_EQ(sql.forTable(ItemsTable), sql.stdItemsSql);
    EXPECT_EQ(sql.forTable(MonstersTable), sql.monsterSql);
    EXPECT_EQ(sql.forTable(SkillsTable), sql.magicSql);
    // A number that is none of the three table constants gives an empty text instead of an error.
    EXPECT_TRUE(sql.forTable(3).isEmpty());
}

// The label completes the name, as in
// TableDescriptor/TableDescriptorSelect.TextsForEngineAndBackend/GomAccess, so a single row can be
// run by filter.
INSTANTIATE_TEST_SUITE_P(TableDescriptor, TableDescriptorSelect, testing::ValuesIn(selectCases),
                         [](const testing::TestParamInfo<SelectCase> &info) {
                             return std::string(info.param.label);
                         });

TEST(TableDescriptor, StartsWithAccessTextsAndEmptyLists)
{
    // No setter is called here: the constructor alone must produce the Access texts from the names
    // it is given.
    const TableDescriptor descriptor(QStringLiteral("Item"), QStringLiteral("Monster"),
                                     QStringLiteral("Skill"));
    EXPECT_EQ(descriptor.sql().name, QStringLiteral("Access"));
    EXPECT_EQ(descriptor.sql().stdItemsSql, QStringLiteral("Select * From Item Order By idx asc"));
    // The Paradox file names do not follow the constructor's arguments: "Item" was passed, yet the
    // name is still StdItems.DB.
    EXPECT_EQ(descriptor.paradox().stdItems, QStringLiteral("StdItems.DB"));
    EXPECT_EQ(descriptor.paradox().monster, QStringLiteral("Monster.DB"));
    EXPECT_EQ(descriptor.paradox().magic, QStringLiteral("Magic.DB"));
    EXPECT_TRUE(descriptor.fieldSearchList().isEmpty());
    EXPECT_TRUE(descriptor.itemFieldNames().isEmpty());
}

TEST(TableDescriptor, CategoriesInCheckBoxOrderWithLookupIgnoringCase)
{
    const TableDescriptor descriptor;
    for (EngineType engine : {EngineType::Gom, EngineType::Gee, EngineType::Blue}) {
        const NamedList &list = descriptor.categories(engine);
        // Stops the test on a wrong size, because the lines below read fixed positions up to 60,
        // the last of 61 entries.
        ASSERT_EQ(list.size(), 61);
        EXPECT_EQ(list.name(0), QStringLiteral("武器"));
        EXPECT_EQ(list.name(23), QStringLiteral("预留4"));
        EXPECT_EQ(list.name(24), QStringLiteral("双击触发"));
        EXPECT_EQ(list.name(55), QStringLiteral("十二生肖Gee"));
        EXPECT_EQ(list.name(56), QStringLiteral("十二生肖Gom"));
        EXPECT_EQ(list.name(60), QStringLiteral("预留208"));
        // The entry is named with "Gee" and looked up with "GEE". Only the first 12 characters of
        // its condition are compared.
        EXPECT_EQ(list.value(QStringLiteral("十二生肖GEE")).left(12), QStringLiteral("StdMode=22 a"));
        // A reserved name is present but has no condition, so callers need contains() to tell it
        // from a name that is missing.
        EXPECT_TRUE(list.contains(QStringLiteral("预留107")));
        EXPECT_TRUE(list.value(QStringLiteral("预留107")).isEmpty());
        EXPECT_FALSE(list.contains(QStringLiteral("预留205")));
    }
    // The names and positions checked above hold for every engine, but the condition behind a name
    // may differ, as it does for this one.
    EXPECT_EQ(descriptor.categories(EngineType::Gee).value(QStringLiteral("马牌")),
              QStringLiteral("Stdmode=28"));
    EXPECT_EQ(descriptor.categories(EngineType::Gom).value(QStringLiteral("马牌")),
              QStringLiteral("Stdmode=28 or Stdmode=29 or Stdmode=78"));
    // Compares addresses: both calls must hand out the same list object, not equal copies. The
    // next check compares contents instead.
    EXPECT_EQ(&descriptor.categories(EngineType::Blue), &descriptor.blueCategories());
    EXPECT_EQ(descriptor.blueCategories(), descriptor.gomCategories());
}

TEST(TableDescriptor, ListsTheWindowFillsAreItsOwn)
{
    TableDescriptor descriptor;
    // The accessor has to return a reference to the descriptor's own list; with a copy, the
    // appended line would be lost before it is read back below.
    descriptor.fieldSearchList().append(QStringLiteral("Stdmode=15"));
    descriptor.itemFieldNames().append(QStringLiteral("Idx"), QStringLiteral("序号"));
    EXPECT_EQ(descriptor.fieldSearchList(), QStringList{QStringLiteral("Stdmode=15")});
    EXPECT_EQ(descriptor.itemFieldNames().value(QStringLiteral("IDX")), QStringLiteral("序号"));
}

TEST(TableDescriptor, NamedListLinesKeepOrderAndTheFirstNameWins)
{
    // Mixes the line ends CR LF, LF alone and CR alone. The CR LF at the end adds no empty fifth
    // line.
    const NamedList list = NamedList::fromText(QStringLiteral("b=2\r\nno separator\nA=1=x\rB=3\r\n"));
    EXPECT_EQ(list.lines(), (QStringList{QStringLiteral("b=2"), QStringLiteral("no separator"),
                                         QStringLiteral("A=1=x"), QStringLiteral("B=3")}));
    // "b" at index 0 and "B" at index 3 are the same name when case is ignored, so the earlier
    // value 2 wins over 3.
    EXPECT_EQ(list.value(QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(list.indexOfName(QStringLiteral("a")), 2);
    // Only the first "=" separates name from value; later ones belong to the value.
    EXPECT_EQ(list.value(QStringLiteral("A")), QStringLiteral("1=x"));
    // A line without "=" cannot be found by name and reads as empty name and value, yet it keeps
    // its position, which is why "A" is at index 2.
    EXPECT_EQ(list.indexOfName(QStringLiteral("no separator")), -1);
    EXPECT_TRUE(list.name(1).isEmpty());
    EXPECT_TRUE(list.value(1).isEmpty());
    EXPECT_EQ(NamedList::fromText(QString()).size(), 0);
}
