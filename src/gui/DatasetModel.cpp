// The item model a grid shows: a thin view over one dataset, with column captions and record numbers.
#include "DatasetModel.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "dataset/RowSearch.h"

#include <QPoint>

namespace vellora {

// Presents one dataset as a flat Qt table and turns the dataset's signals into the model
// notifications that views need. Reads go straight to the dataset, so the model keeps only
// captions, flags and the last marked row. Edits go the other way, through setData() into the
// dataset's current row, and come back to the views through valueChanged. Resets run as a pair,
// with onAboutToReset() opening and onReset() closing, and m_resetting keeps that pair balanced.
DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(Dataset *dataset)
{
    beginResetModel();
    // Also drops the lambda connections, since they were made with this as context; otherwise the
    // old dataset would go on driving the model.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    // Captions are stored by column position, so they mean nothing for another dataset and must be
    // set again after this call.
    m_captions.clear();
    if (m_dataset)
        connectDataset();
    endResetModel();
}

void DatasetModel::connectDataset()
{
    Dataset *d = m_dataset;
    connect(d, &Dataset::aboutToReset, this, &DatasetModel::onAboutToReset);
    connect(d, &Dataset::reset, this, &DatasetModel::onReset);
    // Opening or closing can change the fields, so captions go inside the reset. If aboutToReset
    // has already begun one, the first call does nothing and onReset() closes that reset.
    connect(d, &Dataset::activeChanged, this, [this] {
        onAboutToReset();
        m_captions.clear();
        onReset();
    });
    connect(d, &Dataset::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(d, &Dataset::rowsInserted, this, [this] { endInsertRows(); });
    connect(d, &Dataset::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(d, &Dataset::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(d, &Dataset::valueChanged, this, [this](int row, int field) {
        const QModelIndex cell = index(row, field);
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    });
    connect(d, &Dataset::currentChanged, this, &DatasetModel::onCurrentMoved);
    // A state change leaves the row where it is but can change its marker, so the same row is
    // passed again; a closed dataset passes -1.
    connect(d, &Dataset::stateChanged, this,
            [this] { onCurrentMoved(m_dataset && m_dataset->isOpen() ? m_dataset->currentRow() : -1); });
}

void DatasetModel::onCurrentMoved(int row)
{
    const int rows = rowCount();
    const int previous = m_markedRow;
    m_markedRow = row;
    // The old row may have been removed since: with 9 rows left, a previous row 9 no longer has a
    // header to repaint.
    if (previous >= 0 && previous < rows)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    // Moving from 4 to 6 repaints both headers. A state change on row 4 gives previous == row,
    // which the branch above has already repainted.
    if (row >= 0 && row < rows && row != previous)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void DatasetModel::setShowRecordNumbers(bool on)
{
    if (m_showRecordNumbers == on)
        return;
    m_showRecordNumbers = on;
    // An empty model has no valid section range; 0 to -1 must not be emitted.
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

QString DatasetModel::currentRowMarker(Dataset::State state)
{
    switch (state) {
    case Dataset::State::Edit:
        return QStringLiteral("✎");
    case Dataset::State::Insert:
        return QStringLiteral("✱");
    default:
        return QStringLiteral("▶");
    }
}

bool DatasetModel::isWritable() const
{
    return m_dataset && m_dataset->isOpen() && m_dataset->store() && m_dataset->store()->canWrite();
}

void DatasetModel::onAboutToReset()
{
    if (!m_resetting) {
        m_resetting = true;
        beginResetModel();
    }
}

void DatasetModel::onReset()
{
    // A reset that arrives without its announcement still needs a begin before the end.
    if (!m_resetting)
        beginResetModel();
    m_resetting = false;
    endResetModel();
}

void DatasetModel::setColumnCaption(int column, const QString &caption)
{
    // With no dataset columnCount() is 0, so a caption set before setDataset() is ignored.
    if (column < 0 || column >= columnCount())
        return;
    // The list grows on first use, padded with empty captions that headerData() shows as field
    // names.
    if (m_captions.size() < columnCount())
        m_captions.resize(columnCount());
    if (m_captions[column] == caption)
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString DatasetModel::columnCaption(int column) const
{
    return column >= 0 && column < m_captions.size() ? m_captions[column] : QString();
}

void DatasetModel::clearColumnCaptions()
{
    m_captions.clear();
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString DatasetModel::fieldName(int column) const
{
    if (!m_dataset || column < 0 || column >= m_dataset->fieldCount())
        return {};
    return m_dataset->fields()[column].name;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    // Unlike rowCount(), this doesn't ask whether the dataset is open, so the columns follow
    // whatever fields it reports.
    if (parent.isValid() || !m_dataset)
        return 0;
    return m_dataset->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || !m_dataset->isOpen())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_dataset->text(index.row(), index.column());
    if (role == MatchedPartsRole) {
        if (!m_dataset->isSearching() || !m_dataset->searchFields().contains(index.column()))
            return {};
        QList<QPoint> parts;
        // Each match is packed as x = start, y = length: two characters from position 3 become
        // QPoint(3, 2).
        for (const auto &[start, length] : matchedParts(m_dataset->text(index.row(), index.column()), m_dataset->searchText()))
            parts.append(QPoint(start, length));
        return QVariant::fromValue(parts);
    }
    return {};
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_dataset)
        return false;
    try {
        // setText() takes only a column and writes to the current row, so the dataset must move
        // first. An Error from the move is reported like a refused value.
        if (m_dataset->currentRow() != index.row())
            m_dataset->setCurrentRow(index.row());
        m_dataset->setText(index.column(), value.toString());
        return true;
    } catch (const Error &e) {
        emit editFailed(e.text());
        return false;
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // isWritable() has to come first, as it establishes that m_dataset is not null for the tests
    // after it. Row key columns stay read-only even in a writable table.
    if (index.isValid() && isWritable() && index.column() < m_dataset->fieldCount()
        && !m_dataset->fields()[index.column()].isRowKey)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) {
        const bool current = m_dataset && m_dataset->isOpen() && section == m_dataset->currentRow();
        const QString marker = current ? currentRowMarker(m_dataset->state()) : QString();
        if (!m_showRecordNumbers)
            return marker;
        // Sections count from 0 and record numbers from 1, so current row 4 shows "▶5" while
        // browsing.
        return current ? marker + QString::number(section + 1) : QString::number(section + 1);
    }
    const QString caption = columnCaption(section);
    if (caption.isEmpty())
        return fieldName(section);
    QString twoLevel = caption;
    return twoLevel.replace(u'|', u'\n');
}

} // namespace vellora
