// Tests of the dump text: value texts (integers, numbers, null), tab escapes, CSV quoting, lines, and
// numbers read from real Paradox and SQLite tables.
#include "interchange/TableText.h"

#include "dataset/Dataset.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/FakeTableStore.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <limits>
#include <QDate>
#include <QTemporaryDir>

using namespace vellora;

namespace {

// Sets just the members these tests depend on; the rest of the FieldDef keeps its defaults. A
// field marked as row key is left out of the dump.
FieldDef field(const QString &name, FieldType type, bool rowKey = false)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.isRowKey = rowKey;
    return def;
}

// One value and the exact bytes expected for it. Text is expected as UTF-8, hence the byte escapes
// in the table below.
struct ValueCase
{
    const char *what;
    QVariant value;
    QByteArray text;
};

TEST(TableTextTest, ValueTexts)
{
    // Doubles are expected with at most 15 significant digits: 0.1 + 0.2 is stored as
    // 0.30000000000000004 but reads "0.3", and a third stops after fifteen 3s. Exponents have a
    // capital E and no plus sign, and negative zero loses its sign. Null, typed null and empty
    // text all give an empty result, so a dump cannot tell them apart.
    const ValueCase cases[] = {
        {"zero", 0, "0"},
        {"negative int", -32768, "-32768"},
        {"largest 64-bit", qlonglong(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {"smallest 64-bit", qlonglong(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {"whole double", 100.0, "100"},
        {"negative whole double", -7.0, "-7"},
        {"tenth", 0.1, "0.1"},
        {"third", 1.0 / 3, "0.333333333333333"},
        {"two and a half", 2.5, "2.5"},
        {"whole double with zeros", 400000.0, "400000"},
        {"sum of tenths", 0.1 + 0.2, "0.3"},
        {"large double", 1e20, "1E20"},
        {"tiny double", 5e-324, "4.94065645841247E-324"},
        {"negative zero", -0.0, "0"},
        {"float", 2500000.0f, "2500000"},
        {"null", QVariant(), ""},
        {"typed null", QVariant(QMetaType(QMetaType::Int)), ""},
        {"true", true, "1"},
        {"false", false, "0"},
        {"text", QStringLiteral("回春散(小)"), "\xE5\x9B\x9E\xE6\x98\xA5\xE6\x95\xA3(\xE5\xB0\x8F)"},
        {"empty text", QString(""), ""},
        {"date", QDate(2024, 1, 31), "2024-01-31"},
        {"bytes", QByteArray("\x01\x02", 2), QByteArray("\x01\x02", 2)},
    };
    // EXPECT rather than ASSERT, so one wrong value does not hide the others; the label says which
    // case failed.
    for (const ValueCase &c : cases)
        EXPECT_EQ(valueText(c.value), c.text) << c.what;
}

TEST(TableTextTest, TsvEscapesTabLineBreaksAndBackslash)
{
    // The backslash has to be escaped too. A real tab becomes backslash and t, so a text that
    // already holds those two characters gets a doubled backslash and the two stay distinct.
    // Commas and quotes mean nothing in this format and pass unchanged.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"plain", "plain"},     {"", ""},
        {"a\tb", "a\\tb"},      {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"}, {"C:\\Mir", "C:\\\\Mir"},
        {"\\t", "\\\\t"},       {"a,b \"c\"", "a,b \"c\""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(tsvField(text), expected) << text.constData();
}

TEST(TableTextTest, CsvQuotesOnlyWhereItMust)
{
    // A comma, a quote, CR or LF forces quoting; tabs, backslashes and outer blanks do not. Inner
    // quotes are doubled, so a single quote becomes four: the enclosing pair around the doubled
    // one. Line breaks stay as they are inside the quotes.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"plain", "plain"},     {"", ""},
        {"a,b", "\"a,b\""},     {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},     {"line\nbreak", "\"line\nbreak\""},
        {"cr\r", "\"cr\r\""},   {"tab\there", "tab\there"},
        {"C:\\Mir", "C:\\Mir"}, {" spaced ", " spaced "},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(csvField(text), expected) << text.constData();
}

TEST(TableTextTest, LinesLeaveOutTheRowKey)
{
    // The row key is in both the field list and the row, so values still line up with fields by
    // index; it is dropped only when a line is written.
    const FieldList fields = {field(QStringLiteral("rowid"), FieldType::Int64, true),
                              field(QStringLiteral("Name"), FieldType::String),
                              field(QStringLiteral("HP"), FieldType::Float),
                              field(QStringLiteral("Note"), FieldType::String)};
    const RowValues row = {qlonglong(7), QStringLiteral("a,b"), 100.0, QVariant()};

    // TSV lines end in LF and CSV lines in CR LF.
    EXPECT_EQ(headerLine(fields, TableTextFormat::Tsv), "Name\tHP\tNote\n");
    EXPECT_EQ(headerLine(fields, TableTextFormat::Csv), "Name,HP,Note\r\n");
    // The null Note still gets its separator, so the line ends in a tab and each line has as many
    // columns as the header. The comma in "a,b" needs no care here but forces quotes in the CSV
    // line below.
    EXPECT_EQ(rowLine(fields, row, TableTextFormat::Tsv), "a,b\t100\t\n");
    EXPECT_EQ(rowLine(fields, row, TableTextFormat::Csv), "\"a,b\",100,\r\n");
    // The result holds indexes into the full field list, not renumbered ones: with the row key at
    // 0, the shown fields are 1, 2 and 3.
    EXPECT_EQ(shownFields(fields), (QList<int>{1, 2, 3}));
}

TEST(TableTextTest, WritesTheDatasetViewInOrder)
{
    const FieldList fields = {field(QStringLiteral("M_ID"), FieldType::AutoInc, true),
                              field(QStringLiteral("Idx"), FieldType::Int32),
                              field(QStringLiteral("Name"), FieldType::String),
                              field(QStringLiteral("Price"), FieldType::Float)};
    Dataset dataset;
    dataset.open(
        std::make_unique<test::FakeTableStore>(fields, std::vector<test::FakeTableStore::Row>{
                                                           {1, {1, 0, QStringLiteral("松木剑"), 100.0}},
                                                           {2, {2, 1, QStringLiteral("tab\there"), 0.5}},
                                                           {3, {3, 2, QVariant(), QVariant()}},
                                                       }));

    QByteArray all;
    // The text may arrive in several pieces, so the receiver has to append each one in the order
    // given.
    writeTableText(dataset, TableTextFormat::Tsv, [&](const QByteArray &piece) { all += piece; });
    EXPECT_EQ(all, QByteArray("Idx\tName\tPrice\n"
                              "0\t\xE6\x9D\xBE\xE6\x9C\xA8\xE5\x89\x91\t100\n"
                              "1\ttab\\there\t0.5\n"
                              "2\t\t\n"));

    // The writer follows the dataset's view: with the filter on, the row with Idx 0 is gone while
    // the header is still written.
    dataset.setFilter(QStringLiteral("Idx >= 1"), true);
    QByteArray filtered;
    writeTableText(dataset, TableTextFormat::Csv, [&](const QByteArray &piece) { filtered += piece; });
    // The tab that was escaped in the TSV dump is now written raw and unquoted, and the two nulls
    // leave "2,,".
    EXPECT_EQ(filtered, QByteArray("Idx,Name,Price\r\n1,tab\there,0.5\r\n2,,\r\n"));
}

TEST(TableTextTest, LargeTablesComeInPieces)
{
    const FieldList fields = {field(QStringLiteral("Idx"), FieldType::Int32),
                              field(QStringLiteral("Name"), FieldType::String)};
    std::vector<test::FakeTableStore::Row> rows;
    // Idx runs from 0 to 19999, which is why the dump must end with the row for 19999.
    for (int i = 0; i < 20000; ++i)
        rows.push_back({i, {i, QStringLiteral("物品%1").arg(i)}});
    Dataset dataset;
    dataset.open(std::make_unique<test::FakeTableStore>(fields, rows));

    int pieces = 0;
    QByteArray all;
    writeTableText(dataset, TableTextFormat::Tsv, [&](const QByteArray &piece) {
        ++pieces;
        all += piece;
    });
    // Checks only that there is more than one piece, so the size of a piece can change without
    // breaking the test.
    EXPECT_GT(pieces, 1);
    // One line feed for the header and one for each of the 20000 rows; a row lost or repeated
    // where two pieces meet would change the count.
    EXPECT_EQ(all.count('\n'), 20001);
    // The literal is split on purpose: a hex escape takes in every hex digit that follows, so
    // "\x81" joined to "19999" would be read as one oversized escape.
    EXPECT_TRUE(all.endsWith("19999\t\xE7\x89\xA9\xE5\x93\x81"
                             "19999\n"));
}

// A monster's HP is an 8-byte number in Paradox and a REAL in SQLite; the dump and the grid's cell
// text show it as the number it is, never as "4e+05".
TEST(TableTextTest, FloatColumnsOfRealTablesShowWholeNumbers)
{
    // The directory and its files are removed when the test ends. Each Dataset lives inside the
    // loop body, so it is gone by then.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Chosen around the switch to exponents: 2500000 stays plain, 1e16 needs more than 15 digits
    // and becomes 1E16, and 0.00001 becomes 1E-5.
    const double hp[] = {400000, 2500000, 0.1 + 0.2, 1e16, 0.00001};
    // Both stores are held to this one text, so the rows inserted into SQLite below must match the
    // names and numbers written to Paradox.
    const QByteArray expectedDump = "Name\tHP\n"
                                    "a\t400000\n"
                                    "b\t2500000\n"
                                    "c\t0.3\n"
                                    "d\t1E16\n"
                                    "e\t1E-5\n";
    const QStringList expectedCells = {QStringLiteral("400000"), QStringLiteral("2500000"),
                                       QStringLiteral("0.3"), QStringLiteral("1E16"), QStringLiteral("1E-5")};

    const QString paradoxPath = dir.filePath(QStringLiteral("Monster.DB"));
    QList<RowValues> rows;
    // Counts up from 'a', giving the names a to e in the order of hp.
    for (int i = 0; i < 5; ++i)
        rows.append({QString(QChar(u'a' + i)), hp[i]});
    createParadoxTable(paradoxPath,
                       {{QStringLiteral("Name"), FieldType::String, 14, QStringLiteral("A14")},
                        {QStringLiteral("HP"), FieldType::Float, 0, QStringLiteral("N")}},
                       rows);

    const QString sqlitePath = dir.filePath(QStringLiteral("GeeM2.db"));
    {
        // The inner scope destroys this connection before a store opens the same file.
        test::RawDatabase db(sqlitePath);
        db.exec(QStringLiteral("CREATE TABLE Monster (Name TEXT(14), HP REAL)"));
        // The literals are deliberately mixed: 400000 is an integer, which the REAL column turns
        // into a floating-point value, and 0.1 + 0.2 is added up by SQLite itself.
        db.exec(
            QStringLiteral("INSERT INTO Monster VALUES ('a', 400000), ('b', 2500000.0), ('c', 0.1 + 0.2), "
                           "('d', 1e16), ('e', 0.00001)"));
    }

    const struct
    {
        const char *what;
        // A function rather than a finished store, so that each store is opened only when its turn
        // in the loop comes.
        std::function<std::unique_ptr<TableStore>()> open;
    } stores[] = {
        {"paradox", [&] { return std::make_unique<ParadoxTableStore>(paradoxPath); }},
        {"sqlite", [&] { return std::make_unique<SqliteTableStore>(sqlitePath, QStringLiteral("Monster")); }},
    };
    for (const auto &store : stores) {
        // Adds the store's name to any failure below, since both runs go through the same checks.
        SCOPED_TRACE(store.what);
        Dataset dataset;
        dataset.open(store.open());
        QByteArray dump;
        writeTableText(dataset, TableTextFormat::Tsv, [&](const QByteArray &piece) { dump += piece; });
        EXPECT_EQ(dump, expectedDump);
        // Looked up by name for each store, so the loop does not rely on HP having the same
        // position in both.
        const int hpField = dataset.requireField(QStringLiteral("HP"));
        QStringList cells;
        // Cell texts come from the dataset and not from the writer, so this checks a second path
        // to the same number format.
        for (int row = 0; row < dataset.recordCount(); ++row)
            cells.append(dataset.text(row, hpField));
        EXPECT_EQ(cells, expectedCells);
    }
}

} // namespace
