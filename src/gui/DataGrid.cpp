// The data grid: a table view over a dataset model that shows "暂无数据" while it has no rows.
#include "DataGrid.h"

#include "DatasetModel.h"
#include "GridFindDialog.h"
#include "SearchHighlightDelegate.h"
#include "common/Error.h"
#include "data/Dataset.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QPainter>

namespace vellora {

DataGrid::DataGrid(QWidget *parent) : EditingTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setAlternatingRowColors(false);
    verticalHeader()->setMinimumSectionSize(18);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setDefaultSectionSize(64);
    // The row marker column is always shown; numbers in it are a setting.
    verticalHeader()->setVisible(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(true);
    // Cells paint the parts of their text the search found highlighted.
    setItemDelegate(new SearchHighlightDelegate(this));
    updateMarkerWidth();
}

GridFindDialog *DataGrid::openFindDialog()
{
    if (!m_findDialog)
        m_findDialog = new GridFindDialog(this);
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
    m_findDialog->textEdit()->setFocus();
    m_findDialog->textEdit()->selectAll();
    return m_findDialog;
}

void DataGrid::setShowRecordNumbers(bool on)
{
    if (m_datasetModel)
        m_datasetModel->setShowRecordNumbers(on);
    updateMarkerWidth();
}

bool DataGrid::showRecordNumbers() const
{
    return m_datasetModel && m_datasetModel->showRecordNumbers();
}

void DataGrid::updateMarkerWidth()
{
    // The header sizes itself from a sample of its sections, which may miss the marked row or the
    // widest number; the width is set from the widest text it can show instead.
    QString widest = DatasetModel::currentRowMarker(Dataset::State::Insert);
    if (showRecordNumbers())
        widest += QString::number(qMax(1, model() ? model()->rowCount() : 0));
    verticalHeader()->setFixedWidth(verticalHeader()->fontMetrics().horizontalAdvance(widest) + 12);
}

bool DataGrid::commitOpenEditor()
{
    if (m_frozen && !m_frozen->commitOpenEditor())
        return false;
    return EditingTableView::commitOpenEditor();
}

void DataGrid::discardOpenEditor()
{
    if (m_frozen)
        m_frozen->discardOpenEditor();
    EditingTableView::discardOpenEditor();
}

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool wasEditing = state() == QAbstractItemView::EditingState;
    if (!QTableView::edit(index, trigger, event))
        return false;
    Dataset *dataset = m_datasetModel ? m_datasetModel->dataset() : nullptr;
    if (!wasEditing && state() == QAbstractItemView::EditingState && dataset && dataset->isOpen()
        && dataset->state() == Dataset::State::Browse && dataset->currentRow() == index.row()) {
        try {
            dataset->edit();
        } catch (const Error &e) {
            emit errorOccurred(e.text());
        }
    }
    return true;
}

bool DataGrid::hasOpenEditor() const
{
    return (m_frozen && m_frozen->hasOpenEditor()) || EditingTableView::hasOpenEditor();
}

void DataGrid::setDatasetModel(DatasetModel *model)
{
    m_datasetModel = model;
    // While the dataset inserts or removes rows the view moves its current index along; that is
    // no move by the user and must not post or cancel anything. These connections come before the
    // view's own, so the flag is up before the view moves its current index.
    auto busy = [this] { ++m_modelChanging; };
    auto done = [this] { --m_modelChanging; };
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, busy);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, busy);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, busy);
    setModel(model);
    // ... and the flag goes down after the view has dealt with the change.
    connect(model, &QAbstractItemModel::rowsInserted, this, done);
    connect(model, &QAbstractItemModel::rowsRemoved, this, done);
    connect(model, &QAbstractItemModel::modelReset, this, done);
    connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::updateMarkerWidth);
    connect(model, &QAbstractItemModel::rowsInserted, this, &DataGrid::updateMarkerWidth);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::updateMarkerWidth);
    // A refused value tells the open editor's commit that the text did not arrive.
    connect(model, &DatasetModel::editFailed, this, [this] {
        noteRefusedValue();
        if (m_frozen)
            m_frozen->noteRefusedValue();
    });
    // After a reset (an open, a reload) the grid shows the dataset's current record as its own.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_datasetModel && m_datasetModel->dataset() && m_datasetModel->dataset()->isOpen())
            followDataset(m_datasetModel->dataset()->currentRow());
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentRowChanged(current.row()); });
    if (Dataset *dataset = model->dataset())
        connect(dataset, &Dataset::currentChanged, this, &DataGrid::followDataset);
}

void DataGrid::onCurrentRowChanged(int row)
{
    Dataset *dataset = m_datasetModel ? m_datasetModel->dataset() : nullptr;
    if (m_syncing || m_modelChanging > 0 || !dataset || !dataset->isOpen() || row < 0 || row == dataset->currentRow())
        return;
    m_syncing = true;
    try {
        const int inserted = dataset->currentRow();
        if (cancelUntouchedInsert() && row > inserted)
            --row;
        dataset->setCurrentRow(qMin(row, dataset->recordCount() - 1)); // posts an open edit first
    } catch (const Error &e) {
        // The edit could not be posted: stay on its row, where the dataset still is.
        selectionModel()->setCurrentIndex(model()->index(dataset->currentRow(), currentIndex().column()),
                                          QItemSelectionModel::NoUpdate);
        m_syncing = false;
        emit errorOccurred(e.text());
        return;
    }
    m_syncing = false;
}

void DataGrid::followDataset(int row)
{
    if (m_syncing || row < 0 || !model() || row >= model()->rowCount())
        return;
    m_syncing = true;
    const int column = qMax(0, currentIndex().column());
    selectionModel()->setCurrentIndex(model()->index(row, column), QItemSelectionModel::ClearAndSelect);
    scrollTo(model()->index(row, column));
    m_syncing = false;
}

bool DataGrid::cancelUntouchedInsert()
{
    Dataset *dataset = m_datasetModel ? m_datasetModel->dataset() : nullptr;
    if (!dataset || dataset->state() != Dataset::State::Insert)
        return false;
    const int row = dataset->currentRow();
    for (int field = 0; field < dataset->fieldCount(); ++field) {
        if (!dataset->isNull(row, field))
            return false;
    }
    dataset->cancel();
    return true;
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Find)) {
        openFindDialog();
        return;
    }
    Dataset *dataset = m_datasetModel ? m_datasetModel->dataset() : nullptr;
    if (event->key() == Qt::Key_Down && m_appendOnArrowDown && dataset && dataset->isOpen()
        && state() != QAbstractItemView::EditingState && dataset->store() && dataset->store()->canWrite()
        && currentIndex().row() == model()->rowCount() - 1) {
        try {
            if (dataset->state() == Dataset::State::Insert && cancelUntouchedInsert())
                return; // one empty row at a time
            dataset->last();
            dataset->append();
        } catch (const Error &e) {
            emit errorOccurred(e.text());
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down))
        emit arrowReleased(event->modifiers());
}

void DataGrid::wheelEvent(QWheelEvent *event)
{
    QTableView::wheelEvent(event);
    emit wheelTurned();
}

void DataGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    // Leaving the grid while an editor inside it takes the focus is not leaving the row.
    if (state() != QAbstractItemView::EditingState) {
        try {
            cancelUntouchedInsert();
        } catch (const Error &e) {
            emit errorOccurred(e.text());
        }
        emit left();
    }
}

void DataGrid::setFrozenColumnCount(int count)
{
    m_frozenCount = qMax(0, count);
    if (m_frozenCount == 0) {
        if (m_frozen)
            m_frozen->hide();
        return;
    }
    if (!m_frozen) {
        // A second view over the same model and selection, laid over the left of this one.
        m_frozen = new EditingTableView(this);
        m_frozen->setObjectName(objectName() + QStringLiteral("Frozen"));
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setEditTriggers(editTriggers());
        // Rows must line up with the grid's own, whatever the style's minimum row height.
        m_frozen->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        viewport()->stackUnder(m_frozen);
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            if (m_frozen && column < m_frozenCount) {
                m_frozen->setColumnWidth(column, size);
                updateFrozenGeometry();
            }
        });
        connect(verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int row, int, int size) { m_frozen->setRowHeight(row, size); });
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
    }
    if (m_frozen->model() != model()) {
        m_frozen->setModel(model());
        m_frozen->setSelectionModel(selectionModel());
        if (model()) {
            connect(model(), &QAbstractItemModel::modelReset, this, &DataGrid::updateFrozenColumns);
            connect(model(), &QAbstractItemModel::headerDataChanged, this, &DataGrid::updateFrozenGeometry);
        }
    }
    m_frozen->show();
    updateFrozenColumns();
}

void DataGrid::updateFrozenColumns()
{
    if (!m_frozen || m_frozenCount == 0 || !model())
        return;
    for (int column = 0; column < model()->columnCount(); ++column) {
        m_frozen->setColumnHidden(column, column >= m_frozenCount || isColumnHidden(column));
        m_frozen->setColumnWidth(column, columnWidth(column));
    }
    updateFrozenGeometry();
}

void DataGrid::updateFrozenGeometry()
{
    if (!m_frozen || m_frozenCount == 0 || !model())
        return;
    int width = 0;
    for (int column = 0; column < qMin(m_frozenCount, model()->columnCount()); ++column) {
        if (!isColumnHidden(column))
            width += columnWidth(column);
    }
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_frozen->setGeometry(verticalHeader()->isVisible() ? verticalHeader()->width() + frameWidth() : frameWidth(),
                          frameWidth(), width, viewport()->height() + horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void DataGrid::setKeepCellEditing(bool on)
{
    m_keepCellEditing = on;
    setEditTriggers(on ? QAbstractItemView::AllEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_keepCellEditing || !current.isValid())
        return;
    // Opened once the move has settled, so the editor lands on the cell the user arrived at.
    QTimer::singleShot(0, this, [this] {
        const QModelIndex cell = currentIndex();
        if (cell.isValid() && state() != QAbstractItemView::EditingState && (model()->flags(cell) & Qt::ItemIsEditable))
            edit(cell);
    });
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    updateFrozenGeometry();
}

bool DataGrid::isEmpty() const
{
    return !model() || model()->rowCount() == 0;
}

void DataGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, emptyText());
}

} // namespace vellora
