// Tests of rows kept as bytes: every value comes back with its type, and the bytes stay small.
#include "values/PackedRows.h"

#include "values/DatasetColumn.h"

#include <gtest/gtest.h>
#include <limits>
#include <QDate>
#include <vector>

using namespace vellora;

// One row goes in under key 42 through insert and an empty one under -3 through operator[];
// lookup, fallback and equality are then checked on those two rows.
TEST(PackedRowsTest, EveryValueComesBackWithItsType)
{
    const RowValues row{QVariant(),
                        QVariant(true),
                        QVariant(false),
                        QVariant(0),
                        QVariant(-1),
                        QVariant(std::numeric_limits<int>::min()),
                        QVariant(qlonglong(std::numeric_limits<qint64>::max())),
                        QVariant(qlonglong(std::numeric_limits<qint64>::min())),
                        QVariant(1.5),
                        QVariant(-0.0),
                        QVariant(QString()),
                        QVariant(QStringLiteral("")),
                        QVariant(QStringLiteral("金创药\u0000小")),
                        QVariant(QDate(2024, 2, 29)),
                        QVariant(QByteArray("\x00\xff", 2)),
                        QVariant(uint(7))};
    PackedRows rows;
    rows.insert(42, row);
    rows[-3] = RowValues{};
    const RowValues back = rows.value(42);
    // The loop below indexes back by the positions of row, so a short result has to stop the test
    // here.
    ASSERT_EQ(back.size(), row.size());
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        // QVariant compares numbers across types, so an int 0 that came back as a 64-bit 0 would
        // still pass the value check; only the type id tells them apart.
        EXPECT_EQ(back[i].typeId(), row[i].typeId());
        EXPECT_EQ(back[i].isNull(), row[i].isNull());
        EXPECT_EQ(back[i], row[i]);
    }
    // -0.0 == 0.0 holds, so the comparison in the loop cannot notice a lost sign at index 9.
    EXPECT_TRUE(std::signbit(back[9].toDouble()));
    EXPECT_EQ(rows.value(-3), RowValues{});
    // An empty result from value() does not prove that the key is held, so contains() has to tell
    // an empty row from an absent one.
    EXPECT_TRUE(rows.contains(-3));
    EXPECT_FALSE(rows.contains(7));
    EXPECT_EQ(rows.value(7, RowValues{QVariant(1)}), RowValues{QVariant(1)});
    EXPECT_EQ(rows, (PackedRows(QHash<qint64, RowValues>{{42, row}, {-3, {}}})));
    // The empty row under -3 counts in the comparison: without it the two sets differ.
    EXPECT_NE(rows, (PackedRows(QHash<qint64, RowValues>{{42, row}})));
}

TEST(PackedRowsTest, ARowOfSmallNumbersTakesAboutAByteAValue)
{
    // Of the 61 values, 13 are null (0, 5, ... 60) and 48 are numbers up to 59 * 3 = 177. The
    // limit is 183 bytes, while eight bytes for each number alone would take 384.
    RowValues row(61);
    for (int i = 0; i < row.size(); ++i)
        row[i] = i % 5 == 0 ? QVariant() : QVariant(qlonglong(i * 3));
    EXPECT_LT(PackedRows::pack(row).size(), 61 * 3);
}

// A changed row is packed straight from the dataset's columns: the bytes must be those of packing the
// values the columns give, in every kind of column storage, or the store's row check would fail.
TEST(PackedRowsTest, ARowPackedFromColumnsIsTheRowPackedFromItsValues)
{
    // Each column needs exactly three cells, one for each pass of the row loop below.
    const struct
    {
        FieldType type;
        QList<QVariant> cells;
    } columns[] = {
        {FieldType::Bool, {QVariant(true), QVariant(false), QVariant()}},
        {FieldType::Int16, {QVariant(7), QVariant(-32768), QVariant()}},
        {FieldType::Int32,
         {QVariant(1), QVariant(100000), QVariant(std::numeric_limits<int>::min())}}, // widened
        {FieldType::Int64,
         {QVariant(qlonglong(std::numeric_limits<qint64>::max())), QVariant(qlonglong(-1)), QVariant()}},
        {FieldType::Float, {QVariant(1.5), QVariant(-0.0), QVariant()}},
        {FieldType::String, {QVariant(QStringLiteral("金创药")), QVariant(QStringLiteral("")), QVariant()}},
        {FieldType::Int64,
         {QVariant(qlonglong(3)), QVariant(QStringLiteral("abc")), QVariant(2.5)}}, // as read
    };
    std::vector<DatasetColumn> stored;
    for (const auto &c : columns) {
        DatasetColumn column(c.type);
        for (const QVariant &cell : c.cells)
            column.append(cell);
        stored.push_back(std::move(column));
    }
    // The mixed column must stay last, since back() is what confirms that this kind of storage is
    // covered.
    ASSERT_TRUE(stored.back().keepsValuesAsRead());
    // One writer serves all three rows, so bytes left over from an earlier row would show up as a
    // mismatch in the next.
    PackedRowWriter writer;
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        RowValues values;
        writer.begin(qsizetype(stored.size()));
        for (const DatasetColumn &column : stored) {
            values.append(column.value(row));
            column.packInto(row, writer);
        }
        const QByteArray packed = writer.finish();
        EXPECT_EQ(packed, PackedRows::pack(values));
        RowValues back;
        PackedRows::unpack(packed, back);
        // Equal bytes alone would also pass if both ways of packing lost the same thing; unpacking
        // rules that out.
        EXPECT_EQ(back, values);
    }
}
