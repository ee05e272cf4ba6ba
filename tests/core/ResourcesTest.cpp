// Tests for the embedded text resources: their bytes, encodings, line structure and look-up by name.
#include "resources/Resources.h"

#include "common/Error.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace vellora;

namespace {

// Selects the decoder and encoder for a resource and also whether a byte order mark is expected:
// the UTF-16 resources must have one, the GBK ones must not.
enum class Encoding
{
    Gbk,
    Utf16Le
};

struct ResourceCase
{
    const char *name;
    Encoding encoding;
    // Number of CR LF pairs. The last line ends in one too, so this equals the number of lines.
    int lines;
};

// The names double as gtest test names, so they have to be unique and consist of letters, digits
// and underscores.
const ResourceCase allResources[] = {
    {"STDMODE_GOM", Encoding::Gbk, 61},
    {"STDMODE_GEE", Encoding::Gbk, 61},
    {"STDMODE_BLUE", Encoding::Gbk, 61},
    {"STDITEM_GOM", Encoding::Gbk, 112},
    {"STDITEM_GEE", Encoding::Gbk, 112},
    {"STDITEM_BLUE", Encoding::Gbk, 112},
    {"GOM_STDITEMS_FIELDS", Encoding::Utf16Le, 61},
    {"GOM_MONSTER_FIELDS", Encoding::Utf16Le, 22},
    {"GOM_MAGIC_FIELDS", Encoding::Utf16Le, 44},
    {"GEE_STDITEMS_FIELDS", Encoding::Utf16Le, 61},
    {"GEE_MONSTER_FIELDS", Encoding::Utf16Le, 25},
    {"GEE_MAGIC_FIELDS", Encoding::Utf16Le, 46},
    {"LZ_STDITEMS_FIELDS", Encoding::Utf16Le, 61},
    {"LZ_MONSTER_FIELDS", Encoding::Utf16Le, 22},
    {"LZ_MAGIC_FIELDS", Encoding::Utf16Le, 44},
};

class ResourceFile : public testing::TestWithParam<ResourceCase>
{};

// Decodes strictly: a byte sequence that is not valid in the encoding fails the test.
QString strictDecode(const QByteArray &bytes, Encoding encoding)
{
    QStringDecoder decoder =
        encoding == Encoding::Gbk ? QStringDecoder("GBK") : QStringDecoder(QStringDecoder::Utf16LE);
    // decode() returns a lazy result, and the conversion to QString is what runs the decoder.
    // hasError() therefore has meaning only after this line.
    const QString text = decoder.decode(bytes);
    // A bad sequence does not stop the decoder, which puts in a replacement character and goes on,
    // so the error flag has to be asked for. EXPECT records the failure and still returns the
    // text.
    EXPECT_FALSE(decoder.hasError());
    return text;
}

} // namespace

TEST_P(ResourceFile, HasItsEncodingAndEveryLineEndsInCrLf)
{
    const ResourceCase c = GetParam();
    const QByteArray bytes = resourceBytes(QLatin1String(c.name));
    const bool hasBom = bytes.startsWith("\xFF\xFE");
    // Fatal, because the steps below cut off two bytes or not depending on `hasBom`; with the
    // wrong answer their failures would only mislead.
    ASSERT_EQ(hasBom, c.encoding == Encoding::Utf16Le);

    // The mark is cut off by hand, and the re-encoded bytes are compared without it as well, since
    // the encoder writes no mark by default.
    const QString text = strictDecode(hasBom ? bytes.mid(2) : bytes, c.encoding);
    // Re-encoding gives back the very bytes: nothing was replaced or lost in decoding.
    QStringEncoder encoder =
        c.encoding == Encoding::Gbk ? QStringEncoder("GBK") : QStringEncoder(QStringEncoder::Utf16LE);
    EXPECT_EQ(QByteArray(encoder.encode(text)), hasBom ? bytes.mid(2) : bytes);

    EXPECT_TRUE(text.endsWith(QLatin1String("\r\n")));
    // The three counts work together: if pairs, LFs and CRs all number the same, each CR is
    // followed by its LF and neither stands alone.
    EXPECT_EQ(text.count(QLatin1String("\r\n")), c.lines);
    EXPECT_EQ(text.count(QLatin1Char('\n')), c.lines); // no LF without CR
    EXPECT_EQ(text.count(QLatin1Char('\r')), c.lines); // no CR without LF
    // The text read by name must equal the text decoded here, so it comes without the byte order
    // mark and with its CR LF line ends kept.
    EXPECT_EQ(readResourceText(QLatin1String(c.name)), text);
}

INSTANTIATE_TEST_SUITE_P(Resources, ResourceFile, testing::ValuesIn(allResources),
                         [](const testing::TestParamInfo<ResourceCase> &info) {
                             return std::string(info.param.name);
                         });

namespace {

// One line of a resource that must match to the character; `text` is read as UTF-8 when compared.
struct LineCase
{
    const char *resource;
    int line; // 0-based
    const char *text;
};

const LineCase exactLines[] = {
    {"STDMODE_GOM", 0, "武器=Stdmode=5 or Stdmode=6"},
    {"STDMODE_GOM", 12, "马牌=Stdmode=28 or Stdmode=29 or Stdmode=78"},
    {"STDMODE_GEE", 12, "马牌=Stdmode=28"},
    {"STDMODE_GEE", 15, "毒符=Stdmode=25  or Stdmode=51"},
    {"STDMODE_GEE", 18,
     "气血石=(Stdmode=7 and Shape>=1 and Shape<=3) or (Stdmode=53 and Anicount>=1 and Anicount<=3 )"},
    {"STDMODE_GEE", 20, "预留1="},
    {"STDMODE_GEE", 25, "普通药品=Stdmode=0 and Shape=0"},
    {"STDMODE_BLUE", 54, "预留204="},
    {"STDMODE_BLUE", 55,
     "十二生肖Gee=StdMode=22 and Overlap>=4 and Overlap <=7 and Expand1 >= 1 and Expand1 <= 13"},
    {"STDMODE_BLUE", 56,
     "十二生肖Gom=Stdmode=100 or Stdmode=101 or Stdmode=102 or Stdmode=103 or Stdmode=104 or "
     "Stdmode=105 or Stdmode=106 or Stdmode=107 or Stdmode=108 or Stdmode=109 or Stdmode=110 or "
     "Stdmode=111"},
    {"STDMODE_GOM", 57,
     "首饰盒Gee=(Stdmode=15 or Stdmode=19 or Stdmode=20 or Stdmode=21 or Stdmode=24 or Stdmode=26 "
     "or Stdmode=22 or Stdmode=23) and (Overlap >=1 and Overlap <=7) and (Expand1 >= 0 and "
     "Expand1 <= 7)"},
    {"STDMODE_GOM", 60, "预留208="},
    {"GOM_STDITEMS_FIELDS", 0, "False,Idx,长整型,0"},
    {"GOM_STDITEMS_FIELDS", 1, "False,Name,文本型,30"},
    {"GOM_STDITEMS_FIELDS", 11, "False,AC2,短整型,0"},
    {"GOM_STDITEMS_FIELDS", 60, "False,InsuranceCurrency,长整型,0"},
    {"GEE_STDITEMS_FIELDS", 59, "FALSE,InsuranceCurrency,长整型,0"},
    {"GEE_MONSTER_FIELDS", 8, "FALSE,HP,浮点型,0"},
    {"GEE_MONSTER_FIELDS", 24, "FALSE,Exploreltem,短整型,0"},
    {"GOM_MAGIC_FIELDS", 43, "False,Descr,文本型,15"},
    {"GEE_MAGIC_FIELDS", 42, "FALSE,Descr,文本型,30"},
    {"LZ_MONSTER_FIELDS", 10, "False,AC,短整型,0"},
    {"STDITEM_GOM", 111,
     "111=Idx=序号,Name=名称,StdMode=分类,Shape=无,Weight=重量,Anicount=无,Source=无,"
     "Reserved=特殊属性,Looks=内观,DuraMax=持久,Ac=防御下限,Ac2=防御上限,Mac=魔御下限,"
     "Mac2=魔御上限,Dc=攻击下限,Dc2=攻击上限,Mc=魔法下限,Mc2=魔法上限,Sc=道术下限,"
     "Sc2=道术上限,Need=特殊条件,NeedLevel=需要等级,Price=出售价格,Stock=库存量,Color=颜色,"
     "OverLap=无,HP=血量提升,MP=蓝量提升,Job=职业,Light=发光特效,Horse=骑马特效,"
     "Value1=暴击几率增加,Value2=增加攻击伤害,Value3=物理伤害减少,Value4=魔法伤害减少,"
     "Value5=忽视目标防御,Value6=所有伤害反弹,Value7=增加目标爆率,Value8=人物体力增加,"
     "Value9=人物魔力增加,Value10=怒气恢复增加,Value11=合击伤害增加,InsuranceGold=投保金额,"
     "InsuranceCurrency=保金类型"},
};

} // namespace

TEST(Resources, LinesReadExactly)
{
    for (const LineCase &c : exactLines) {
        // The text ends in CR LF, so the split leaves an empty last element: a resource of 61
        // lines gives 62 parts.
        const QStringList lines = readResourceText(QLatin1String(c.resource)).split(QLatin1String("\r\n"));
        // Guards the at() below, which must not be called with an index outside the list.
        ASSERT_GT(lines.size(), c.line) << c.resource;
        EXPECT_EQ(lines.at(c.line), QString::fromUtf8(c.text)) << c.resource << " line " << c.line;
    }
}

TEST(Resources, ItemTitleLinesStartWithTheirKind)
{
    const QString gom = readResourceText(QStringLiteral("STDITEM_GOM"));
    EXPECT_TRUE(gom.startsWith(QStringLiteral("0=Idx=序号,Name=名称,StdMode=分类,Shape=药物类型")));
    for (const char *name : {"STDITEM_GOM", "STDITEM_GEE", "STDITEM_BLUE"}) {
        const QStringList lines = readResourceText(QLatin1String(name)).split(QLatin1String("\r\n"));
        // The line index equals the kind, from 0 to 111, so a missing or swapped line shows up as
        // a wrong number. For kind 72 the line has to begin with "72=Idx=".
        for (int kind = 0; kind < 112; ++kind)
            EXPECT_TRUE(lines.at(kind).startsWith(QStringLiteral("%1=Idx=").arg(kind)))
                << name << " " << kind;
    }
}

TEST(Resources, GeeTitlesKeepTheirTrailingBlanks)
{
    const QStringList lines = readResourceText(QStringLiteral("STDITEM_GEE")).split(QLatin1String("\r\n"));
    EXPECT_TRUE(lines.at(72).contains(QStringLiteral(",Mac=攻击速度- ,Mac2=魔法恢复,")));
    EXPECT_TRUE(lines.at(74).contains(QStringLiteral(",Ac=攻击速度 ,Ac2=毒物躲避 ,Mac=无,")));
    // No other title of any item title resource ends in a blank.
    int blanks = 0;
    for (const char *name : {"STDITEM_GOM", "STDITEM_GEE", "STDITEM_BLUE"})
        blanks += readResourceText(QLatin1String(name)).count(QLatin1Char(' '));
    EXPECT_EQ(blanks, 3);
}

TEST(Resources, SiblingsThatShareTheirContent)
{
    EXPECT_EQ(resourceBytes(QStringLiteral("STDMODE_GOM")), resourceBytes(QStringLiteral("STDMODE_BLUE")));
    // Each table name is put into both patterns, so MONSTER compares GOM_MONSTER_FIELDS with
    // LZ_MONSTER_FIELDS, byte for byte and including the byte order mark.
    for (const char *table : {"STDITEMS", "MONSTER", "MAGIC"}) {
        EXPECT_EQ(resourceBytes(QStringLiteral("GOM_%1_FIELDS").arg(QLatin1String(table))),
                  resourceBytes(QStringLiteral("LZ_%1_FIELDS").arg(QLatin1String(table))));
    }
    // GEE's categories differ from GOM's in the mount line alone.
    const QStringList gom = readResourceText(QStringLiteral("STDMODE_GOM")).split(QLatin1String("\r\n"));
    const QStringList gee = readResourceText(QStringLiteral("STDMODE_GEE")).split(QLatin1String("\r\n"));
    // Fatal, because the loop uses the index of one list to read the other.
    ASSERT_EQ(gom.size(), gee.size());
    for (qsizetype i = 0; i < gom.size(); ++i) {
        // Index 12 is the 马牌 line: GOM lists Stdmode 28, 29 and 78 there, GEE only 28. Both texts
        // are checked in `exactLines`.
        if (i != 12)
            EXPECT_EQ(gom.at(i), gee.at(i)) << i;
    }
}

TEST(Resources, LookupIgnoresLetterCase)
{
    EXPECT_EQ(resourceBytes(QStringLiteral("stdmode_Blue")), resourceBytes(QStringLiteral("STDMODE_BLUE")));
    EXPECT_EQ(readResourceText(QStringLiteral("Stditem_Gee")),
              readResourceText(QStringLiteral("STDITEM_GEE")));
    // 17 is the length of the first line in UTF-16 units: 15 for "False,Idx,长整型,0" and 2 for CR
    // LF. A byte order mark left in the text would shift it and fail here.
    EXPECT_EQ(readResourceText(QStringLiteral("gom_StdItems_fields")).left(17),
              QStringLiteral("False,Idx,长整型,0\r\n"));
}

// count() compares with letter case, so each name has to be listed exactly as in the table.
// Further names in the list would not fail the test.
TEST(Resources, EveryResourceIsListedOnce)
{
    const QStringList names = resourceNames();
    for (const ResourceCase &c : allResources)
        EXPECT_EQ(names.count(QLatin1String(c.name)), 1) << c.name;
}

TEST(Resources, MissingResourceNamesItself)
{
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one braced list.
    for (const auto &read :
         {+[](const QString &n) { resourceBytes(n); }, +[](const QString &n) { readResourceText(n); }}) {
        try {
            read(QStringLiteral("Stdmode_Lz"));
            FAIL() << "no error";
        } catch (const Error &e) {
            // The message repeats the name as the caller wrote it, not in the upper case of the
            // resource names.
            EXPECT_EQ(e.text(), QStringLiteral("Resource Stdmode_Lz not found"));
        }
    }
}

TEST(Resources, GbkTextIsReadAsGbkWhateverTheCodePageSetting)
{
    // A server folder may be set to another ANSI code page; the shipped resources stay GBK.
    const QString saved = ansiCodePage();
    setAnsiCodePage(QStringLiteral("ISO-8859-1"));
    const QString text = readResourceText(QStringLiteral("STDMODE_GEE"));
    setAnsiCodePage(saved);
    // Read as ISO-8859-1, each GBK byte would become a character of its own and 武 would turn into
    // two, so this beginning matches only if the setting was ignored.
    EXPECT_TRUE(text.startsWith(QStringLiteral("武器=Stdmode=5 or Stdmode=6\r\n头盔=")));
}
