// The data grid: a table view over a dataset model that shows "暂无数据" while it has no rows.
#pragma once

#include "EditingTableView.h"

#include <functional>

namespace vellora {

class Dataset;
class DatasetModel;
class GridFindDialog;

class DataGrid : public EditingTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    using QTableView::edit;

    // Shows a dataset model and keeps the grid's current row and the dataset's current record in step.
    void setDatasetModel(DatasetModel *model);
    DatasetModel *datasetModel() const { return m_datasetModel; }

    // The down arrow on the last row appends an empty row.
    void setAppendOnArrowDown(bool on) { m_appendOnArrowDown = on; }
    bool appendOnArrowDown() const { return m_appendOnArrowDown; }

    // The cell editor stays open while the user moves from cell to cell.
    void setKeepCellEditing(bool on);
    bool keepCellEditing() const { return m_keepCellEditing; }

    // Locks the first `count` columns at the left: they stay in place while the rest scrolls.
    void setFrozenColumnCount(int count);
    int frozenColumnCount() const { return m_frozenCount; }

    // Widens every shown column whose title does not fit to its title's width, up to `maximum`
    // pixels; a column is never made narrower.
    void widenColumnsToTitles(int maximum);

    // Commits the cell editor open in the grid or in its locked columns into the dataset.
    bool commitOpenEditor() override;
    bool hasOpenEditor() const override;
    void discardOpenEditor() override;

    // The row marker column is always there; it shows record numbers only when this is on.
    void setShowRecordNumbers(bool on);
    bool showRecordNumbers() const;

    // The grid's own find dialog, opened by Ctrl+F in the grid; made on first use.
    GridFindDialog *openFindDialog();
    GridFindDialog *findDialog() const { return m_findDialog; }

    // The text painted over an empty grid.
    static QString emptyText() { return QStringLiteral("暂无数据"); }
    bool isEmpty() const;

    // How a change of cells reaches the store: `prepare` makes it in the dataset with the table's writes
    // held, the writer has the store write it as one change under the journal's `summary` (the window:
    // behind a progress box when it is large) and calls `done` with the failure, empty when written. An
    // Error `prepare` throws comes back from the writer at once. Without a writer the grid writes at once.
    using ChangeWriter = std::function<void(Dataset &dataset, const QString &summary,
                                            const std::function<void()> &prepare,
                                            const std::function<void(const QString &failure)> &done)>;
    void setChangeWriter(ChangeWriter writer) { m_changeWriter = std::move(writer); }

    // The cell clipboard (Ctrl+C, Ctrl+V, Ctrl+X, Del; Ctrl+A selects every cell). Copy puts the
    // selected cells of the shown columns on the clipboard as tab-separated lines. Paste writes the
    // clipboard's lines from the top-left selected cell on, as one change: every value is checked for
    // its field first and nothing is written unless all fit; rows and columns beyond the grid's last
    // are left out. Clearing empties the selected cells the same way. Failures go to errorOccurred.
    void copyCells();
    bool pasteCells();
    bool cutCells();
    bool clearCells();
    // The rows the selection touches; more than one means the user picked rows, not a current row.
    int selectedRowCount() const;

signals:
    // Moving to another row needed the open edit posted, and the dataset refused it.
    void errorOccurred(const QString &message);
    // The up or down arrow was released (with the modifiers held at that moment).
    void arrowReleased(Qt::KeyboardModifiers modifiers);
    void wheelTurned();
    // The focus moved out of the grid (not into one of its cell editors).
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    // Opening a cell editor puts the row into edit state, so that the navigator offers save and cancel
    // while the user types.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    // An inserted row the user left without typing anything is taken back; true when it was.
    bool cancelUntouchedInsert();
    // The shown columns in screen order.
    QList<int> shownColumns() const;

    // Writes `cells` (view row, field, text) as one change; false when a value was refused or the
    // write failed (then nothing changed). A write the change writer finishes later counts as written
    // here; its failure goes to errorOccurred, with the change taken back.
    struct CellText
    {
        int row;
        int field;
        QString text;
    };
    // `what` names the change in the journal: "粘贴单元格：3 行".
    bool writeCells(const QList<CellText> &cells, const QString &what);

    void onCurrentRowChanged(int row);
    void followDataset(int row);
    void updateFrozenColumns();
    void updateFrozenGeometry();
    void updateMarkerWidth();

    DatasetModel *m_datasetModel = nullptr;
    bool m_syncing = false;
    int m_modelChanging = 0;
    bool m_appendOnArrowDown = true;
    bool m_keepCellEditing = false;
    EditingTableView *m_frozen = nullptr; // the locked columns, drawn over the left of the grid
    int m_frozenCount = 0;
    GridFindDialog *m_findDialog = nullptr;
    ChangeWriter m_changeWriter;
};

} // namespace vellora
