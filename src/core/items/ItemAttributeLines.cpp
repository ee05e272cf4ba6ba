// The item attribute rules: durability and use-count texts, kind lines, bonus, jewel, element and
// condition lines.
#include "items/ItemAttributeLines.h"

#include "items/Calculator.h"
#include "items/ItemFieldReaders.h"

#include <cmath>
#include <iterator>
#include <QHash>
#include <utility>

namespace vellora {

namespace {

// kindLine, attachedAttrLines and needLines put these labels in front of the values they add.
const QString kKindLabel = QStringLiteral("物品类型：");
const QString kAttachedLabel = QStringLiteral("附带属性：");
const QString kConditionLabel = QStringLiteral("特殊条件：");

// The texts "附带属性：" shows for the trigger codes of Anicount that have one.
const QHash<int, QString> &attachedAttrTexts()
{
    // Built once, on the first call, and shared afterwards. The codes have gaps, such as 146 to
    // 149; attachedAttrLines supplies the fallback text for a code that is not here.
    static const QHash<int, QString> texts = {
        {111, QStringLiteral("隐身(破隐身怪无效)")},
        {112, QStringLiteral("传送")},
        {113, QStringLiteral("麻痹")},
        {114, QStringLiteral("复活(复活后掉持久)")},
        {115, QStringLiteral("火球(可学习火球术)")},
        {116, QStringLiteral("治愈(可学习治愈术)")},
        {117, QStringLiteral("永不掉落")},
        {118, QStringLiteral("护身")},
        {119, QStringLiteral("超负载")},
        {120, QStringLiteral("技巧")},
        {121, QStringLiteral("探测")},
        {122, QStringLiteral("记忆戒指")},
        {123, QStringLiteral("记忆项链")},
        {124, QStringLiteral("记忆手镯")},
        {125, QStringLiteral("记忆头盔")},
        {126, QStringLiteral("祈祷手镯")},
        {127, QStringLiteral("祈祷项链")},
        {128, QStringLiteral("祈祷戒指")},
        {129, QStringLiteral("祈祷头盔")},
        {130, QStringLiteral("神秘戒指")},
        {131, QStringLiteral("神秘腰带(随机属性)")},
        {132, QStringLiteral("神秘头盔(随机属性)")},
        {133, QStringLiteral("魔血戒指")},
        {134, QStringLiteral("魔血手镯")},
        {135, QStringLiteral("魔血项链")},
        {136, QStringLiteral("虹魔戒指")},
        {137, QStringLiteral("虹魔戒指")},
        {138, QStringLiteral("虹魔项链")},
        {139, QStringLiteral("防麻痹(不防怪物麻痹)")},
        {140, QStringLiteral("无敌(未完全)")},
        {141, QStringLiteral("杀怪经验倍数(受持久影响)")},
        {142, QStringLiteral("攻击力倍数(受持久影响)")},
        {143, QStringLiteral("防护身")},
        {144, QStringLiteral("防复活")},
        {145, QStringLiteral("行会召唤")},
        {150, QStringLiteral("麻痹护身")},
        {151, QStringLiteral("麻痹火球")},
        {152, QStringLiteral("麻痹防御")},
        {153, QStringLiteral("麻痹负载")},
        {154, QStringLiteral("护身火焰")},
        {155, QStringLiteral("护身防御")},
        {156, QStringLiteral("护身负载")},
        {157, QStringLiteral("传送麻痹")},
        {158, QStringLiteral("传送护身")},
        {159, QStringLiteral("传送探测")},
        {160, QStringLiteral("传送复活")},
        {161, QStringLiteral("复活麻痹")},
        {162, QStringLiteral("护身复活")},
        {170, QStringLiteral("永不掉落")},
        {171, QStringLiteral("不掉背包物品")},
        {172, QStringLiteral("不掉身上装备")},
        {173, QStringLiteral("不掉身上装备,背包会掉落")},
        {182, QStringLiteral("杀怪经验倍数(不受持久影响)")},
        {183, QStringLiteral("人物攻击力倍数(持久除以10000),不受持久影响")},
        {189, QStringLiteral("麻痹(技能可附带该属性)")},
    };
    return texts;
}

// Element labels of GOM and Blue, by the number after "Value"; 0 has none.
QString valueLabel(int index)
{
    // The position in the list is the number after "Value", so the empty first entry must stay:
    // without it every label would move to the field before its own.
    static const QStringList labels = {
        QString(),
        QStringLiteral("暴击伤害几率："),
        QStringLiteral("攻击伤害增加："),
        QStringLiteral("物理伤害减少："),
        QStringLiteral("魔法伤害减少："),
        QStringLiteral("忽视目标防御："),
        QStringLiteral("所有伤害反弹："),
        QStringLiteral("增加目标暴率："),
        QStringLiteral("人物体力增加："),
        QStringLiteral("人物魔力增加："),
        QStringLiteral("怒气恢复增加："),
        QStringLiteral("合击攻击增加："),
    };
    if (index >= 1 && index < labels.size())
        return labels[index];
    // The list covers 1 to 11. Numbers 12 to 19, the rest of the Value names from
    // itemBonusFieldNames, share one label for an unknown element.
    if (index >= 12 && index <= 19)
        return QStringLiteral("未知元素：");
    // An empty label tells elementLine to add nothing; 0, the -1 of suffixNumber and numbers above
    // 19 end here.
    return QString();
}

// Element labels of GEE, by the number after "Element"; 0 stands for the field `Element` itself.
QString elementLabel(int index)
{
    // Counting starts at 0 here, so the labels sit one place earlier than in valueLabel: the bare
    // `Element` has the text that "Value1" has there. The 24 entries match the longest name list,
    // Element0 to Element23.
    static const QStringList labels = {
        QStringLiteral("暴击伤害几率："), QStringLiteral("攻击伤害增加："), QStringLiteral("物理伤害减少："),
        QStringLiteral("魔法伤害减少："), QStringLiteral("忽视目标防御："), QStringLiteral("所有伤害反弹："),
        QStringLiteral("增加目标暴率："), QStringLiteral("人物体力增加："), QStringLiteral("人物魔力增加："),
        QStringLiteral("怒气恢复增加："), QStringLiteral("合击攻击增加："), QStringLiteral("怪物暴率增加："),
        QStringLiteral("防暴几率增加："), QStringLiteral("防止麻痹几率："), QStringLiteral("防止护身几率："),
        QStringLiteral("防止复活几率："), QStringLiteral("防止全毒几率："), QStringLiteral("防止诱惑几率："),
        QStringLiteral("防止火墙几率："), QStringLiteral("防止冰冻几率："), QStringLiteral("防止蛛网几率："),
        QStringLiteral("致命一击几率："), QStringLiteral("致命伤害增加："), QStringLiteral("致命一击防御："),
    };
    // The -1 that suffixNumber returns for a foreign name fails the range check and gives an empty
    // label.
    return index >= 0 && index < labels.size() ? labels[index] : QString();
}

// The number after `prefix` in `name` (letter case ignored): "Value12" gives 12; -1 when `name` is not
// the prefix followed by digits only. The bare prefix gives 0 when `bareIsZero` is set.
int suffixNumber(const QString &name, const QString &prefix, bool bareIsZero)
{
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    const QString digits = name.mid(prefix.size());
    if (digits.isEmpty())
        return bareIsZero ? 0 : -1;
    // toInt alone would also accept a sign or surrounding spaces, so "Value+5" or "Value 5" would
    // pass as 5; only plain ASCII digits are let through.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    // Digits can still overflow an int: "Value99999999999" gives -1 rather than a wrapped number.
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : -1;
}

// `lo` is the low half of NeedLevel as needLines splits it. Any number other than 0, 1 or 2,
// negatives included, gets the fallback text.
QString jobText(qint32 lo)
{
    switch (lo) {
    case 0:
        return QStringLiteral("战士");
    case 1:
        return QStringLiteral("法师");
    case 2:
        return QStringLiteral("道士");
    default:
        return QStringLiteral("未测试");
    }
}

} // namespace

// The names are filled in by position, so both lists must keep the same order: the second entry is
// AC2 for one engine and ACMax for the other. Blue has an empty name in the last place, and every
// engine other than Blue takes the second list.
ItemFieldNames itemFieldNames(EngineType engine)
{
    if (engine == EngineType::Blue) {
        return {QStringLiteral("ClassID"),   QStringLiteral("ACMax"),
                QStringLiteral("MACMax"),    QStringLiteral("DCMax"),
                QStringLiteral("MCMax"),     QStringLiteral("SCMax"),
                QStringLiteral("NameColor"), QString()};
    }
    return {QStringLiteral("Idx"), QStringLiteral("AC2"), QStringLiteral("MAC2"),  QStringLiteral("DC2"),
            QStringLiteral("MC2"), QStringLiteral("SC2"), QStringLiteral("Color"), QStringLiteral("Stock")};
}

// Gives Element0 to Element23 for GEE with StdMode 5, Element0 to Element19 for GEE's other modes,
// and Value0 to Value19 for the other engines. Number 0 is included for all of them; elementLine
// reads "Element0" as `Element` and adds no line for "Value0", which has no label.
QStringList itemBonusFieldNames(EngineType engine, int stdMode)
{
    const bool gee = engine == EngineType::Gee;
    const QString prefix = gee ? QStringLiteral("Element") : QStringLiteral("Value");
    const int last = gee && stdMode == 5 ? 23 : 19;
    QStringList names;
    for (int i = 0; i <= last; ++i)
        names.append(prefix + QString::number(i));
    return names;
}

// The field names that depend on the engine are looked up once here, and firstBonusLine and
// jewelLine read them from m_names. elementLine still checks m_engine itself, because the engines
// differ there in labels as well as in names.
ItemAttributeLines::ItemAttributeLines(EngineType engine, const ItemRecord &item, QStringList &lines)
    : m_engine(engine), m_names(itemFieldNames(engine)), m_item(item), m_lines(lines)
{}

// The line methods mostly show a field through text() and take their decisions through number(),
// so what is shown is the field's text rather than a number formatted again.
QString ItemAttributeLines::text(const QString &name) const
{
    return itemFieldText(m_item, name);
}

qint32 ItemAttributeLines::number(const QString &name) const
{
    return itemFieldInt(m_item, name);
}

void ItemAttributeLines::add(const QString &label, const QString &value)
{
    addItemInfoLine(m_lines, label, value);
}

// Mode 1 is DuraMax × Weight / 10, mode 2 the plain product, mode 3 DuraMax / 1000 and mode 4
// DuraMax / 100; any other mode returns the Weight text without calculating. The expression is
// joined from the field texts, so the calculator judges whether they are usable numbers. DuraMax
// 25 and Weight 3 in mode 1 give 7.5, shown as 7.
QString ItemAttributeLines::duraText(int mode) const
{
    const QString duraMax = text(QStringLiteral("DuraMax"));
    const QString weight = text(QStringLiteral("Weight"));
    QString expression;
    switch (mode) {
    case 1:
        expression = duraMax + u'*' + weight + QStringLiteral("/10");
        break;
    case 2:
        expression = duraMax + u'*' + weight;
        break;
    case 3:
        expression = duraMax + u'/' + QStringLiteral("1000");
        break;
    case 4:
        expression = duraMax + u'/' + QStringLiteral("100");
        break;
    default:
        return weight;
    }
    // A value the calculator cannot evaluate (an empty DuraMax, say) shows as 0; its messages are not
    // for this list.
    const CalcResult result = calcExpression(expression, 0);
    // Truncation goes toward zero, so 5.5 becomes 5 and -5.5 becomes -5. A result such as -0.5
    // becomes -0, which the next line has to clear.
    const double whole = std::trunc(result.ok ? result.value : 0.0);
    return calcNumberText(whole + 0.0); // + 0.0 turns -0 into 0
}

// Only OverLap 1 and 2 show DuraMax, undivided, as the number of uses; any other value gives the
// fixed text for a single use.
QString ItemAttributeLines::useCountText() const
{
    const qint32 overLap = number(QStringLiteral("OverLap"));
    if (overLap == 1 || overLap == 2)
        return text(QStringLiteral("DuraMax")) + QStringLiteral(" 次（可叠加）");
    return QStringLiteral("1 次");
}

// Any Shape other than 0 or 1 gives an empty string, so a caller must expect to have no text.
QString ItemAttributeLines::recoverKindText() const
{
    switch (number(QStringLiteral("Shape"))) {
    case 0:
        return QStringLiteral("缓慢恢复");
    case 1:
        return QStringLiteral("快速恢复");
    default:
        return QString();
    }
}

void ItemAttributeLines::kindLine(const QString &kindText)
{
    add(kKindLabel, kindText);
}

// Shape and Anicount together choose the kind, and a pair that matches no branch adds nothing, for
// example Shape 1 with a negative Anicount. Shape 3, Anicount 1 and DuraMax 5000 give the kind
// "回城" and a use count of 5.
void ItemAttributeLines::triggerKindLines()
{
    const QString useCountLabel = QStringLiteral("可用次数：");
    const qint32 shape = number(QStringLiteral("Shape"));
    const qint32 anicount = number(QStringLiteral("Anicount"));
    // Shape 0 is decided before Anicount is looked at, so it gets the unknown kind and no use
    // count whatever Anicount holds.
    if (shape == 0) {
        kindLine(QStringLiteral("未知"));
    } else if (shape == 1 && anicount == 0) {
        kindLine(QStringLiteral("强化宝宝"));
        add(useCountLabel, duraText(3));
    } else if (shape == 1 && anicount >= 1 && anicount <= 100000000) {
        kindLine(QStringLiteral("自定义记次物品"));
        add(useCountLabel, duraText(3));
        // The script name is the fixed prefix followed by the Anicount text, so Anicount 7 shows
        // "[QFunction]7".
        add(QStringLiteral("触发脚本："), QStringLiteral("[QFunction]") + text(QStringLiteral("Anicount")));
    } else if ((shape == 2 || shape == 3) && anicount == 0) {
        kindLine(QStringLiteral("随机传送"));
        add(useCountLabel, duraText(3));
    } else if ((shape == 2 || shape == 3) && anicount == 1) {
        kindLine(QStringLiteral("回城"));
        add(useCountLabel, duraText(3));
    } else if (shape == 9 && anicount == 0) {
        kindLine(QStringLiteral("修复装备"));
        // Mode 4 divides by 100 where the branches above divide by 1000: DuraMax 5000 shows 50
        // here and 5 there.
        add(useCountLabel, duraText(4));
    }
}

// Unlike triggerKindLines, this adds a kind line for every Shape; 4 is not among the known codes
// and takes the fallback text.
void ItemAttributeLines::poisonKindLine()
{
    switch (number(QStringLiteral("Shape"))) {
    case 1:
        kindLine(QStringLiteral("绿毒(持续掉血)"));
        break;
    case 2:
        kindLine(QStringLiteral("黄毒(降低防御)"));
        break;
    case 3:
        kindLine(QStringLiteral("蓝毒(死亡之眼)"));
        break;
    case 5:
        kindLine(QStringLiteral("符(灵魂火符)"));
        break;
    default:
        kindLine(QStringLiteral("未测试"));
        break;
    }
}

// The kind comes from Anicount here, not from Shape as in poisonKindLine, and an unlisted code
// still gets the general gem text.
void ItemAttributeLines::gemKindLine()
{
    switch (number(QStringLiteral("Anicount"))) {
    case 1:
        kindLine(QStringLiteral("气血宝石"));
        break;
    case 2:
        kindLine(QStringLiteral("幻魔宝石"));
        break;
    case 3:
        kindLine(QStringLiteral("魔血宝石"));
        break;
    default:
        kindLine(QStringLiteral("宝石"));
        break;
    }
}

// Adds the method, stored experience, days and level lines every time. The price line from Need
// appears only for Anicount 0 and 1, where the label also names the currency.
void ItemAttributeLines::expOrbLines()
{
    const QString methodLabel = QStringLiteral("提取方式：");
    switch (number(QStringLiteral("Anicount"))) {
    case 0:
        add(methodLabel, QStringLiteral("元宝提取经验"));
        add(QStringLiteral("需要元宝："), text(QStringLiteral("Need")));
        break;
    case 1:
        add(methodLabel, QStringLiteral("金币提取经验"));
        add(QStringLiteral("需要金币："), text(QStringLiteral("Need")));
        break;
    default:
        add(methodLabel, QStringLiteral("未测试"));
        break;
    }

    const QString expLabel = QStringLiteral("可储经验：");
    // Zero and negative values are shown as a plain 0; only a positive DuraMax shows its own text.
    if (number(QStringLiteral("DuraMax")) <= 0)
        add(expLabel, QStringLiteral("0 点"));
    else
        add(expLabel, text(QStringLiteral("DuraMax")) + QStringLiteral(" 点"));

    const QString daysLabel = QStringLiteral("可用天数：");
    // A Reserved of zero or less means no time limit, so 0 is never shown as zero days.
    if (number(QStringLiteral("Reserved")) <= 0)
        add(daysLabel, QStringLiteral("无限制"));
    else
        add(daysLabel, text(QStringLiteral("Reserved")) + QStringLiteral(" 天"));

    const QString levelLabel = QStringLiteral("使用等级：");
    if (number(QStringLiteral("AC")) != 0)
        add(levelLabel, text(QStringLiteral("AC")) + QStringLiteral(" 级后不可使用"));
    else
        add(levelLabel, QStringLiteral("无限制"));
}

void ItemAttributeLines::attachedAttrLines(int stdMode)
{
    // Helmets, hats, necklaces, rings and bracelets carry no attached attribute.
    if (stdMode == 15 || stdMode == 16 || (stdMode >= 19 && stdMode <= 24))
        return;
    // This block does not return: a StdMode from 70 to 74 gets its stacking line and then goes
    // through the Anicount rules as well. StdMode 70 with Anicount 113 gives two lines, "叠加属性" and
    // "麻痹".
    if (stdMode >= 70 && stdMode <= 74) {
        const bool stacks = number(QStringLiteral("Anicount")) != 0;
        add(QStringLiteral("叠加属性："), stacks ? QStringLiteral("叠加属性") : QStringLiteral("不叠加属性"));
    }
    // Codes 0 and 30 add a line only together with a certain Reserved, compared as exact text, and
    // otherwise stay silent. Every other code does add a line: 112 shows "传送", and one without an
    // entry, such as 146, shows "无".
    const qint32 anicount = number(QStringLiteral("Anicount"));
    if (anicount == 0) {
        if (text(QStringLiteral("Reserved")) == u"8")
            add(kAttachedLabel, QStringLiteral("死亡消失(可取下)"));
    } else if (anicount == 30) {
        if (text(QStringLiteral("Reserved")) == u"12")
            add(kAttachedLabel, QStringLiteral("死亡消失(无法取下)"));
    } else {
        add(kAttachedLabel, attachedAttrTexts().value(anicount, QStringLiteral("无")));
    }
}

// Reserved 8 is enough alone, but 12 counts only with Shape 30. attachedAttrLines makes a similar
// pair of checks with Anicount in place of Shape, so the two methods can disagree about the same
// item.
void ItemAttributeLines::hiddenAttrLine()
{
    const QString label = QStringLiteral("隐藏属性：");
    const qint32 reserved = number(QStringLiteral("Reserved"));
    if (reserved == 8)
        add(label, QStringLiteral("死亡后消失(可取下)"));
    else if (reserved == 12 && number(QStringLiteral("Shape")) == 30)
        add(label, QStringLiteral("死亡后消失(无法取下)"));
}

void ItemAttributeLines::holyLines()
{
    const QString holyLabel = QStringLiteral("神    圣：");
    // The sign of Source picks the label: -50 to -1 and anything lower use the first, 1 to 10 the
    // second. Zero and values above 10 add no line. A Source of -7 shows -7, and -73 shows -23,
    // the remainder after division by 50.
    const qint32 source = number(QStringLiteral("Source"));
    if (source >= -50 && source <= -1)
        add(holyLabel, QString::number(source));
    else if (source >= 1 && source <= 10)
        add(QStringLiteral("强    度："), QString::number(source));
    else if (source < -50)
        add(holyLabel, QString::number(source % 50)); // the remainder keeps the sign of Source
}

// Adds one line at most: the candidates are tried in order and the first positive value ends the
// search. With AC at 0, the second field at 3 and MAC at 5, only the second field's line appears.
void ItemAttributeLines::firstBonusLine()
{
    // The order of this table is the priority, so moving an entry changes which bonus is shown for
    // an item that has several.
    const std::pair<QString, QString> candidates[] = {
        {QStringLiteral("AC"), QStringLiteral("幸    运：")},
        {m_names.ac2, QStringLiteral("准    确：")},
        {QStringLiteral("MAC"), QStringLiteral("诅    咒：")},
        {m_names.mac2, QStringLiteral("攻    速：")},
    };
    for (const auto &[field, label] : candidates) {
        // A table without this column moves on to the next candidate instead of ending the search.
        if (!itemHasField(m_item, field))
            continue;
        const QString value = text(field);
        if (!value.isEmpty() && number(field) > 0) {
            add(label, value);
            return;
        }
    }
}

void ItemAttributeLines::jewelLine(int kind)
{
    struct Jewel
    {
        QString field;
        QString label;
        bool timesTen; // the value × 10 instead of the field's text
        bool percent;
    };
    const QString ac = QStringLiteral("AC");
    const QString mac = QStringLiteral("MAC");
    // `kind` is the index into this table, 0 to 8, so entries must keep their places. Several
    // kinds read the same field and differ only in label and format: kinds 0, 2 and 4 all use
    // m_names.ac2, and a value of 3 shows as 30, 3 and 3%.
    const Jewel jewels[] = {
        {m_names.ac2, QStringLiteral("魔法躲避："), true, false},
        {m_names.mac2, QStringLiteral("幸    运："), false, false},
        {m_names.ac2, QStringLiteral("准    确："), false, false},
        {m_names.mac2, QStringLiteral("敏    捷："), false, false},
        {m_names.ac2, QStringLiteral("体力恢复："), false, true},
        {m_names.mac2, QStringLiteral("魔法恢复："), false, true},
        {ac, QStringLiteral("攻击速度："), false, false},
        {mac, QStringLiteral("中毒躲避："), true, true},
        {m_names.mac2, QStringLiteral("中毒恢复："), true, true},
    };
    // An unknown kind adds nothing, and the check has to come before the array is indexed.
    if (kind < 0 || kind >= int(std::size(jewels)))
        return;
    const Jewel &jewel = jewels[kind];
    const QString value = text(jewel.field);
    if (value.isEmpty())
        return;
    const qint32 n = number(jewel.field);
    // Zero and negative values add no line, so the formatting below deals only with positive
    // numbers.
    if (n <= 0)
        return;
    // Ten times the value is worked out in 64 bits, so a large stored value cannot wrap to a negative.
    QString shown = jewel.timesTen ? QString::number(qint64(n) * 10) : value;
    if (jewel.percent)
        shown += u'%';
    add(jewel.label, shown);
}

// The name decides the label, and the line appears only when there is a label, the item has the
// field, and its value is from 1 to 255. For GEE, "Element1" with the value 5 gives "攻击伤害增加："
// followed by 5%.
void ItemAttributeLines::elementLine(const QString &name)
{
    QString field = name;
    QString label;
    if (m_engine == EngineType::Gee) {
        // itemBonusFieldNames produces "Element0", but the field is read under the bare name
        // `Element`. The name is changed before both the label lookup and the reads, so the two
        // agree.
        if (field.compare(QStringLiteral("Element0"), Qt::CaseInsensitive) == 0)
            field = QStringLiteral("Element");
        label = elementLabel(suffixNumber(field, QStringLiteral("Element"), true));
    } else {
        // The bare name "Value" is not accepted here and gives -1, whereas a bare "Element" counts
        // as number 0.
        label = valueLabel(suffixNumber(field, QStringLiteral("Value"), false));
    }
    if (label.isEmpty() || !itemHasField(m_item, field))
        return;
    const QString value = text(field);
    if (value.isEmpty())
        return;
    const qint32 n = number(field);
    if (n > 0 && n < 256)
        add(label, value + u'%');
}

// Unlike firstBonusLine, each field is judged separately, so both lines can appear. The test is
// for nonzero, so a negative HP or MP is shown too.
void ItemAttributeLines::hpMpLines()
{
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("HP"), QStringLiteral("HP  增加：")},
        {QStringLiteral("MP"), QStringLiteral("MP  增加：")},
    };
    for (const auto &[field, label] : fields) {
        if (!itemHasField(m_item, field))
            continue;
        const QString value = text(field);
        if (!value.isEmpty() && number(field) != 0)
            add(label, value);
    }
}

// Need chooses the condition and NeedLevel supplies its numbers, either whole or as two packed
// halves. With Need 10 and NeedLevel 2621441, which is 40 × 65536 + 1, lo is 1 and hi is 40: the
// lines name the job "法师" and ask for level 40.
void ItemAttributeLines::needLines()
{
    const qint32 need = number(QStringLiteral("Need"));
    const qint32 needLevel = number(QStringLiteral("NeedLevel"));
    // The packed conditions keep two numbers in NeedLevel: lo in the low half, hi in the high half.
    const qint32 lo = needLevel % 65536;
    // Taking lo away first leaves an exact multiple of 65536, so the shift drops nothing. The
    // remainder has the sign of needLevel, so the subtraction moves toward zero and cannot
    // overflow.
    const qint32 hi = (needLevel - lo) >> 16;
    // Conditions with a single number show the field's own text; only the packed ones use the
    // halves worked out above.
    const QString levelText = text(QStringLiteral("NeedLevel"));
    const QString loText = QString::number(lo);
    const QString hiText = QString::number(hi);

    // These helpers capture the locals by reference and are meant for use only during this call.
    // The last three each add the line for the low half, which the packed cases put before the
    // line for the high half.
    auto condition = [&](const QString &value) { add(kConditionLabel, value); };
    auto jobLine = [&] { add(QStringLiteral("使用条件："), jobText(lo)); };
    auto rebirthLine = [&] { condition(QStringLiteral("需要转生等级 ") + loText + QStringLiteral(" 级")); };
    auto fameLoLine = [&] { condition(QStringLiteral("需要声望 ") + loText + QStringLiteral(" 点")); };

    // Codes 0 to 5 and 101 use NeedLevel whole, codes 6 to 8, 60 and 70 need no number, and the
    // rest of the listed codes use the packed halves. An unlisted code, such as 9, adds no line at
    // all.
    switch (need) {
    case 0:
        condition(QStringLiteral("需要等级 ") + levelText + QStringLiteral(" 级"));
        break;
    case 1:
        condition(QStringLiteral("需要攻击 ") + levelText + QStringLiteral(" 点"));
        break;
    case 2:
        condition(QStringLiteral("需要魔法 ") + levelText + QStringLiteral(" 点"));
        break;
    case 3:
        condition(QStringLiteral("需要道术 ") + levelText + QStringLiteral(" 点"));
        break;
    case 4:
        condition(QStringLiteral("需要转身 ") + levelText + QStringLiteral(" 次"));
        break;
    case 5:
        condition(QStringLiteral("需要声望 ") + levelText + QStringLiteral(" 点"));
        break;
    case 6:
        condition(QStringLiteral("需要加入行会"));
        break;
    case 7:
        condition(QStringLiteral("需要成为沙巴克成员"));
        break;
    case 8:
        condition(QStringLiteral("需要成为会员"));
        break;
    case 10:
        // Codes 10 to 13 share this pattern: the job from lo, then a minimum for level, attack,
        // magic or taoism from hi.
        jobLine();
        condition(QStringLiteral("需要等级 ") + hiText + QStringLiteral(" 级"));
        break;
    case 11:
        jobLine();
        condition(QStringLiteral("需要攻击 ") + hiText + QStringLiteral(" 点"));
        break;
    case 12:
        jobLine();
        condition(QStringLiteral("需要魔法 ") + hiText + QStringLiteral(" 点"));
        break;
    case 13:
        jobLine();
        condition(QStringLiteral("需要道术 ") + hiText + QStringLiteral(" 点"));
        break;
    case 40:
        // In codes 40 to 44, lo is the rebirth level and hi the second requirement; 50 to 53 work
        // the same way with fame in lo.
        rebirthLine();
        condition(QStringLiteral("需要等级 ") + hiText + QStringLiteral(" 级"));
        break;
    case 41:
        rebirthLine();
        condition(QStringLiteral("需要攻击 ") + hiText + QStringLiteral(" 点"));
        break;
    case 42:
        rebirthLine();
        condition(QStringLiteral("需要魔法 ") + hiText + QStringLiteral(" 点"));
        break;
    case 43:
        rebirthLine();
        condition(QStringLiteral("需要道术 ") + hiText + QStringLiteral(" 点"));
        break;
    case 44:
        rebirthLine();
        condition(QStringLiteral("需要声望 ") + hiText + QStringLiteral(" 点"));
        break;
    case 50:
        fameLoLine();
        condition(QStringLiteral("需要等级 ") + hiText + QStringLiteral(" 级"));
        break;
    case 51:
        fameLoLine();
        condition(QStringLiteral("需要攻击 ") + hiText + QStringLiteral(" 点"));
        break;
    case 52:
        fameLoLine();
        condition(QStringLiteral("需要魔法 ") + hiText + QStringLiteral(" 点"));
        break;
    case 53:
        fameLoLine();
        condition(QStringLiteral("需要道术 ") + hiText + QStringLiteral(" 点"));
        break;
    case 60:
        condition(QStringLiteral("行会掌门"));
        break;
    case 70:
        condition(QStringLiteral("沙城城主"));
        break;
    case 81:
        // Codes 81 and 82 differ only in how lo is compared, equal or at least; hi is a minimum in
        // both. NeedLevel 196610, which is 3 × 65536 + 2, gives type 2 and level 3.
        condition(QStringLiteral("类型会员等于 ") + loText);
        condition(QStringLiteral("会员等级大于或等于 ") + hiText + QStringLiteral(" 级"));
        break;
    case 82:
        condition(QStringLiteral("类型会员大于或等于 ") + loText);
        condition(QStringLiteral("会员等级大于或等于 ") + hiText + QStringLiteral(" 级"));
        break;
    case 101:
        // The minutes are the whole NeedLevel, not a packed half, so 120 shows as 120 minutes.
        condition(QStringLiteral("计时物品 ") + levelText + QStringLiteral(" 分钟"));
        break;
    default:
        break;
    }
}

// Any nonzero Anicount, negative ones included, counts as rideable, and the line is added in
// either case.
void ItemAttributeLines::rideLine()
{
    const bool rideable = number(QStringLiteral("Anicount")) != 0;
    add(QStringLiteral("可否骑乘："), rideable ? QStringLiteral("可骑") : QStringLiteral("不可骑"));
}

void ItemAttributeLines::angelLine()
{
    const qint32 shape = number(QStringLiteral("Shape"));
    // Both ends count: Shape 1 and 10 give yes, 0 and 11 give no.
    add(QStringLiteral("是否天使："),
        shape >= 1 && shape <= 10 ? QStringLiteral("是") : QStringLiteral("否"));
}

void ItemAttributeLines::duraLossLine()
{
    // Every branch sets the text, so the line is added for any Source, with the fallback for
    // values other than 0 and 1.
    QString value;
    switch (number(QStringLiteral("Source"))) {
    case 0:
        value = QStringLiteral("不随时间变化");
        break;
    case 1:
        value = QStringLiteral("随时间变化");
        break;
    default:
        value = QStringLiteral("未测试");
        break;
    }
    add(QStringLiteral("持久减少："), value);
}

} // namespace vellora
