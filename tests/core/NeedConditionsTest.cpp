// Condition kinds, their reading, and packing NeedLevel as high × 65536 + low per kind.
#include "items/NeedConditions.h"

#include "common/Error.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

using namespace vellora;

namespace {

TEST(NeedConditions, ResourceIsGbkWithCrLfAndListsEveryKind)
{
    const QByteArray bytes = resourceBytes(QStringLiteral("NEED"));
    EXPECT_TRUE(bytes.startsWith(QByteArray("0=\xC5\xE5\xB4\xF8")));         // "0=佩带" in GBK
    EXPECT_TRUE(bytes.endsWith("101=\xBC\xC6\xCA\xB1\xCE\xEF\xC6\xB7\r\n")); // "101=计时物品"
    // Together with the ending checked above, 23 line breaks mean 23 closed lines, one for each
    // condition expected below.
    EXPECT_EQ(bytes.count("\r\n"), 23);
    const QList<NeedCondition> conditions = needConditions();
    ASSERT_EQ(conditions.size(), 23);
    // Codes have gaps, so a condition's place in the list is not its code: index 9 holds 10 and
    // index 21 holds 82.
    EXPECT_EQ(conditions[9].code, 10);
    EXPECT_EQ(conditions[9].text, QStringLiteral("佩带时需指定职业且大于或等于指定等级"));
    EXPECT_EQ(conditions[21].code, 82);
    EXPECT_EQ(conditions[21].text, QStringLiteral("佩带时需指定或大于类型会员，及大于或等于指定会员等级"));
}

struct ReadingCase
{
    qint64 need, stdMode, aniCount;
    const char *lead, *value, *unit;
};

TEST(NeedConditions, Readings)
{
    // With stdMode 49 and aniCount 0 or 1, Need is an amount, so 40 reads as 40 of a currency and
    // not as kind 40; aniCount 2 brings back the ordinary reading. Kind 99 gives 无 with no value
    // or unit.
    const ReadingCase cases[] = {
        {0, 5, 0, "佩带需", "22", "级"},
        {4, 5, 0, "佩带需转生等级", "22", "转"},
        {6, 5, 0, "佩带需加入行会", "", ""},
        {40, 5, 0, "佩带需指定转生等级且指定等级(需计算字段)", "", ""},
        {101, 5, 0, "计时物品", "22", "分钟后消失"},
        {99, 5, 0, "无", "", ""},
        {40, 49, 0, "需", "40", "元宝提取经验"},
        {40, 49, 1, "需", "40", "金币提取经验"},
        {0, 49, 2, "佩带需", "22", "级"},
    };
    for (const ReadingCase &c : cases) {
        // The level is 22 in every case, so the value shows which field was read: 22 comes from
        // NeedLevel, 40 from Need.
        const NeedReading reading =
            needReading(c.need, QString::number(c.need), QStringLiteral("22"), c.stdMode, c.aniCount);
        EXPECT_EQ(reading.lead, QString::fromUtf8(c.lead)) << c.need << " " << c.stdMode;
        EXPECT_EQ(reading.value, QString::fromUtf8(c.value)) << c.need;
        EXPECT_EQ(reading.unit, QString::fromUtf8(c.unit)) << c.need;
    }
}

struct PackCase
{
    qint64 value, high, low;
};

TEST(NeedConditions, UnpackKeepsTheSignInTheLowPart)
{
    // The parts follow division toward zero: -1 gives 0 and -1, -65537 gives -1 and -1, so high ×
    // 65536 + low still restores the number. A shift and mask would turn -1 into -1 and 65535.
    const PackCase cases[] = {
        {2949122, 45, 2}, {131073, 2, 1}, {196610, 3, 2},   {65535, 0, 65535},          {65536, 1, 0},
        {0, 0, 0},        {-1, 0, -1},    {-65537, -1, -1}, {2147483647, 32767, 65535},
    };
    for (const PackCase &c : cases) {
        const NeedLevelParts parts = unpackNeedLevel(c.value);
        EXPECT_EQ(parts.high, c.high) << c.value;
        EXPECT_EQ(parts.low, c.low) << c.value;
    }
}

struct ComposeCase
{
    qint64 need, high, low;
    // -1 is free as a marker because negative parts are refused, so no accepted pair packs to a
    // negative number.
    qint64 expected; // -1: refused
};

TEST(NeedConditions, ComposePerKind)
{
    // 45 × 65536 + 2 = 2949122. A low part of 65536 would spill into the high one: 1 and 65536
    // would read back as 2 and 0. For kind 10 the low part is a job, so 3 is refused though it
    // would fit. A high part of 32768 gives 2147483648, one past the limit.
    const ComposeCase cases[] = {
        {40, 45, 2, 2949122},
        {10, 2, 1, 131073},
        {10, 2, 2, 131074},
        {10, 3, 2, 196610},
        {13, 0, 0, 0},
        {44, 1, 65535, 131071},
        {53, 32767, 65535, 2147483647},
        {81, 3, 2, 196610},
        {82, 0, 5, 5},
        {10, 1, 3, -1},     // no such job
        {40, 1, 65536, -1}, // low part too large
        {40, -1, 0, -1},    // negative high part
        {40, 1, -1, -1},    // negative low part
        {40, 32768, 0, -1}, // beyond 2147483647
        {0, 1, 1, -1},      // a kind that packs nothing
        {14, 1, 1, -1},
    };
    for (const ComposeCase &c : cases) {
        if (c.expected < 0) {
            EXPECT_THROW(composeNeedLevel(c.need, c.high, c.low), Error)
                << c.need << " " << c.high << " " << c.low;
        } else {
            EXPECT_EQ(composeNeedLevel(c.need, c.high, c.low), c.expected) << c.need;
            const NeedLevelParts parts = unpackNeedLevel(c.expected);
            EXPECT_EQ(parts.high, c.high);
            EXPECT_EQ(parts.low, c.low);
        }
    }
    // 1 × 65536 passes without a range given, but is above 32767.
    EXPECT_THROW(composeNeedLevel(40, 1, 0, {0, 32767}), Error); // the field's range narrows it
}

TEST(NeedConditions, LayoutsPerKind)
{
    struct Case
    {
        qint64 need;
        const char *valueLabel;
        // Adding 65536 moves the high part by one and leaves the low part alone: 131073 (2 and 1)
        // becomes 196609 (3 and 1). The cases with 0 are those whose label says nothing needs
        // changing.
        int step;
        // Null marks a kind shown as one plain row; part2 and part3 are then filler and are not
        // compared.
        const char *row2;
        NeedPart part2;
        const char *row3;
        NeedPart part3;
    };
    const Case cases[] = {
        {0, "人物等级等于或大于:", 1, nullptr, NeedPart::High, nullptr, NeedPart::High},
        {6, "人物需有行会[无需更改]:", 0, nullptr, NeedPart::High, nullptr, NeedPart::High},
        {70, "人物为沙城主[无需更改]:", 0, nullptr, NeedPart::High, nullptr, NeedPart::High},
        {101, "计时物品(单位:分):", 1, nullptr, NeedPart::High, nullptr, NeedPart::High},
        {77, "NeedLevel：", 1, nullptr, NeedPart::High, nullptr, NeedPart::High},
        {10, "NeedLevel：", 65536, "人物等级等于或大于:", NeedPart::High, "职业:", NeedPart::Job},
        {44, "NeedLevel：", 65536, "人物声望等于或大于:", NeedPart::High, "人物转生等级:", NeedPart::Low},
        {52, "NeedLevel：", 65536, "人物魔法等于或大于:", NeedPart::High,
         "人物声望等于或大于:", NeedPart::Low},
        {81, "NeedLevel：", 65536, "人物会员类型等于:", NeedPart::Low, "会员等级大于等于", NeedPart::High},
        {82, "NeedLevel：", 65536, "人物会员类型等于或大于:", NeedPart::Low, "会员等级大于等于",
         NeedPart::High},
    };
    for (const Case &c : cases) {
        const NeedLevelLayout layout = needLevelLayout(c.need);
        EXPECT_EQ(layout.valueLabel, QString::fromUtf8(c.valueLabel)) << c.need;
        EXPECT_EQ(layout.step, c.step) << c.need;
        // A mismatch must stop the test here, before parts is indexed on a layout that is not
        // packed.
        ASSERT_EQ(layout.packed(), c.row2 != nullptr) << c.need;
        if (c.row2) {
            EXPECT_EQ(layout.parts[0].label, QString::fromUtf8(c.row2));
            EXPECT_EQ(layout.parts[0].part, c.part2);
            EXPECT_EQ(layout.parts[1].label, QString::fromUtf8(c.row3));
            EXPECT_EQ(layout.parts[1].part, c.part3);
        }
    }
    // Kind 49 keeps its amount in Need: NeedLevel is one plain row whatever Need holds.
    const NeedLevelLayout amount = needLevelLayout(40, needHoldsAmount(49, 0));
    EXPECT_FALSE(amount.packed());
    EXPECT_EQ(amount.valueLabel, QStringLiteral("NeedLevel："));
    // aniCount 2 makes Need a kind again, as in Readings.
    EXPECT_FALSE(needHoldsAmount(49, 2));
    EXPECT_EQ(amountLabel(0), QStringLiteral("提取经验需要元宝:"));
    EXPECT_EQ(amountLabel(1), QStringLiteral("提取经验需要金币:"));
}

} // namespace
