// An item's use condition: the condition kinds (Need), their plain reading, and the value NeedLevel with
// the kinds that pack two parts into it as high × 65536 + low.
#include "items/NeedConditions.h"

#include "common/Error.h"
#include "resources/Resources.h"

namespace vellora {

namespace {

// unpackNeedLevel, composeNeedLevel and the arrow step of packed kinds all share this base;
// splitting and joining only round-trip while they agree on it.
constexpr qint64 kPartBase = 65536;

// The kinds whose low part is a job index. composeNeedLevel uses this for its narrower check of
// the low part, so it must name the same kinds that needLevelLayout gives a NeedPart::Job row.
bool isJobKind(qint64 need)
{
    return need >= 10 && need <= 13;
}

// The kinds that pack two plain numbers. Keep this in step with the packed cases of
// needLevelLayout: a kind added only there would show two part rows, yet composeNeedLevel would
// refuse to join them.
bool isPairKind(qint64 need)
{
    return (need >= 40 && need <= 44) || (need >= 50 && need <= 53) || need == 81 || need == 82;
}

} // namespace

QList<NeedCondition> needConditions()
{
    QList<NeedCondition> out;
    const QString text = readResourceText(QStringLiteral("NEED"));
    // The split relies on CR LF line ends. Text with bare LF would stay in one piece and give at
    // most one entry, holding everything after the first "=".
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        const int equals = int(line.indexOf(u'='));
        // Lines without "=" are skipped silently, as are those whose left side is no integer. Only
        // the first "=" separates, so the text may contain more of them.
        if (equals < 0)
            continue;
        bool ok = false;
        const int code = line.left(equals).trimmed().toInt(&ok);
        if (ok)
            out.append({code, line.mid(equals + 1)});
    }
    return out;
}

ValueRange needValueRange()
{
    return {0, 2147483647};
}

bool needHoldsAmount(qint64 stdMode, qint64 aniCount)
{
    return stdMode == 49 && (aniCount == 0 || aniCount == 1);
}

// Every count but 0 gets the gold label, so ask needHoldsAmount first; it lets only 0 and 1
// through.
QString amountLabel(qint64 aniCount)
{
    return aniCount == 0 ? QStringLiteral("提取经验需要元宝:") : QStringLiteral("提取经验需要金币:");
}

NeedReading needReading(qint64 need, const QString &needText, const QString &needLevelText, qint64 stdMode,
                        qint64 aniCount)
{
    // This test has to come before the switch. Need is an amount here, and an amount of 5 would
    // otherwise read as the reputation condition of kind 5.
    if (needHoldsAmount(stdMode, aniCount))
        return {QStringLiteral("需"), needText,
                aniCount == 0 ? QStringLiteral("元宝提取经验") : QStringLiteral("金币提取经验")};
    auto withValue = [&](const QString &lead, const QString &unit) {
        return NeedReading{lead, needLevelText, unit};
    };
    // Used for kinds without a value and also for the packed ones, whose raw NeedLevel would
    // mislead: level 40 with job 1 is stored as 2621441.
    auto leadOnly = [](const QString &lead) { return NeedReading{lead, {}, {}}; };
    switch (need) {
    case 0:
        return withValue(QStringLiteral("佩带需"), QStringLiteral("级"));
    case 1:
        return withValue(QStringLiteral("佩带需"), QStringLiteral("点攻击力"));
    case 2:
        return withValue(QStringLiteral("佩带需"), QStringLiteral("点魔法力"));
    case 3:
        return withValue(QStringLiteral("佩带需"), QStringLiteral("点道术力"));
    case 4:
        return withValue(QStringLiteral("佩带需转生等级"), QStringLiteral("转"));
    case 5:
        return withValue(QStringLiteral("佩带需"), QStringLiteral("点声望"));
    case 6:
        return leadOnly(QStringLiteral("佩带需加入行会"));
    case 7:
        return leadOnly(QStringLiteral("佩带需成为沙巴克成员"));
    case 8:
        return leadOnly(QStringLiteral("佩带需成为会员"));
    case 10:
        return leadOnly(QStringLiteral("佩带需指定职业且指定等级(需计算字段)"));
    case 11:
        return leadOnly(QStringLiteral("佩带需指定职业及攻击力(需计算字段)"));
    case 12:
        return leadOnly(QStringLiteral("佩带需指定职业且魔法力(需计算字段)"));
    case 13:
        return leadOnly(QStringLiteral("佩带需指定职业且道术力(需计算字段)"));
    case 14:
        return withValue(QStringLiteral("佩带需等于"), QStringLiteral("级"));
    case 40:
        return leadOnly(QStringLiteral("佩带需指定转生等级且指定等级(需计算字段)"));
    case 41:
        return leadOnly(QStringLiteral("佩带需指定转生等级且指定攻击力(需计算字段)"));
    case 42:
        return leadOnly(QStringLiteral("佩带需指定转生等级且指定魔法力(需计算字段)"));
    case 43:
        return leadOnly(QStringLiteral("佩带需指定转生等级且指定道术力(需计算字段)"));
    case 44:
        return leadOnly(QStringLiteral("佩带需指定转生等级且指定声望(需计算字段)"));
    case 50:
        return leadOnly(QStringLiteral("佩带需指定等级且指定声望(需计算字段)"));
    case 51:
        return leadOnly(QStringLiteral("佩带需指定攻击力且指定声望(需计算字段)"));
    case 52:
        return leadOnly(QStringLiteral("佩带需指定魔法力且指定声望(需计算字段)"));
    case 53:
        return leadOnly(QStringLiteral("佩带需指定道术力且指定声望(需计算字段)"));
    case 60:
        return leadOnly(QStringLiteral("佩带需成为行会掌门"));
    case 70:
        return leadOnly(QStringLiteral("佩带需成为沙城城主"));
    case 81:
        return leadOnly(QStringLiteral("佩带需指定类型会员,且会员等级满足(需计算字段)"));
    case 82:
        return leadOnly(QStringLiteral("佩带需指定或大于类型会员，且会员等级满足,字段设置(需计算字段)"));
    case 101:
        return withValue(QStringLiteral("计时物品"), QStringLiteral("分钟后消失"));
    default:
        break;
    }
    // A kind this list does not know reads as none; nothing of an earlier reading is left standing.
    return leadOnly(QStringLiteral("无"));
}

NeedLevelParts unpackNeedLevel(qint64 value)
{
    NeedLevelParts parts;
    // Taking the low part off first makes the division below exact. 131075 gives low 3 and high 2;
    // -65537 gives low -1 and high -1, and high × 65536 + low restores the value in both cases.
    parts.low = value % kPartBase; // C++ keeps the sign of the value, as the server does
    parts.high = (value - parts.low) / kPartBase;
    return parts;
}

NeedLevelLayout needLevelLayout(qint64 need, bool amountInNeed)
{
    const QString plain = QStringLiteral("NeedLevel：");
    NeedLevelLayout layout;
    layout.valueLabel = plain;
    // The kind is ignored for such an item, because Need holds an amount that could equal any
    // kind's code. The layout leaves with the plain label, step 1 and no part rows.
    if (amountInNeed)
        return layout;
    // Both helpers fill the one `layout` above and return a copy of it, so each case should call
    // just one of them.
    auto single = [&](const QString &label, int step) {
        layout.valueLabel = label;
        layout.step = step;
        return layout;
    };
    auto packed = [&](const QString &row2, NeedPart part2, const QString &row3, NeedPart part3) {
        // A step of 65536 moves the high part by one and leaves the low part alone: 65537 becomes
        // 131073, so high goes from 1 to 2 while low stays 1. The value row keeps its plain label.
        layout.step = int(kPartBase);
        layout.parts = {{row2, part2}, {row3, part3}};
        return layout;
    };
    const QString level = QStringLiteral("人物等级等于或大于:");
    const QString attack = QStringLiteral("人物攻击等于或大于:");
    const QString magic = QStringLiteral("人物魔法等于或大于:");
    const QString taoism = QStringLiteral("人物道术等于或大于:");
    const QString reputation = QStringLiteral("人物声望等于或大于:");
    const QString job = QStringLiteral("职业:");
    const QString rebirth = QStringLiteral("人物转生等级:");
    const QString memberLevel = QStringLiteral("会员等级大于等于");
    switch (need) {
    case 0:
        return single(level, 1);
    case 1:
        return single(attack, 1);
    case 2:
        return single(magic, 1);
    case 3:
        return single(taoism, 1);
    case 4:
        return single(QStringLiteral("人物转生等级等于或大于:"), 1);
    case 5:
        return single(reputation, 1);
    case 6:
        return single(QStringLiteral("人物需有行会[无需更改]:"), 0);
    case 7:
        return single(QStringLiteral("人物需为沙成员[无需更改]:"), 0);
    case 8:
        return single(QStringLiteral("人物需为会员[无需更改]:"), 0);
    case 10:
        // The row order is for display only; the NeedPart beside each label decides which half of
        // the value the row stands for.
        return packed(level, NeedPart::High, job, NeedPart::Job);
    case 11:
        return packed(attack, NeedPart::High, job, NeedPart::Job);
    case 12:
        return packed(magic, NeedPart::High, job, NeedPart::Job);
    case 13:
        return packed(taoism, NeedPart::High, job, NeedPart::Job);
    case 14:
        return single(QStringLiteral("人物等级等于:"), 1);
    case 40:
        return packed(level, NeedPart::High, rebirth, NeedPart::Low);
    case 41:
        return packed(attack, NeedPart::High, rebirth, NeedPart::Low);
    case 42:
        return packed(magic, NeedPart::High, rebirth, NeedPart::Low);
    case 43:
        return packed(taoism, NeedPart::High, rebirth, NeedPart::Low);
    case 44:
        return packed(reputation, NeedPart::High, rebirth, NeedPart::Low);
    case 50:
        return packed(level, NeedPart::High, reputation, NeedPart::Low);
    case 51:
        return packed(attack, NeedPart::High, reputation, NeedPart::Low);
    case 52:
        return packed(magic, NeedPart::High, reputation, NeedPart::Low);
    case 53:
        return packed(taoism, NeedPart::High, reputation, NeedPart::Low);
    // The member type is the low part and the member level the high part, as the item description
    // and the server read them; the rows keep their order on screen.
    case 81:
        return packed(QStringLiteral("人物会员类型等于:"), NeedPart::Low, memberLevel, NeedPart::High);
    case 82:
        return packed(QStringLiteral("人物会员类型等于或大于:"), NeedPart::Low, memberLevel, NeedPart::High);
    case 60:
        return single(QStringLiteral("人物为行会掌门员[无需更改]:"), 0);
    case 70:
        return single(QStringLiteral("人物为沙城主[无需更改]:"), 0);
    case 101:
        return single(QStringLiteral("计时物品(单位:分):"), 1);
    default:
        break;
    }
    return layout;
}

// The position in this list is the job index stored in the low part, so the order must not change.
// The bounds 0 to 2 are written out again in composeNeedLevel and needPartText and have to follow
// if a job is added.
QStringList jobNames()
{
    return {QStringLiteral("战士"), QStringLiteral("法师"), QStringLiteral("道士")};
}

qint64 composeNeedLevel(qint64 need, qint64 high, qint64 low, const ValueRange &range)
{
    if (!isJobKind(need) && !isPairKind(need))
        throw Error(QStringLiteral("特殊条件%1的NeedLevel不是组合值").arg(need));
    // Tested before the general low limit, so that a job of 3 is refused with the job names in the
    // message instead of passing as an ordinary low part.
    if (isJobKind(need) && (low < 0 || low > 2))
        throw Error(QStringLiteral("职业%1不在0～2之内（0 战士，1 法师，2 道士）").arg(low));
    // A low part of 65536 or more would spill into the high part: high 0 with low 65536 would
    // unpack as high 1, low 0.
    if (low < 0 || low >= kPartBase)
        throw Error(QStringLiteral("低位%1不在0～65535之内").arg(low));
    // A coarse limit that keeps the product small before it is formed. For the default range it is
    // 2147483647 / 65536 + 1 = 32768, one more than can fit; high 32768 gives at least 2147483648
    // and is left to the range check on the sum.
    if (high < 0 || high > range.max / kPartBase + 1)
        throw Error(QStringLiteral("高位%1超出范围（NeedLevel须在%2之内）").arg(high).arg(range.text()));
    const qint64 value = high * kPartBase + low;
    if (!range.contains(value))
        throw Error(QStringLiteral("组合值%1超出范围（%2）").arg(value).arg(range.text()));
    return value;
}

QString needPartText(NeedPart part, qint64 value)
{
    // The bounds test guards at(). A stored low part can be any number, even negative, and one
    // that names no job is shown as its digits.
    if (part == NeedPart::Job && value >= 0 && value <= 2)
        return jobNames().at(int(value));
    return QString::number(value);
}

} // namespace vellora
