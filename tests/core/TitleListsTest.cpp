// Tests for the built-in title lists and the per-kind item title tables read from the resources.
#include "items/TitleLists.h"

#include "items/ItemTitles.h"

#include <gtest/gtest.h>

using namespace vellora;

TEST(TitleLists, EntryCountsAndEnds)
{
    // Expected size and end lines of one built-in list; the size catches an entry lost or added
    // between the two ends.
    struct Case
    {
        const char *label;
        NamedList list;
        qsizetype count;
        const char *first;
        const char *last;
    };
    const Case cases[] = {
        {"gom", gomItemTitles(), 42, "Idx=序号", "InsuranceCurrency=投保类型"},
        {"gee", geeItemTitles(), 56, "Idx=序号", "Element23=致命一击防御"},
        {"blue", blueItemTitles(), 58, "ClassID_1=序号", "HitTrigger=攻击触发"},
        {"monster", monsterTitles(), 26, "ClassID_1=怪物序号", "Exploreltem=是否可探索"},
        {"skill", skillTitles(), 51, "ClassID_1=技能序号", "PenetrateRate=透类几率"},
    };
    for (const Case &c : cases) {
        // Has to stop the test on a wrong size, because the last line is read at count - 1, which
        // would otherwise be the wrong entry or out of range.
        ASSERT_EQ(c.list.size(), c.count) << c.label;
        EXPECT_EQ(c.list.line(0), QString::fromUtf8(c.first)) << c.label;
        EXPECT_EQ(c.list.line(c.count - 1), QString::fromUtf8(c.last)) << c.label;
    }
}

TEST(TitleLists, SelectedEntries)
{
    // "shape" and "VALUE7" differ in case from the listed names on purpose, as lookup ignores
    // case. Gom's Value7 and GEE's Element6 have titles that differ in one character, 爆 against 暴,
    // so neither can stand in for the other.
    const std::tuple<NamedList, const char *, const char *> cases[] = {
        {gomItemTitles(), "shape", "无"},
        {gomItemTitles(), "Value1", "暴击几率增加"},
        {gomItemTitles(), "VALUE7", "增加目标爆率"},
        {geeItemTitles(), "Element6", "增加目标暴率"},
        {geeItemTitles(), "Element10", "合击攻击增加"},
        {geeItemTitles(), "Expand1", "放入条件"},
        {blueItemTitles(), "MacMax", "魔御上限"},
        {blueItemTitles(), "NameColor", "颜色"},
        {blueItemTitles(), "AntiAllDebuff", "抗负面BUFF"},
        {monsterTitles(), "walk_spd", "移动速度"},
        {skillTitles(), "NeedL1", "1级等级"},
        {skillTitles(), "L15Train", "15级熟练度"},
        {skillTitles(), "MaxTrainLv", "可修炼等级"},
    };
    // Field names are plain ASCII and can be read as Latin-1; the titles are Chinese and must be
    // decoded as UTF-8.
    for (const auto &[list, field, title] : cases)
        EXPECT_EQ(list.value(QLatin1String(field)), QString::fromUtf8(title)) << field;
}

TEST(TitleLists, GeeSharesTheGomHeadAndOrderOfSkillLevels)
{
    const NamedList gom = gomItemTitles(), gee = geeItemTitles();
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(gee.line(i), gom.line(i)) << i;
    EXPECT_EQ(gee.line(29), QStringLiteral("Light=发光特效"));
    EXPECT_EQ(itemTitles(EngineType::Blue), blueItemTitles());

    const NamedList skills = skillTitles();
    // Each level takes two lines, first the level needed and then the training: level n is at 12 +
    // 2n and 13 + 2n. Level 1 gives 14 and 15, level 15 gives 42 and 43, and Delay follows at 44.
    EXPECT_EQ(skills.line(14), QStringLiteral("NeedL1=1级等级"));
    EXPECT_EQ(skills.line(15), QStringLiteral("L1Train=1级熟练度"));
    EXPECT_EQ(skills.line(43), QStringLiteral("L15Train=15级熟练度"));
    EXPECT_EQ(skills.line(44), QStringLiteral("Delay=延迟"));
}

TEST(TitleLists, SplittingEntriesDropsBlanks)
{
    // Has a blank before a comma, blanks on both sides of one, and two commas in a row. None of
    // them may leave an empty entry, so four remain.
    const NamedList entries =
        splitTitleEntries(QStringLiteral("Ac=攻击速度 ,Ac2=毒物躲避 , Mac=无,,Mac2=中毒恢复"));
    EXPECT_EQ(entries.lines(), (QStringList{QStringLiteral("Ac=攻击速度"), QStringLiteral("Ac2=毒物躲避"),
                                            QStringLiteral("Mac=无"), QStringLiteral("Mac2=中毒恢复")}));
    // A blank inside a title ends the entry as a comma would.
    const NamedList split = splitTitleEntries(QStringLiteral("Name=名 称,Idx=序号"));
    EXPECT_EQ(split.value(QStringLiteral("Name")), QStringLiteral("名"));
    // Three entries, because the text falls apart into "Name=名", "称" and "Idx=序号"; the middle one
    // has no "=" but still counts as a line.
    EXPECT_EQ(split.size(), 3);
    EXPECT_EQ(split.value(QStringLiteral("Idx")), QStringLiteral("序号"));
}

namespace {

// What one engine's table must look like. The field count is that of each single kind, not a total
// over the kinds.
struct EngineCase
{
    const char *label;
    EngineType engine;
    qsizetype fields;
    const char *tenthField; // the field after Looks and DuraMax differs between engines
    const char *lastField;
};

const EngineCase engineCases[] = {
    {"Gom", EngineType::Gom, 44, "Ac2", "InsuranceCurrency"},
    {"Gee", EngineType::Gee, 69, "Ac2", "InsuranceCurrency"},
    {"Blue", EngineType::Blue, 58, "AcMax", "InsuranceCurrency"},
};

// An empty fixture that lets the same checks run once for each engine, with the EngineCase as
// parameter.
class ItemTitleTableFor : public testing::TestWithParam<EngineCase>
{};

} // namespace

TEST_P(ItemTitleTableFor, EveryKindTitlesTheSameFieldsInTheSameOrder)
{
    const EngineCase c = GetParam();
    const ItemTitleTable table = ItemTitleTable::forEngine(c.engine);
    // One line for each of the kinds 0 to 111, the range the loop below walks through.
    EXPECT_EQ(table.lineCount(), 112);
    QStringList firstFields;
    for (int kind = 0; kind < 112; ++kind) {
        // Stops at the first missing kind or wrong field count, since the checks that follow would
        // only repeat the same failure.
        ASSERT_TRUE(table.hasKind(kind)) << kind;
        const NamedList titles = table.titlesForKind(kind);
        ASSERT_EQ(titles.size(), c.fields) << kind;
        QStringList fields;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            fields.append(titles.name(i));
            // A field without a title of its own still has to carry some text, such as 无, never an
            // empty one.
            EXPECT_FALSE(titles.value(i).isEmpty()) << kind << " " << titles.name(i).toStdString();
            EXPECT_EQ(titles.value(i), titles.value(i).trimmed());
        }
        // Kind 0 sets the field order that all later kinds are compared with; its own comparison
        // passes trivially.
        if (kind == 0)
            firstFields = fields;
        EXPECT_EQ(fields, firstFields) << kind;
        EXPECT_EQ(table.title(kind, QStringLiteral("idx")), QStringLiteral("序号"));
        EXPECT_EQ(table.title(kind, QStringLiteral("Price")), QStringLiteral("出售价格"));
        // The title here is 保金类型, while the built-in Gom list has 投保类型 for the same field, so the
        // two sources are not interchangeable.
        EXPECT_EQ(table.title(kind, QStringLiteral("InsuranceCurrency")), QStringLiteral("保金类型"));
    }
    // Index 11 is where the engines part: Gom and GEE have Ac2 there, Blue has AcMax.
    EXPECT_EQ(firstFields.at(11), QLatin1String(c.tenthField));
    EXPECT_EQ(firstFields.last(), QLatin1String(c.lastField));
    // 112 and -1 lie just outside the valid kinds. An unknown kind gives an empty list and an
    // empty title, not an error.
    EXPECT_FALSE(table.hasKind(112));
    EXPECT_FALSE(table.hasKind(-1));
    EXPECT_TRUE(table.titlesForKind(150).isEmpty());
    EXPECT_TRUE(table.title(150, QStringLiteral("Name")).isEmpty());
}

// Names the runs after the label, for example
// TitleLists/ItemTitleTableFor.EveryKindTitlesTheSameFieldsInTheSameOrder/Gee.
INSTANTIATE_TEST_SUITE_P(TitleLists, ItemTitleTableFor, testing::ValuesIn(engineCases),
                         [](const testing::TestParamInfo<EngineCase> &info) {
                             return std::string(info.param.label);
                         });

TEST(TitleLists, TitlesPerKind)
{
    // The tables are local variables because the cases below keep pointers to them; a temporary
    // would be gone before the loop reads it.
    const ItemTitleTable gom = ItemTitleTable::forEngine(EngineType::Gom);
    const ItemTitleTable gee = ItemTitleTable::forEngine(EngineType::Gee);
    const ItemTitleTable blue = ItemTitleTable::forEngine(EngineType::Blue);
    // The GEE rows sit on both sides of each change. Looks is 内观 on kind 69, 称号图片 on 70 and 74,
    // and 内观 again on 75, so a range that is off by one kind fails here.
    const std::tuple<const ItemTitleTable *, int, const char *, const char *> cases[] = {
        {&gom, 0, "Shape", "药物类型"},
        {&gom, 0, "Name", "名称"},
        {&gom, 1, "Shape", "无"},
        {&gom, 7, "DuraMax", "恢复值"},
        {&gom, 23, "Ac", "无"},
        {&gom, 23, "Ac2", "中毒躲避+"},
        {&gom, 49, "Ac", "限制等级"},
        {&gom, 74, "OverLap", "是否叠加"},
        {&gom, 111, "Sc2", "道术上限"},
        // GEE differs on kind 23 and 70 to 89.
        {&gee, 23, "Ac", "攻击速度+"},
        {&gee, 23, "Ac2", "无"},
        {&gee, 23, "Mac", "中毒躲避+"},
        {&gee, 69, "Looks", "内观"},
        {&gee, 70, "Looks", "称号图片"},
        {&gee, 70, "Anicount", "是否叠加属性"},
        {&gee, 72, "Mac", "攻击速度-"},
        {&gee, 74, "Ac", "攻击速度"},
        {&gee, 74, "Ac2", "毒物躲避"},
        {&gee, 74, "Looks", "称号图片"},
        {&gee, 75, "Looks", "内观"},
        {&gee, 75, "Ac2", "魔法躲避"},
        {&gee, 79, "Ac", "攻击速度+"},
        {&gee, 89, "Mac2", "魔御上限"},
        {&gee, 90, "Ac", "无"},
        {&gee, 0, "Expand1", "首饰盒与生肖放入条件"},
        {&gee, 5, "Element10", "合击攻击增加"},
        // Blue keeps the upper bounds under its own names; MAcMax is found for a MacMax column.
        {&blue, 7, "MacMax", "魔御上限"},
        {&blue, 5, "MAcMax", "攻速"},
        {&blue, 23, "AcMax", "中毒躲避+"},
        {&blue, 0, "NameColor", "颜色"},
        {&blue, 0, "HitTrigger", "攻击触发"},
    };
    for (const auto &[table, kind, field, title] : cases)
        EXPECT_EQ(table->title(kind, QLatin1String(field)), QString::fromUtf8(title)) << kind << " " << field;

    // The resource spells the Blue field MAcMax.
    EXPECT_EQ(blue.titlesForKind(0).name(13), QStringLiteral("MAcMax"));
}

TEST(TitleLists, TableFromText)
{
    // The part before the first "=" is the kind and the rest is a list of entries:
    // "5=Idx=序号,Name=名称" gives kind 5 two titles. The blank after 衣服 is dropped.
    const ItemTitleTable table =
        ItemTitleTable::fromText(QStringLiteral("5=Idx=序号,Name=名称\r\n07=Name=别的\r\n10=Name=衣服 \r\n"));
    // The "07" line is counted, although asking for kind 7 does not find it.
    EXPECT_EQ(table.lineCount(), 3);
    EXPECT_EQ(table.title(5, QStringLiteral("NAME")), QStringLiteral("名称"));
    EXPECT_EQ(table.title(10, QStringLiteral("Name")), QStringLiteral("衣服"));
    // A line is found by its decimal kind, as written.
    EXPECT_FALSE(table.hasKind(7));
    // Kind 7 is looked up as "7", which does not match "07", so the title comes back empty.
    EXPECT_TRUE(table.title(7, QStringLiteral("Name")).isEmpty());
}
