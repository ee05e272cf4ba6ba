// Column widths and hidden key columns after an open.
#include "table/ColumnLayout.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

// Lays out the named columns with the fixed measures 200 and 74 and keeps just the widths, so one
// comparison covers a whole table. In the expected lists -1 marks a column whose width is left as
// it is.
QList<int> widths(int table, const QStringList &names, int mode = 0)
{
    QList<int> out;
    for (const ColumnLayout &l : columnLayouts(table, names, 200, 74, mode))
        out << l.width;
    return out;
}

QList<bool> hidden(int table, const QStringList &names, int mode)
{
    QList<bool> out;
    for (const ColumnLayout &l : columnLayouts(table, names, 200, 74, mode))
        out << l.hidden;
    return out;
}

} // namespace

TEST(ColumnLayoutTest, WidthRulesPerTable)
{
    struct Case
    {
        const char *name;
        int table;
        QStringList names;
        QList<int> expected;
    };
    // Position counts as well as name: Idx gets 60 at column 0 but -1 at column 1, AC gets 60 at
    // column 0 where Ac further right gets 74, and WALK_SPD gets 64 at column 4 but -1 at column
    // 1.
    const Case cases[] = {
        {"items", 0,
         {"Idx", "Name", "StdMode", "Ac", "MAC2", "InsuranceCurrency", "InsuranceGold", "Text", "Price"},
         {60, 200, -1, 74, 74, 136, 104, 74, -1}},
        {"items starting with Name", 0, {"Name", "Idx"}, {200, -1}},
        {"items: attribute name at column 0 gets 60", 0, {"AC", "HP"}, {60, 74}},
        {"monsters", 1,
         {"Name", "Race", "RaceImg", "ATTACK_SPD", "WALK_SPD", "HIT", "HP", "DCMAX", "Exp", "WalkWait"},
         {200, -1, -1, 80, 64, -1, 74, 74, 74, 64}},
        {"monsters: columns 0 and 1 keep their width", 1, {"AttackState", "WALK_SPD", "Lvl"}, {-1, -1, -1}},
        {"skills", 2, {"MagID", "MagName", "EffectType", "Power", "MaxTrainLv"}, {60, 200, 80, -1, 80}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(widths(c.table, c.names), c.expected) << c.name;
}

TEST(ColumnLayoutTest, KeyColumnsAreHiddenInTheSqlModes)
{
    const QStringList access = {"Idx", "Name", "ID", "M_ID"};
    EXPECT_EQ(hidden(0, access, 1), (QList<bool>{false, false, true, true}));
    // The same names with mode 0 hide nothing, so it is the mode that hides ID and M_ID, not the
    // names alone.
    EXPECT_EQ(hidden(0, access, 0), (QList<bool>{false, false, false, false}));
    const QStringList sqlite = {"rowid", "Idx", "Name", "m_id"};
    // Mode 2 hides rowid too, and finds m_id in lower case.
    EXPECT_EQ(hidden(0, sqlite, 2), (QList<bool>{true, false, false, true}));
}
