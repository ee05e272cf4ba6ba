// The data grid: a table view over a dataset model that shows "暂无数据" while it has no rows.
#pragma once

#include <QTableView>

namespace vellora {

class DatasetModel;

class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    // Shows a dataset model and keeps the grid's current row and the dataset's current record in step.
    void setDatasetModel(DatasetModel *model);
    DatasetModel *datasetModel() const { return m_datasetModel; }

    // The text painted over an empty grid.
    static QString emptyText() { return QStringLiteral("暂无数据"); }
    bool isEmpty() const;

signals:
    // Moving to another row needed the open edit posted, and the dataset refused it.
    void errorOccurred(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onCurrentRowChanged(int row);
    void followDataset(int row);

    DatasetModel *m_datasetModel = nullptr;
    bool m_syncing = false;
};

} // namespace vellora
