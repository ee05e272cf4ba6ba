// One open table: opening it, its fields, the cursor, its values, the filter and the search.
#include "dataset/Dataset.h"

#include "common/Error.h"
#include "common/ErrorClassifier.h"
#include "values/DatasetConversion.h"
#include "dataset/RowSearch.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace vellora {

// How the filter reads a row: straight from the columns, by physical row.
class Dataset::RowSource final : public FilterRowSource
{
public:
    // Keeps a reference, not a copy, so the columns must outlive this object;
    // rebuildFilteredRows() makes one for a single pass. Rows and fields are used as indexes
    // without a range check.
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
    // A count instead of a flag, so that guards can be nested.
    ++m_dataset.m_batchDepth;
}

Dataset::BatchGuard::~BatchGuard()
{
    // Runs on an exception too, so views are still told of the changes made before it.
    m_dataset.endBatch();
}

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() = default;

// ---- signals held back in a batch

bool Dataset::batching()
{
    // Tells whether signals are held back, and has a side effect: the first call inside a batch
    // announces the coming reset. The dirty flag is set before the signal, so a slot that leads
    // back here does not announce it twice.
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
    // With two nested guards the inner one lowers the depth from 2 to 1 and returns, and the outer
    // one reaches 0 and reports. A batch in which nothing changed emits nothing.
    if (--m_batchDepth > 0 || !m_batchDirty)
        return;
    // Cleared before the signals, so a slot that starts a batch of its own begins with a clean
    // flag.
    m_batchDirty = false;
    emit reset();
    emit currentChanged(m_current);
    emit stateChanged(m_state);
    // Sent without comparing, because the value from before the batch is not kept.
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
    // Unlike setState(), this reports even when the row number stays the same.
    m_current = row;
    if (!batching())
        emit currentChanged(row);
}

void Dataset::notePendingChanged(bool before)
{
    // The caller reads hasPendingChanges() before its change and passes it in, so a signal goes
    // out just when the answer flips.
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
    // An unknown or huge count skips the reservation. The bound of half the int range keeps the
    // sum below from overflowing; 1600 expected rows reserve 1600 + 100 + 64 = 1764.
    if (expected > 0 && expected < std::numeric_limits<int>::max() / 2) {
        const int room = int(expected + expected / 16 + 64);
        for (DatasetColumn &column : contents.columns)
            column.reserve(room);
        contents.keys.reserve(size_t(room));
    }
    const int keyField = rowKeyFieldOf(fields);
    store.loadAll(
        [&](qint64 key, RowValues &&values) {
            // Checked before anything of the row is appended: the loop reads one value per field,
            // and the columns must stay equally long for a physical row number to fit them all.
            if (values.size() != count)
                throw Error(QStringLiteral("读取表“%1”时出错：一行有 %2 个值，而表有 %3 个字段")
                                .arg(store.tableName())
                                .arg(values.size())
                                .arg(count));
            for (int i = 0; i < count; ++i) {
                // The key column takes the store's key, not the value delivered for it, so it
                // agrees with the keys list.
                if (i == keyField)
                    contents.columns[size_t(i)].append(QVariant(qlonglong(key)));
                else
                    contents.columns[size_t(i)].append(values[i]);
            }
            contents.keys.push_back(key);
        },
        progress);
    // Physical row numbers index the columns, keys and flags alike, while order lists those
    // numbers in table order. After loading three rows it is 0, 1, 2.
    contents.flags.assign(contents.keys.size(), 0);
    contents.order.resize(contents.keys.size());
    std::iota(contents.order.begin(), contents.order.end(), 0);
    return contents;
}

void Dataset::open(std::unique_ptr<TableStore> store, const ProgressCallback &progress)
{
    if (!store)
        throw Error(QStringLiteral("没有可打开的表"));
    // The old table goes before the new one is read, so a failed load leaves the dataset closed.
    close();
    // While the rows load (the progress callback may let the window repaint) the dataset is closed.
    FieldList fields = store->fields();
    Contents contents = load(*store, fields, progress);

    // Nothing of the new table has been taken over yet, so listeners of this signal still see a
    // closed dataset.
    if (!batching())
        emit aboutToReset();
    m_store = std::move(store);
    m_fields = std::move(fields);
    m_rowKeyField = rowKeyFieldOf(m_fields);
    m_fieldByName.clear();
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString key = m_fields[i].name.toLower();
        // Of two names that differ just in letter case the first wins: "HP" at 3 and "hp" at 7
        // both resolve to 3.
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
    // Set directly, without setState(), so that stateChanged follows the reset instead of arriving
    // while listeners still hold the old rows.
    m_state = State::Browse;
    m_current = m_contents.order.empty() ? -1 : 0;
    if (!batching()) {
        emit reset();
        emit currentChanged(m_current);
        emit stateChanged(m_state);
    }
    // Not held back by a batch: inside one it arrives before the reset that ends the batch.
    emit activeChanged(true);
}

void Dataset::close()
{
    if (!isOpen())
        return;
    // Has to be read before the change records are cleared below.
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
    // The filter text is kept for the next table; only its parsed form, which belongs to these
    // fields, is dropped.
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
    // Ends an open edit first, so that its values count in the check for pending changes that
    // follows.
    checkBrowseMode();
    if (hasPendingChanges())
        throw Error(QStringLiteral("表“%1”还有未保存的修改，请先保存或放弃后再刷新").arg(tableName()));
    // Reading comes before replacing, so an error here leaves the rows shown as they were.
    Contents contents = load(*m_store, m_fields, progress);
    // currentKey() still reads the old rows here: std::move alone moves nothing, and the contents
    // are replaced inside takeContents().
    takeContents(std::move(contents), currentKey());
}

void Dataset::cancelUpdates(const ProgressCallback &progress)
{
    requireOpen();
    // Drops the open edit before the rows are read again, so that no edit refers to a row about to
    // be replaced.
    cancel();
    Contents contents = load(*m_store, m_fields, progress); // a failed read keeps the edits pending
    takeContents(std::move(contents), currentKey());
}

std::optional<qint64> Dataset::currentKey() const
{
    if (m_current < 0)
        return std::nullopt;
    // Goes from view row to physical row to key: with the view 4, 9 and current row 1, the result
    // is the key of physical row 9.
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
    // Must follow the new contents and precede the search for the key, because view() depends on
    // the filter and search results, and the old ones hold row numbers of the replaced rows.
    rebuildFilteredRows();
    m_current = -1;
    if (keepKey) {
        const std::vector<int> &rows = view();
        for (size_t i = 0; i < rows.size(); ++i) {
            // A key that is gone, or hidden by the filter or the search, is not found here, and
            // the first visible row becomes current instead.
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
    // Fields count from 0 in the code and from 1 in the message.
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
    // Counts the rows left by the filter and the search; unfilteredCount() counts them all.
    return int(view().size());
}

int Dataset::currentRow() const
{
    requireOpen();
    return m_current;
}

int Dataset::recNo() const
{
    // Record numbers start at 1, so 0 means that there is no current row.
    requireOpen();
    return m_current + 1;
}

bool Dataset::setCurrentRow(int row)
{
    requireOpen();
    // An impossible target is refused before anything is posted, so an open edit stays open.
    if (row < 0 || row >= int(view().size()))
        return false;
    // Staying on the same row does not post; first() and last() therefore post by themselves
    // before they call this.
    if (row == m_current)
        return true;
    // Posting may take back an inserted row nobody typed into, which moves the rows after it: the
    // target is the row that stood there when the move was asked for.
    const int target = view()[size_t(row)];
    const size_t rowsBefore = view().size();
    checkBrowseMode();
    // A changed row count shows that posting removed a row. If the untouched insert stood at view
    // row 2 and row 4 was asked for, the target is now at row 3. A target no longer in the view
    // falls back to the same position, at most the last row.
    if (view().size() != rowsBefore) {
        const int now = viewRowOfPhysical(target);
        row = now >= 0 ? now : std::min(row, int(view().size()) - 1);
    }
    setCurrent(row);
    return true;
}

bool Dataset::setRecNo(int recNo)
{
    // Record 1 is row 0; record 0 becomes row -1 and is refused.
    return setCurrentRow(recNo - 1);
}

// First and last post an open edit even when they stay on its row, so that an inserted row nobody
// typed into is taken back before they choose their row.
bool Dataset::first()
{
    requireOpen();
    checkBrowseMode();
    // On an empty view row 0 is out of range, so the result is false.
    return setCurrentRow(0);
}

bool Dataset::last()
{
    requireOpen();
    checkBrowseMode();
    // The count is taken after posting, which may have shortened the view.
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
    // With no current row this and atLast() are both true, so an empty table is at both ends.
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
    // The step from a row as shown to its place in the columns. Callers rely on it to reject a
    // closed dataset and a row outside the view.
    const std::vector<int> &rows = view();
    if (row < 0 || row >= int(rows.size()))
        throw Error(QStringLiteral("表“%1”没有第 %2 行").arg(m_store->tableName()).arg(row + 1));
    return rows[size_t(row)];
}

int Dataset::currentPhysicalRow() const
{
    requireOpen();
    // An empty view has no current row; without this test -1 would be used as an index.
    if (m_current < 0)
        throw Error(QStringLiteral("表“%1”没有当前记录").arg(m_store->tableName()));
    return view()[size_t(m_current)];
}

QVariant Dataset::value(int row, int field) const
{
    // The row is checked before the field, so with both wrong the error names the row.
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
    // The writer is told the number of columns first, and the values must follow in field order.
    // It is passed in, so one writer can serve many rows.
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
    // Looks through the visible rows one by one, so a row hidden by the filter or the search gives
    // -1 although it exists.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (m_contents.keys[size_t(rows[i])] == key)
            return int(i);
    }
    return -1;
}

int Dataset::viewRowOfPhysical(int physical) const
{
    // Lets callers pass on the -1 that stands for no current row without testing it themselves.
    if (physical < 0)
        return -1;
    const std::vector<int> &rows = view();
    const auto found = std::find(rows.begin(), rows.end(), physical);
    return found == rows.end() ? -1 : int(found - rows.begin());
}

// ---- filter

void Dataset::setFilterText(const QString &text)
{
    // Changes the text and keeps the switch; setFiltered() does the reverse. With the filter off
    // the text is stored unparsed, so a mistake in it shows when the filter is switched on.
    setFilter(text, m_filtered);
}

void Dataset::setFiltered(bool on)
{
    setFilter(m_filterText, on);
}

void Dataset::setFilter(const QString &text, bool on)
{
    if (!isOpen()) {
        // Without fields there is nothing to parse against, so the text is just remembered.
        m_filterText = text;
        m_filtered = on;
        return;
    }
    // Parse before anything changes, so that a bad expression leaves the filter as it was.
    FilterExpression parsed = on ? FilterExpression::parse(text, m_fields) : FilterExpression();
    // Posting can take rows away or change values, so it has to come before the current row is
    // noted and the rows are filtered.
    checkBrowseMode();
    // The physical number is kept because the position in the view changes with the filter.
    const int currentPhysical = m_current >= 0 ? view()[size_t(m_current)] : -1;
    if (!batching())
        emit aboutToReset();
    m_filterText = text;
    m_filtered = on;
    m_filter = std::move(parsed);
    rebuildFilteredRows();
    // If physical row 9 was current, a result of 2, 9 puts the cursor on view row 1. A result of
    // 2, 5 has lost it, so the cursor goes to row 0, and an empty result leaves -1.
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
    // A filter that is switched on but has an empty expression counts as inactive, and all rows
    // show.
    m_filterActive = m_filtered && !m_filter.isEmpty();
    if (m_filterActive) {
        const RowSource source(m_contents.columns);
        // Walks the order list, not the physical numbers, so the filtered rows keep the table's
        // order.
        for (int physical : m_contents.order) {
            if (m_filter.matches(source, physical))
                m_filteredRows.push_back(physical);
        }
    }
    // The search works on the filtered rows, so its earlier result cannot be narrowed and is built
    // in full.
    rebuildSearchRows(false);
}

// ---- search

void Dataset::resetSearch()
{
    // Emits nothing: a caller that changes the visible rows with it has to announce the reset.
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
    // The fields are checked before the open edit is posted, so a wrong field number changes
    // nothing.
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
    // Replaced only now, because the narrowing test above compares with the previous text and
    // fields. Going from "12" to "123" narrows; going back to "12" needs the full search.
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
    // An empty text ends the search, and the filtered rows show again.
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
        // Columns in which the text cannot occur are left out once, instead of being tried for
        // each row. If none remains, the search stays active with an empty result.
        if (needle.canMatch(column, m_fields[field].type))
            searched.emplace_back(&column, m_fields[field].type);
    }
    // Collected in a separate list, because the candidates may be m_searchRows itself, which must
    // not change while it is being read.
    std::vector<int> kept;
    const std::vector<int> &candidates = narrow ? m_searchRows : filteredView();
    for (int physical : candidates) {
        for (const auto &[column, type] : searched) {
            // The first matching cell settles the row, so a row with several matches is kept once
            // and the order of the candidates is preserved.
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
    // The index is a position in table order, ignoring filter and search, and is translated to the
    // physical row here.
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
    // False stands for a null value; view and scratch are then left untouched.
    if (column.isNull(physical))
        return false;
    const FieldType type = m_fields[field].type;
    // Text fields are read as a view straight from the column, without going through a QVariant as
    // the other types do.
    if ((type == FieldType::String || type == FieldType::Memo) && column.textAt(physical, view, scratch))
        return true;
    // The view then points into scratch, so the caller must keep scratch alive and unchanged while
    // using it.
    scratch = fieldValueText(column.value(physical));
    view = scratch;
    return true;
}

qint64 Dataset::approximateMemoryUsage() const
{
    // Adds up capacities, not sizes, because reserved room takes memory too. The field lookup and
    // the records of pending changes are not counted, so the true figure is higher.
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
