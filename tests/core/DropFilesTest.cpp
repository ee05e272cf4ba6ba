// Tests of the drop files: safe names, letter case, encodings kept byte for byte, bulk creation, same drops,
// the check.
#include "common/Error.h"
#include "dataset/LongRun.h"
#include "drops/DropBatch.h"
#include "drops/DropCheck.h"
#include "drops/DropFolder.h"
#include "drops/DropText.h"
#include "journal/ChangeJournal.h"
#include "text/CodePage.h"

#include "support/FolderSnapshot.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vellora;

// Exercises the drop-file code against real files in temporary folders. Inputs go to disk as raw
// bytes, pass through the library and are compared as raw bytes again, so a changed encoding or
// line end shows. The fixture builds a small server tree, and the batch and check calls are given
// its database folder and have to work out the drop folder from there. Where a run must leave
// things alone, a snapshot of the whole tree before it is compared with one after it. Later tests
// also read back the change journal that the batches write next to the database.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// The literals here are UTF-8, so they are decoded before being encoded to the ANSI code page. The
// result is the exact content a file on disk is compared with, line ends included.
QByteArray gbk(const char *utf8)
{
    return encodeAnsi(QString::fromUtf8(utf8));
}

// A file that cannot be opened gives "<missing>" and not an empty array. That keeps an absent file
// apart from an existing empty one, which matters where a newly created drop file must have no
// content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Parent folders are made first, so a test can place a file in a folder that SetUp did not create,
// such as Mir200/Castle/0. The ASSERT leaves this helper alone: the calling test is marked failed
// but runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// GoogleTest makes a new fixture object for each test, so no test sees the files of another; the
// tree goes away with m_dir.
class DropServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an
        // invalid path.
        ASSERT_TRUE(m_dir.isValid());
        // The server one level down, so that a file written "beside" it would show up too.
        QDir(m_dir.path()).mkpath(QStringLiteral("server/Mud2/DB"));
        // These spellings are the ones the helpers below use. The letter-case test renames the
        // folders and therefore builds its own paths.
        QDir(m_dir.path()).mkpath(QStringLiteral("server/Mir200/Envir/MonItems"));
    }
    // One level above the server. Snapshots start here, so a file that escaped from the server
    // folder by one level is still seen.
    QString top() const { return m_dir.path(); }
    QString root() const { return m_dir.path() + QStringLiteral("/server"); }
    // Ends with a slash, while root() and drops() do not; add the separator yourself when
    // extending those two.
    QString dbFolder() const { return root() + QStringLiteral("/Mud2/DB/"); }
    QString drops() const { return root() + QStringLiteral("/Mir200/Envir/MonItems"); }
    // Takes the full file name with its extension, unlike the library calls, which take the
    // monster's bare name.
    QString drop(const QString &name) const { return drops() + u'/' + name; }

    QTemporaryDir m_dir;
};

} // namespace

// The name check returns a description of the problem, and an empty one means usable. Each row
// pairs a name with the expected verdict.
TEST(DropNameTest, HostileNamesAreRefusedAndPlainOnesKept)
{
    struct Case
    {
        const char *name;
        bool usable;
    };
    // Near misses show where the rules end. CON and COM1 are refused in either letter case, with
    // an extension or with a trailing blank, while CONSOLE and COM10 merely begin like them. Two
    // dots are refused even inside a name, as in "x..y", but a single dot passes. A trailing blank
    // is fine after an ordinary name, yet blanks alone are not. The literal with \x01 is split in
    // two because the hex escape would otherwise take the following "b" as a digit.
    const Case cases[] = {
        {"鸡", true},
        {"骷髅-1", true},
        {"沙巴克=城", true},
        {"Wolf King", true},
        {"CONSOLE", true},
        {"COM10", true},
        {"祖玛教主 ", true},
        {"a.b", true},
        {"..\\..\\x", false},
        {"../../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {".", true},
        {"x..y", false},
        {"CON", false},
        {"con", false},
        {"NUL", false},
        {"nul.txt", false},
        {"COM1", false},
        {"LPT9.abc", false},
        {"AUX ", false},
        {"PRN", false},
        {"", false},
        {"a\tb", false},
        {"a\x01"
         "b",
         false},
        {"a\nb", false},
        {"a\x7f", false},
        {"a|b", false},
        {"C:x", false},
        {"D:\\x", false},
        {"a*b", false},
        {"a?b", false},
        {"a<b>", false},
        {"a\"b", false},
        {"   ", false},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dropNameProblem(name).isEmpty(), c.usable);
    }
    // The character itself is fine, as the first row shows, so the refusal here comes from the
    // length of 300 alone.
    EXPECT_FALSE(dropNameProblem(QString(300, u'鸡')).isEmpty());
}

// Tries hostile names on single lookups and on both batch calls, then repeats the batch with
// usable names to prove that the unchanged tree was not simply the result of doing nothing.
TEST_F(DropServer, NoNameReachesOutsideTheDropFolder)
{
    const QStringList hostile = {QStringLiteral("..\\..\\x"),
                                 QStringLiteral("../../x"),
                                 QStringLiteral("a/b"),
                                 QStringLiteral("CON"),
                                 QStringLiteral("NUL"),
                                 QStringLiteral("COM1"),
                                 QString(),
                                 QStringLiteral("a\tb"),
                                 QStringLiteral("a|b"),
                                 QStringLiteral("C:x"),
                                 QStringLiteral("/etc/x"),
                                 QStringLiteral("..")};
    const DropFolder folder = DropFolder::ofDatabaseFolder(dbFolder());
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // A usable name without a file gives an empty path, as the letter-case test shows. A
        // hostile name has to throw instead, so a caller cannot mistake it for a file that is
        // merely missing.
        EXPECT_THROW(folder.findFile(name), Error);
        EXPECT_THROW(folder.newFilePath(name), Error);
    }
    const auto before = vellora::test::folderSnapshot(top());
    // With both options off, names containing "-" or "=" are allowed, so that rule cannot be what
    // stops these names. What remains is the check of the name itself.
    const CreateMissingResult created =
        createMissingDropFiles(hostile, dbFolder(), CreateMissingOptions{false, false});
    EXPECT_EQ(created.created, 0);
    // Twelve names go in and eleven come back.
    EXPECT_EQ(created.notCreated.size(), hostile.size() - 1); // the empty name is skipped, not listed
    const SameDropsResult same = writeSameDrops(hostile, QStringLiteral("1/1 木剑"), true, dbFolder());
    EXPECT_EQ(same.written, 0);
    // This batch does list the empty name among its failures, so all twelve are reported here.
    EXPECT_EQ(same.failed.size(), hostile.size());
    // Equality also covers the journal: a batch that wrote no file leaves no journal folder behind
    // either.
    EXPECT_EQ(vellora::test::folderSnapshot(top()), before);

    // Usable names, GBK ones among them, land in the drop folder and nowhere else.
    const QStringList plain = {QStringLiteral("鸡"), QStringLiteral("骷髅-1"), QStringLiteral("Wolf")};
    const SameDropsResult written = writeSameDrops(plain, QStringLiteral("1/1 木剑"), false, dbFolder());
    EXPECT_EQ(written.written, 3);
    // Not const, because the expected files are taken out one by one and whatever is left must
    // equal the earlier snapshot. A file that was not written makes take() return an empty array,
    // which fails the comparison with the expected line.
    auto after = vellora::test::folderSnapshot(top());
    for (const QString &name : plain)
        EXPECT_EQ(after.take(QStringLiteral("server/Mir200/Envir/MonItems/") + name + QStringLiteral(".txt")),
                  gbk("1/1 木剑\r\n"));
    // Besides them, only the change journal beside the database records the batch.
    const QString journal = QStringLiteral("server/Mud2/DB/Back");
    EXPECT_TRUE(after.contains(journal));
    // Matching by prefix removes the journal folder together with everything below it, whatever
    // its files are called.
    after.removeIf([&](const auto &file) { return file.key().startsWith(journal); });
    EXPECT_EQ(after, before);
}

// The last two folders are cut off only when they are Mud2 and DB together, in any letter case.
// "/srv/mir/DB/" lacks the Mud2 level and stays whole. Backslashes come back as slashes, and the
// result ends in a slash even if the input did not.
TEST(DropFolderTest, ServerRootDropsTheDatabaseSubfolder)
{
    EXPECT_EQ(serverRootOf(QStringLiteral("D:\\MirServer\\Mud2\\DB\\")), QStringLiteral("D:/MirServer/"));
    EXPECT_EQ(serverRootOf(QStringLiteral("/srv/mir/mud2/db/")), QStringLiteral("/srv/mir/"));
    EXPECT_EQ(serverRootOf(QStringLiteral("/srv/mir")), QStringLiteral("/srv/mir/"));
    EXPECT_EQ(serverRootOf(QStringLiteral("/srv/mir/DB/")), QStringLiteral("/srv/mir/DB/"));
}

// Server folders may be spelled in any letter case on disk. The lookup must return the spelling
// found there, because a path built from the usual spelling would name a second folder or file
// where the file system tells case apart.
TEST_F(DropServer, FolderAndFileAreFoundIgnoringLetterCase)
{
    // Renamed from the outside in, since each later step goes through the parent's new name.
    QDir(root()).rename(QStringLiteral("Mir200"), QStringLiteral("MIR200"));
    QDir(root() + QStringLiteral("/MIR200")).rename(QStringLiteral("Envir"), QStringLiteral("envir"));
    QDir(root() + QStringLiteral("/MIR200/envir"))
        .rename(QStringLiteral("MonItems"), QStringLiteral("monitems"));
    const QString folderPath = root() + QStringLiteral("/MIR200/envir/monitems");
    writeAll(folderPath + QStringLiteral("/Wolf.TXT"), gbk("1/2 木剑\r\n"));
    writeAll(folderPath + QStringLiteral("/鸡.Txt"), gbk("1/3 金币 10\r\n"));

    // The database path is given in lower case as well, although the folders on disk are Mud2/DB.
    DropFolder folder = DropFolder::ofDatabaseFolder(root() + QStringLiteral("/mud2/db/"));
    EXPECT_EQ(folder.path(), folderPath);
    EXPECT_EQ(folder.findFile(QStringLiteral("wolf")), folderPath + QStringLiteral("/Wolf.TXT"));
    EXPECT_EQ(folder.findFile(QStringLiteral("鸡")), folderPath + QStringLiteral("/鸡.Txt"));
    EXPECT_TRUE(folder.findFile(QStringLiteral("狼")).isEmpty());

    // Saved under the name it was found with: no second file beside it.
    DropText text = readDropFile(folder.findFile(QStringLiteral("WOLF")));
    // The text in memory joins its lines with "\n" and leaves the final line end out; the save
    // puts that back. That is why adding "\n" plus a line gives two lines and no blank one between
    // them.
    text.text += QStringLiteral("\n1/5 回春散");
    writeDropFile(text);
    EXPECT_EQ(readAll(folderPath + QStringLiteral("/Wolf.TXT")), gbk("1/2 木剑\r\n1/5 回春散\r\n"));
    // Two files were written at the start. A save under the spelling that was asked for, WOLF,
    // would make a third.
    EXPECT_EQ(QDir(folderPath).entryList(QDir::Files).size(), 2);

    // A missing drop folder is made where its existing parents are, not beside them.
    QDir(folderPath).removeRecursively();
    // Looked up afresh, because the earlier object was resolved while the folder still existed.
    DropFolder again = DropFolder::ofDatabaseFolder(dbFolder());
    // Levels that exist keep their spelling on disk, and the missing last level takes the default
    // one, MonItems.
    EXPECT_EQ(again.path(), root() + QStringLiteral("/MIR200/envir/MonItems"));
    again.create();
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Mir200")));
}

// Reading a file and saving it unchanged must give back the same bytes for every encoding, byte
// order mark and line-end style in the table.
TEST(DropTextTest, EncodingsRoundTripByteForByte)
{
    QString utf16Text = QStringLiteral("1/2 木剑\r\n1/3 金币 10\r\n");
    QByteArray utf16le("\xFF\xFE");
    // utf16() hands out code units in the byte order of the machine, so this sample is
    // little-endian on a little-endian host. The size is doubled because a unit takes two bytes.
    utf16le.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    QByteArray utf16be("\xFE\xFF");
    // Built by hand with the high byte first: "木", U+6728, becomes 67 28.
    for (const QChar c : utf16Text) {
        utf16be.append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() & 0xFF));
    }
    struct Case
    {
        const char *label;
        QByteArray bytes;
        const char *encoding;
        bool mark;
        int lines;
    };
    // Without a mark, bytes that form non-ASCII UTF-8 are taken as UTF-8, while plain ASCII and
    // empty files count as GBK. A line end closes a line and does not open another: two lines give
    // a count of 2 with or without the last line end, and an empty file or a lone mark gives 0.
    const Case cases[] = {
        {"gbk crlf", gbk("1/2 木剑\r\n#CHILD 1/5 RANDOM\r\n(\r\n1/3 金币 10\r\n)\r\n"), "gbk", false, 5},
        {"gbk no final line end", gbk("1/2 木剑\r\n1/3 金币 10"), "gbk", false, 2},
        {"gbk lf only", gbk("1/2 木剑\n1/3 金币 10\n"), "gbk", false, 2},
        {"gbk empty lines", gbk("1/2 木剑\r\n\r\n\r\n;x\r\n"), "gbk", false, 4},
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("1/2 木剑\r\n").toUtf8(), "utf-8",
         true, 1},
        {"utf-8 without mark", QString::fromUtf8("1/2 木剑\r\n1/9 青铜头盔\r\n").toUtf8(), "utf-8", false, 2},
        {"utf-16le", utf16le, "utf-16le", true, 2},
        {"utf-16be", utf16be, "utf-16be", true, 2},
        {"ascii", QByteArray("1/2 Sword\r\n"), "gbk", false, 1},
        {"empty", QByteArray(), "gbk", false, 0},
        {"utf-8 mark only", QByteArray("\xEF\xBB\xBF"), "utf-8", true, 0},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.filePath(QStringLiteral("x.txt"));
        writeAll(path, c.bytes);
        const DropText text = readDropFile(path);
        EXPECT_EQ(encodingWord(text.encoding), QString::fromLatin1(c.encoding));
        EXPECT_EQ(text.byteOrderMark, c.mark);
        EXPECT_EQ(text.lineCount(), c.lines);
        // The encoding is compared in memory before anything is saved, so a failure here points at
        // the text conversion and one after the save points at the file handling.
        EXPECT_EQ(encodeDropText(text), c.bytes);
        writeDropFile(text);
        EXPECT_EQ(readAll(path), c.bytes);
    }
}

// Encoding belongs to the text that was read, not to the program. Two files with different
// encodings are held at the same time and saved in turn, and neither may pick up the other's.
TEST(DropTextTest, EachFileKeepsItsOwnEncodingAndRefusedTextChangesNothing)
{
    QTemporaryDir dir;
    const QString utf8Path = dir.filePath(QStringLiteral("a.txt"));
    const QString gbkPath = dir.filePath(QStringLiteral("b.txt"));
    writeAll(utf8Path, QByteArray("\xEF\xBB\xBF") + QStringLiteral("1/2 木剑\r\n").toUtf8());
    writeAll(gbkPath, gbk("1/2 木剑\r\n"));
    // Both are loaded before either is saved, so an encoding remembered in one shared place would
    // show up as wrong bytes in one of them.
    DropText utf8 = readDropFile(utf8Path);
    DropText ansi = readDropFile(gbkPath);
    ansi.text += QStringLiteral("\n1/4 青铜头盔");
    writeDropFile(ansi);
    EXPECT_EQ(readAll(gbkPath), gbk("1/2 木剑\r\n1/4 青铜头盔\r\n"));

    // A character GBK cannot hold: refused with the line named, the file as it was.
    ansi.text += QStringLiteral("\n1/9 ☃雪人");
    try {
        writeDropFile(ansi);
        ADD_FAILURE() << "saved text GBK cannot hold";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("第3行"))) << e.text().toStdString();
    }
    // The file still holds the result of the first save, so the refusal must come before the old
    // content is touched.
    EXPECT_EQ(readAll(gbkPath), gbk("1/2 木剑\r\n1/4 青铜头盔\r\n"));

    // The UTF-8 file takes it.
    utf8.text += QStringLiteral("\n1/9 ☃雪人");
    writeDropFile(utf8);
    EXPECT_EQ(readAll(utf8Path),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("1/2 木剑\r\n1/9 ☃雪人\r\n").toUtf8());
}

// A line end finishes a line. Hence "a\r\nb\r\n" is two lines, a lone "\n" is one empty line and
// an empty text is none, while blank lines in the middle are kept.
TEST(DropTextTest, LinesAsAMemoHoldsThem)
{
    EXPECT_EQ(textLines(QString()), QStringList());
    EXPECT_EQ(textLines(QStringLiteral("a\r\nb\r\n")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(textLines(QStringLiteral("a\n\nb")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(textLines(QStringLiteral("\n")), QStringList{QString()});
}

// Covers the ways a name can end up without a new file: it has one already, is excluded silently,
// is reported as not created, is empty or is a repeat.
TEST_F(DropServer, CreatingMissingFilesLeavesOutExcludedCastleAndSpecialNames)
{
    // Names come from the door and guard entries of the Defense section. The empty wall entry adds
    // nothing, and neither does the castle's own name from Setup.
    writeAll(root() + QStringLiteral("/Mir200/Castle/0/SabukW.txt"),
             gbk("[Setup]\r\nCastleName=沙巴克\r\n[Defense]\r\nMainDoorName=沙城大门\r\nLeftWallName="
                 "\r\nGuard_1_Name=皇宫卫士\r\n"));
    writeAll(drop(QStringLiteral("狼.txt")), gbk("1/2 木剑\r\n"));
    // The twelve entries add up as follows: 鸡 is created, 狼 exists, three are reported, five are
    // left out without a report, one is empty and one is the second 鸡.
    const QStringList monsters = {
        QStringLiteral("鸡"),   QStringLiteral("练功师"),   QStringLiteral("骷髅-1"),
        QStringLiteral("城门"), QStringLiteral("沙城大门"), QStringLiteral("皇宫卫士"),
        QStringLiteral("狼"),   QStringLiteral("a/b"),      QString(),
        QStringLiteral("鸡"),   QStringLiteral("x=y"),      QStringLiteral("卫士")};
    EXPECT_EQ(castleDefenseNames(root()),
              (QStringList{QStringLiteral("沙城大门"), QStringLiteral("皇宫卫士")}));
    // Pins the size of the fixed list, so adding or dropping a name has to be a deliberate change
    // here too.
    EXPECT_EQ(excludedMonsterNames().size(), 15);

    // Starts below zero; the check further down passes only if progress was reported with at least
    // one name done.
    int lastDone = -1;
    const CreateMissingResult result = createMissingDropFiles(
        monsters, dbFolder(), CreateMissingOptions{}, [&](qint64 done, qint64) { lastDone = int(done); });
    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(result.existing, 1);
    EXPECT_EQ(result.notCreated,
              (QStringList{QStringLiteral("骷髅-1"), QStringLiteral("a/b"), QStringLiteral("x=y")}));
    EXPECT_GT(lastDone, 0);
    // A created drop file is empty. Thanks to the "<missing>" marker, this comparison also proves
    // that it exists.
    EXPECT_EQ(readAll(drop(QStringLiteral("鸡.txt"))), QByteArray());
    EXPECT_EQ(readAll(drop(QStringLiteral("狼.txt"))), gbk("1/2 木剑\r\n"));
    for (const char *absent :
         {"练功师.txt", "城门.txt", "沙城大门.txt", "皇宫卫士.txt", "卫士.txt", "骷髅-1.txt"})
        EXPECT_FALSE(QFileInfo::exists(drop(QString::fromUtf8(absent)))) << absent;

    // The second run sees the results of the first: 鸡 now counts as existing beside 狼, giving 2.
    // The relaxed options let 骷髅-1 and x=y through, also 2, while a/b stays refused because it is
    // no usable file name.
    const CreateMissingResult allowed =
        createMissingDropFiles(monsters, dbFolder(), CreateMissingOptions{false, false});
    EXPECT_EQ(allowed.created, 2);
    EXPECT_EQ(allowed.existing, 2);
    EXPECT_EQ(allowed.notCreated, QStringList{QStringLiteral("a/b")});

    const QString listPath = top() + QStringLiteral("/未创建的怪物名.txt");
    writeNameList(listPath, result.notCreated);
    EXPECT_EQ(readAll(listPath), gbk("骷髅-1\r\na/b\r\nx=y\r\n"));
    // An empty list must still replace the file, or the names of an earlier run would look
    // current.
    writeNameList(listPath, {});
    EXPECT_EQ(readAll(listPath), QByteArray());
}

// A batch is recorded as one journal entry, and undo or redo applies to all of its files or to
// none. The steps build on each other: two batches, two undos, one redo.
TEST_F(DropServer, ABatchOfDropFilesIsOneChangeTheJournalTakesBackWhole)
{
    // Has no final line end, so the undo must also restore that detail.
    const QByteArray wolf = gbk("1/3 金币 30");
    writeAll(drop(QStringLiteral("狼.txt")), wolf);
    writeSameDrops({QStringLiteral("狼"), QStringLiteral("鸡"), QStringLiteral("鸭")},
                   QStringLiteral("1/10 回春散\r\n"), true, dbFolder());
    // 鸡 already exists from the batch before, so only 牛 is new and the summary speaks of one file.
    createMissingDropFiles({QStringLiteral("牛"), QStringLiteral("鸡")}, dbFolder(), {});
    const QByteArray wolfAfter = readAll(drop(QStringLiteral("狼.txt")));
    const QByteArray duckAfter = readAll(drop(QStringLiteral("鸭.txt")));
    // If the append had changed nothing, the undo checks below would pass without proving
    // anything.
    ASSERT_NE(wolfAfter, wolf);

    const auto journal = std::make_shared<ChangeJournal>(journalFolderOf(dbFolder()));
    // The newest entry comes first: index 0 is the creation and index 1 the batch of same drops.
    const QList<JournalEntry> entries = journal->entries(kJournalFiles);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].summary, QStringLiteral("新建爆率文件 1 个"));
    EXPECT_EQ(entries[1].summary, QStringLiteral("相同爆率 3 个文件"));

    // With no entry named, undo takes the newest one still in effect. This call takes back the
    // creation and the next one turns to the batch.
    journal->undo({}, kJournalFiles);
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("牛.txt"))));

    // One file of the batch changed since: the undo writes none of them and names it.
    writeAll(drop(QStringLiteral("鸭.txt")), gbk("1/1 别的"));
    try {
        journal->undo({}, kJournalFiles);
        ADD_FAILURE() << "undone over a later change";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("鸭.txt"))) << e.text().toStdString();
    }
    // 狼 comes before 鸭 in the batch and is still untouched, so all files have to be compared
    // before the first one is written back.
    EXPECT_EQ(readAll(drop(QStringLiteral("狼.txt"))), wolfAfter);
    EXPECT_TRUE(QFileInfo::exists(drop(QStringLiteral("鸡.txt"))));

    // Put back as the batch left it, the whole batch undoes and redoes.
    writeAll(drop(QStringLiteral("鸭.txt")), duckAfter);
    journal->undo({}, kJournalFiles);
    EXPECT_EQ(readAll(drop(QStringLiteral("狼.txt"))), wolf);
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("鸡.txt"))));
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("鸭.txt"))));
    // Redo picks the entry undone last, here the batch, and not the creation that was undone
    // before it.
    journal->redo({}, kJournalFiles);
    EXPECT_EQ(readAll(drop(QStringLiteral("狼.txt"))), wolfAfter);
    EXPECT_EQ(readAll(drop(QStringLiteral("鸭.txt"))), duckAfter);

    // Read back from disk, the entry still holds its three files.
    const JournalEntry batch = journal->entry(entries[1].number);
    ASSERT_EQ(batch.files.size(), 3);
    // Files keep the order in which the names were given: index 0 is 狼, which existed, and index 2
    // is 鸭, which the batch created.
    EXPECT_TRUE(batch.files[0].existedBefore);
    EXPECT_EQ(batch.files[0].bytesBefore, wolf);
    EXPECT_FALSE(batch.files[2].existedBefore);
    EXPECT_EQ(batch.files[2].bytesAfter, duckAfter);
}

// The whole Mir200 branch is removed, so creation has to make three folder levels and not just the
// last.
TEST_F(DropServer, MissingDropFolderIsCreatedWithItsParents)
{
    QDir(root() + QStringLiteral("/Mir200")).removeRecursively();
    const CreateMissingResult result = createMissingDropFiles({QStringLiteral("鸡")}, dbFolder(), {});
    EXPECT_EQ(result.created, 1);
    EXPECT_TRUE(QFileInfo::exists(drop(QStringLiteral("鸡.txt"))));
}

// Checks that a cancel requested before the start is noticed before the first write, in both batch
// calls, and that a token left alone does not disturb them.
TEST_F(DropServer, ACancelBeforeTheFirstWriteLeavesEverythingAsItWas)
{
    // Without its drop folder too: making the folder is a write as well.
    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere);
        // The second pass also removes what the first pass wrote, so 鹿 has no file at the start of
        // either pass.
        if (!folderThere)
            QDir(root() + QStringLiteral("/Mir200")).removeRecursively();
        else
            writeAll(drop(QStringLiteral("鸡.txt")), gbk("1/2 木剑\r\n"));
        // Taken anew in each pass, because the journal of the first pass is already in the tree
        // during the second.
        const auto before = test::folderSnapshot(top());
        const QStringList names{QStringLiteral("鸡"), QStringLiteral("鹿")};
        CancelToken cancel;
        cancel.requestCancel();
        EXPECT_THROW(writeSameDrops(names, QStringLiteral("1/4 木剑"), true, dbFolder(), {}, &cancel),
                     RunCancelled);
        EXPECT_THROW(createMissingDropFiles(names, dbFolder(), {}, {}, &cancel), RunCancelled);
        EXPECT_EQ(test::folderSnapshot(top()), before);
        // A token not cancelled changes nothing of what the runs do.
        CancelToken going;
        EXPECT_EQ(writeSameDrops(names, QStringLiteral("1/4 木剑"), true, dbFolder(), {}, &going).written, 2);
        // The run marks the token once it begins to write, and the mark is still there after it
        // returns.
        EXPECT_TRUE(going.isWriting());
        EXPECT_EQ(readAll(drop(QStringLiteral("鹿.txt"))), gbk("1/4 木剑\r\n"));
    }
}

// Follows the counts and the bytes through three runs: one that keeps existing files, one that
// appends, and one whose text cannot be held by every file.
TEST_F(DropServer, SameDropsCountAndAppendOnANewLine)
{
    writeAll(drop(QStringLiteral("狼.txt")), gbk("1/3 金币 30"));
    // Differs from 狼 in all respects that an append has to preserve: UTF-8 with a mark, bare "\n"
    // line ends and an upper-case extension.
    writeAll(drop(QStringLiteral("Deer.TXT")),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("1/2 木剑\n").toUtf8());
    const QString text = QStringLiteral("1/10 回春散\r\n1/20 木剑\r\n");
    const QStringList names = {QStringLiteral("狼"), QString(), QStringLiteral("鸡"), QStringLiteral("a/b")};

    const SameDropsResult kept = writeSameDrops(names, text, false, dbFolder());
    // The total counts all names given, failures included: one written, one unchanged and two
    // failed.
    EXPECT_EQ(kept.total, 4);
    EXPECT_EQ(kept.written, 1);
    EXPECT_EQ(kept.unchanged, 1);
    // Failures keep the order of the input, and the empty name is among them.
    EXPECT_EQ(kept.failed, (QStringList{QString(), QStringLiteral("a/b")}));
    EXPECT_EQ(readAll(drop(QStringLiteral("狼.txt"))), gbk("1/3 金币 30"));
    EXPECT_EQ(readAll(drop(QStringLiteral("鸡.txt"))), gbk("1/10 回春散\r\n1/20 木剑\r\n"));

    // Appending: never glued onto a last line without a line end; each file keeps its encoding and
    // line ends, and the letter case of its name.
    const SameDropsResult appended =
        writeSameDrops({QStringLiteral("狼"), QStringLiteral("deer")}, text, true, dbFolder());
    EXPECT_EQ(appended.written, 2);
    // The file had no final line end and still has none. One is put between the old last line and
    // the new text, and the closing line end of the added text is dropped.
    EXPECT_EQ(readAll(drop(QStringLiteral("狼.txt"))), gbk("1/3 金币 30\r\n1/10 回春散\r\n1/20 木剑"));
    EXPECT_EQ(readAll(drop(QStringLiteral("Deer.TXT"))),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("1/2 木剑\n1/10 回春散\n1/20 木剑\n").toUtf8());
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("deer.txt"))));

    // Text GBK cannot hold fails that name alone.
    const SameDropsResult refused = writeSameDrops({QStringLiteral("Deer"), QStringLiteral("虎")},
                                                   QStringLiteral("1/1 ☃"), true, dbFolder());
    EXPECT_EQ(refused.written, 1);
    EXPECT_EQ(refused.failed, QStringList{QStringLiteral("虎")});
    // The refusal comes before the file is created, so not even an empty one is left.
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("虎.txt"))));
}

// Sorts single lines into kinds. An item line is a chance "1/n", a name and at most one more
// column, separated by blanks or tabs.
TEST(DropLineTest, LinesAreReadAsServersReadThem)
{
    struct Case
    {
        const char *line;
        DropLine::Kind kind;
        const char *item;
    };
    using K = DropLine::Kind;
    // The boundaries to keep: a fourth column, a missing "1/" or a chance that is no number makes
    // a line unreadable. 金币 with an amount is money and no item, ";" ends the part that counts,
    // and a #CHILD line is accepted in lower case and without RANDOM.
    const Case cases[] = {
        {"1/10 木剑", K::Item, "木剑"},
        {"1/10\t木剑\t2", K::Item, "木剑"},
        {"  1/10   木剑  ", K::Item, "木剑"},
        {"1/2 金币 100", K::Money, ""},
        {"1/10 木剑 ;说明", K::Item, "木剑"},
        {";1/10 木剑", K::Comment, ""},
        {"", K::Blank, ""},
        {" \t ", K::Blank, ""},
        {"#CHILD 1/5 RANDOM", K::GroupOpen, ""},
        {"#child 1/5 random", K::GroupOpen, ""},
        {"#CHILD 1/5", K::GroupOpen, ""},
        {"(", K::Bracket, ""},
        {" ) ", K::Bracket, ""},
        {"#CHILD x RANDOM", K::Unreadable, ""},
        {"木剑", K::Unreadable, ""},
        {"1/a 木剑", K::Unreadable, ""},
        {"1/10 木剑 2 3", K::Unreadable, ""},
        {"10 木剑", K::Unreadable, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const DropLine line = parseDropLine(QString::fromUtf8(c.line));
        EXPECT_EQ(line.kind, c.kind);
        // The item is compared for item lines alone; the empty strings in the other rows say
        // nothing about what the parser leaves there.
        if (c.kind == K::Item)
            EXPECT_EQ(line.item, QString::fromUtf8(c.item));
    }
}

// Runs the check over a folder in which each file or name stands for one outcome, including
// several that must give no finding.
TEST_F(DropServer, CheckFindsMissingItemsMonstersWithoutFilesAndFilesWithoutMonsters)
{
    writeAll(drop(QStringLiteral("鸡.txt")),
             gbk("1/10 木剑\r\n;注释 铁剑\r\n#CHILD 1/5 RANDOM\r\n(\r\n1/2 回春散\r\n"
                 "1/3 铁剑\r\n)\r\n1/2 金币 100\r\n乱写一行\r\n\r\n"));
    // Both the file name and the item differ from the lists in letter case alone, so this file
    // must yield no finding.
    writeAll(drop(QStringLiteral("WOLF.TXT")), QStringLiteral("1/1 Potion 2").toUtf8());
    writeAll(drop(QStringLiteral("老虎.txt")), QByteArray());
    // Has another extension, so it must not be reported as a file without a monster.
    writeAll(drop(QStringLiteral("readme.md")), QByteArray("not a drop file"));
    // 鹿 is listed twice and reported once. a/b can have no file at all and is reported like any
    // other monster without one.
    const QStringList monsters = {QStringLiteral("鸡"), QStringLiteral("Wolf"), QStringLiteral("鹿"),
                                  QStringLiteral("鹿"), QStringLiteral("a/b")};
    const QStringList items = {QStringLiteral("木剑"), QStringLiteral("回春散"), QStringLiteral("potion")};
    QStringList lines;
    // Findings become tab-separated lines, so one comparison checks their kind, place, text and
    // order.
    for (const DropFinding &finding : checkDropFiles(monsters, items, dbFolder()))
        lines << findingLine(finding);
    // Monsters without files come first in list order, then files without monsters, then the
    // findings inside files by line.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("no-file\t鹿"),
                         QStringLiteral("no-file\ta/b"),
                         QStringLiteral("no-monster\t老虎.txt"),
                         QStringLiteral("missing-item\t鸡.txt\t6\t铁剑"),
                         QStringLiteral("unreadable\t鸡.txt\t9\t乱写一行"),
                     }));
}
