// One open table: its fields, its rows in column storage, a cursor, editing, a filter and the changes
// that wait to be written to the table's store.
#pragma once

#include "values/DatasetColumn.h"
#include "values/Field.h"
#include "dataset/FilterExpression.h"
#include "dataset/PendingCells.h"
#include "values/RowColumns.h"
#include "store/TableStore.h"

#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>
#include <vector>

namespace vellora {

// Rows are addressed by their position in the view: the rows the filter lets through, in the
// dataset's order (all rows while unfiltered). The current row is one of them.
//
// Editing writes into the row at once and keeps the row's values from before, so that cancel can put
// them back; post turns the edit into a pending change, or, for a store that writes through, writes
// it before it returns. Moving the cursor, filtering, inserting and applying post an open edit first.
//
// A row edited or inserted while a filter is on stays in view until the filter is set again.
class Dataset : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };
    Q_ENUM(State)

    // Holds the change signals back while a bulk operation works: the first change sends
    // aboutToReset, the outermost guard's end sends reset once, then currentChanged, stateChanged and
    // pendingChangesChanged. A batch that changed nothing sends nothing.
    class BatchGuard
    {
    public:
        explicit BatchGuard(Dataset &dataset);
        ~BatchGuard();
        BatchGuard(const BatchGuard &) = delete;
        BatchGuard &operator=(const BatchGuard &) = delete;

    private:
        Dataset &m_dataset;
    };

    // Holds the writes of a store that writes through (Paradox) while a many-row operation works: its
    // posts, inserts and deletes wait as pending changes, and the operation ends with applyUpdates(),
    // which writes them all in one pass. Changes still pending when the guard ends stay pending (a
    // failed apply loses nothing); the next applyUpdates writes them.
    class DeferredWrites
    {
    public:
        explicit DeferredWrites(Dataset &dataset);
        ~DeferredWrites();
        DeferredWrites(const DeferredWrites &) = delete;
        DeferredWrites &operator=(const DeferredWrites &) = delete;

    private:
        Dataset &m_dataset;
    };

    // Holds every write while an operation prepares its change on this thread, so that the write can
    // run on another one (see takeWrite): writes are deferred as by DeferredWrites, applyUpdates writes
    // nothing, and addRows puts its rows in as added and not written. Whatever waits when the guard
    // ends stays pending.
    class HeldWrites
    {
    public:
        explicit HeldWrites(Dataset &dataset);
        ~HeldWrites();
        HeldWrites(const HeldWrites &) = delete;
        HeldWrites &operator=(const HeldWrites &) = delete;

    private:
        Dataset &m_dataset;
    };

    // The write of the pending changes, taken apart so that the store's part can run on another thread
    // while the dataset's thread goes on: takeWrite() marks what is pending, run() gathers the changes
    // and writes them (on any thread; nothing else may use the store meanwhile, and the dataset must
    // not change until finishWrite), and finishWrite() gives the added rows their keys and clears what
    // was pending. A failed run throws the store's Error and leaves every change pending, as a failed
    // applyUpdates does. The journal's note in force at takeWrite() names the change, whichever thread
    // runs it.
    class PendingWrite
    {
    public:
        void run();
        // Rows the change adds, changes and deletes.
        qint64 rowCount() const { return m_rowCount; }

    private:
        friend class Dataset;
        const Dataset *m_source = nullptr;
        TableStore *m_store = nullptr;
        qint64 m_rowCount = 0;
        ChangeSet m_changes;
        QHash<qint64, qint64> m_newKeys;
        QString m_note;
        LockWait m_wait = LockWait::Patient;
        bool m_written = false;
    };

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // Reads every row of `store`; the dataset owns the store from here on. A failure leaves the
    // dataset closed. A dataset opens unfiltered; the filter text is kept.
    void open(std::unique_ptr<TableStore> store, const ProgressCallback &progress = {});
    // Drops the rows and any pending change: callers that must keep edits apply them first.
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    // Reads the rows again. Throws while changes are pending (apply or cancel them first).
    void reload(const ProgressCallback &progress = {});
    TableStore *store() const { return m_store.get(); }
    QString tableName() const;

    // The calls below throw Error(kClosedDatasetMessage) on a closed dataset, unless they say not.
    const FieldList &fields() const { return m_fields; }    // empty when closed; never throws
    int fieldCount() const { return int(m_fields.size()); } // never throws
    int fieldIndex(const QString &name) const;              // ignores letter case; -1 when absent or closed
    int requireField(const QString &name) const;            // throws Error naming a missing field

    // Cursor over the view.
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int currentRow() const;      // -1 when the view is empty
    int recNo() const;           // currentRow() + 1; 0 when the view is empty
    bool setCurrentRow(int row); // false when `row` is outside the view
    bool setRecNo(int recNo);
    bool first();
    bool last();
    bool next();          // false at the last row
    bool prior();         // false at the first row
    bool atFirst() const; // the first row is current, or there is none
    bool atLast() const;

    // Values by view row; the current row's values by field index or name.
    QVariant value(int row, int field) const;
    QVariant value(int field) const;
    QVariant value(const QString &fieldName) const;
    QString text(int row, int field) const; // the cell's text; empty for null
    bool isNull(int row, int field) const;
    // See DatasetColumn::wholeNumberAt: true and the number for a cell that keeps a whole number as one.
    bool wholeNumberAt(int row, int field, qint64 &value) const;
    RowValues rowValues(int row) const;
    qint64 rowKey(int row) const;
    int rowOfKey(qint64 key) const; // view row of the row with that key; -1 when not in view

    // Editing the current row.
    State state() const { return m_state; }
    void edit();
    // Enter edit state from browse when needed. Throw Error naming the field and the value when the
    // value does not suit the field; the row key field cannot be set.
    void setValue(int field, const QVariant &value);
    void setValue(const QString &fieldName, const QVariant &value);
    // Setting the text the cell already shows changes nothing (and starts no edit).
    void setText(int field, const QString &text);
    void setText(const QString &fieldName, const QString &text);
    // One field of many view rows at once, as setCurrentRow + setValue + post on each row would leave
    // them, without moving the cursor: every value is converted and checked first, and a value the
    // field refuses (or a row outside the view) throws before anything changes. Each changed stored
    // row keeps its values from before once, for the store's row check; rows waiting to be added only
    // take the value. A store that writes through (its writes not deferred) writes all the rows in
    // one change, and a failed write leaves every row as it was. An open edit is posted first. The
    // change signals go out once, as in a BatchGuard. Returns the rows whose value changed.
    int setValues(int field, const QList<QPair<int, QVariant>> &rowValues);
    // A failed write-through leaves the edit open, as it was, and throws. A row inserted and never
    // given a value is taken back instead of posted, whatever route posts it.
    void post();
    void cancel();
    void append(); // a new row at the end of the view, in insert state
    void insert(); // a new row before the current one, in insert state
    void deleteCurrent();
    void deleteRows(const QList<int> &rows); // view rows, in any order

    // Rows that arrive whole (an import, a paste, appended copies): each holds every field in field
    // order, the row key null, its values converted for their fields; each value is checked again here,
    // as setValue would, before anything changes. The rows go before view row `beforeRow` (-1 or the
    // row count: after the last row), in their order, without the per-cell work of an edit: they and
    // every pending change are handed to the store as one change (one transaction, one rewrite of a
    // Paradox table), then the dataset takes the rows once, with the keys the store gave them. A row
    // without a value is left out, as an insert nobody typed into is. On a failed write the rows stay
    // in the dataset as added and not written, with the other pending changes, and the store's Error
    // is thrown. An open edit is posted first; the change signals go out as for an insert of each row
    // (in a BatchGuard, once). The last added row becomes current. Returns the rows added.
    int addRows(QList<RowValues> rows, int beforeRow = -1, LockWait wait = LockWait::Patient);
    // The same for rows kept by column (an import's, a paste's), each value already converted for its
    // field (a FieldConversion of this dataset's own field), prepared by prepareNewRows: the row key
    // cleared and the rows without a value left out. It reads only the fields, so another thread may
    // run it while nothing changes the dataset. The store binds the rows from their columns and the
    // dataset appends the columns whole.
    void prepareNewRows(RowColumns &rows) const;
    int addRows(RowColumns rows, int beforeRow = -1, LockWait wait = LockWait::Patient);
    // False for a row whose every value is null or an empty text: addRows leaves it out.
    static bool rowHasValue(const RowValues &row);

    // Changes waiting for applyUpdates (none for a store that writes through, unless its writes are
    // deferred or a deferred apply failed). Never throws.
    bool hasPendingChanges() const;
    ChangeSet pendingChanges() const;
    // Writes the pending changes in one transaction. On failure they stay pending and the rows stay
    // as they are; the store's Error is thrown. `wait`: how long to wait for another program's lock.
    void applyUpdates(LockWait wait = LockWait::Patient);
    // See PendingWrite. takeWrite posts an open edit first and returns null when nothing is pending;
    // finishWrite does nothing for a write that did not run to its end.
    std::shared_ptr<PendingWrite> takeWrite(LockWait wait = LockWait::Patient);
    void finishWrite(const PendingWrite &write);
    // Forgets the pending changes and reads the rows again.
    void cancelUpdates(const ProgressCallback &progress = {});

    // Filter: expression text and on/off. These may be set on a closed dataset; the text is checked
    // when the filter takes effect, and a text that does not parse leaves the filter as it was.
    QString filterText() const { return m_filterText; }
    bool isFiltered() const { return m_filtered; }
    void setFilterText(const QString &text);
    void setFiltered(bool on);
    void setFilter(const QString &text, bool on);

    // Search: a second layer over the filtered view. While a search is on, the view holds the rows the
    // filter lets through whose shown text in one of `fields` contains `text`, letter case ignored
    // (see data/RowSearch.h); an empty text searches nothing and shows what the filter lets through.
    // The filter stays the table's own: a new filter is searched again at once. A row edited or
    // inserted while a search is on stays in view until the search is set again. A text that extends
    // the previous one over the same fields looks only at the rows the previous one kept. Opening and
    // closing end the search. Throws for a field the table does not have.
    QString searchText() const { return m_searchText; }
    QList<int> searchFields() const { return m_searchFields; }
    bool isSearching() const { return m_searchActive; }
    void setSearch(const QString &text, const QList<int> &fields);
    void clearSearch() { setSearch(QString(), QList<int>()); }

    // Every row of the table in the dataset's order, whatever the filter and the search let through,
    // pending edits included: for rules that look at the whole table, such as the duplicate finder.
    int unfilteredCount() const;
    QVariant unfilteredValue(int index, int field) const;
    QString unfilteredText(int index, int field) const;
    // The same text as a view, without a copy where the column keeps text (else in `scratch`); false
    // for null.
    bool unfilteredTextView(int index, int field, QStringView &view, QString &scratch) const;

    // Bytes held by the rows (values, keys, order), for measurements.
    qint64 approximateMemoryUsage() const;

signals:
    void activeChanged(bool open);
    void aboutToReset();
    void reset(); // anything may have changed: rows, values, current row, state
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void valueChanged(int row, int field);
    void currentChanged(int row);
    void stateChanged(vellora::Dataset::State state);
    void pendingChangesChanged(bool pending);

private:
    class RowSource;
    enum RowFlag : quint8
    {
        PendingAdd = 1,
        Removed = 2
    };

    struct Contents
    {
        std::vector<DatasetColumn> columns;
        std::vector<qint64> keys;  // by physical row
        std::vector<quint8> flags; // by physical row
        std::vector<int> order;    // physical rows in the dataset's order
    };

    void requireOpen() const;
    void requireField(int field) const;
    void requireWidthOf(const RowColumns &rows) const; // a value per field
    // The rows the filter lets through, and the view: those of them the search keeps.
    const std::vector<int> &filteredView() const
    {
        return m_filterActive ? m_filteredRows : m_contents.order;
    }
    const std::vector<int> &view() const { return m_searchActive ? m_searchRows : filteredView(); }
    int physicalRow(int row) const; // throws for a row outside the view
    int currentPhysicalRow() const; // throws when there is no current row
    int viewRowOfPhysical(int physical) const;
    static int rowKeyFieldOf(const FieldList &fields);
    static Contents load(TableStore &store, const FieldList &fields, const ProgressCallback &progress);
    std::optional<qint64> currentKey() const;
    void takeContents(Contents &&contents, std::optional<qint64> keepKey);
    void checkBrowseMode(); // posts an open edit
    bool writesAtOnce() const { return m_store->writesThrough() && m_deferDepth == 0; }
    bool writesHeld() const { return m_holdDepth > 0; }
    void keepOriginal(qint64 key, const RowValues &values);
    void setCell(int field, const QVariant &converted);
    void beginInsertRow(bool before);
    RowValues physicalRowValues(int physical) const;
    // The row's values packed straight from the columns (as PackedRows::pack of physicalRowValues).
    QByteArray packedRow(int physical, PackedRowWriter &writer) const;
    qint64 storedKeyAfter(int physical) const;
    void applyKeyChange(int physical, qint64 key, int viewRow);
    // The dataset's side of a written change: keys the store gave, nothing pending any more.
    void finishApply(const ChangeSet &changes, const QHash<qint64, qint64> &newKeys);
    // Puts `rows` into the order before `beforePhysical` (-1: at the end) and every layer of the view;
    // `keys` are theirs; `pending` marks them added and not written. Returns the view row of the first.
    // addRows' conversion and check of rows given as lists: an Error for a value a field refuses.
    void prepareNewRows(QList<RowValues> &rows) const;
    // The rows' columns are taken, not copied, where the dataset's are empty.
    int placeRows(RowColumns &&rows, const std::vector<qint64> &keys, int beforePhysical, bool pending);
    // pendingChanges() for the write itself: added rows named by their row of the dataset's columns,
    // not copied out (the dataset does not change until the write is finished).
    ChangeSet changesToWrite() const;
    std::optional<qint64> aliasKey(const QHash<int, QVariant> &changes) const;
    int survivorOf(const std::vector<int> &doomed) const;
    void removeFromView(const std::vector<int> &physicalRows, int survivor);
    void rebuildFilteredRows(); // searches the new rows again
    void rebuildSearchRows(bool narrow);
    void resetSearch();
    void compactIfWorthIt();
    void setState(State state);
    void setCurrent(int row);
    void notePendingChanged(bool before);

    // Signals go through these, so that a batch can hold them back.
    bool batching();
    void endBatch();

    std::unique_ptr<TableStore> m_store;
    FieldList m_fields;
    QHash<QString, int> m_fieldByName; // lower-case name -> index
    int m_rowKeyField = -1;
    Contents m_contents;
    int m_removedRows = 0;

    State m_state = State::Inactive;
    int m_current = -1;
    int m_editRow = -1;             // physical row being edited or inserted
    RowValues m_editOriginal;       // its values before the edit
    bool m_insertTouched = false;   // a value was set in the row being inserted
    int m_currentBeforeInsert = -1; // physical row current before an insert, for cancel

    PendingCells m_changed;
    QVector<qint64> m_deleted;
    PackedRows m_original; // stored rows changed or deleted: their values as loaded
    int m_addedCount = 0;
    int m_deferDepth = 0;
    int m_holdDepth = 0;
    qint64 m_nextTempKey = -1;

    QString m_filterText;
    bool m_filtered = false;
    bool m_filterActive = false; // filtered with a non-empty expression
    FilterExpression m_filter;
    std::vector<int> m_filteredRows;

    QString m_searchText;
    QList<int> m_searchFields;
    bool m_searchActive = false; // a non-empty search text in force
    std::vector<int> m_searchRows;

    int m_batchDepth = 0;
    bool m_batchDirty = false;
};

} // namespace vellora
