// The item special properties reference: the resource as stored, its lines in file order, and lines
// whose explanation holds a comma.
#include "items/SpecialProperties.h"

#include "resources/Resources.h"

#include <gtest/gtest.h>
#include <QStringDecoder>

using namespace vellora;

// Has to be in the global namespace, where googletest looks for it because QString is declared
// there.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

// The two equal counts together prove that no line ends in a bare LF: each of the 55 line feeds
// belongs to a CR LF pair.
TEST(SpecialProperties, ResourceIsGbkLinesEndedByCrLf)
{
    const QByteArray bytes = resourceBytes(QStringLiteral("ITEMSRESERVED"));
    EXPECT_EQ(bytes.count("\r\n"), 55);
    EXPECT_EQ(bytes.count('\n'), 55);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringDecoder gbk("GBK");
    const QString text = gbk.decode(bytes);
    // Asked after decoding, since the decoder notes bytes it could not convert while it works.
    EXPECT_FALSE(gbk.hasError());
    EXPECT_TRUE(text.startsWith(QStringLiteral("1,气血石功能,气血石，只能用于StdMode=53的物品\r\n")));
}

TEST(SpecialProperties, LinesInFileOrder)
{
    const QList<SpecialProperty> properties = readSpecialProperties();
    ASSERT_EQ(properties.size(), 55);
    struct Case
    {
        int line; // counted from 1
        const char *code;
        const char *function;
        const char *explanation;
    };
    const Case cases[] = {
        {1, "1", "气血石功能", "气血石，只能用于StdMode=53的物品"},
        {4, "111", "隐身", "人物进入隐身状态，普通怪物看不到人物，破隐身的怪物可以看到人物"},
        {5, "112", "传送", "人物可以使用命令在传送到指定座标上(@UserMove)"},
        {10, "119", "超负载", "人物可以戴上超过自己负重的物品"},
        {11, "118", "护身", "人物在被攻击时，先降MP，MP为0时才降HP"},
        {14, "122", "记忆戒指", ""},
        {30, "139", "防麻", "防麻痹功能，可以使被攻击方的麻痹功能失效(不防怪物麻痹）"},
        {31, "140", "无敌(未完全)", ""},
        {34, "182", "经验", "杀怪所得经验为指定倍数(倍数为持久除以10000)，不受物品持久太小影响"},
        {35, "183", "力量", "人物攻击力倍数(倍数为持久除以10000)，不受物品持久太小影响"},
        {36, "143", "防护身", ""},
        {52, "170", "不掉物品", "人物死亡时不会掉任何物品，包括背包里的及身上戴的"},
        {54, "172", "不掉身上装备", ""},
        {55, "189", "麻痹", "人物魔法技能攻击时可以将对方麻痹"},
    };
    for (const Case &c : cases) {
        const SpecialProperty &p = properties[c.line - 1];
        EXPECT_EQ(p.code, QLatin1String(c.code)) << c.line;
        EXPECT_EQ(p.function, QString::fromUtf8(c.function)) << c.line;
        EXPECT_EQ(p.explanation, QString::fromUtf8(c.explanation)) << c.line;
    }
}

TEST(SpecialProperties, AnExplanationKeepsItsCommas)
{
    // Only the first two commas separate fields, so the first line keeps two commas in its
    // explanation. Missing parts become empty strings, and the final CR LF adds no fifth entry.
    const QList<SpecialProperty> properties = parseSpecialProperties(
        QStringLiteral("200,测试,先降MP,再降HP,最后倒下\r\n201,只有功能\r\n202\r\n203,功能,\r\n"));
    ASSERT_EQ(properties.size(), 4);
    EXPECT_EQ(properties[0], (SpecialProperty{QStringLiteral("200"), QStringLiteral("测试"),
                                              QStringLiteral("先降MP,再降HP,最后倒下")}));
    EXPECT_EQ(properties[1], (SpecialProperty{QStringLiteral("201"), QStringLiteral("只有功能"), QString()}));
    EXPECT_EQ(properties[2], (SpecialProperty{QStringLiteral("202"), QString(), QString()}));
    EXPECT_EQ(properties[3], (SpecialProperty{QStringLiteral("203"), QStringLiteral("功能"), QString()}));
}
