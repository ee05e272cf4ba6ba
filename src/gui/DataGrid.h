// The data grid: a table view over a dataset model that shows "暂无数据" while it has no rows.
#pragma once

#include <QTableView>

namespace vellora {

class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    // The text painted over an empty grid.
    static QString emptyText() { return QStringLiteral("暂无数据"); }
    bool isEmpty() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vellora
