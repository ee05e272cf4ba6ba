// A Paradox table (.DB file) read and written through pxlib, and the creation of new Paradox tables.
#pragma once

#include "store/TableStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>

namespace vellora {

// One Paradox table file. Every change is written to the file at once (writesThrough()), and every write
// is one pass: the file is read once, checked, built anew in memory, written into a new file beside the
// table and renamed over it, so that a kill or a power cut leaves the old table or the new one.
//
// A damaged file is refused with a clear error rather than read in part: the header is checked and the
// data blocks walked with bounds before pxlib sees the file (see ParadoxBlocks.h).
//
// Rows are keyed by their record number as it was when loadAll() ran: the first row is 0, the next 1,
// and so on. Later inserts and deletes move records in the file, but a key keeps naming the same row:
// the store keeps the list of keys in file order, and a row added by applyChanges() gets a new key past
// every key given out before (its value is in the map applyChanges() returns). The next loadAll()
// numbers the rows afresh from 0.
//
// Where each row key stands in a list of keys in file order (ParadoxTableStore::keysInFileOrder), -1 for
// none: the key itself while the keys are the places, as after every read of a table; by halving while
// they are in order (rows appended since); else through a hash made once. Holds the list by reference.
class ParadoxKeyPlaces
{
public:
    explicit ParadoxKeyPlaces(const QVector<qint64> &keys);
    int operator()(qint64 key) const;

private:
    enum class Way
    {
        KeyIsPlace,
        Halving,
        Hash
    };
    const QVector<qint64> &m_keys;
    Way m_way = Way::KeyIsPlace;
    QHash<qint64, int> m_places;
};

// Since rows are found by their place, the store keeps a fingerprint of each record as it was loaded
// (or last written), with the file's size and record count, and writes only where they still hold:
// another program may have deleted a row and appended one since, moving every row after it.
//
// Text is read and written in the ANSI code page setting, whatever code page the header names: server
// tables are often GBK text under a header that says 949.
class ParadoxTableStore final : public TableStore
{
public:
    // Reads the header and field list of the table at `filePath`. Throws Error (its text names
    // Paradox) when the file is missing, cannot be opened, is no Paradox table, is cut short, damaged or
    // encrypted. A table that cannot be written (an index, write protection, no write permission on the
    // file or its folder) opens read-only, with the reason.
    explicit ParadoxTableStore(const QString &filePath);

    QString filePath() const { return m_path; }
    // The code page the header names; the text need not be in it.
    int headerCodePage() const { return m_headerCodePage; }
    // The key of the row at each file position, in file order.
    const QVector<qint64> &keysInFileOrder() const { return m_keys; }
    // The fingerprint of the record at each file position as the store last read or wrote it; a write
    // checks every record it changes against it.
    const QVector<quint64> &fingerprintsInFileOrder() const { return m_hashes; }

    QString tableName() const override;
    FieldList fields() const override { return m_fields; }
    // The record count as the store last read the file.
    qint64 rowCountHint() override;
    void loadAll(const std::function<void(qint64 key, RowValues &&values)> &sink,
                 const ProgressCallback &progress = {}) override;
    bool writesThrough() const override { return true; }
    bool canWrite() const override { return m_readOnlyReason.isEmpty(); }
    QString readOnlyReason() const override { return m_readOnlyReason; }
    void setLockWait(LockWait wait) override { m_lockWait = wait; }
    // Reads the table file as it is now and, where another writer moved the rows `changes` names (or
    // added or deleted rows), finds this store's rows in it again (rows it deleted or changed are this
    // store's no more; rows it added get new keys). Holds the folder's write lock meanwhile; a caller
    // that holds it across the applyChanges of `changes` (the change journal) reads the places of the
    // rows as that write will find them.
    void syncWithFile(const ChangeSet &changes);
    // Writes the whole set in one pass, holding the folder's write lock (see WriteLock) from the read of
    // the file to its replacement. The file is read as it is now: rows another writer moved are found
    // again by their records, and only this set's rows change; a row to be changed or deleted that
    // another writer changed or deleted since this store read it refuses the whole set, naming it. Values changed in existing rows change those records where they
    // stand; inserting or deleting lays the records out anew in the new order (an added row stands
    // before the row its beforeKey names, or last), keeping the header, code page and block size. The
    // new file replaces the old in one step, after every write, the flush and the sync succeeded; any
    // failure, or a record to be changed or deleted that no longer holds its loaded bytes, leaves the
    // table as it was. An autoincrement field left null in an added row gets the next counter value.
    QHash<qint64, qint64> applyChanges(const ChangeSet &changes) override;

private:
    struct Image;
    Image readImage() const;
    // Whether every row the set names still stands where this store last saw it, with its bytes.
    bool rowsInPlace(const Image &image, const ChangeSet &changes) const;
    void findRowsAgain(const Image &image);
    int lockWaitMs() const;

    QString m_path;
    FieldList m_fields;
    int m_recordSize = 0;
    int m_headerCodePage = 0;
    QString m_readOnlyReason;
    QByteArray m_fieldInfo;    // the header's field types and sizes when opened
    QVector<qint64> m_keys;    // place in the file -> key
    QVector<quint64> m_hashes; // place in the file -> fingerprint of the record's bytes when last read
    qint64 m_fileSize = 0;     // when last read or written
    qint64 m_nextKey = 0;
    LockWait m_lockWait = LockWait::Patient;
    std::shared_ptr<const Image> m_readUnderLock; // what syncWithFile read, for the write that follows
};

// Writes a new Paradox table without index at `path` (replacing any file there in one step), with the
// fields and rows given. A field's type decides its Paradox type; declaredType, when it holds a Paradox
// type code ("A30", "N", "S", "I", "$", "D", "T", "@", "L", "+", "M20", "#2", "Y8"), decides instead.
// Text is written in the ANSI code page; the header names `codePage`. Throws Error on failure.
void createParadoxTable(const QString &path, const FieldList &fields, const QList<RowValues> &rows,
                        int codePage = 936);
// The same with the rows in `columns`, one column per field, all of one length (anyone's columns, none is
// copied): the typed values the columns keep go into the records without a QVariant each.
void createParadoxTableFromColumns(const QString &path, const FieldList &fields,
                                   const std::vector<const DatasetColumn *> &columns, int codePage = 936);

} // namespace vellora
