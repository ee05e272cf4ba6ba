// The script file's section reader and rewrite, compared byte for byte on small files.
#include "scripts/ScriptFile.h"

#include "common/Error.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vellora;

namespace {

// Puts a small script into a temporary folder, reads it with ScriptFile::read(), lets prepare()
// turn the edited lines into a ScriptEdit and has write() store that, then looks at the file's raw
// bytes. Three table-driven suites share one fixture: rewrites, section reads and refusals; single
// tests cover files that are missing, unchanged or changed by others. An edit belongs to the file
// as it was read: once the file on disk differs, both prepare() and write() throw. File contents
// are given as bytes in the file's encoding, edited and shown text as UTF-8.
QByteArray bytesOf(const char *text)
{
    return QByteArray(text);
}

// Replaces the whole content, since WriteOnly truncates. The file is opened without the Text flag,
// so CR and LF reach the disk as given on any platform. The ASSERTs leave only this helper: the
// calling test records the failure but runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Empty parts are kept: "A\n" gives "A" and an empty line, which is how the cases put empty lines
// into the box.
QStringList lines(const char *utf8)
{
    return QString::fromUtf8(utf8).split(u'\n');
}

// Each test gets a folder of its own, removed with its files when the fixture is destroyed.
class ScriptFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Writes the bytes under one fixed name and returns the path; a second call in the same test
    // would overwrite the first script.
    QString script(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("QFunction-0.txt"));
        writeBytes(path, bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

// "你好" in GBK; 0x81 0x20 is no GBK character.
const char *const kHello = "\xC4\xE3\xBA\xC3";

// One edit of one section. The UTF-16 files are built with an explicit length because a literal
// converted on its own would end at its first zero byte.
struct RewriteCase
{
    const char *name;
    QByteArray file;
    // The number of the section opened for editing. If the file lacks it, the edited text is added
    // as a new section at the end. If the edited header carries another, free number, the section
    // is renamed where it stands, as 7 becomes 12 in RenumberedIntoFreeNumber.
    int opening;
    const char *edited; // UTF-8, lines split at "\n"
    // The whole file, not just the section: bytes outside it must survive even where they are no
    // valid text in the file's encoding.
    QByteArray expected;
};

// The parameter comes in through WithParamInterface, so ScriptFileTest itself stays free of one
// and serves plain TEST_F tests and suites with other case types.
class ScriptRewrite : public ScriptFileTest, public ::testing::WithParamInterface<RewriteCase>
{};

TEST_P(ScriptRewrite, WritesExactlyTheExpectedBytes)
{
    const RewriteCase &c = GetParam();
    const QString path = script(c.file);
    const ScriptFile file = ScriptFile::read(path);
    const ScriptEdit edit = file.prepare(c.opening, lines(c.edited), scriptSectionRange());
    // Without a change write() leaves the file alone, and the comparison below would say nothing
    // about the rewrite.
    ASSERT_TRUE(edit.changed);
    file.write(edit);
    EXPECT_EQ(readBytes(path), c.expected) << readBytes(path).toStdString();
}

// The GBK bytes expected for the edited line "SENDMSG 6 你好": text from the box is stored in the
// file's encoding, not as UTF-8.
const QByteArray kHelloLine = QByteArray("SENDMSG 6 ") + kHello;

// The box shows neither braces, empty lines nor indentation, so the rewrite matches its lines with
// the shown lines of the file and touches only those that differ. With "  A" and a tabbed "B" in
// the file and A, C in the box, "  A" keeps its blanks while the second line becomes a bare "C". A
// section added at the end follows the file: if the last line had a line end, so does the new one;
// if not, one is put in before the new header and none after the last line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRewrite,
    ::testing::Values(
        RewriteCase{"CrLfBodyLineChanged",
                    "; head\r\n[@StdModeFunc7]\r\n#IF\r\nCHECKLEVEL 10\r\n#ACT\r\nGIVE A "
                    "1\r\n\r\n[@StdModeFunc8]\r\n#ACT\r\nX\r\n",
                    7, "[@StdModeFunc7]\n#IF\nCHECKLEVEL 10\n#ACT\nGIVE B 2",
                    "; head\r\n[@StdModeFunc7]\r\n#IF\r\nCHECKLEVEL 10\r\n#ACT\r\nGIVE B "
                    "2\r\n\r\n[@StdModeFunc8]\r\n#ACT\r\nX\r\n"},
        RewriteCase{"LfFileKeepsLf", "[@StdModeFunc7]\nA\n\n[@StdModeFunc8]\nB\n", 7, "[@StdModeFunc7]\nA\nC",
                    "[@StdModeFunc7]\nA\nC\n\n[@StdModeFunc8]\nB\n"},
        RewriteCase{
            "BracesAndLinesAfterClosingKept",
            "[@StdModeFunc7]\r\n{\r\n#IF\r\nA\r\n}\r\n;after the block\r\n\r\n[@StdModeFunc8]\r\nB\r\n", 7,
            "[@StdModeFunc7]\n#IF\nA\nNEW",
            "[@StdModeFunc7]\r\n{\r\n#IF\r\nA\r\nNEW\r\n}\r\n;after the "
            "block\r\n\r\n[@StdModeFunc8]\r\nB\r\n"},
        RewriteCase{"CommentNamingAnotherHeaderStaysInSection",
                    "[@StdModeFunc7]\r\n;[@StdModeFunc9] was here\r\nA\r\n[@StdModeFunc9]\r\nB\r\n", 7,
                    "[@StdModeFunc7]\n;[@StdModeFunc9] was here\nC",
                    "[@StdModeFunc7]\r\n;[@StdModeFunc9] was here\r\nC\r\n[@StdModeFunc9]\r\nB\r\n"},
        RewriteCase{"UndecodableBytesOutsideSurvive",
                    QByteArray("BAD\x81\x20\xFF\r\n[@StdModeFunc7]\r\nA\r\n[@StdModeFunc8]\r\nX\x80\xFF\r\n"),
                    7, "[@StdModeFunc7]\nSENDMSG 6 你好",
                    QByteArray("BAD\x81\x20\xFF\r\n[@StdModeFunc7]\r\n") + kHelloLine +
                        QByteArray("\r\n[@StdModeFunc8]\r\nX\x80\xFF\r\n")},
        // The server cuts lines at CR LF, LF and a lone CR; each line keeps its own end.
        RewriteCase{"CrOnlyFileChangesOnlyItsSection", "[@StdModeFunc1]\rA\r[@StdModeFunc2]\rB\r", 2,
                    "[@StdModeFunc2]\nC", "[@StdModeFunc1]\rA\r[@StdModeFunc2]\rC\r"},
        RewriteCase{"MixedLineEndsKeepTheirBytes", "[@StdModeFunc1]\r\nA\n[@StdModeFunc2]\rB\r\nC\nD\r", 2,
                    "[@StdModeFunc2]\nB2\nC\nD", "[@StdModeFunc1]\r\nA\n[@StdModeFunc2]\rB2\r\nC\nD\r"},
        // An edited line keeps the end of the line it replaces; only an added line takes the file's own.
        RewriteCase{"EditedLineKeepsItsOwnLineEnd", "[@StdModeFunc1]\r\nA\nB\r\n[@StdModeFunc2]\r\nX\r\n", 1,
                    "[@StdModeFunc1]\nA2\nB\nC",
                    "[@StdModeFunc1]\r\nA2\nB\r\nC\r\n[@StdModeFunc2]\r\nX\r\n"},
        RewriteCase{"EditedLinesInARowKeepTheirLineEndsInOrder", "[@StdModeFunc1]\r\nA\nB\rC\r\n", 1,
                    "[@StdModeFunc1]\nA2\nB2\nC", "[@StdModeFunc1]\r\nA2\nB2\rC\r\n"},
        RewriteCase{"CrOnlyFileNewLinesTakeCr", "[@StdModeFunc1]\rA\r", 1, "[@StdModeFunc1]\nA\nB",
                    "[@StdModeFunc1]\rA\rB\r"},
        RewriteCase{"Utf16CrOnlyFile",
                    QByteArray("\xFF\xFE[\0@\0S\0t\0d\0M\0o\0d\0e\0F\0u\0n\0c\0" "1\0]\0\r\0A\0\r\0", 38), 1,
                    "[@StdModeFunc1]\nB",
                    QByteArray("\xFF\xFE[\0@\0S\0t\0d\0M\0o\0d\0e\0F\0u\0n\0c\0" "1\0]\0\r\0B\0\r\0", 38)},
        RewriteCase{"SectionAtEndWithoutFinalLineEnd", "[@StdModeFunc6]\r\nX\r\n[@StdModeFunc7]\r\nA", 7,
                    "[@StdModeFunc7]\nA\nB", "[@StdModeFunc6]\r\nX\r\n[@StdModeFunc7]\r\nA\r\nB"},
        RewriteCase{"HeaderInAnyCaseKeptWhenUnchanged", "[@STDMODEFUNC7]\r\nA\r\n", 7, "[@STDMODEFUNC7]\nB",
                    "[@STDMODEFUNC7]\r\nB\r\n"},
        RewriteCase{"MissingSectionAppended", "[@StdModeFunc6]\r\nX\r\n", 7, "[@StdModeFunc7]\nA\nB",
                    "[@StdModeFunc6]\r\nX\r\n[@StdModeFunc7]\r\nA\r\nB\r\n"},
        RewriteCase{"MissingSectionAfterLastLineWithoutLineEnd", "[@StdModeFunc6]\r\nX", 7,
                    "[@StdModeFunc7]\nA", "[@StdModeFunc6]\r\nX\r\n[@StdModeFunc7]\r\nA"},
        RewriteCase{"Utf8WithMark", "\xEF\xBB\xBF[@StdModeFunc7]\r\nA\r\n", 7, "[@StdModeFunc7]\n你好",
                    "\xEF\xBB\xBF[@StdModeFunc7]\r\n\xE4\xBD\xA0\xE5\xA5\xBD\r\n"},
        RewriteCase{
            "Utf16WithMark",
            QByteArray("\xFF\xFE[\0@\0S\0t\0d\0M\0o\0d\0e\0F\0u\0n\0c\0\x37\0]\0\r\0\n\0A\0\r\0\n\0", 38), 7,
            "[@StdModeFunc7]\nB",
            QByteArray("\xFF\xFE[\0@\0S\0t\0d\0M\0o\0d\0e\0F\0u\0n\0c\0\x37\0]\0\r\0\n\0B\0\r\0\n\0", 38)},
        RewriteCase{"RenumberedIntoFreeNumber", "[@StdModeFunc7]\r\nA\r\n\r\n[@StdModeFunc8]\r\nB\r\n", 7,
                    "[@StdModeFunc12]\nA", "[@StdModeFunc12]\r\nA\r\n\r\n[@StdModeFunc8]\r\nB\r\n"},
        RewriteCase{"LetterCaseOnlyIsAChange", "[@StdModeFunc7]\r\ngive A\r\n", 7, "[@StdModeFunc7]\nGIVE A",
                    "[@StdModeFunc7]\r\nGIVE A\r\n"},
        RewriteCase{"UnchangedLinesKeepIndentation", "[@StdModeFunc7]\r\n  A\r\n\tB\r\n", 7,
                    "[@StdModeFunc7]\nA\nC", "[@StdModeFunc7]\r\n  A\r\nC\r\n"},
        RewriteCase{"EmptyLinesBetweenShownLinesKept", "[@StdModeFunc7]\r\nA\r\n\r\nB\r\n", 7,
                    "[@StdModeFunc7]\nA\nC", "[@StdModeFunc7]\r\nA\r\n\r\nC\r\n"},
        RewriteCase{"EmptyLinesAboveHeaderInBoxIgnored", "[@StdModeFunc7]\r\nA\r\n", 7,
                    "\n\n[@StdModeFunc7]\nB\n\n", "[@StdModeFunc7]\r\nB\r\n"},
        RewriteCase{"LineDeletedKeepsStructure", "[@StdModeFunc7]\r\n{\r\nA\r\nB\r\n}\r\n", 7,
                    "[@StdModeFunc7]\nB", "[@StdModeFunc7]\r\n{\r\nB\r\n}\r\n"},
        RewriteCase{"OnlyFirstOfSameTextReplaced", "[@StdModeFunc7]\r\nA\r\n[@StdModeFunc8]\r\nA\r\n", 7,
                    "[@StdModeFunc7]\nZ", "[@StdModeFunc7]\r\nZ\r\n[@StdModeFunc8]\r\nA\r\n"}),
    [](const ::testing::TestParamInfo<RewriteCase> &info) { return std::string(info.param.name); });

// One section read for display; nothing is edited.
struct ReadCase
{
    const char *name;
    QByteArray file;
    int number;
    const char *shown; // UTF-8 lines joined with "\n"
};

class ScriptRead : public ScriptFileTest, public ::testing::WithParamInterface<ReadCase>
{};

TEST_P(ScriptRead, ShowsTheSectionLines)
{
    const ReadCase &c = GetParam();
    const ScriptFile file = ScriptFile::read(script(c.file));
    EXPECT_EQ(file.sectionLines(c.number).join(u'\n'), QString::fromUtf8(c.shown));
}

// Shown lines are trimmed and empty ones dropped: in BracesHidden "  #IF  " appears as "#IF". A
// section ends at its closing brace, so "not shown" is left out, or else at the next header of any
// name. A header behind ';' is an ordinary line. A section that is not there still shows its
// header, giving the user a first line to start from.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRead,
    ::testing::Values(
        ReadCase{"MissingSection", "[@StdModeFunc6]\r\nX\r\n", 7, "[@StdModeFunc7]"},
        ReadCase{"BracesHidden",
                 "[@StdModeFunc7]\r\n{\r\n  #IF  \r\n\r\nA\r\n}\r\nnot shown\r\n[@StdModeFunc8]\r\n", 7,
                 "[@StdModeFunc7]\n#IF\nA"},
        ReadCase{"HeaderCaseIgnored", "  [@stdmodefunc7]  \r\nA\r\n", 7, "[@stdmodefunc7]\nA"},
        ReadCase{"EndsAtNextSectionOfAnyName", "[@StdModeFunc7]\r\nA\r\n[@Main]\r\nB\r\n", 7,
                 "[@StdModeFunc7]\nA"},
        ReadCase{"CommentNamingHeaderShown", "[@StdModeFunc7]\r\n;[@StdModeFunc8]\r\nA\r\n", 7,
                 "[@StdModeFunc7]\n;[@StdModeFunc8]\nA"},
        ReadCase{"LastSectionWithoutLineEnd", "[@StdModeFunc7]\r\nA", 7, "[@StdModeFunc7]\nA"},
        ReadCase{"DuplicateHeaderReadsFirst", "[@StdModeFunc7]\r\nA\r\n[@StdModeFunc7]\r\nB\r\n", 7,
                 "[@StdModeFunc7]\nA"},
        ReadCase{"GbkText", "[@StdModeFunc7]\r\n\xC4\xE3\xBA\xC3\r\n", 7, "[@StdModeFunc7]\n你好"}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// An edit that prepare() must turn down, with the part of the message that tells the reason.
struct RefusalCase
{
    const char *name;
    QByteArray file;
    int opening;
    const char *edited;
    const char *message; // UTF-8 part of the error text
};

class ScriptRefusal : public ScriptFileTest, public ::testing::WithParamInterface<RefusalCase>
{};

TEST_P(ScriptRefusal, RefusesAndLeavesTheFileAsItWas)
{
    const RefusalCase &c = GetParam();
    const QString path = script(c.file);
    const ScriptFile file = ScriptFile::read(path);
    try {
        // The range is written out so that the case with 40000 does not depend on what
        // scriptSectionRange() returns.
        file.prepare(c.opening, lines(c.edited), {0, 32767});
        FAIL() << "no refusal";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
    }
    // write() is never called here, so this shows that a refusal in prepare() leaves the disk
    // untouched.
    EXPECT_EQ(readBytes(path), c.file);
}

// Used numbers are compared without regard to letter case. A header that occurs twice blocks
// editing, although reading simply takes the first one. "☃" has no place in GBK, which applies
// here because the file has no byte order mark; the message quotes the character.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRefusal,
    ::testing::Values(
        RefusalCase{"RenumberIntoUsedNumber", "[@StdModeFunc7]\r\nA\r\n[@StdModeFunc8]\r\nB\r\n", 7,
                    "[@StdModeFunc8]\nA", "该[@StdModeFunc8]段已存在或触发号有重复"},
        RefusalCase{"UsedNumberInAnyCase", "[@StdModeFunc7]\r\nA\r\n[@STDMODEFUNC8]\r\nB\r\n", 7,
                    "[@StdModeFunc8]\nA", "该[@StdModeFunc8]段已存在或触发号有重复"},
        RefusalCase{"DuplicateHeaderInFile", "[@StdModeFunc7]\r\nA\r\n[@StdModeFunc7]\r\nB\r\n", 7,
                    "[@StdModeFunc7]\nC", "该[@StdModeFunc7]段已存在或触发号有重复"},
        RefusalCase{"CharacterTheEncodingCannotHold", "[@StdModeFunc7]\r\nA\r\n", 7, "[@StdModeFunc7]\nA ☃",
                    "“☃”"},
        RefusalCase{"NumberOutsideTheFieldRange", "[@StdModeFunc7]\r\nA\r\n", 7, "[@StdModeFunc40000]\nA",
                    "超出范围"},
        RefusalCase{"FirstLineNoHeader", "[@StdModeFunc7]\r\nA\r\n", 7, "A\nB", "第一行须为段标题"},
        RefusalCase{"SecondSectionInTheBox", "[@StdModeFunc7]\r\nA\r\n", 7,
                    "[@StdModeFunc7]\nA\n[@StdModeFunc9]\nB", "一次只能编辑一个段"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST_F(ScriptFileTest, CommentNamingTheNewNumberDoesNotTakeIt)
{
    // The line naming section 8 is a comment inside section 7, so 8 is still free and the section
    // may take it.
    const QString path = script("[@StdModeFunc7]\r\nA\r\n;[@StdModeFunc8] planned\r\n");
    const ScriptFile file = ScriptFile::read(path);
    const ScriptEdit edit =
        file.prepare(7, lines("[@StdModeFunc8]\nA\n;[@StdModeFunc8] planned"), scriptSectionRange());
    EXPECT_TRUE(edit.changed);
    // The edit reports the number after the change, not the 7 that was opened.
    EXPECT_EQ(edit.number, 8);
}

TEST_F(ScriptFileTest, UnchangedTextWritesNothing)
{
    const QByteArray before = bytesOf("[@StdModeFunc7]\r\n{\r\nA\r\n}\r\n");
    const QString path = script(before);
    const ScriptFile file = ScriptFile::read(path);
    // The box lacks the braces and ends with an empty line. Neither counts as a change, since
    // braces are hidden and empty lines at the end are ignored.
    const ScriptEdit edit = file.prepare(7, lines("[@StdModeFunc7]\nA\n"), scriptSectionRange());
    EXPECT_FALSE(edit.changed);
    EXPECT_EQ(edit.number, 7);
    // Passing an unchanged edit to write() is allowed and must not alter the file, braces
    // included.
    file.write(edit);
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(ScriptFileTest, FileChangedOnDiskIsRefused)
{
    const QString path = script("[@StdModeFunc7]\r\nA\r\n");
    const ScriptFile file = ScriptFile::read(path);
    const ScriptEdit edit = file.prepare(7, lines("[@StdModeFunc7]\nB"), scriptSectionRange());
    // Section 7 is the same as before and only a section 8 is added, so comparing just the edited
    // section would miss the change and overwrite the other's work.
    const QByteArray theirs = "[@StdModeFunc7]\r\nA\r\n[@StdModeFunc8]\r\nTHEIRS\r\n";
    writeBytes(path, theirs);
    EXPECT_THROW(file.write(edit), Error);
    EXPECT_EQ(readBytes(path), theirs);
    // The object keeps the state it was read with; a further edit needs a new read().
    EXPECT_THROW(file.prepare(7, lines("[@StdModeFunc7]\nC"), scriptSectionRange()), Error);
}

TEST_F(ScriptFileTest, MissingFileShowsHeaderAndRefusesToSave)
{
    const QString path = m_dir.filePath(QStringLiteral("none.txt"));
    // Reading a missing file does not throw: the object reports exists() as false and still shows
    // a header, and the refusal comes only with prepare().
    const ScriptFile file = ScriptFile::read(path);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.sectionLines(7), QStringList{QStringLiteral("[@StdModeFunc7]")});
    EXPECT_THROW(file.prepare(7, lines("[@StdModeFunc7]\nA"), scriptSectionRange()), Error);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ScriptFileTest, PathFoundInAnyLetterCase)
{
    const QString folder = m_dir.filePath(QStringLiteral("MIR200/envir/market_def"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Folders and file are all spelled differently from the usual
    // Mir200/Envir/Market_Def/QFunction-0.txt. The path returned must carry the spelling on disk,
    // or opening it would fail where file names are case-sensitive.
    writeBytes(folder + QStringLiteral("/qfunction-0.TXT"), "[@StdModeFunc7]\r\n");
    EXPECT_EQ(scriptFilePath(m_dir.path()), folder + QStringLiteral("/qfunction-0.TXT"));
    // With nothing to find, the usual spelling is returned under the given folder, so the caller
    // always has a path to name.
    EXPECT_TRUE(scriptFilePath(m_dir.filePath(QStringLiteral("other")))
                    .endsWith(QStringLiteral("Mir200/Envir/Market_Def/QFunction-0.txt")));
}

} // namespace
