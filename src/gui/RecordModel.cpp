// The single-record grid's model: the current row of a dataset as label/value rows, one per field.
#include "RecordModel.h"

#include "common/Error.h"

namespace vellora {

RecordModel::RecordModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordModel::setDataset(Dataset *dataset)
{
    beginResetModel();
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::currentChanged, this, &RecordModel::refresh);
        connect(dataset, &Dataset::reset, this, &RecordModel::refresh);
        connect(dataset, &Dataset::activeChanged, this, &RecordModel::refresh);
        connect(dataset, &Dataset::rowsRemoved, this, &RecordModel::refresh);
        connect(dataset, &Dataset::valueChanged, this, [this](int row, int field) {
            if (m_dataset && row == m_dataset->currentRow())
                emit dataChanged(index(field, 0), index(field, 0));
        });
    }
    endResetModel();
}

void RecordModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->fieldCount();
}

int RecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant RecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || !m_dataset->isOpen() || m_dataset->currentRow() < 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_dataset->text(m_dataset->currentRow(), index.row());
    return {};
}

bool RecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_dataset || m_dataset->currentRow() < 0)
        return false;
    try {
        m_dataset->setText(index.row(), value.toString());
        return true;
    } catch (const Error &e) {
        emit editFailed(e.text());
        return false;
    }
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_dataset && index.row() < m_dataset->fieldCount()
        && !m_dataset->fields()[index.row()].isRowKey && m_dataset->currentRow() >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Vertical || !m_dataset || section >= m_dataset->fieldCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_dataset->fields()[section].name;
}

} // namespace vellora
