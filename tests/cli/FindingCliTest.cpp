// vellora-cli categories, dump --categories/--search and duplicates, run as a process on the demo
// server in its SQLite and Paradox forms.
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace vellora::test;

// Checks the commands that find rows: the category list, dumps narrowed by category or search, and
// the report of duplicate names. Expected rows are mostly worked out from other runs of the same
// tool, such as a full dump filtered here in the test, while the category texts and duplicate
// filters are spelled out. The fixture makes a demo folder for each test and the parameter selects
// the storage form; the category list needs no database and is a plain test. PrintTo lets
// googletest show a QString as text when a comparison fails.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The output ends in a line break, and skipping empty parts keeps that from counting as one more
// line: "a\nb\n" gives two entries.
QStringList lines(const QByteArray &out)
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

// The demo folder, and its item table in each storage form.
class FindingCliTest : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const CliRun made = cli({u("make-demo"), dir.path()});
        ASSERT_EQ(made.code, 0) << made.errText().toStdString();
    }
    QString source() const { return dir.filePath(u("Mud2/DB/") + QString::fromLatin1(GetParam())); }
    // The source goes in at index 1, right after the command, so args must start with the command:
    // {dump, items} becomes {dump, source, items}.
    CliRun run(QStringList args) const
    {
        args.insert(1, source());
        return cli(args);
    }

    QTemporaryDir dir;
};

// The rows of a full dump whose cells (or one cell) contain `text`, letter case ignored: what the
// search must give, worked out from the dump itself.
QStringList rowsContaining(const QStringList &dump, const QString &text, int column = -1)
{
    // The header is kept whether or not it matches, as the dump prints it even for a narrowed
    // result. The dump passed in must have at least that one line.
    QStringList kept{dump.front()};
    for (const QString &line : dump.mid(1)) {
        const QStringList cells = line.split(u'\t');
        bool hit = false;
        // A column of -1 lets every cell count; otherwise only the cell at that index can make a
        // hit.
        for (int i = 0; i < cells.size(); ++i)
            hit = hit || ((column < 0 || i == column) && cells[i].contains(text, Qt::CaseInsensitive));
        if (hit)
            kept << line;
    }
    return kept;
}

} // namespace

TEST(CategoriesCliTest, OneLinePerVisibleCategoryInActionOrder)
{
    const CliRun gom = cli({u("categories")});
    ASSERT_EQ(gom.code, 0) << gom.errText().toStdString();
    const QStringList list = lines(gom.out);
    // An ASSERT because the checks below read fixed positions up to 41.
    ASSERT_EQ(list.size(), 43);
    // Each line holds group, category and filter, split by tabs. The filter text is compared
    // exactly, down to the double space in the 毒符 line below.
    EXPECT_EQ(list.front(), u("装备类\t武器\tStdmode=5 or Stdmode=6"));
    EXPECT_TRUE(list.contains(u("装备类\t马牌\tStdmode=28 or Stdmode=29 or Stdmode=78")));
    EXPECT_TRUE(list.contains(u("装备类\t毒符\tStdmode=25  or Stdmode=51")));
    EXPECT_EQ(list[20], u("触发类\t双击触发\tStdmode=31 or Stdmode=2"));
    EXPECT_TRUE(list[40].startsWith(u("时装生肖类\t十二生肖Gom\t")));
    EXPECT_TRUE(list[41].startsWith(u("时装生肖类\t十二生肖Gee\tStdMode=22 and")));
    // The engine changes the filters: 马牌 covers modes 28, 29 and 78 in the default list, but only
    // 28 for gee.
    const CliRun gee = cli({u("categories"), u("--engine"), u("gee")});
    EXPECT_TRUE(lines(gee.out).contains(u("装备类\t马牌\tStdmode=28")));
    EXPECT_TRUE(cli({u("categories"), u("--engine"), u("ming")}).failedCleanly(2));
}

TEST_P(FindingCliTest, CategoriesShowWhatTheirJoinedFilterShows)
{
    // The categories are joined in the order given, 头盔 (15) before 武器 (5 or 6), and the output
    // must equal that of the hand-written filter byte for byte.
    const CliRun ticked = run({u("dump"), u("items"), u("--categories"), u("头盔,武器")});
    ASSERT_EQ(ticked.code, 0) << ticked.errText().toStdString();
    const CliRun filtered =
        run({u("dump"), u("items"), u("--filter"), u("Stdmode=15 or Stdmode=5 or Stdmode=6")});
    EXPECT_EQ(ticked.out, filtered.out);
    EXPECT_GT(lines(ticked.out).size(), 3);

    EXPECT_TRUE(run({u("dump"), u("items"), u("--categories"), u("武器"), u("--filter"), u("Idx=1")})
                    .failedCleanly(2));
    // An unknown category name is exit 2, and so is 预留1, which is refused in the same way.
    EXPECT_TRUE(run({u("dump"), u("items"), u("--categories"), u("飞剑")}).failedCleanly(2));
    EXPECT_TRUE(run({u("dump"), u("items"), u("--categories"), u("预留1")}).failedCleanly(2));
    // The GOM demo table has no Expand1.
    const CliRun failed = run({u("dump"), u("items"), u("--categories"), u("武器,十二生肖Gee")});
    EXPECT_TRUE(failed.failedCleanly(1)) << failed.errText().toStdString();
    EXPECT_TRUE(failed.errText().startsWith(u("vellora-cli: 分类失败,请联系作者")))
        << failed.errText().toStdString();
}

TEST_P(FindingCliTest, SearchNarrowsWhatTheFilterLetsThrough)
{
    const QStringList all = lines(run({u("dump"), u("items")}).out);
    const QStringList weapons = lines(run({u("dump"), u("items"), u("--categories"), u("武器")}).out);
    // Position of the Name cell, used to limit the expected rows to that column in the third case.
    const int name = all.front().split(u'\t').indexOf(u("Name"));

    // The options are added after "dump items"; the expected lines include the header.
    struct Case
    {
        QStringList options;
        QStringList expected;
    } cases[] = {
        {{u("--search"), u("10")}, rowsContaining(all, u("10"))},
        {{u("--search"), u("剑")}, rowsContaining(all, u("剑"))},
        {{u("--search"), u("剑"), u("--search-field"), u("name")}, rowsContaining(all, u("剑"), name)},
        {{u("--categories"), u("武器"), u("--search"), u("剑")}, rowsContaining(weapons, u("剑"))},
        {{u("--search"), u("")}, all},
    };
    // The cases show that the field name is matched without regard to letter case, that a search
    // works within the chosen categories, and that an empty search text shows every row.
    for (const Case &c : cases) {
        const CliRun searched = run(QStringList{u("dump"), u("items")} + c.options);
        ASSERT_EQ(searched.code, 0) << searched.errText().toStdString();
        EXPECT_EQ(lines(searched.out), c.expected) << c.options.join(u' ').toStdString();
    }
    // "10" finds 100 and 1000 too: more rows than those holding exactly 10.
    EXPECT_GT(rowsContaining(all, u("10")).size(), 2);
    // A search field without a search is a wrong command line (exit 2), while a field that the
    // table lacks is a failed run (exit 1).
    EXPECT_TRUE(run({u("dump"), u("items"), u("--search-field"), u("Name")}).failedCleanly(2));
    EXPECT_TRUE(run({u("dump"), u("items"), u("--search"), u("剑"), u("--search-field"), u("NoSuch")})
                    .failedCleanly(1));
}

TEST_P(FindingCliTest, DuplicatesPrintTheFilterOrTheRowsAndNothingWithoutAny)
{
    // Must come before the renaming below: the demo items start without duplicates, and that case
    // is a success with empty output.
    const CliRun none = run({u("duplicates"), u("items")});
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(none.out.isEmpty());

    // These two writes create the duplicates that the rest of the test relies on, so a failure
    // stops it here.
    ASSERT_EQ(run({u("set"), u("items"), u("--filter"), u("Idx=14 or Idx=15"), u("Name=松木剑")}).code, 0);
    ASSERT_EQ(run({u("set"), u("items"), u("--filter"), u("Idx=20 or Idx=21"), u("Name=O'Neil")}).code, 0);
    // The comparison is case-sensitive, which is what separates "StdItems.DB" from "GeeM2.db".
    const bool paradox = QString::fromLatin1(GetParam()).endsWith(u(".DB"));
    const CliRun filter = run({u("duplicates"), u("items")});
    ASSERT_EQ(filter.code, 0) << filter.errText().toStdString();
    // The quote in O'Neil is doubled, as a quoted filter value needs. The Paradox form repeats the
    // term for 松木剑, where SQLite names each value once.
    EXPECT_EQ(QString::fromUtf8(filter.out), paradox ? u("Name='松木剑' or Name='松木剑' or Name='O''Neil'\n")
                                                     : u("Name='松木剑' or Name='O''Neil'\n"));

    const QStringList shown = lines(run({u("duplicates"), u("items"), u("--print"), u("rows")}).out);
    // Six lines are the header and five rows: the four renamed ones and one that already bore one
    // of the two names. The size is asserted because index 5 is read below.
    ASSERT_EQ(shown.size(), 6);
    EXPECT_TRUE(shown.front().startsWith(u("Idx\tName\t")));
    EXPECT_TRUE(shown[3].startsWith(u("15\t松木剑\t")));
    EXPECT_TRUE(shown[5].startsWith(u("21\tO'Neil\t")));

    // The same --choice that is refused for items is accepted for monsters at the end of this
    // test.
    EXPECT_TRUE(run({u("duplicates"), u("items"), u("--choice"), u("1")}).failedCleanly(2));
    EXPECT_TRUE(run({u("duplicates"), u("items"), u("--print"), u("all")}).failedCleanly(2));
    // A Paradox file holds one table: the monsters are in their own.
    const QString monsterSource = paradox ? dir.filePath(u("Mud2/DB/Monster.DB")) : source();
    const CliRun monsters = cli({u("duplicates"), monsterSource, u("monsters"), u("--choice"), u("1")});
    EXPECT_EQ(monsters.code, 0) << monsters.errText().toStdString();
}

// The lower-case ".db" occurs in "GeeM2.db" but not in "StdItems.DB", so the second falls through
// to "Paradox".
INSTANTIATE_TEST_SUITE_P(Forms, FindingCliTest, ::testing::Values("GeeM2.db", "StdItems.DB"),
                         [](const auto &info) {
                             return std::string(info.param).find(".db") != std::string::npos ? "SQLite"
                                                                                             : "Paradox";
                         });
