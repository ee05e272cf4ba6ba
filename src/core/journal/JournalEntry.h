// One entry of the change journal: what changed (table rows or a file's bytes), where it came from,
// and its compact binary form on disk.
#pragma once

#include "values/Field.h"
#include "store/TableStore.h"

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>

namespace vellora {

enum class JournalKind : quint8
{
    Table = 0, // rows changed, inserted or deleted
    File = 1,  // a server file saved
    Field = 2  // the table's structure changed (see JournalEntry::structure)
};

// Which change of a table's structure a Field entry holds. None: an entry without the fields before
// and after (a table written by a database conversion, or an entry of an older version): listed only.
enum class StructureChange : quint8
{
    None = 0,
    FieldAdded = 1,     // one field added last
    FieldsReordered = 2 // the same fields in another order
};

// Where an entry stands. Pending, UndoPending and RedoPending are written before the change and
// replaced after it; one left behind by a crash is resolved at the next open by looking at the table.
enum class JournalState : quint8
{
    Pending = 0,
    Done = 1,
    Undone = 2,
    UndoPending = 3,
    RedoPending = 4,
    Unresolved = 5 // after a crash the table held neither side: it can no longer be undone
};

// One row of a table entry. A row is found by its locator: the row key where keys last (SQLite
// rowid, Access M_ID), the record's place in the file for Paradox, whose keys do not outlast a read.
struct JournalRow
{
    bool hasBefore = false; // false: the change inserted the row
    bool hasAfter = false;  // false: the change deleted it
    qint64 beforeLoc = -1;
    qint64 afterLoc = -1;
    // Paradox: for a deleted row, the place after the change of the next row that stayed (-1: the
    // end), where undo puts it back; for an inserted row, that row's place before the change.
    qint64 anchor = -1;
    RowValues before; // every field of the entry, in its order
    RowValues after;
    // A changed row may give only its written cells (field, value) instead of `after`: the entry is
    // written from them, and read back with `after` whole. Most changes write a cell or two a row:
    // those are kept in place, without an allocation per row.
    QVarLengthArray<QPair<int, QVariant>, 2> written;
};

// One file of a file entry.
struct JournalFile
{
    QString path;
    bool existedBefore = false; // false: the change made the file
    QByteArray bytesBefore;
    bool hasBytesAfter = false; // false: not known yet (the change is under way) or the file is gone
    QByteArray bytesAfter;
    bool untouched = false; // the change left this file as it was: undo and redo pass it by
};

struct JournalEntry
{
    qint64 number = 0;
    JournalKind kind = JournalKind::Table;
    JournalState state = JournalState::Pending;
    QDateTime time;
    int table = -1;    // 0 items, 1 monsters, 2 skills; -1 for a file
    QString tableName; // the table's own name, or the file's path
    QString origin;    // 窗口, or 命令行 and the command
    QString summary;

    // Table entries
    bool positional = false;  // rows are found by their place (Paradox); Field: made in a Paradox table
    qint64 countBefore = -1;  // the table's rows before the change, where known
    qint64 maxKeyBefore = -1; // SQLite: the largest rowid before the change, to find added rows again
    QStringList fieldNames;
    QVector<FieldType> fieldTypes;
    int keyField = -1; // the hidden row key field (SQLite rowid); -1 for none
    QVector<JournalRow> rows;

    // File entries: every file the change saved, with its bytes before and after. `tableName` is
    // the first one's path.
    QVector<JournalFile> files;

    // Field entries: the table's fields before and after the change, as its store lists them (the
    // SQLite row id first), enough to make either side again.
    StructureChange structure = StructureChange::None;
    FieldList fieldsBefore;
    FieldList fieldsAfter;

    qint64 countAfter() const;
    // A Field entry that undo and redo can take: it knows the fields of both sides.
    bool isUndoableStructure() const
    {
        return kind == JournalKind::Field && structure != StructureChange::None;
    }
};

// The entry file: the header (all but rows and bytes) first, so that a list reads only that.
QByteArray encodeJournalEntry(const JournalEntry &entry);
// Throws Error when the bytes are not an entry or are damaged. `headerOnly` skips rows and bytes.
JournalEntry decodeJournalEntry(const QByteArray &bytes, bool headerOnly = false);

// The rows of a table entry whose every row changed where it stands (no row inserted or deleted), as
// undo or redo writes them: per row its places and only the cells that differ between the two sides.
struct JournalInPlaceRow
{
    qint64 beforeLoc = -1;
    qint64 afterLoc = -1;
    QHash<int, QVariant> cells; // entry field -> the value of the side to write, where the sides differ
    QByteArray packedFrom;      // the side the table holds now, every field, packed (see PackedRows)
};
// Reads a table entry's rows into `rows`: the cells of the before side when `toBefore`, else of the after
// side; the row key field is left out. `packFrom` asks for packedFrom. Returns false, with `rows` empty,
// when a row was inserted or deleted. Throws Error when the bytes are damaged.
bool decodeJournalInPlace(const QByteArray &bytes, bool toBefore, bool packFrom, QVector<JournalInPlaceRow> &rows);

// What changes after the change is made: the state, the locators the store gave (SQLite rowids of
// added rows, rows put back elsewhere) and a file's bytes after.
struct JournalStatus
{
    JournalState state = JournalState::Pending;
    QVector<QPair<int, QPair<qint64, qint64>>> locators; // row index -> (beforeLoc, afterLoc)
    // File entries: per file, its bytes after the change (known only once it is made).
    struct FileAfter
    {
        bool hasBytes = false;
        QByteArray bytes;
        bool untouched = false;
    };
    QVector<FileAfter> filesAfter;
    // Paradox, every row changed in place: per row of the entry, the fingerprint of its record as the
    // table holds it in this state (after the change when done, before it when undone). Empty: unknown.
    QVector<quint64> fingerprints;
};
QByteArray encodeJournalStatus(const JournalStatus &status);
JournalStatus decodeJournalStatus(const QByteArray &bytes);

// The same fields in the same order: name, type, size and declared type, and which is the row key.
bool sameFieldLayout(const FieldList &a, const FieldList &b);

// Equal as stored values: null only equals null, numbers by value whatever their type.
bool sameStoredValue(const QVariant &a, const QVariant &b);

} // namespace vellora
