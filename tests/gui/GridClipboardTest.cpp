// The grid's cell clipboard driven by its keys: copying cells as tab-separated lines, pasting them from
// the top-left selected cell as one change, clearing and cutting, and a refused value changing nothing.
#include "core/support/FakeTableStore.h"
#include "DataGrid.h"
#include "DatasetModel.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

using namespace vellora;
using vellora::test::FakeTableStore;

// Sends key presses to a grid over a four-row dataset and compares the clipboard, the dataset and
// the fake store behind it. SetUp wires store, dataset, model and grid; select() then marks the
// cells a key acts on, and column() reads back what the dataset holds. Each test runs for both
// values of the parameter and expects the same outcome, so a change must reach the store either
// way. PrintTo makes failed comparisons readable; it stands outside any namespace because
// GoogleTest finds it by argument lookup, and QString is global.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

class GridClipboardTest : public ::testing::TestWithParam<bool>
{
protected:
    // Not owned: the dataset takes the store over in SetUp, so this pointer is good only while the
    // dataset keeps it.
    FakeTableStore *store = nullptr;
    // Members are destroyed in reverse order, so the grid goes before the model it shows, and the
    // model before its dataset.
    std::unique_ptr<Dataset> dataset = std::make_unique<Dataset>();
    DatasetModel model;
    DataGrid grid;

    void SetUp() override
    {
        const FieldList fields = {{QStringLiteral("Idx"), FieldType::Int32},
                                  {QStringLiteral("Name"), FieldType::String, 10},
                                  {QStringLiteral("Price"), FieldType::Int16}};
        std::vector<FakeTableStore::Row> rows;
        const char *names[] = {"木剑", "铁剑", "银剑", "金剑"};
        // Row i gets key i + 1 and price 100 * (i + 1): i = 2 gives key 3 with the values 2, 银剑
        // and 300.
        for (int i = 0; i < 4; ++i)
            rows.push_back({i + 1, {i, QString::fromUtf8(names[i]), 100 * (i + 1)}});
        // With and without writing through (the Paradox and the SQL stores).
        auto owned = std::make_unique<FakeTableStore>(fields, rows, GetParam());
        // Taken before the move, which leaves `owned` null.
        store = owned.get();
        dataset->open(std::move(owned));
        model.setDataset(dataset.get());
        grid.setDatasetModel(&model);
        grid.resize(500, 300);
        grid.show();
        grid.setFocus();
    }

    // Both corners are included. The current cell is set first; ClearAndSelect then replaces
    // whatever that selected with the exact block.
    void select(int top, int left, int bottom, int right)
    {
        grid.setCurrentIndex(model.index(top, left));
        grid.selectionModel()->select(QItemSelection(model.index(top, left), model.index(bottom, right)),
                                      QItemSelectionModel::ClearAndSelect);
    }
    QStringList column(int field) const
    {
        QStringList values;
        for (int row = 0; row < dataset->recordCount(); ++row)
            values << dataset->text(row, field);
        return values;
    }
};

} // namespace

TEST_P(GridClipboardTest, CopyAndPasteCellsAsOneChange)
{
    select(0, 1, 1, 2);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("木剑\t100\r\n铁剑\t200\r\n"));

    // One selected cell is only the anchor: the copied 2 x 2 block fills rows 2 and 3 of columns 1
    // and 2.
    select(2, 1, 2, 1);
    const int appliedBefore = int(store->applied.size());
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("木剑"), QStringLiteral("铁剑"), QStringLiteral("木剑"),
                                      QStringLiteral("铁剑")}));
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("100"),
                                      QStringLiteral("200")}));
    // Both rows reached the store in one write.
    ASSERT_EQ(int(store->applied.size()), appliedBefore + 1);
    EXPECT_EQ(store->column(2), (QStringList{QStringLiteral("100"), QStringLiteral("200"),
                                             QStringLiteral("100"), QStringLiteral("200")}));
    EXPECT_FALSE(dataset->hasPendingChanges());
}

TEST_P(GridClipboardTest, ARefusedValueOrAFailedWriteChangesNothing)
{
    QSignalSpy errors(&grid, &DataGrid::errorOccurred);
    // The second row's price does not suit a 16-bit field: the first row is not written either.
    QApplication::clipboard()->setText(QStringLiteral("1\r\n99999\r\n"));
    select(0, 2, 0, 2);
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300"),
                                      QStringLiteral("400")}));

    // A write the store refuses is taken back whole.
    store->failWith = QStringLiteral("磁盘已满");
    QApplication::clipboard()->setText(QStringLiteral("1\r\n2\r\n"));
    QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
    // The spy has counted since the start of the test, so 2 means one more error.
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.last().value(0).toString(), QStringLiteral("磁盘已满"));
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300"),
                                      QStringLiteral("400")}));
    // Nothing may stay waiting in the dataset, or a later write could carry the refused prices
    // along.
    EXPECT_FALSE(dataset->hasPendingChanges());
    EXPECT_EQ(store->column(2), (QStringList{QStringLiteral("100"), QStringLiteral("200"),
                                             QStringLiteral("300"), QStringLiteral("400")}));
}

TEST_P(GridClipboardTest, CutClearsAndSelectAllCopiesEveryShownCell)
{
    grid.setColumnHidden(0, true);
    select(3, 1, 3, 1);
    QTest::keyClick(&grid, Qt::Key_X, Qt::ControlModifier);
    // A single cell is copied bare, without the line break that ends each row of a larger block.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("金剑"));
    EXPECT_EQ(dataset->text(3, 1), QString());
    EXPECT_EQ(store->column(1).value(3), QString());

    select(1, 2, 1, 2);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_TRUE(dataset->isNull(1, 2));

    // Row 1 has lost its price and row 3 its name. Their lines keep the tab beside the empty cell,
    // so the columns still line up when pasted.
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    // The hidden column stays out of the copy.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("木剑\t100\r\n铁剑\t\r\n银剑\t300\r\n\t400\r\n"));
    EXPECT_EQ(grid.selectedRowCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(Stores, GridClipboardTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "WritingThrough" : "KeepingPending"; });
