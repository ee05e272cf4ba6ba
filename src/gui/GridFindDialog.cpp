// The grid's own find dialog (Ctrl+F in a grid): find a text in all columns or the current one.
#include "GridFindDialog.h"

#include "DataGrid.h"
#include "dataset/Dataset.h"
#include "dataset/RowSearch.h"
#include "DatasetModel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace vellora {

// The grid is the dialog's parent, so the dialog cannot outlive the grid that m_grid points to.
GridFindDialog::GridFindDialog(DataGrid *grid) : QDialog(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("GridFindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    setModal(false);
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("查找内容：")), 0, 0);
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setMinimumWidth(240);
    layout->addWidget(m_text, 0, 1, 1, 2);
    m_allColumns = new QRadioButton(QStringLiteral("所有列"));
    m_allColumns->setObjectName(QStringLiteral("FindAllColumns"));
    m_allColumns->setChecked(true);
    m_currentColumn = new QRadioButton(QStringLiteral("当前列"));
    m_currentColumn->setObjectName(QStringLiteral("FindCurrentColumn"));
    m_matchCase = new QCheckBox(QStringLiteral("区分大小写"));
    m_matchCase->setObjectName(QStringLiteral("FindMatchCase"));
    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("查找范围：")));
    options->addWidget(m_allColumns);
    options->addWidget(m_currentColumn);
    options->addStretch(1);
    options->addWidget(m_matchCase);
    layout->addLayout(options, 1, 0, 1, 3);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("FindStatus"));
    layout->addWidget(m_status, 2, 0, 1, 3);
    auto *next = new QPushButton(QStringLiteral("查找下一个"));
    next->setObjectName(QStringLiteral("FindNext"));
    // As the default button it also answers Enter typed in the text field, so repeated Enter walks
    // from match to match.
    next->setDefault(true);
    auto *previous = new QPushButton(QStringLiteral("查找上一个"));
    previous->setObjectName(QStringLiteral("FindPrevious"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("FindClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(next);
    buttons->addWidget(previous);
    buttons->addWidget(close);
    layout->addLayout(buttons, 3, 0, 1, 3);
    connect(next, &QPushButton::clicked, this, &GridFindDialog::findNext);
    connect(previous, &QPushButton::clicked, this, &GridFindDialog::findPrevious);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The "not found" message quotes the text that was searched, so it is removed as soon as that
    // text changes.
    connect(m_text, &QLineEdit::textChanged, m_status, &QLabel::clear);
}

void GridFindDialog::setText(const QString &text)
{
    m_text->setText(text);
}

bool GridFindDialog::findNext()
{
    return find(true);
}

bool GridFindDialog::findPrevious()
{
    return find(false);
}

QString GridFindDialog::statusText() const
{
    return m_status->text();
}

// Both directions run through here. The dataset is fetched again on each call because the dialog
// is not modal and the grid may have changed since the last find. With no open dataset or an empty
// text it returns false and leaves the status line alone.
bool GridFindDialog::find(bool forward)
{
    DatasetModel *model = m_grid->datasetModel();
    Dataset *dataset = model ? model->dataset() : nullptr;
    const QString text = m_text->text();
    if (!dataset || !dataset->isOpen() || text.isEmpty())
        return false;
    // The shown columns (the hidden key columns and those the user hid are no part of the grid).
    const QModelIndex current = m_grid->currentIndex();
    QList<int> fields;
    // When "current column" is chosen but the grid has no current cell, the search falls back to
    // all shown columns.
    if (m_currentColumn->isChecked() && current.isValid()) {
        fields << current.column();
    } else {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (!m_grid->isColumnHidden(column))
                fields << column;
        }
    }
    // Model columns are passed as dataset field numbers, and the field found is used as a column
    // again below, so this relies on the two numberings being the same. Without a current cell the
    // start position is row -1, column -1.
    const CellPosition found = findCell(*dataset, fields, {current.row(), current.column()}, text, forward,
                                        m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (!found.isValid()) {
        m_status->setText(QStringLiteral("未找到“%1”").arg(text));
        return false;
    }
    m_status->clear();
    const QModelIndex cell = model->index(found.row, found.field);
    // The order matters: the cell is made current and scrolled into view first, because
    // keepClearOf measures where the row finally stands on the screen.
    m_grid->setCurrentIndex(cell);
    m_grid->scrollTo(cell);
    keepClearOf(cell);
    return true;
}

void GridFindDialog::keepClearOf(const QModelIndex &cell)
{
    if (!isVisible())
        return;
    // visualRect is in viewport coordinates and the dialog's frame in screen coordinates, so the
    // row is converted before they are compared. The whole width of the viewport counts as the
    // row, not just the cell found.
    const QRect rect = m_grid->visualRect(cell);
    const QPoint rowTop = m_grid->viewport()->mapToGlobal(QPoint(0, rect.top()));
    const QRect row(rowTop, QSize(m_grid->viewport()->width(), rect.height()));
    const QRect frame = frameGeometry();
    if (!frame.intersects(row))
        return;
    constexpr int kGap = 8;
    int y = row.bottom() + kGap;
    const QScreen *screen = this->screen();
    // Example: a row at y 900, 20 high, has its bottom at 919, so the dialog would go to 927. If
    // it is 150 high and the screen ends at 1039, 1077 is too low and it goes above the row, to
    // 900 - 8 - 150 = 742.
    if (screen && y + frame.height() > screen->availableGeometry().bottom())
        y = row.top() - kGap - frame.height();
    // move positions a window by its frame, so the frame's own x keeps the dialog where it was
    // horizontally.
    move(frame.x(), y);
}

} // namespace vellora
