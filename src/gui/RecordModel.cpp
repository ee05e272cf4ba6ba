// The single-record grid's model: the current row of a dataset as label/value rows, one per field
// (the key column the grids hide is left out here too).
#include "RecordModel.h"

#include "common/Error.h"

namespace vellora {

RecordModel::RecordModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordModel::setDataset(Dataset *dataset)
{
    // The old dataset is disconnected first, otherwise its signals would go on resetting this
    // model after the switch.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::currentChanged, this, &RecordModel::refresh);
        connect(dataset, &Dataset::reset, this, &RecordModel::refresh);
        connect(dataset, &Dataset::activeChanged, this, &RecordModel::refresh);
        connect(dataset, &Dataset::rowsRemoved, this, &RecordModel::refresh);
        // A single changed value repaints one row instead of resetting the model. With field 0 as
        // the hidden key, m_fields is {1, 2, 3}, and a change of field 2 updates row 1. The key
        // itself gives -1 and is ignored, as are changes in rows other than the current one.
        connect(dataset, &Dataset::valueChanged, this, [this](int row, int field) {
            const int shown = int(m_fields.indexOf(field));
            if (m_dataset && row == m_dataset->currentRow() && shown >= 0)
                emit dataChanged(index(shown, 0), index(shown, 0));
        });
    }
    refresh();
}

// Moving to another record also resets the whole model, so views lose their selection and current
// index. The field list is rebuilt between begin and end so that no view reads it half filled.
void RecordModel::refresh()
{
    beginResetModel();
    m_fields.clear();
    if (m_dataset && m_dataset->isOpen()) {
        for (int field = 0; field < m_dataset->fieldCount(); ++field) {
            if (!m_dataset->fields()[field].isRowKey)
                m_fields << field;
        }
    }
    endResetModel();
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    // The rows stay when the dataset is open but has no current record; data then returns empty
    // values beside the field names.
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return int(m_fields.size());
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
        return m_dataset->text(m_dataset->currentRow(), fieldOfRow(index.row()));
    return {};
}

bool RecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_dataset || m_dataset->currentRow() < 0)
        return false;
    // A refused value arrives as an Error. It is caught here so that it does not travel through
    // Qt's view code, and its text goes out through editFailed. On success no dataChanged is
    // emitted here; the view hears of the change through the dataset's valueChanged.
    try {
        m_dataset->setText(fieldOfRow(index.row()), value.toString());
        return true;
    } catch (const Error &e) {
        emit editFailed(e.text());
        return false;
    }
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // A table whose store cannot write offers nothing to edit.
    if (index.isValid() && m_dataset && fieldOfRow(index.row()) >= 0 && m_dataset->currentRow() >= 0
        && m_dataset->store() && m_dataset->store()->canWrite())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The field names are the row labels. A section without a field gives -1 and is left to the
    // base class, which keeps that index away from fields().
    if (role != Qt::DisplayRole || orientation != Qt::Vertical || !m_dataset || fieldOfRow(section) < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_dataset->fields()[fieldOfRow(section)].name;
}

} // namespace vellora
