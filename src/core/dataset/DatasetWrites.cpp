// The dataset's writes: deferred and held writes, pending changes and applying them, rows that arrive whole.
#include "dataset/Dataset.h"

#include "common/Error.h"
#include "journal/ChangeJournal.h"
#include "values/DatasetConversion.h"
#include "dataset/DatasetInternal.h"

#include <algorithm>
#include <numeric>
#include <QScopeGuard>

namespace vellora {

using detail::isNullValue;

Dataset::DeferredWrites::DeferredWrites(Dataset &dataset) : m_dataset(dataset)
{
    ++m_dataset.m_deferDepth;
}

Dataset::HeldWrites::HeldWrites(Dataset &dataset) : m_dataset(dataset)
{
    ++m_dataset.m_deferDepth;
    ++m_dataset.m_holdDepth;
}

Dataset::HeldWrites::~HeldWrites()
{
    --m_dataset.m_holdDepth;
    --m_dataset.m_deferDepth;
}

Dataset::DeferredWrites::~DeferredWrites()
{
    --m_dataset.m_deferDepth;
}

// ---- pending changes

bool Dataset::hasPendingChanges() const
{
    return m_addedCount > 0 || !m_changed.isEmpty() || !m_deleted.isEmpty();
}

ChangeSet Dataset::pendingChanges() const
{
    requireOpen();
    ChangeSet changes = changesToWrite();
    for (ChangeSet::AddedRow &added : changes.added) {
        added.values = physicalRowValues(added.columnRow);
        added.columnRow = -1;
    }
    changes.addedColumns.reset();
    return changes;
}

ChangeSet Dataset::changesToWrite() const
{
    ChangeSet changes;
    changes.changed = m_changed.toHash();
    changes.deleted = m_deleted;
    changes.original = m_original;
    if (m_addedCount == 0)
        return changes;
    // Not owned: the dataset outlives the write and keeps its columns as they are until finishWrite.
    changes.addedColumns = std::shared_ptr<const std::vector<DatasetColumn>>(std::shared_ptr<void>(),
                                                                             &m_contents.columns);
    changes.added.reserve(m_addedCount);
    // Walk the rows from the end, so that each added row learns the stored row it stands before.
    qint64 nextStoredKey = -1;
    const std::vector<int> &order = m_contents.order;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const size_t physical = size_t(*it);
        if (!(m_contents.flags[physical] & PendingAdd)) {
            nextStoredKey = m_contents.keys[physical];
            continue;
        }
        ChangeSet::AddedRow added;
        added.tempKey = m_contents.keys[physical];
        added.beforeKey = nextStoredKey;
        added.columnRow = int(physical);
        changes.added.append(added);
    }
    std::reverse(changes.added.begin(), changes.added.end());
    return changes;
}

void Dataset::keepOriginal(qint64 key, const RowValues &values)
{
    if (!m_original.contains(key))
        m_original.insert(key, values);
}

void Dataset::applyUpdates(LockWait wait)
{
    requireOpen();
    checkBrowseMode();
    if (writesHeld())
        return;
    const std::shared_ptr<PendingWrite> write = takeWrite(wait);
    if (!write)
        return;
    write->run(); // failure: all stays pending
    finishWrite(*write);
}

std::shared_ptr<Dataset::PendingWrite> Dataset::takeWrite(LockWait wait)
{
    requireOpen();
    checkBrowseMode();
    if (!hasPendingChanges())
        return nullptr;
    auto write = std::make_shared<PendingWrite>();
    write->m_source = this;
    write->m_store = m_store.get();
    write->m_rowCount = qint64(m_addedCount) + m_changed.size() + m_deleted.size();
    write->m_note = JournalNote::current();
    write->m_wait = wait;
    return write;
}

void Dataset::PendingWrite::run()
{
    // Gathered here, not at takeWrite: copying out many added rows is the slow part of a large import's
    // bookkeeping, and the dataset does not change until finishWrite.
    if (!m_written && m_changes.isEmpty())
        m_changes = m_source->changesToWrite();
    const JournalNote note(m_note);
    m_store->setLockWait(m_wait);
    const auto patient = qScopeGuard([this] { m_store->setLockWait(LockWait::Patient); });
    m_newKeys = m_store->applyChanges(m_changes);
    m_written = true;
}

void Dataset::finishWrite(const PendingWrite &write)
{
    if (!write.m_written || write.m_store != m_store.get())
        return;
    finishApply(write.m_changes, write.m_newKeys);
    compactIfWorthIt();
}

void Dataset::finishApply(const ChangeSet &changes, const QHash<qint64, qint64> &newKeys)
{
    // Rows the store may have given a new key: added rows, and rows with a key-alias change. One
    // pass finds them all, so that a large import is not searched for row by row.
    QHash<qint64, int> addedRow;   // temporary key -> physical row
    QHash<qint64, int> changedRow; // stored key -> physical row
    // Only a key-alias column gives a changed row a new key: without one, changed rows need no look.
    const bool keyAlias = std::any_of(m_fields.cbegin(), m_fields.cend(),
                                      [](const FieldDef &field) { return field.isKeyAlias; });
    std::vector<int> viewRow(m_contents.keys.size(), -1);
    const std::vector<int> &rows = view();
    for (size_t i = 0; i < rows.size(); ++i)
        viewRow[size_t(rows[i])] = int(i);
    for (int physical : m_contents.order) {
        const qint64 key = m_contents.keys[size_t(physical)];
        if (m_contents.flags[size_t(physical)] & PendingAdd)
            addedRow.insert(key, physical);
        else if (keyAlias && changes.changed.contains(key))
            changedRow.insert(key, physical);
    }
    for (const ChangeSet::AddedRow &added : changes.added) {
        const int physical = addedRow.value(added.tempKey);
        m_contents.flags[size_t(physical)] &= quint8(~PendingAdd);
        applyKeyChange(physical, newKeys.value(added.tempKey, added.tempKey), viewRow[size_t(physical)]);
    }
    for (auto it = changes.changed.cbegin(); keyAlias && it != changes.changed.cend(); ++it) {
        const int physical = changedRow.value(it.key(), -1);
        const std::optional<qint64> key = aliasKey(it.value());
        if (physical >= 0 && key)
            applyKeyChange(physical, *key, viewRow[size_t(physical)]);
    }

    m_changed.clear();
    m_deleted.clear();
    m_original.clear();
    m_addedCount = 0;
    notePendingChanged(true);
}

// ---- rows that arrive whole

// A row whose every value is null or an empty text is what an insert nobody typed into leaves.
bool Dataset::rowHasValue(const RowValues &row)
{
    return std::any_of(row.cbegin(), row.cend(),
                       [](const QVariant &value) { return !isNullValue(value) && !value.toString().isEmpty(); });
}

int Dataset::addRows(QList<RowValues> rows, int beforeRow, LockWait wait)
{
    requireOpen();
    checkBrowseMode();
    prepareNewRows(rows);
    return addRows(RowColumns::fromRows(m_fields, rows), beforeRow, wait);
}

void Dataset::prepareNewRows(QList<RowValues> &rows) const
{
    requireOpen();
    const int fieldCount = int(m_fields.size());
    const std::vector<FieldConversion> conversions(m_fields.cbegin(), m_fields.cend());
    for (RowValues &row : rows) {
        if (row.size() != fieldCount)
            throw Error(QStringLiteral("新行有 %1 个值，表“%2”有 %3 个字段")
                            .arg(row.size())
                            .arg(tableName())
                            .arg(fieldCount));
        for (int field = 0; field < fieldCount; ++field) {
            QVariant &value = row[field];
            if (field == m_rowKeyField)
                value = QVariant();
            else if (!isNullValue(value))
                value = conversions[size_t(field)].fromVariant(value);
        }
    }
    rows.removeIf([](const RowValues &row) { return !rowHasValue(row); });
}

void Dataset::requireWidthOf(const RowColumns &rows) const
{
    requireOpen();
    if (rows.fieldCount() != m_fields.size())
        throw Error(QStringLiteral("新行有 %1 个值，表“%2”有 %3 个字段")
                        .arg(rows.fieldCount())
                        .arg(tableName())
                        .arg(m_fields.size()));
}

void Dataset::prepareNewRows(RowColumns &rows) const
{
    requireWidthOf(rows);
    std::vector<int> kept;
    kept.reserve(size_t(rows.rowCount()));
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (m_rowKeyField >= 0)
            rows.set(row, m_rowKeyField, QVariant());
        if (rows.rowHasValue(row))
            kept.push_back(row);
    }
    if (int(kept.size()) != rows.rowCount())
        rows.keepRows(kept);
}

int Dataset::addRows(RowColumns rows, int beforeRow, LockWait wait)
{
    requireWidthOf(rows);
    checkBrowseMode();
    const std::vector<int> &rowsInView = view();
    if (beforeRow < -1 || beforeRow > int(rowsInView.size()))
        throw Error(QStringLiteral("第 %1 行不在表中").arg(beforeRow + 1));
    const int beforePhysical =
        beforeRow >= 0 && beforeRow < int(rowsInView.size()) ? rowsInView[size_t(beforeRow)] : -1;
    const int count = rows.rowCount();
    if (count == 0) {
        applyUpdates(wait);
        return 0;
    }

    const BatchGuard batch(*this);
    batching(); // rows come in, written or not: the batch sends its signals
    std::vector<qint64> keys(static_cast<size_t>(count));
    for (qint64 &key : keys)
        key = m_nextTempKey--;
    const bool hadPending = hasPendingChanges();
    // Rows added earlier and not written (a failed write) stand somewhere among the rows: the store
    // learns the order of all added rows from the dataset, so these rows join them there. Held writes
    // leave them so for the write to come.
    if (m_addedCount > 0 || writesHeld()) {
        m_current = placeRows(std::move(rows), keys, beforePhysical, true) + count - 1;
        notePendingChanged(hadPending);
        applyUpdates(wait);
        return count;
    }

    ChangeSet changes = pendingChanges();
    const qint64 beforeKey = beforePhysical >= 0 ? m_contents.keys[size_t(beforePhysical)] : -1;
    const auto columns = std::make_shared<RowColumns>(std::move(rows));
    changes.addedColumns = std::shared_ptr<const std::vector<DatasetColumn>>(columns, &columns->columns());
    changes.added.resize(count);
    for (int i = 0; i < count; ++i) {
        ChangeSet::AddedRow &added = changes.added[i];
        added.tempKey = keys[size_t(i)];
        added.beforeKey = beforeKey;
        added.columnRow = i;
    }
    QHash<qint64, qint64> newKeys;
    m_store->setLockWait(wait);
    try {
        newKeys = m_store->applyChanges(changes);
    } catch (...) {
        m_store->setLockWait(LockWait::Patient);
        m_current = placeRows(std::move(*columns), keys, beforePhysical, true) + count - 1;
        notePendingChanged(hadPending);
        throw;
    }
    m_store->setLockWait(LockWait::Patient);
    for (qint64 &key : keys)
        key = newKeys.value(key, key);
    // The rows written before are settled first; the new rows then come in with their real keys.
    changes.added.clear();
    finishApply(changes, newKeys);
    m_current = placeRows(std::move(*columns), keys, beforePhysical, false) + count - 1;
    compactIfWorthIt();
    return count;
}

int Dataset::placeRows(RowColumns &&rows, const std::vector<qint64> &keys, int beforePhysical, bool pending)
{
    const int count = rows.rowCount();
    const int first = int(m_contents.keys.size());
    const int fieldCount = int(m_fields.size());
    // Column by column, each appended whole; the row key takes the keys the store gave.
    const int keyField = pending ? -1 : m_rowKeyField;
    for (int field = 0; field < fieldCount; ++field) {
        DatasetColumn &column = m_contents.columns[size_t(field)];
        if (field != keyField) {
            column.appendFrom(std::move(rows.columns()[size_t(field)]));
            continue;
        }
        column.reserve(first + count);
        for (qint64 key : keys)
            column.append(QVariant(qlonglong(key)));
    }
    m_contents.keys.insert(m_contents.keys.end(), keys.begin(), keys.end());
    m_contents.flags.insert(m_contents.flags.end(), size_t(count), pending ? quint8(PendingAdd) : quint8(0));
    if (pending)
        m_addedCount += count;
    std::vector<int> physical(static_cast<size_t>(count));
    std::iota(physical.begin(), physical.end(), first);
    // The rows stand in every layer of the view, before the row named or at the end.
    for (std::vector<int> *layer : {&m_contents.order, m_filterActive ? &m_filteredRows : nullptr,
                                    m_searchActive ? &m_searchRows : nullptr}) {
        if (!layer)
            continue;
        auto at = layer->end();
        if (beforePhysical >= 0)
            at = std::find(layer->begin(), layer->end(), beforePhysical);
        layer->insert(at, physical.begin(), physical.end());
    }
    return viewRowOfPhysical(first);
}

void Dataset::compactIfWorthIt()
{
    // Removed rows keep their storage until they are a quarter of it, so a delete stays cheap.
    const int live = int(m_contents.order.size());
    if (m_state != State::Browse || m_removedRows < 1024 || m_removedRows < live / 4)
        return;
    std::vector<int> newIndex(m_contents.keys.size(), -1);
    for (int i = 0; i < live; ++i)
        newIndex[size_t(m_contents.order[size_t(i)])] = i;
    for (DatasetColumn &column : m_contents.columns)
        column.compact(m_contents.order);
    std::vector<qint64> keys;
    std::vector<quint8> flags;
    keys.reserve(size_t(live));
    flags.reserve(size_t(live));
    for (int physical : m_contents.order) {
        keys.push_back(m_contents.keys[size_t(physical)]);
        flags.push_back(m_contents.flags[size_t(physical)]);
    }
    m_contents.keys = std::move(keys);
    m_contents.flags = std::move(flags);
    for (int &physical : m_filteredRows)
        physical = newIndex[size_t(physical)];
    for (int &physical : m_searchRows)
        physical = newIndex[size_t(physical)];
    std::iota(m_contents.order.begin(), m_contents.order.end(), 0);
    m_removedRows = 0;
}

} // namespace vellora
