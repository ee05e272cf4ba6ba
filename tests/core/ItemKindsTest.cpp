// The item kind lists of the StdMode editor: the three resources as stored, the rows read from them,
// and the search over names and notes.
#include "items/ItemKinds.h"

#include "common/Error.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>
#include <QStringDecoder>

using namespace vellora;

// Stays in the global namespace because gtest finds PrintTo by argument-dependent lookup on
// QString, which lives there. A failed comparison then prints readable UTF-8 instead of a dump of
// the string's elements.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// The stored lists fill an unused note with U+3000, so a row without a note has to equal this one
// character, not an empty string.
const QString noNote = QString(QChar(0x3000));

// Keeps the order of the rows, so comparing the result checks their sequence as well as which rows
// were found.
QList<int> codesOf(const QList<ItemKind> &kinds)
{
    QList<int> codes;
    for (const ItemKind &kind : kinds)
        codes.append(kind.code);
    return codes;
}

// Both ends are included: range(66, 69) gives 66, 67, 68, 69. A first above last gives an empty
// list.
QList<int> range(int first, int last)
{
    QList<int> codes;
    for (int code = first; code <= last; ++code)
        codes.append(code);
    return codes;
}

} // namespace

TEST(ItemKinds, ResourcesAreGbkLinesEndedByCrLf)
{
    for (const char *name : {"GOM_STDMODE", "GEE_STDMODE", "LZ_STDMODE"}) {
        const QByteArray bytes = resourceBytes(QLatin1String(name));
        // Equal counts of CR LF pairs and of line feeds together prove that no line ends with a
        // bare LF.
        EXPECT_EQ(bytes.count("\r\n"), 91) << name;
        EXPECT_EQ(bytes.count('\n'), 91) << name;
        EXPECT_TRUE(bytes.endsWith("\r\n")) << name;
        // A fresh decoder for each resource, because hasError reports on everything the decoder
        // has read so far. It means something only after the conversion to QString in the next
        // statement has run.
        QStringDecoder gbk("GBK");
        const QString text = gbk.decode(bytes);
        EXPECT_FALSE(gbk.hasError()) << name;
        // The 91 line ends split the text into 92 pieces, the last of them empty, so the loop
        // stops at 91.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        for (int i = 0; i < 91; ++i) {
            EXPECT_TRUE(lines[i].startsWith(QString::number(i) + u',')) << name << " line " << i;
            // Two commas make three fields, the one count at which parseItemKinds keeps a note.
            EXPECT_EQ(lines[i].count(u','), 2) << name << " line " << i;
        }
    }
    // The LZ list is the GOM list.
    EXPECT_EQ(resourceBytes(QStringLiteral("LZ_STDMODE")), resourceBytes(QStringLiteral("GOM_STDMODE")));
}

TEST(ItemKinds, RowsOfEachVariant)
{
    struct Case
    {
        KindListVariant variant;
        int code;
        const char *name;
        const char *note; // null: the full-width space of a line without a note
    };
    // The picks cover places where the lists disagree: code 12 is 杂物 in GOM but 盾牌 in GEE, and
    // code 48 is the other way round.
    const Case cases[] = {
        {KindListVariant::Gom, 0, "药品", nullptr},
        {KindListVariant::Gom, 2, "自定义双击触发物品", nullptr},
        {KindListVariant::Gom, 10, "衣服(男)", nullptr},
        {KindListVariant::Gom, 12, "杂物", nullptr},
        {KindListVariant::Gom, 19, "项链", "魔法躲避、幸运"},
        {KindListVariant::Gom, 23, "戒指", "攻速、中毒躲避、中毒恢复"},
        {KindListVariant::Gom, 25, "符、毒药", nullptr},
        {KindListVariant::Gom, 30, "照明物", nullptr},
        {KindListVariant::Gom, 48, "盾牌", nullptr},
        {KindListVariant::Gom, 49, "聚灵珠", nullptr},
        {KindListVariant::Gom, 51, "符", "可附加属性"},
        {KindListVariant::Gom, 53, "宝石", "气血石功能"},
        {KindListVariant::Gom, 64, "腰带", "可提升负重"},
        {KindListVariant::Gom, 65, "军鼓", nullptr},
        {KindListVariant::Gom, 66, "杂物", nullptr},
        {KindListVariant::Gom, 90, "杂物", nullptr},
        {KindListVariant::Gee, 12, "盾牌", nullptr},
        {KindListVariant::Gee, 30, "照明物、勋章", nullptr},
        {KindListVariant::Gee, 48, "杂物", nullptr},
        {KindListVariant::Gee, 66, "时装衣服(男)", nullptr},
        {KindListVariant::Gee, 70, "杂物", nullptr},
        {KindListVariant::Gee, 79, "时装左手镯", nullptr},
        {KindListVariant::Gee, 82, "时装右戒指", nullptr},
        {KindListVariant::Gee, 87, "时装靴子", nullptr},
        {KindListVariant::Gee, 90, "灵玉", nullptr},
        {KindListVariant::Gee, 24, "手镯", "准确、敏捷"},
        {KindListVariant::Lz, 48, "盾牌", nullptr},
        {KindListVariant::Lz, 90, "杂物", nullptr},
    };
    for (const Case &c : cases) {
        const QList<ItemKind> kinds = readItemKinds(int(c.variant));
        // Has to be an ASSERT: a shorter list would make the index by c.code run past its end.
        ASSERT_EQ(kinds.size(), 91);
        const ItemKind &kind = kinds[c.code];
        EXPECT_EQ(kind.code, c.code);
        EXPECT_EQ(kind.name, QString::fromUtf8(c.name)) << int(c.variant) << " " << c.code;
        EXPECT_EQ(kind.note, c.note ? QString::fromUtf8(c.note) : noNote) << int(c.variant) << " " << c.code;
    }
    // GEE differs from GOM in names only, and in no more than the fashion rows and three others.
    const QList<ItemKind> gom = readItemKinds(int(KindListVariant::Gom));
    const QList<ItemKind> gee = readItemKinds(int(KindListVariant::Gee));
    // Filled in ascending code order, so it compares directly with the 23 expected codes. 70 to 74
    // are absent because both lists name them alike.
    QList<int> differing;
    for (int code = 0; code < 91; ++code) {
        EXPECT_EQ(gom[code].note, gee[code].note) << code;
        if (gom[code].name != gee[code].name)
            differing.append(code);
    }
    EXPECT_EQ(differing, QList<int>({12, 30, 48, 66, 67, 68, 69, 75, 76, 77, 78, 79,
                                     80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90}));
}

TEST(ItemKinds, SearchLooksAtNamesAndNotes)
{
    struct Case
    {
        KindListVariant variant;
        const char *search;
        QList<int> codes;
    };
    // 敏捷 finds code 24 in GOM through its note, since the name there is 手镯. The GEE fashion search
    // ends at 89 because 90 is 灵玉, and an empty search keeps every row.
    const Case cases[] = {
        {KindListVariant::Gom, "项链", {19, 20, 21}},
        {KindListVariant::Gom, "敏捷", {20, 24}},
        {KindListVariant::Gee, "时装", range(66, 69) + range(75, 89)},
        {KindListVariant::Gom, "时装", {}},
        {KindListVariant::Gom, "", range(0, 90)},
        {KindListVariant::Gom, "19", {}}, // the code is not searched
        {KindListVariant::Gom, "触发", {2, 31}},
        {KindListVariant::Gee, "勋章", {30, 83}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(codesOf(searchItemKinds(readItemKinds(int(c.variant)), QString::fromUtf8(c.search))),
                  c.codes)
            << c.search;
    }
}

TEST(ItemKinds, SearchIgnoresLetterCase)
{
    // The first line has an empty third field and the second a note, so the searches below reach
    // both a name and a note.
    const QList<ItemKind> kinds = parseItemKinds(QStringLiteral("0,Sword,\r\n1,Shield,magic Ring\r\n"));
    EXPECT_EQ(codesOf(searchItemKinds(kinds, QStringLiteral("sword"))), QList<int>({0}));
    EXPECT_EQ(codesOf(searchItemKinds(kinds, QStringLiteral("RING"))), QList<int>({1}));
    // Row 1 matches through the capital S of Shield; its note holds no s.
    EXPECT_EQ(codesOf(searchItemKinds(kinds, QStringLiteral("s"))), QList<int>({0, 1}));
}

TEST(ItemKinds, LinesParseByPositionAndFieldCount)
{
    // The code is the line's place, whatever the line says; the note needs exactly three fields.
    const QList<ItemKind> kinds =
        parseItemKinds(QStringLiteral("7,首,备注\n9,次\r\n5,三,四,五\r\n,空名,\r\n"));
    // LF and CR LF both end a line here, and the last line end adds no fifth row.
    ASSERT_EQ(kinds.size(), 4);
    EXPECT_EQ(kinds[0], (ItemKind{0, QStringLiteral("首"), QStringLiteral("备注")}));
    // With two fields the name is the last one, so this also shows that the CR is not left on it.
    EXPECT_EQ(kinds[1], (ItemKind{1, QStringLiteral("次"), QString()}));
    // Four fields drop the note altogether; neither 四 nor 五 is kept.
    EXPECT_EQ(kinds[2], (ItemKind{2, QStringLiteral("三"), QString()}));
    EXPECT_EQ(kinds[3], (ItemKind{3, QStringLiteral("空名"), QString()}));
    EXPECT_TRUE(parseItemKinds(QString()).isEmpty());
}

TEST(ItemKinds, VariantNamesAndResources)
{
    EXPECT_EQ(kindListVariantFromWord(QStringLiteral("gom")), 0);
    EXPECT_EQ(kindListVariantFromWord(QStringLiteral("GEE")), 1);
    EXPECT_EQ(kindListVariantFromWord(QStringLiteral("Lz")), 2);
    EXPECT_EQ(kindListVariantFromWord(QStringLiteral("blue")), -1);
    // QString compares by letter case, so the mixed-case spelling itself is pinned, whereas the
    // first test asks resourceBytes in capitals.
    EXPECT_EQ(kindListResource(1), QStringLiteral("Gee_Stdmode"));
    // A stored variant outside the three reads the first list.
    EXPECT_EQ(readItemKinds(7), readItemKinds(0));
}
