// Rows that arrive whole, kept by column.
#include "values/RowColumns.h"

#include <algorithm>

namespace vellora {

// Stores whole rows as one typed column per field. The constructor fixes the columns in field
// order, and operations on a whole row then go through all of them, so the columns must stay
// equally long and agree with m_rowCount.
RowColumns::RowColumns(const FieldList &fields)
{
    m_columns.reserve(size_t(fields.size()));
    for (const FieldDef &field : fields)
        m_columns.emplace_back(field.type);
}

RowColumns RowColumns::fromRows(const FieldList &fields, const QList<RowValues> &rows)
{
    RowColumns columns(fields);
    columns.reserve(int(rows.size()));
    for (const RowValues &row : rows) {
        for (size_t field = 0; field < columns.m_columns.size(); ++field)
            columns.m_columns[field].append(row.value(qsizetype(field)));
    }
    // The loop fills the columns without calling endRow(), so the count is set here.
    columns.m_rowCount = int(rows.size());
    return columns;
}

void RowColumns::reserve(int rows)
{
    for (DatasetColumn &column : m_columns)
        column.reserve(rows);
}

RowValues RowColumns::row(int row) const
{
    RowValues values;
    rowValuesOf(m_columns, row, values);
    return values;
}

bool RowColumns::rowHasValue(int row) const
{
    return std::any_of(m_columns.cbegin(), m_columns.cend(),
                       [row](const DatasetColumn &column) { return !column.isBlank(row); });
}

void RowColumns::keepRows(const std::vector<int> &rows)
{
    // Every column gets the same list, which keeps the values of a row together.
    for (DatasetColumn &column : m_columns)
        column.compact(rows);
    m_rowCount = int(rows.size());
}

} // namespace vellora
