// The grid's model over a dataset: captions on one or two levels, edits without resets, refused values.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "RecordModel.h"
#include "core/support/FakeTableStore.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vellora;
using vellora::test::FakeTableStore;

namespace {

// Checks DatasetModel, DataGrid and RecordModel over real Dataset objects fed by an in-memory
// FakeTableStore. Most tests start from twoRows(), pass the raw pointer to setDataset() and keep
// ownership themselves. The dataset is declared before the model and the model before the grid, so
// destruction runs in reverse and no view outlives what it points to. Column 0 takes whole numbers
// and column 1 takes text, so refused input goes to column 0 and accepted edits to column 1.
// Results are read back from the models, the dataset and signal spies.
std::unique_ptr<Dataset> twoRows()
{
    FieldList fields = {{QStringLiteral("Idx"), FieldType::Int32}, {QStringLiteral("Name"), FieldType::String, 30}};
    auto dataset = std::make_unique<Dataset>();
    // Each row is its store key followed by the values in field order. Key 2 therefore sits at row
    // index 1 and holds Idx 1, which is why the tests expect "1" in that cell.
    dataset->open(std::make_unique<FakeTableStore>(
        fields, std::vector<FakeTableStore::Row>{{1, {0, QStringLiteral("木剑")}}, {2, {1, QStringLiteral("铁剑")}}}));
    return dataset;
}

} // namespace

TEST(DatasetModelTest, CaptionsShowOnOneOrTwoLevels)
{
    auto dataset = twoRows();
    DatasetModel model;
    model.setDataset(dataset.get());
    // Without a caption the header falls back to the field name, and clearing the captions must
    // bring that back.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    model.setColumnCaption(1, QStringLiteral("名称"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    // The bar separates the two levels; the header returns them joined by a line break.
    model.setColumnCaption(1, QStringLiteral("名称|Name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称\nName"));
    model.clearColumnCaptions();
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
}

TEST(DatasetModelTest, TheRowMarkerShowsTheCurrentRowAndNumbersOnlyWhenAsked)
{
    auto dataset = twoRows();
    DatasetModel model;
    model.setDataset(dataset.get());
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("▶"));
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QString());
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    dataset->setCurrentRow(1);
    // At least one signal is enough: the test leaves open whether the old and the new marker are
    // announced together or apart.
    EXPECT_GE(headers.count(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QString());
    dataset->setText(1, QStringLiteral("斩马刀"));
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("✎"));
    // Ends the edit, so the numbered header below shows the current-row marker and not the pencil.
    dataset->cancel();

    model.setShowRecordNumbers(true);
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("▶2"));
}

TEST(DataGridTest, CommitsItsOpenEditorOnDemandAndKeepsARefusedOne)
{
    auto dataset = twoRows();
    DatasetModel model;
    model.setDataset(dataset.get());
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.show();
    EXPECT_TRUE(grid.commitOpenEditor()); // nothing open

    grid.setCurrentIndex(model.index(1, 1));
    grid.edit(model.index(1, 1));
    auto *editor = qobject_cast<QLineEdit *>(grid.indexWidget(model.index(1, 1)));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(dataset->state(), Dataset::State::Edit); // the navigator offers save and cancel at once
    editor->setText(QStringLiteral("倚天剑"));
    EXPECT_TRUE(grid.commitOpenEditor());
    EXPECT_FALSE(grid.hasOpenEditor());
    EXPECT_EQ(dataset->text(1, 1), QStringLiteral("倚天剑"));

    grid.setCurrentIndex(model.index(1, 0));
    grid.edit(model.index(1, 0));
    // Fetched again, because the first editor was closed by the successful commit and belonged to
    // another cell.
    editor = qobject_cast<QLineEdit *>(grid.indexWidget(model.index(1, 0)));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("abc")); // Idx takes whole numbers only
    // A refused commit leaves the editor open with the typed text, so the user can correct it;
    // only discarding it brings back the stored "1".
    EXPECT_FALSE(grid.commitOpenEditor());
    EXPECT_TRUE(grid.hasOpenEditor());
    EXPECT_EQ(editor->text(), QStringLiteral("abc"));
    grid.discardOpenEditor();
    EXPECT_FALSE(grid.hasOpenEditor());
    EXPECT_EQ(dataset->text(1, 0), QStringLiteral("1"));
}

TEST(DatasetModelTest, ACellEditChangesOneCellWithoutAReset)
{
    auto dataset = twoRows();
    DatasetModel model;
    model.setDataset(dataset.get());
    // The spies start after setDataset(), so signals from attaching the dataset are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy refused(&model, &DatasetModel::editFailed);

    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("屠龙刀")));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("屠龙刀"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);

    // A refusal returns false, emits editFailed once and leaves the cell at its old value.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("abc"))); // no number
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("1"));
}

TEST(DataGridTest, LockedColumnsStayOnTheLeftAndUnlockClean)
{
    auto dataset = twoRows();
    DatasetModel model;
    model.setDataset(dataset.get());
    DataGrid grid;
    grid.setObjectName(QStringLiteral("DBGridEh1"));
    grid.setDatasetModel(&model);
    grid.resize(400, 200);
    grid.show();
    grid.setFrozenColumnCount(1);
    // The locked columns are shown by a second table view, found by the grid's object name with
    // "Frozen" appended; that is why the grid is named above.
    auto *frozen = grid.findChild<QTableView *>(QStringLiteral("DBGridEh1Frozen"));
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_TRUE(frozen->isColumnHidden(1));
    EXPECT_EQ(frozen->width(), grid.columnWidth(0));
    EXPECT_EQ(frozen->selectionModel(), grid.selectionModel()); // one selection for both
    // A count of zero hides the second view but keeps it alive, as the pointer is still used
    // afterwards.
    grid.setFrozenColumnCount(0);
    EXPECT_FALSE(frozen->isVisible());
}

TEST(RecordModelTest, ShowsAndEditsTheCurrentRowFieldByField)
{
    auto dataset = twoRows();
    RecordModel record;
    record.setDataset(dataset.get());
    // Model rows are fields here, not records; both happen to number two in this dataset.
    ASSERT_EQ(record.rowCount(), 2);
    EXPECT_EQ(record.headerData(1, Qt::Vertical).toString(), QStringLiteral("Name"));
    dataset->setCurrentRow(1);
    EXPECT_EQ(record.data(record.index(1, 0)).toString(), QStringLiteral("铁剑"));
    EXPECT_TRUE(record.setData(record.index(1, 0), QStringLiteral("屠龙刀")));
    EXPECT_EQ(dataset->value(1, 1).toString(), QStringLiteral("屠龙刀"));
    QSignalSpy refused(&record, &RecordModel::editFailed);
    EXPECT_FALSE(record.setData(record.index(0, 0), QStringLiteral("x")));
    EXPECT_EQ(refused.count(), 1);
}

TEST(RecordModelTest, LeavesTheHiddenKeyColumnOut)
{
    // The true in the fifth place sets rowid apart as the hidden key; Name leaves it at its
    // default.
    FieldList fields = {{QStringLiteral("rowid"), FieldType::Int64, 0, {}, true},
                        {QStringLiteral("Name"), FieldType::String, 30}};
    Dataset dataset;
    dataset.open(std::make_unique<FakeTableStore>(
        fields, std::vector<FakeTableStore::Row>{{7, {7, QStringLiteral("木剑")}}, {8, {8, QStringLiteral("铁剑")}}}));
    RecordModel record;
    record.setDataset(&dataset);
    ASSERT_EQ(record.rowCount(), 1);
    // With rowid left out, model row 0 stands for dataset field 1, so a row of this model is not a
    // field index.
    EXPECT_EQ(record.headerData(0, Qt::Vertical).toString(), QStringLiteral("Name"));
    dataset.setCurrentRow(1); // a move keeps it out
    ASSERT_EQ(record.rowCount(), 1);
    EXPECT_EQ(record.data(record.index(0, 0)).toString(), QStringLiteral("铁剑"));
}

TEST(DataGridTest, KeepsTheCellEditorOpenWhenAsked)
{
    auto dataset = twoRows();
    DatasetModel model;
    model.setDataset(dataset.get());
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.setKeepCellEditing(true);
    grid.show();
    grid.setCurrentIndex(model.index(1, 1));
    // The test never calls edit(): making the cell current has to open the editor, and pending
    // events are run first in case the opening is queued.
    QCoreApplication::processEvents();
    auto *editor = grid.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("铁剑"));
}
