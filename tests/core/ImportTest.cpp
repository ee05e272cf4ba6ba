// Import on real tables of the three connection modes: splitting, the field-name line, numbering new items,
// the replace mode, emptying the table in the same change, and failures that leave the table as it was.
#include "interchange/Import.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/ItemTableFile.h"
#include "support/RawDatabase.h"
#include "text/CodePage.h"
#include "values/DatasetConversion.h"

#include <gtest/gtest.h>
#include <memory>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace vellora;
using namespace vellora::test;

// Checks the import of delimited text, first the line splitter and header test alone, then whole
// runs against real table files, then file decoding and the log. A run takes lines and options
// into importLines, which changes the dataset and returns counts, a log and the lines not applied.
// Most tests compare three views of the outcome: that result, the stored table read separately,
// and what the dataset shows. The parameterized tests repeat each case for the three connection
// modes, and each one builds its own table.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Unscoped so that the values convert to the int parameter of the tests and to the mode argument
// of ItemTable.
enum Mode
{
    Paradox = 0,
    Access = 1,
    Sqlite = 2
};

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Goes through the importer's own line splitter, so a newline at the end of a literal adds no
// extra line, while a blank line in the middle still counts in the line numbers.
QStringList lines(const char *text)
{
    return importTextLines(u(text));
}

// An item table in one mode: Idx, Name (20), StdMode, Descr (40); rows as "Idx|Name|StdMode|Descr".
class ItemTable : public test::ItemTableFile
{
public:
    ItemTable(int mode, const QStringList &rows)
        : ItemTableFile(mode, {QStringLiteral("StdMode"), 20, QString()}, rows)
    {
    }
};

// The numbers have gaps on purpose: the next free one is 10, after the largest, and not 3, the row
// count. Several expectations depend on this.
const QStringList kItems = {u("0|木剑|5|"), u("5|铁剑|5|锋利"), u("9|金创药(小)|0|")};

// The rows of a dataset's view as "Idx|Name|StdMode|Descr".
QStringList viewRows(const Dataset &dataset)
{
    QStringList rows;
    for (int row = 0; row < dataset.recordCount(); ++row) {
        QStringList texts;
        // Row key fields are left out, so a table that carries one gives the same text as a table
        // without it and can be compared with stored(). A null cell reads as empty text.
        for (int field = 0; field < dataset.fieldCount(); ++field) {
            if (!dataset.fields()[field].isRowKey)
                texts.append(dataset.text(row, field));
        }
        rows.append(texts.join(u'|'));
    }
    return rows;
}

// Holds only the mode; a test reads it with GetParam() and builds its table itself.
class ImportTest : public ::testing::TestWithParam<int>
{};

} // namespace

TEST(ImportSplitTest, SplitsOnlyAtTheDelimiterAndTrimsEachValue)
{
    // Only the delimiter given splits: "a\tb,c" keeps its tab and "1,2,3" under ';' is one value.
    // Delimiters at the end add empty values, so "," gives two, but a blank line gives none.
    // Inside quotes the delimiter is text and a doubled quote is one quote; a quote never closed
    // runs to the end of the line.
    const struct
    {
        const char *line;
        char delimiter;
        QStringList values;
    } cases[] = {
        {"10,木剑,5", ',', {u("10"), u("木剑"), u("5")}},
        {"1,金创药 小,0", ',', {u("1"), u("金创药 小"), u("0")}},
        {"  1 ; 金创药 小 ;0;", ';', {u("1"), u("金创药 小"), u("0"), QString()}},
        {"a,,b", ',', {u("a"), QString(), u("b")}},
        {"a,", ',', {u("a"), QString()}},
        {",", ',', {QString(), QString()}},
        {"a\tb,c", ',', {u("a\tb"), u("c")}},
        {"1,2,3", ';', {u("1,2,3")}},
        {"\"x,y\",2", ',', {u("x,y"), u("2")}},
        {"\"say \"\"hi\"\"\" , 3", ',', {u("say \"hi\""), u("3")}},
        {"\"open,1", ',', {u("open,1")}},
        {"   \t ", ',', {}},
        {"", ',', {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Qt treats a null and an empty QString as equal, so these cases do not tell the two
        // apart.
        EXPECT_EQ(splitImportLine(u(c.line), QChar::fromLatin1(c.delimiter)), c.values);
    }
}

TEST(ImportSplitTest, AFieldNameLineIsMadeOnlyOfFieldNames)
{
    const FieldList fields = {{QStringLiteral("Idx"), FieldType::Int32},
                              {QStringLiteral("Name"), FieldType::String, 20},
                              {QStringLiteral("Ac"), FieldType::Int32},
                              {QStringLiteral("rowid"), FieldType::Int64, 0, QString(), true}};
    // Case is ignored and empty values are passed over, but at least one name is needed, so ",,"
    // is no header. One value that is not a field settles it: "1,Ac,3" is data, and so is a line
    // naming Race, which this table lacks.
    const struct
    {
        const char *line;
        bool header;
    } cases[] = {
        {"Idx,Name,Ac", true}, {"idx;NAME;;", true}, {"rowid,Idx", true},      {"AC", true},
        {"5,Black,3", false},  {"1,Ac,3", false},    {"Idx,Name,Race", false}, {",,", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const QChar delimiter = QString::fromUtf8(c.line).contains(u';') ? u';' : u',';
        EXPECT_EQ(isFieldNameLine(splitImportLine(u(c.line), delimiter), fields), c.header);
    }
}

TEST_P(ImportTest, NewItemsAreNumberedAfterTheLargestNumberAndEverySkippedLineIsLogged)
{
    ItemTable table(GetParam(), kItems);
    Dataset dataset;
    table.open(dataset);
    // Only one row shows: the numbers still follow the whole table.
    dataset.setFilter(QStringLiteral("Idx=5"), true);
    const ImportResult result = importLines(dataset,
                                            lines("Idx,Name,StdMode,Descr\n"
                                                  "100,金创药 小,0,回血\n"
                                                  "\n"
                                                  "7,Black,abc\n"
                                                  "1;乌木剑;5;\n"
                                                  "2,3,4\n"
                                                  "8;\"引号\";1\n"),
                                            {});
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(result.skipped, 2) << "the field-name line and the comma line after the switch to ;";
    EXPECT_TRUE(result.stopped()) << "a quote in an item line stops the run";
    // Counted from 0, as are the entries of unapplied, while the log counts from 1: index 6 is 第 7
    // 行.
    EXPECT_EQ(result.stopLine, 6);
    EXPECT_EQ(result.unapplied, QList<int>({5, 6}));
    ASSERT_EQ(result.log.size(), 3) << result.log.join(u'\n').toStdString();
    // A value that does not fit its field costs only that value. Black is still added with an
    // empty StdMode and counts as imported, so its line is not among the unapplied.
    EXPECT_EQ(result.log[0], u("第 4 行：物品名称：Black  字段名称:StdMode  失败内容：abc"));
    EXPECT_TRUE(result.log[1].startsWith(u("第 6 行："))) << result.log[1].toStdString();
    EXPECT_TRUE(result.log[1].endsWith(u("2,3,4")));
    EXPECT_TRUE(result.log[2].startsWith(u("第 7 行：")));
    EXPECT_EQ(result.stopMessage, importQuoteMessage(ImportMode::Insert));

    // Without emptying first, the items read before the stop are kept.
    EXPECT_EQ(table.stored(),
              kItems + QStringList({u("10|金创药 小|0|回血"), u("11|Black||"), u("12|乌木剑|5|")}));
    EXPECT_TRUE(dataset.isFiltered());
    EXPECT_EQ(dataset.filterText(), QStringLiteral("Idx=5"));
    // The new items have numbers 10 to 12, so the filter that is put back still shows only item 5.
    EXPECT_EQ(dataset.recordCount(), 1);
    EXPECT_FALSE(dataset.hasPendingChanges());
}

TEST_P(ImportTest, ZeroFillFillsEmptyNumbersAndLeavesEmptyTextEmpty)
{
    ItemTable table(GetParam(), {});
    Dataset dataset;
    table.open(dataset);
    ImportOptions options;
    options.zeroFill = true;
    // The x in the number's place is neither used nor logged, and in an empty table numbering
    // starts at 0. The empty StdMode becomes 0, while the empty Descr stays empty.
    const ImportResult result = importLines(dataset, lines("x,木剑,,\n"), options);
    EXPECT_EQ(result.imported, 1);
    EXPECT_TRUE(result.log.isEmpty());
    EXPECT_EQ(table.stored(), QStringList({u("0|木剑|0|")}));
}

TEST_P(ImportTest, EmptyingAndImportingStopAtAQuoteLeaveTheTableUntouched)
{
    ItemTable table(GetParam(), kItems);
    const QByteArray before = table.bytes();
    Dataset dataset;
    table.open(dataset);
    ImportOptions options;
    options.clearFirst = true;
    const ImportResult result = importLines(dataset, lines("1,新剑,5\n2,\"旧\"剑,5\n3,斧,5\n"), options);
    EXPECT_TRUE(result.stopped());
    EXPECT_EQ(result.imported, 0);
    EXPECT_EQ(result.unapplied, QList<int>({0, 1, 2}));
    EXPECT_EQ(table.stored(), kItems);
    // Only Paradox is held to identical bytes; the other modes are compared by their rows.
    if (GetParam() == Paradox)
        EXPECT_EQ(table.bytes(), before);
    EXPECT_EQ(viewRows(dataset), kItems);
}

TEST_P(ImportTest, EmptyingAndImportingAreOneChange)
{
    ItemTable table(GetParam(), kItems);
    Dataset dataset;
    table.open(dataset);
    ImportOptions options;
    options.clearFirst = true;
    const ImportResult result = importLines(dataset, lines("7,新剑,5,\n8,斧,6,重\n"), options);
    EXPECT_EQ(result.imported, 2);
    // The old numbers no longer count once the table is emptied, so the new items start at 0 and
    // not at 10; the 7 and 8 in the text are ignored.
    EXPECT_EQ(table.stored(), QStringList({u("0|新剑|5|"), u("1|斧|6|重")}));
    EXPECT_EQ(viewRows(dataset), table.stored());
}

TEST_P(ImportTest, ReplaceModeReplacesByNumberAndNeverWritesTheNumber)
{
    ItemTable table(GetParam(), kItems);
    Dataset dataset;
    table.open(dataset);
    ImportOptions options;
    options.mode = ImportMode::Replace;
    // A value missing at the end of a line keeps what is stored, so item 5 keeps 5 and 锋利. A value
    // that is present but empty clears the field, so item 9 loses its StdMode.
    const ImportResult result = importLines(dataset,
                                            lines("5,精铁剑\n"
                                                  "abc,木剑,1\n"
                                                  "Idx,Name\n"
                                                  "42,新物品,3\n"
                                                  "77\n"
                                                  "11,改名\n"
                                                  "9;金创药 小;;补血\n"),
                                            options);
    // Items 5 and 9. Renaming 11 is not counted, since that item was added in this same run and is
    // already among the two imported.
    EXPECT_EQ(result.replaced, 2);
    EXPECT_EQ(result.imported, 2);
    // The header and the "abc" line. Only the second is logged and listed as unapplied.
    EXPECT_EQ(result.skipped, 2);
    ASSERT_EQ(result.log.size(), 1);
    EXPECT_EQ(result.log[0], u("第 2 行：编号“abc”不是数字，未替换：abc,木剑,1"));
    EXPECT_EQ(result.unapplied, QList<int>({1}));
    // 42 is not there: a new item numbered 10; 77 alone adds an empty one (11), which the last line renames.
    EXPECT_EQ(table.stored(), QStringList({u("0|木剑|5|"), u("5|精铁剑|5|锋利"), u("9|金创药 小||补血"),
                                           u("10|新物品|3|"), u("11|改名||")}));
}

TEST_P(ImportTest, AFailedWriteLeavesTableAndDatasetAsTheyWere)
{
    ItemTable table(GetParam(), kItems);
    const QByteArray before = table.bytes();
    Dataset dataset;
    table.open(dataset);
    ImportOptions options;
    options.clearFirst = true;
    QStringList text;
    // 400 rows, each with 30 characters of text, need far more room than the three stored ones, so
    // the write must outgrow the old file.
    for (int i = 0; i < 400; ++i)
        text.append(QStringLiteral("%1,物品%1,1,%2").arg(i).arg(QString(30, u'x')));
    bool threw = false;
    if (GetParam() == Paradox) {
#ifdef Q_OS_UNIX
        // A full disk: the new table file cannot grow past the old one's size.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that the importer can report.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one stays, because an ordinary process could
        // not raise it again when the saved limits are restored.
        const rlimit limit{rlim_t(before.size()), saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Catching here lets the limit and the handler be restored before the checks; otherwise
        // every later write in this process would be limited too.
        try {
            importLines(dataset, text, options);
        } catch (const Error &) {
            threw = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
#else
        GTEST_SKIP();
#endif
    } else {
        // Numbering restarts at 0 after the emptying, so Idx 300 is the 301st insert. By then the
        // old rows are deleted and 300 new ones written, all of which has to be undone. The
        // temporary RawDatabase is gone before the import begins.
        RawDatabase(table.path())
            .exec(QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON StdItems WHEN NEW.Idx = 300 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        try {
            importLines(dataset, text, options);
        } catch (const Error &e) {
            threw = true;
            // The reason given by the database must reach the caller's message.
            EXPECT_TRUE(e.text().contains(QStringLiteral("refused"))) << e.text().toStdString();
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(table.stored(), kItems);
    if (GetParam() == Paradox)
        EXPECT_EQ(table.bytes(), before);
    EXPECT_EQ(viewRows(dataset), kItems);
    // Rows of a failed import left pending could be written by a later save.
    EXPECT_FALSE(dataset.hasPendingChanges());
}

// The last argument names each instance, so a failure reads as Modes/ImportTest with the mode at
// the end and not a bare index. GoogleTest needs these names to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, ImportTest, ::testing::Values(int(Paradox), int(Access), int(Sqlite)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == Paradox  ? "Paradox"
                                                : info.param == Access ? "Access"
                                                                       : "SQLite");
                         });

TEST(ImportTablesTest, MonsterLinesReadSemicolonsAsCommasAndSkillsNeedANumberFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("GeeM2.db"));
    {
        // The block ends this connection before the dataset opens the same file.
        RawDatabase db(path);
        db.exec(QStringLiteral("CREATE TABLE Monster (Name TEXT(30), Race INTEGER, Lvl INTEGER)"));
        db.exec(QStringLiteral("CREATE TABLE Magic (MagID INTEGER, MagName TEXT(30), Effect INTEGER)"));
    }
    Dataset monsters;
    monsters.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("Monster"), QString()));
    ImportOptions options;
    options.table = 1;
    // "鸡;1,2" mixes both delimiters and still gives three values, while the comma inside the
    // quotes stays in the name. A quote does not stop the run here, as it does for items. 鹿 alone
    // on its line is refused and logged; the header is skipped without a log entry.
    ImportResult result =
        importLines(monsters, lines("Name;Race;Lvl\n鸡;1,2\n\"半兽人, 大\",3;4\n鹿\n"), options);
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(result.skipped, 2);
    ASSERT_EQ(result.log.size(), 1);
    EXPECT_TRUE(result.log[0].startsWith(u("第 4 行：")));
    EXPECT_EQ(RawDatabase(path).rows(QStringLiteral("SELECT Name, Race, Lvl FROM Monster")),
              QStringList({u("鸡|1|2"), u("半兽人, 大|3|4")}));

    Dataset skills;
    skills.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("Magic"), QString()));
    options.table = 2;
    // The first line has a name where MagID belongs and is refused whole. The second loses only
    // its bad Effect, stored as NULL, and keeps 12 as its MagID: skills are not renumbered as
    // items are.
    result = importLines(skills, lines("火球术,1,2\n12,雷电术,x\n"), options);
    EXPECT_EQ(result.imported, 1);
    ASSERT_EQ(result.log.size(), 2);
    EXPECT_EQ(result.log[0], u("第 1 行：导入错误：火球术,1,2"));
    EXPECT_EQ(result.log[1], u("第 2 行：技能名称：雷电术  字段名称:Effect  失败内容：x"));
    EXPECT_EQ(RawDatabase(path).rows(QStringLiteral("SELECT MagID, MagName, Effect FROM Magic")),
              QStringList({u("12|雷电术|NULL")}));
}

TEST(ImportFilesTest, FilesAreReadByMarkThenStrictUtf8ThenGbk)
{
    const QString text = u("1,金创药 小,0\r\n2,木剑,5\r\n");
    QStringEncoder gbk("GBK");
    // The flag is needed because the encoder writes no byte order mark by default.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray encodings[] = {QByteArray(gbk.encode(text)), text.toUtf8(),
                                    QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
                                    QByteArray(utf16.encode(text))};
    // All four encodings must give the same lines; a mark left in the text would show up before
    // the 1 of the first line.
    for (const QByteArray &bytes : encodings)
        EXPECT_EQ(importTextLines(decodeImportBytes(bytes)),
                  QStringList({u("1,金创药 小,0"), u("2,木剑,5")}));
}

TEST(ImportFilesTest, AShortUtf8FileWithOneBadByteOrItsLastCharacterCutIsReadAsUtf8)
{
    // The text ends in ",7" and a newline, three bytes. Cutting four therefore also takes the last
    // byte of 剑, and the two bytes left over become one replacement character each. Neither case
    // is valid UTF-8, but reading it as GBK would garble the intact names as well.
    const QByteArray good = u("Idx,Name,Price\n1,甲胄,5\n2,木剑,7\n").toUtf8();
    const struct
    {
        const char *what;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"a stray byte", QByteArray(good).insert(good.indexOf("2,"), "\xFF"),
         {u("Idx,Name,Price"), u("1,甲胄,5"), u("\uFFFD2,木剑,7")}},
        {"the last character cut", good.left(good.size() - 4),
         {u("Idx,Name,Price"), u("1,甲胄,5"), u("2,木\uFFFD\uFFFD")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(importTextLines(decodeImportBytes(c.bytes)), c.lines) << c.what;

    // Short GBK files stay GBK, however few their characters.
    QStringEncoder gbk("GBK");
    // The reverse risk: a tolerant UTF-8 reading must not claim GBK text. 木剑 is only four bytes,
    // which gives the decoder very little to judge by.
    for (const QString &text : {u("木剑"), u("1,鸡,2\n"), u("Idx,Name\n1,金创药(小)\n2,地狱火\n")})
        EXPECT_EQ(importTextLines(decodeImportBytes(gbk.encode(text))), importTextLines(text)) << text.toStdString();
}

TEST(ImportFilesTest, TheLogBeginsWithItsTwoLinesAndIsWrittenInGbkWithCrLf)
{
    QTemporaryDir dir;
    // A fixed moment, because it appears both in the file name and in the second header line.
    const QDateTime moment(QDate(2023, 10, 29), QTime(13, 6, 22));
    const QString folder = importLogFolder(ImportMode::Insert, 1, dir.path());
    EXPECT_EQ(folder, QDir(dir.path()).filePath(u("错误日志/导入/怪物")));
    const QStringList header = importLogHeader(u("薇洛拉"), u("GeeM2.db"), moment);
    // The folder does not exist in the new temporary directory, so writing the log has to create
    // it.
    const QString path = writeImportLog(folder, moment, header + QStringList{u("第 2 行：导入错误：x")});
    EXPECT_EQ(QDir::fromNativeSeparators(path), QDir(folder).filePath(u("2023年10月29日13时06分22秒.txt")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Opened without text mode, so the CR LF pairs are compared as stored, including the one after
    // the last line.
    EXPECT_EQ(file.readAll(), encodeAnsi(u("导入版本名称：薇洛拉     数据库名：GeeM2.db\r\n"
                                           "导入时间：2023年10月29日13时06分22秒\r\n"
                                           "第 2 行：导入错误：x\r\n")));
    // The mode selects the middle folder and the table number the last one: 0 is 物品 here, and 1
    // gave 怪物 above.
    EXPECT_EQ(importLogFolder(ImportMode::Replace, 0, dir.path()),
              QDir(dir.path()).filePath(u("错误日志/替换/物品")));
}
