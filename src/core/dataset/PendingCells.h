// The cells a dataset has changed and not written yet: by row key, each changed field and its new value.
#pragma once

#include <algorithm>
#include <QHash>
#include <QVariant>
#include <QVarLengthArray>
#include <utility>

namespace vellora {

// A change of many rows keeps one small array a row, the first cell inside it: a hash per row would
// take a couple of kilobytes a row before its first cell.
class PendingCells
{
public:
    bool isEmpty() const { return m_rows.isEmpty(); }
    qsizetype size() const { return m_rows.size(); }
    bool contains(qint64 key) const { return m_rows.contains(key); }
    void clear() { m_rows.clear(); }
    void reserve(qsizetype rows) { m_rows.reserve(rows); }
    void remove(qint64 key) { m_rows.remove(key); }

    // The field's new value in the row; a later value for the same field replaces the earlier one.
    void set(qint64 key, int field, const QVariant &value)
    {
        Cells &cells = m_rows[key];
        const auto found = std::find_if(cells.begin(), cells.end(),
                                        [field](const Cell &cell) { return cell.first == field; });
        if (found != cells.end())
            found->second = value;
        else
            cells.append({field, value});
    }

    // The row's changed fields and values; empty when it has none.
    QHash<int, QVariant> row(qint64 key) const
    {
        QHash<int, QVariant> values;
        const auto found = m_rows.constFind(key);
        if (found != m_rows.cend())
            addTo(*found, values);
        return values;
    }

    // Every row, as a change set names them.
    QHash<qint64, QHash<int, QVariant>> toHash() const
    {
        QHash<qint64, QHash<int, QVariant>> rows;
        rows.reserve(m_rows.size());
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            addTo(it.value(), rows[it.key()]);
        return rows;
    }

private:
    using Cell = std::pair<int, QVariant>;
    using Cells = QVarLengthArray<Cell, 1>;

    static void addTo(const Cells &cells, QHash<int, QVariant> &values)
    {
        for (const Cell &cell : cells)
            values.insert(cell.first, cell.second);
    }

    QHash<qint64, Cells> m_rows;
};

} // namespace vellora
