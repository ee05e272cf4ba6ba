// The demo server's data set, made up for the demo: items of many kinds, monsters, skills, drop lists.
#include "demo/DemoData.h"

#include "common/Error.h"
#include "values/FieldCatalogue.h"

#include <array>
#include <QSet>

namespace vellora {

namespace {

// Fields whose values outgrow a Paradox short: item numbers, looks, durability, packed level
// conditions, prices; experience and training points. A monster's HP is an 8-byte number, as in the
// servers' own tables. Everything else numeric is a short.
const QSet<QString> kLongFields = {
    QStringLiteral("idx"),           QStringLiteral("looks"),
    QStringLiteral("duramax"),       QStringLiteral("needlevel"),
    QStringLiteral("price"),         QStringLiteral("stock"),
    QStringLiteral("color"),         QStringLiteral("overlap"),
    QStringLiteral("insurancegold"), QStringLiteral("insurancecurrency"),
    QStringLiteral("exp"),           QStringLiteral("delay"),
};

// Picks the Paradox type by the first rule that fits: a layout length makes it text, then come the
// 8-byte number, the long and last the short. demoFields derives the field's own type from the
// letter returned here, so a new letter needs a case there too.
QString paradoxType(int tableIndex, const LayoutColumn &column)
{
    if (column.length > 0)
        return QStringLiteral("A%1").arg(column.length);
    // Lower case, because the names in kLongFields and in the tests below are written that way.
    const QString name = column.name.toLower();
    // Only the monster table (index 1) gets this. A field called HP in another table would fall
    // through to the rules below.
    if (tableIndex == 1 && name == QStringLiteral("hp"))
        return QStringLiteral("N");
    // The name pattern takes in the training points of each skill level: "L1Train" becomes
    // "l1train" and is a long, while "NeedL1" does not fit and stays a short.
    if (kLongFields.contains(name) || (name.startsWith(u'l') && name.endsWith(QStringLiteral("train"))))
        return QStringLiteral("I");
    return QStringLiteral("S");
}

// Turns the reference layout of one table into field definitions, in layout order. Row values are
// stored by position in this list, so fields and rows must come from the same call or an identical
// list.
FieldList demoFields(int tableIndex)
{
    FieldList fields;
    for (const LayoutColumn &column : referenceLayout(referenceLayoutName(0, tableIndex))) {
        FieldDef field;
        field.name = column.name;
        field.declaredType = paradoxType(tableIndex, column);
        // The first letter is enough to choose the type: "A30" is text and "I" a 32-bit integer.
        // Reading it back from declaredType keeps the declared and the actual type in step.
        switch (field.declaredType.at(0).toLatin1()) {
        case 'A':
            field.type = FieldType::String;
            // Only text fields get a size here; demoSqliteType puts it into the TEXT(n)
            // declaration.
            field.size = column.length;
            break;
        case 'N':
            field.type = FieldType::Float;
            break;
        case 'I':
            field.type = FieldType::Int32;
            break;
        // Reached by "S", the one other letter paradoxType returns.
        default:
            field.type = FieldType::Int16;
            break;
        }
        fields.append(field);
    }
    return fields;
}

// One row, every numeric field 0 and every text empty until set by name.
class RowBuilder
{
public:
    // Lays down one value per field in field order, so that a field's index in the list is also
    // its index in the values. Fields that a row maker does not name keep this starting value.
    explicit RowBuilder(const FieldList &fields) : m_fields(fields)
    {
        for (const FieldDef &field : fields)
            m_values.append(field.type == FieldType::String ? QVariant(QString()) : QVariant(0));
    }

    // Finds the field by name and overwrites its value, so the last call for a name wins. It
    // returns the builder itself, which lets the row makers chain their calls.
    RowBuilder &set(const QString &name, const QVariant &value)
    {
        const int index = indexOfField(m_fields, name);
        // A misspelt name, or one the layout lacks, stops the building of the table instead of
        // leaving a column quietly at 0.
        if (index < 0)
            throw Error(QStringLiteral("Demo data names an unknown field %1").arg(name));
        // The value is kept as handed in, without converting it to the field's type: a monster's
        // HP is stored as an int although its field is a Float.
        m_values[index] = value;
        return *this;
    }

    // A reference into the builder. The row makers append it to their list, which takes a copy
    // before the builder goes at the end of the loop pass.
    const RowValues &values() const { return m_values; }

private:
    // Held by reference, so the field list must outlive the builder.
    const FieldList &m_fields;
    RowValues m_values;
};

// The source form of one item, filled by position in kItems. Nearly all members are int, so a
// member added or moved here without changing every entry shifts numbers into the wrong fields,
// and the compiler may not notice.
struct ItemSpec
{
    // UTF-8 bytes, to be turned into a QString by text().
    const char *name;
    int stdMode;
    int shape;
    int weight;
    int looks;
    int duraMax;
    std::array<int, 10> ranges; // Ac, AC2, Mac, Mac2, Dc, Dc2, Mc, Mc2, Sc, Sc2
    int needLevel;
    int price;
};

// Durability is kept in thousandths, as the servers keep it: 12000 shows as 12.
const ItemSpec kItems[] = {
    // Potions (StdMode 0): AC is the HP, MAC the MP they restore; shape 1 restores at once.
    {"回春散(小)", 0, 0, 1, 10, 1, {30, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 50},
    {"回春散(中)", 0, 0, 1, 11, 1, {70, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 140},
    {"凝神露(小)", 0, 0, 1, 12, 1, {0, 0, 40, 0, 0, 0, 0, 0, 0, 0}, 0, 60},
    {"凝神露(中)", 0, 0, 1, 13, 1, {0, 0, 100, 0, 0, 0, 0, 0, 0, 0}, 0, 160},
    {"清心丹", 0, 1, 1, 14, 1, {50, 0, 50, 0, 0, 0, 0, 0, 0, 0}, 0, 500},
    // Food (StdMode 1)
    {"烤鹿肉", 1, 0, 1, 20, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 30},
    // Scrolls (StdMode 3): the shape says where they take the player.
    {"归乡符", 3, 1, 1, 30, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 100},
    {"游方符", 3, 2, 1, 31, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 80},
    {"落霞符", 3, 3, 1, 32, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 300},
    // Books (StdMode 4): the shape is the class that learns them (0 warrior, 1 wizard, 2 taoist).
    {"烈焰掌秘籍", 4, 0, 1, 40, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 600},
    {"寒冰护体秘籍", 4, 1, 1, 41, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 800},
    {"雷鸣咒秘籍", 4, 1, 1, 42, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 17, 2400},
    {"回春术秘籍", 4, 2, 1, 43, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 600},
    // Weapons (StdMode 5 and 6)
    {"松木剑", 5, 1, 5, 100, 4000, {0, 0, 0, 0, 2, 5, 0, 0, 0, 0}, 0, 100},
    {"青铜短刀", 5, 2, 8, 101, 8000, {0, 0, 0, 0, 3, 8, 0, 0, 0, 0}, 5, 450},
    {"赤霄刀", 5, 3, 15, 102, 14000, {0, 0, 0, 0, 5, 15, 0, 0, 0, 0}, 19, 3500},
    {"裂山斧", 5, 4, 30, 103, 18000, {0, 0, 0, 0, 6, 20, 0, 0, 0, 0}, 25, 6800},
    {"紫电枪", 5, 5, 24, 104, 20000, {0, 0, 0, 0, 7, 21, 0, 0, 0, 0}, 27, 9000},
    {"玄铁重剑", 5, 6, 55, 105, 25000, {0, 0, 0, 0, 8, 24, 0, 0, 0, 0}, 30, 15000},
    {"寒星杖", 6, 7, 10, 106, 12000, {0, 0, 0, 0, 2, 6, 1, 5, 0, 0}, 20, 4200},
    {"青云拂尘", 6, 8, 9, 107, 12000, {0, 0, 0, 0, 3, 7, 0, 0, 1, 4}, 20, 4200},
    // Armour (StdMode 10 men's, 11 women's)
    {"粗布衣(男)", 10, 1, 5, 200, 5000, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 200},
    {"粗布衣(女)", 11, 1, 5, 201, 5000, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 200},
    {"铁鳞甲(男)", 10, 2, 20, 202, 18000, {3, 6, 1, 2, 0, 0, 0, 0, 0, 0}, 22, 5200},
    {"铁鳞甲(女)", 11, 2, 18, 203, 18000, {3, 6, 1, 2, 0, 0, 0, 0, 0, 0}, 22, 5200},
    {"玄武战甲", 10, 3, 35, 204, 30000, {5, 9, 2, 4, 1, 2, 0, 0, 0, 0}, 35, 20000},
    // Helmets (StdMode 15)
    {"皮帽", 15, 0, 2, 300, 4000, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 150},
    {"青铜盔", 15, 0, 4, 301, 9000, {1, 3, 0, 1, 0, 0, 0, 0, 0, 0}, 15, 1800},
    // Necklaces (19 luck and evasion, 20 accuracy, 21 recovery)
    {"碧玉坠", 19, 0, 1, 400, 5000, {0, 1, 0, 1, 0, 0, 0, 0, 0, 0}, 12, 1500},
    {"灵犀项链", 20, 0, 1, 401, 6000, {0, 2, 0, 0, 0, 1, 0, 0, 0, 0}, 16, 2600},
    {"暖玉项链", 21, 0, 1, 402, 6000, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, 18, 2800},
    // Rings (22, 23)
    {"铜指环", 22, 0, 1, 500, 4000, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 300},
    {"虎骨戒", 22, 0, 1, 501, 8000, {0, 0, 0, 0, 1, 3, 0, 0, 0, 0}, 20, 3200},
    {"紫晶戒", 23, 0, 1, 502, 8000, {0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 20, 3200},
    // Bracelets (24, 26)
    {"牛皮护腕", 24, 0, 1, 600, 5000, {0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, 8, 700},
    {"银丝手镯", 26, 0, 1, 601, 7000, {0, 1, 0, 1, 0, 0, 0, 0, 0, 0}, 14, 1600},
    {"乌木镯", 26, 0, 1, 602, 7000, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 18, 2100},
    // Ores and gems (StdMode 43): durability is the purity.
    {"赤铜矿", 43, 0, 2, 700, 6000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 20},
    {"寒铁矿", 43, 1, 2, 701, 9000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 60},
    {"月光石", 43, 2, 1, 702, 12000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 500},
};

// The source form of one monster, filled by position. In the first entry the numbers after the
// name read race 10, image 1, appearance 1, level 1, undead 0, experience 10 and HP 8; the last
// three are hit 5, walking speed 1200 and attack speed 1500.
struct MonsterSpec
{
    const char *name;
    int race, raceImg, appr, level, undead, exp, hp, mp, ac, mac, dc, dcMax, mc, sc, hit, walkSpeed,
        attackSpeed;
};

// The last entry has 50000 HP, more than the 32767 a signed short can hold, which shows why
// paradoxType treats that field apart.
const MonsterSpec kMonsters[] = {
    {"林间野兔", 10, 1, 1, 1, 0, 10, 8, 0, 0, 0, 0, 1, 0, 0, 5, 1200, 1500},
    {"灰背狼", 11, 2, 2, 5, 0, 40, 35, 0, 0, 0, 2, 5, 0, 0, 8, 1000, 1400},
    {"石甲蝎", 12, 3, 3, 8, 0, 70, 60, 0, 2, 0, 3, 7, 0, 0, 10, 1100, 1400},
    {"沼泽蟾蜍", 13, 4, 4, 10, 0, 90, 80, 0, 1, 1, 4, 8, 0, 0, 10, 1300, 1600},
    {"幽洞蝙蝠", 14, 5, 5, 12, 0, 110, 70, 0, 0, 2, 4, 9, 0, 0, 15, 600, 1000},
    {"腐骨兵", 15, 6, 6, 15, 1, 160, 140, 0, 3, 1, 6, 12, 0, 0, 12, 1100, 1300},
    {"赤焰狐", 16, 7, 7, 18, 0, 220, 180, 40, 2, 3, 5, 11, 4, 0, 14, 800, 1200},
    {"铁角牛魔", 17, 8, 8, 24, 0, 400, 420, 0, 6, 2, 10, 20, 0, 0, 15, 1000, 1300},
    {"山魈", 18, 9, 9, 26, 0, 500, 520, 0, 5, 3, 12, 22, 0, 0, 16, 900, 1200},
    {"夜游尸将", 19, 10, 10, 28, 1, 600, 650, 0, 7, 4, 13, 25, 0, 0, 16, 1000, 1200},
    {"雪原白熊", 20, 11, 11, 30, 0, 800, 1000, 0, 8, 4, 14, 28, 0, 0, 15, 1100, 1400},
    {"毒牙蛛后", 21, 12, 12, 32, 0, 900, 1200, 60, 8, 6, 15, 30, 0, 6, 18, 900, 1100},
    {"暗影刺客", 22, 13, 13, 36, 0, 1300, 1500, 0, 9, 6, 18, 34, 0, 0, 24, 600, 900},
    {"熔岩巨像", 23, 14, 14, 45, 0, 3000, 6000, 0, 15, 10, 25, 45, 0, 0, 20, 1400, 1600},
    {"玄冥龙王", 24, 15, 15, 60, 0, 20000, 50000, 2000, 25, 20, 40, 80, 30, 0, 30, 1000, 1000},
};

// The source form of one skill, filled by position like the other two. Some fields of the finished
// row are not here because skillRows derives them from spell and power.
struct SkillSpec
{
    int id;
    const char *name;
    int effectType, effect, spell, power, maxPower, job;
    // Need and training points alternate, so the level counted from 0 has its pair at 2 * level
    // and 2 * level + 1.
    std::array<int, 6> levels; // NeedL1, L1Train, NeedL2, L2Train, NeedL3, L3Train
    int delay;
    const char *description;
};

// The job numbers follow the same order as the book shapes: 0 warrior, 1 wizard, 2 taoist.
const SkillSpec kSkills[] = {
    {1, "烈焰掌", 0, 1, 0, 8, 14, 0, {7, 50, 11, 150, 16, 300}, 0, "战士技能"},
    {2, "疾风步", 0, 2, 5, 0, 0, 0, {15, 100, 19, 250, 23, 500}, 800, "战士技能"},
    {3, "破军斩", 0, 3, 8, 12, 20, 0, {28, 300, 31, 800, 35, 1500}, 1000, "战士技能"},
    {4, "金钟罩", 0, 4, 10, 0, 0, 0, {30, 400, 33, 900, 36, 1800}, 2000, "战士技能"},
    {5, "寒冰护体", 2, 5, 12, 0, 0, 1, {9, 60, 13, 180, 18, 360}, 1500, "法师技能"},
    {6, "雷鸣咒", 1, 6, 15, 14, 28, 1, {17, 200, 20, 450, 24, 900}, 900, "法师技能"},
    {7, "流星火雨", 1, 7, 30, 20, 40, 1, {35, 600, 38, 1400, 41, 2800}, 1800, "法师技能"},
    {8, "回春术", 2, 8, 6, 6, 12, 2, {7, 50, 11, 150, 16, 300}, 700, "道士技能"},
    {9, "召唤石灵", 2, 9, 20, 0, 0, 2, {19, 250, 23, 600, 26, 1200}, 3000, "道士技能"},
    {10, "御剑诀", 1, 10, 18, 10, 22, 2, {22, 300, 26, 700, 30, 1400}, 1200, ""},
};

// The names hold Chinese characters, so the literals must be read as UTF-8; reading them as
// Latin-1 would garble them. The same function serves the rows, the bonus lookup and the drop
// lists, so equal literals give equal strings.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the rows in two passes: first one row per entry of kItems, then the bonus values, written
// straight into the finished rows.
QList<RowValues> itemRows(const FieldList &fields)
{
    // Must stay in the order of ItemSpec::ranges, as the two are paired by index. 青铜短刀 has 3 and 8
    // at places 4 and 5, which become Dc 3 and Dc2 8.
    static const char *const rangeFields[10] = {"Ac",  "AC2", "Mac", "Mac2", "Dc",
                                                "Dc2", "Mc",  "Mc2", "Sc",   "Sc2"};
    QList<RowValues> rows;
    // Numbers run from 0 without gaps in the order of kItems, so an entry put in the middle
    // renumbers all those after it.
    int idx = 0;
    for (const ItemSpec &spec : kItems) {
        // A new builder for each item, so that a value set for one, such as OverLap, does not
        // carry over to the next.
        RowBuilder row(fields);
        // Stock follows from StdMode: goods up to 4 (potions, food, scrolls and books) get 1000,
        // equipment and ores get 20.
        row.set(QStringLiteral("Idx"), idx)
            .set(QStringLiteral("Name"), text(spec.name))
            .set(QStringLiteral("StdMode"), spec.stdMode)
            .set(QStringLiteral("Shape"), spec.shape)
            .set(QStringLiteral("Weight"), spec.weight)
            .set(QStringLiteral("Looks"), spec.looks)
            .set(QStringLiteral("DuraMax"), spec.duraMax)
            .set(QStringLiteral("NeedLevel"), spec.needLevel)
            .set(QStringLiteral("Price"), spec.price)
            .set(QStringLiteral("Stock"), spec.stdMode <= 4 ? 1000 : 20);
        // The field names are plain ASCII, so Latin-1 reads them correctly, unlike the item names.
        for (int i = 0; i < 10; ++i)
            row.set(QLatin1String(rangeFields[i]), spec.ranges[size_t(i)]);
        // Potions and scrolls stack in bundles.
        if (spec.stdMode == 0 || spec.stdMode == 3)
            row.set(QStringLiteral("OverLap"), 6);
        rows.append(row.values());
        ++idx;
    }
    // A few pieces with bonus attributes, so that the bonus lines of a description show.
    const auto bonus = [&](const char *name, const QString &field, int value) {
        // Looks through all rows for the shown name and writes by field index. The name must match
        // its kItems entry exactly, since a name that is not found changes no row; renaming an
        // item there means renaming it in the calls below.
        for (RowValues &values : rows) {
            if (values[indexOfField(fields, QStringLiteral("Name"))].toString() == text(name))
                values[indexOfField(fields, field)] = value;
        }
    };
    // These calls have to come after the loop over kItems, because they change rows that already
    // exist.
    bonus("玄铁重剑", QStringLiteral("Value1"), 5);
    bonus("紫电枪", QStringLiteral("Value2"), 3);
    bonus("玄武战甲", QStringLiteral("Value3"), 8);
    bonus("紫晶戒", QStringLiteral("Value4"), 4);
    return rows;
}

// Makes one row per entry of kMonsters, in that order. Some fields are copied from the entry, some
// derived from it, and SPEED and WalkStep are the same for each monster.
QList<RowValues> monsterRows(const FieldList &fields)
{
    QList<RowValues> rows;
    for (const MonsterSpec &spec : kMonsters) {
        RowBuilder row(fields);
        // Two values are derived: CoolEye is 50 for the undead and 0 for the rest, and WalkWait is
        // half the walking speed. 腐骨兵 is undead and walks at 1100, so it gets 50 and 550.
        row.set(QStringLiteral("Name"), text(spec.name))
            .set(QStringLiteral("Race"), spec.race)
            .set(QStringLiteral("RaceImg"), spec.raceImg)
            .set(QStringLiteral("Appr"), spec.appr)
            .set(QStringLiteral("Lvl"), spec.level)
            .set(QStringLiteral("Undead"), spec.undead)
            .set(QStringLiteral("CoolEye"), spec.undead ? 50 : 0)
            .set(QStringLiteral("Exp"), spec.exp)
            .set(QStringLiteral("HP"), spec.hp)
            .set(QStringLiteral("MP"), spec.mp)
            .set(QStringLiteral("AC"), spec.ac)
            .set(QStringLiteral("MAC"), spec.mac)
            .set(QStringLiteral("DC"), spec.dc)
            .set(QStringLiteral("DCMAX"), spec.dcMax)
            .set(QStringLiteral("MC"), spec.mc)
            .set(QStringLiteral("SC"), spec.sc)
            .set(QStringLiteral("SPEED"), 10)
            .set(QStringLiteral("HIT"), spec.hit)
            .set(QStringLiteral("WALK_SPD"), spec.walkSpeed)
            .set(QStringLiteral("WalkStep"), 1)
            .set(QStringLiteral("WalkWait"), spec.walkSpeed / 2)
            .set(QStringLiteral("ATTACK_SPD"), spec.attackSpeed);
        rows.append(row.values());
    }
    return rows;
}

// Makes one row per entry of kSkills, in that order, with the level fields filled by a loop
// because their names differ only in the number.
QList<RowValues> skillRows(const FieldList &fields)
{
    QList<RowValues> rows;
    for (const SkillSpec &spec : kSkills) {
        RowBuilder row(fields);
        // DefSpell repeats Spell, while DefPower and DefMaxPower are half their counterparts in
        // whole numbers: 烈焰掌 with 8 and 14 gets 4 and 7. MaxTrainLv is 3 to go with the three
        // level pairs set below.
        row.set(QStringLiteral("MagID"), spec.id)
            .set(QStringLiteral("MagName"), text(spec.name))
            .set(QStringLiteral("EffectType"), spec.effectType)
            .set(QStringLiteral("Effect"), spec.effect)
            .set(QStringLiteral("Spell"), spec.spell)
            .set(QStringLiteral("Power"), spec.power)
            .set(QStringLiteral("MaxPower"), spec.maxPower)
            .set(QStringLiteral("DefSpell"), spec.spell)
            .set(QStringLiteral("DefPower"), spec.power / 2)
            .set(QStringLiteral("DefMaxPower"), spec.maxPower / 2)
            .set(QStringLiteral("Job"), spec.job)
            .set(QStringLiteral("MaxTrainLv"), 3)
            .set(QStringLiteral("Delay"), spec.delay)
            .set(QStringLiteral("Descr"), text(spec.description));
        // Levels count from 0 in the array and from 1 in the field names. For 烈焰掌 the first pass
        // sets NeedL1 to 7 and L1Train to 50, the last sets NeedL3 to 16 and L3Train to 300.
        for (int level = 0; level < 3; ++level) {
            row.set(QStringLiteral("NeedL%1").arg(level + 1), spec.levels[size_t(2 * level)]);
            row.set(QStringLiteral("L%1Train").arg(level + 1), spec.levels[size_t(2 * level + 1)]);
        }
        rows.append(row.values());
    }
    return rows;
}

} // namespace

DemoTable demoTable(int tableIndex)
{
    // The order is that of the table index, which also selects the layout in demoFields and the
    // row maker below; all three must agree.
    static const QString names[3] = {QStringLiteral("StdItems"), QStringLiteral("Monster"),
                                     QStringLiteral("Magic")};
    // Checked before the index is used on the array. It also means that the default case below can
    // only be table 2.
    if (tableIndex < 0 || tableIndex > 2)
        throw Error(QStringLiteral("No demo table %1").arg(tableIndex));
    DemoTable table;
    table.name = names[tableIndex];
    table.paradoxFile = names[tableIndex] + QStringLiteral(".DB");
    // The fields come before the rows, because the row makers find each value's place by its name
    // in this list.
    table.fields = demoFields(tableIndex);
    switch (tableIndex) {
    case 0:
        table.rows = itemRows(table.fields);
        break;
    case 1:
        table.rows = monsterRows(table.fields);
        break;
    default:
        table.rows = skillRows(table.fields);
        break;
    }
    return table;
}

QString demoSqliteType(const FieldDef &field)
{
    // Every type but text ends up as INTEGER, the monster's HP too, although its Paradox type is
    // N. A text field of type A30 becomes TEXT(30).
    return field.type == FieldType::String ? QStringLiteral("TEXT(%1)").arg(field.size)
                                           : QStringLiteral("INTEGER");
}

QList<DemoDropList> demoDropLists()
{
    // Turns the UTF-8 literals of one monster into a drop list, keeping the order of the lines and
    // any repeats.
    const auto list = [](const char *monster, std::initializer_list<const char *> lines) {
        DemoDropList drop{text(monster), {}};
        for (const char *line : lines)
            drop.lines.append(text(line));
        return drop;
    };
    // Monster and item names repeat those in kMonsters and kItems and have to be changed along
    // with them; 金币 (gold) is no item there and carries an amount instead. 清心丹 stands twice for
    // the last monster, as two separate lines.
    return {
        list("灰背狼", {"1/8 回春散(小)", "1/12 凝神露(小)", "1/40 青铜短刀", "1/60 皮帽", "1/3 金币 30"}),
        list("腐骨兵", {"1/6 回春散(中)", "1/10 归乡符", "1/80 铁鳞甲(男)", "1/80 铁鳞甲(女)",
                        "1/120 烈焰掌秘籍", "1/2 金币 60"}),
        list("玄冥龙王", {"1/1 清心丹", "1/1 清心丹", "1/3 玄铁重剑", "1/3 玄武战甲", "1/5 雷鸣咒秘籍",
                          "1/10 月光石", "1/1 金币 5000"}),
    };
}

} // namespace vellora
