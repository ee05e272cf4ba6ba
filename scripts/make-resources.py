#!/usr/bin/env python3
# Writes the embedded text resources under resources/: item categories, table layouts, per-kind item titles.
#
# The files under resources/ are what ships; this script is their readable source. Run it from anywhere:
#   python3 scripts/make-resources.py
# and compare with `git diff --stat resources/` (no change expected unless a text was edited here).
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
CRLF = "\r\n"


def write(relpath, text, encoding):
    path = os.path.join(ROOT, relpath)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = text.encode(encoding)
    if encoding == "utf-16-le":
        data = b"\xff\xfe" + data  # the layouts carry a byte-order mark
    with open(path, "wb") as f:
        f.write(data)


def lines_text(lines):
    # Every line, the last one too, ends with CR LF: the convention of the server's text files.
    return "".join(line + CRLF for line in lines)


# ---------------------------------------------------------------------------------------------
# Item categories: caption=filter expression, in the order of the category check boxes, except
# that 十二生肖Gee stands before 十二生肖Gom. Reserved categories have an empty expression.

def category_lines(mount_expression):
    equipment = [
        ("武器", "Stdmode=5 or Stdmode=6"),
        ("头盔", "Stdmode=15"),
        ("斗笠面巾", "Stdmode=16"),
        ("男衣服", "Stdmode=10"),
        ("女衣服", "Stdmode=11"),
        ("勋章蜡烛", "Stdmode=30 or Stdmode=29"),
        ("项链", "Stdmode=19 or Stdmode=20 or Stdmode=21"),
        ("手镯", "Stdmode=24 or Stdmode=26"),
        ("戒指", "Stdmode=22 or Stdmode=23"),
        ("腰带", "Stdmode=54 or Stdmode=64"),
        ("靴子", "Stdmode=52 or Stdmode=62"),
        ("宝石", "Stdmode=63 or Stdmode=53 or Stdmode=7 or Stdmode=46"),
        ("马牌", mount_expression),
        ("盾牌", "Stdmode=48 or Stdmode=12"),
        ("军鼓", "Stdmode=65"),
        ("毒符", "Stdmode=25  or Stdmode=51"),  # two blanks, as the servers ship it
        ("翅膀", "Stdmode=29"),
        ("称号", "Stdmode=70 or Stdmode=71 or Stdmode=72 or Stdmode=73 or Stdmode=74"),
        ("气血石", "(Stdmode=7 and Shape>=1 and Shape<=3) or (Stdmode=53 and Anicount>=1 and Anicount<=3 )"),
        ("灵玉", "Stdmode=90"),
    ] + [("预留%d" % n, "") for n in range(1, 5)]
    triggers = [
        ("双击触发", "Stdmode=31 or Stdmode=2"),
        ("普通药品", "Stdmode=0 and Shape=0"),
        ("快速药品", "Stdmode=0 and Shape=1"),
        ("卷轴", "Stdmode=3 or Stdmode=2"),
        ("技能书", "Stdmode=4"),
        ("食物", "Stdmode=1"),
        ("镶嵌宝石", "Stdmode=55 or Stdmode=56 or Stdmode=57 or Stdmode=58 or Stdmode=59 or Stdmode=46"),
        ("杂物", "Stdmode=1 or Stdmode=41 or Stdmode=42 or Stdmode=43 or Stdmode=44 or Stdmode=45"),
        ("聚灵珠", "Stdmode=49"),
    ] + [("预留%d" % n, "") for n in range(102, 108)]
    fashion = [
        ("时装武器", "Stdmode=68 or Stdmode=69"),
        ("时装男", "Stdmode=66"),
        ("时装女", "Stdmode=67"),
        ("时装头盔", "Stdmode=78"),
        ("时装勋章", "Stdmode=83"),
        ("时装项链", "Stdmode=75 or Stdmode=76 or Stdmode=77"),
        ("时装手镯", "Stdmode=79 or Stdmode=80"),
        ("时装戒指", "Stdmode=81 or Stdmode=82"),
        ("时装腰带", "Stdmode=84 or Stdmode=85"),
        ("时装靴子", "Stdmode=86 or Stdmode=87"),
        ("时装宝石", "Stdmode=88 or Stdmode=89"),
    ] + [("预留%d" % n, "") for n in range(200, 205)] + [
        ("十二生肖Gee", "StdMode=22 and Overlap>=4 and Overlap <=7 and Expand1 >= 1 and Expand1 <= 13"),
        ("十二生肖Gom", " or ".join("Stdmode=%d" % n for n in range(100, 112))),
        ("首饰盒Gee", "(Stdmode=15 or Stdmode=19 or Stdmode=20 or Stdmode=21 or Stdmode=24 or Stdmode=26 "
                    "or Stdmode=22 or Stdmode=23) and (Overlap >=1 and Overlap <=7) and "
                    "(Expand1 >= 0 and Expand1 <= 7)"),
    ] + [("预留%d" % n, "") for n in range(206, 209)]
    lines = ["%s=%s" % pair for pair in equipment + triggers + fashion]
    assert len(lines) == 61
    return lines


GOM_MOUNT = "Stdmode=28 or Stdmode=29 or Stdmode=78"
GEE_MOUNT = "Stdmode=28"


# ---------------------------------------------------------------------------------------------
# Table layouts: flag,column,type word,length. A column named in `texts` is 文本型 with its text length;
# every other column has length 0 and the type of the servers' Paradox tables: 长整型 (Long) for the
# values that outgrow a short (item numbers, looks, durability, packed level conditions, prices, stock,
# colours, stack sizes, insurance; experience, delays and training points), 浮点型 (an 8-byte Number)
# for a monster's HP, 短整型 (Short) for everything else.

FLOAT = "浮点型"
LONG = "长整型"
SHORT = "短整型"
TEXT = "文本型"

LONG_COLUMNS = {"idx", "looks", "duramax", "needlevel", "price", "stock", "color", "overlap", "insurancegold",
                "insurancecurrency", "exp", "delay"}


def number_word(table, name):
    lower = name.lower()
    if table == "MONSTER" and lower == "hp":
        return FLOAT
    if lower in LONG_COLUMNS or (lower.startswith("l") and lower.endswith("train")):
        return LONG
    return SHORT


def layout_lines(flag, table, columns, texts):
    out = []
    for name in columns:
        if name in texts:
            out.append("%s,%s,%s,%d" % (flag, name, TEXT, texts[name]))
        else:
            out.append("%s,%s,%s,0" % (flag, name, number_word(table, name)))
    return out


ITEM_HEAD = ["Idx", "Name", "StdMode", "Shape", "Weight", "Anicount", "Source", "Reserved", "Looks", "DuraMax"]
ITEM_MID = ["Need", "NeedLevel", "Price", "Stock", "Color", "OverLap", "HP", "MP"]

GOM_ITEM_COLUMNS = (ITEM_HEAD + ["Ac", "AC2", "Mac", "Mac2", "Dc", "Dc2", "Mc", "Mc2", "Sc", "Sc2"] + ITEM_MID
                    + ["Job"] + ["Value%d" % n for n in range(1, 31)] + ["InsuranceGold", "InsuranceCurrency"])
GEE_ITEM_COLUMNS = (ITEM_HEAD + ["Ac", "Ac2", "Mac", "Mac2", "Dc", "Dc2", "Mc", "Mc2", "Sc", "Sc2"] + ITEM_MID
                    + ["Light", "Horse"] + ["Expand%d" % n for n in range(1, 6)]
                    + ["Element"] + ["Element%d" % n for n in range(1, 24)]
                    + ["InsuranceCurrency", "InsuranceGold"])

MONSTER_HEAD = ["Name", "Race", "RaceImg", "Appr", "Lvl", "Undead", "CoolEye", "Exp", "HP", "MP"]
MONSTER_TAIL = ["MAC", "DC", "DCMAX", "MC", "SC", "SPEED", "HIT", "WALK_SPD", "WalkStep", "WalkWait", "ATTACK_SPD"]
GOM_MONSTER_COLUMNS = MONSTER_HEAD + ["AC"] + MONSTER_TAIL
GEE_MONSTER_COLUMNS = MONSTER_HEAD + ["Ac"] + MONSTER_TAIL + ["AttackState", "AttackSource", "Exploreltem"]

MAGIC_HEAD = ["MagID", "MagName", "EffectType", "Effect", "Spell", "Power", "MaxPower", "DefSpell", "DefPower",
              "DefMaxPower", "Job"]
MAGIC_LEVELS = [name for n in range(1, 16) for name in ("NeedL%d" % n, "L%dTrain" % n)]
GOM_MAGIC_COLUMNS = MAGIC_HEAD + MAGIC_LEVELS + ["MaxTrainLv", "Delay", "Descr"]
GEE_MAGIC_COLUMNS = MAGIC_HEAD + MAGIC_LEVELS + ["Delay", "Descr", "MaxTrainLv", "CanUpgrade", "MaxUpgradeLv"]

assert len(GOM_ITEM_COLUMNS) == 61 and len(GEE_ITEM_COLUMNS) == 61
assert len(GOM_MONSTER_COLUMNS) == 22 and len(GEE_MONSTER_COLUMNS) == 25
assert len(GOM_MAGIC_COLUMNS) == 44 and len(GEE_MAGIC_COLUMNS) == 46


def layouts():
    gom = {
        "STDITEMS": layout_lines("False", "STDITEMS", GOM_ITEM_COLUMNS, {"Name": 30}),
        "MONSTER": layout_lines("False", "MONSTER", GOM_MONSTER_COLUMNS, {"Name": 30}),
        "MAGIC": layout_lines("False", "MAGIC", GOM_MAGIC_COLUMNS, {"MagName": 30, "Descr": 15}),
    }
    gee = {
        "STDITEMS": layout_lines("FALSE", "STDITEMS", GEE_ITEM_COLUMNS, {"Name": 30}),
        "MONSTER": layout_lines("FALSE", "MONSTER", GEE_MONSTER_COLUMNS, {"Name": 30}),
        "MAGIC": layout_lines("FALSE", "MAGIC", GEE_MAGIC_COLUMNS, {"MagName": 30, "Descr": 30}),
    }
    # The LZ layouts are the GOM ones.
    return {"GOM": gom, "GEE": gee, "LZ": gom}


# ---------------------------------------------------------------------------------------------
# Per-kind item titles: one line per StdMode 0..111, "kind=" then field=title entries joined by ",".

VALUE_TITLES = ["暴击几率增加", "增加攻击伤害", "物理伤害减少", "魔法伤害减少", "忽视目标防御", "所有伤害反弹",
                "增加目标爆率", "人物体力增加", "人物魔力增加", "怒气恢复增加", "合击伤害增加"]
ELEMENT_TITLES = ["暴击几率增加", "增加攻击伤害", "物理伤害减少", "魔法伤害减少", "忽视目标防御", "所有伤害反弹",
                  "增加目标暴率", "人物体力增加", "人物魔力增加", "怒气恢复增加", "合击攻击增加", "怪物暴率",
                  "防暴几率", "防止麻痹", "防止护身", "防止复活", "防止全毒", "防止诱惑", "防止火墙", "防止冰冻",
                  "防止蛛网", "致命一击几率", "致命一击伤害增加", "致命一击防御"]
BLUE_EXTRA = [("IncDmg", "增伤"), ("RebDmg", "反伤"), ("DecAc", "物减"), ("DecMac", "魔减"), ("Palsy", "麻痹"),
              ("BreakRevive", "破复活"), ("BreakMagicShield", "破护身"), ("BreakBubbleDefence", "破技能防"),
              ("AntiPalsy", "抗麻痹"), ("AntiRedPoison", "抗红毒"), ("AntiGreenPoison", "抗绿毒"),
              ("AntiAllDebuff", "抗负面BUFF"), ("AttackFilterMask", "攻击偏好掩码"), ("HitTrigger", "攻击触发")]

CONSTANT = {
    "Idx": "序号", "Name": "名称", "StdMode": "分类", "Weight": "重量", "Looks": "内观", "Need": "特殊条件",
    "NeedLevel": "需要等级", "Price": "出售价格", "Stock": "库存量", "Color": "颜色", "NameColor": "颜色",
    "HP": "血量提升", "MP": "蓝量提升", "Job": "职业", "Light": "发光特效", "Horse": "骑马特效",
    "InsuranceGold": "投保金额", "InsuranceCurrency": "保金类型", "Expand1": "首饰盒与生肖放入条件",
}
CONSTANT.update({"Value%d" % (i + 1): t for i, t in enumerate(VALUE_TITLES)})
CONSTANT.update({("Element%d" % i if i else "Element"): t for i, t in enumerate(ELEMENT_TITLES)})
CONSTANT.update(dict(BLUE_EXTRA))

ATTACK = {"Dc": "攻击下限", "Dc2": "攻击上限", "Mc": "魔法下限", "Mc2": "魔法上限", "Sc": "道术下限", "Sc2": "道术上限"}
DEFENCE = {"Ac": "防御下限", "Ac2": "防御上限", "Mac": "魔御下限", "Mac2": "魔御上限"}


def kinds(*groups):
    out = []
    for s in groups:
        out.extend(range(s[0], s[1] + 1) if isinstance(s, tuple) else [s])
    return out


def row(*parts, **titles):
    d = {}
    for p in parts:
        d.update(p)
    d.update(titles)
    return d


# The varying titles per kind, under the GOM field names; fields not named are 无.
BASE_ROWS = [
    (kinds(0), row(Shape="药物类型", Anicount="解包编号", DuraMax="持久", Ac="血量", Ac2="血量倍数",
                   Mac="蓝量", Mac2="蓝量倍数", OverLap="是否叠加")),
    (kinds(1, 25, (33, 39), (43, 47), 50, 52, (55, 61), 70, 72, 73, 75, 76, 79, 81, 83, 85, 87, 89, 90, 92, 94,
           95, 97, 99), row(DuraMax="持久")),
    (kinds(2), row(Shape="触发类型", Anicount="触发序号", DuraMax="持久", OverLap="是否叠加")),
    (kinds(3), row(Shape="触发分类", DuraMax="持久", Ac="血量", Ac2="攻击速度", Mac="蓝量", Mac2="有效时间",
                   Dc="攻击", Mc="魔法", Sc="道术", OverLap="是否叠加")),
    (kinds(4), row(Shape="职业", DuraMax="持久")),
    (kinds(5, 6, 68), row(ATTACK, Shape="装配外观", Anicount="隐藏属性", Source="神圣", Reserved="特殊属性",
                          DuraMax="持久", Ac="幸运", Ac2="准确", Mac="诅咒", Mac2="攻速")),
    (kinds(7), row(DEFENCE, ATTACK, Shape="血石类型", DuraMax="恢复值")),
    (kinds(8, 9, 12, 16, 17, 18, 29, 31, 48), row(Anicount="触发序号", DuraMax="持久")),
    (kinds(10, 11, 65, 66), row(DEFENCE, ATTACK, Shape="衣服外观", Anicount="翅膀", Reserved="特殊属性",
                                DuraMax="持久")),
    (kinds(13, 14), row(Shape="触发类型", Anicount="触发序号", DuraMax="持久")),
    (kinds(15, 22, 26, 27, 53, 54), row(DEFENCE, ATTACK, Shape="隐藏属性", Anicount="附加属性",
                                        Reserved="特殊属性", DuraMax="持久")),
    (kinds(19), row(ATTACK, Shape="隐藏属性", Anicount="附加属性", Reserved="特殊属性", DuraMax="持久",
                    Ac2="魔法躲避", Mac="诅咒", Mac2="幸运")),
    (kinds(20, 24), row(ATTACK, Shape="隐藏属性", Anicount="附加属性", Reserved="特殊属性", DuraMax="持久",
                        Ac2="准确", Mac2="敏捷")),
    (kinds(21), row(ATTACK, Shape="隐藏属性", Anicount="附加属性", Reserved="特殊属性", DuraMax="持久",
                    Ac="攻击速度+", Ac2="体力恢复", Mac="攻击速度-", Mac2="魔法恢复")),
    (kinds(23), row(ATTACK, Shape="隐藏属性", Anicount="附加属性", Reserved="特殊属性", DuraMax="持久",
                    Ac2="中毒躲避+", Mac2="中毒恢复+")),
    (kinds(28, 62, 63, 64), row(DEFENCE, ATTACK, Shape="隐藏属性", Anicount="负重", Reserved="特殊属性",
                                DuraMax="持久")),
    (kinds(30), row(DEFENCE, ATTACK, Shape="勋章翅膀", Anicount="隐藏属性", Source="是否掉持久",
                    Reserved="特殊属性", DuraMax="持久")),
    (kinds(32), row(Shape="触发属性", Anicount="触发序号", DuraMax="持久")),
    (kinds(40, 41, 42, 71, 74, 77, 78, 80, 82, 84, 86, 88, 91, 93, 96, 98), row(DuraMax="持久", OverLap="是否叠加")),
    (kinds(49), row(Shape="经验倍数", Anicount="提取货币", Source="是否触发", Reserved="是否计时",
                    DuraMax="最大经验", Ac="限制等级")),
    (kinds(51), row(DEFENCE, ATTACK, DuraMax="持久")),
    (kinds(67), row(DEFENCE, ATTACK, Shape="装配外观", Anicount="隐藏属性", Source="神圣", Reserved="特殊属性",
                    DuraMax="持久")),
    (kinds(69), row(ATTACK, DuraMax="持久", Ac="幸运", Ac2="准确", Mac="诅咒", Mac2="攻速", OverLap="是否叠加")),
    (kinds((100, 111)), row(DEFENCE, ATTACK, Reserved="特殊属性", DuraMax="持久")),
]

# GEE lines that differ from the rows above. Three titles end in a blank on purpose: the GEE
# servers ship them so, and the title parser drops it.
TITLE_IMAGE = {"Anicount": "是否叠加属性", "Reserved": "显示方式", "Looks": "称号图片", "DuraMax": "持久"}
GEE_ROWS = [
    (kinds(23), row(ATTACK, Shape="隐藏属性", Anicount="附加属性", Reserved="特殊属性", DuraMax="持久",
                    Ac="攻击速度+", Mac="中毒躲避+", Mac2="中毒恢复+")),
    (kinds(70), row(TITLE_IMAGE, ATTACK, Ac2="魔法躲避", Mac="诅咒", Mac2="幸运")),
    (kinds(71), row(TITLE_IMAGE, ATTACK, Ac2="准确", Mac2="敏捷", OverLap="是否叠加")),
    (kinds(72), row(TITLE_IMAGE, ATTACK, Ac="攻击速度+", Ac2="体力恢复", Mac="攻击速度- ", Mac2="魔法恢复")),
    (kinds(73), row(TITLE_IMAGE, DEFENCE, ATTACK)),
    (kinds(74), row(TITLE_IMAGE, ATTACK, Ac="攻击速度 ", Ac2="毒物躲避 ", Mac2="中毒恢复", OverLap="是否叠加")),
    (kinds(75), row(ATTACK, DuraMax="持久", Ac2="魔法躲避", Mac="诅咒", Mac2="幸运")),
    (kinds(76), row(ATTACK, DuraMax="持久", Ac2="准确", Mac2="敏捷")),
    (kinds(77), row(ATTACK, DuraMax="持久", Ac="攻击速度+", Ac2="体力恢复", Mac="攻击速度-", Mac2="魔法恢复",
                    OverLap="是否叠加")),
    (kinds(78, 80, 84, 86, 88), row(DEFENCE, ATTACK, DuraMax="持久", OverLap="是否叠加")),
    (kinds(79), row(ATTACK, DuraMax="持久", Ac="攻击速度+", Mac="中毒躲避+", Mac2="中毒恢复+")),
    (kinds(81, 83, 85, 87, 89), row(DEFENCE, ATTACK, DuraMax="持久")),
    (kinds(82), row(ATTACK, DuraMax="持久", Ac="攻击速度+", Mac="中毒躲避+", Mac2="中毒恢复+", OverLap="是否叠加")),
]

VARYING = ["Shape", "Anicount", "Source", "Reserved", "DuraMax", "Ac", "Ac2", "Mac", "Mac2", "Dc", "Dc2", "Mc",
           "Mc2", "Sc", "Sc2", "OverLap"]
BLUE_NAMES = {"Ac2": "AcMax", "Mac2": "MAcMax", "Dc2": "DcMax", "Mc2": "McMax", "Sc2": "ScMax"}
GOM_NAMES = {blue: gom for gom, blue in BLUE_NAMES.items()}

ITEM_TITLE_HEAD = ["Idx", "Name", "StdMode", "Shape", "Weight", "Anicount", "Source", "Reserved", "Looks",
                   "DuraMax", "Ac", "Ac2", "Mac", "Mac2", "Dc", "Dc2", "Mc", "Mc2", "Sc", "Sc2", "Need", "NeedLevel",
                   "Price", "Stock"]
VALUES = ["Value%d" % n for n in range(1, 12)]
GOM_TITLE_FIELDS = (ITEM_TITLE_HEAD + ["Color", "OverLap", "HP", "MP", "Job", "Light", "Horse"] + VALUES
                    + ["InsuranceGold", "InsuranceCurrency"])
GEE_TITLE_FIELDS = (ITEM_TITLE_HEAD + ["Color", "OverLap", "HP", "MP", "Job", "Light", "Horse", "Expand1"] + VALUES
                    + ["Element"] + ["Element%d" % n for n in range(1, 24)] + ["InsuranceGold", "InsuranceCurrency"])
BLUE_TITLE_FIELDS = ([BLUE_NAMES.get(f, f) for f in ITEM_TITLE_HEAD] + ["NameColor", "OverLap"]
                     + [name for name, _ in BLUE_EXTRA] + ["HP", "MP", "Job", "Light", "Horse"] + VALUES
                     + ["InsuranceGold", "InsuranceCurrency"])
assert (len(GOM_TITLE_FIELDS), len(GEE_TITLE_FIELDS), len(BLUE_TITLE_FIELDS)) == (44, 69, 58)


def rows_by_kind(rows):
    table = {}
    for kind_list, titles in rows:
        for kind in kind_list:
            assert kind not in table, kind
            assert set(titles) <= set(VARYING) | {"Looks"}, titles
            table[kind] = titles
    return table


def title_lines(fields, engine):
    base = rows_by_kind(BASE_ROWS)
    assert sorted(base) == list(range(112))
    if engine == "GEE":
        base.update(rows_by_kind(GEE_ROWS))
    lines = []
    for kind in range(112):
        varying = base[kind]
        entries = []
        for field in fields:
            # Blue keeps the GOM titles under its own names for the upper bounds.
            gom_name = GOM_NAMES.get(field, field)
            if gom_name in VARYING or (engine == "GEE" and field == "Looks"):
                title = varying.get(gom_name, "内观" if field == "Looks" else "无")
            else:
                title = CONSTANT[field]
            entries.append("%s=%s" % (field, title))
        lines.append("%d=%s" % (kind, ",".join(entries)))
    return lines


def main():
    write("categories/STDMODE_GOM", lines_text(category_lines(GOM_MOUNT)), "gbk")
    write("categories/STDMODE_GEE", lines_text(category_lines(GEE_MOUNT)), "gbk")
    write("categories/STDMODE_BLUE", lines_text(category_lines(GOM_MOUNT)), "gbk")
    for family, tables in layouts().items():
        for table, lines in tables.items():
            write("layouts/%s_%s_FIELDS" % (family, table), lines_text(lines), "utf-16-le")
    write("titles/STDITEM_GOM", lines_text(title_lines(GOM_TITLE_FIELDS, "GOM")), "gbk")
    write("titles/STDITEM_GEE", lines_text(title_lines(GEE_TITLE_FIELDS, "GEE")), "gbk")
    write("titles/STDITEM_BLUE", lines_text(title_lines(BLUE_TITLE_FIELDS, "BLUE")), "gbk")


if __name__ == "__main__":
    main()
