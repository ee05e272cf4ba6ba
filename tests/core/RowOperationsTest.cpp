// Row text, row paste, column fill and item renumbering on real tables of the three connection modes.
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/ItemTableFile.h"
#include "support/RawDatabase.h"
#include "table/ColumnFill.h"
#include "table/ItemRenumbering.h"
#include "table/RowPaste.h"
#include "table/RowText.h"
#include "values/DatasetConversion.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::test;

namespace {

// Writes small item tables to disk, opens them in a Dataset, runs one operation and compares the
// dataset and the stored rows with what is expected. The mode number is the parameter of the
// RowOperationsTest cases; ItemTable turns it into a file, a store and a paste target, so one body
// serves the three modes and branches where they differ. A refused operation must leave no pending
// changes and the stored rows as they were. A write that fails in the store leaves the changes
// pending until cancelUpdates() takes them back. Tests that need a byte-sized column build their
// own database and read it through ODBC.
enum Mode
{
    // These numbers travel as plain ints into ItemTableFile, PasteTarget and
    // BackupSource::connectionMode, so they have to stay in step with the mode numbers used there.
    Paradox = 0,
    Access = 1,
    Sqlite = 2
};

// Supplies the last part of the parameterised test names. gtest wants those unique and made of
// letters, digits and underscores; a value other than 0 or 1 comes out as "SQLite".
const char *modeName(int mode)
{
    return mode == Paradox ? "Paradox" : mode == Access ? "Access" : "SQLite";
}

// One row to be stored, its members in the order of the table's fields. A null descr is written as
// an empty text.
struct Item
{
    qint64 idx;
    QString name;
    qint64 price;
    QString descr;
};

// An item table of four fields in one mode: Idx, Name (14), Price, Descr (40).
class ItemTable : public test::ItemTableFile
{
public:
    // rowTexts() has to be static: it runs to build an argument of the base class, before this
    // object has a base or members to work with.
    ItemTable(int mode, const QList<Item> &items)
        : ItemTableFile(mode, {QStringLiteral("Price"), 14, QStringLiteral("idx asc")}, rowTexts(items))
    {
    }
    // The mode in the target settles how rows put before others are numbered: Paradox renumbers
    // the items that follow, the other two hand out numbers after the largest.
    PasteTarget target() const { return {mode(), true}; }

private:
    // Joins the values with '|', the form the tests also expect from stored(): {1, 铁剑, 200, 锋利}
    // gives "1|铁剑|200|锋利", and a null descr leaves the last bar bare, as in "0|木剑|100|". A '|'
    // inside a value could not be told from a separator.
    static QStringList rowTexts(const QList<Item> &items)
    {
        QStringList rows;
        for (const Item &item : items)
            rows.append(QStringList{QString::number(item.idx), item.name, QString::number(item.price), item.descr}.join(u'|'));
        return rows;
    }
};

// Numbered 0 to 2 without a gap, so the next new item is 3. Only the middle row has a Descr, which
// lets a test see both an empty and a filled last field.
const QList<Item> kThreeItems = {
    {0, QStringLiteral("木剑"), 100, QString()},
    {1, QStringLiteral("铁剑"), 200, QStringLiteral("锋利")},
    {2, QStringLiteral("青铜剑"), 300, QString()},
};

// The parameter is a Mode passed as int; tests that hold for one mode only, or need no table, are
// plain TESTs instead.
class RowOperationsTest : public ::testing::TestWithParam<int>
{};

} // namespace

// ---- row text

TEST_P(RowOperationsTest, RowTextLeavesTheKeyColumnOutAndKeepsPlainRowsBare)
{
    ItemTable table(GetParam(), kThreeItems);
    Dataset dataset;
    table.open(dataset);
    // The empty Descr still gets its comma: three commas mark four values, so the row can be read
    // back with the right number of fields.
    EXPECT_EQ(rowText(dataset, 0), QStringLiteral("0,木剑,100,"));
    EXPECT_EQ(rowText(dataset, 1), QStringLiteral("1,铁剑,200,锋利"));
    EXPECT_EQ(rowTextFields(dataset.fields()).size(), 4) << "rowid and M_ID are not in the text";
}

TEST(RowTextTest, ValuesWithCommasQuotesAndLineBreaksRoundTrip)
{
    // Quotes are put round a value only when it holds a comma, a quote or a line break, and quotes
    // inside are doubled. A lone quote therefore becomes four: one to open, two for the quote
    // itself, one to close. Trailing blanks need no quotes but must survive.
    const struct
    {
        const char *value;
        const char *written;
    } cases[] = {
        {"plain", "plain"},
        {"with blanks  ", "with blanks  "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"\"", "\"\"\"\""},
        {"", ""},
    };
    QStringList values;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(rowTextValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.written));
        values.append(QString::fromUtf8(c.value));
    }
    QStringList written;
    for (const QString &value : values)
        written.append(rowTextValue(value));
    const QString line = written.join(u',');
    // The same record twice, so the reader has to tell the CR LF inside quotes from the CR LF
    // between records. The last value is empty, which also checks that a comma at the end of a
    // record still yields a value.
    const QList<RowTextLine> read = parseRowTexts(line + QStringLiteral("\r\n") + line);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].values, values);
    EXPECT_EQ(read[1].values, values);
    EXPECT_EQ(read[0].line, 1);
    EXPECT_EQ(read[1].line, 3) << "the quoted line break counts as a line";
}

TEST(RowTextTest, ReadingSkipsBlankLinesAndTakesForeignQuotesAsTheyStand)
{
    const QList<RowTextLine> rows =
        parseRowTexts(QStringLiteral("\r\n1,a b,\"x\r\n  \n2,a\"b,\"open\r3, \"q\" ,4\n"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].line, 2);
    // The quote before x is not closed as a quoted value, so it stays in the text and does not
    // swallow the lines below it.
    EXPECT_EQ(rows[0].values,
              QStringList({QStringLiteral("1"), QStringLiteral("a b"), QStringLiteral("\"x")}));
    EXPECT_EQ(rows[1].line, 4);
    EXPECT_EQ(rows[1].values,
              QStringList({QStringLiteral("2"), QStringLiteral("a\"b"), QStringLiteral("\"open")}));
    // Blanks before a quote make it part of the value: both the blanks and the quotes are kept.
    EXPECT_EQ(rows[2].line, 5);
    EXPECT_EQ(rows[2].values,
              QStringList({QStringLiteral("3"), QStringLiteral(" \"q\" "), QStringLiteral("4")}));
}

// ---- paste

TEST_P(RowOperationsTest, PastedRowsStandBeforeTheCurrentRowInTheTextsOrder)
{
    const int mode = GetParam();
    ItemTable table(mode, kThreeItems);
    Dataset dataset;
    table.open(dataset);
    dataset.setCurrentRow(1);
    // The numbers 7 and 8 are there to be ignored: no mode stores them. The empty line between the
    // records must not become a row, and the quoted values bring a comma and doubled quotes
    // through to the table.
    const QString text = QStringLiteral("7,新甲,11,\"有,逗号\"\r\n\r\n8,新乙,12,\"说\"\"好\"\"\"\r\n");
    const PasteResult result = pasteRows(dataset, text, PastePlace::BeforeCurrent, table.target());
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(dataset.currentRow(), 1) << "the first pasted row is current";
    EXPECT_FALSE(dataset.hasPendingChanges());

    // Paradox renumbers the items after rows put before others; Access and SQLite give the new rows
    // the numbers after the largest, in table order. Both others keep their order by number.
    QStringList expected;
    if (mode == Paradox) {
        expected = {QStringLiteral("0|木剑|100|"), QStringLiteral("1|新甲|11|有,逗号"),
                    QStringLiteral("2|新乙|12|说\"好\""), QStringLiteral("3|铁剑|200|锋利"),
                    QStringLiteral("4|青铜剑|300|")};
        // Two pasted rows and the two old rows that now follow them receive the numbers 1 to 4; 木剑
        // stands before the paste and keeps 0.
        EXPECT_EQ(result.renumbered, 4);
    } else {
        expected = {QStringLiteral("0|木剑|100|"), QStringLiteral("1|铁剑|200|锋利"),
                    QStringLiteral("2|青铜剑|300|"), QStringLiteral("3|新甲|11|有,逗号"),
                    QStringLiteral("4|新乙|12|说\"好\"")};
        // In the dataset the new rows stand where they were put, at rows 1 and 2, although their
        // numbers 3 and 4 are the largest.
        const int idx = dataset.requireField(QStringLiteral("Idx"));
        EXPECT_EQ(dataset.value(1, idx).toLongLong(), 3);
        EXPECT_EQ(dataset.value(2, idx).toLongLong(), 4);
    }
    QStringList stored = table.stored();
    // Sorting the texts puts the rows in number order only while the numbers have one digit; with
    // ten or more items "10|" would sort before "2|".
    if (mode != Paradox)
        std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);
}

TEST_P(RowOperationsTest, AppendedRowsGoToTheEnd)
{
    const int mode = GetParam();
    ItemTable table(mode, kThreeItems);
    Dataset dataset;
    table.open(dataset);
    // Both lines carry the number 9, so a number taken from the text would show up as a duplicate.
    // The second line ends with the text and has no line break after it.
    const PasteResult result =
        pasteRows(dataset, QStringLiteral("9,新甲,11,\n9,新乙,12,"), PastePlace::Append, table.target());
    EXPECT_EQ(result.added, 2);
    // After an append the last pasted row is current, row 4 of five, whereas a paste before the
    // current row leaves the first one current.
    EXPECT_EQ(dataset.currentRow(), 4);
    const QStringList stored = table.stored();
    ASSERT_EQ(stored.size(), 5);
    EXPECT_EQ(stored[3], QStringLiteral("3|新甲|11|")) << "the numbers follow the largest in every mode";
    EXPECT_EQ(stored[4], QStringLiteral("4|新乙|12|"));
}

TEST_P(RowOperationsTest, NewItemsNeverTakeANumberTheTableHoldsAfterADelete)
{
    // Five items 0 … 4; the second is deleted: four rows, and 4 is still held. New items take 5 and on,
    // in table order, wherever they go and whatever the view shows; only rows put before others in the
    // Paradox mode renumber the items (after the question the window and the command line ask).
    const int mode = GetParam();
    const QList<Item> five = {{0, QStringLiteral("甲"), 1, {}},
                              {1, QStringLiteral("乙"), 2, {}},
                              {2, QStringLiteral("丙"), 3, {}},
                              {3, QStringLiteral("丁"), 4, {}},
                              {4, QStringLiteral("戊"), 5, {}}};
    // Both records carry 0, a number the table already holds, so taking it over would be noticed.
    const QString two = QStringLiteral("0,新一,7,\n0,新二,8,");
    const struct
    {
        const char *what;
        // Runs one way of adding rows on a dataset whose second item has been deleted and whose
        // filter is off.
        std::function<void(Dataset &, const PasteTarget &)> add;
        QStringList expected; // the stored rows, sorted by number for SQLite and Access
        QStringList paradox;  // the stored rows in file order, in the Paradox mode
    } cases[] = {
        {"append",
         [&](Dataset &dataset, const PasteTarget &target) {
             // Asked before the paste, while the count is still a forecast: rows at the end move
             // nothing, so no item needs a new number in any mode.
             EXPECT_EQ(pasteRenumberCount(dataset, 2, PastePlace::Append, target), 0);
             pasteRows(dataset, two, PastePlace::Append, target);
         },
         {"0|甲|1|", "2|丙|3|", "3|丁|4|", "4|戊|5|", "5|新一|7|", "6|新二|8|"},
         {"0|甲|1|", "2|丙|3|", "3|丁|4|", "4|戊|5|", "5|新一|7|", "6|新二|8|"}},
        {"paste before the second row",
         [&](Dataset &dataset, const PasteTarget &target) {
             // After the delete, row 1 is 丙. In the Paradox mode the pasted rows take 1 and 2 and
             // 丙, 丁, 戊 go on with 3, 4, 5, which also closes the gap 乙 left.
             dataset.setCurrentRow(1);
             pasteRows(dataset, two, PastePlace::BeforeCurrent, target);
         },
         {"0|甲|1|", "2|丙|3|", "3|丁|4|", "4|戊|5|", "5|新一|7|", "6|新二|8|"},
         {"0|甲|1|", "1|新一|7|", "2|新二|8|", "3|丙|3|", "4|丁|4|", "5|戊|5|"}},
        {"a blank row before the second row",
         [&](Dataset &dataset, const PasteTarget &target) {
             dataset.setCurrentRow(1);
             // The new row gets a number and nothing else, hence "5|||" or, in the Paradox mode,
             // "1|||". There 丙, 丁 and 戊 end up with 2, 3 and 4, the numbers they had.
             insertBlankItem(dataset, target);
             EXPECT_EQ(dataset.currentRow(), 1) << "the blank row is current";
         },
         {"0|甲|1|", "2|丙|3|", "3|丁|4|", "4|戊|5|", "5|||"},
         {"0|甲|1|", "1|||", "2|丙|3|", "3|丁|4|", "4|戊|5|"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case changes the table, so each starts from a new one.
        ItemTable table(mode, five);
        Dataset dataset;
        table.open(dataset);
        dataset.setCurrentRow(1);
        // Four rows remain with the numbers 0, 2, 3, 4. Numbering by row count would hand out 4 a
        // second time, and numbering by the first gap would give 1; the expected number is 5.
        dataset.deleteCurrent();
        dataset.applyUpdates();
        // A filter that shows only the last row changes none of the numbers.
        dataset.setFilter(QStringLiteral("Price > 4"), true);
        ASSERT_EQ(dataset.recordCount(), 1);
        EXPECT_EQ(nextItemNumber(dataset), 5);
        // The cases go to row 1 of the rows shown, and the filter shows a single row, so it has to
        // come off first.
        dataset.setFiltered(false);
        c.add(dataset, table.target());
        EXPECT_FALSE(dataset.hasPendingChanges());
        QStringList stored = table.stored();
        const QStringList &expected = mode == Paradox ? c.paradox : c.expected;
        if (mode != Paradox)
            std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, expected);
    }
}

TEST_P(RowOperationsTest, ALineThatDoesNotFitRefusesTheWholePaste)
{
    const int mode = GetParam();
    // "5,短" stops after Name, so the error names Price, the first field left without a value. The
    // extra value of the second case is named itself. The long name has 18 characters for a field
    // of 14.
    const struct
    {
        const char *what;
        const char *secondLine;
        const char *named;
    } cases[] = {
        {"too few values", "5,短", "Price"},
        {"too many values", "5,多,1,说明,多余", "多余"},
        {"text into a number", "5,字,一百,", "Price"},
        {"text too long", "5,这个名字实在是太长太长太长太长太长了,1,", "Name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ItemTable table(mode, kThreeItems);
        const QByteArray before = table.bytes();
        Dataset dataset;
        table.open(dataset);
        const QString text =
            QStringLiteral("4,好的,1,\n") + QString::fromUtf8(c.secondLine) + QStringLiteral("\n6,也好,2,");
        try {
            pasteRows(dataset, text, PastePlace::Append, table.target());
            // ADD_FAILURE lets the test go on, so the checks below and the remaining cases still
            // run; FAIL would leave the test here.
            ADD_FAILURE() << "pasted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("第 2 行"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.named))) << e.text().toStdString();
        }
        EXPECT_EQ(dataset.recordCount(), 3);
        EXPECT_FALSE(dataset.hasPendingChanges());
        EXPECT_EQ(table.stored().size(), 3);
        // Three rows would also be counted after the file had been rewritten; in the Paradox mode
        // the bytes themselves must be the same.
        if (mode == Paradox)
            EXPECT_EQ(table.bytes(), before);
    }
}

// ---- fill

TEST_P(RowOperationsTest, FillWritesBasePlusStepDownTheRowsInTableOrder)
{
    ItemTable table(GetParam(), {{0, QStringLiteral("甲"), 0, {}},
                                 {1, QStringLiteral("乙"), 0, {}},
                                 {2, QStringLiteral("丙"), 0, {}},
                                 {3, QStringLiteral("丁"), 0, {}},
                                 {4, QStringLiteral("戊"), 0, {}}});
    Dataset dataset;
    table.open(dataset);
    // The rows are given out of order to show that the fill follows the table, not the list: row 1
    // gets 5, row 2 gets 3, row 3 gets 1 and row 4 gets -1. Row 0 is not listed and keeps its 0.
    const FillResult result =
        fillColumn(dataset, dataset.requireField(QStringLiteral("Price")), {4, 1, 2, 3}, 5, -2);
    EXPECT_EQ(result.rows, 4);
    EXPECT_EQ(result.changed, 4);
    EXPECT_EQ(table.stored(),
              QStringList({QStringLiteral("0|甲|0|"), QStringLiteral("1|乙|5|"), QStringLiteral("2|丙|3|"),
                           QStringLiteral("3|丁|1|"), QStringLiteral("4|戊|-1|")}));
}

TEST_P(RowOperationsTest, FillRefusesTextFieldsAndValuesOutOfRangeBeforeWriting)
{
    ItemTable table(GetParam(), kThreeItems);
    const QStringList before = table.stored();
    Dataset dataset;
    table.open(dataset);
    try {
        fillColumn(dataset, dataset.requireField(QStringLiteral("Name")), {0, 1}, 1, 1);
        ADD_FAILURE() << "filled a text field";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("该功能仅可修改数值"));
    }
    if (GetParam() == Paradox) { // a 32-bit field: the third value is one too many
        // The rows would get 2147483646, 2147483647 and 2147483648; the first two fit, so a check
        // made while writing would already have changed them.
        EXPECT_THROW(
            fillColumn(dataset, dataset.requireField(QStringLiteral("Price")), {0, 1, 2}, 2147483646, 1),
            Error);
    }
    // The limit on the base holds in every mode, even for one row and a step of 0.
    EXPECT_THROW(fillColumn(dataset, dataset.requireField(QStringLiteral("Price")), {0}, kFillLimit + 1, 0),
                 Error);
    EXPECT_FALSE(dataset.hasPendingChanges());
    EXPECT_EQ(table.stored(), before);
}

TEST(ColumnFillTest, NumberFieldsAreTheOnesAFillTakes)
{
    // The type alone does not decide: Idx and rowid are both Int64, yet rowid, with its last
    // member set, is refused. Bool is refused as well, although it can be read as a whole number.
    const struct
    {
        FieldDef field;
        bool accepted;
    } cases[] = {
        {{QStringLiteral("Idx"), FieldType::Int64, 0, QStringLiteral("INTEGER")}, true},
        {{QStringLiteral("rowid"), FieldType::Int64, 0, {}, true}, false},
        {{QStringLiteral("Ac"), FieldType::Int16}, true},
        {{QStringLiteral("Price"), FieldType::Int32}, true},
        {{QStringLiteral("Dura"), FieldType::Byte}, true},
        {{QStringLiteral("Rate"), FieldType::Float}, true},
        {{QStringLiteral("Name"), FieldType::String, 14}, false},
        {{QStringLiteral("Descr"), FieldType::Memo}, false},
        {{QStringLiteral("M_ID"), FieldType::AutoInc, 0, {}, true}, false},
        {{QStringLiteral("Flag"), FieldType::Bool}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.name.toStdString());
        EXPECT_EQ(fillAcceptsField(c.field), c.accepted);
    }
}

TEST(ColumnFillTest, OverflowingAByteFieldWritesNothing)
{
    // A TINYINT column through ODBC is a byte field, as Access keeps some item columns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HeroDB.db"));
    {
        // The block ends the life of the raw database object before the store opens the same file.
        RawDatabase db(path);
        db.exec(QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Dura TINYINT)"));
        db.exec(QStringLiteral("INSERT INTO StdItems VALUES (0, 1), (1, 1), (2, 1)"));
    }
    Dataset dataset;
    dataset.open(std::make_unique<OdbcTableStore>(OdbcTableStore::sqliteConnectionString(path),
                                                  QStringLiteral("StdItems")));
    const int dura = dataset.requireField(QStringLiteral("Dura"));
    // With a wider type 256 would fit and the rest of the test would show nothing, so the type is
    // settled first.
    ASSERT_EQ(dataset.fields()[dura].type, FieldType::Byte);
    try {
        fillColumn(dataset, dura, {0, 1, 2}, 250, 3); // 250, 253, 256
        ADD_FAILURE() << "filled past 255";
    } catch (const Error &e) {
        // The error has to name the value that does not fit, not the base 250 the caller gave.
        EXPECT_TRUE(e.text().contains(QStringLiteral("256"))) << e.text().toStdString();
    }
    EXPECT_FALSE(dataset.hasPendingChanges());
    // Read from the file by a separate connection: rows 0 and 1 could have held 250 and 253, but
    // they must still be 1.
    EXPECT_EQ(RawDatabase(path).rows(QStringLiteral("SELECT Dura FROM StdItems")),
              QStringList({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}));
}

// ---- renumbering

TEST_P(RowOperationsTest, RenumberingClosesTheGapsInTableOrderOverEveryRow)
{
    ItemTable table(GetParam(), {{0, QStringLiteral("甲"), 1, {}},
                                 {1, QStringLiteral("乙"), 2, {}},
                                 {5, QStringLiteral("丙"), 3, {}},
                                 {9, QStringLiteral("丁"), 4, {}}});
    Dataset dataset;
    table.open(dataset);
    // Only 丙 and 丁 stay visible. Counting just those would number them 0 and 1, which 甲 and 乙
    // already hold, so the renumbering has to reach the hidden rows too; that is also why progress
    // reports a total of 4.
    dataset.setFilter(QStringLiteral("Price > 2"), true);
    ASSERT_EQ(dataset.recordCount(), 2);
    qint64 lastDone = 0;
    RenumberOptions options;
    options.progress = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, 4);
        lastDone = done;
    };
    const RenumberResult result = renumberItems(dataset, options);
    EXPECT_EQ(result.items, 4);
    // 0 and 1 already fit their places; only 5 becomes 2 and 9 becomes 3.
    EXPECT_EQ(result.changed, 2);
    EXPECT_EQ(lastDone, 4);
    // No backup source was set in the options, so none is made.
    EXPECT_FALSE(result.backup);
    EXPECT_TRUE(dataset.isFiltered()) << "the filter comes back";
    EXPECT_EQ(dataset.recordCount(), 2);
    EXPECT_EQ(table.stored(), QStringList({QStringLiteral("0|甲|1|"), QStringLiteral("1|乙|2|"),
                                           QStringLiteral("2|丙|3|"), QStringLiteral("3|丁|4|")}));
}

TEST_P(RowOperationsTest, RenumberingMakesItsSortBackupFirst)
{
    // A single item numbered 3 has to become 0, so the state before and the state after can be
    // told apart in the backup.
    ItemTable table(GetParam(), {{3, QStringLiteral("甲"), 1, {}}});
    const QByteArray before = table.bytes();
    Dataset dataset;
    table.open(dataset);
    RenumberOptions options;
    BackupSource source;
    source.connectionMode = GetParam();
    source.dbFolder = table.folder();
    source.paradoxTables = {QStringLiteral("StdItems")};
    // Both database names point at the one file of this table, so the source is filled in alike
    // for every mode and connectionMode tells them apart.
    source.accessDbName = source.sqliteDbName = QFileInfo(table.path()).fileName();
    options.backup = source;
    const RenumberResult result = renumberItems(dataset, options);
    ASSERT_TRUE(result.backup);
    EXPECT_TRUE(result.backup->ok());
    EXPECT_TRUE(QFileInfo(result.backup->folder).fileName().startsWith(QStringLiteral("排序_")));
    const QString copy = QDir(result.backup->folder).filePath(QFileInfo(table.path()).fileName());
    if (GetParam() == Paradox) {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << "the backup holds the table before the renumbering";
    } else {
        // The copy must still hold 3, while the table itself ends with 0.
        EXPECT_EQ(RawDatabase(copy).rows(QStringLiteral("SELECT Idx FROM StdItems")),
                  QStringList{QStringLiteral("3")});
    }
    EXPECT_EQ(table.stored(), QStringList{QStringLiteral("0|甲|1|")});
}

INSTANTIATE_TEST_SUITE_P(Modes, RowOperationsTest, ::testing::Values(int(Paradox), int(Access), int(Sqlite)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(modeName(info.param));
                         });

TEST(ItemRenumberingTest, AWriteThatFailsPartWayLeavesTheSqliteTableAsItWas)
{
    // The new numbers are 0, 1, 2, 3: 乙 goes from 4 to 1 and is accepted, then 丙 goes from 5 to 2
    // and meets the trigger below. The 4 must be back in the table afterwards.
    ItemTable table(Sqlite, {{0, QStringLiteral("甲"), 1, {}},
                             {4, QStringLiteral("乙"), 2, {}},
                             {5, QStringLiteral("丙"), 3, {}},
                             {9, QStringLiteral("丁"), 4, {}}});
    // The third row's update fails inside the transaction, after the second row's succeeded.
    RawDatabase(table.path())
        .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON StdItems WHEN new.Idx = 2 "
                             "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    const QStringList before = table.stored();
    Dataset dataset;
    table.open(dataset);
    EXPECT_THROW(renumberItems(dataset), Error);
    EXPECT_EQ(table.stored(), before);
    EXPECT_TRUE(dataset.hasPendingChanges()) << "the new numbers wait, to be written again or taken back";
    dataset.cancelUpdates();
    // The pending 1 is dropped and the row shows the number it was read with.
    EXPECT_EQ(dataset.value(1, dataset.requireField(QStringLiteral("Idx"))).toLongLong(), 4);
}

TEST(ItemRenumberingTest, AParadoxTableChangedByAnotherProgramIsLeftAsThatProgramLeftIt)
{
    ItemTable table(Paradox, {{0, QStringLiteral("甲"), 1, {}}, {4, QStringLiteral("乙"), 2, {}}});
    Dataset dataset;
    table.open(dataset);
    // Another program rewrites the table after it was read.
    createParadoxTable(table.path(),
                       {{QStringLiteral("Idx"), FieldType::Int32, 0, QStringLiteral("I")},
                        {QStringLiteral("Name"), FieldType::String, 14, QStringLiteral("A14")},
                        {QStringLiteral("Price"), FieldType::Int32, 0, QStringLiteral("I")},
                        {QStringLiteral("Descr"), FieldType::String, 40, QStringLiteral("A40")}},
                       {{0, QStringLiteral("别"), 7, QVariant()}, {8, QStringLiteral("人"), 8, QVariant()}});
    // The other program's rows are numbered 0 and 8, with a gap of their own, so renumbering them
    // would change these bytes just as writing the old rows back would.
    const QByteArray theirs = table.bytes();
    EXPECT_THROW(renumberItems(dataset), Error);
    EXPECT_EQ(table.bytes(), theirs);
}

TEST(ItemRenumberingTest, ANumberTheFieldCannotHoldStopsBeforeAnyChange)
{
    // A byte-sized item number cannot count 300 rows.
    QTemporaryDir odbcDir;
    const QString db = odbcDir.filePath(QStringLiteral("HeroDB.db"));
    {
        RawDatabase raw(db);
        raw.exec(QStringLiteral("CREATE TABLE StdItems (Idx TINYINT, Name TEXT(14))"));
        // One transaction round the inserts; otherwise SQLite commits each of the 300 on its own,
        // which is slow.
        raw.exec(QStringLiteral("BEGIN"));
        // The remainder keeps the stored numbers between 0 and 199, within a byte, so the table
        // reads without trouble. Only the new numbers, up to 299, pass 255.
        for (int i = 0; i < 300; ++i)
            raw.exec(QStringLiteral("INSERT INTO StdItems VALUES (%1, 'n')").arg(i % 200));
        raw.exec(QStringLiteral("COMMIT"));
    }
    Dataset dataset;
    dataset.open(std::make_unique<OdbcTableStore>(OdbcTableStore::sqliteConnectionString(db),
                                                  QStringLiteral("StdItems")));
    EXPECT_THROW(renumberItems(dataset), Error);
    // The first 256 rows could take their numbers, so a check made row by row would leave changes
    // pending here.
    EXPECT_FALSE(dataset.hasPendingChanges());
}

TEST(RowPasteTest, APasteWhoseWriteFailsIsReportedAndCanBeTakenBack)
{
    ItemTable table(Sqlite, kThreeItems);
    // The trigger refuses the middle one of three pasted rows. The rows on either side could be
    // stored, yet must not remain without it.
    RawDatabase(table.path())
        .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON StdItems WHEN new.Name = '坏' "
                             "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    Dataset dataset;
    table.open(dataset);
    dataset.setCurrentRow(1);
    std::vector<qint64> seen;
    EXPECT_THROW(pasteRows(dataset, QStringLiteral("0,好,1,\n0,坏,2,\n0,好,3,"), PastePlace::BeforeCurrent,
                           table.target(), [&](qint64 done, qint64) { seen.push_back(done); }),
                 Error);
    // Progress gets to 3 although the write fails, so it counts the rows put into the dataset, not
    // the rows stored.
    EXPECT_EQ(seen.back(), 3);
    EXPECT_EQ(table.stored().size(), 3) << "no pasted row reached the table";
    EXPECT_EQ(dataset.recordCount(), 6) << "the pasted rows wait in the dataset";
    dataset.cancelUpdates();
    EXPECT_EQ(dataset.recordCount(), 3);
    EXPECT_FALSE(dataset.hasPendingChanges());
}
