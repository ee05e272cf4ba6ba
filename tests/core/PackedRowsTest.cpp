// Tests of rows kept as bytes: every value comes back with its type, and the bytes stay small.
#include "data/PackedRows.h"

#include <QDate>
#include <gtest/gtest.h>
#include <limits>

using namespace vellora;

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
    ASSERT_EQ(back.size(), row.size());
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].typeId(), row[i].typeId());
        EXPECT_EQ(back[i].isNull(), row[i].isNull());
        EXPECT_EQ(back[i], row[i]);
    }
    EXPECT_TRUE(std::signbit(back[9].toDouble()));
    EXPECT_EQ(rows.value(-3), RowValues{});
    EXPECT_TRUE(rows.contains(-3));
    EXPECT_FALSE(rows.contains(7));
    EXPECT_EQ(rows.value(7, RowValues{QVariant(1)}), RowValues{QVariant(1)});
    EXPECT_EQ(rows, (PackedRows(QHash<qint64, RowValues>{{42, row}, {-3, {}}})));
    EXPECT_NE(rows, (PackedRows(QHash<qint64, RowValues>{{42, row}})));
}

TEST(PackedRowsTest, ARowOfSmallNumbersTakesAboutAByteAValue)
{
    RowValues row(61);
    for (int i = 0; i < row.size(); ++i)
        row[i] = i % 5 == 0 ? QVariant() : QVariant(qlonglong(i * 3));
    EXPECT_LT(PackedRows::pack(row).size(), 61 * 3);
}
