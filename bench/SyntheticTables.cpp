// Synthetic item, monster and skill tables of a chosen size, written as an SQLite database and as Paradox
// files.
#include "SyntheticTables.h"

#include "common/Error.h"
#include "store/ParadoxTableStore.h"
#include "values/FieldCatalogue.h"

#include <QDir>
#include <QFile>
#include <random>
#include <sqlite3.h>

namespace vellora::bench {

namespace {

// How the values of one integer column are drawn: a share of zeros and of nulls (in percent), the rest
// evenly from low to high. `code` is its Paradox type: 'S' short, 'I' long, 'N' number.
struct Range
{
    // Read by declareFields to choose the column's width. Draw::value does not look at it, so low
    // and high must fit the type named here: with 'S' that is a 16-bit column, which ends at
    // 32767.
    char code = 'S';
    int low = 0;
    int high = 100;
    // Applies to what is left after the nulls: with 30 here and nullPercent 20, about 20% of the
    // values are null and 30% of the other 80%, or 24%, are forced to zero. When low is 0 the even
    // draw adds some zeros of its own.
    int zeroPercent = 0;
    int nullPercent = 0;
};

struct NamedRange
{
    // Matched by rangeOf without regard to case, so "Ac" also serves a column spelled "AC".
    const char *name;
    Range range;
};

// Ranges seen in real server tables, rounded. Fields not listed take the table's default.
const NamedRange kItemRanges[] = {
    {"Idx", {'I', 0, 0, 0, 0}}, // numbered by row
    {"Shape", {'S', 0, 130, 20, 0}},
    {"Weight", {'S', 1, 60, 0, 0}},
    {"Anicount", {'S', 0, 10, 60, 0}},
    {"Source", {'S', 0, 5, 70, 0}},
    {"Reserved", {'S', 0, 0, 100, 0}},
    {"Looks", {'I', 0, 4000, 0, 0}},
    {"DuraMax", {'I', 0, 30000, 10, 0}},
    {"Ac", {'S', 0, 30, 50, 0}},
    {"AC2", {'S', 0, 30, 50, 0}},
    {"Mac", {'S', 0, 30, 50, 0}},
    {"Mac2", {'S', 0, 30, 50, 0}},
    {"Dc", {'S', 0, 30, 50, 0}},
    {"Dc2", {'S', 0, 30, 50, 0}},
    {"Mc", {'S', 0, 30, 50, 0}},
    {"Mc2", {'S', 0, 30, 50, 0}},
    {"Sc", {'S', 0, 30, 50, 0}},
    {"Sc2", {'S', 0, 30, 50, 0}},
    {"Need", {'S', 0, 4, 40, 0}},
    {"NeedLevel", {'S', 0, 60, 0, 0}},
    {"Price", {'I', 1, 500000, 0, 0}},
    {"Stock", {'I', 0, 1000, 30, 0}},
    {"Color", {'S', 0, 255, 50, 0}},
    {"OverLap", {'S', 0, 1, 70, 0}},
    {"HP", {'S', 0, 500, 80, 0}},
    {"MP", {'S', 0, 500, 80, 0}},
    {"Job", {'S', 0, 3, 40, 0}},
    {"InsuranceGold", {'I', 0, 100000, 30, 20}},
    {"InsuranceCurrency", {'I', 0, 100000, 30, 20}},
};
const Range kItemDefault{'S', 0, 100, 80, 5}; // Value1 .. Value30

const NamedRange kMonsterRanges[] = {
    {"Race", {'S', 0, 200, 0, 0}},
    {"RaceImg", {'S', 0, 100, 0, 0}},
    {"Appr", {'S', 0, 300, 0, 0}},
    {"Lvl", {'S', 1, 99, 0, 0}},
    {"Undead", {'S', 0, 1, 70, 0}},
    {"CoolEye", {'S', 0, 100, 60, 5}},
    {"Exp", {'I', 0, 200000, 0, 0}},
    {"HP", {'N', 10, 500000, 0, 0}}, // an 8-byte number in Paradox
    {"MP", {'S', 0, 10000, 50, 0}},
    {"DC", {'S', 0, 500, 0, 0}},
    {"DCMAX", {'S', 0, 800, 0, 0}},
    {"SPEED", {'S', 0, 50, 0, 0}},
    {"HIT", {'S', 0, 50, 0, 0}},
    {"WALK_SPD", {'S', 200, 2000, 0, 0}},
    {"WalkStep", {'S', 1, 3, 0, 0}},
    {"WalkWait", {'S', 0, 3000, 0, 0}},
    {"ATTACK_SPD", {'S', 500, 3000, 0, 0}},
};
const Range kMonsterDefault{'S', 0, 100, 40, 2};

const NamedRange kSkillRanges[] = {
    {"MagID", {'I', 0, 0, 0, 0}},      {"EffectType", {'S', 0, 10, 0, 0}}, {"Effect", {'S', 0, 60, 0, 0}},
    {"MaxPower", {'S', 0, 200, 0, 0}}, {"Job", {'S', 0, 3, 0, 0}},         {"MaxTrainLv", {'S', 3, 15, 0, 0}},
    {"Delay", {'S', 0, 3000, 20, 0}},
};
const Range kSkillTrain{'S', 0, 5000, 10, 0}; // L1Train .. L15Train
const Range kSkillDefault{'S', 0, 100, 20, 2};

struct ItemKind
{
    int stdMode;
    // A share of the sum, not a percentage. The weights add up to 97, so the 12 of StdMode 5 makes
    // it about one item in eight.
    int weight;
    QStringList names;
};

// Kinds in rough proportion to a real item table: weapons, clothes and jewels make up most of it.
const QList<ItemKind> &itemKinds()
{
    // Built on the first call and kept until the program ends, so the references that Draw::kind
    // hands out stay valid. Adding a kind or changing a weight also changes the items that the
    // fixed seed produces.
    static const QList<ItemKind> kinds = {
        {0, 6, {"金创药", "魔法药", "太阳水", "万年雪霜", "疗伤药"}},
        {1, 1, {"鸡肉", "干肉"}},
        {2, 1, {"烤肉", "米饭"}},
        {3, 5, {"回城卷", "随机传送卷", "地牢逃脱卷", "行会回城卷", "修复神水"}},
        {4,
         8,
         {"火球术", "治愈术", "雷电术", "基本剑术", "刺杀剑术", "半月弯刀", "召唤骷髅", "灵魂火符",
          "魔法盾"}},
        {5, 12, {"屠龙", "裁决之杖", "炼狱", "井中月", "命运之刃", "修罗", "斩马刀", "凌风", "龙牙"}},
        {6, 8, {"骨玉权杖", "血饮", "无极棍", "逍遥扇", "魔杖", "嗜魂法杖", "降魔"}},
        {10, 6, {"天魔神甲", "圣战宝甲", "法神披风", "天尊道袍", "重盔甲(男)", "魔法长袍(男)"}},
        {11, 6, {"霓裳羽衣", "天师长袍", "圣战宝甲(女)", "重盔甲(女)", "灵魂战衣(女)"}},
        {15, 5, {"圣战头盔", "法神头盔", "天尊头盔", "骷髅头盔", "道士头盔"}},
        {19, 3, {"魔血项链", "幽灵项链", "绿色项链"}},
        {20, 3, {"圣战项链", "法神项链", "天珠项链"}},
        {21, 3, {"天尊项链", "灯笼项链", "竹笛"}},
        {22, 4, {"魔血戒指", "龙之戒指", "红宝石戒指", "珊瑚戒指"}},
        {23, 4, {"圣战戒指", "法神戒指", "泰坦戒指", "紫碧螺"}},
        {24, 3, {"圣战手镯", "法神手镯", "心灵手镯"}},
        {25, 3, {"护身符", "灰色药粉", "黄色药粉"}},
        {26, 3, {"天尊手镯", "三眼手镯", "思贝儿手镯"}},
        {30, 2, {"勋章", "蜡烛"}},
        {31, 2, {"金创药包", "魔法药包", "太阳水包"}},
        {43, 2, {"金矿", "银矿", "铁矿", "黑铁矿"}},
        {45, 2, {"红宝石", "蓝宝石", "黄宝石"}},
        {47, 1, {"金条", "金砖"}},
        {52, 2, {"布鞋", "鹿皮靴"}},
        {54, 2, {"布腰带", "狼皮腰带"}},
    };
    return kinds;
}

const QStringList kItemPrefixes = {"神圣", "幽冥", "赤月", "天魔", "雷霆", "烈焰",
                                   "光芒", "真魂", "龙纹", "祝福", "强效", "超级"};
const QStringList kItemGrades = {"(初)", "(中)", "(高)", "(极)"};
const QStringList kMonsterPrefixes = {"变异", "暗黑", "强化", "邪恶", "沃玛",
                                      "祖玛", "赤月", "牛魔", "尸王", "霸者"};
const QStringList kMonsterNames = {"骷髅", "僵尸", "半兽人", "卫士",   "弓箭手",   "蜈蚣",
                                   "蝎子", "钳虫", "黑野猪", "红野猪", "教主",     "战将",
                                   "巨蛾", "蜘蛛", "恶魔",   "雪人",   "天狼蜘蛛", "树妖"};
const QStringList kSkillNames = {"火球术",   "治愈术",     "基本剑术", "精神力战法", "大火球",   "施毒术",
                                 "攻杀剑术", "抗拒火环",   "地狱火",   "疾光电影",   "雷电术",   "刺杀剑术",
                                 "隐身术",   "集体隐身术", "幽灵盾",   "神圣战甲术", "困魔咒",   "群体治愈术",
                                 "召唤神兽", "魔法盾",     "圣言术",   "冰咆哮",     "灭天火",   "野蛮冲撞",
                                 "烈火剑法", "火墙",       "瞬息移动", "召唤骷髅",   "灵魂火符", "半月弯刀"};
const QStringList kSkillDescriptions = {"攻击", "防御", "辅助", "召唤", "治疗", "群体攻击", "单体攻击技能"};

// One random sequence shared by all the draws of a table. A value depends on how many numbers were
// taken before it, so adding, dropping or reordering a draw changes the cells that follow, in
// later rows too.
class Draw
{
public:
    explicit Draw(unsigned seed) : m_engine(seed) {}

    // Both ends are included, and low must not be above high. The distribution is made anew on
    // each call, so m_engine is the only state carried from one draw to the next.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    // With 30, a number from 1 to 30 out of 1 to 100 succeeds. A percentage of 0 returns before
    // drawing and so takes nothing from the sequence.
    bool chance(int percent) { return percent > 0 && between(1, 100) <= percent; }
    // The list must not be empty, or the upper index would be -1. The result refers into the list,
    // which therefore has to outlive its use.
    const QString &pick(const QStringList &list) { return list[between(0, int(list.size()) - 1)]; }

    QVariant value(const Range &range)
    {
        // The null test comes first, so nullPercent is a share of all values. The invalid QVariant
        // returned here is what writeSqliteDatabase binds as NULL.
        if (chance(range.nullPercent))
            return {};
        if (chance(range.zeroPercent))
            return 0;
        return between(range.low, range.high);
    }

    // Picks a kind with a chance in proportion to its weight, by using up a random number along
    // the list. A draw of 10 runs 10-6=4, 4-1=3, 3-1=2, 2-5=-3 and stops at the fourth kind,
    // StdMode 3.
    const ItemKind &kind()
    {
        // Summed once, from the same list that the loop walks, so that the number drawn cannot
        // reach past the last kind.
        static const int total = [] {
            int sum = 0;
            for (const ItemKind &kind : itemKinds())
                sum += kind.weight;
            return sum;
        }();
        int left = between(1, total);
        for (const ItemKind &kind : itemKinds()) {
            left -= kind.weight;
            // Zero has to count as a hit: the first kind, of weight 6, then covers the draws 1 to
            // 6. A strict comparison would leave it five of them.
            if (left <= 0)
                return kind;
        }
        return itemKinds().constLast();
    }

private:
    std::mt19937 m_engine;
};

// N is deduced from the array, so a range table can grow without a count to update. The first
// entry that matches wins, and a name found in no entry gets the fallback.
template <size_t N> Range rangeOf(const NamedRange (&ranges)[N], const QString &name, const Range &fallback)
{
    for (const NamedRange &entry : ranges) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.range;
    }
    return fallback;
}

// The fields of a reference layout, declared for both stores. Text columns keep the layout's length;
// the others are integers, with the Paradox width their range needs.
template <typename RangeOf> void declareFields(SyntheticTable &table, const QString &layout, RangeOf rangeOf)
{
    // Both field lists grow in step, so index i means the same column in each. This is what lets
    // one RowValues serve the SQLite and the Paradox writer alike.
    for (const LayoutColumn &column : referenceLayout(layout)) {
        FieldDef sqlite;
        FieldDef paradox;
        sqlite.name = paradox.name = column.name;
        // A positive length marks a text column: 30 gives TEXT(30) and A30.
        if (column.length > 0) {
            sqlite.type = paradox.type = FieldType::String;
            sqlite.size = paradox.size = column.length;
            sqlite.declaredType = QStringLiteral("TEXT(%1)").arg(column.length);
            paradox.declaredType = QStringLiteral("A%1").arg(column.length);
        } else {
            const char code = rangeOf(column.name).code;
            sqlite.type = FieldType::Int64;
            sqlite.declaredType = QStringLiteral("INTEGER");
            // 'N' becomes a floating-point field although the values drawn for it are whole
            // numbers. A code other than 'N' and 'I' ends up as the 16-bit type.
            paradox.type = code == 'N' ? FieldType::Float : code == 'I' ? FieldType::Int32 : FieldType::Int16;
            paradox.declaredType = QString(QLatin1Char(code));
        }
        table.sqliteFields.append(sqlite);
        table.paradoxFields.append(paradox);
    }
}

// Turns a failing SQLite result into an Error. sqlite3_errmsg describes the latest call on the
// connection, so nothing else may use db between a call and its check. SQLITE_DONE and SQLITE_ROW
// pass because sqlite3_step reports success with them instead of SQLITE_OK.
void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw Error(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

QString quoted(const QString &name)
{
    // Doubling the inner quotes keeps the name one SQL identifier: a"b becomes "a""b". The copy is
    // needed because replace changes its string in place.
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

SyntheticTable makeItems(int rows)
{
    SyntheticTable table;
    table.name = QStringLiteral("StdItems");
    declareFields(table, QStringLiteral("GOM_STDITEMS_FIELDS"),
                  [](const QString &name) { return rangeOf(kItemRanges, name, kItemDefault); });
    // A fixed seed for this table alone, so its rows do not depend on the other tables being made.
    // Rows are drawn one after another, so a smaller table equals the first rows of a larger one.
    Draw draw(20240501);
    const FieldList &fields = table.sqliteFields;
    table.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        // Drawn once per row, before any field, so that StdMode and the name come from the same
        // kind.
        const ItemKind &kind = draw.kind();
        RowValues values;
        values.reserve(fields.size());
        for (const FieldDef &field : fields) {
            // Idx and StdMode take their values from the row number and the kind, and rangeOf
            // serves them just for the column type. Unlike rangeOf, these two comparisons are
            // case-sensitive.
            if (field.name == QLatin1String("Idx")) {
                values.append(row);
            } else if (field.name == QLatin1String("StdMode")) {
                values.append(kind.stdMode);
            } else if (field.type == FieldType::String) {
                // About half the names stay bare: 70% get no prefix and 75% of those get no grade,
                // which makes 52.5%. Names may repeat between rows.
                QString name = draw.chance(30) ? draw.pick(kItemPrefixes) : QString();
                name += draw.pick(kind.names);
                if (draw.chance(25))
                    name += draw.pick(kItemGrades);
                values.append(name);
            } else {
                values.append(draw.value(rangeOf(kItemRanges, field.name, kItemDefault)));
            }
        }
        table.rows.append(std::move(values));
    }
    return table;
}

SyntheticTable makeMonsters(int rows)
{
    SyntheticTable table;
    table.name = QStringLiteral("Monster");
    declareFields(table, QStringLiteral("GOM_MONSTER_FIELDS"),
                  [](const QString &name) { return rangeOf(kMonsterRanges, name, kMonsterDefault); });
    Draw draw(20240502);
    table.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        RowValues values;
        for (const FieldDef &field : table.sqliteFields) {
            if (field.type == FieldType::String) {
                // No column of a monster is set from the row number, so names may repeat; the
                // digit added to some of them just makes that rarer.
                QString name = draw.chance(60) ? draw.pick(kMonsterPrefixes) : QString();
                name += draw.pick(kMonsterNames);
                if (draw.chance(30))
                    name += QString::number(draw.between(0, 9));
                values.append(name);
            } else {
                values.append(draw.value(rangeOf(kMonsterRanges, field.name, kMonsterDefault)));
            }
        }
        table.rows.append(std::move(values));
    }
    return table;
}

SyntheticTable makeSkills(int rows)
{
    SyntheticTable table;
    table.name = QStringLiteral("Magic");
    // One rule gives both the declared width and the values drawn later; two copies could drift
    // apart until a value no longer fits its column. The "Train" ending is tested before the
    // "NeedL" start, so a name with both counts as a training column.
    const auto skillRange = [](const QString &name) {
        if (name.endsWith(QLatin1String("Train"), Qt::CaseInsensitive))
            return kSkillTrain;
        if (name.startsWith(QLatin1String("NeedL"), Qt::CaseInsensitive))
            return Range{'S', 1, 60, 0, 0};
        return rangeOf(kSkillRanges, name, kSkillDefault);
    };
    declareFields(table, QStringLiteral("GOM_MAGIC_FIELDS"), skillRange);
    Draw draw(20240503);
    table.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        RowValues values;
        for (const FieldDef &field : table.sqliteFields) {
            if (field.name == QLatin1String("MagID")) {
                values.append(row + 1);
            } else if (field.name == QLatin1String("MagName")) {
                // The classic skills first, then numbered variants of them.
                const QString &base = kSkillNames[row % kSkillNames.size()];
                // With 30 base names, rows 0 to 29 take them unchanged. Row 65 takes the name at
                // index 5 (65 % 30) and adds "2" (65 / 30), which keeps the names distinct.
                values.append(row < kSkillNames.size() ? base
                                                       : base + QString::number(row / kSkillNames.size()));
            } else if (field.type == FieldType::String) {
                values.append(draw.chance(30) ? QVariant() : QVariant(draw.pick(kSkillDescriptions)));
            } else {
                values.append(draw.value(skillRange(field.name)));
            }
        }
        table.rows.append(std::move(values));
    }
    return table;
}

void writeSqliteDatabase(const QString &path, const QList<const SyntheticTable *> &tables)
{
    // A database left by an earlier run would already hold these tables, and CREATE TABLE would
    // fail.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle still has to
        // be closed. Closing a null pointer does nothing.
        sqlite3_close(db);
        throw Error(QStringLiteral("cannot create %1").arg(path));
    }
    // Declared outside the try block so that the catch block can release it. It is null whenever
    // no statement is waiting to be finalized.
    sqlite3_stmt *insert = nullptr;
    try {
        // Without a surrounding transaction each INSERT would commit on its own, which is far
        // slower for this many rows.
        check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "BEGIN");
        for (const SyntheticTable *table : tables) {
            QStringList columns;
            for (const FieldDef &field : table->sqliteFields)
                columns.append(quoted(field.name) + u' ' + field.declaredType);
            const QByteArray create =
                QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table->name), columns.join(u',')).toUtf8();
            check(db, sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr), "CREATE TABLE");

            // Three fields give VALUES (?,?,?). There is no column list, so values go in by
            // position and a row must follow the order of sqliteFields. The statement is prepared
            // once per table and reused for its rows.
            const QByteArray sql =
                QStringLiteral("INSERT INTO %1 VALUES (%2)")
                    .arg(quoted(table->name),
                         QStringList(table->sqliteFields.size(), QStringLiteral("?")).join(u','))
                    .toUtf8();
            check(db, sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), "INSERT");
            for (const RowValues &row : table->rows) {
                // SQLite numbers parameters from 1, hence i + 1 below.
                for (int i = 0; i < row.size(); ++i) {
                    const QVariant &value = row[i];
                    if (!value.isValid()) {
                        sqlite3_bind_null(insert, i + 1);
                    } else if (value.typeId() == QMetaType::QString) {
                        const QByteArray text = value.toString().toUtf8();
                        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. They are gone at
                        // the end of this branch, before sqlite3_step uses them.
                        sqlite3_bind_text(insert, i + 1, text.constData(), int(text.size()),
                                          SQLITE_TRANSIENT);
                    } else {
                        sqlite3_bind_int64(insert, i + 1, value.toLongLong());
                    }
                }
                check(db, sqlite3_step(insert), "INSERT");
                // A statement that has been stepped must be reset before new values can be bound
                // to it.
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            // Cleared so that an exception in a later table or in COMMIT does not finalize the
            // same statement a second time.
            insert = nullptr;
        }
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "COMMIT");
    } catch (...) {
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one; finalizing null does nothing. Closing without COMMIT rolls the transaction
        // back.
        sqlite3_finalize(insert);
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

QString writeParadoxTable(const QString &folder, const SyntheticTable &table)
{
    const QString path = QDir(folder).filePath(table.name + QStringLiteral(".DB"));
    // Code page 949 in the header over GBK text, as server tables copied from Windows often have.
    // createParadoxTable makes the empty table; the rows go in through the store's own block writer,
    // because pxlib's record writer fills each new 4 KiB block a byte at a time, which takes minutes
    // for 150 000 rows.
    createParadoxTable(path, table.paradoxFields, {}, 949);
    ParadoxTableStore store(path);
    ChangeSet rows;
    rows.added.reserve(table.rows.size());
    // Counts down from -1, so the added rows get the keys -1, -2, -3 and so on, each different.
    qint64 tempKey = -1;
    for (const RowValues &values : table.rows)
        rows.added.append({tempKey--, -1, values});
    store.applyChanges(rows);
    return path;
}

} // namespace vellora::bench
