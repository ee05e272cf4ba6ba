// Tests of the item description: the field readers, the attribute rules and the layouts of each kind.
#include "items/ItemDescription.h"

#include "items/ItemAttributeLines.h"
#include "items/ItemFieldReaders.h"
#include "items/ItemRecord.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace vellora;

namespace {

using Fields = std::vector<std::pair<QString, QVariant>>;

// Appends one string to a copy of the list, so an expected layout can mix lists and single
// strings: kRanges3 + kLevel0 + kClosing groups from the left and yields a new list at both steps.
// The shared constants stay unchanged, which matters because many cases reuse them.
QStringList operator+(const QStringList &a, const QString &b)
{
    QStringList all = a;
    all.append(b);
    return all;
}

// Gives a braced set of texts a type. A bare brace list cannot be an operand of +, so layouts
// start with lines({...}) and then add the shared blocks. Narrow literals turn into QString here,
// which Qt decodes as UTF-8, so this source must stay saved in that encoding.
QStringList lines(std::initializer_list<QString> texts)
{
    return QStringList(texts);
}

// A row of the engine's item table with plain values: every bonus 0, DuraMax 5000 (durability 5),
// Weight 10, Need 0 with NeedLevel 0, Price 500, Stock 100, colour 255.
MapItemRecord itemRow(EngineType engine, const Fields &overrides = {})
{
    // Some column names depend on the engine, so they come from itemFieldNames instead of being
    // spelled out. Overrides are plain strings and get no such translation: a Blue case must say
    // ACMax or DCMax where a Gom case says AC2 or DC2, otherwise the row just gains a column of
    // the other name.
    const ItemFieldNames names = itemFieldNames(engine);
    MapItemRecord row;
    // The number is the first thing a description reads; for Blue this column is ClassID, as the
    // StopsAtTheFirstLine test relies on. The value ends up in kOpening, so the two must change
    // together.
    row.setValue(names.number, 1001);
    row.setValue(QStringLiteral("Name"), QStringLiteral("测试物品"));
    for (const char *name : {"StdMode", "Shape"})
        row.setValue(QString::fromLatin1(name), 0);
    row.setValue(QStringLiteral("Weight"), 10);
    for (const char *name : {"Anicount", "Source", "Reserved"})
        row.setValue(QString::fromLatin1(name), 0);
    row.setValue(QStringLiteral("Looks"), 300);
    // The divisors make this one value show up in several forms: 5000 / 1000 = 5 for the
    // durability line and for most trigger items, 5000 / 100 = 50 for the repair item. A case that
    // does not override DuraMax depends on these results.
    row.setValue(QStringLiteral("DuraMax"), 5000);
    // Zero bonuses keep the optional lines away: weapon bonuses, holiness and percentages are left
    // out at 0, while the ranges are still written as 0-0. A case then needs to name just the
    // fields it is about.
    for (const QString &name :
         {QStringLiteral("AC"), names.ac2, QStringLiteral("MAC"), names.mac2, QStringLiteral("DC"), names.dc2,
          QStringLiteral("MC"), names.mc2, QStringLiteral("SC"), names.sc2, QStringLiteral("Need"),
          QStringLiteral("NeedLevel")})
        row.setValue(name, 0);
    row.setValue(QStringLiteral("Price"), 500);
    // An empty stock name means the engine has no such column. Without this check the Blue row
    // would gain a field with an empty name.
    if (!names.stock.isEmpty())
        row.setValue(names.stock, 100);
    row.setValue(names.color, 255);
    row.setValue(QStringLiteral("OverLap"), 0);
    // The bonus columns differ in name and number. Gee has 24, beginning with Element without a
    // digit and followed by Element1 to Element23; the others have 20, Value0 to Value19.
    if (engine == EngineType::Gee) {
        row.setValue(QStringLiteral("Element"), 0);
        for (int i = 1; i <= 23; ++i)
            row.setValue(QStringLiteral("Element%1").arg(i), 0);
    } else {
        // The upper end is inclusive and matters to the tests: Value19 exists and Value20 does
        // not, so asking for Value20 exercises an absent column.
        for (int i = 0; i <= 19; ++i)
            row.setValue(QStringLiteral("Value%1").arg(i), 0);
    }
    // Overrides go last so that they win over the defaults. setValue matches names in any letter
    // case, so VALUE11 replaces Value11 in place; a name the row lacks, such as HP or MP, is added
    // as a new field. A null QVariant is stored as a null value, which differs from a missing
    // field.
    for (const auto &[name, value] : overrides)
        row.setValue(name, value);
    return row;
}

// Number and name come before the kind is looked at, so they are written even for a kind without a
// layout. The layout test puts this list in front of c.expected, and cases must not repeat it.
const QStringList kOpening = {QStringLiteral("物品编号：1001"), QStringLiteral("物品名称：测试物品")};
// Holds for the default Looks, Weight and DuraMax, with the durability as 5000 / 1000 = 5. A case
// that overrides one of these fields has to spell out the three lines itself, as the one-handed
// weapon with DuraMax 15000 does.
const QStringList kBody = {QStringLiteral("物品内观：300"), QStringLiteral("物品重量：10"),
                           QStringLiteral("物品持久：5")};
// The shorter block, used by weapons and jewellery, whose AC and MAC columns feed other lines such
// as luck, accuracy or dodge instead of defence ranges.
const QStringList kRanges3 = {QStringLiteral("攻    击：0-0"), QStringLiteral("魔    法：0-0"),
                              QStringLiteral("道    术：0-0")};
// Must stay below kRanges3: constants like these are initialised at run time in the order of their
// definition, so using kRanges3 earlier would read a list that is not constructed yet.
const QStringList kRanges5 =
    QStringList{QStringLiteral("防    御：0-0"), QStringLiteral("魔    御：0-0")} + kRanges3;
// Result of Need 0 with NeedLevel 0. It is a single QString because other lines often stand on
// both sides of it, and it joins the lists through the operator+ defined above.
const QString kLevel0 = QStringLiteral("特殊条件：需要等级 0 级");
// The tail of a complete Gom or Gee layout, in the order price, stock, colour. Percentage lines
// from the bonus columns come before it.
const QStringList kClosing = {QStringLiteral("出售价格：500金币"), QStringLiteral("库 存 量：100个"),
                              QStringLiteral("物品颜色：255")};
// The same tail without the stock line, since Blue rows have no stock column. The Blue trigger
// item of kind 2 also lacks the price, so that case writes its colour line out by hand.
const QStringList kBlueClosing = {QStringLiteral("出售价格：500金币"), QStringLiteral("物品颜色：255")};

// One row of the parameterised layout test: which engine and kind to describe, which columns to
// change from the itemRow defaults, and the complete text to expect.
struct LayoutCase
{
    // Kept as a bare pointer, so it has to be given a string literal, which lives as long as the
    // program. It labels the printed case and does not form the test name, hence spaces and commas
    // are fine.
    const char *name;
    EngineType engine;
    // Passed to describeItem as its own argument. It is not copied into the row, where StdMode
    // stays 0, so the layout is chosen by this number and not by the column.
    int stdMode;
    // Column names must be those of the case's engine, for example Element19 for Gee against
    // Value1 for Gom or Blue. Fields not listed keep the itemRow defaults.
    Fields fields;
    QStringList expected; // the lines after the two opening lines
};

// GoogleTest finds this function by argument-dependent lookup, so it has to sit in the same
// namespace as LayoutCase. Without it a failure would show the raw bytes of the struct. The suites
// give no name generator, so test names end in an index; inserting a case in the middle renumbers
// those after it.
void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.name;
}

// Carries no state of its own. It exists to give the suites for consumables, weapons, equipment,
// titles and jewellery one common test body.
class ItemDescriptionLayout : public ::testing::TestWithParam<LayoutCase>
{};

// Builds the row, describes it through the engine-independent entry point and compares the whole
// list, so a missing, additional or misplaced line fails the case. An empty c.expected means that
// just the two opening lines may appear.
TEST_P(ItemDescriptionLayout, WritesTheLinesOfTheKind)
{
    const LayoutCase &c = GetParam();
    // The engine is used twice and must be the same both times: itemRow names the columns by it,
    // and describeItem looks them up by it. A mismatch can end the description early at a column
    // the row lacks.
    const ItemDescription description = describeItem(c.engine, c.stdMode, itemRow(c.engine, c.fields));
    // Also holds for kinds without a layout: having nothing more to say counts as complete, not as
    // an error. The error text is printed because it tells why a description broke off, which the
    // shortened list alone does not.
    EXPECT_TRUE(description.isComplete()) << description.error.toStdString();
    EXPECT_EQ(description.lines, kOpening + c.expected);
}

// ---------------------------------------------------------------------------------------------------
// Consumables and special items

INSTANTIATE_TEST_SUITE_P(
    ItemDescriptionConsumables, ItemDescriptionLayout,
    ::testing::Values(
        LayoutCase{
            "medicine",
            EngineType::Gom,
            0,
            {{"Shape", 1},
             {"AC", 50},
             {"MAC", 20},
             {"Anicount", 3},
             {"OverLap", 1},
             {"DuraMax", 25},
             {"Weight", 3},
             {"NeedLevel", 7}},
            lines({"物品类型：药物", "恢复类型：快速恢复", "恢复HP：50", "恢复MP：20", "打捆编号：3",
                   "物品内观：300", "物品重量：7", "可用次数：25 次（可叠加）", "特殊条件：需要等级 7 级"}) +
                kClosing},
        LayoutCase{"medicine of an unknown recovery kind",
                   EngineType::Gom,
                   0,
                   {{"Shape", 4}},
                   lines({"物品类型：药物", "恢复类型：", "恢复HP：0", "恢复MP：0", "打捆编号：0",
                          "物品内观：300", "物品重量：10", "可用次数：1 次"}) +
                       kLevel0 + kClosing},
        LayoutCase{"food weighed by mode 2",
                   EngineType::Gom,
                   1,
                   {{"OverLap", 2}, {"DuraMax", 6}, {"Weight", 4}},
                   lines({"物品类型：食物", "物品内观：300", "物品重量：24", "可用次数：6 次（可叠加）"}) +
                       kLevel0 + kClosing},
        LayoutCase{"counted trigger item shows two use counts",
                   EngineType::Gom,
                   2,
                   {{"Shape", 1}, {"Anicount", 5}, {"DuraMax", 15999}},
                   lines({"物品类型：自定义记次物品", "可用次数：15", "触发脚本：[QFunction]5",
                          "物品内观：300", "物品重量：10", "可用次数：1 次"}) +
                       kLevel0 + kClosing},
        LayoutCase{
            "repair trigger item counts in hundreds",
            EngineType::Gom,
            2,
            {{"Shape", 9}},
            lines({"物品类型：修复装备", "可用次数：50", "物品内观：300", "物品重量：10", "可用次数：1 次"}) +
                kLevel0 + kClosing},
        LayoutCase{
            "town portal",
            EngineType::Gee,
            2,
            {{"Shape", 3}, {"Anicount", 1}},
            lines({"物品类型：回城", "可用次数：5", "物品内观：300", "物品重量：10", "可用次数：1 次"}) +
                kLevel0 + kClosing},
        LayoutCase{"trigger item of no known kind has no kind line",
                   EngineType::Gom,
                   2,
                   {{"Shape", 1}, {"Anicount", 100000001}},
                   lines({"物品内观：300", "物品重量：10", "可用次数：1 次"}) + kLevel0 + kClosing},
        LayoutCase{"Blue trigger item has no price and no stock",
                   EngineType::Blue,
                   2,
                   {{"Shape", 0}},
                   lines({"物品类型：未知", "物品内观：300", "物品重量：10", "可用次数：1 次",
                          "特殊条件：需要等级 0 级", "物品颜色：255"})},
        LayoutCase{
            "scroll weighed by mode 3",
            EngineType::Gom,
            3,
            {{"OverLap", 3}, {"Anicount", 2}},
            lines({"物品类型：卷轴", "打捆编号：2", "物品内观：300", "物品重量：5", "可用次数：1 次"}) +
                kLevel0 + kClosing},
        LayoutCase{"skill book",
                   EngineType::Gom,
                   4,
                   {{"NeedLevel", 35}, {"OverLap", 1}},
                   lines({"物品类型：技能书", "打捆编号：0", "物品内观：300", "物品重量：10",
                          "特殊条件：需要等级 35 级"}) +
                       kClosing},
        LayoutCase{"skill book, kind 7",
                   EngineType::Blue,
                   7,
                   {},
                   lines({"物品类型：技能书", "打捆编号：0", "物品内观：300", "物品重量：10"}) + kLevel0 +
                       kBlueClosing},
        LayoutCase{"poison",
                   EngineType::Gom,
                   25,
                   {{"Shape", 2}},
                   lines({"物品类型：黄毒(降低防御)"}) + kBody + kClosing},
        LayoutCase{"amulet with an attached attribute",
                   EngineType::Gom,
                   25,
                   {{"Shape", 5}, {"Anicount", 112}},
                   lines({"物品类型：符(灵魂火符)", "附带属性：传送"}) + kBody + kClosing},
        LayoutCase{"double-click item",
                   EngineType::Gom,
                   31,
                   {{"Anicount", 12}},
                   lines({"物品类型：双击触发物品", "触发脚本：[QFunction]12"}) + kBody + kLevel0 + kClosing},
        LayoutCase{"experience orb paid in gold",
                   EngineType::Gom,
                   49,
                   {{"Anicount", 1}, {"Need", 20}, {"DuraMax", 0}, {"Reserved", 7}, {"AC", 40}},
                   lines({"物品类型：聚灵珠", "物品内观：300", "物品重量：10", "物品持久：0",
                          "提取方式：金币提取经验", "需要金币：20", "可储经验：0 点", "可用天数：7 天",
                          "使用等级：40 级后不可使用"}) +
                       kClosing},
        LayoutCase{"experience orb paid in ingots",
                   EngineType::Gom,
                   49,
                   {{"Need", 50}, {"DuraMax", 100000}},
                   lines({"物品类型：聚灵珠", "物品内观：300", "物品重量：10", "物品持久：100",
                          "提取方式：元宝提取经验", "需要元宝：50", "可储经验：100000 点", "可用天数：无限制",
                          "使用等级：无限制"}) +
                       kClosing},
        LayoutCase{
            "experience orb of an unknown kind",
            EngineType::Gom,
            49,
            {{"Anicount", 2}, {"Need", 50}},
            lines({"物品类型：聚灵珠"}) + kBody +
                lines({"提取方式：未测试", "可储经验：5000 点", "可用天数：无限制", "使用等级：无限制"}) +
                kClosing}));

// ---------------------------------------------------------------------------------------------------
// Weapons

INSTANTIATE_TEST_SUITE_P(
    ItemDescriptionWeapons, ItemDescriptionLayout,
    ::testing::Values(
        LayoutCase{"one-handed weapon",
                   EngineType::Gom,
                   5,
                   {{"DuraMax", 15000},
                    {"Source", -3},
                    {"AC2", 3},
                    {"DC", 5},
                    {"DC2", 12},
                    {"SC", 1},
                    {"SC2", 2},
                    {"Reserved", 8},
                    {"Value3", 12},
                    {"NeedLevel", 22}},
                   lines({"物品类型：单手武器", "附带属性：死亡消失(可取下)", "物品内观：300", "物品重量：10",
                          "物品持久：15", "神    圣：-3", "准    确：3", "攻    击：5-12", "魔    法：0-0",
                          "道    术：1-2", "隐藏属性：死亡后消失(可取下)", "特殊条件：需要等级 22 级",
                          "物理伤害减少：12%"}) +
                       kClosing},
        LayoutCase{"one-handed weapon with DuraMax 999 lasts 0",
                   EngineType::Gom,
                   5,
                   {{"DuraMax", 999}},
                   lines({"物品类型：单手武器", "物品内观：300", "物品重量：10", "物品持久：0"}) + kRanges3 +
                       kLevel0 + kClosing},
        LayoutCase{"two-handed weapon repeats its first bonus",
                   EngineType::Gom,
                   6,
                   {{"AC", 2},
                    {"Source", 5},
                    {"DuraMax", 20000},
                    {"Anicount", 999},
                    {"Reserved", 12},
                    {"Shape", 30}},
                   lines({"物品类型：双手武器", "附带属性：无", "物品内观：300", "物品重量：10",
                          "物品持久：20", "强    度：5", "幸    运：2", "幸    运：2", "准    确：0",
                          "诅    咒：0", "攻    速：0"}) +
                       kRanges3 + lines({"隐藏属性：死亡后消失(无法取下)"}) + kLevel0 + kClosing},
        LayoutCase{"one-handed fashion weapon has a look line and no hidden line",
                   EngineType::Gom,
                   68,
                   {{"Shape", 7}, {"MAC", 4}, {"MAC2", 9}, {"Reserved", 8}},
                   lines({"物品类型：单手时装武器", "附带属性：死亡消失(可取下)", "物品外观：7"}) + kBody +
                       lines({"诅    咒：4"}) + kRanges3 + kLevel0 + kClosing},
        LayoutCase{"two-handed fashion weapon",
                   EngineType::Gom,
                   69,
                   {{"MAC2", 9}},
                   lines({"物品类型：双手时装武器", "物品外观：0"}) + kBody + lines({"攻    速：9"}) +
                       kRanges3 + kLevel0 + kClosing},
        LayoutCase{"GEE one-handed weapon reads Element for Element0 and goes up to Element23",
                   EngineType::Gee,
                   5,
                   {{"Element", 7}, {"Element20", 256}, {"Element23", 9}},
                   lines({"物品类型：单手武器"}) + kBody + kRanges3 + kLevel0 +
                       lines({"暴击伤害几率：7%", "致命一击防御：9%"}) + kClosing},
        LayoutCase{"Blue weapon reads the Max fields and has no stock",
                   EngineType::Blue,
                   5,
                   {{"ACMax", 3}, {"DC", 2}, {"DCMax", 8}, {"Value1", 4}},
                   lines({"物品类型：单手武器"}) + kBody +
                       lines({"准    确：3", "攻    击：2-8", "魔    法：0-0", "道    术：0-0"}) + kLevel0 +
                       lines({"暴击伤害几率：4%"}) + kBlueClosing}));

// ---------------------------------------------------------------------------------------------------
// Equipment with the five ranges, and its variants

INSTANTIATE_TEST_SUITE_P(
    ItemDescriptionEquipment, ItemDescriptionLayout,
    ::testing::Values(
        LayoutCase{
            "men's armour",
            EngineType::Gom,
            10,
            {{"Shape", 2}, {"AC", 3}, {"AC2", 5}, {"MAC", 1}, {"MAC2", 2}, {"DC2", 1}, {"Value1", 10}},
            lines({"物品类型：男衣服", "物品外观：2"}) + kBody +
                lines({"防    御：3-5", "魔    御：1-2", "攻    击：0-1", "魔    法：0-0", "道    术：0-0"}) +
                kLevel0 + lines({"暴击伤害几率：10%"}) + kClosing},
        LayoutCase{"helmet never has attached attributes",
                   EngineType::Gom,
                   15,
                   {{"Anicount", 112}},
                   lines({"物品类型：头盔"}) + kBody + kRanges5 + kLevel0 + kClosing},
        LayoutCase{"mount token",
                   EngineType::Gom,
                   28,
                   {{"Anicount", 1}},
                   lines({"物品类型：马牌", "附带属性：无"}) + kBody + kRanges5 + lines({"可否骑乘：可骑"}) +
                       kLevel0 + kClosing},
        LayoutCase{"medal",
                   EngineType::Gom,
                   30,
                   {{"Anicount", 117}, {"Source", 1}},
                   lines({"物品类型：照明物、勋章", "附带属性：永不掉落"}) + kBody + kRanges5 +
                       lines({"持久减少：随时间变化"}) + kLevel0 + kClosing},
        LayoutCase{"zodiac rat",
                   EngineType::Gom,
                   100,
                   {},
                   lines({"物品类型：生肖(鼠)", "物品外观：0"}) + kBody + kRanges5 + kLevel0 + kClosing},
        LayoutCase{"zodiac pig",
                   EngineType::Blue,
                   111,
                   {},
                   lines({"物品类型：生肖(猪)", "物品外观：0"}) + kBody + kRanges5 + kLevel0 + kBlueClosing},
        LayoutCase{"GEE shield of kind 12",
                   EngineType::Gee,
                   12,
                   {},
                   lines({"物品类型：盾牌", "物品外观：0"}) + kBody + kRanges5 + kLevel0 + kClosing},
        LayoutCase{"GOM has no kind 12", EngineType::Gom, 12, {}, {}},
        LayoutCase{"Blue has no kind 12", EngineType::Blue, 12, {}, {}},
        LayoutCase{"GEE fashion medal",
                   EngineType::Gee,
                   83,
                   {{"Source", 5}},
                   lines({"物品类型：时装勋章"}) + kBody + kRanges5 + lines({"持久减少：未测试"}) + kLevel0 +
                       kClosing},
        LayoutCase{"GEE fashion belt stops its bonuses at Element19",
                   EngineType::Gee,
                   84,
                   {{"Element19", 4}, {"Element23", 9}},
                   lines({"物品类型：时装腰带", "物品外观：0"}) + kBody + kRanges5 + kLevel0 +
                       lines({"防止冰冻几率：4%"}) + kClosing},
        LayoutCase{"GOM has no kind 84", EngineType::Gom, 84, {}, {}},
        LayoutCase{"kind 8 has no layout", EngineType::Gom, 8, {}, {}},
        LayoutCase{"kind above 111 has no layout", EngineType::Gee, 112, {}, {}},
        LayoutCase{"angel",
                   EngineType::Gom,
                   29,
                   {{"Shape", 3}},
                   lines({"物品类型：天使", "是否天使：是"}) + kBody + kRanges5 + kLevel0 + kClosing},
        LayoutCase{"charm has no attached attributes",
                   EngineType::Gom,
                   51,
                   {{"Anicount", 112}},
                   lines({"物品类型：符(可附加属性)"}) + kBody + kRanges5 + kLevel0 + kClosing},
        LayoutCase{"gem",
                   EngineType::Gom,
                   53,
                   {{"Anicount", 2}, {"Shape", 4}},
                   lines({"物品类型：幻魔宝石", "物品外观：4"}) + kBody + kRanges5 + kLevel0 + kClosing}));

// ---------------------------------------------------------------------------------------------------
// Titles

INSTANTIATE_TEST_SUITE_P(
    ItemDescriptionTitles, ItemDescriptionLayout,
    ::testing::Values(LayoutCase{"GOM title for ever, icon only",
                                 EngineType::Gom,
                                 70,
                                 {{"Reserved", 1}, {"DuraMax", 0}},
                                 lines({"物品类型：称号", "叠加属性：不叠加属性", "显示方式：只显示图标",
                                        "物品内观：300", "物品重量：10", "可用时间：无限制"}) +
                                     kRanges5 + kLevel0 + kClosing},
                      LayoutCase{
                          "GOM stacking title for 72 hours, not shown",
                          EngineType::Gom,
                          70,
                          {{"Reserved", 5}, {"DuraMax", 72}, {"Anicount", 1}},
                          lines({"物品类型：称号", "叠加属性：叠加属性", "附带属性：无", "显示方式：不显示",
                                 "物品内观：300", "物品重量：10", "可用时间：72小时"}) +
                              kRanges5 + kLevel0 + kClosing},
                      LayoutCase{"GEE title of kind 71 shows durability",
                                 EngineType::Gee,
                                 71,
                                 {{"DuraMax", 72000}},
                                 lines({"物品类型：称号", "叠加属性：不叠加属性", "显示方式：名字+图标",
                                        "物品内观：300", "物品重量：10", "物品持久：72"}) +
                                     kRanges5 + kLevel0 + kClosing},
                      LayoutCase{"GOM has no kind 71", EngineType::Gom, 71, {}, {}},
                      LayoutCase{"Blue title",
                                 EngineType::Blue,
                                 70,
                                 {{"Reserved", 2}, {"DuraMax", 24}},
                                 lines({"物品类型：称号", "叠加属性：不叠加属性", "显示方式：不显示",
                                        "物品内观：300", "物品重量：10", "可用时间：24小时"}) +
                                     kRanges5 + kLevel0 + kBlueClosing}));

// ---------------------------------------------------------------------------------------------------
// Jewellery

INSTANTIATE_TEST_SUITE_P(
    ItemDescriptionJewellery, ItemDescriptionLayout,
    ::testing::Values(LayoutCase{"necklace of magic dodge and luck",
                                 EngineType::Gom,
                                 19,
                                 {{"AC2", 7}, {"MAC2", 3}, {"Anicount", 112}},
                                 lines({"物品类型：项链"}) + kBody + lines({"魔法躲避：70", "幸    运：3"}) +
                                     kRanges3 + kLevel0 + kClosing},
                      LayoutCase{"necklace of accuracy",
                                 EngineType::Gom,
                                 20,
                                 {{"AC2", 2}},
                                 lines({"物品类型：项链"}) + kBody + lines({"准    确：2"}) + kRanges3 +
                                     kLevel0 + kClosing},
                      LayoutCase{"necklace of recovery",
                                 EngineType::Gom,
                                 21,
                                 {{"AC2", 5}, {"MAC2", 6}},
                                 lines({"物品类型：项链"}) + kBody + lines({"体力恢复：5%", "魔法恢复：6%"}) +
                                     kRanges3 + kLevel0 + kClosing},
                      LayoutCase{"ring of speed and poison",
                                 EngineType::Gom,
                                 23,
                                 {{"AC", 1}, {"MAC", 7}, {"MAC2", 2}},
                                 lines({"物品类型：戒指"}) + kBody +
                                     lines({"攻击速度：1", "中毒躲避：70%", "中毒恢复：20%"}) + kRanges3 +
                                     kLevel0 + kClosing},
                      LayoutCase{"bracelet",
                                 EngineType::Blue,
                                 24,
                                 {{"ACMax", 1}, {"MACMax", 1}},
                                 lines({"物品类型：手镯"}) + kBody + lines({"准    确：1", "敏    捷：1"}) +
                                     kRanges3 + kLevel0 + kBlueClosing},
                      LayoutCase{"GEE fashion necklace has attached attributes",
                                 EngineType::Gee,
                                 75,
                                 {{"Reserved", 8}, {"MAC2", 2}},
                                 lines({"物品类型：时装项链", "附带属性：死亡消失(可取下)"}) + kBody +
                                     lines({"幸    运：2"}) + kRanges3 + kLevel0 + kClosing},
                      LayoutCase{"GEE fashion ring",
                                 EngineType::Gee,
                                 82,
                                 {},
                                 lines({"物品类型：时装戒指"}) + kBody + kRanges3 + kLevel0 + kClosing}));

// ---------------------------------------------------------------------------------------------------
// Single rules

QStringList runRule(EngineType engine, const Fields &fields,
                    const std::function<void(ItemAttributeLines &)> &rule)
{
    // The row is a named local so that it outlives the rules object, which works on it until the
    // rule returns.
    const MapItemRecord row = itemRow(engine, fields);
    QStringList out;
    // The object writes its lines into out, so the caller's rule needs no return value. Starting
    // from an empty list means the result holds just what this one rule added, without the opening
    // or closing lines.
    ItemAttributeLines rules(engine, row, out);
    // Nothing is caught here. A rule that throws ItemFieldError fails the test, whereas the
    // whole-description functions turn such an error into missingField and error. A passing case
    // with an empty result therefore also shows that the rule did not throw.
    rule(rules);
    return out;
}

// Calls the calculation behind the weight and use-count texts directly. duraText returns its text
// instead of adding a line, so runRule does not fit, and the list is there just to satisfy the
// constructor. In the consumable layouts the OverLap column supplies the mode for the weight.
QString duraText(const Fields &fields, int mode)
{
    const MapItemRecord row = itemRow(EngineType::Gom, fields);
    QStringList unused;
    return ItemAttributeLines(EngineType::Gom, row, unused).duraText(mode);
}

// Pins the four formulas: mode 1 is DuraMax * Weight / 10, mode 2 is DuraMax * Weight, mode 3 is
// DuraMax / 1000 and mode 4 is DuraMax / 100. The fraction is cut off, not rounded.
TEST(ItemDescriptionDuraText, EvaluatesEachModeAndTruncates)
{
    EXPECT_EQ(duraText({{"DuraMax", 100}, {"Weight", 3}}, 1), QStringLiteral("30"));
    // 25 * 3 / 10 = 7.5 becomes 7. The multiplication has to come first: dividing 25 by 10 as
    // whole numbers before multiplying would give 2 * 3 = 6. The medicine layout shows the same 7
    // as its weight.
    EXPECT_EQ(duraText({{"DuraMax", 25}, {"Weight", 3}}, 1), QStringLiteral("7"));
    EXPECT_EQ(duraText({{"DuraMax", 100}, {"Weight", 3}}, 2), QStringLiteral("300"));
    // 15.999 becomes 15 where rounding would give 16. An item shows a full unit of durability just
    // when it has the whole 1000.
    EXPECT_EQ(duraText({{"DuraMax", 15999}}, 3), QStringLiteral("15"));
    EXPECT_EQ(duraText({{"DuraMax", 999}}, 3), QStringLiteral("0"));
    // Cutting goes towards zero for negative values too: -15.999 becomes -15, where rounding down
    // would give -16.
    EXPECT_EQ(duraText({{"DuraMax", -15999}}, 3), QStringLiteral("-15"));
    // -0.999 has to come out as a plain 0, neither -1 nor a zero with a minus sign, which printing
    // a truncated floating-point value could produce.
    EXPECT_EQ(duraText({{"DuraMax", -999}}, 3), QStringLiteral("0"));
    // Same input as the mode 3 line above but divided by 100: 159.99 becomes 159. The repair
    // item's count uses this scale.
    EXPECT_EQ(duraText({{"DuraMax", 15999}}, 4), QStringLiteral("159"));
}

// Modes outside 1 to 4 do no arithmetic and hand back the Weight text. Mode 0 is the usual case,
// as OverLap is 0 in the default row; 5 and -1 check both sides of the range.
TEST(ItemDescriptionDuraText, OtherModesGiveTheWeightText)
{
    EXPECT_EQ(duraText({{"Weight", 3}}, 0), QStringLiteral("3"));
    EXPECT_EQ(duraText({{"Weight", 3}}, 5), QStringLiteral("3"));
    // A blank weight stays blank here instead of turning into 0, because the text is passed
    // through without being read as a number. QString compares null and empty as equal, so this
    // does not pin which of the two is returned.
    EXPECT_EQ(duraText({{"Weight", QStringLiteral("")}}, -1), QString());
}

// In the calculating modes a null or blank operand gives the text 0 and no exception, so such a
// value does not end a description. Compare mode -1 above, where a blank weight gives a blank
// text.
TEST(ItemDescriptionDuraText, AnExpressionThatCannotBeEvaluatedGivesZero)
{
    // One unusable operand is enough: DuraMax is a good 100, yet the product with a null Weight
    // shows as 0.
    EXPECT_EQ(duraText({{"DuraMax", 100}, {"Weight", QVariant()}}, 1), QStringLiteral("0"));
    EXPECT_EQ(duraText({{"DuraMax", QVariant()}}, 3), QStringLiteral("0"));
    EXPECT_EQ(duraText({{"DuraMax", QStringLiteral("")}}, 4), QStringLiteral("0"));
}

// A smaller counterpart of LayoutCase for testing one rule alone. Engine and rule are given once
// per expectRule call, so a table holds just inputs and outputs.
struct RuleCase
{
    Fields fields;
    // The entire output of the rule. An empty list states that the rule writes nothing, which is a
    // result to be checked and not a gap in the table.
    QStringList expected;
};

// Runs one rule over a table of inputs. Rows and output lists are built anew for each case, so no
// case sees values left by the one before it and the order of the table does not matter.
void expectRule(EngineType engine, const std::vector<RuleCase> &cases,
                const std::function<void(ItemAttributeLines &)> &rule)
{
    for (const RuleCase &c : cases) {
        const QStringList out = runRule(engine, c.fields, rule);
        // The streamed part is evaluated just when the comparison fails, so building the text
        // costs passing cases nothing. It lists the overridden fields because all cases of a table
        // share one source line, which alone would not tell them apart. It ends in a std::string
        // since GoogleTest cannot stream a QString.
        EXPECT_EQ(out, c.expected) << "fields: " << [&] {
            QStringList shown;
            // A null value and an empty string both print as nothing after the equals sign; tell
            // them apart by looking at the table.
            for (const auto &[name, value] : c.fields)
                shown.append(name + u'=' + value.toString());
            return shown.join(u' ').toStdString();
        }();
    }
}

// Covers the Need values that use NeedLevel as one plain number or not at all.
TEST(ItemDescriptionNeedLines, SingleConditionsShowNeedLevelAsStored)
{
    // Needs 6, 7, 8, 60 and 70 produce a fixed text without a number. Needs 9 and 45 have no text,
    // and the rule then writes nothing even though NeedLevel is 30; the description goes on with
    // its next line.
    expectRule(EngineType::Gom,
               {
                   {{{"Need", 0}, {"NeedLevel", 40}}, lines({"特殊条件：需要等级 40 级"})},
                   {{{"Need", 1}, {"NeedLevel", 12}}, lines({"特殊条件：需要攻击 12 点"})},
                   {{{"Need", 2}, {"NeedLevel", 12}}, lines({"特殊条件：需要魔法 12 点"})},
                   {{{"Need", 3}, {"NeedLevel", 12}}, lines({"特殊条件：需要道术 12 点"})},
                   {{{"Need", 4}, {"NeedLevel", 2}}, lines({"特殊条件：需要转身 2 次"})},
                   {{{"Need", 5}, {"NeedLevel", 100}}, lines({"特殊条件：需要声望 100 点"})},
                   {{{"Need", 6}}, lines({"特殊条件：需要加入行会"})},
                   {{{"Need", 7}}, lines({"特殊条件：需要成为沙巴克成员"})},
                   {{{"Need", 8}}, lines({"特殊条件：需要成为会员"})},
                   {{{"Need", 60}}, lines({"特殊条件：行会掌门"})},
                   {{{"Need", 70}}, lines({"特殊条件：沙城城主"})},
                   {{{"Need", 101}, {"NeedLevel", 30}}, lines({"特殊条件：计时物品 30 分钟"})},
                   {{{"Need", 9}, {"NeedLevel", 30}}, {}},
                   {{{"Need", 45}, {"NeedLevel", 30}}, {}},
               },
               [](ItemAttributeLines &r) { r.needLines(); });
}

// Covers the Need values where NeedLevel carries two numbers, as high * 65536 + low. Writing the
// inputs as 65536 * 20 + 2 keeps both parts readable.
TEST(ItemDescriptionNeedLines, PackedConditionsSplitNeedLevelIntoHalves)
{
    // For 131073 = 2 * 65536 + 1 the low part 1 names the class (0, 1 and 2 have a name, 7 does
    // not) and the high part 2 is the level. Needs 40, 44, 52, 81 and 82 also print the low part
    // first. A high part of 0 still gets its line, see Need 44. Negative input must use division
    // and remainder: -131073 gives -2 and -1, while shifting and masking would give -3 and 65535.
    expectRule(
        EngineType::Gom,
        {
            {{{"Need", 10}, {"NeedLevel", 131073}}, lines({"使用条件：法师", "特殊条件：需要等级 2 级"})},
            {{{"Need", 11}, {"NeedLevel", 65536 * 20}},
             lines({"使用条件：战士", "特殊条件：需要攻击 20 点"})},
            {{{"Need", 12}, {"NeedLevel", 65536 * 20 + 2}},
             lines({"使用条件：道士", "特殊条件：需要魔法 20 点"})},
            {{{"Need", 13}, {"NeedLevel", 65536 * 30 + 7}},
             lines({"使用条件：未测试", "特殊条件：需要道术 30 点"})},
            {{{"Need", 40}, {"NeedLevel", 65536 * 45 + 2}},
             lines({"特殊条件：需要转生等级 2 级", "特殊条件：需要等级 45 级"})},
            {{{"Need", 44}, {"NeedLevel", 3}},
             lines({"特殊条件：需要转生等级 3 级", "特殊条件：需要声望 0 点"})},
            {{{"Need", 52}, {"NeedLevel", 65536 * 10 + 100}},
             lines({"特殊条件：需要声望 100 点", "特殊条件：需要魔法 10 点"})},
            {{{"Need", 81}, {"NeedLevel", 65536 * 3 + 2}},
             lines({"特殊条件：类型会员等于 2", "特殊条件：会员等级大于或等于 3 级"})},
            {{{"Need", 82}, {"NeedLevel", 65536 * 3 + 2}},
             lines({"特殊条件：类型会员大于或等于 2", "特殊条件：会员等级大于或等于 3 级"})},
            // A negative NeedLevel keeps its sign in both halves.
            {{{"Need", 10}, {"NeedLevel", -1}}, lines({"使用条件：未测试", "特殊条件：需要等级 0 级"})},
            {{{"Need", 10}, {"NeedLevel", -131073}}, lines({"使用条件：未测试", "特殊条件：需要等级 -2 级"})},
        },
        [](ItemAttributeLines &r) { r.needLines(); });
}

// One column feeds two different lines, chosen by its sign: negative values show as holiness, 1 to
// 10 as strength.
TEST(ItemDescriptionHolyLines, SourceGivesHolinessOrStrength)
{
    // Down to -50 the value is shown as stored. Below that the multiples of 50 drop out: -53
    // leaves -3 and -100 leaves 0, which is still written. Source 0 and 11 lie just outside the
    // strength range and give no line.
    expectRule(EngineType::Gom,
               {
                   {{{"Source", -3}}, lines({"神    圣：-3"})},
                   {{{"Source", -50}}, lines({"神    圣：-50"})},
                   {{{"Source", -53}}, lines({"神    圣：-3"})},
                   {{{"Source", -100}}, lines({"神    圣：0"})},
                   {{{"Source", 1}}, lines({"强    度：1"})},
                   {{{"Source", 10}}, lines({"强    度：10"})},
                   {{{"Source", 0}}, {}},
                   {{{"Source", 11}}, {}},
               },
               [](ItemAttributeLines &r) { r.holyLines(); });
}

// The attached attribute depends on three inputs: Anicount picks the text, Reserved steps in for
// some Anicount values, and the kind can suppress the line or put a stacking line before it.
TEST(ItemDescriptionAttachedAttrLines, DependOnAnicountReservedAndKind)
{
    // Makes a rule for one kind. The inner lambda copies stdMode, because it is called after
    // forKind has returned and a reference to the parameter would be dangling by then.
    auto forKind = [](int stdMode) {
        return [stdMode](ItemAttributeLines &r) { r.attachedAttrLines(stdMode); };
    };
    // With Anicount 0, Reserved decides: 8 has a text, 3 has none. With Anicount 30, Reserved 12
    // has a text but 8 does not. Writing the text for no attribute, as for Anicount 1 and 999, is
    // different from writing no line at all, so the two outcomes must not be merged.
    expectRule(EngineType::Gom,
               {
                   {{{"Anicount", 0}, {"Reserved", 3}}, {}},
                   {{{"Anicount", 0}, {"Reserved", 8}}, lines({"附带属性：死亡消失(可取下)"})},
                   {{{"Anicount", 30}, {"Reserved", 12}}, lines({"附带属性：死亡消失(无法取下)"})},
                   {{{"Anicount", 30}, {"Reserved", 8}}, {}},
                   {{{"Anicount", 999}}, lines({"附带属性：无"})},
                   {{{"Anicount", 1}}, lines({"附带属性：无"})},
                   {{{"Anicount", 137}}, lines({"附带属性：虹魔戒指"})},
                   {{{"Anicount", 170}}, lines({"附带属性：永不掉落"})},
                   {{{"Anicount", 173}}, lines({"附带属性：不掉身上装备,背包会掉落"})},
                   {{{"Anicount", 183}}, lines({"附带属性：人物攻击力倍数(持久除以10000),不受持久影响"})},
                   {{{"Anicount", 189}}, lines({"附带属性：麻痹(技能可附带该属性)"})},
               },
               forKind(10));
    // Reserved is compared as text: a text column holding "08" is not 8.
    expectRule(EngineType::Gom, {{{{"Anicount", 0}, {"Reserved", QStringLiteral("08")}}, {}}}, forKind(10));
    // Helmets, hats, necklaces, rings and bracelets: nothing, whatever the fields say.
    for (int stdMode : {15, 16, 19, 22, 24})
        expectRule(EngineType::Gom, {{{{"Anicount", 112}, {"Reserved", 8}}, {}}}, forKind(stdMode));
    // Titles first say whether they stack.
    expectRule(EngineType::Gee,
               {
                   {{{"Anicount", 0}, {"Reserved", 8}},
                    lines({"叠加属性：不叠加属性", "附带属性：死亡消失(可取下)"})},
                   {{{"Anicount", 112}}, lines({"叠加属性：叠加属性", "附带属性：传送"})},
               },
               forKind(74));
}

// The rule is given the column name and finds the label from it. The value has to lie from 1 to
// 255 and is printed with a percent sign.
TEST(ItemDescriptionElementLine, WritesOnlyValuesAbove0AndBelow256)
{
    // Capturing the pointer by value is enough because the callers pass string literals, which
    // outlive the lambda.
    auto element = [](const char *name) {
        return [name](ItemAttributeLines &r) { r.elementLine(QString::fromLatin1(name)); };
    };
    // 1 and 255 are the outermost values shown; 0 and 256 are the first ones left out. A null
    // value is read as 0 and so disappears in the same way.
    expectRule(EngineType::Gom,
               {
                   {{{"Value2", 1}}, lines({"攻击伤害增加：1%"})},
                   {{{"Value2", 255}}, lines({"攻击伤害增加：255%"})},
                   {{{"Value2", 256}}, {}},
                   {{{"Value2", 0}}, {}},
                   {{{"Value2", -5}}, {}},
                   {{{"Value2", QVariant()}}, {}},
               },
               element("Value2"));
    // Repeats the upper limit with another column and label, so the range belongs to the rule and
    // not to Value2 alone.
    expectRule(EngineType::Gom, {{{{"Value3", 300}}, {}}, {{{"Value3", 12}}, lines({"物理伤害减少：12%"})}},
               element("Value3"));
    // Value12 has a label that itself says the bonus is unknown, and the line is written. Value0
    // below has no label, which suppresses the line even though 50 is in range.
    expectRule(EngineType::Blue, {{{{"Value12", 3}}, lines({"未知元素：3%"})}}, element("Value12"));
    // Value0 has no label.
    expectRule(EngineType::Gom, {{{{"Value0", 50}}, {}}}, element("Value0"));
    // A field the table lacks writes nothing and does not end the description.
    expectRule(EngineType::Gom, {{{}, {}}}, element("Value20"));
    // Names compare without regard to letter case.
    expectRule(EngineType::Gom, {{{{"VALUE11", 6}}, lines({"合击攻击增加：6%"})}}, element("value11"));
}

// Callers count the Gee bonuses from Element0, but the table's first column is called Element. The
// rule translates this one name and uses the others as they are.
TEST(ItemDescriptionElementLine, GeeReadsElementForElement0)
{
    auto element = [](const char *name) {
        return [name](ItemAttributeLines &r) { r.elementLine(QString::fromLatin1(name)); };
    };
    // The value 7 sits in Element, is asked for as Element0, and gets the label that Value1 has in
    // a Gom or Blue table. Bonus numbers therefore do not carry over between engines.
    expectRule(EngineType::Gee, {{{{"Element", 7}}, lines({"暴击伤害几率：7%"})}}, element("Element0"));
    expectRule(EngineType::Gee, {{{{"Element11", 2}}, lines({"怪物暴率增加：2%"})}}, element("Element11"));
    // Gee columns go on past 19, where Value columns end. The weapon layout uses them up to
    // Element23, while the fashion belt layout stops at Element19.
    expectRule(EngineType::Gee, {{{{"Element21", 2}}, lines({"致命一击几率：2%"})}}, element("Element21"));

    // A table whose first bonus column is called Element0 shows nothing for it.
    MapItemRecord row = itemRow(EngineType::Gee);
    // Element has to be removed, not left at 0: a zero would give an empty result by its value,
    // and the case of the absent column would go untested.
    row.removeField(QStringLiteral("Element"));
    row.setValue(QStringLiteral("Element0"), 7);
    QStringList out;
    // Built by hand because runRule makes its own row and offers no way to take a column out. The
    // lookup goes to Element, finds no such field and writes nothing, although an Element0 holding
    // 7 is there.
    ItemAttributeLines(EngineType::Gee, row, out).elementLine(QStringLiteral("Element0"));
    EXPECT_TRUE(out.isEmpty());
}

// The argument selects a column, a label and a format. Kind 0 prints ten times AC2 without a
// percent sign; kinds 7 and 8 print ten times the value with one.
TEST(ItemDescriptionJewelLine, ScalesDodgeAndPoisonByTen)
{
    auto jewel = [](int kind) { return [kind](ItemAttributeLines &r) { r.jewelLine(kind); }; };
    // Zero and null write nothing, as with the percentage bonuses. The last case needs a product
    // wider than 32 bits: 3000000000 is above 2147483647 and would wrap to -1294967296.
    expectRule(EngineType::Gom,
               {
                   {{{"AC2", 7}}, lines({"魔法躲避：70"})},
                   {{{"AC2", 0}}, {}},
                   {{{"AC2", QVariant()}}, {}},
                   // Ten times a large value does not wrap round to a negative number.
                   {{{"AC2", 300000000}}, lines({"魔法躲避：3000000000"})},
               },
               jewel(0));
    // MAC has the same name in the rows of all engines, whereas the next check reads the second
    // MAC column under its Blue name, MACMax.
    expectRule(EngineType::Gom, {{{{"MAC", 7}}, lines({"中毒躲避：70%"})}}, jewel(7));
    expectRule(EngineType::Blue, {{{{"MACMax", 3}}, lines({"中毒恢复：30%"})}}, jewel(8));
}

// Looks through the four weapon bonus columns and stops at the first one above 0, so it writes one
// line at most. The two-handed weapon layout runs it before listing all four bonuses, which is why
// its first bonus appears twice there.
TEST(ItemDescriptionFirstBonusLine, TakesTheFirstPositiveExistingField)
{
    // AC 1 wins over the larger AC2 2, so position counts and not size. A negative AC is skipped
    // like a zero, and the search goes on to MAC. With all four at 0 nothing is written.
    expectRule(EngineType::Gom,
               {
                   {{{"AC", 1}, {"AC2", 2}}, lines({"幸    运：1"})},
                   {{{"AC", -1}, {"MAC", 3}, {"MAC2", 4}}, lines({"诅    咒：3"})},
                   {{}, {}},
               },
               [](ItemAttributeLines &r) { r.firstBonusLine(); });

    MapItemRecord row = itemRow(EngineType::Gom, {{"MAC2", 5}});
    // An absent column is passed over like a zero one. It must not end the search, or the MAC2
    // value of 5 would not be found.
    row.removeField(QStringLiteral("AC"));
    QStringList out;
    ItemAttributeLines(EngineType::Gom, row, out).firstBonusLine();
    EXPECT_EQ(out, lines({"攻    速：5"}));
}

// These two lines follow a different test from the other bonuses: a value other than 0 is shown,
// so -5 appears with its sign where a percentage bonus would be dropped.
TEST(ItemDescriptionHpMpLines, WriteNonZeroValuesOfExistingFields)
{
    auto hpMp = [](ItemAttributeLines &r) { r.hpMpLines(); };
    // The default row contains neither HP nor MP; the overrides add them. The last case therefore
    // checks an absent field and the one before it a null value, and both give no line. The two
    // fields are also independent: MP 0 leaves the HP line alone.
    expectRule(EngineType::Gee,
               {
                   {{{"HP", 50}, {"MP", 0}}, lines({"HP  增加：50"})},
                   {{{"HP", -5}, {"MP", 20}}, lines({"HP  增加：-5", "MP  增加：20"})},
                   {{{"HP", QVariant()}, {"MP", QVariant()}}, {}},
                   {{}, {}}, // the row has neither field
               },
               hpMp);
}

// Short rules that turn one or two columns into a fixed text, mostly checked for values the layout
// cases above do not reach.
TEST(ItemDescriptionOtherRules, KindAndFlagLines)
{
    // Anything tested other than 0 counts as yes: 10 here and 3 in the angel layout.
    expectRule(EngineType::Gom,
               {{{{"Shape", 0}}, lines({"是否天使：否"})}, {{{"Shape", 10}}, lines({"是否天使：是"})}},
               [](ItemAttributeLines &r) { r.angelLine(); });
    // The counterpart, Anicount 1 giving the rideable text, is covered by the mount token layout.
    expectRule(EngineType::Gom, {{{{"Anicount", 0}}, lines({"可否骑乘：不可骑"})}},
               [](ItemAttributeLines &r) { r.rideLine(); });
    // The line is written for 0 as well. The layouts show two further outcomes: Source 1 changes
    // with time, and Source 5 gives the untested text.
    expectRule(EngineType::Gom, {{{{"Source", 0}}, lines({"持久减少：不随时间变化"})}},
               [](ItemAttributeLines &r) { r.duraLossLine(); });
    // Shape 2 appears in the poison layout. A Shape without a text of its own, here 4, still gets
    // a kind line, so a description of this kind does not lose its first line.
    expectRule(EngineType::Gom,
               {{{{"Shape", 1}}, lines({"物品类型：绿毒(持续掉血)"})},
                {{{"Shape", 3}}, lines({"物品类型：蓝毒(死亡之眼)"})},
                {{{"Shape", 4}}, lines({"物品类型：未测试"})}},
               [](ItemAttributeLines &r) { r.poisonKindLine(); });
    // Anicount 0 falls back to the general gem text; Anicount 2 is covered by the gem layout.
    expectRule(EngineType::Gom,
               {{{{"Anicount", 1}}, lines({"物品类型：气血宝石"})},
                {{{"Anicount", 3}}, lines({"物品类型：魔血宝石"})},
                {{{"Anicount", 0}}, lines({"物品类型：宝石"})}},
               [](ItemAttributeLines &r) { r.gemKindLine(); });
    // Shape and Anicount decide together. Shape 1 is a fixed item at Anicount 0 but a scripted one
    // at 5 or 100000000; at 100000001, tested in the layouts, the rule writes nothing. Shape 2
    // with Anicount 2 and Shape 9 with Anicount 1 also match no kind. The count 5 is the default
    // DuraMax 5000 / 1000, and the script line comes after it.
    expectRule(EngineType::Gom,
               {{{{"Shape", 1}, {"Anicount", 0}}, lines({"物品类型：强化宝宝", "可用次数：5"})},
                {{{"Shape", 2}, {"Anicount", 0}}, lines({"物品类型：随机传送", "可用次数：5"})},
                {{{"Shape", 1}, {"Anicount", 100000000}},
                 lines({"物品类型：自定义记次物品", "可用次数：5", "触发脚本：[QFunction]100000000"})},
                {{{"Shape", 2}, {"Anicount", 2}}, {}},
                {{{"Shape", 9}, {"Anicount", 1}}, {}}},
               [](ItemAttributeLines &r) { r.triggerKindLines(); });
}

// ---------------------------------------------------------------------------------------------------
// A field the row lacks

TEST(ItemDescriptionMissingField, EndsTheDescriptionAndKeepsTheEarlierLines)
{
    // Value1 is set so that the percentage line directly before the price is present. That proves
    // the lines are kept right up to the failing read.
    MapItemRecord row = itemRow(EngineType::Gom, {{"Value1", 10}});
    row.removeField(QStringLiteral("Price"));
    const ItemDescription description = gomItemHint(10, row);
    // Stock and colour come after the price and their columns are still in the row, yet neither
    // line appears: a missing mandatory field stops the description instead of leaving out one
    // line.
    EXPECT_EQ(description.lines, kOpening + lines({"物品类型：男衣服", "物品外观：0"}) + kBody + kRanges5 +
                                     kLevel0 + lines({"暴击伤害几率：10%"}));
    // The caller learns the name of the column, and isComplete turns false together with a
    // non-empty error text. The partial lines remain usable.
    EXPECT_EQ(description.missingField, QStringLiteral("Price"));
    EXPECT_FALSE(description.isComplete());
    EXPECT_FALSE(description.error.isEmpty());
}

// A range needs two columns for one line. Here the first of them, MC, can be read and the second
// cannot.
TEST(ItemDescriptionMissingField, StopsInsideARange)
{
    MapItemRecord row = itemRow(EngineType::Gom, {{"AC", 2}});
    row.removeField(QStringLiteral("MC2"));
    const ItemDescription description = gomItemHint(5, row);
    // The magic line is missing as a whole, with no half-written text such as a minimum without
    // its maximum. Lines have to be added after both values are read for this to hold.
    EXPECT_EQ(description.lines,
              kOpening + lines({"物品类型：单手武器"}) + kBody + lines({"幸    运：2", "攻    击：0-0"}));
    EXPECT_EQ(description.missingField, QStringLiteral("MC2"));
}

TEST(ItemDescriptionMissingField, StopsAtTheFirstLine)
{
    MapItemRecord row = itemRow(EngineType::Blue);
    // The number column is read before anything else, so taking it out leaves an empty list: not
    // even the name line is written, although the Name field is present.
    row.removeField(QStringLiteral("ClassID"));
    const ItemDescription description = blueItemHint(10, row);
    EXPECT_TRUE(description.lines.isEmpty());
    EXPECT_EQ(description.missingField, QStringLiteral("ClassID"));
}

TEST(ItemDescriptionMissingField, BlueNeverReadsStock)
{
    // The Blue row has no Stock field; the description is complete without it.
    const MapItemRecord row = itemRow(EngineType::Blue);
    // Guards the premise. If itemRow started to add a Stock field for Blue, the checks below would
    // still pass without showing that the column is not needed, so the test stops here instead.
    ASSERT_FALSE(row.hasField(QStringLiteral("Stock")));
    const ItemDescription description = blueItemHint(10, row);
    EXPECT_TRUE(description.isComplete());
    // Price and colour have to be direct neighbours at the end, which shows that no stock line
    // stands between them. Taking the last two entries keeps the check free of the armour lines in
    // front.
    EXPECT_EQ(description.lines.mid(description.lines.size() - 2), kBlueClosing);
}

// The field exists but its text cannot be read as a number, and that ends the description in the
// same way as an absent field does.
TEST(ItemDescriptionMissingField, AValueThatIsNoWholeNumberAlsoEndsIt)
{
    const MapItemRecord row = itemRow(EngineType::Gom, {{"Need", QStringLiteral("abc")}});
    const ItemDescription description = gomItemHint(4, row);
    EXPECT_EQ(description.lines,
              kOpening + lines({"物品类型：技能书", "打捆编号：0", "物品内观：300", "物品重量：10"}));
    // No field is missing, so the name stays empty while isComplete is still false. Code that
    // wants to know whether a description broke off must therefore ask isComplete and not test
    // missingField.
    EXPECT_TRUE(description.missingField.isEmpty());
    EXPECT_FALSE(description.isComplete());
}

// ---------------------------------------------------------------------------------------------------
// The refresh and the readers

TEST(ItemDescriptionRefresh, DisplayModeAndEngineType)
{
    // One Gee row serves all calls below. The arguments are the display mode, the engine number,
    // the kind and the row; kind 12 is used because Gee has a layout for it and Gom does not, so
    // the result reveals which engine was picked.
    const MapItemRecord row = itemRow(EngineType::Gee);
    // Display mode 1 gives no value at all, which a caller can tell apart from a description
    // without lines.
    EXPECT_FALSE(upStdItemsHint(1, 1, 12, row).has_value());

    const auto gee = upStdItemsHint(0, 1, 12, row);
    // ASSERT instead of EXPECT, because reading through an empty optional on the next line would
    // be undefined behaviour.
    ASSERT_TRUE(gee.has_value());
    // Index 2 is the first line after number and name. QStringList::value returns an empty string
    // when the list is shorter, so a failure is reported and does not crash the run.
    EXPECT_EQ(gee->lines.value(2), QStringLiteral("物品类型：盾牌"));

    const auto gom = upStdItemsHint(0, 0, 12, row);
    ASSERT_TRUE(gom.has_value());
    // Engine number 0 selects Gom, which stops after the opening lines for kind 12. The number and
    // name columns are found in the Gee row as well.
    EXPECT_EQ(gom->lines, kOpening);

    // An engine number without a match still returns a description. It has no lines, not even the
    // opening ones, and counts as complete, so no error is shown for it.
    const auto unknownEngine = upStdItemsHint(0, 3, 12, row);
    ASSERT_TRUE(unknownEngine.has_value());
    EXPECT_TRUE(unknownEngine->lines.isEmpty());
    EXPECT_TRUE(unknownEngine->isComplete());
}

TEST(ItemDescriptionReaders, ReadValuesOfAnyTypeByNameInAnyCase)
{
    // One row with a field for each type of stored value the readers must cope with: text, null,
    // whole and broken floating-point numbers, a 64-bit number, padded text, blank text and a
    // word.
    const MapItemRecord row{{"Name", QStringLiteral("木剑")},
                            {"Weight", QVariant()},
                            {"Price", 3.0},
                            {"Rate", 2.5},
                            {"Big", qint64(0x100000005)},
                            {"Text", QStringLiteral(" 12 ")},
                            {"Blank", QStringLiteral("")},
                            {"Word", QStringLiteral("abc")}};
    EXPECT_EQ(itemFieldText(row, QStringLiteral("NAME")), QStringLiteral("木剑"));
    // Null reads as empty text here and as 0 in the integer reader below. Neither throws; an
    // exception is kept for absent fields and for text that is not a number.
    EXPECT_EQ(itemFieldText(row, QStringLiteral("weight")), QString());
    // A floating-point 3.0 has to print without a decimal part, since such a text goes straight
    // into a description line.
    EXPECT_EQ(itemFieldText(row, QStringLiteral("Price")), QStringLiteral("3"));
    EXPECT_EQ(itemFieldText(row, QStringLiteral("Rate")), QStringLiteral("2.5"));
    EXPECT_EQ(itemFieldInt(row, QStringLiteral("Weight")), 0);
    EXPECT_EQ(itemFieldInt(row, QStringLiteral("Price")), 3);
    EXPECT_EQ(itemFieldInt(row, QStringLiteral("Rate")), 2); // halves go to the even neighbour
    // The value does not fit into 32 bits. The reader keeps the low half: 0x100000005 minus
    // 0x100000000 leaves 5, with no error and no clamping to the largest value.
    EXPECT_EQ(itemFieldInt(row, QStringLiteral("Big")), 5);
    // Spaces around the digits are ignored. Blank text on the next line counts as 0, in contrast
    // to a word, which throws.
    EXPECT_EQ(itemFieldInt(row, QStringLiteral("Text")), 12);
    EXPECT_EQ(itemFieldInt(row, QStringLiteral("Blank")), 0);
    EXPECT_TRUE(itemHasField(row, QStringLiteral("price")));
    EXPECT_FALSE(itemHasField(row, QStringLiteral("Stock")));

    // Written as try and catch because EXPECT_THROW would check the type alone, and the contents
    // of the error matter here. ADD_FAILURE marks the test as failed without throwing, so the
    // handler does not swallow it.
    try {
        itemFieldText(row, QStringLiteral("Stock"));
        ADD_FAILURE() << "no error for a missing field";
    } catch (const ItemFieldError &e) {
        // isMissing separates an absent column from an unreadable value. The description functions
        // need this difference to fill missingField in one case and leave it empty in the other.
        EXPECT_TRUE(e.isMissing());
        EXPECT_EQ(e.field(), QStringLiteral("Stock"));
    }
    try {
        itemFieldInt(row, QStringLiteral("Word"));
        ADD_FAILURE() << "no error for a value that is no whole number";
    } catch (const ItemFieldError &e) {
        // The error names its field in this case too, although the column exists; just the missing
        // flag differs.
        EXPECT_FALSE(e.isMissing());
        EXPECT_EQ(e.field(), QStringLiteral("Word"));
    }

    QStringList out;
    // Label and value are joined directly, with no separator added, so the label has to bring its
    // own colon.
    addItemInfoLine(out, QStringLiteral("物品重量："), QStringLiteral("5"));
    EXPECT_EQ(out, lines({"物品重量：5"}));
}

// The other tests lean on this behaviour of the row: overrides replace defaults whatever their
// letter case, and unknown names are added at the end.
TEST(ItemDescriptionRecord, KeepsFieldOrderAndReplacesInAnyCase)
{
    MapItemRecord row{{"Idx", 1}, {"Name", QStringLiteral("a")}};
    // Replaces the value of Name in place. The field keeps its position and its first spelling, so
    // the names read Idx, Name, Looks and no NAME appears.
    row.setValue(QStringLiteral("NAME"), QStringLiteral("b"));
    row.setValue(QStringLiteral("Looks"), 3);
    EXPECT_EQ(row.fieldNames(), QStringList({"Idx", "Name", "Looks"}));
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("b"));
    // Reading an absent field from the row itself gives a null value and no exception. A null
    // result thus does not tell whether the column exists; hasField does, and the readers'
    // missing-field error depends on that difference.
    EXPECT_TRUE(row.value(QStringLiteral("Stock")).isNull());
}

} // namespace
