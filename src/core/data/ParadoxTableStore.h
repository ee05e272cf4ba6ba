// A Paradox table (.DB file) read and written through pxlib, and the creation of new Paradox tables.
#pragma once

#include "data/TableStore.h"

#include <QList>
#include <QString>
#include <QVector>

namespace vellora {

// One Paradox table file. Every change is written to the file at once (writesThrough()).
//
// Rows are keyed by their record number as it was when loadAll() ran: the first row is 0, the next 1,
// and so on. Later inserts and deletes move records in the file, but a key keeps naming the same row:
// the store keeps the list of keys in file order, and a row added by applyChanges() gets a new key past
// every key given out before (its value is in the map applyChanges() returns). The next loadAll()
// numbers the rows afresh from 0.
//
// Text is read and written in the ANSI code page setting, whatever code page the header names: server
// tables are often GBK text under a header that says 949.
class ParadoxTableStore final : public TableStore
{
public:
    // Reads the header and field list of the table at `filePath`. Throws Error (its text names
    // Paradox) when the file is missing, cannot be opened, is no Paradox table, is cut short or damaged.
    explicit ParadoxTableStore(const QString &filePath);

    QString filePath() const { return m_path; }
    // The code page the header names; the text need not be in it.
    int headerCodePage() const { return m_headerCodePage; }
    // The key of the row at each file position, in file order.
    const QVector<qint64> &keysInFileOrder() const { return m_keys; }

    QString tableName() const override;
    FieldList fields() const override { return m_fields; }
    // The record count in the header; -1 when the file cannot be read.
    qint64 rowCountHint() override;
    void loadAll(const std::function<void(qint64 key, RowValues &&values)> &sink,
                 const ProgressCallback &progress = {}) override;
    bool writesThrough() const override { return true; }
    bool canWrite() const override { return m_readOnlyReason.isEmpty(); }
    QString readOnlyReason() const override { return m_readOnlyReason; }
    // Values changed in existing rows are written over those records in place. Inserting or deleting
    // rewrites the table's records in the new order (an added row stands before the row its beforeKey
    // names, or last) and then replaces the file in one step, so that a failure leaves the old file.
    // An autoincrement field left null in an added row gets the next counter value.
    QHash<qint64, qint64> applyChanges(const ChangeSet &changes) override;

private:
    void checkUnchangedOnDisk(int recordCount) const;

    QString m_path;
    FieldList m_fields;
    int m_recordSize = 0;
    int m_headerCodePage = 0;
    QString m_readOnlyReason;
    QVector<qint64> m_keys; // file position -> key
    qint64 m_nextKey = 0;
};

// Writes a new Paradox table without index at `path` (replacing any file there in one step), with the
// fields and rows given. A field's type decides its Paradox type; declaredType, when it holds a Paradox
// type code ("A30", "N", "S", "I", "$", "D", "T", "@", "L", "+", "M20", "#2", "Y8"), decides instead.
// Text is written in the ANSI code page; the header names `codePage`. Throws Error on failure.
void createParadoxTable(const QString &path, const FieldList &fields, const QList<RowValues> &rows,
                        int codePage = 936);

} // namespace vellora
