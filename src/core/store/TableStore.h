// One table in its storage: the schema, all rows, and applying a set of changes in one transaction.
// Three back-ends implement it: Paradox files (pxlib), SQLite (sqlite3) and Access (ODBC).
#pragma once

#include "values/DatasetColumn.h"
#include "values/Field.h"
#include "values/PackedRows.h"

#include <QHash>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace vellora {

// Called during long loops with (done, total); total is 0 when unknown.
using ProgressCallback = std::function<void(qint64 done, qint64 total)>;

// Values of one row in field order (RowValues, see PackedRows.h); a null value is an invalid QVariant.

// Pending changes of one table, kept until they are applied. Rows are named by their key: the SQLite
// rowid, the Access M_ID, the Paradox record number. A key must keep naming the same row after other
// rows were inserted or deleted; a store whose own row numbers shift keeps a map from key to position.
// Added rows come in the order they stand in the dataset; a store applies deletions, then changes, then
// additions.
struct ChangeSet
{
    struct AddedRow
    {
        qint64 tempKey = 0;        // the dataset's key for the row until the store gives it a real one
        qint64 beforeKey = -1;     // inserted before this row; -1 appends
        RowValues values;          // every field in field order; the row key field is null here
        // The row's values stand in row `columnRow` of the change's addedColumns instead: rows that
        // come in by the thousand are not copied into a list of values each.
        int columnRow = -1;
        // The key the row had before it was deleted, when it is put back; a store whose keys last
        // (SQLite) gives it that key again where it is free. -1: any new key.
        qint64 restoreKey = -1;
    };
    QVector<AddedRow> added;
    QHash<qint64, QHash<int, QVariant>> changed; // row key -> field index -> new value
    QVector<qint64> deleted;
    // The values each changed or deleted row held when it was loaded (or last written), in field
    // order, by row key. A store writes a change only where the row still holds them: another
    // program may have changed or moved the row since. Kept as bytes: a change of many rows keeps
    // about the size of their values, not a QVariant per cell.
    PackedRows original;
    // The columns that hold the added rows with a columnRow (see valuesOf): the new rows' own, or
    // the dataset's, which do not change while the change is written.
    std::shared_ptr<const std::vector<DatasetColumn>> addedColumns;

    // The values of an added row: its own, or those of its row of addedColumns, made in `scratch`.
    const RowValues &valuesOf(const AddedRow &row, RowValues &scratch) const
    {
        if (row.columnRow < 0)
            return row.values;
        rowValuesOf(*addedColumns, row.columnRow, scratch);
        return scratch;
    }

    bool isEmpty() const { return added.isEmpty() && changed.isEmpty() && deleted.isEmpty(); }
};

// How long a write waits for a lock another program holds on the database. A save the user did not
// ask for (moving to another row) waits briefly and leaves the edits pending; an explicit save, a
// bulk operation and closing wait the long time.
enum class LockWait
{
    Brief,
    Patient
};

class TableStore
{
public:
    virtual ~TableStore() = default;

    virtual QString tableName() const = 0;
    // The fields in table order, including the row key column where the store has one.
    virtual FieldList fields() const = 0;
    // Reads every row in the store's order. `sink` gets the row's key and its values.
    virtual void loadAll(const std::function<void(qint64 key, RowValues &&values)> &sink,
                         const ProgressCallback &progress = {}) = 0;
    // How many rows loadAll is about to give, when the store can tell cheaply; -1 when it cannot.
    // The dataset sizes its storage by it once instead of growing it row by row.
    virtual qint64 rowCountHint() { return -1; }
    // True when the store writes each change as it is posted (Paradox); false when changes wait
    // in the dataset until applyUpdates (SQLite, Access).
    virtual bool writesThrough() const = 0;
    // False for a store opened read-only (with the reason in readOnlyReason()).
    virtual bool canWrite() const = 0;
    virtual QString readOnlyReason() const { return {}; }
    // How long the following applyChanges calls wait for a lock held by another program.
    virtual void setLockWait(LockWait) {}
    // Writes all changes in one transaction. Returns the real keys of the added rows, by temp key.
    // Throws Error and changes nothing when any part fails.
    virtual QHash<qint64, qint64> applyChanges(const ChangeSet &changes) = 0;
};

} // namespace vellora
