// Rows that arrive whole (an import, a paste), kept by column as the dataset keeps its own rows: one
// typed vector per field instead of a list of values per row.
#pragma once

#include "values/DatasetColumn.h"
#include "values/DatasetConversion.h"
#include "values/Field.h"

#include <QList>
#include <vector>

namespace vellora {

class RowColumns
{
public:
    RowColumns() = default;
    explicit RowColumns(const FieldList &fields);
    // The rows as columns of `fields`; each row must have a value per field.
    static RowColumns fromRows(const FieldList &fields, const QList<RowValues> &rows);

    int rowCount() const { return m_rowCount; }
    int fieldCount() const { return int(m_columns.size()); }
    void reserve(int rows);

    // A new last row, given field by field: each column takes one value (a value must suit its field,
    // see DatasetConversion.h), then endRow() counts the row.
    void append(int field, const QVariant &value) { m_columns[size_t(field)].append(value); }
    void appendWhole(int field, qint64 value) { m_columns[size_t(field)].appendWhole(value); }
    void appendNull(int field) { m_columns[size_t(field)].appendNull(); }
    // For a field of whole numbers (FieldConversion::isInteger): the number `text` stands for, or null
    // for blank text, without a QVariant. Throws as FieldConversion::integerFromText, appending nothing.
    void appendIntegerText(int field, const FieldConversion &conversion, QStringView text)
    {
        qint64 number = 0;
        if (conversion.integerFromText(text, number))
            appendWhole(field, number);
        else
            appendNull(field);
    }
    void endRow() { ++m_rowCount; }
    // `value` must suit the field; null when invalid.
    void set(int row, int field, const QVariant &value) { m_columns[size_t(field)].set(row, value); }
    RowValues row(int row) const;
    QVariant value(int row, int field) const { return m_columns[size_t(field)].value(row); }

    const std::vector<DatasetColumn> &columns() const { return m_columns; }
    std::vector<DatasetColumn> &columns() { return m_columns; }

    // False for a row whose every value is null or an empty text (see Dataset::rowHasValue).
    bool rowHasValue(int row) const;
    // Keeps the rows named in `rows`, in that order, and drops the rest.
    void keepRows(const std::vector<int> &rows);

private:
    std::vector<DatasetColumn> m_columns;
    int m_rowCount = 0;
};

} // namespace vellora
