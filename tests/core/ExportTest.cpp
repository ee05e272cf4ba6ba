// Tests of the export: every mode and format as bytes, the TXT read back by the import's splitting
// rule, workbooks read back cell by cell, the Excel limits, failures that leave the old file, and the
// field order read from Paradox, SQLite and ODBC databases.
#include "interchange/Export.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "dataset/LongRun.h"
#include "interchange/ExportFieldOrder.h"
#include "interchange/XlsxWorkbook.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "support/FakeTableStore.h"
#include "support/XlsxReader.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace vellora;
using vellora::test::FakeTableStore;
using vellora::test::XlsxCell;

// Runs exports from small in-memory tables and checks the result as bytes, as workbook cells or as
// files on disk. A dataset is opened on a fake store, options pick the table, mode, format and
// columns, and the export either hands its output to a callback in pieces or replaces a file. The
// file tests rely on that last step: until the replacement, an error or a cancel must leave the
// old file and nothing beside it. The last group reads the field order of other databases, which
// an export can follow in place of its own.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Text fields get a size of 60 and all other types 0, so a table can be declared by names and
// types alone.
FieldDef field(const char *name, FieldType type, bool rowKey = false)
{
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = type == FieldType::String ? 60 : 0;
    def.isRowKey = rowKey;
    return def;
}

// The item rows every case exports: a name with a blank (the import keeps it whole), a number that
// only prints right when rounded to 15 digits, a null, and texts that TXT cannot hold as they are.
const QString kNote2 = u("a;b");
// Holds the characters that TXT and CSV treat differently: quotes and a line break inside the
// value.
const QString kNote3 = u("说\"明\"\r\n第二行");

// Returns a dataset that owns its store. Row numbers run from 1 to 4 while Idx runs from 0 to 3,
// so mixing up the two would show in the output.
std::unique_ptr<Dataset> itemTable()
{
    const FieldList fields = {field("Idx", FieldType::Int32), field("Name", FieldType::String),
                              field("StdMode", FieldType::Int32), field("Weight", FieldType::Float),
                              field("Note", FieldType::Memo)};
    std::vector<FakeTableStore::Row> rows = {
        {1, {0, u("木剑"), 5, 1.5, QVariant()}},
        {2, {1, u("金创药 小"), 0, 0.1 + 0.2, kNote2}},
        {3, {2, u("回城卷"), 2, QVariant(), kNote3}},
        {4, {3, u("x😀"), 3, 100.0, u(",")}},
    };
    auto dataset = std::make_unique<Dataset>();
    dataset->open(std::make_unique<FakeTableStore>(fields, std::move(rows)));
    return dataset;
}

QByteArray gbk(const QString &text)
{
    return encodeAnsi(text);
}

// Joins the pieces in the order they arrive; a test sees the complete output without a file being
// involved.
QByteArray exportBytes(const Dataset &dataset, const ExportOptions &options, ExportSummary *summary = nullptr)
{
    QByteArray bytes;
    const ExportSummary done =
        writeExport(dataset, options, [&](const QByteArray &piece) { bytes += piece; });
    if (summary)
        *summary = done;
    return bytes;
}

// The "(missing)" marker keeps an absent file apart from an empty one, which is a valid result for
// an empty table.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return file.readAll();
}

// Replaces existing content, but the folder must already exist.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct TextCase
{
    const char *what;
    ExportMode mode;
    ExportFormat format;
    // Counts for TXT alone: the CSV rows ask for ";" and still get commas.
    char16_t separator;
    // Field positions counted from 0; an empty list stands for all fields.
    QList<int> columns;
    const char *field;
    const char *prefix;
    const char *suffix;
    const char *expected; // UTF-8; the file holds it in GBK
    // Counts values, not characters. A value in which several characters are replaced adds one.
    qint64 altered;
};

// Compares the complete output for combinations of mode, format, separator, columns and affixes,
// along with the row and alteration counts.
TEST(ExportTest, EachModeAndTextFormatWritesItsLines)
{
    // 😀 is no GBK character: it is written as "?". In TXT a line break becomes a blank and the quote
    // and separators become their full-width forms; CSV quotes instead.
    const TextCase cases[] = {
        {"default TXT ;",
         ExportMode::Shown,
         ExportFormat::Txt,
         u';',
         {},
         "",
         "",
         "",
         "0;木剑;5;1.5;;\r\n1;金创药 小;0;0.3;a；b;\r\n2;回城卷;2;;说＂明＂  第二行;\r\n3;x?;3;100;,;\r\n",
         3},
        {"default TXT ,",
         ExportMode::Shown,
         ExportFormat::Txt,
         u',',
         {},
         "",
         "",
         "",
         "0,木剑,5,1.5,,\r\n1,金创药 小,0,0.3,a；b,\r\n2,回城卷,2,,说＂明＂  第二行,\r\n3,x?,3,100,，,\r\n",
         4},
        {"default CSV",
         ExportMode::Shown,
         ExportFormat::Csv,
         u';',
         {},
         "",
         "",
         "",
         "Idx,Name,StdMode,Weight,Note,\r\n0,木剑,5,1.5,,\r\n1,金创药 小,0,0.3,a;b,\r\n"
         "2,回城卷,2,,\"说\"\"明\"\"\r\n第二行\",\r\n3,x?,3,100,\",\",\r\n",
         1},
        {"shown columns only",
         ExportMode::Shown,
         ExportFormat::Txt,
         u';',
         {1, 3},
         "",
         "",
         "",
         "木剑;1.5;\r\n金创药 小;0.3;\r\n回城卷;;\r\nx?;100;\r\n",
         1},
        {"shown columns CSV header",
         ExportMode::Shown,
         ExportFormat::Csv,
         u';',
         {0, 2},
         "",
         "",
         "",
         "Idx,StdMode,\r\n0,5,\r\n1,0,\r\n2,2,\r\n3,3,\r\n",
         0},
        {"field TXT with prefix and suffix",
         ExportMode::Field,
         ExportFormat::Txt,
         u';',
         {},
         "Name",
         "/",
         "\\",
         "/木剑\\\r\n/金创药 小\\\r\n/回城卷\\\r\n/x?\\\r\n",
         1},
        {"field of numbers",
         ExportMode::Field,
         ExportFormat::Txt,
         u';',
         {},
         "Weight",
         "",
         "",
         "1.5\r\n0.3\r\n\r\n100\r\n",
         0},
        {"field TXT keeps quotes, breaks no line",
         ExportMode::Field,
         ExportFormat::Txt,
         u';',
         {},
         "Note",
         "",
         "",
         "\r\na;b\r\n说\"明\"  第二行\r\n,\r\n",
         1},
        {"field CSV starts with the field's name and quotes",
         ExportMode::Field,
         ExportFormat::Csv,
         u';',
         {},
         "Note",
         "<",
         ">",
         "Note\r\n<>\r\n<a;b>\r\n\"<说\"\"明\"\"\r\n第二行>\"\r\n\"<,>\"\r\n",
         0},
        {"names",
         ExportMode::Names,
         ExportFormat::Txt,
         u';',
         {},
         "",
         "",
         "",
         "木剑\r\n金创药 小\r\n回城卷\r\nx?\r\n",
         1},
        {"names CSV has no header",
         ExportMode::Names,
         ExportFormat::Csv,
         u',',
         {},
         "",
         "[",
         "]",
         "[木剑]\r\n[金创药 小]\r\n[回城卷]\r\n[x?]\r\n",
         1},
    };
    const auto dataset = itemTable();
    for (const TextCase &c : cases) {
        ExportOptions options;
        options.mode = c.mode;
        options.format = c.format;
        options.separator = QChar(c.separator);
        options.columns = c.columns;
        options.field = QString::fromLatin1(c.field);
        options.prefix = QString::fromLatin1(c.prefix);
        options.suffix = QString::fromLatin1(c.suffix);
        ExportSummary summary;
        // A few results that are easy to break: 0.1 + 0.2 comes out as 0.3; a CR LF inside a TXT
        // value turns into two blanks, one for each character; and an empty value still gets its
        // prefix and suffix, so a null note becomes "<>".
        EXPECT_EQ(exportBytes(*dataset, options, &summary), gbk(u(c.expected))) << c.what;
        // The CSV title line is not counted as a row.
        EXPECT_EQ(summary.rows, 4) << c.what;
        // For TXT with ";" the three are the note "a;b", the note with quotes and the name with
        // the emoji. With "," as separator the note "," is changed as well, which makes four.
        // Quoting in CSV alters nothing, so only the emoji counts there.
        EXPECT_EQ(summary.alteredValues, c.altered) << c.what;
    }
}

// For table 2 a comma in a value becomes full-width even though ";" is the separator. The item
// table keeps it in the same situation, as the first case of the test above shows.
TEST(ExportTest, MonsterAndSkillRowsAlsoKeepCommasOutOfTxtValues)
{
    // The import turns every ";" of a monster or skill line into ",": a comma inside a value would split it.
    const FieldList fields = {field("MagID", FieldType::Int32), field("MagName", FieldType::String)};
    auto dataset = std::make_unique<Dataset>();
    dataset->open(std::make_unique<FakeTableStore>(
        fields, std::vector<FakeTableStore::Row>{{1, {1, u("火球,术")}}, {2, {2, u("治愈术")}}}));
    ExportOptions options;
    options.table = 2;
    ExportSummary summary;
    EXPECT_EQ(exportBytes(*dataset, options, &summary), gbk(u("1;火球，术;\r\n2;治愈术;\r\n")));
    EXPECT_EQ(summary.alteredValues, 1);
    // With one value to a line there is nothing to split, so the comma stays as it is.
    options.mode = ExportMode::Names;
    EXPECT_EQ(exportBytes(*dataset, options), gbk(u("火球,术\r\n治愈术\r\n")));
}

// Each value the code page cannot hold is counted, one after another: U+FFFF, U+FFFE and an emoji in
// three rows are three values written as "?".
TEST(ExportTest, EveryValueTheCodePageCannotHoldIsCounted)
{
    const FieldList fields = {field("Idx", FieldType::Int32), field("Name", FieldType::String)};
    auto dataset = std::make_unique<Dataset>();
    dataset->open(std::make_unique<FakeTableStore>(
        fields, std::vector<FakeTableStore::Row>{{1, {0, QString(QChar(0xFFFF))}},
                                                 {2, {1, QString(QChar(0xFFFE))}},
                                                 {3, {2, u("木剑😀")}},
                                                 {4, {3, u("木剑")}}}));
    const struct
    {
        ExportFormat format;
        ExportMode mode;
        const char *expected;
    } cases[] = {
        {ExportFormat::Txt, ExportMode::Shown, "0;?;\r\n1;?;\r\n2;木剑?;\r\n3;木剑;\r\n"},
        {ExportFormat::Csv, ExportMode::Shown, "Idx,Name,\r\n0,?,\r\n1,?,\r\n2,木剑?,\r\n3,木剑,\r\n"},
        {ExportFormat::Txt, ExportMode::Names, "?\r\n?\r\n木剑?\r\n木剑\r\n"},
    };
    for (const auto &c : cases) {
        ExportOptions options;
        options.format = c.format;
        options.mode = c.mode;
        ExportSummary summary;
        EXPECT_EQ(exportBytes(*dataset, options, &summary), gbk(u(c.expected))) << c.expected;
        // The fourth row is plain GBK text and must not add to the count.
        EXPECT_EQ(summary.alteredValues, 3) << c.expected;
    }
}

// The import's splitting rule: values split only at the delimiter, blanks around each value trimmed;
// the delimiter after the last value adds an empty value that has no field.
QStringList splitAsImport(const QString &line, QChar delimiter)
{
    // "1; 木剑 ;" gives "1", "木剑" and an empty third value, because the line ends in a delimiter.
    QStringList values = line.split(delimiter);
    for (QString &value : values) {
        qsizetype start = 0;
        qsizetype end = value.size();
        // Trims the characters 1 to 32, so tabs and control characters go as well as blanks. A NUL
        // character is not trimmed, and blanks inside the value stay.
        while (start < end && value[start].unicode() >= 1 && value[start].unicode() <= 32)
            ++start;
        while (end > start && value[end - 1].unicode() >= 1 && value[end - 1].unicode() <= 32)
            --end;
        value = value.mid(start, end - start);
    }
    return values;
}

// Exports a table, splits the lines as the import would and compares each value with the text the
// dataset shows. Both separators are used, with the filtered rows and with all rows.
TEST(ExportTest, TxtReadsBackValueForValueInEachMode)
{
    const FieldList fields = {field("Idx", FieldType::Int32), field("Name", FieldType::String),
                              field("Price", FieldType::Float), field("Desc", FieldType::String)};
    std::vector<FakeTableStore::Row> rows;
    // Rows are varied so that nulls and values mix: the price is missing in every third row, the
    // description in every even one, and descriptions contain a tab that must survive inside the
    // value.
    for (int i = 0; i < 40; ++i) {
        rows.push_back({i + 1,
                        {i, u("金创药 小") + QString::number(i), i % 3 == 0 ? QVariant() : QVariant(i * 0.1),
                         i % 2 ? QVariant(u("物品\t说明 %1").arg(i)) : QVariant()}});
    }
    Dataset dataset;
    dataset.open(std::make_unique<FakeTableStore>(fields, std::move(rows)));
    // Leaves 30 of the 40 rows, so the two modes must give different line counts.
    dataset.setFilter(QStringLiteral("Idx >= 10"), true);
    for (const ExportMode mode : {ExportMode::Shown, ExportMode::All}) {
        for (const char16_t separator : {u';', u','}) {
            ExportOptions options;
            options.mode = mode;
            options.separator = QChar(separator);
            const QStringList lines = decodeAnsi(exportBytes(dataset, options)).split(QStringLiteral("\r\n"));
            const int expectedRows =
                mode == ExportMode::All ? dataset.unfilteredCount() : dataset.recordCount();
            // This is an ASSERT because the loop below uses the expected row count as an index
            // into the lines.
            ASSERT_EQ(lines.size(), expectedRows + 1); // the last line end leaves an empty piece
            EXPECT_TRUE(lines.last().isEmpty());
            for (int row = 0; row < expectedRows; ++row) {
                const QStringList values = splitAsImport(lines[row], QChar(separator));
                // Four fields give five pieces, the last being the empty one after the closing
                // separator.
                ASSERT_EQ(values.size(), fields.size() + 1) << lines[row].toStdString();
                EXPECT_TRUE(values.last().isEmpty());
                for (int f = 0; f < fields.size(); ++f) {
                    // Row numbers mean different things in the two modes: with everything exported
                    // they count the unfiltered rows, otherwise those that pass the filter.
                    const QString stored =
                        mode == ExportMode::All ? dataset.unfilteredText(row, f) : dataset.text(row, f);
                    EXPECT_EQ(values[f], stored) << "row " << row << " field " << f;
                }
            }
        }
    }
}

// The filter and the search add up: StdMode above 0 leaves three rows, and the search for 剑 in the
// name column leaves one of them.
TEST(ExportTest, DefaultFollowsFilterAndSearchWhileAllTakesEveryRow)
{
    auto dataset = itemTable();
    dataset->setFilter(QStringLiteral("StdMode > 0"), true);
    dataset->setSearch(u("剑"), {1});
    ExportOptions options;
    options.columns = {1};
    EXPECT_EQ(exportBytes(*dataset, options), gbk(u("木剑;\r\n")));
    options.mode = ExportMode::Names;
    EXPECT_EQ(exportBytes(*dataset, options), gbk(u("木剑\r\n")));
    // The mode for all rows ignores the filter and the search but still keeps to the chosen
    // column.
    options.mode = ExportMode::All;
    EXPECT_EQ(exportBytes(*dataset, options), gbk(u("木剑;\r\n金创药 小;\r\n回城卷;\r\nx?;\r\n")));
    // Exporting changed neither the filter nor the search.
    EXPECT_EQ(dataset->recordCount(), 1);
    EXPECT_EQ(dataset->searchText(), u("剑"));
}

// Writes the columns in the order of another table's fields, even where this table lacks some of
// them.
TEST(ExportTest, FieldOrderOfAnotherTableWithEmptyPlacesForMissingFields)
{
    const auto dataset = itemTable();
    ExportOptions options;
    // Four names give three columns. M_ID is left out completely, Looks keeps an empty place, and
    // idx finds Idx despite its letter case.
    options.fieldOrder = {u("Name"), u("M_ID"), u("Looks"), u("idx")};
    options.columns = {0}; // the order of the other table wins over the shown columns
    EXPECT_EQ(exportBytes(*dataset, options),
              gbk(u("木剑;;0;\r\n金创药 小;;1;\r\n回城卷;;2;\r\nx?;;3;\r\n")));
    options.format = ExportFormat::Csv;
    // The title line uses the spelling of the other table, "idx", and has no M_ID either.
    EXPECT_TRUE(exportBytes(*dataset, options).startsWith(gbk(u("Name,Looks,idx,\r\n木剑,,0,\r\n"))));
}

// Having no rows is a valid export and no error, and the old file must not survive it.
TEST(ExportTest, EmptyTableWritesEmptyTextAndCsvHeader)
{
    const FieldList fields = {field("Idx", FieldType::Int32), field("Name", FieldType::String)};
    Dataset dataset;
    dataset.open(std::make_unique<FakeTableStore>(fields, std::vector<FakeTableStore::Row>{}));
    QTemporaryDir dir;
    const QString path = dir.filePath(u("物品.txt"));
    // Old content is needed here: without it, an export that wrote nothing at all would look the
    // same as one that emptied the file.
    writeFile(path, "old contents");
    ExportOptions options;
    EXPECT_EQ(exportToFile(dataset, options, path).rows, 0);
    EXPECT_EQ(readFile(path), QByteArray()); // an empty export replaces the old file with an empty one
    options.format = ExportFormat::Csv;
    EXPECT_EQ(exportBytes(dataset, options), QByteArray("Idx,Name,\r\n"));
}

// The name is made of the table, the field or names mode and the extension of the format. Slash,
// backslash and colon in a field name each become "_", while dots stay, so "../a\b:c" turns into
// ".._a_b_c".
TEST(ExportTest, FileNamesFollowTableModeAndFormat)
{
    const struct
    {
        int table;
        ExportMode mode;
        ExportFormat format;
        const char *field;
        const char *name;
    } cases[] = {
        {0, ExportMode::Shown, ExportFormat::Txt, "", "物品.txt"},
        {1, ExportMode::All, ExportFormat::Csv, "", "怪物.csv"},
        {2, ExportMode::Shown, ExportFormat::Excel, "", "技能.xlsx"},
        {0, ExportMode::Field, ExportFormat::Csv, "Name", "物品Name字段.csv"},
        {1, ExportMode::Names, ExportFormat::Txt, "", "怪物名字.txt"},
        // A field name never leads the file out of its folder.
        {0, ExportMode::Field, ExportFormat::Txt, "../a\\b:c", "物品.._a_b_c字段.txt"},
    };
    for (const auto &c : cases) {
        ExportOptions options;
        options.table = c.table;
        options.mode = c.mode;
        options.format = c.format;
        options.field = QString::fromLatin1(c.field);
        EXPECT_EQ(exportFileName(options), u(c.name));
    }
}

// Checks the message text alone; no file is written and the path does not have to exist.
TEST(ExportTest, ConfirmationNamesWhatWasWrittenAndWhere)
{
    ExportOptions options;
    ExportSummary summary;
    const QString path = QDir::temp().filePath(u("物品.txt"));
    // The message shows the path with the separators of the platform, so the expectation must
    // convert it too.
    const QString where = u("\r\n导出路径：") + QDir::toNativeSeparators(path);
    EXPECT_EQ(exportConfirmation(options, path, summary), u("导出物品表成功") + where);
    options.table = 1;
    options.mode = ExportMode::All;
    EXPECT_EQ(exportConfirmation(options, path, summary), u("导出怪物表成功") + where);
    options.mode = ExportMode::Field;
    options.field = u("HP");
    EXPECT_EQ(exportConfirmation(options, path, summary), u("导出指定字段：HP  成功") + where);
    options.mode = ExportMode::Names;
    options.table = 2;
    // Altered values add a further line after the path. Just its beginning is compared, which
    // leaves the rest of the wording free to change.
    summary.alteredValues = 2;
    EXPECT_TRUE(exportConfirmation(options, path, summary)
                    .startsWith(u("导出技能名字成功") + where + u("\r\n注意：有 2 个值")));
}

// Each refusal must carry a message that names the cause, and it comes from checkExport, before
// any output is produced.
TEST(ExportTest, RefusedOptionsSayWhy)
{
    const auto dataset = itemTable();
    const struct
    {
        const char *what;
        // Filled by position in the table below, so changing the order of the members in
        // ExportOptions would shift these values to other members.
        ExportOptions options;
        const char *message;
    } cases[] = {
        {"categories", {0, ExportMode::Categories}, "待添加"},
        {"unknown field",
         {0, ExportMode::Field, ExportFormat::Txt, u';', {}, {}, u("Looks")},
         "没有字段“Looks”"},
        {"no field", {0, ExportMode::Field}, "请选择要导出的字段"},
        {"skills need MagName", {2, ExportMode::Names}, "没有字段“MagName”"},
        {"separator", {0, ExportMode::Shown, ExportFormat::Txt, u'|'}, "分隔符"},
    };
    for (const auto &c : cases) {
        try {
            // The item table stands in for all kinds here. That is why asking for skill names
            // fails: it has no MagName field.
            checkExport(*dataset, c.options);
            ADD_FAILURE() << c.what << " was not refused";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(u(c.message))) << c.what << ": " << e.text().toStdString();
        }
    }
}

// Writes a workbook to disk and reads it back, checking the sheet name, the title row, the type of
// each cell and that no temporary file remains.
TEST(ExportTest, WorkbookReadsBackCellByCell)
{
    const auto dataset = itemTable();
    QTemporaryDir dir;
    const QString path = dir.filePath(u("物品.xlsx"));
    ExportOptions options;
    options.format = ExportFormat::Excel;
    const ExportSummary summary = exportToFile(*dataset, options, path);
    EXPECT_EQ(summary.rows, 4);
    EXPECT_EQ(summary.alteredValues, 0); // a workbook holds every character
    const test::XlsxSheet sheet = test::readXlsx(path);
    EXPECT_EQ(sheet.sheetNames, QStringList{u("物品")});
    // One title row and four data rows; the reads below depend on this size.
    ASSERT_EQ(sheet.rows.size(), 5);
    const QStringList header = {u("Idx"), u("Name"), u("StdMode"), u("Weight"), u("Note")};
    for (int c = 0; c < header.size(); ++c)
        EXPECT_EQ(sheet.cell(0, c), test::textCell(header[c]));
    // An empty pair of braces stands for an empty cell, which is what a null value must give, not
    // a zero or an empty text.
    const QList<QList<XlsxCell>> expected = {
        {test::numberCell(0), test::textCell(u("木剑")), test::numberCell(5), test::numberCell(1.5), {}},
        // A number keeps the 15 significant digits the grid shows of it.
        {test::numberCell(1), test::textCell(u("金创药 小")), test::numberCell(0), test::numberCell(0.3),
         test::textCell(kNote2)},
        {test::numberCell(2), test::textCell(u("回城卷")), test::numberCell(2), {}, test::textCell(kNote3)},
        {test::numberCell(3), test::textCell(u("x😀")), test::numberCell(3), test::numberCell(100),
         test::textCell(u(","))},
    };
    for (int row = 0; row < expected.size(); ++row) {
        for (int c = 0; c < header.size(); ++c) {
            const XlsxCell want = expected[row].value(c);
            // Row 0 of the sheet holds the titles, so data row n is found at n + 1.
            EXPECT_EQ(sheet.cell(row + 1, c), want) << "row " << row + 1 << " column " << c;
        }
    }
    // Nothing is left beside the workbook.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u("物品.xlsx")});
}

// In both modes the sheet has one column, but they differ in the title row and in the cell type.
TEST(ExportTest, WorkbookOfSingleFieldsAndNames)
{
    const auto dataset = itemTable();
    QTemporaryDir dir;
    ExportOptions options;
    options.format = ExportFormat::Excel;
    options.mode = ExportMode::Field;
    options.field = u("StdMode");
    QString path = dir.filePath(exportFileName(options));
    exportToFile(*dataset, options, path);
    test::XlsxSheet sheet = test::readXlsx(path);
    ASSERT_EQ(sheet.rows.size(), 5);
    EXPECT_EQ(sheet.cell(0, 0), test::textCell(u("StdMode")));
    // Without a prefix or suffix a number stays a number cell.
    EXPECT_EQ(sheet.cell(1, 0), test::numberCell(5));

    // With a prefix or suffix each value is text; 名字 has no title row; the sheet is named by the table.
    options.mode = ExportMode::Names;
    // This changes the file and sheet names only; the data is still the item table, which has the
    // Name field that this mode reads.
    options.table = 1;
    options.prefix = u("<");
    path = dir.filePath(exportFileName(options));
    EXPECT_TRUE(path.endsWith(u("怪物名字.xlsx")));
    exportToFile(*dataset, options, path);
    sheet = test::readXlsx(path);
    EXPECT_EQ(sheet.sheetNames, QStringList{u("怪物")});
    // Four rows and no title, so the first name is already in row 0.
    ASSERT_EQ(sheet.rows.size(), 4);
    EXPECT_EQ(sheet.cell(0, 0), test::textCell(u("<木剑")));
    EXPECT_EQ(sheet.cell(3, 0), test::textCell(u("<x😀")));
}

// A table of one number field whose rows are made as they are read, for the row limit.
class CountingStore : public TableStore
{
public:
    // Holds a count and no data, which lets a table of about a million rows be set up without a
    // list of them.
    explicit CountingStore(qint64 rows) : m_rows(rows) {}
    QString tableName() const override { return QStringLiteral("StdItems"); }
    FieldList fields() const override
    {
        return {field("Idx", FieldType::Int32), field("Name", FieldType::String)};
    }
    // Row numbers start at 1 and Idx at 0, and the name is null throughout. The filter in the
    // limit test relies on Idx being gap-free from 0.
    void loadAll(const std::function<void(qint64, RowValues &&)> &sink, const ProgressCallback &) override
    {
        for (qint64 i = 0; i < m_rows; ++i)
            sink(i + 1, RowValues{QVariant(int(i)), QVariant()});
    }
    qint64 rowCountHint() override { return m_rows; }
    bool writesThrough() const override { return false; }
    bool canWrite() const override { return false; }
    // The store reports that it cannot be written, so there is nothing to apply and the result is
    // empty.
    QHash<qint64, qint64> applyChanges(const ChangeSet &) override { return {}; }

private:
    qint64 m_rows;
};

// Covers both limits, the rows of a sheet and the characters of a cell, each at the last value
// that fits and at the first that does not.
TEST(ExportTest, ExcelLimitsAreRefusedBeforeAnythingIsWritten)
{
    Dataset full;
    full.open(std::make_unique<CountingStore>(XlsxSheetWriter::kMaxRows));
    // Idx starts at 0, so this filter hides exactly one row, the last.
    full.setFilter(QStringLiteral("Idx < 1048575"), true);
    ExportOptions options;
    options.format = ExportFormat::Excel;
    options.mode = ExportMode::Field;
    options.field = u("Idx");
    // 1 048 575 shown rows and the title row fill the sheet exactly; every row, with the title, is one too
    // many.
    EXPECT_NO_THROW(checkExport(full, options));
    options.mode = ExportMode::All;
    try {
        checkExport(full, options);
        ADD_FAILURE() << "a sheet of 1048577 rows was not refused";
    } catch (const Error &e) {
        // The message gives the number of rows needed, title included, and points to the formats
        // without this limit.
        EXPECT_TRUE(e.text().contains(u("1048577"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(u("TXT 或 CSV"))) << e.text().toStdString();
    }

    // A text longer than a cell holds.
    auto dataset = itemTable();
    // Rows count from 0 here, while the error message further down counts from 1 and speaks of
    // record 3.
    dataset->setCurrentRow(2);
    dataset->setValue(4, QString(XlsxSheetWriter::kMaxCellText + 1, u'长'));
    // The edit has to be posted before the export for the long text to be part of the row.
    dataset->post();
    QTemporaryDir dir;
    const QString path = dir.filePath(u("物品.xlsx"));
    writeFile(path, "the previous export");
    // Clears the field mode left from the first half, so all columns are exported, the long note
    // among them.
    options = {};
    options.format = ExportFormat::Excel;
    try {
        exportToFile(*dataset, options, path);
        ADD_FAILURE() << "a cell of 32768 characters was not refused";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u("第 3 条数据的“Note”有 32768 个字符"))) << e.text().toStdString();
    }
    // The length is refused before the file is replaced, so the earlier export is still complete.
    EXPECT_EQ(readFile(path), QByteArray("the previous export"));
    // The same text fits a TXT file.
    options.format = ExportFormat::Txt;
    EXPECT_NO_THROW(exportToFile(*dataset, options, dir.filePath(u("物品.txt"))));
    // Exactly the limit fits a cell.
    dataset->setValue(4, QString(XlsxSheetWriter::kMaxCellText, u'长'));
    dataset->post();
    options.format = ExportFormat::Excel;
    exportToFile(*dataset, options, path);
    // The third record sits in sheet row 3, below the title, and the note is column 4.
    EXPECT_EQ(test::readXlsx(path).cell(3, 4).text.size(), XlsxSheetWriter::kMaxCellText);
}

// All three formats must write to a temporary file first and clear it away when the export fails.
TEST(ExportTest, FailureHalfWayLeavesTheOldFileAndNoTemporaryFile)
{
    const auto dataset = itemTable();
    for (const ExportFormat format : {ExportFormat::Txt, ExportFormat::Csv, ExportFormat::Excel}) {
        QTemporaryDir dir;
        ExportOptions options;
        options.format = format;
        const QString path = dir.filePath(exportFileName(options));
        writeFile(path, "the previous export");
        // The last progress report comes after every row is written and before the file is replaced:
        // a failure there is the latest one possible.
        int calls = 0;
        const auto failing = [&](qint64 done, qint64 total) {
            ++calls;
            if (done == total)
                throw Error(QStringLiteral("stopped"));
        };
        EXPECT_THROW(exportToFile(*dataset, options, path, failing), Error);
        // Guards the test itself: had no progress been reported, the exception would have come
        // from somewhere else.
        EXPECT_GT(calls, 0);
        EXPECT_EQ(readFile(path), QByteArray("the previous export")) << int(format);
        // Hidden files are listed as well, so a temporary file with a hidden name would be
        // counted.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << int(format);
    }
}

// A cancel is honoured up to the moment the finished file takes the place of the old one. Run with
// and without an earlier file, since either state must remain as it was.
TEST(ExportTest, ACancelCountsUntilTheFileIsReplaced)
{
    const auto dataset = itemTable();
    for (const ExportFormat format : {ExportFormat::Txt, ExportFormat::Excel}) {
        for (const bool previous : {false, true}) {
            SCOPED_TRACE(int(format) * 10 + int(previous));
            QTemporaryDir dir;
            ExportOptions options;
            options.format = format;
            const QString path = dir.filePath(exportFileName(options));
            if (previous)
                writeFile(path, "the previous export");
            // Asked at the last report, every row already in the temporary file.
            CancelToken cancel;
            // Just sets the request and returns normally. The export must therefore look at the
            // token once more after its last progress report.
            const auto lastRow = [&](qint64 done, qint64 total) {
                if (done == total)
                    cancel.requestCancel();
            };
            EXPECT_THROW(exportToFile(*dataset, options, path, lastRow, &cancel), RunCancelled);
            // The writing mark stands for the replacement of the file, not for filling the
            // temporary one, so it is still unset here.
            EXPECT_FALSE(cancel.isWriting());
            const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            EXPECT_EQ(left, previous ? QStringList{QFileInfo(path).fileName()} : QStringList())
                << left.join(u' ').toStdString();
            if (previous)
                EXPECT_EQ(readFile(path), QByteArray("the previous export"));
            // Not cancelled, the same call replaces the file and marks the write.
            CancelToken going;
            // Uses the same path and options as the cancelled call, so the token alone makes the
            // difference.
            EXPECT_EQ(exportToFile(*dataset, options, path, {}, &going).rows, dataset->recordCount());
            EXPECT_TRUE(going.isWriting());
            EXPECT_NE(readFile(path), QByteArray("the previous export"));
        }
    }
}

// Both problems must be named in words the user can act on, not reported as a general failure to
// write.
TEST(ExportTest, MissingFolderAndFolderInTheWayAreNamed)
{
    const auto dataset = itemTable();
    QTemporaryDir dir;
    ExportOptions options;
    for (const ExportFormat format : {ExportFormat::Txt, ExportFormat::Excel}) {
        options.format = format;
        try {
            exportToFile(*dataset, options, dir.filePath(u("无此目录/物品.txt")));
            ADD_FAILURE() << "a missing folder was not reported";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(u("导出目录不存在"))) << e.text().toStdString();
        }
    }
    // A folder now bears the file's own name, so the parent exists and the first check cannot be
    // what fails.
    QDir(dir.path()).mkdir(u("物品.txt"));
    options.format = ExportFormat::Txt;
    try {
        exportToFile(*dataset, options, dir.filePath(u("物品.txt")));
        ADD_FAILURE() << "a folder in place of the file was not reported";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u("是一个文件夹"))) << e.text().toStdString();
    }
}

// Exporting to a callback must give a complete workbook too, though no target file is named.
TEST(ExportTest, ExcelToAStreamGivesTheSameWorkbook)
{
    const auto dataset = itemTable();
    ExportOptions options;
    options.format = ExportFormat::Excel;
    const QByteArray bytes = exportBytes(*dataset, options);
    // An xlsx file is a ZIP archive, and those begin with "PK". If that is missing, reading it
    // back would be pointless, so the test stops here.
    ASSERT_TRUE(bytes.startsWith("PK"));
    QTemporaryDir dir;
    const QString path = dir.filePath(u("streamed.xlsx"));
    writeFile(path, bytes);
    const test::XlsxSheet sheet = test::readXlsx(path);
    EXPECT_EQ(sheet.cell(2, 1), test::textCell(u("金创药 小")));
}

// Gives each test its own folder for databases and settings that already contain the table names.
class FieldOrderSourceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The table names are derived once when the fixture is built. The tests pass a table number,
    // and these settings turn it into the name to look for.
    AppSettings settings = [] {
        AppSettings s;
        deriveTableNames(s);
        return s;
    }();

    // Uses EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns a path. The connection is closed before the path is handed out, so the
    // reader opens the file by itself.
    QString makeSqlite(const QString &name, const char *create)
    {
        const QString path = dir.filePath(name);
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, create, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return path;
    }
};

// A chosen Paradox file only tells the folder; which table is read there depends on the requested
// kind.
TEST_F(FieldOrderSourceTest, ParadoxTableOfTheKindInTheChosenFilesFolder)
{
    FieldDef name{u("Name"), FieldType::String, 30, u("A30")};
    FieldDef idx{u("Idx"), FieldType::Int32, 0, u("I")};
    FieldDef hp{u("HP"), FieldType::Float, 0, u("N")};
    // The columns are stored as Name, HP, Idx, so the expected list can only come from the file's
    // own order. The file name is in lower case on purpose, as the lookup must not depend on it.
    createParadoxTable(dir.filePath(u("stditems.db")), {name, hp, idx}, {});
    createParadoxTable(dir.filePath(u("Monster.DB")), {hp, name}, {});
    // Whichever file of the folder was chosen, the items take the item table's order.
    EXPECT_EQ(readFieldOrder(dir.filePath(u("Monster.DB")), 0, settings),
              (QStringList{u("Name"), u("HP"), u("Idx")}));
    EXPECT_EQ(readFieldOrder(dir.filePath(u("stditems.db")), 1, settings), (QStringList{u("HP"), u("Name")}));
    EXPECT_THROW(readFieldOrder(dir.filePath(u("Monster.DB")), 2, settings), Error); // no Magic.DB
}

// All tables are in one file here, so the table number picks a table inside the database. The
// result must hold the declared columns alone, without SQLite's internal row id.
TEST_F(FieldOrderSourceTest, SqliteDatabaseWithoutItsRowId)
{
    const QString path =
        makeSqlite(u("GeeM2.db"), "CREATE TABLE StdItems (Name TEXT, Idx INTEGER, Price REAL);"
                                  "CREATE TABLE Magic (MagID INTEGER, MagName TEXT);");
    EXPECT_EQ(readFieldOrder(path, 0, settings), (QStringList{u("Name"), u("Idx"), u("Price")}));
    EXPECT_EQ(readFieldOrder(path, 2, settings), (QStringList{u("MagID"), u("MagName")}));
    try {
        // The database has no monster table, and the error must give the name of the table that
        // was looked for.
        readFieldOrder(path, 1, settings);
        ADD_FAILURE() << "a missing table was not reported";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u("Monster"))) << e.text().toStdString();
    }
    // A path without a file has to be an error and not be treated as an empty database.
    EXPECT_THROW(readFieldOrder(dir.filePath(u("none.db")), 0, settings), Error);
}

// Needs the SQLite ODBC driver on the machine. Besides the three declared columns nothing may
// appear, so a key column the store uses for itself must be filtered out.
TEST_F(FieldOrderSourceTest, OdbcDatabaseLeavesOutItsCounter)
{
    // The SQLite ODBC driver stands in for the Access driver: the same store reads both.
    const QString path =
        makeSqlite(u("HeroDB.db"), "CREATE TABLE Monster (Name TEXT, Race INTEGER, HP INTEGER);");
    EXPECT_EQ(readFieldOrderOdbc(OdbcTableStore::sqliteConnectionString(path), 1, settings),
              (QStringList{u("Name"), u("Race"), u("HP")}));
    // The item table does not exist in this database, which must be reported and not answered with
    // an empty list.
    EXPECT_THROW(readFieldOrderOdbc(OdbcTableStore::sqliteConnectionString(path), 0, settings), Error);
}

} // namespace
