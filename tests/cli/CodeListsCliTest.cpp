// vellora-cli palette, kinds and properties: the colour palette, the StdMode editor's kind list and the
// special properties reference, line for line.
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace vellora;
using vellora::test::cli;
using vellora::test::CliRun;

namespace {

// Removes only the final line break and keeps empty parts, so a blank line inside the output still
// counts and shifts the sizes and indexes the tests compare. Empty output gives an empty list,
// where splitting an empty text would give one empty entry.
QStringList outputLines(const CliRun &run)
{
    QString text = QString::fromUtf8(run.out);
    EXPECT_TRUE(text.isEmpty() || text.endsWith(u'\n'));
    text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// An ideographic space, U+3000, stands in the note column of a kind that has no note; the expected
// lines add it after the second tab.
const QString noNote = QString(QChar(0x3000));

} // namespace

TEST(CodeListsCli, PaletteListsEveryEntryOrOne)
{
    const CliRun all = cli({QStringLiteral("palette")});
    ASSERT_EQ(all.code, 0) << all.errText().toStdString();
    const QStringList lines = outputLines(all);
    // Fatal, because the indexes below reach 255 and would run past a shorter list.
    ASSERT_EQ(lines.size(), 256);
    EXPECT_EQ(lines[0], QStringLiteral("0\t000000"));
    EXPECT_EQ(lines[7], QStringLiteral("7\tc0c0c0"));
    EXPECT_EQ(lines[146], QStringLiteral("146\t44ddff"));
    EXPECT_EQ(lines[249], QStringLiteral("249\tff0000"));
    EXPECT_EQ(lines[255], QStringLiteral("255\tffffff"));

    const CliRun one = cli({QStringLiteral("palette"), QStringLiteral("7")});
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out, QByteArray("7\tc0c0c0\n"));
    // 256 is one past the last index, 255, and -1 one before the first; 1.5 must be refused rather
    // than rounded to entry 1 or 2.
    for (const char *bad : {"256", "-1", "x", "1.5"})
        EXPECT_TRUE(cli({QStringLiteral("palette"), QLatin1String(bad)}).failedCleanly(2)) << bad;
    EXPECT_TRUE(cli({QStringLiteral("palette"), QStringLiteral("1"), QStringLiteral("2")}).failedCleanly(2));
}

TEST(CodeListsCli, KindsPrintTheRowsTheListShows)
{
    const CliRun gee = cli({QStringLiteral("kinds"), QStringLiteral("--engine"), QStringLiteral("gee"),
                            QStringLiteral("--search"), QStringLiteral("时装")});
    ASSERT_EQ(gee.code, 0) << gee.errText().toStdString();
    const QStringList lines = outputLines(gee);
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines.first(), QStringLiteral("66\t时装衣服(男)\t") + noNote);
    // Matches keep their own codes: the fifth row is 75, not 66 + 4 = 70, so the search skips
    // kinds in between.
    EXPECT_EQ(lines[4], QStringLiteral("75\t时装项链\t") + noNote);
    EXPECT_EQ(lines.last(), QStringLiteral("89\t时装宝石\t") + noNote);

    const CliRun notes = cli({QStringLiteral("kinds"), QStringLiteral("--engine"), QStringLiteral("gom"),
                              QStringLiteral("--search"), QStringLiteral("敏捷")});
    // The search also looks in the notes: 敏捷 is in neither name, only in the third column of both
    // rows.
    EXPECT_EQ(outputLines(notes),
              QStringList({QStringLiteral("20\t项链\t准确、敏捷"), QStringLiteral("24\t手镯\t准确、敏捷")}));

    const CliRun lz = cli({QStringLiteral("kinds"), QStringLiteral("--engine"), QStringLiteral("LZ")});
    const QStringList lzLines = outputLines(lz);
    // Without a search the list has 91 rows, and the rows checked here sit at the index equal to
    // their code.
    ASSERT_EQ(lzLines.size(), 91);
    EXPECT_EQ(lzLines[48], QStringLiteral("48\t盾牌\t") + noNote);
    EXPECT_EQ(lzLines[64], QStringLiteral("64\t腰带\t可提升负重"));

    EXPECT_TRUE(
        cli({QStringLiteral("kinds"), QStringLiteral("--engine"), QStringLiteral("blue")}).failedCleanly(2));
    EXPECT_TRUE(cli({QStringLiteral("kinds"), QStringLiteral("extra")}).failedCleanly(2));
}

TEST(CodeListsCli, KindsFollowTheStoredListVariant)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.reg"));
    {
        // The block ends the store's life before the child process reads the same file.
        RegFileSettingsStore store(settings);
        writeDefaultSettings(store, QStringLiteral("4.2.3.15"));
        store.writeInteger(keys::mainKey, QStringLiteral("分类号下拉引擎类型"), 1);
    }
    const CliRun stored = cli({QStringLiteral("kinds"), QStringLiteral("--settings"), settings});
    ASSERT_EQ(stored.code, 0) << stored.errText().toStdString();
    const QStringList lines = outputLines(stored);
    ASSERT_EQ(lines.size(), 91);
    // Row 90 tells the two lists apart: 灵玉 under the stored choice, 杂物 under gom. Both have 91
    // rows, so the size alone would not show which was used.
    EXPECT_EQ(lines[90], QStringLiteral("90\t灵玉\t") + noNote);
    // --engine wins over the stored choice.
    const QStringList gom = outputLines(cli({QStringLiteral("kinds"), QStringLiteral("--settings"), settings,
                                             QStringLiteral("--engine"), QStringLiteral("gom")}));
    ASSERT_EQ(gom.size(), 91);
    EXPECT_EQ(gom[90], QStringLiteral("90\t杂物\t") + noNote);
}

TEST(CodeListsCli, PropertiesPrintTheReference)
{
    const CliRun run = cli({QStringLiteral("properties")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    const QStringList lines = outputLines(run);
    // Codes are not row numbers: from index 33 to 54 there are 21 steps, but the code only goes
    // from 182 to 189.
    ASSERT_EQ(lines.size(), 55);
    EXPECT_EQ(lines[0], QStringLiteral("1\t气血石功能\t气血石，只能用于StdMode=53的物品"));
    EXPECT_EQ(lines[10], QStringLiteral("118\t护身\t人物在被攻击时，先降MP，MP为0时才降HP"));
    // An entry without a description keeps its trailing tab and has nothing after it, unlike the
    // kinds list with its wide space.
    EXPECT_EQ(lines[13], QStringLiteral("122\t记忆戒指\t"));
    EXPECT_EQ(lines[33],
              QStringLiteral("182\t经验\t杀怪所得经验为指定倍数(倍数为持久除以10000)，不受物品持久太小影响"));
    EXPECT_EQ(lines[54], QStringLiteral("189\t麻痹\t人物魔法技能攻击时可以将对方麻痹"));
    EXPECT_TRUE(cli({QStringLiteral("properties"), QStringLiteral("x")}).failedCleanly(2));
}
