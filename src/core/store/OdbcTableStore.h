// An Access table read and written through ODBC, its rows keyed by the counter column M_ID.
#pragma once

#include "store/TableStore.h"

#include <memory>
#include <optional>

namespace vellora {

// One table of an ODBC data source: the Access database of the server, through the Microsoft Access
// driver on Windows and the MDB Tools driver elsewhere (which only reads). The tests drive the same code
// through the SQLite ODBC driver.
//
// Opening makes sure the table has the counter column M_ID, which keys its rows: the column is added
// where it is missing and the driver can add it. Changes wait in the dataset and are applied in one
// transaction by applyChanges(); the new rows' M_ID values come back from it.
class OdbcTableStore final : public TableStore
{
public:
    // How the driver in use takes SQL, known from the driver's file name.
    enum class Dialect
    {
        Access,   // the Microsoft Access driver, and any driver we do not know: [names], AUTOINCREMENT
        MdbTools, // MDB Tools: "names", reads only, has no ORDER BY (rows are sorted here instead)
        Sqlite,   // the SQLite ODBC driver: "names"; its M_ID is a plain column that we number
    };

    // Connects with `connectionString`, makes sure the table has M_ID and reads its columns. Rows are
    // read in ascending order of the column `orderBy`, or in the table's own order when it is empty.
    // `dialect` overrides what the driver's name says (the tests run MDB Tools' rules over SQLite).
    // Throws Error carrying the driver's own message when connecting or reading the columns fails.
    OdbcTableStore(const QString &connectionString, const QString &tableName, const QString &orderBy = {},
                   std::optional<Dialect> dialect = std::nullopt);
    ~OdbcTableStore() override;
    OdbcTableStore(const OdbcTableStore &) = delete;
    OdbcTableStore &operator=(const OdbcTableStore &) = delete;

    // The name of the counter column that keys the rows.
    static QString rowKeyName() { return QStringLiteral("M_ID"); }
    // The Access driver of this system: the Microsoft one on Windows, MDB Tools elsewhere.
    static QString defaultAccessDriver();
    static QString accessConnectionString(const QString &databasePath,
                                          const QString &driver = defaultAccessDriver());
    static QString sqliteConnectionString(const QString &databasePath,
                                          const QString &driver = QStringLiteral("SQLite3"));
    static Dialect dialectOfDriver(const QString &driverFileName);
    // Why a driver cannot write, as the user is told; empty when it can.
    static QString readOnlyReasonOfDriver(Dialect dialect);

    // The driver's file name as the driver reports it ("ACEODBC.DLL", "libmdbodbc.so").
    QString driverName() const { return m_driverName; }
    Dialect dialect() const { return m_dialect; }

    QString tableName() const override { return m_tableName; }
    FieldList fields() const override { return m_fields; }
    // A COUNT(*) of the table; -1 when the driver refuses it.
    qint64 rowCountHint() override;
    void loadAll(const std::function<void(qint64 key, RowValues &&values)> &sink,
                 const ProgressCallback &progress = {}) override;
    bool writesThrough() const override { return false; }
    bool canWrite() const override { return m_readOnlyReason.isEmpty(); }
    QString readOnlyReason() const override { return m_readOnlyReason; }
    // Deletes, updates and inserts with parameterised statements in one transaction; any failure rolls
    // the whole set back. Without M_ID (MDB Tools reading a table that never had it) rows are keyed by
    // their place in the table instead.
    QHash<qint64, qint64> applyChanges(const ChangeSet &changes) override;

private:
    // What the driver says about a column, for reading its values and binding new ones.
    struct Column
    {
        short sqlType = 0;
        quint64 size = 0;
        short decimals = 0;
        bool autoNumber = false; // filled in by the database, never written by us
    };
    struct Handles;

    QString quoted(const QString &identifier) const;
    void ensureRowKeyColumn();
    void describeColumns();
    QString selectText() const;

    std::unique_ptr<Handles> m_handles;
    QString m_tableName;
    QString m_orderBy;
    QString m_driverName;
    Dialect m_dialect = Dialect::Access;
    QVector<Column> m_columns;
    FieldList m_fields;
    int m_keyColumn = -1; // index of M_ID in the fields; -1 when the table has none
    QString m_readOnlyReason;
};

} // namespace vellora
