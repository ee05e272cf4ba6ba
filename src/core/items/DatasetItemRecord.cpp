// An item row read straight from a dataset: the current row, or a row of the view named by its number.
#include "items/DatasetItemRecord.h"

#include "dataset/Dataset.h"

namespace vellora {

DatasetItemRecord::DatasetItemRecord(const Dataset &dataset, int row) : m_dataset(dataset), m_row(row) {}

int DatasetItemRecord::fieldIndex(const QString &name) const
{
    const int index = m_dataset.fieldIndex(name);
    if (index < 0 || m_dataset.fields()[index].isRowKey)
        return -1;
    return index;
}

bool DatasetItemRecord::hasField(const QString &name) const
{
    return fieldIndex(name) >= 0;
}

QVariant DatasetItemRecord::value(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0 || !m_dataset.isOpen())
        return {};
    const int row = m_row >= 0 ? m_row : m_dataset.currentRow();
    if (row < 0 || row >= m_dataset.recordCount())
        return {};
    return m_dataset.value(row, index);
}

} // namespace vellora
