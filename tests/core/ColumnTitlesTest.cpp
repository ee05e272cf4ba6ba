// Column captions: per item kind from the shipped title table, one or two levels, monsters and skills.
#include "items/ColumnTitles.h"
#include "items/TitleLists.h"

#include <gtest/gtest.h>

using namespace vellora;

TEST(ColumnTitlesTest, ItemCaptionsFollowTheKind)
{
    const ItemTitleTable gom = ItemTitleTable::forEngine(EngineType::Gom);
    const QStringList fields = {QStringLiteral("Idx"), QStringLiteral("Name"), QStringLiteral("AC"), QStringLiteral("Extra")};
    struct Case
    {
        const char *name;
        int kind;
        bool twoLevel;
        QStringList expected;
    };
    const Case cases[] = {
        // Weapons: Ac is luck; the field is found whatever its letter case.
        {"weapon", 5, false, {QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("幸运"), QString()}},
        {"weapon, two levels", 5, true,
         {QStringLiteral("序号|Idx"), QStringLiteral("名称|Name"), QStringLiteral("幸运|AC"), QStringLiteral("Extra")}},
        // A kind without a line in the table: no entries, so the field names show.
        {"unknown kind", 150, false, {QString(), QString(), QString(), QString()}},
        {"unknown kind, two levels", 150, true,
         {QStringLiteral("Idx"), QStringLiteral("Name"), QStringLiteral("AC"), QStringLiteral("Extra")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(itemColumnCaptions(fields, c.kind, gomItemTitles(), gom, c.twoLevel), c.expected) << c.name;

    // Kind -1 (no row looked at yet) takes the engine's item title list.
    const QStringList general = itemColumnCaptions(fields, -1, gomItemTitles(), gom, false);
    EXPECT_EQ(general[1], gomItemTitles().value(QStringLiteral("Name")));
    EXPECT_FALSE(general[1].isEmpty());
}

TEST(ColumnTitlesTest, KindsGiveDifferentTitlesForTheSameField)
{
    const ItemTitleTable gom = ItemTitleTable::forEngine(EngineType::Gom);
    const QStringList fields = {QStringLiteral("Ac")};
    const QString weapon = itemColumnCaptions(fields, 5, {}, gom, false).first();
    const QString armour = itemColumnCaptions(fields, 10, {}, gom, false).first();
    EXPECT_FALSE(weapon.isEmpty());
    EXPECT_FALSE(armour.isEmpty());
    EXPECT_NE(weapon, armour);
}

TEST(ColumnTitlesTest, MonsterAndSkillCaptionsComeFromTheirLists)
{
    const QStringList fields = {QStringLiteral("name"), QStringLiteral("Unknown")};
    const QStringList one = tableColumnCaptions(fields, monsterTitles(), false);
    EXPECT_EQ(one[0], monsterTitles().value(QStringLiteral("Name")));
    EXPECT_TRUE(one[1].isEmpty());
    const QStringList two = tableColumnCaptions(fields, monsterTitles(), true);
    EXPECT_EQ(two[0], monsterTitles().value(QStringLiteral("Name")) + QStringLiteral("|name"));
    EXPECT_EQ(two[1], QStringLiteral("Unknown"));
}
