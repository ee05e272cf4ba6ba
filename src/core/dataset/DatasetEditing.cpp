// The dataset's editing: edit, post and cancel, inserting and deleting rows, rows leaving the view, new keys.
#include "dataset/Dataset.h"

#include "common/Error.h"
#include "values/DatasetConversion.h"
#include "dataset/DatasetInternal.h"

#include <algorithm>

namespace vellora {

using detail::isNullValue;

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNullValue(a) || isNullValue(b))
        return isNullValue(a) == isNullValue(b);
    return a.typeId() == b.typeId() && a == b;
}

// Above this many separate stretches of removed rows, one reset is cheaper for a view than a signal
// per stretch, each of which moves the rest of the row list.
constexpr size_t kMaxRemovalSignals = 32;

} // namespace

// ---- editing

void Dataset::checkBrowseMode()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

void Dataset::edit()
{
    requireOpen();
    if (m_state != State::Browse)
        return;
    m_editRow = currentPhysicalRow();
    m_editOriginal = physicalRowValues(m_editRow);
    setState(State::Edit);
}

void Dataset::setValue(int field, const QVariant &value)
{
    requireOpen();
    requireField(field);
    if (field == m_rowKeyField)
        throw Error(QStringLiteral("字段“%1”是行标识，不能修改").arg(m_fields[field].name));
    const QVariant converted = fieldValueFromVariant(m_fields[field], value);
    setCell(field, converted);
}

void Dataset::setValue(const QString &fieldName, const QVariant &value)
{
    setValue(requireField(fieldName), value);
}

void Dataset::setText(int field, const QString &text)
{
    requireOpen();
    requireField(field);
    if (field == m_rowKeyField)
        throw Error(QStringLiteral("字段“%1”是行标识，不能修改").arg(m_fields[field].name));
    // The text a cell shows may stand for more than it says (a double shows 15 digits): handing the
    // same text back, as an editor closed without typing does, leaves the value as it is.
    if (m_current >= 0 && text == this->text(m_current, field))
        return;
    const QVariant converted = fieldValueFromText(m_fields[field], text);
    setCell(field, converted);
}

void Dataset::setText(const QString &fieldName, const QString &text)
{
    setText(requireField(fieldName), text);
}

void Dataset::setCell(int field, const QVariant &converted)
{
    if (m_state == State::Browse)
        edit();
    if (m_state == State::Insert && !m_insertTouched) {
        // An editor that closes over the new row without anything typed hands back an empty text:
        // that gives the row no value.
        const QVariant current = m_contents.columns[size_t(field)].value(m_editRow);
        const bool emptyOverNull =
            isNullValue(current) && (isNullValue(converted) || converted.toString().isEmpty());
        m_insertTouched = !emptyOverNull && !sameValue(converted, current);
    }
    m_contents.columns[size_t(field)].set(m_editRow, converted);
    if (!batching())
        emit valueChanged(m_current, field);
}

int Dataset::setValues(int field, const QList<QPair<int, QVariant>> &rowValues)
{
    requireOpen();
    requireField(field);
    if (field == m_rowKeyField)
        throw Error(QStringLiteral("字段“%1”是行标识，不能修改").arg(m_fields[field].name));
    checkBrowseMode();

    // Every row and value is checked, and the rows that change found, before the first cell changes.
    const FieldConversion conversion(std::as_const(m_fields)[field]);
    const DatasetColumn &column = m_contents.columns[size_t(field)];
    struct Cell
    {
        int physical;
        QVariant value;
    };
    std::vector<Cell> cells;
    cells.reserve(size_t(rowValues.size()));
    std::vector<int> cellOf(m_contents.keys.size(), -1); // physical row -> its cell
    for (const QPair<int, QVariant> &rowValue : rowValues) {
        const int physical = physicalRow(rowValue.first);
        QVariant converted = conversion.fromVariant(rowValue.second);
        int &cell = cellOf[size_t(physical)];
        if (cell >= 0) { // the last value for a row wins, as a second setValue would
            cells[size_t(cell)].value = std::move(converted);
            continue;
        }
        cell = int(cells.size());
        cells.push_back({physical, std::move(converted)});
    }
    std::erase_if(cells,
                  [&](const Cell &cell) { return sameValue(column.value(cell.physical), cell.value); });
    if (cells.empty())
        return 0;

    const bool hadPending = hasPendingChanges();
    std::vector<std::pair<int, qint64>> newKeys; // physical row -> key the store gave it
    PackedRowWriter writer;
    if (writesAtOnce()) {
        // One change for every stored row; a row that still waits from a failed deferred apply is
        // written whole with it.
        ChangeSet change;
        for (const Cell &cell : cells) {
            if (m_contents.flags[size_t(cell.physical)] & PendingAdd)
                continue;
            const qint64 key = m_contents.keys[size_t(cell.physical)];
            QHash<int, QVariant> merged = m_changed.row(key);
            merged.insert(field, cell.value);
            if (m_original.contains(key))
                change.original.insertPacked(key, m_original.packed(key));
            else
                change.original.insertPacked(key, packedRow(cell.physical, writer));
            if (const std::optional<qint64> newKey = aliasKey(merged))
                newKeys.emplace_back(cell.physical, *newKey);
            change.changed.insert(key, std::move(merged));
        }
        if (!change.isEmpty())
            m_store->applyChanges(change); // on failure every row stays as it was
        for (auto it = change.changed.cbegin(); it != change.changed.cend(); ++it) {
            m_changed.remove(it.key());
            m_original.remove(it.key());
        }
    } else {
        m_original.reserve(m_original.size() + qsizetype(cells.size()));
        m_changed.reserve(m_changed.size() + qsizetype(cells.size()));
        for (const Cell &cell : cells) {
            if (m_contents.flags[size_t(cell.physical)] & PendingAdd)
                continue;
            const qint64 key = m_contents.keys[size_t(cell.physical)];
            if (!m_original.contains(key))
                m_original.insertPacked(key, packedRow(cell.physical, writer));
            m_changed.set(key, field, cell.value);
        }
    }

    const BatchGuard batch(*this);
    batching(); // the rows below change: the batch sends its signals
    DatasetColumn &target = m_contents.columns[size_t(field)];
    for (const Cell &cell : cells)
        target.set(cell.physical, cell.value);
    for (const auto &[physical, key] : newKeys)
        applyKeyChange(physical, key, -1);
    notePendingChanged(hadPending);
    return int(cells.size());
}

qint64 Dataset::storedKeyAfter(int physical) const
{
    const std::vector<int> &order = m_contents.order;
    auto at = std::find(order.begin(), order.end(), physical);
    for (++at; at < order.end(); ++at) {
        if (!(m_contents.flags[size_t(*at)] & PendingAdd))
            return m_contents.keys[size_t(*at)];
    }
    return -1;
}

// Every change below finishes the dataset's own bookkeeping before it sends a signal, so that a
// listener that reacts by moving the cursor or editing finds the dataset in a settled state.
void Dataset::post()
{
    requireOpen();
    if (m_state == State::Browse)
        return;
    if (m_state == State::Insert && !m_insertTouched) {
        cancel(); // an empty row nobody typed into is not saved as an all-empty record
        return;
    }
    const int row = m_editRow;
    const qint64 key = m_contents.keys[size_t(row)];
    const bool hadPending = hasPendingChanges();
    std::optional<qint64> newKey;
    if (m_state == State::Edit) {
        QHash<int, QVariant> changes;
        for (int i = 0; i < m_fields.size(); ++i) {
            const QVariant now = m_contents.columns[size_t(i)].value(row);
            if (i != m_rowKeyField && !sameValue(now, m_editOriginal[i]))
                changes.insert(i, now);
        }
        if (!changes.isEmpty()) {
            if (writesAtOnce() && !(m_contents.flags[size_t(row)] & PendingAdd)) {
                // A row that still waits from a failed deferred apply is written whole with this edit.
                QHash<int, QVariant> merged = m_changed.row(key);
                for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                    merged.insert(it.key(), it.value());
                ChangeSet change;
                change.changed.insert(key, merged);
                change.original.insert(key, m_original.value(key, m_editOriginal));
                m_store->applyChanges(change); // on failure the edit stays open
                m_changed.remove(key);
                m_original.remove(key);
                newKey = aliasKey(merged);
            } else if (!(m_contents.flags[size_t(row)] & PendingAdd)) {
                keepOriginal(key, m_editOriginal);
                for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                    m_changed.set(key, it.key(), it.value());
            }
        }
    } else if (writesAtOnce()) {
        ChangeSet change;
        ChangeSet::AddedRow added;
        added.tempKey = key;
        added.beforeKey = storedKeyAfter(row);
        added.values = physicalRowValues(row);
        change.added.append(added);
        const QHash<qint64, qint64> keys = m_store->applyChanges(change); // on failure still inserting
        newKey = keys.value(key, key);
    } else {
        m_contents.flags[size_t(row)] |= PendingAdd;
        ++m_addedCount;
    }
    m_editRow = -1;
    m_editOriginal.clear();
    m_insertTouched = false;
    m_currentBeforeInsert = -1;
    m_state = State::Browse;
    if (newKey)
        applyKeyChange(row, *newKey, m_current);
    if (!batching())
        emit stateChanged(m_state);
    notePendingChanged(hadPending);
}

void Dataset::cancel()
{
    requireOpen();
    if (m_state == State::Browse)
        return;
    const State was = m_state;
    const int row = m_editRow;
    const RowValues original = std::move(m_editOriginal);
    const int restore = m_currentBeforeInsert;
    m_editRow = -1;
    m_editOriginal.clear();
    m_insertTouched = false;
    m_currentBeforeInsert = -1;
    m_state = State::Browse;
    if (was == State::Edit) {
        for (int i = 0; i < m_fields.size(); ++i) {
            DatasetColumn &column = m_contents.columns[size_t(i)];
            if (sameValue(column.value(row), original[i]))
                continue;
            column.set(row, original[i]);
            if (!batching())
                emit valueChanged(m_current, i);
        }
    } else { // the inserted row goes, and the row current before it is current again
        const std::vector<int> dropped{row};
        removeFromView(dropped, viewRowOfPhysical(restore) >= 0 ? restore : survivorOf(dropped));
        if (!batching())
            emit currentChanged(m_current);
    }
    if (!batching())
        emit stateChanged(m_state);
}

void Dataset::append()
{
    beginInsertRow(false);
}

void Dataset::insert()
{
    beginInsertRow(true);
}

void Dataset::beginInsertRow(bool before)
{
    requireOpen();
    checkBrowseMode();
    const std::vector<int> &rows = view();
    const int previous = m_current >= 0 ? rows[size_t(m_current)] : -1;
    int viewPosition = int(rows.size());
    auto orderPosition = m_contents.order.end();
    if (before && previous >= 0) {
        viewPosition = m_current;
        orderPosition = std::find(m_contents.order.begin(), m_contents.order.end(), previous);
    }

    if (!batching())
        emit rowsAboutToBeInserted(viewPosition, viewPosition);
    const int physical = int(m_contents.keys.size());
    for (DatasetColumn &column : m_contents.columns)
        column.append(QVariant());
    m_contents.keys.push_back(m_nextTempKey--);
    m_contents.flags.push_back(0);
    m_contents.order.insert(orderPosition, physical);
    // The new row stands in every layer of the view, before the row that was current or at the end.
    for (std::vector<int> *layer :
         {m_filterActive ? &m_filteredRows : nullptr, m_searchActive ? &m_searchRows : nullptr}) {
        if (!layer)
            continue;
        auto at = layer->end();
        if (before && previous >= 0)
            at = std::find(layer->begin(), layer->end(), previous);
        layer->insert(at, physical);
    }
    m_editRow = physical;
    m_editOriginal = RowValues(m_fields.size());
    m_insertTouched = false;
    m_currentBeforeInsert = previous;
    m_current = viewPosition;
    m_state = State::Insert;
    if (!batching()) {
        emit rowsInserted(viewPosition, viewPosition);
        emit currentChanged(m_current);
        emit stateChanged(m_state);
    }
}

void Dataset::deleteCurrent()
{
    requireOpen();
    if (m_state == State::Insert) { // deleting a row not yet posted only drops it
        cancel();
        return;
    }
    cancel();
    if (m_current >= 0)
        deleteRows({m_current});
}

void Dataset::deleteRows(const QList<int> &rows)
{
    requireOpen();
    if (rows.isEmpty())
        return;
    std::vector<int> doomed;
    doomed.reserve(size_t(rows.size()));
    for (int row : rows)
        doomed.push_back(physicalRow(row));
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());

    // An open edit: a doomed row loses it (a row being inserted is simply dropped); another is posted.
    if (m_state != State::Browse) {
        const int editRow = m_editRow;
        if (std::binary_search(doomed.begin(), doomed.end(), editRow)) {
            const bool inserting = m_state == State::Insert;
            cancel();
            if (inserting)
                doomed.erase(std::lower_bound(doomed.begin(), doomed.end(), editRow));
        } else {
            post();
        }
    }
    if (doomed.empty())
        return;

    PackedRowWriter writer;
    QVector<qint64> storedKeys;
    for (int physical : doomed) {
        if (!(m_contents.flags[size_t(physical)] & PendingAdd))
            storedKeys.append(m_contents.keys[size_t(physical)]);
    }
    const bool before = hasPendingChanges();
    if (writesAtOnce()) {
        if (!storedKeys.isEmpty()) {
            ChangeSet change;
            change.deleted = storedKeys;
            for (int physical : doomed) {
                const qint64 key = m_contents.keys[size_t(physical)];
                if (m_contents.flags[size_t(physical)] & PendingAdd)
                    continue;
                change.original.insertPacked(key, m_original.contains(key) ? m_original.packed(key)
                                                                           : packedRow(physical, writer));
            }
            m_store->applyChanges(change); // on failure every row stays
            for (qint64 key : storedKeys) {
                m_changed.remove(key);
                m_original.remove(key);
            }
        }
        // Rows still waiting to be added (a failed deferred apply) are only dropped.
        for (int physical : doomed) {
            if (m_contents.flags[size_t(physical)] & PendingAdd)
                --m_addedCount;
        }
    } else {
        for (int physical : doomed) {
            const qint64 key = m_contents.keys[size_t(physical)];
            if (!(m_contents.flags[size_t(physical)] & PendingAdd) && !m_original.contains(key))
                m_original.insertPacked(key, packedRow(physical, writer));
        }
        for (int physical : doomed) {
            if (m_contents.flags[size_t(physical)] & PendingAdd)
                --m_addedCount;
        }
        for (qint64 key : storedKeys) {
            m_changed.remove(key);
            m_deleted.append(key);
        }
    }

    removeFromView(doomed, survivorOf(doomed));
    if (!batching())
        emit currentChanged(m_current);
    notePendingChanged(before);
    compactIfWorthIt();
}

// The row to be current once `doomed` (sorted physical rows) are gone: the current row when it
// stays, else the next row that stays, else the one before; -1 when none stays.
int Dataset::survivorOf(const std::vector<int> &doomed) const
{
    const std::vector<int> &rows = view();
    auto stays = [&doomed](int physical) {
        return !std::binary_search(doomed.begin(), doomed.end(), physical);
    };
    for (int i = std::max(m_current, 0); i < int(rows.size()); ++i) {
        if (stays(rows[size_t(i)]))
            return rows[size_t(i)];
    }
    for (int i = std::min(m_current, int(rows.size())) - 1; i >= 0; --i) {
        if (stays(rows[size_t(i)]))
            return rows[size_t(i)];
    }
    return -1;
}

// Takes the rows out of the order and the view and marks them removed. The current row becomes
// `survivor` before each signal that tells of rows gone; the caller sends currentChanged.
void Dataset::removeFromView(const std::vector<int> &physicalRows, int survivor)
{
    std::vector<bool> doomed(m_contents.keys.size(), false);
    for (int physical : physicalRows) {
        doomed[size_t(physical)] = true;
        m_contents.flags[size_t(physical)] |= Removed;
    }
    m_removedRows += int(physicalRows.size());
    auto isDoomed = [&doomed](int physical) { return doomed[size_t(physical)]; };

    // Stretches of neighbouring view rows, so that a view hears of each stretch once.
    std::vector<std::pair<int, int>> stretches;
    const std::vector<int> &rows = view();
    for (int i = 0; i < int(rows.size()); ++i) {
        if (!isDoomed(rows[size_t(i)]))
            continue;
        if (!stretches.empty() && stretches.back().second == i - 1)
            stretches.back().second = i;
        else
            stretches.emplace_back(i, i);
    }

    std::vector<int> &viewRows = m_searchActive   ? m_searchRows
                                 : m_filterActive ? m_filteredRows
                                                  : m_contents.order;
    // The layers under the view lose the rows too, before the last signal goes out.
    auto eraseUnderView = [&] {
        for (std::vector<int> *layer : {&m_contents.order, &m_filteredRows, &m_searchRows}) {
            if (layer != &viewRows)
                std::erase_if(*layer, isDoomed);
        }
    };
    if (stretches.empty())
        eraseUnderView();
    if (stretches.size() <= kMaxRemovalSignals) {
        for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
            if (!batching())
                emit rowsAboutToBeRemoved(it->first, it->second);
            viewRows.erase(viewRows.begin() + it->first, viewRows.begin() + it->second + 1);
            if (it + 1 == stretches.rend())
                eraseUnderView();
            m_current = viewRowOfPhysical(survivor);
            if (!batching())
                emit rowsRemoved(it->first, it->second);
        }
    } else {
        if (!batching())
            emit aboutToReset();
        std::erase_if(viewRows, isDoomed);
        eraseUnderView();
        m_current = viewRowOfPhysical(survivor);
        if (!batching())
            emit reset();
    }
}

// `viewRow` is where the row stands in the view (-1: not in view), for the signal.
void Dataset::applyKeyChange(int physical, qint64 key, int viewRow)
{
    m_contents.keys[size_t(physical)] = key;
    if (m_rowKeyField < 0)
        return;
    m_contents.columns[size_t(m_rowKeyField)].set(physical, QVariant(qlonglong(key)));
    if (viewRow >= 0 && !batching())
        emit valueChanged(viewRow, m_rowKeyField);
}

// A new value in a key-alias column (an SQLite INTEGER PRIMARY KEY) is the row's new key.
std::optional<qint64> Dataset::aliasKey(const QHash<int, QVariant> &changes) const
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (m_fields[it.key()].isKeyAlias && !isNullValue(it.value()))
            return it.value().toLongLong();
    }
    return std::nullopt;
}

} // namespace vellora
