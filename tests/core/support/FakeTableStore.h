// A table store held in memory, for dataset tests: it records every change set and fails on demand.
#pragma once

#include "common/Error.h"
#include "store/TableStore.h"

#include <algorithm>
#include <QStringList>
#include <vector>

namespace vellora::test {

class FakeTableStore : public TableStore
{
public:
    struct Row
    {
        qint64 key;
        RowValues values;
    };

    FakeTableStore(FieldList fields, std::vector<Row> rows, bool writesThrough = false)
        : m_fields(std::move(fields)), m_rows(std::move(rows)), m_writesThrough(writesThrough)
    {}

    QString tableName() const override { return QStringLiteral("StdItems"); }
    FieldList fields() const override { return m_fields; }
    void loadAll(const std::function<void(qint64, RowValues &&)> &sink,
                 const ProgressCallback &progress) override
    {
        qint64 done = 0;
        for (const Row &row : m_rows) {
            sink(row.key, RowValues(row.values));
            if (progress)
                progress(++done, qint64(m_rows.size()));
        }
    }
    bool writesThrough() const override { return m_writesThrough; }
    bool canWrite() const override { return true; }

    QHash<qint64, qint64> applyChanges(const ChangeSet &changes) override
    {
        ++attempts;
        if (!failWith.isEmpty())
            throw Error(failWith);
        // Kept with every added row's values in the row itself: the columns a change names its rows
        // in may be the dataset's, which change after the write.
        ChangeSet kept = changes;
        for (ChangeSet::AddedRow &added : kept.added) {
            RowValues values;
            added.values = changes.valuesOf(added, values);
            added.columnRow = -1;
        }
        kept.addedColumns.reset();
        applied.append(kept);
        for (qint64 key : changes.deleted)
            m_rows.erase(
                std::find_if(m_rows.begin(), m_rows.end(), [key](const Row &row) { return row.key == key; }));
        for (auto it = changes.changed.cbegin(); it != changes.changed.cend(); ++it) {
            Row &row = *findRow(it.key());
            for (auto field = it.value().cbegin(); field != it.value().cend(); ++field)
                row.values[field.key()] = field.value();
        }
        QHash<qint64, qint64> keys;
        for (const ChangeSet::AddedRow &added : changes.added) {
            const qint64 key = nextKey++;
            keys.insert(added.tempKey, key);
            auto before = added.beforeKey < 0 ? m_rows.end() : findRow(added.beforeKey);
            RowValues values;
            m_rows.insert(before, Row{key, changes.valuesOf(added, values)});
        }
        return keys;
    }

    // The stored names, in store order, to see what reached the store.
    QStringList column(int field) const
    {
        QStringList values;
        for (const Row &row : m_rows)
            values.append(row.values[field].toString());
        return values;
    }

    QString failWith;         // when not empty, applyChanges throws an Error with this text
    int attempts = 0;         // calls of applyChanges, failed ones included
    QList<ChangeSet> applied; // the change sets that were applied
    qint64 nextKey = 1000;    // key of the next added row

private:
    std::vector<Row>::iterator findRow(qint64 key)
    {
        return std::find_if(m_rows.begin(), m_rows.end(), [key](const Row &row) { return row.key == key; });
    }

    FieldList m_fields;
    std::vector<Row> m_rows;
    bool m_writesThrough;
};

} // namespace vellora::test
