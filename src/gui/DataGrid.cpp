// The data grid: a table view over a dataset model that shows "暂无数据" while it has no rows.
#include "DataGrid.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "DatasetModel.h"
#include "GridFindDialog.h"
#include "journal/ChangeJournal.h"
#include "SearchHighlightDelegate.h"
#include "table/BulkChange.h"
#include "values/DatasetConversion.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QClipboard>
#include <QHeaderView>
#include <QStyleOption>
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

void DataGrid::widenColumnsToTitles(int maximum)
{
    QHeaderView *header = horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (isColumnHidden(column))
            continue;
        // What the header itself asks for its section: the title's lines in the header's font, with
        // the style's margins.
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = column;
        option.text = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        option.fontMetrics = header->fontMetrics();
        const int title = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
        const int width = columnWidth(column);
        if (title > width)
            setColumnWidth(column, qMax(width, qMin(title, maximum)));
    }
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
    // The cell clipboard, unless a cell editor has the keys (it keeps its own text clipboard).
    if (state() != QAbstractItemView::EditingState) {
        if (event->matches(QKeySequence::Copy)) {
            copyCells();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            pasteCells();
            return;
        }
        if (event->matches(QKeySequence::Cut)) {
            cutCells();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            clearCells();
            return;
        }
        if (event->matches(QKeySequence::SelectAll)) {
            selectAll();
            return;
        }
    }
    Dataset *dataset = m_datasetModel ? m_datasetModel->dataset() : nullptr;
    if (event->key() == Qt::Key_Down && m_appendOnArrowDown && dataset && dataset->isOpen() &&
        state() != QAbstractItemView::EditingState && dataset->store() && dataset->store()->canWrite() &&
        currentIndex().row() == model()->rowCount() - 1) {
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
        // A right click on a locked cell opens the grid's own context menu, as on any other cell; the
        // press has already made that cell current (the selection is shared).
        m_frozen->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_frozen, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            if (contextMenuPolicy() == Qt::CustomContextMenu)
                emit customContextMenuRequested(viewport()->mapFromGlobal(m_frozen->viewport()->mapToGlobal(at)));
        });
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

// ---- the cell clipboard

QList<int> DataGrid::shownColumns() const
{
    QList<int> columns;
    if (!model())
        return columns;
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column >= 0 && !isColumnHidden(column))
            columns << column;
    }
    return columns;
}

int DataGrid::selectedRowCount() const
{
    if (!selectionModel())
        return 0;
    QSet<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return int(rows.size());
}

void DataGrid::copyCells()
{
    if (!selectionModel() || !model())
        return;
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    if (cells.isEmpty())
        return;
    // The selection's bounding rows and shown columns, in screen order; cells outside the selection
    // inside that box stay empty, so every line has the same number of values.
    QSet<int> rowSet;
    QSet<int> columnSet;
    QSet<QPair<int, int>> selected;
    for (const QModelIndex &index : cells) {
        rowSet.insert(index.row());
        columnSet.insert(index.column());
        selected.insert({index.row(), index.column()});
    }
    QList<int> rows(rowSet.begin(), rowSet.end());
    std::sort(rows.begin(), rows.end());
    QList<int> columns;
    for (int column : shownColumns())
        if (columnSet.contains(column))
            columns << column;
    QStringList lines;
    for (int row : rows) {
        QStringList values;
        for (int column : columns) {
            values << (selected.contains({row, column})
                           ? model()->index(row, column).data(Qt::EditRole).toString()
                           : QString());
        }
        lines << values.join(QLatin1Char('\t'));
    }
    QString text = lines.join(QStringLiteral("\r\n"));
    if (lines.size() > 1)
        text += QStringLiteral("\r\n");
    QApplication::clipboard()->setText(text);
}

bool DataGrid::pasteCells()
{
    if (!model() || !selectionModel())
        return false;
    QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return false;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // The top-left cell of the selection, in screen order of the columns.
    const QList<int> columns = shownColumns();
    int top = -1;
    int left = -1;
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    for (const QModelIndex &index : cells) {
        const int place = int(columns.indexOf(index.column()));
        if (place < 0)
            continue;
        if (top < 0 || index.row() < top)
            top = index.row();
        if (left < 0 || place < left)
            left = place;
    }
    if (top < 0 || left < 0)
        return false;
    QList<CellText> writes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int row = top + i;
        if (row >= model()->rowCount())
            break;
        const QStringList values = lines[i].split(QLatin1Char('\t'));
        for (int j = 0; j < values.size() && left + j < columns.size(); ++j)
            writes.append({row, columns[left + j], values[j]});
    }
    return writeCells(writes, QStringLiteral("粘贴单元格"));
}

bool DataGrid::cutCells()
{
    copyCells();
    return clearCells();
}

bool DataGrid::clearCells()
{
    if (!selectionModel())
        return false;
    const QList<int> columns = shownColumns();
    QList<CellText> writes;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        if (columns.contains(index.column()))
            writes.append({index.row(), index.column(), QString()});
    return writeCells(writes, QStringLiteral("清除单元格"));
}

bool DataGrid::writeCells(const QList<CellText> &cells, const QString &what)
{
    Dataset *dataset = m_datasetModel ? m_datasetModel->dataset() : nullptr;
    if (cells.isEmpty() || !dataset || !dataset->isOpen())
        return false;
    if (!commitOpenEditor())
        return false;
    const int currentColumn = currentIndex().column();
    try {
        if (!m_datasetModel->isWritable())
            throw Error(QStringLiteral("该数据表为只读，不能修改"));
        // Every value is converted first; the first that does not suit its field stops the paste. The
        // values go in field by field, each field's as one bulk change of its rows.
        const FieldList &fields = dataset->fields();
        std::vector<FieldConversion> conversions(fields.cbegin(), fields.cend());
        std::vector<QList<QPair<int, QVariant>>> byField(size_t(fields.size()));
        QSet<int> rows;
        int firstRow = -1;
        for (const CellText &cell : cells) {
            if (cell.field < 0 || cell.field >= fields.size() || cell.row < 0 ||
                cell.row >= dataset->recordCount())
                continue;
            byField[size_t(cell.field)].append({cell.row, conversions[size_t(cell.field)].fromText(cell.text)});
            rows.insert(cell.row);
            if (firstRow < 0)
                firstRow = cell.row;
        }
        if (rows.isEmpty())
            return false;
        const int keptRow = dataset->currentRow() >= 0 ? dataset->currentRow() : firstRow;
        // Settling earlier edits may give new rows their stored keys: the key is taken after it.
        beginBulkChange(*dataset);
        const qint64 keptKey = dataset->rowKey(keptRow);
        const auto prepare = [&] {
            const Dataset::BatchGuard batch(*dataset);
            const Dataset::DeferredWrites deferred(*dataset);
            for (size_t field = 0; field < byField.size(); ++field) {
                if (!byField[field].isEmpty())
                    dataset->setValues(int(field), byField[field]);
            }
            dataset->applyUpdates();
        };
        const QPointer<DataGrid> grid(this);
        const auto done = [grid, dataset, keptKey, currentColumn](const QString &failure) {
            if (!failure.isEmpty()) {
                // Nothing of the change stays: the table is as it was.
                QString text = failure;
                try {
                    if (dataset->hasPendingChanges())
                        dataset->cancelUpdates();
                } catch (const Error &e) {
                    text += QStringLiteral("\r\n") + e.text();
                }
                if (grid)
                    emit grid->errorOccurred(text);
                return;
            }
            const int row = dataset->rowOfKey(keptKey);
            if (grid && row >= 0 && grid->model() == grid->m_datasetModel) {
                dataset->setCurrentRow(row);
                grid->selectionModel()->setCurrentIndex(grid->model()->index(row, qMax(0, currentColumn)),
                                                        QItemSelectionModel::NoUpdate);
            }
        };
        const QString summary = QStringLiteral("%1：%2 行").arg(what).arg(rows.size());
        try {
            if (m_changeWriter) {
                m_changeWriter(*dataset, summary, prepare, done);
            } else {
                const JournalNote note(summary);
                prepare();
                done(QString());
            }
        } catch (const Error &) {
            if (dataset->state() != Dataset::State::Browse)
                dataset->cancel();
            dataset->cancelUpdates();
            throw;
        }
        return true;
    } catch (const Error &e) {
        emit errorOccurred(e.text());
        return false;
    }
}

} // namespace vellora
