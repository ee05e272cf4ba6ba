// Rows of values kept as bytes by row key: what a change keeps of the rows it changes as they were
// loaded, at about the size of the values themselves, and given back whole when asked.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QVector>
#include <vector>

namespace vellora {

using RowValues = QVector<QVariant>;

// Builds one packed row value by value, for a caller that holds its values in some other shape than a
// QVariant row (the dataset's columns): the bytes come out as PackedRows::pack would make them from the
// same values as QVariants. One writer packs many rows in turn, reusing its buffer.
class PackedRowWriter
{
public:
    void begin(qsizetype count);
    void null();                     // an invalid QVariant
    void boolean(bool value);        // a bool
    void int32(int value);           // an int
    void int64(qint64 value);        // a qlonglong
    void number(double value);       // a double
    void text(const QString &value); // a QString (a null one stays null)
    void variant(const QVariant &value);
    // The row packed since begin(), in an array of its own size.
    QByteArray finish() const { return QByteArray(m_bytes.data(), qsizetype(m_bytes.size())); }

private:
    void putNumber(quint64 number);
    std::vector<char> m_bytes;
};

// Each value keeps its exact type (a null stays null, an int stays an int), so a row given back
// compares equal to the row put in. Integers take one to ten bytes, texts two bytes a character.
class PackedRows
{
public:
    PackedRows() = default;
    PackedRows(const QHash<qint64, RowValues> &rows); // NOLINT: a hash of rows is packed rows

    void insert(qint64 key, const RowValues &values) { m_rows.insert(key, pack(values)); }
    void insertPacked(qint64 key, const QByteArray &packed) { m_rows.insert(key, packed); }
    bool contains(qint64 key) const { return m_rows.contains(key); }
    // The row put in under `key`; an empty row when there is none.
    RowValues value(qint64 key) const;
    RowValues value(qint64 key, const RowValues &fallback) const;
    // The row unpacked into `values`; false when there is none.
    bool find(qint64 key, RowValues &values) const;
    QByteArray packed(qint64 key) const { return m_rows.value(key); }
    void remove(qint64 key) { m_rows.remove(key); }
    void clear() { m_rows.clear(); }
    void reserve(qsizetype rows) { m_rows.reserve(rows); }
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    QList<qint64> keys() const { return m_rows.keys(); }
    // Bytes held, for measurements.
    qint64 approximateBytes() const;

    // `rows[key] = values`
    class Slot
    {
    public:
        Slot &operator=(const RowValues &values)
        {
            m_rows.insert(m_key, values);
            return *this;
        }

    private:
        friend class PackedRows;
        Slot(PackedRows &rows, qint64 key) : m_rows(rows), m_key(key) {}
        PackedRows &m_rows;
        qint64 m_key;
    };
    Slot operator[](qint64 key) { return Slot(*this, key); }

    friend bool operator==(const PackedRows &a, const PackedRows &b) { return a.m_rows == b.m_rows; }
    friend bool operator!=(const PackedRows &a, const PackedRows &b) { return !(a == b); }

    static QByteArray pack(const RowValues &values);
    static void unpack(const QByteArray &bytes, RowValues &values);

private:
    QHash<qint64, QByteArray> m_rows;
};

} // namespace vellora
