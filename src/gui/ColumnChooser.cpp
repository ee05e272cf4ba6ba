// The column chooser: a check list of a grid's columns; unticked columns are hidden.
#include "ColumnChooser.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vellora {

ColumnChooser::ColumnChooser(QTableView *grid, QWidget *parent) : QDialog(parent), m_grid(grid)
{
    setWindowTitle(QStringLiteral("字段隐藏与显示"));
    setObjectName(QStringLiteral("ColumnChooser"));
    auto *column = new QVBoxLayout(this);
    m_list = new QListWidget;
    QAbstractItemModel *model = grid->model();
    const int count = model ? model->columnCount() : 0;
    for (int i = 0; i < count; ++i) {
        const QString caption = model->headerData(i, Qt::Horizontal).toString().replace(u'\n', u' ');
        auto *item = new QListWidgetItem(caption, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(grid->isColumnHidden(i) ? Qt::Unchecked : Qt::Checked);
    }
    // Changes show at once in the grid behind the dialog.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        m_grid->setColumnHidden(m_list->row(item), item->checkState() != Qt::Checked);
    });
    column->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    column->addWidget(buttons);
    resize(260, 420);
}

} // namespace vellora
