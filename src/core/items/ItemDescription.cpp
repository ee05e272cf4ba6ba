// The item description: the opening lines, then the layout of the item's kind, built from the
// attribute rules.
#include "items/ItemDescription.h"

#include "items/ItemAttributeLines.h"
#include "items/ItemFieldReaders.h"

#include <vector>

namespace vellora {

namespace {

// At most one of these lines goes into an equipment description. buildEquipment writes it between
// the five ranges and the tail, and None writes nothing.
enum class ExtraLine
{
    None,
    Ride,
    DuraLoss
};

// Equipment with the five ranges: its kind text, whether it shows its look, and its extra line.
struct EquipmentLayout
{
    // The layouts below are filled by position, as kind, lookLine, extra, so reordering these
    // fields changes what every entry in the table means.
    QString kind;
    // Controls the Shape line written by shapeLine. The Looks line is a different one: it belongs
    // to body() and appears for all equipment whatever this flag says.
    bool lookLine = false;
    ExtraLine extra = ExtraLine::None;
};

// Looks the layout up in three steps: codes shared by all engines, the zodiac range, then codes
// known to GEE only. An empty result means "not this family" and lets build() go on to
// jewelleryLayout. StdMode 12, for example, is a shield for GEE, while for GOM and Blue it matches
// nothing here or there, so those items keep just the two opening lines.
std::optional<EquipmentLayout> equipmentLayout(EngineType engine, int stdMode)
{
    const bool gee = engine == EngineType::Gee;
    switch (stdMode) {
    case 10:
        return EquipmentLayout{QStringLiteral("男衣服"), true};
    case 11:
        return EquipmentLayout{QStringLiteral("女衣服"), true};
    case 15:
        return EquipmentLayout{QStringLiteral("头盔"), false};
    case 16:
        return EquipmentLayout{QStringLiteral("斗笠"), false};
    case 22:
        return EquipmentLayout{QStringLiteral("戒指"), false};
    case 26:
        return EquipmentLayout{QStringLiteral("手镯"), false};
    case 28:
        return EquipmentLayout{QStringLiteral("马牌"), false, ExtraLine::Ride};
    case 30:
        return EquipmentLayout{QStringLiteral("照明物、勋章"), false, ExtraLine::DuraLoss};
    case 48:
        return EquipmentLayout{QStringLiteral("盾牌"), false};
    case 62:
        return EquipmentLayout{QStringLiteral("鞋子"), true};
    case 63:
        return EquipmentLayout{QStringLiteral("宝石"), true};
    case 64:
        return EquipmentLayout{QStringLiteral("腰带"), true};
    case 65:
        return EquipmentLayout{QStringLiteral("军鼓"), true};
    case 66:
        return EquipmentLayout{QStringLiteral("男时装衣服"), true};
    case 67:
        return EquipmentLayout{QStringLiteral("女时装衣服"), true};
    default:
        break;
    }
    // The bounds keep the index inside the table of twelve names: 100 gives entry 0 and 111 gives
    // entry 11. StdMode 104 gives entry 4, 生肖(龙). The order of the names is therefore tied to the
    // codes, and widening the range needs more entries.
    if (stdMode >= 100 && stdMode <= 111) {
        static const QStringList zodiac = {
            QStringLiteral("生肖(鼠)"), QStringLiteral("生肖(牛)"), QStringLiteral("生肖(虎)"),
            QStringLiteral("生肖(兔)"), QStringLiteral("生肖(龙)"), QStringLiteral("生肖(蛇)"),
            QStringLiteral("生肖(马)"), QStringLiteral("生肖(羊)"), QStringLiteral("生肖(猴)"),
            QStringLiteral("生肖(鸡)"), QStringLiteral("生肖(狗)"), QStringLiteral("生肖(猪)"),
        };
        return EquipmentLayout{zodiac[stdMode - 100], true};
    }
    // The codes below have a meaning for GEE only. Moving one of them into the first switch would
    // give GOM and Blue items a full layout as well.
    if (!gee)
        return std::nullopt;
    switch (stdMode) {
    case 12:
        return EquipmentLayout{QStringLiteral("盾牌"), true};
    case 78:
        return EquipmentLayout{QStringLiteral("时装头盔"), false};
    case 80:
        return EquipmentLayout{QStringLiteral("时装手镯"), false};
    case 81:
        return EquipmentLayout{QStringLiteral("时装戒指"), false};
    case 83:
        return EquipmentLayout{QStringLiteral("时装勋章"), false, ExtraLine::DuraLoss};
    case 84:
    case 85:
        return EquipmentLayout{QStringLiteral("时装腰带"), true};
    case 86:
    case 87:
        return EquipmentLayout{QStringLiteral("鞋子"), true};
    case 88:
    case 89:
        return EquipmentLayout{QStringLiteral("宝石"), true};
    default:
        return std::nullopt;
    }
}

// Jewellery: its kind text and the jewel lines it shows, in order.
struct JewelleryLayout
{
    QString kind;
    // Passed one by one to ItemAttributeLines::jewelLine, so the order here is the order of the
    // lines in the description.
    std::vector<int> jewelKinds;
};

// Works like equipmentLayout: shared codes first, then GEE's own. The GEE codes reuse the jewel
// lines of the shared kinds under another kind text, so 75 shows the same pair as 19 and 82 the
// same three as 23. No code here also occurs in equipmentLayout; one that did would never be
// reached, since build() asks that function first.
std::optional<JewelleryLayout> jewelleryLayout(EngineType engine, int stdMode)
{
    switch (stdMode) {
    case 19:
        return JewelleryLayout{QStringLiteral("项链"), {0, 1}};
    case 20:
        return JewelleryLayout{QStringLiteral("项链"), {2, 3}};
    case 21:
        return JewelleryLayout{QStringLiteral("项链"), {4, 5}};
    case 23:
        return JewelleryLayout{QStringLiteral("戒指"), {6, 7, 8}};
    case 24:
        return JewelleryLayout{QStringLiteral("手镯"), {2, 3}};
    default:
        break;
    }
    if (engine != EngineType::Gee)
        return std::nullopt;
    switch (stdMode) {
    case 75:
        return JewelleryLayout{QStringLiteral("时装项链"), {0, 1}};
    case 76:
        return JewelleryLayout{QStringLiteral("时装项链"), {2, 3}};
    case 77:
        return JewelleryLayout{QStringLiteral("时装项链"), {4, 5}};
    case 79:
        return JewelleryLayout{QStringLiteral("时装手镯"), {2, 3}};
    case 82:
        return JewelleryLayout{QStringLiteral("时装戒指"), {6, 7, 8}};
    default:
        return std::nullopt;
    }
}

// Writes one description in a single pass. build() picks the family of the StdMode, and that
// family's method calls small line writers in display order. The builder and m_rules append to the
// same list, so the order of the calls is the order of the lines, whichever of the two writes
// them. It keeps references to the row and the list, which must both outlive it. A missing field
// throws out of build() and leaves the lines already written in place.
class ItemHintBuilder
{
public:
    ItemHintBuilder(EngineType engine, const ItemRecord &item, QStringList &lines)
        : m_engine(engine), m_item(item), m_lines(lines), m_rules(engine, item, lines),
          m_names(m_rules.names())
    {}

    // Writes the two opening lines for every StdMode, known or not, then tries the families in
    // turn until one accepts the code.
    void build(int stdMode)
    {
        add(QStringLiteral("物品编号："), text(m_names.number));
        add(QStringLiteral("物品名称："), text(QStringLiteral("Name")));

        // Each of these returns false before it has written anything when the code is not its own,
        // so trying them in a row leaves no stray lines. A new case must keep to that, or a later
        // family would add its lines after a partial layout.
        if (buildConsumable(stdMode) || buildWeapon(stdMode) || buildEquipmentVariant(stdMode))
            return;
        if (const auto layout = equipmentLayout(m_engine, stdMode)) {
            buildEquipment(stdMode, *layout);
            return;
        }
        if (const auto layout = jewelleryLayout(m_engine, stdMode))
            buildJewellery(stdMode, *layout);
        // Any other kind shows the two opening lines only.
    }

private:
    QString text(const QString &name) const { return itemFieldText(m_item, name); }
    qint32 number(const QString &name) const { return itemFieldInt(m_item, name); }
    void add(const QString &label, const QString &value) { addItemInfoLine(m_lines, label, value); }

    void looksLine() { add(QStringLiteral("物品内观："), text(QStringLiteral("Looks"))); }
    void shapeLine() { add(QStringLiteral("物品外观："), text(QStringLiteral("Shape"))); }
    void weightLine() { add(QStringLiteral("物品重量："), text(QStringLiteral("Weight"))); }
    void anicountLine() { add(QStringLiteral("打捆编号："), text(QStringLiteral("Anicount"))); }
    // Joins the fixed prefix and the Anicount text: an Anicount of 12 shows as [QFunction]12.
    void scriptLine()
    {
        add(QStringLiteral("触发脚本："), QStringLiteral("[QFunction]") + text(QStringLiteral("Anicount")));
    }
    // The weight line of stackable goods: its value follows the durability rule with OverLap as mode.
    void stackWeightLine()
    {
        // OverLap is read from the row first, so a row without it stops here, before the weight
        // line is added.
        const qint32 overLap = number(QStringLiteral("OverLap"));
        add(QStringLiteral("物品重量："), m_rules.duraText(overLap));
    }
    void useCountLine() { add(QStringLiteral("可用次数："), m_rules.useCountText()); }
    // Uses the fixed mode 3, unlike stackWeightLine, which takes the mode from the row.
    void duraLine() { add(QStringLiteral("物品持久："), m_rules.duraText(3)); }

    // The body: looks, weight and durability.
    void body()
    {
        looksLine();
        weightLine();
        duraLine();
    }

    // Shows both ends as they stand in the row, without sorting or comparing them: 5 and 12 give
    // "5-12". Both texts are read before the line is added, so a missing upper end leaves no
    // half-written range.
    void range(const QString &label, const QString &low, const QString &high)
    {
        add(label, text(low) + u'-' + text(high));
    }

    // The attack, magic and Taoist ranges.
    void ranges3()
    {
        // The lower end has the same field name for all engines, while the upper end must come
        // from m_names because Blue names it differently.
        range(QStringLiteral("攻    击："), QStringLiteral("DC"), m_names.dc2);
        range(QStringLiteral("魔    法："), QStringLiteral("MC"), m_names.mc2);
        range(QStringLiteral("道    术："), QStringLiteral("SC"), m_names.sc2);
    }

    // All five ranges: defence and magic defence first.
    void ranges5()
    {
        range(QStringLiteral("防    御："), QStringLiteral("AC"), m_names.ac2);
        range(QStringLiteral("魔    御："), QStringLiteral("MAC"), m_names.mac2);
        ranges3();
    }

    // The tail: use conditions, bonus attributes, HP and MP.
    void tail(int stdMode)
    {
        m_rules.needLines();
        // The list of names sets how many bonus fields are visited: for GEE 24 with StdMode 5 and
        // 20 otherwise. That is why the StdMode has to be passed down to the tail.
        for (const QString &name : itemBonusFieldNames(m_engine, stdMode))
            m_rules.elementLine(name);
        m_rules.hpMpLines();
    }

    // The closing lines: price, stock and name colour.
    void closing(bool withPrice = true)
    {
        if (withPrice)
            add(QStringLiteral("出售价格："), text(QStringLiteral("Price")) + QStringLiteral("金币"));
        // The name is empty for Blue, which has no stock field. Reading it without this check
        // would ask the row for a field with an empty name.
        if (!m_names.stock.isEmpty())
            add(QStringLiteral("库 存 量："), text(m_names.stock) + QStringLiteral("个"));
        add(QStringLiteral("物品颜色："), text(m_names.color));
    }

    // Covers goods that are used up or triggered. Each case lists its complete layout, since the
    // kinds differ in small ways: 0, 1, 2 and 3 show the stack weight and use count, the others
    // the plain weight, and 25 and 49 skip the use conditions. None of them shows the ranges or
    // the bonus tail.
    bool buildConsumable(int stdMode)
    {
        switch (stdMode) {
        case 0:
            m_rules.kindLine(QStringLiteral("药物"));
            // For medicine, AC and MAC hold the HP and MP restored, so they appear under those
            // labels and not as defence.
            add(QStringLiteral("恢复类型："), m_rules.recoverKindText());
            add(QStringLiteral("恢复HP："), text(QStringLiteral("AC")));
            add(QStringLiteral("恢复MP："), text(QStringLiteral("MAC")));
            anicountLine();
            looksLine();
            stackWeightLine();
            useCountLine();
            m_rules.needLines();
            closing();
            return true;
        case 1:
            m_rules.kindLine(QStringLiteral("食物"));
            looksLine();
            stackWeightLine();
            useCountLine();
            m_rules.needLines();
            closing();
            return true;
        case 2:
            m_rules.triggerKindLines();
            looksLine();
            stackWeightLine();
            useCountLine();
            m_rules.needLines();
            // Blue's trigger items show no price.
            closing(m_engine != EngineType::Blue);
            return true;
        case 3:
            m_rules.kindLine(QStringLiteral("卷轴"));
            anicountLine();
            looksLine();
            stackWeightLine();
            useCountLine();
            m_rules.needLines();
            closing();
            return true;
        case 4:
        case 7:
            m_rules.kindLine(QStringLiteral("技能书"));
            anicountLine();
            looksLine();
            weightLine();
            m_rules.needLines();
            closing();
            return true;
        case 25:
            m_rules.poisonKindLine();
            m_rules.attachedAttrLines(stdMode);
            body();
            closing();
            return true;
        case 31:
            m_rules.kindLine(QStringLiteral("双击触发物品"));
            scriptLine();
            body();
            m_rules.needLines();
            closing();
            return true;
        case 49:
            m_rules.kindLine(QStringLiteral("聚灵珠"));
            body();
            m_rules.expOrbLines();
            closing();
            return true;
        default:
            return false;
        }
    }

    // Weapons call ranges3 and never ranges5, because their AC and MAC fields are not shown as
    // defence. StdMode 68 and 69 add the Shape line, which 5 and 6 lack, while the hidden
    // attribute line belongs to 5 and 6 only.
    bool buildWeapon(int stdMode)
    {
        switch (stdMode) {
        case 5:
        case 6:
            m_rules.kindLine(stdMode == 5 ? QStringLiteral("单手武器") : QStringLiteral("双手武器"));
            m_rules.attachedAttrLines(stdMode);
            body();
            m_rules.holyLines();
            m_rules.firstBonusLine();
            // For two-handed weapons the four defence fields are shown as luck, accuracy, curse
            // and attack speed, in the order AC, its upper end, MAC, its upper end. One-handed
            // weapons go straight on to the ranges.
            if (stdMode == 6) {
                // Written whatever their values, even when the first-bonus line showed one of them.
                add(QStringLiteral("幸    运："), text(QStringLiteral("AC")));
                add(QStringLiteral("准    确："), text(m_names.ac2));
                add(QStringLiteral("诅    咒："), text(QStringLiteral("MAC")));
                add(QStringLiteral("攻    速："), text(m_names.mac2));
            }
            ranges3();
            m_rules.hiddenAttrLine();
            tail(stdMode);
            closing();
            return true;
        case 68:
        case 69:
            m_rules.kindLine(stdMode == 68 ? QStringLiteral("单手时装武器") : QStringLiteral("双手时装武器"));
            m_rules.attachedAttrLines(stdMode);
            shapeLine();
            body();
            m_rules.holyLines();
            m_rules.firstBonusLine();
            ranges3();
            tail(stdMode);
            closing();
            return true;
        default:
            return false;
        }
    }

    // StdMode 70 is a title for all engines, 71 to 74 for GEE only. With GOM or Blue, 72 matches
    // no layout at all and ends with the two opening lines.
    bool isTitle(int stdMode) const
    {
        return stdMode == 70 || (m_engine == EngineType::Gee && stdMode >= 71 && stdMode <= 74);
    }

    // Handles kinds whose opening part does not fit EquipmentLayout. Each branch writes only that
    // part; the five ranges, the tail and the closing lines after the chain are common to all of
    // them.
    bool buildEquipmentVariant(int stdMode)
    {
        if (stdMode == 29) {
            m_rules.kindLine(QStringLiteral("天使"));
            m_rules.attachedAttrLines(stdMode);
            m_rules.angelLine();
            body();
        } else if (stdMode == 51) {
            m_rules.kindLine(QStringLiteral("符(可附加属性)"));
            body();
        } else if (stdMode == 53) {
            m_rules.gemKindLine();
            shapeLine();
            body();
        } else if (isTitle(stdMode)) {
            m_rules.kindLine(QStringLiteral("称号"));
            m_rules.attachedAttrLines(stdMode);
            add(QStringLiteral("显示方式："), titleDisplayText(number(QStringLiteral("Reserved"))));
            looksLine();
            weightLine();
            // GEE titles show ordinary durability. For GOM and Blue, DuraMax is a time in hours:
            // 24 shows as 24小时, and 0 means no limit.
            if (m_engine == EngineType::Gee) {
                duraLine();
            } else {
                const QString time = number(QStringLiteral("DuraMax")) != 0
                                         ? text(QStringLiteral("DuraMax")) + QStringLiteral("小时")
                                         : QStringLiteral("无限制");
                add(QStringLiteral("可用时间："), time);
            }
        } else {
            return false;
        }
        // Reached only when a branch above has matched, since the final else has already returned.
        ranges5();
        tail(stdMode);
        closing();
        return true;
    }

    // Any value other than 0 and 1, negative ones included, counts as not shown.
    static QString titleDisplayText(qint32 reserved)
    {
        switch (reserved) {
        case 0:
            return QStringLiteral("名字+图标");
        case 1:
            return QStringLiteral("只显示图标");
        default:
            return QStringLiteral("不显示");
        }
    }

    // The common path for everything equipmentLayout knows. The layout only switches the optional
    // lines; their places are fixed here, with Shape before the body and the extra line between
    // the ranges and the tail.
    void buildEquipment(int stdMode, const EquipmentLayout &layout)
    {
        m_rules.kindLine(layout.kind);
        m_rules.attachedAttrLines(stdMode);
        if (layout.lookLine)
            shapeLine();
        body();
        ranges5();
        if (layout.extra == ExtraLine::Ride)
            m_rules.rideLine();
        else if (layout.extra == ExtraLine::DuraLoss)
            m_rules.duraLossLine();
        tail(stdMode);
        closing();
    }

    // Differs from buildEquipment in showing the jewel lines where the defence ranges would stand,
    // followed by the three remaining ranges.
    void buildJewellery(int stdMode, const JewelleryLayout &layout)
    {
        m_rules.kindLine(layout.kind);
        m_rules.attachedAttrLines(stdMode);
        body();
        for (const int kind : layout.jewelKinds)
            m_rules.jewelLine(kind);
        ranges3();
        tail(stdMode);
        closing();
    }

    EngineType m_engine;
    const ItemRecord &m_item;
    QStringList &m_lines;
    // Must stay declared before m_names. Members are initialised in declaration order, and m_names
    // is bound to the names held inside this object.
    ItemAttributeLines m_rules;
    // Refers into m_rules of this same object, so a copy of the builder would still point at the
    // original's names.
    const ItemFieldNames &m_names;
};

} // namespace

// Turns a field error into data, so callers get a description even for an incomplete row. Only
// ItemFieldError is caught; any other exception passes through.
ItemDescription describeItem(EngineType engine, int stdMode, const ItemRecord &item)
{
    // Declared outside the try block so that the lines written before an error survive it. If the
    // row has no Name, for example, the result still holds the number line together with the error
    // text.
    ItemDescription description;
    try {
        ItemHintBuilder(engine, item, description.lines).build(stdMode);
    } catch (const ItemFieldError &e) {
        // missingField is set only when the row lacks the field. Other field errors fill the error
        // text alone, so callers can tell the two apart.
        if (e.isMissing())
            description.missingField = e.field();
        description.error = e.text();
    }
    return description;
}

ItemDescription gomItemHint(int stdMode, const ItemRecord &item)
{
    return describeItem(EngineType::Gom, stdMode, item);
}

ItemDescription geeItemHint(int stdMode, const ItemRecord &item)
{
    return describeItem(EngineType::Gee, stdMode, item);
}

ItemDescription blueItemHint(int stdMode, const ItemRecord &item)
{
    return describeItem(EngineType::Blue, stdMode, item);
}

// Takes the engine as a plain number and picks the matching function. The two empty results
// differ: no value means the display mode is not 0 and no description was made, while an unknown
// engine gives a description that is present but has no lines.
std::optional<ItemDescription> upStdItemsHint(int displayMode, int engineType, int currentStdMode,
                                              const ItemRecord &item)
{
    if (displayMode != 0)
        return std::nullopt;
    switch (engineType) {
    case int(EngineType::Gom):
        return gomItemHint(currentStdMode, item);
    case int(EngineType::Gee):
        return geeItemHint(currentStdMode, item);
    case int(EngineType::Blue):
        return blueItemHint(currentStdMode, item);
    default:
        return ItemDescription{}; // the list is cleared and stays empty
    }
}

} // namespace vellora
