// Tests of rows kept by column: a column appended whole, or read without a QVariant, gives the values a
// column filled value by value gives, and blank rows are found.
#include "values/RowColumns.h"

#include <gtest/gtest.h>
#include <limits>
#include <QDate>

using namespace vellora;

namespace {

// What a column filled value by value holds: the reference every faster route must match.
QVariantList valuesOf(const DatasetColumn &column)
{
    QVariantList values;
    for (int row = 0; row < column.size(); ++row)
        values.append(column.value(row));
    return values;
}

DatasetColumn columnOf(FieldType type, const QVariantList &values)
{
    DatasetColumn column(type);
    for (const QVariant &value : values)
        column.append(value);
    return column;
}

// The value visit() hands on, as the QVariant value() would give for it.
QVariant visited(const DatasetColumn &column, int row, FieldType type)
{
    struct Sink
    {
        FieldType type;
        QVariant out;
        void null() { out = QVariant(); }
        void integer(qint64 value)
        {
            out = type == FieldType::Bool    ? QVariant(value != 0)
                  : type == FieldType::Int64 ? QVariant(qlonglong(value))
                                             : QVariant(int(value));
        }
        void number(double value) { out = value; }
        void text(const QString &value) { out = value; }
        void variant(const QVariant &value) { out = value; }
    } sink{type, {}};
    column.visit(row, sink);
    return sink.out;
}

} // namespace

TEST(RowColumnsTest, AColumnAppendedWholeHoldsWhatValueByValueHolds)
{
    const qint64 wide = qint64(std::numeric_limits<qint32>::max()) + 5;
    struct Case
    {
        const char *name;
        FieldType type;
        QVariantList first;
        QVariantList second;
    };
    const Case cases[] = {
        {"small after small", FieldType::Int32, {1, QVariant(), -3}, {7, 8}},
        // The integers of one column need more bytes than the other's: the narrower one widens.
        {"wider after small", FieldType::Int32, {1, 2}, {70000, QVariant(), -70000}},
        {"small after wider", FieldType::Int32, {70000}, {3, QVariant()}},
        {"64 bits after small", FieldType::Int64, {qlonglong(1)}, {qlonglong(wide), qlonglong(-2)}},
        {"small after 64 bits", FieldType::Int64, {qlonglong(-wide)}, {qlonglong(4)}},
        {"32 after 64 bits", FieldType::Int64, {qlonglong(wide)}, {qlonglong(70000)}},
        {"logicals", FieldType::Bool, {true, QVariant()}, {false, true}},
        {"numbers", FieldType::Float, {1.5, QVariant()}, {-0.25}},
        {"texts", FieldType::String, {QStringLiteral("金创药"), QVariant()}, {QString(), QStringLiteral("")}},
        // A text in a column of numbers moves that column to QVariants: the two keep values unlike.
        {"kept as read after typed", FieldType::Int32, {1, 2}, {QStringLiteral("x"), 3}},
        {"typed after kept as read", FieldType::Int32, {QStringLiteral("x")}, {5, QVariant()}},
        {"dates", FieldType::Date, {QDate(2024, 2, 29)}, {QVariant(), QDate(2025, 1, 1)}},
        // An empty column takes a column given up to it whole, where the two keep values alike.
        {"wider into empty", FieldType::Int32, {}, {1, QVariant(), 70000}},
        {"texts into empty", FieldType::String, {}, {QStringLiteral("金创药"), QVariant()}},
        {"kept as read into empty", FieldType::Int32, {}, {QStringLiteral("x"), 3}},
    };
    for (const Case &c : cases) {
        for (const bool givenUp : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(givenUp ? "given up" : "copied");
            DatasetColumn whole = columnOf(c.type, c.first);
            DatasetColumn second = columnOf(c.type, c.second);
            if (givenUp)
                whole.appendFrom(std::move(second));
            else
                whole.appendFrom(second);
            const DatasetColumn reference = columnOf(c.type, c.first + c.second);
            const QVariantList expected = valuesOf(reference);
            const QVariantList got = valuesOf(whole);
            ASSERT_EQ(got.size(), expected.size());
            for (int row = 0; row < got.size(); ++row) {
                SCOPED_TRACE(row);
                EXPECT_EQ(got[row].typeId(), expected[row].typeId());
                EXPECT_EQ(got[row], expected[row]);
                EXPECT_EQ(whole.isNull(row), reference.isNull(row));
                EXPECT_EQ(visited(whole, row, c.type), expected[row]);
            }
        }
    }
}

TEST(RowColumnsTest, WholeNumbersAppendedWithoutAQVariantReadBackAsAppendedWithOne)
{
    for (const FieldType type : {FieldType::Int16, FieldType::Int32, FieldType::Int64, FieldType::Bool,
                                 FieldType::Float, FieldType::String}) {
        SCOPED_TRACE(int(type));
        DatasetColumn direct(type);
        DatasetColumn reference(type);
        for (const qint64 value : {qint64(3), qint64(-40000), qint64(1) << 40, qint64(0)}) {
            direct.appendWhole(value);
            reference.append(QVariant(qlonglong(value)));
        }
        EXPECT_EQ(valuesOf(direct), valuesOf(reference));
    }
}

TEST(RowColumnsTest, BlankRowsAreFoundAndLeftOut)
{
    FieldList fields(3);
    fields[0].type = FieldType::Int32;
    fields[1].type = FieldType::String;
    fields[2].type = FieldType::Float;
    const QList<RowValues> rows = {
        {QVariant(), QStringLiteral(""), QVariant()}, // an empty text is no value
        {0, QVariant(), QVariant()},                  // a zero is one
        {QVariant(), QVariant(), QVariant()},
        {QVariant(), QStringLiteral("名"), QVariant()},
    };
    RowColumns columns = RowColumns::fromRows(fields, rows);
    ASSERT_EQ(columns.rowCount(), 4);
    std::vector<int> kept;
    for (int row = 0; row < columns.rowCount(); ++row) {
        EXPECT_EQ(columns.rowHasValue(row), (row == 1 || row == 3)) << row;
        if (columns.rowHasValue(row))
            kept.push_back(row);
    }
    columns.keepRows(kept);
    ASSERT_EQ(columns.rowCount(), 2);
    EXPECT_EQ(columns.row(0), rows[1]);
    EXPECT_EQ(columns.row(1), rows[3]);
}
