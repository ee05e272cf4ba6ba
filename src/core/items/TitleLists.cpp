// The built-in column title lists: items per engine type, monsters and skills ("field=title" entries).
#include "items/TitleLists.h"

#include <initializer_list>
#include <utility>

namespace vellora {

namespace {

using Entries = std::initializer_list<std::pair<const char *, const char *>>;

// Builds fixed lists that pair a table's field names with the Chinese titles shown for them. Every
// list is put together in a fresh NamedList and returned by value, so callers share no state.
// appendEntries() does the conversion to QString; the two other helpers hold runs of item entries
// that more than one engine type uses, and itemTitles() picks the item list for an engine. Entries
// are appended in the order written, so moving a block or a helper call changes the order of the
// resulting list.
void appendEntries(NamedList &list, Entries entries)
{
    // Both halves are plain char literals, so their bytes must be UTF-8 for the titles to come out
    // right. The braced list's array lives only until the call ends; the QStrings made here keep
    // nothing of it.
    for (const auto &[field, title] : entries)
        list.append(QString::fromUtf8(field), QString::fromUtf8(title));
}

// The entries GOM and GEE share, up to Job.
void appendCommonItemHead(NamedList &list)
{
    // These 29 entries open both the GOM and the GEE list, so an entry added here changes the size
    // of both: 42 and 56, as noted in the header.
    appendEntries(
        list, {{"Idx", "序号"},      {"Name", "名称"},          {"StdMode", "分类"},   {"Shape", "无"},
               {"Weight", "重量"},   {"Anicount", "无"},        {"Source", "无"},      {"Reserved", "无"},
               {"Looks", "内观"},    {"DuraMax", "持久"},       {"Ac", "防御下限"},    {"Ac2", "防御上限"},
               {"Mac", "魔御下限"},  {"Mac2", "魔御上限"},      {"Dc", "攻击下限"},    {"Dc2", "攻击上限"},
               {"Mc", "魔法下限"},   {"Mc2", "魔法上限"},       {"Sc", "道术下限"},    {"Sc2", "道术上限"},
               {"Need", "特殊条件"}, {"NeedLevel", "需要等级"}, {"Price", "出售价格"}, {"Stock", "库存量"},
               {"Color", "颜色"},    {"OverLap", "是否叠加"},   {"HP", "血量提升"},    {"MP", "蓝量提升"},
               {"Job", "职业"}});
}

// Value1..Value11 and the insurance columns, as GOM and Blue title them.
void appendValueTitles(NamedList &list)
{
    // 13 entries, counted in both the GOM and the Blue total. GEE has the same kinds of titles
    // under Element names, so a changed wording here does not reach its list.
    appendEntries(list, {{"Value1", "暴击几率增加"},
                         {"Value2", "增加攻击伤害"},
                         {"Value3", "物理伤害减少"},
                         {"Value4", "魔法伤害减少"},
                         {"Value5", "忽视目标防御"},
                         {"Value6", "所有伤害反弹"},
                         {"Value7", "增加目标爆率"},
                         {"Value8", "人物体力增加"},
                         {"Value9", "人物魔力增加"},
                         {"Value10", "怒气恢复增加"},
                         {"Value11", "合击伤害增加"},
                         {"InsuranceGold", "投保金额"},
                         {"InsuranceCurrency", "投保类型"}});
}

} // namespace

NamedList gomItemTitles()
{
    NamedList list;
    // The head goes in before the values: 29 entries and then 13 make the 42 the header gives.
    appendCommonItemHead(list);
    appendValueTitles(list);
    return list;
}

NamedList geeItemTitles()
{
    NamedList list;
    appendCommonItemHead(list);
    // The unnumbered Element carries the title that Value1 has in the other lists, so the numbers
    // run one behind: Element1 matches Value2 and Element9 matches Value10. These 27 entries after
    // the shared 29 make 56.
    appendEntries(list, {{"Light", "发光特效"},         {"Horse", "骑马特效"},
                         {"Expand1", "放入条件"},       {"Element", "暴击几率增加"},
                         {"Element1", "增加攻击伤害"},  {"Element2", "物理伤害减少"},
                         {"Element3", "魔法伤害减少"},  {"Element4", "忽视目标防御"},
                         {"Element5", "所有伤害反弹"},  {"Element6", "增加目标暴率"},
                         {"Element7", "人物体力增加"},  {"Element8", "人物魔力增加"},
                         {"Element9", "怒气恢复增加"},  {"Element10", "合击攻击增加"},
                         {"Element11", "怪物暴率"},     {"Element12", "防暴几率"},
                         {"Element13", "防止麻痹"},     {"Element14", "防止护身"},
                         {"Element15", "防止复活"},     {"Element16", "防止全毒"},
                         {"Element17", "防止诱惑"},     {"Element18", "防止火墙"},
                         {"Element19", "防止冰冻"},     {"Element20", "防止蛛网"},
                         {"Element21", "致命一击几率"}, {"Element22", "致命一击伤害增加"},
                         {"Element23", "致命一击防御"}});
    return list;
}

NamedList blueItemTitles()
{
    NamedList list;
    // The shared head cannot serve here because the field names differ: three Class columns
    // replace Idx, upper bounds end in Max instead of 2 (AcMax for Ac2), and Color is NameColor. A
    // title changed in the shared head therefore has to be changed here by hand as well.
    appendEntries(
        list,
        {{"ClassID_1", "序号"}, {"ClassName", "序号名"}, {"ClassType", "类型"}, {"Name", "名称"},
         {"StdMode", "分类"},   {"Shape", "无"},         {"Weight", "重量"},    {"Anicount", "无"},
         {"Source", "无"},      {"Reserved", "无"},      {"Looks", "内观"},     {"DuraMax", "持久"},
         {"Ac", "防御下限"},    {"AcMax", "防御上限"},   {"Mac", "魔御下限"},   {"MacMax", "魔御上限"},
         {"Dc", "攻击下限"},    {"DcMax", "攻击上限"},   {"Mc", "魔法下限"},    {"McMax", "魔法上限"},
         {"Sc", "道术下限"},    {"ScMax", "道术上限"},   {"Need", "特殊条件"},  {"NeedLevel", "需要等级"},
         {"Price", "出售价格"}, {"Stock", "库存量"},     {"NameColor", "颜色"}, {"OverLap", "是否叠加"},
         {"HP", "血量提升"},    {"MP", "蓝量提升"},      {"Job", "职业"}});
    // The value titles sit between the 31 entries above and the 14 below, which gives 31 + 13 + 14
    // = 58.
    appendValueTitles(list);
    appendEntries(list, {{"IncDmg", "增伤"},
                         {"RebDmg", "反伤"},
                         {"DecAc", "物减"},
                         {"DecMac", "魔减"},
                         {"Palsy", "麻痹"},
                         {"BreakRevive", "破复活"},
                         {"BreakMagicShield", "破护身"},
                         {"BreakBubbleDefence", "破技能防"},
                         {"AntiPalsy", "抗麻痹"},
                         {"AntiRedPoison", "抗红毒"},
                         {"AntiGreenPoison", "抗绿毒"},
                         {"AntiAllDebuff", "抗负面BUFF"},
                         {"AttackFilterMask", "攻击偏好掩码"},
                         {"HitTrigger", "攻击触发"}});
    return list;
}

NamedList itemTitles(EngineType engine)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when an engine type is added.
    switch (engine) {
    case EngineType::Gee:
        return geeItemTitles();
    case EngineType::Blue:
        return blueItemTitles();
    case EngineType::Gom:
        break;
    }
    // Reached for Gom through its break, and also for a value outside the named enumerators, so
    // the function returns a usable list in every case.
    return gomItemTitles();
}

NamedList monsterTitles()
{
    NamedList list;
    // Field names are written in the mixed case shown, such as Lvl beside WALK_SPD. Only DC is
    // split into a lower and an upper title; AC, MAC, MC and SC have one entry each.
    appendEntries(list, {{"ClassID_1", "怪物序号"},
                         {"ClassName", "序号名"},
                         {"ClassType", "类型"},
                         {"Name", "怪物名称"},
                         {"Race", "攻击类型"},
                         {"RaceImg", "攻击图像"},
                         {"Appr", "怪物外观"},
                         {"Lvl", "怪物等级"},
                         {"Undead", "不死系"},
                         {"CoolEye", "反隐身"},
                         {"Exp", "经验值"},
                         {"HP", "生命值"},
                         {"MP", "魔法值"},
                         {"AC", "防御"},
                         {"MAC", "魔御"},
                         {"DC", "攻击下限"},
                         {"DCMAX", "攻击上限"},
                         {"MC", "魔法"},
                         {"SC", "道术"},
                         {"SPEED", "敏捷"},
                         {"HIT", "准确"},
                         {"WALK_SPD", "移动速度"},
                         {"WalkStep", "行走步伐"},
                         {"WalkWait", "行走等待"},
                         {"ATTACK_SPD", "攻击速度"},
                         {"Exploreltem", "是否可探索"}});
    return list;
}

NamedList skillTitles()
{
    NamedList list;
    // ClassID_1 and MagID share one title, so a title alone does not identify a field in this
    // list.
    appendEntries(list, {{"ClassID_1", "技能序号"},
                         {"ClassName", "序号名"},
                         {"ClassType", "类型"},
                         {"MagID", "技能序号"},
                         {"MagName", "技能名称"},
                         {"EffectType", "动作效果"},
                         {"Effect", "技能效果"},
                         {"Spell", "技能消耗"},
                         {"Power", "伤害下限"},
                         {"MaxPower", "伤害上限"},
                         {"DefSpell", "升级魔法值"},
                         {"DefPower", "升级伤害下限"},
                         {"DefMaxPower", "升级伤害上限"},
                         {"Job", "职业"}});
    // Each level adds two neighbouring entries, the required level and then the training. Level 1
    // gives NeedL1 with "1级等级" and L1Train with "1级熟练度"; the last pair is NeedL15 and L15Train.
    // The loop adds 30 entries to the 14 before it and the 7 after it, 51 in all, so another bound
    // changes the count in the header.
    for (int level = 1; level <= 15; ++level) {
        list.append(QStringLiteral("NeedL%1").arg(level), QStringLiteral("%1级等级").arg(level));
        list.append(QStringLiteral("L%1Train").arg(level), QStringLiteral("%1级熟练度").arg(level));
    }
    appendEntries(list, {{"Delay", "延迟"},
                         {"Descr", "备注"},
                         {"MaxTrainLv", "可修炼等级"},
                         {"CanUpgrade", "是否可升级"},
                         {"MaxUpgradeLv", "升级上限"},
                         {"Penetrate", "穿透类型"},
                         {"PenetrateRate", "透类几率"}});
    return list;
}

} // namespace vellora
