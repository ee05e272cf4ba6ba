// One open table: its fields, its rows in column storage, a cursor, editing, a filter and the changes
// that wait to be written to the table's store.
#include "dataset/Dataset.h"

#include "common/Error.h"
#include "common/ErrorClassifier.h"
#include "journal/ChangeJournal.h"
#include "values/DatasetConversion.h"
#include "dataset/RowSearch.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <QScopeGuard>

namespace vellora {

namespace {

bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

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

// How the filter reads a row: straight from the columns, by physical row.
class Dataset::RowSource final : public FilterRowSource
{
public:
    explicit RowSource(const std::vector<DatasetColumn> &columns) : m_columns(columns) {}

    bool isNull(int row, int field) const override { return m_columns[size_t(field)].isNull(row); }
    bool integerAt(int row, int field, qint64 &value) const override
    {
        return m_columns[size_t(field)].integerAt(row, value);
    }
    bool numberAt(int row, int field, double &value) const override
    {
        return m_columns[size_t(field)].numberAt(row, value);
    }
    bool textAt(int row, int field, QStringView &value, QString &scratch) const override
    {
        return m_columns[size_t(field)].textAt(row, value, scratch);
    }

private:
    const std::vector<DatasetColumn> &m_columns;
};

Dataset::BatchGuard::BatchGuard(Dataset &dataset) : m_dataset(dataset)
{
    ++m_dataset.m_batchDepth;
}

Dataset::BatchGuard::~BatchGuard()
{
    m_dataset.endBatch();
}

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

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() = default;

// ---- signals held back in a batch

bool Dataset::batching()
{
    if (m_batchDepth == 0)
        return false;
    if (!m_batchDirty) {
        m_batchDirty = true;
        emit aboutToReset();
    }
    return true;
}

void Dataset::endBatch()
{
    if (--m_batchDepth > 0 || !m_batchDirty)
        return;
    m_batchDirty = false;
    emit reset();
    emit currentChanged(m_current);
    emit stateChanged(m_state);
    emit pendingChangesChanged(hasPendingChanges());
}

void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (!batching())
        emit stateChanged(state);
}

void Dataset::setCurrent(int row)
{
    m_current = row;
    if (!batching())
        emit currentChanged(row);
}

void Dataset::notePendingChanged(bool before)
{
    const bool now = hasPendingChanges();
    if (now != before && !batching())
        emit pendingChangesChanged(now);
}

// ---- opening

int Dataset::rowKeyFieldOf(const FieldList &fields)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].isRowKey)
            return i;
    }
    return -1;
}

// Reads the rows into new storage; the dataset's own rows stay as they are until it takes them.
Dataset::Contents Dataset::load(TableStore &store, const FieldList &fields, const ProgressCallback &progress)
{
    Contents contents;
    const int count = int(fields.size());
    contents.columns.reserve(size_t(count));
    for (const FieldDef &field : fields)
        contents.columns.emplace_back(field.type);
    // Room for the rows the store announces, and some more, so that the first rows a user adds do
    // not move every column at once.
    const qint64 expected = store.rowCountHint();
    if (expected > 0 && expected < std::numeric_limits<int>::max() / 2) {
        const int room = int(expected + expected / 16 + 64);
        for (DatasetColumn &column : contents.columns)
            column.reserve(room);
        contents.keys.reserve(size_t(room));
    }
    const int keyField = rowKeyFieldOf(fields);
    store.loadAll(
        [&](qint64 key, RowValues &&values) {
            if (values.size() != count)
                throw Error(QStringLiteral("读取表“%1”时出错：一行有 %2 个值，而表有 %3 个字段")
                                .arg(store.tableName())
                                .arg(values.size())
                                .arg(count));
            for (int i = 0; i < count; ++i) {
                if (i == keyField)
                    contents.columns[size_t(i)].append(QVariant(qlonglong(key)));
                else
                    contents.columns[size_t(i)].append(values[i]);
            }
            contents.keys.push_back(key);
        },
        progress);
    contents.flags.assign(contents.keys.size(), 0);
    contents.order.resize(contents.keys.size());
    std::iota(contents.order.begin(), contents.order.end(), 0);
    return contents;
}

void Dataset::open(std::unique_ptr<TableStore> store, const ProgressCallback &progress)
{
    if (!store)
        throw Error(QStringLiteral("没有可打开的表"));
    close();
    // While the rows load (the progress callback may let the window repaint) the dataset is closed.
    FieldList fields = store->fields();
    Contents contents = load(*store, fields, progress);

    if (!batching())
        emit aboutToReset();
    m_store = std::move(store);
    m_fields = std::move(fields);
    m_rowKeyField = rowKeyFieldOf(m_fields);
    m_fieldByName.clear();
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString key = m_fields[i].name.toLower();
        if (!m_fieldByName.contains(key))
            m_fieldByName.insert(key, i);
    }
    m_contents = std::move(contents);
    m_removedRows = 0;
    m_filtered = false; // a table opens unfiltered; the filter text waits for the next setFiltered
    m_filterActive = false;
    m_filter = FilterExpression();
    m_filteredRows.clear();
    resetSearch();
    m_state = State::Browse;
    m_current = m_contents.order.empty() ? -1 : 0;
    if (!batching()) {
        emit reset();
        emit currentChanged(m_current);
        emit stateChanged(m_state);
    }
    emit activeChanged(true);
}

void Dataset::close()
{
    if (!isOpen())
        return;
    const bool hadPending = hasPendingChanges();
    if (!batching())
        emit aboutToReset();
    m_store.reset();
    m_fields.clear();
    m_fieldByName.clear();
    m_rowKeyField = -1;
    m_contents = Contents();
    m_removedRows = 0;
    m_editRow = -1;
    m_editOriginal.clear();
    m_currentBeforeInsert = -1;
    m_changed.clear();
    m_deleted.clear();
    m_original.clear();
    m_addedCount = 0;
    m_insertTouched = false;
    m_filterActive = false;
    m_filter = FilterExpression();
    m_filteredRows.clear();
    resetSearch();
    m_state = State::Inactive;
    m_current = -1;
    if (!batching()) {
        emit reset();
        emit currentChanged(-1);
        emit stateChanged(m_state);
        if (hadPending)
            emit pendingChangesChanged(false);
    }
    emit activeChanged(false);
}

void Dataset::reload(const ProgressCallback &progress)
{
    requireOpen();
    checkBrowseMode();
    if (hasPendingChanges())
        throw Error(QStringLiteral("表“%1”还有未保存的修改，请先保存或放弃后再刷新").arg(tableName()));
    Contents contents = load(*m_store, m_fields, progress);
    takeContents(std::move(contents), currentKey());
}

void Dataset::cancelUpdates(const ProgressCallback &progress)
{
    requireOpen();
    cancel();
    Contents contents = load(*m_store, m_fields, progress); // a failed read keeps the edits pending
    takeContents(std::move(contents), currentKey());
}

std::optional<qint64> Dataset::currentKey() const
{
    if (m_current < 0)
        return std::nullopt;
    return m_contents.keys[size_t(view()[size_t(m_current)])];
}

// Puts freshly read rows in place of the old ones, keeping the current row by its key.
void Dataset::takeContents(Contents &&contents, std::optional<qint64> keepKey)
{
    const bool hadPending = hasPendingChanges();
    if (!batching())
        emit aboutToReset();
    m_contents = std::move(contents);
    m_removedRows = 0;
    m_changed.clear();
    m_deleted.clear();
    m_original.clear();
    m_addedCount = 0;
    rebuildFilteredRows();
    m_current = -1;
    if (keepKey) {
        const std::vector<int> &rows = view();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (m_contents.keys[size_t(rows[i])] == *keepKey) {
                m_current = int(i);
                break;
            }
        }
    }
    if (m_current < 0 && !view().empty())
        m_current = 0;
    if (!batching()) {
        emit reset();
        emit currentChanged(m_current);
    }
    notePendingChanged(hadPending);
}

QString Dataset::tableName() const
{
    requireOpen();
    return m_store->tableName();
}

// ---- fields

void Dataset::requireOpen() const
{
    if (!isOpen())
        throw Error(kClosedDatasetMessage);
}

void Dataset::requireField(int field) const
{
    requireOpen();
    if (field < 0 || field >= m_fields.size())
        throw Error(QStringLiteral("表“%1”没有第 %2 个字段").arg(m_store->tableName()).arg(field + 1));
}

int Dataset::fieldIndex(const QString &name) const
{
    return m_fieldByName.value(name.toLower(), -1);
}

int Dataset::requireField(const QString &name) const
{
    requireOpen();
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("表“%1”中没有字段“%2”").arg(m_store->tableName(), name));
    return index;
}

// ---- cursor

int Dataset::recordCount() const
{
    requireOpen();
    return int(view().size());
}

int Dataset::currentRow() const
{
    requireOpen();
    return m_current;
}

int Dataset::recNo() const
{
    requireOpen();
    return m_current + 1;
}

bool Dataset::setCurrentRow(int row)
{
    requireOpen();
    if (row < 0 || row >= int(view().size()))
        return false;
    if (row == m_current)
        return true;
    // Posting may take back an inserted row nobody typed into, which moves the rows after it: the
    // target is the row that stood there when the move was asked for.
    const int target = view()[size_t(row)];
    const size_t rowsBefore = view().size();
    checkBrowseMode();
    if (view().size() != rowsBefore) {
        const int now = viewRowOfPhysical(target);
        row = now >= 0 ? now : std::min(row, int(view().size()) - 1);
    }
    setCurrent(row);
    return true;
}

bool Dataset::setRecNo(int recNo)
{
    return setCurrentRow(recNo - 1);
}

// First and last post an open edit even when they stay on its row, so that an inserted row nobody
// typed into is taken back before they choose their row.
bool Dataset::first()
{
    requireOpen();
    checkBrowseMode();
    return setCurrentRow(0);
}

bool Dataset::last()
{
    requireOpen();
    checkBrowseMode();
    return setCurrentRow(recordCount() - 1);
}

// At the end of the view next and prior still post, as a move would: an appended row nobody typed
// into goes, a row with values is kept.
bool Dataset::next()
{
    requireOpen();
    if (m_current + 1 < int(view().size()))
        return setCurrentRow(m_current + 1);
    checkBrowseMode();
    return false;
}

bool Dataset::prior()
{
    requireOpen();
    if (m_current > 0)
        return setCurrentRow(m_current - 1);
    checkBrowseMode();
    return false;
}

bool Dataset::atFirst() const
{
    requireOpen();
    return m_current <= 0;
}

bool Dataset::atLast() const
{
    requireOpen();
    return m_current < 0 || m_current == int(view().size()) - 1;
}

// ---- values

int Dataset::physicalRow(int row) const
{
    requireOpen();
    const std::vector<int> &rows = view();
    if (row < 0 || row >= int(rows.size()))
        throw Error(QStringLiteral("表“%1”没有第 %2 行").arg(m_store->tableName()).arg(row + 1));
    return rows[size_t(row)];
}

int Dataset::currentPhysicalRow() const
{
    requireOpen();
    if (m_current < 0)
        throw Error(QStringLiteral("表“%1”没有当前记录").arg(m_store->tableName()));
    return view()[size_t(m_current)];
}

QVariant Dataset::value(int row, int field) const
{
    const int physical = physicalRow(row);
    requireField(field);
    return m_contents.columns[size_t(field)].value(physical);
}

QVariant Dataset::value(int field) const
{
    const int physical = currentPhysicalRow();
    requireField(field);
    return m_contents.columns[size_t(field)].value(physical);
}

QVariant Dataset::value(const QString &fieldName) const
{
    return value(requireField(fieldName));
}

QString Dataset::text(int row, int field) const
{
    return fieldValueText(value(row, field));
}

bool Dataset::wholeNumberAt(int row, int field, qint64 &value) const
{
    const int physical = physicalRow(row);
    requireField(field);
    return m_contents.columns[size_t(field)].wholeNumberAt(physical, value);
}

bool Dataset::isNull(int row, int field) const
{
    const int physical = physicalRow(row);
    requireField(field);
    return m_contents.columns[size_t(field)].isNull(physical);
}

RowValues Dataset::physicalRowValues(int physical) const
{
    RowValues values;
    rowValuesOf(m_contents.columns, physical, values);
    return values;
}

QByteArray Dataset::packedRow(int physical, PackedRowWriter &writer) const
{
    writer.begin(qsizetype(m_contents.columns.size()));
    for (const DatasetColumn &column : m_contents.columns)
        column.packInto(physical, writer);
    return writer.finish();
}

RowValues Dataset::rowValues(int row) const
{
    return physicalRowValues(physicalRow(row));
}

qint64 Dataset::rowKey(int row) const
{
    return m_contents.keys[size_t(physicalRow(row))];
}

int Dataset::rowOfKey(qint64 key) const
{
    requireOpen();
    const std::vector<int> &rows = view();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (m_contents.keys[size_t(rows[i])] == key)
            return int(i);
    }
    return -1;
}

int Dataset::viewRowOfPhysical(int physical) const
{
    if (physical < 0)
        return -1;
    const std::vector<int> &rows = view();
    const auto found = std::find(rows.begin(), rows.end(), physical);
    return found == rows.end() ? -1 : int(found - rows.begin());
}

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

// ---- filter

void Dataset::setFilterText(const QString &text)
{
    setFilter(text, m_filtered);
}

void Dataset::setFiltered(bool on)
{
    setFilter(m_filterText, on);
}

void Dataset::setFilter(const QString &text, bool on)
{
    if (!isOpen()) {
        m_filterText = text;
        m_filtered = on;
        return;
    }
    // Parse before anything changes, so that a bad expression leaves the filter as it was.
    FilterExpression parsed = on ? FilterExpression::parse(text, m_fields) : FilterExpression();
    checkBrowseMode();
    const int currentPhysical = m_current >= 0 ? view()[size_t(m_current)] : -1;
    if (!batching())
        emit aboutToReset();
    m_filterText = text;
    m_filtered = on;
    m_filter = std::move(parsed);
    rebuildFilteredRows();
    m_current = viewRowOfPhysical(currentPhysical);
    if (m_current < 0 && !view().empty())
        m_current = 0;
    if (!batching()) {
        emit reset();
        emit currentChanged(m_current);
    }
}

void Dataset::rebuildFilteredRows()
{
    m_filteredRows.clear();
    m_filterActive = m_filtered && !m_filter.isEmpty();
    if (m_filterActive) {
        const RowSource source(m_contents.columns);
        for (int physical : m_contents.order) {
            if (m_filter.matches(source, physical))
                m_filteredRows.push_back(physical);
        }
    }
    rebuildSearchRows(false);
}

// ---- search

void Dataset::resetSearch()
{
    m_searchText.clear();
    m_searchFields.clear();
    m_searchActive = false;
    m_searchRows.clear();
}

void Dataset::setSearch(const QString &text, const QList<int> &fields)
{
    if (!isOpen()) {
        resetSearch(); // opening ends a search anyway
        return;
    }
    for (int field : fields)
        requireField(field);
    checkBrowseMode();
    // Rows outside the previous result only change through a reload or a new filter, and both search
    // again in full: so a longer text over the same fields needs to look only at the rows kept.
    const bool narrow = m_searchActive && !text.isEmpty() && fields == m_searchFields &&
                        text.contains(m_searchText, Qt::CaseInsensitive);
    const int currentPhysical = m_current >= 0 ? view()[size_t(m_current)] : -1;
    if (!batching())
        emit aboutToReset();
    m_searchText = text;
    m_searchFields = fields;
    rebuildSearchRows(narrow);
    m_current = viewRowOfPhysical(currentPhysical);
    if (m_current < 0 && !view().empty())
        m_current = 0;
    if (!batching()) {
        emit reset();
        emit currentChanged(m_current);
    }
}

void Dataset::rebuildSearchRows(bool narrow)
{
    m_searchActive = !m_searchText.isEmpty() && isOpen();
    if (!m_searchActive) {
        m_searchRows.clear();
        return;
    }
    const SearchNeedle needle(m_searchText);
    std::vector<std::pair<const DatasetColumn *, FieldType>> searched;
    for (int field : m_searchFields) {
        if (field < 0 || field >= m_fields.size())
            continue;
        const DatasetColumn &column = m_contents.columns[size_t(field)];
        if (needle.canMatch(column, m_fields[field].type))
            searched.emplace_back(&column, m_fields[field].type);
    }
    std::vector<int> kept;
    const std::vector<int> &candidates = narrow ? m_searchRows : filteredView();
    for (int physical : candidates) {
        for (const auto &[column, type] : searched) {
            if (needle.inCell(*column, type, physical)) {
                kept.push_back(physical);
                break;
            }
        }
    }
    m_searchRows = std::move(kept);
}

int Dataset::unfilteredCount() const
{
    requireOpen();
    return int(m_contents.order.size());
}

QVariant Dataset::unfilteredValue(int index, int field) const
{
    requireField(field);
    if (index < 0 || index >= int(m_contents.order.size()))
        throw Error(QStringLiteral("表“%1”没有第 %2 行").arg(m_store->tableName()).arg(index + 1));
    return m_contents.columns[size_t(field)].value(m_contents.order[size_t(index)]);
}

QString Dataset::unfilteredText(int index, int field) const
{
    return fieldValueText(unfilteredValue(index, field));
}

bool Dataset::unfilteredTextView(int index, int field, QStringView &view, QString &scratch) const
{
    requireField(field);
    if (index < 0 || index >= int(m_contents.order.size()))
        throw Error(QStringLiteral("表“%1”没有第 %2 行").arg(m_store->tableName()).arg(index + 1));
    const int physical = m_contents.order[size_t(index)];
    const DatasetColumn &column = m_contents.columns[size_t(field)];
    if (column.isNull(physical))
        return false;
    const FieldType type = m_fields[field].type;
    if ((type == FieldType::String || type == FieldType::Memo) && column.textAt(physical, view, scratch))
        return true;
    scratch = fieldValueText(column.value(physical));
    view = scratch;
    return true;
}

qint64 Dataset::approximateMemoryUsage() const
{
    qint64 bytes = 0;
    for (const DatasetColumn &column : m_contents.columns)
        bytes += column.memoryUsage();
    bytes += qint64(m_contents.keys.capacity() * sizeof(qint64));
    bytes += qint64(m_contents.flags.capacity());
    bytes += qint64(m_contents.order.capacity() * sizeof(int));
    bytes += qint64(m_filteredRows.capacity() * sizeof(int));
    bytes += qint64(m_searchRows.capacity() * sizeof(int));
    return bytes;
}

} // namespace vellora
