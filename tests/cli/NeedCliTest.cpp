// vellora-cli need: the reading of a condition, the NeedLevel editor's rows and composed values.
#include "support/CliProcess.h"

#include <gtest/gtest.h>

using namespace vellora::test;

namespace {

// One run of "need read" and the text it must print.
struct ReadCase
{
    // The condition and its value come first, as in "0 22"; the cases for 25000 and 60000 also
    // pass --stdmode and --anicount.
    QStringList args;
    // UTF-8 text of the whole output. Tabs separate the parts, and a reading without a number
    // still keeps both of its tabs.
    const char *expected;
};

TEST(NeedCli, ReadPrintsReadingAndRows)
{
    // A packed value is upper × 65536 + lower: 131073 = 2 × 65536 + 1 reads as level 2 and class 1
    // (法师). Negative values split by division toward zero: -65537 gives -1 and -1, where cutting
    // it into 16-bit halves would give -2 for the upper one.
    const ReadCase cases[] = {
        {{"0", "22"}, "reading\t佩带需\t22\t级\nrow\t人物等级等于或大于:\t22\n"},
        {{"10", "131073"},
         "reading\t佩带需指定职业且指定等级(需计算字段)"
         "\t\t\nrow\tNeedLevel：\t131073\nrow\t人物等级等于或大于:\t2\n"
         "row\t职业:\t法师\n"},
        {{"40", "2949122"},
         "reading\t佩带需指定转生等级且指定等级(需计算字段)"
         "\t\t\nrow\tNeedLevel：\t2949122\nrow\t人物等级等于或大于:\t45\n"
         "row\t人物转生等级:\t2\n"},
        {{"81", "196610"},
         "reading\t佩带需指定类型会员,且会员等级满足(需计算字段)"
         "\t\t\nrow\tNeedLevel：\t196610\nrow\t人物会员类型等于:\t2\n"
         "row\t会员等级大于等于\t3\n"},
        {{"6", "0"}, "reading\t佩带需加入行会\t\t\nrow\t人物需有行会[无需更改]:\t0\n"},
        {{"101", "30"}, "reading\t计时物品\t30\t分钟后消失\nrow\t计时物品(单位:分):\t30\n"},
        {{"25000", "0", "--stdmode", "49", "--anicount", "0"},
         "reading\t需\t25000\t元宝提取经验\nrow\tNeedLevel：\t0\n"},
        {{"60000", "0", "--stdmode", "49", "--anicount", "1"},
         "reading\t需\t60000\t金币提取经验\nrow\tNeedLevel：\t0\n"},
        {{"99", "7"}, "reading\t无\t\t\nrow\tNeedLevel：\t7\n"},
        {{"40", "-65537"},
         "reading\t佩带需指定转生等级且指定等级(需计算字段)\t\t\nrow\tNeedLevel：\t-"
         "65537\nrow\t人物等级等于或大于:\t-1\n"
         "row\t人物转生等级:\t-1\n"},
    };
    for (const ReadCase &c : cases) {
        const CliRun run = cli(QStringList{QStringLiteral("need"), QStringLiteral("read")} + c.args);
        EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        EXPECT_EQ(QString::fromUtf8(run.out), QString::fromUtf8(c.expected))
            << c.args.join(u' ').toStdString();
    }
}

TEST(NeedCli, ComposePrintsTheValueOrRefuses)
{
    auto compose = [](const char *need, const char *high, const char *low) {
        return cli({QStringLiteral("need"), QStringLiteral("compose"), QString::fromUtf8(need),
                    QString::fromUtf8(high), QString::fromUtf8(low)});
    };
    // 45 × 65536 + 2 = 2949122, the value that the read test above takes apart again.
    EXPECT_EQ(compose("40", "45", "2").out, QByteArray("2949122\n"));
    EXPECT_EQ(compose("10", "3", "2").out, QByteArray("196610\n"));
    EXPECT_EQ(compose("81", "3", "2").out, QByteArray("196610\n"));
    // The limit on the lower part depends on the condition: under 10 a 2 is accepted and a 3 is
    // not.
    EXPECT_TRUE(compose("10", "3", "3").failedCleanly(1));
    // 65536 does not fit the lower 16 bits and would carry into the upper part.
    EXPECT_TRUE(compose("40", "1", "65536").failedCleanly(1));
    // 32768 × 65536 is 2^31, one more than a signed 32-bit value can hold.
    EXPECT_TRUE(compose("40", "32768", "0").failedCleanly(1));
    // Condition 0 takes one plain value, so there is nothing to compose.
    EXPECT_TRUE(compose("0", "1", "1").failedCleanly(1));
    // Text that is no number is a usage error (2), unlike a number out of range (1).
    EXPECT_EQ(compose("40", "x", "1").code, 2);
}

} // namespace
