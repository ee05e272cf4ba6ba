// The column chooser: a check list of a grid's columns; unticked columns are hidden.
#pragma once

#include <QDialog>

class QListWidget;
class QTableView;

namespace vellora {

class ColumnChooser : public QDialog
{
    Q_OBJECT
public:
    ColumnChooser(QTableView *grid, QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }

private:
    QTableView *m_grid;
    QListWidget *m_list;
};

} // namespace vellora
