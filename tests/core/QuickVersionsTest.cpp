// The quick version list: its stored text read and written back, the checks of "添加", removing and
// moving entries, and where the folder dialogs start.
#include "server/QuickVersions.h"

#include "common/Error.h"
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace vellora;

namespace {

// Each row drives three checks: `stored` is parsed and compared with `entries`, those entries are
// formatted and compared with `writtenBack`, and the result is parsed once more. `stored` and
// `writtenBack` are separate because writing normalises the text: "D:\S" without a bar comes back
// as "D:\S|".
struct ParseCase
{
    // Printed when a check fails, since the generated test name carries just the row's index.
    const char *label;
    QString stored;
    QList<QuickVersion> entries;
    QString writtenBack; // what formatting the entries gives
};

// Takes zero-terminated UTF-16 literals, so the Chinese text does not depend on the compiler's
// narrow character set.
QuickVersion v(const char16_t *dir, const char16_t *name)
{
    return {QString::fromUtf16(dir), QString::fromUtf16(name)};
}

class QuickListParseTest : public ::testing::TestWithParam<ParseCase>
{};

// The ASSERT inside needs a void function, and on failure it leaves this helper only: the calling
// test carries on without the file.
void writeConfig(const QString &dir, const QString &gameName,
                 const QString &fileName = QStringLiteral("Config.ini"))
{
    // Opening a file for writing does not create its folder, so the folder and any missing parents
    // are made first.
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath(fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringEncoder gbk("GBK");
    // The text goes to disk as GBK bytes, so a reader that took it for UTF-8 would get the name
    // wrong. The file is closed when `file` goes out of scope, before the caller reads it.
    file.write(gbk.encode(QStringLiteral("[GameConf]\r\nGameName=%1\r\nDBName=HeroDB\r\n").arg(gameName)));
}

// Turns the outcome of adding into a text that a table can compare: the message of the Error, or a
// null string when the folder is accepted. Exceptions of other types pass through and fail the
// test.
QString refusal(const QList<QuickVersion> &entries, const QString &dir)
{
    try {
        quickVersionToAdd(entries, dir);
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

} // namespace

TEST_P(QuickListParseTest, ReadsTheStoredTextAndWritesItBack)
{
    const ParseCase &c = GetParam();
    const QList<QuickVersion> entries = parseQuickVersions(c.stored);
    EXPECT_EQ(entries, c.entries) << c.label;
    EXPECT_EQ(formatQuickVersions(entries), c.writtenBack) << c.label;
    // What is written reads back as the same entries.
    EXPECT_EQ(parseQuickVersions(formatQuickVersions(entries)), entries) << c.label;
}

// Stars separate entries, and the first bar of an entry separates folder from name. "|无目录*D:\S|甲*
// |空白" gives three parts: the first has an empty folder and the last a blank one, so only D:\S
// with 甲 remains. "D:\S|甲|乙" is cut at its first bar, which leaves the name 甲|乙. Tests are named
// by index because the labels hold spaces, which gtest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickListParseTest,
    ::testing::Values(ParseCase{"two entries",
                                QStringLiteral("D:\\MirServer|测试服*E:\\Mir2|二区"),
                                {v(u"D:\\MirServer", u"测试服"), v(u"E:\\Mir2", u"二区")},
                                QStringLiteral("D:\\MirServer|测试服*E:\\Mir2|二区")},
                      ParseCase{"empty text", QString(), {}, QString()},
                      ParseCase{"a name with a space",
                                QStringLiteral("D:\\S|一 区"),
                                {v(u"D:\\S", u"一 区")},
                                QStringLiteral("D:\\S|一 区")},
                      ParseCase{"an entry without a name",
                                QStringLiteral("D:\\S"),
                                {v(u"D:\\S", u"")},
                                QStringLiteral("D:\\S|")},
                      ParseCase{"an empty name",
                                QStringLiteral("D:\\S|*E:\\T|乙"),
                                {v(u"D:\\S", u""), v(u"E:\\T", u"乙")},
                                QStringLiteral("D:\\S|*E:\\T|乙")},
                      ParseCase{"stray separators are skipped",
                                QStringLiteral("*D:\\S|甲**E:\\T|乙*"),
                                {v(u"D:\\S", u"甲"), v(u"E:\\T", u"乙")},
                                QStringLiteral("D:\\S|甲*E:\\T|乙")},
                      ParseCase{"an entry without a folder is skipped",
                                QStringLiteral("|无目录*D:\\S|甲* |空白"),
                                {v(u"D:\\S", u"甲")},
                                QStringLiteral("D:\\S|甲")},
                      ParseCase{"a name that holds a bar stays whole",
                                QStringLiteral("D:\\S|甲|乙"),
                                {v(u"D:\\S", u"甲|乙")},
                                QStringLiteral("D:\\S|甲|乙")},
                      ParseCase{"paths keep their own form",
                                QStringLiteral("D:\\MirServer\\|甲*/srv/mir|乙"),
                                {v(u"D:\\MirServer\\", u"甲"), v(u"/srv/mir", u"乙")},
                                QStringLiteral("D:\\MirServer\\|甲*/srv/mir|乙")}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::to_string(info.index); });

TEST(QuickVersionsTest, TheListGoesThroughTheSettingsFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.reg"));
    // Backslashes and quotes are the characters that .reg text has to escape, so both appear here
    // beside non-ASCII letters.
    const QList<QuickVersion> entries = {v(u"D:\\MirServer", u"测试服"),
                                         v(u"E:\\传奇\\二区", u"一 区 \"新\"")};
    {
        // The store lives in its own block so that it is destroyed before the file is opened
        // again; what is read next cannot come from this object's memory.
        RegFileSettingsStore store(path);
        writeQuickVersions(store, entries);
    }
    RegFileSettingsStore again(path);
    EXPECT_EQ(readQuickVersions(again), entries);
    // Checks the raw text as well, because a reader and a writer that shared the same mistake
    // would still agree with each other.
    EXPECT_EQ(again.readString(keys::extensionKey, keys::quickVersions),
              QStringLiteral("D:\\MirServer|测试服*E:\\传奇\\二区|一 区 \"新\""));
    // An empty list is stored as an empty text and does not remove the value: valueStored asks
    // whether it is there, readString what it holds. Both checks open new stores while `again` is
    // still alive, so the write must reach the file without waiting for its destructor.
    writeQuickVersions(again, {});
    EXPECT_TRUE(RegFileSettingsStore(path).valueStored(keys::extensionKey, keys::quickVersions));
    EXPECT_EQ(RegFileSettingsStore(path).readString(keys::extensionKey, keys::quickVersions), QString());
}

TEST(QuickVersionsTest, AddingTakesTheGameNameOfAGbkConfigIni)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("Mir服"));
    // The unusual letter case matters on a case-sensitive disk, where the file is found only if
    // the search itself ignores case.
    writeConfig(server, QStringLiteral("传奇一区"), QStringLiteral("config.INI"));
    const QuickVersion added = quickVersionToAdd({}, server);
    EXPECT_EQ(added.dir, server);
    EXPECT_EQ(added.name, QStringLiteral("传奇一区"));

    // No GameName: the name is empty.
    const QString bare = dir.filePath(QStringLiteral("bare"));
    QDir().mkpath(bare);
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file's presence is enough for the folder to be accepted; a missing GameName is no error.
    QFile(QDir(bare).filePath(QStringLiteral("Config.ini"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(quickVersionToAdd({}, bare).name, QString());
}

TEST(QuickVersionsTest, AddingRefusesWhatTheListCannotHold)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("MirServer"));
    writeConfig(server, QStringLiteral("甲"));
    const QList<QuickVersion> list = {{server, QStringLiteral("甲")}};

    struct Case
    {
        const char *label;
        QList<QuickVersion> entries;
        QString dir;
        QString message;
    };
    const QString stars = dir.filePath(QStringLiteral("a*b"));
    writeConfig(stars, QStringLiteral("乙"));
    const QString named = dir.filePath(QStringLiteral("named"));
    // The folder name is plain here, so the refusal can come only from the GameName read out of
    // Config.ini.
    writeConfig(named, QStringLiteral("一区*二区"));
    const QString barred = dir.filePath(QStringLiteral("barred"));
    writeConfig(barred, QStringLiteral("一区|二区"));
    // On a case-sensitive disk the upper-cased folder does not exist, yet the expected message is
    // the one for duplicates, so the list has to be searched before Config.ini is looked for. A
    // star would split an entry in two when read back. A bar in a name survives parsing, but
    // adding refuses it all the same.
    const Case cases[] = {
        {"the same folder", list, server, QStringLiteral("该版本已添加")},
        {"other letter case", list, server.toUpper(), QStringLiteral("该版本已添加")},
        {"a trailing separator", list, server + QStringLiteral("/"), QStringLiteral("该版本已添加")},
        {"backslashes", list, QString(server).replace(u'/', u'\\') + u'\\', QStringLiteral("该版本已添加")},
        {"no Config.ini", {}, dir.path(), QStringLiteral("该目录可能非版本目录或者目录不存在！")},
        {"no folder",
         {},
         dir.filePath(QStringLiteral("gone")),
         QStringLiteral("该目录可能非版本目录或者目录不存在！")},
        {"an empty box", {}, QString(), QStringLiteral("该目录可能非版本目录或者目录不存在！")},
        {"a star in the folder",
         {},
         stars,
         QStringLiteral("版本目录中含有“*”或“|”，无法加入快速版本列表：") + stars},
        {"a star in the name",
         {},
         named,
         QStringLiteral("版本名称中含有“*”或“|”，无法加入快速版本列表：一区*二区")},
        {"a bar in the name",
         {},
         barred,
         QStringLiteral("版本名称中含有“*”或“|”，无法加入快速版本列表：一区|二区")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusal(c.entries, c.dir), c.message) << c.label;
}

// None of these folders is created, so the comparison has to work on the text of the paths:
// separators, letter case and ".." are evened out first.
TEST(QuickVersionsTest, FoldersCompareAsCleanedPaths)
{
    EXPECT_TRUE(sameFolder(QStringLiteral("D:\\MirServer\\"), QStringLiteral("D:\\MirServer")));
    EXPECT_TRUE(sameFolder(QStringLiteral("d:/mirserver"), QStringLiteral("D:\\MirServer")));
    EXPECT_TRUE(sameFolder(QStringLiteral("D:\\A\\..\\MirServer"), QStringLiteral("D:\\MirServer")));
    // A bare drive letter and the root of that drive count as the same folder.
    EXPECT_TRUE(sameFolder(QStringLiteral("D:\\"), QStringLiteral("d:")));
    // A shared beginning is not enough; the whole path has to match.
    EXPECT_FALSE(sameFolder(QStringLiteral("D:\\MirServer2"), QStringLiteral("D:\\MirServer")));
    EXPECT_FALSE(sameFolder(QStringLiteral("E:\\MirServer"), QStringLiteral("D:\\MirServer")));
}

TEST(QuickVersionsTest, RemovingChecksEveryRowFirst)
{
    const QList<QuickVersion> list = {v(u"A", u"1"), v(u"B", u"2"), v(u"C", u"3")};
    // Row numbers refer to the list as passed in, in any order and with repeats. Rows 2, 0 and 2
    // again take out C and A and leave B; taking out row 0 must not shift what row 2 means.
    EXPECT_EQ(withoutQuickVersions(list, {2, 0, 2}), QList<QuickVersion>{v(u"B", u"2")});
    EXPECT_EQ(withoutQuickVersions(list, {}), list);
    EXPECT_EQ(withoutQuickVersions(list, {0, 1, 2}), QList<QuickVersion>{});
    try {
        // Row 0 is valid, but the bad row 3 makes the whole call throw, so no partly reduced list
        // is returned. The message counts from 1, which turns row 3 into item 4 of 3.
        withoutQuickVersions(list, {0, 3});
        FAIL() << "a row outside the list was taken";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("快速版本列表中没有第 4 项（共 3 项）"));
    }
}

TEST(QuickVersionsTest, MovingPutsTheEntryWhereItIsDropped)
{
    // The names are empty, so each entry formats as its folder and a bar, which makes the order
    // easy to compare.
    QList<QuickVersion> list = {v(u"A", u""), v(u"B", u""), v(u"C", u"")};
    moveQuickVersion(list, 2, 0); // the third row to the top
    EXPECT_EQ(formatQuickVersions(list), QStringLiteral("C|*A|*B|"));
    // A target past the end means the last place: C moves from row 0 to the end, and A, B, C is
    // restored.
    moveQuickVersion(list, 0, 99);
    EXPECT_EQ(formatQuickVersions(list), QStringLiteral("A|*B|*C|"));
    // A source row outside the list leaves the list as it was, without an error.
    moveQuickVersion(list, 5, 0);
    EXPECT_EQ(formatQuickVersions(list), QStringLiteral("A|*B|*C|"));
}

TEST(QuickVersionsTest, FolderDialogsStartAtTheRootOfTheDrive)
{
    EXPECT_EQ(driveRootOf(QStringLiteral("D:\\MirServer")), QStringLiteral("D:/"));
    // The drive letter comes back in upper case and the separators as forward slashes.
    EXPECT_EQ(driveRootOf(QStringLiteral("e:/a/b")), QStringLiteral("E:/"));
    EXPECT_EQ(driveRootOf(QStringLiteral("D:")), QStringLiteral("D:/"));
    // A network path has no drive letter; its root is the host together with the share.
    EXPECT_EQ(driveRootOf(QStringLiteral("\\\\host\\share\\Mir")), QStringLiteral("//host/share"));
    // An empty path, or one without a drive or share, falls back to the root path that Qt reports.
    EXPECT_EQ(driveRootOf(QString()), QDir::rootPath());
    EXPECT_EQ(driveRootOf(QStringLiteral("/no/such/folder/here")), QDir::rootPath());
    QTemporaryDir dir;
    const QString root = driveRootOf(dir.path());
    // The root differs between platforms, so the test asks only that the folder lies under it.
    EXPECT_TRUE(dir.path().startsWith(root)) << root.toStdString();
}
