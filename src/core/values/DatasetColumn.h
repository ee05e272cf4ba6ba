// The values of one field of a dataset, stored by column: one typed vector and a null bit per row.
#pragma once

#include "values/Field.h"
#include "values/PackedRows.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace vellora {

// Integers (and logicals) take the narrowest of 2, 4 or 8 bytes a cell that holds every value the
// column has seen, numbers 8, texts a shared QString. A value the column's storage cannot hold as it
// is (text in an SQLite INTEGER column, say) moves the whole column to QVariant storage, so that
// nothing read from the store is altered.
class DatasetColumn
{
public:
    explicit DatasetColumn(FieldType type);

    int size() const { return int(m_nulls.size()); }
    void reserve(int rows);
    void append(const QVariant &value);
    void appendNull();
    // append() of a whole number, without the QVariant where the column keeps integers. Inline: an
    // import calls it for most of its cells.
    void appendWhole(qint64 value)
    {
        if (m_storage != Storage::Integer || m_type == FieldType::Bool)
            return append(QVariant(qlonglong(value)));
        if (m_integerBytes == 2 && value >= -32768 && value <= 32767)
            m_int16.push_back(qint16(value));
        else
            pushInteger(value);
        m_nulls.push_back(false);
    }
    // Appends every row of `other`, a column of a field of the same type: typed vectors are copied
    // whole where the two keep their values alike.
    void appendFrom(const DatasetColumn &other);
    // The same, taking `other`'s storage whole where this column is empty and keeps values alike.
    void appendFrom(DatasetColumn &&other);
    // `value` must already suit the field (see DatasetConversion.h); null when invalid.
    void set(int row, const QVariant &value);

    bool isNull(int row) const { return m_nulls[size_t(row)]; }
    // Null, or an empty text: a cell nobody typed into.
    bool isBlank(int row) const;
    // The value as the field's type gives it: int, qlonglong, bool, double, QString, or as stored.
    QVariant value(int row) const;
    // Adds value(row) to a packed row without making the QVariant.
    void packInto(int row, PackedRowWriter &writer) const;
    // Hands value(row) to the one of `sink`'s calls that suits it, without a QVariant where the column
    // keeps typed values: null(), integer(qint64) for whole numbers and logicals (0 or 1),
    // number(double), text(const QString &), variant(const QVariant &) for anything else.
    template <typename Sink> void visit(int row, Sink &&sink) const
    {
        const size_t index = size_t(row);
        if (m_nulls[index])
            return sink.null();
        switch (m_storage) {
        case Storage::Integer:
            return sink.integer(m_type == FieldType::Bool ? qint64(integer(index) != 0) : integer(index));
        case Storage::Number:
            return sink.number(m_numbers[index]);
        case Storage::Text:
            return sink.text(m_texts[index]);
        case Storage::Variant:
            return sink.variant(m_variants[index]);
        }
    }

    // Readers for filters and searches that need no QVariant; false for null or an unsuitable value.
    bool integerAt(int row, qint64 &value) const;
    // The whole number an integer field's cell keeps as one, without a QVariant; false for null, a
    // logical and a column kept as read (ask value() then).
    bool wholeNumberAt(int row, qint64 &value) const
    {
        if (m_storage != Storage::Integer || m_type == FieldType::Bool || m_nulls[size_t(row)])
            return false;
        value = integer(size_t(row));
        return true;
    }
    bool numberAt(int row, double &value) const;
    bool textAt(int row, QStringView &value, QString &scratch) const; // see FilterRowSource::textAt

    // The column moved to QVariant storage: its cells may hold anything, whatever the field's type.
    bool keepsValuesAsRead() const { return m_storage == Storage::Variant; }

    // Keeps the rows named in `rows`, in that order, and drops the rest.
    void compact(const std::vector<int> &rows);

    // Bytes held by this column, strings' own buffers included (allocator overhead excluded).
    qint64 memoryUsage() const;

private:
    enum class Storage
    {
        Integer,
        Number,
        Text,
        Variant
    };

    bool store(size_t row, const QVariant &value); // false when the storage cannot hold it
    void pushEmptyCell();                          // a cell of the storage's own empty value, no null flag
    void toVariantStorage();
    qint64 integer(size_t row) const;
    void pushInteger(qint64 value);
    void setInteger(size_t row, qint64 value);
    void widenIntegers(int bytes);

    FieldType m_type;
    Storage m_storage;
    int m_integerBytes = 2; // which of the three integer vectors is in use
    std::vector<qint16> m_int16;
    std::vector<qint32> m_int32;
    std::vector<qint64> m_int64;
    std::vector<double> m_numbers;
    std::vector<QString> m_texts;
    std::vector<QVariant> m_variants;
    std::vector<bool> m_nulls;
};

// The values of row `row` of `columns`, into `values` (sized to the columns): one QVariant per cell,
// no list made per row.
void rowValuesOf(const std::vector<DatasetColumn> &columns, int row, RowValues &values);

} // namespace vellora
