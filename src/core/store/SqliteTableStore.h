// One table of an SQLite database as a TableStore: rows keyed by rowid, changes applied in one transaction.
#pragma once

#include "store/SqliteConnection.h"
#include "store/TableStore.h"

#include <memory>
#include <vector>

namespace vellora {

// The first field is the row id, named "rowid" and marked isRowKey; the table's columns follow in
// table order, typed from their declared types. Changes wait in the dataset until applyChanges.
class SqliteTableStore final : public TableStore
{
public:
    // `orderBy` is the ORDER BY clause of the table descriptor ("idx asc"), empty for the table's
    // own order. It is SQL text from the descriptor, never from a user's input.
    SqliteTableStore(std::shared_ptr<SqliteConnection> connection, const QString &tableName,
                     const QString &orderBy = {});
    // Opens its own connection to `databasePath`.
    SqliteTableStore(const QString &databasePath, const QString &tableName, const QString &orderBy = {});

    QString tableName() const override { return m_tableName; }
    FieldList fields() const override { return m_fields; }
    void loadAll(const std::function<void(qint64 key, RowValues &&values)> &sink,
                 const ProgressCallback &progress = {}) override;
    qint64 rowCountHint() override;
    bool writesThrough() const override { return false; }
    bool canWrite() const override;
    QString readOnlyReason() const override;
    // Brief or long wait for a lock on the database; the connection is shared, so this holds for every
    // table of it until it is set again.
    void setLockWait(LockWait wait) override;
    // Each UPDATE and DELETE names its row by rowid and by every value the row was loaded with
    // (ChangeSet::original; by rowid alone for a row without them). When a row is not found that way
    // (another program deleted or changed it, or a VACUUM moved the rowids) nothing is written and the
    // Error says so.
    QHash<qint64, qint64> applyChanges(const ChangeSet &changes) override;

    const std::shared_ptr<SqliteConnection> &connection() const { return m_connection; }
    // The statement loadAll runs.
    QString selectSql() const;

    // The field a column of this declared type becomes: INTEGER -> Int64, TEXT(30) -> String of size
    // 30, REAL/FLOAT/DOUBLE -> Float, the rest by SQLite's column affinity rules.
    static FieldDef fieldForColumn(const QString &name, const QString &declaredType);
    // "name" with inner quotes doubled, for an identifier in SQL text.
    static QString quoteIdentifier(const QString &name);

private:
    void readSchema();
    QByteArray matchPattern(const RowValues &original) const;
    QString matchClause(const QByteArray &pattern) const;

    std::shared_ptr<SqliteConnection> m_connection;
    QString m_tableName;
    QString m_orderBy;
    QString m_rowIdName; // rowid, or oid / _rowid_ when the table has a column named rowid
    FieldList m_fields;
    std::vector<bool> m_hasDefault; // by field: the column has a DEFAULT clause
    QList<int> m_matchedFields; // the fields a write compares with their loaded values, in order
    QList<int> m_logicalFields; // of those, the logical ones
};

} // namespace vellora
