// Tests of the ODBC table store over the SQLite ODBC driver: M_ID, order, types, one transaction, rows
// changed by another program, MDB Tools.
#include "store/OdbcTableStore.h"

#include "common/Error.h"
#include "dataset/Dataset.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace vellora;

namespace {

// Runs SQL on the file through sqlite3 itself, beside the ODBC connection.
void sqliteExec(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int result = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Every row of a query, each column as text ("NULL" for null).
QList<QStringList> sqliteRows(const QString &path, const QString &sql)
{
    QList<QStringList> rows;
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                row.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            rows.append(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

QList<std::pair<qint64, RowValues>> loadRows(OdbcTableStore &store)
{
    QList<std::pair<qint64, RowValues>> rows;
    store.loadAll([&](qint64 key, RowValues &&values) { rows.append({key, values}); });
    return rows;
}

class OdbcTableStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A Chinese folder name on purpose: server folders have them.
        m_path = m_dir.filePath(QStringLiteral("传奇/HeroDB.db"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("传奇")));
        sqliteExec(m_path,
                   QStringLiteral("CREATE TABLE Monster (Name TEXT(30) NOT NULL, Race INTEGER, HP REAL);"
                                  "INSERT INTO Monster VALUES ('鸡', 5, 1.5);"
                                  "INSERT INTO Monster VALUES ('鹿', 3, NULL);"
                                  "INSERT INTO Monster VALUES ('羊', 4, 20);"));
    }

    QString connection() const { return OdbcTableStore::sqliteConnectionString(m_path); }
    int columnsNamed(const QString &name) const
    {
        int count = 0;
        for (const QStringList &row : sqliteRows(m_path, QStringLiteral("PRAGMA table_info(Monster)")))
            count += row.value(1).compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return count;
    }
    QList<QStringList> monsters() const
    {
        return sqliteRows(m_path, QStringLiteral("SELECT Name, Race, HP, M_ID FROM Monster ORDER BY M_ID"));
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(OdbcTableStoreTest, OpeningAddsMIdOnceAndKeysTheRowsByIt)
{
    QList<qint64> firstKeys;
    {
        OdbcTableStore store(connection(), QStringLiteral("Monster"), QStringLiteral("M_ID"));
        EXPECT_EQ(store.dialect(), OdbcTableStore::Dialect::Sqlite);
        EXPECT_TRUE(store.canWrite()) << store.readOnlyReason().toStdString();
        EXPECT_FALSE(store.writesThrough());
        const FieldList fields = store.fields();
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields.last().name, QStringLiteral("M_ID"));
        EXPECT_TRUE(fields.last().isRowKey);
        EXPECT_EQ(fields.last().type, FieldType::AutoInc);

        EXPECT_EQ(store.rowCountHint(), 3);
        const auto rows = loadRows(store);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].second, RowValues({QStringLiteral("鸡"), qint64(5), 1.5, qint64(1)}));
        EXPECT_EQ(rows[1].second, RowValues({QStringLiteral("鹿"), qint64(3), QVariant(), qint64(2)}));
        for (const auto &[key, values] : rows) {
            EXPECT_EQ(key, values.last().toLongLong());
            firstKeys.append(key);
        }
    }
    OdbcTableStore again(connection(), QStringLiteral("Monster"), QStringLiteral("M_ID"));
    EXPECT_EQ(columnsNamed(QStringLiteral("M_ID")), 1) << "opening twice adds no second M_ID";
    QList<qint64> secondKeys;
    for (const auto &row : loadRows(again))
        secondKeys.append(row.first);
    EXPECT_EQ(secondKeys, firstKeys) << "the keys stay what they were";
}

TEST_F(OdbcTableStoreTest, RowsAddedByOthersGetUnusedNumbersAtTheNextOpen)
{
    {
        OdbcTableStore numbering(connection(), QStringLiteral("Monster"));
    }
    // Another program deletes the highest row and adds two rows without M_ID.
    sqliteExec(m_path, QStringLiteral("DELETE FROM Monster WHERE M_ID = 3;"
                                      "INSERT INTO Monster (Name) VALUES ('狼');"
                                      "INSERT INTO Monster (Name) VALUES ('熊');"));
    OdbcTableStore store(connection(), QStringLiteral("Monster"), QStringLiteral("M_ID"));
    QSet<qint64> keys;
    for (const auto &row : loadRows(store)) {
        EXPECT_GT(row.first, 0);
        keys.insert(row.first);
    }
    EXPECT_EQ(keys.size(), 4) << "no two rows share a number";
}

TEST_F(OdbcTableStoreTest, RowsComeInTheOrderOfTheOrderColumn)
{
    OdbcTableStore store(connection(), QStringLiteral("Monster"), QStringLiteral("Race"));
    QStringList names;
    for (const auto &row : loadRows(store))
        names.append(row.second.value(0).toString());
    EXPECT_EQ(names, QStringList({"鹿", "羊", "鸡"}));
}

TEST_F(OdbcTableStoreTest, ChangesOfOneSetAreAppliedTogether)
{
    OdbcTableStore store(connection(), QStringLiteral("Monster"), QStringLiteral("M_ID"));
    loadRows(store);
    ChangeSet changes;
    changes.deleted = {2};
    changes.changed[1] = {{0, QStringLiteral("公鸡")}, {2, 2.5}};
    // Values travel as parameters: quotes and SQL in a name are just characters.
    changes.added.append(
        {-1, -1, {QStringLiteral("O'Brien\"; DROP TABLE Monster; --"), 7, QVariant(), QVariant()}});
    changes.added.append({-2, -1, {QStringLiteral("虎"), QVariant(), 99.0, QVariant()}});
    const QHash<qint64, qint64> keys = store.applyChanges(changes);
    EXPECT_EQ(keys, (QHash<qint64, qint64>{{-1, 4}, {-2, 5}}));

    EXPECT_EQ(monsters(), (QList<QStringList>{{"公鸡", "5", "2.5", "1"},
                                              {"羊", "4", "20.0", "3"},
                                              {"O'Brien\"; DROP TABLE Monster; --", "7", "NULL", "4"},
                                              {"虎", "NULL", "99.0", "5"}}));
    // The store reads back what it wrote.
    const auto rows = loadRows(store);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3].first, 5);
    EXPECT_EQ(rows[3].second.value(0), QVariant(QStringLiteral("虎")));
}

TEST_F(OdbcTableStoreTest, AFailingChangeRollsBackTheWholeSet)
{
    OdbcTableStore store(connection(), QStringLiteral("Monster"), QStringLiteral("M_ID"));
    const QList<QStringList> before = monsters();

    const struct
    {
        const char *what;
        ChangeSet changes;
    } cases[] = {
        {"an added row breaks NOT NULL",
         [] {
             ChangeSet c;
             c.deleted = {1};
             c.changed[2] = {{0, QStringLiteral("改")}};
             c.added.append({-1, -1, {QStringLiteral("新"), 1, 1.0, QVariant()}});
             c.added.append({-2, -1, {QVariant(), 1, 1.0, QVariant()}});
             return c;
         }()},
        {"a changed row is gone",
         [] {
             ChangeSet c;
             c.deleted = {1};
             c.changed[99] = {{0, QStringLiteral("改")}};
             return c;
         }()},
        {"a value of the wrong kind",
         [] {
             ChangeSet c;
             c.changed[2] = {{0, QStringLiteral("改")}};
             c.changed[3] = {{2, QStringLiteral("很多")}};
             return c;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(store.applyChanges(c.changes), Error);
        EXPECT_EQ(monsters(), before);
    }

    // The driver's own words reach the message, after ours.
    try {
        store.applyChanges(cases[0].changes);
    } catch (const Error &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("[SQLite]"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("撤销"))) << error.text().toStdString();
    }

    // The connection is usable afterwards, back in autocommit.
    ChangeSet fine;
    fine.changed[3] = {{0, QStringLiteral("山羊")}};
    store.applyChanges(fine);
    EXPECT_EQ(monsters().value(2).value(0), QStringLiteral("山羊"));
}

TEST_F(OdbcTableStoreTest, EveryColumnTypeRoundTrips)
{
    sqliteExec(m_path,
               QStringLiteral("CREATE TABLE Kinds (Name VARCHAR(12), Note TEXT, Count INTEGER, Ratio DOUBLE,"
                              " Flag BIT, Day DATE, Moment TIMESTAMP, Data BLOB);"));
    OdbcTableStore store(connection(), QStringLiteral("Kinds"), QStringLiteral("M_ID"));
    const FieldList fields = store.fields();
    const struct
    {
        FieldType type;
        int size;
    } expected[] = {{FieldType::String, 12},  {FieldType::Memo, 0}, {FieldType::Int64, 0},
                    {FieldType::Float, 0},    {FieldType::Bool, 0}, {FieldType::Date, 0},
                    {FieldType::DateTime, 0}, {FieldType::Blob, 0}, {FieldType::AutoInc, 0}};
    ASSERT_EQ(fields.size(), int(std::size(expected)));
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name.toStdString());
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].size, expected[i].size);
    }

    const RowValues full = {QStringLiteral("祖玛教主"),
                            QStringLiteral("很长的说明").repeated(2000),
                            qint64(5000000000),
                            0.125,
                            true,
                            QDate(2009, 3, 28),
                            QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)),
                            QByteArray("\x00\x01\xFF"
                                       "bin",
                                       6),
                            QVariant()};
    const RowValues empty(full.size());
    ChangeSet changes;
    changes.added.append({-1, -1, full});
    changes.added.append({-2, -1, empty});
    store.applyChanges(changes);

    const auto rows = loadRows(store);
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i + 1 < full.size(); ++i) {
        EXPECT_EQ(rows[0].second[i], full[i]) << "field " << i;
        EXPECT_FALSE(rows[1].second[i].isValid()) << "field " << i;
    }

    // Rows that hold what was read from them are found by every one of those values.
    ChangeSet again;
    for (const auto &[key, values] : rows) {
        again.changed[key] = {{2, qint64(1)}};
        again.original.insert(key, values);
    }
    store.applyChanges(again);
    const auto after = loadRows(store);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].second[2], QVariant(qint64(1)));
    EXPECT_EQ(after[1].second[2], QVariant(qint64(1)));
}

TEST_F(OdbcTableStoreTest, AChangeOnlyLandsOnTheRowItWasLoadedFrom)
{
    // What another program does between our load and our apply; we change or delete 鹿 (M_ID 2, HP
    // null) and change 鸡, whose HP the SQLite driver reads back only to 15 digits.
    const struct
    {
        const char *what;
        const char *sql;
    } others[] = {
        {"nothing", nullptr},
        {"a number of the row changed", "UPDATE Monster SET Race=9 WHERE M_ID=2"},
        {"a null of the row got a value", "UPDATE Monster SET HP=5 WHERE M_ID=2"},
        {"a text of the row changed", "UPDATE Monster SET Name='雄鹿' WHERE M_ID=2"},
        {"the row is gone", "DELETE FROM Monster WHERE M_ID=2"},
    };
    {
        OdbcTableStore numbering(connection(), QStringLiteral("Monster"));
    }
    const QString everything = QStringLiteral("SELECT * FROM Monster ORDER BY rowid");
    for (const bool deleting : {false, true}) {
        for (const auto &other : others) {
            SCOPED_TRACE(::testing::Message() << other.what << (deleting ? ", deleting" : ", changing"));
            sqliteExec(m_path, QStringLiteral(
                                   "DELETE FROM Monster; INSERT INTO Monster (Name, Race, HP, M_ID)"
                                   " VALUES ('鸡', 5, 0.1 + 0.2, 1), ('鹿', 3, NULL, 2), ('羊', 4, 20, 3)"));
            Dataset ds;
            ds.open(std::make_unique<OdbcTableStore>(connection(), QStringLiteral("Monster"),
                                                     QStringLiteral("M_ID")));
            ds.setText(QStringLiteral("HP"), QStringLiteral("2.5"));
            ds.post();
            if (deleting) {
                ds.deleteRows({1});
            } else {
                ds.setRecNo(2);
                ds.setText(QStringLiteral("Race"), QStringLiteral("7"));
                ds.post();
            }
            if (!other.sql) {
                ds.applyUpdates();
                EXPECT_EQ(monsters(),
                          deleting ? (QList<QStringList>{{"鸡", "5", "2.5", "1"}, {"羊", "4", "20.0", "3"}})
                                   : (QList<QStringList>{{"鸡", "5", "2.5", "1"},
                                                         {"鹿", "7", "NULL", "2"},
                                                         {"羊", "4", "20.0", "3"}}));
                continue;
            }
            sqliteExec(m_path, QString::fromUtf8(other.sql));
            const QList<QStringList> before = sqliteRows(m_path, everything);
            const ChangeSet pending = ds.pendingChanges();
            try {
                ds.applyUpdates();
                ADD_FAILURE() << "written over another program's change";
            } catch (const Error &error) {
                EXPECT_TRUE(error.text().contains(QStringLiteral("其他程序"))) << error.text().toStdString();
                EXPECT_TRUE(error.text().contains(QStringLiteral("Monster"))) << error.text().toStdString();
            }
            EXPECT_EQ(sqliteRows(m_path, everything), before) << "nothing of the apply was written";
            EXPECT_TRUE(ds.hasPendingChanges());
            EXPECT_EQ(ds.pendingChanges().changed, pending.changed);
            EXPECT_EQ(ds.pendingChanges().deleted, pending.deleted);
        }
    }
}

TEST_F(OdbcTableStoreTest, MdbToolsRulesReadButNeverWrite)
{
    const OdbcTableStore::Dialect mdbTools = OdbcTableStore::Dialect::MdbTools;
    OdbcTableStore store(connection(), QStringLiteral("Monster"), QStringLiteral("Race"), mdbTools);
    EXPECT_EQ(columnsNamed(QStringLiteral("M_ID")), 0) << "no attempt to add M_ID";
    EXPECT_FALSE(store.canWrite());
    EXPECT_TRUE(store.readOnlyReason().startsWith(QStringLiteral("Access 数据库在此系统上只能读取：")));

    // Sorted here, as that driver cannot; keyed by place without M_ID.
    const auto rows = loadRows(store);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], std::make_pair(qint64(0), RowValues({QStringLiteral("鹿"), qint64(3), QVariant()})));
    EXPECT_EQ(rows[2].second.value(0), QVariant(QStringLiteral("鸡")));

    const QList<QStringList> before = sqliteRows(m_path, QStringLiteral("SELECT * FROM Monster"));
    ChangeSet changes;
    changes.changed[0] = {{0, QStringLiteral("改")}};
    try {
        store.applyChanges(changes);
        FAIL() << "written";
    } catch (const Error &error) {
        EXPECT_EQ(error.text(), store.readOnlyReason());
    }
    EXPECT_EQ(sqliteRows(m_path, QStringLiteral("SELECT * FROM Monster")), before);
}

TEST(OdbcDriverTest, TheDriverNameDecidesTheDialect)
{
    const struct
    {
        const char *driver;
        OdbcTableStore::Dialect dialect;
    } cases[] = {
        {"libmdbodbc.so", OdbcTableStore::Dialect::MdbTools},
        {"libmdbodbcW.so", OdbcTableStore::Dialect::MdbTools},
        {"MDBTools", OdbcTableStore::Dialect::MdbTools},
        {"sqlite3odbc.so", OdbcTableStore::Dialect::Sqlite},
        {"libsqlite3odbc.so", OdbcTableStore::Dialect::Sqlite},
        {"ACEODBC.DLL", OdbcTableStore::Dialect::Access},
        {"odbcjt32.dll", OdbcTableStore::Dialect::Access},
        {"", OdbcTableStore::Dialect::Access},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.driver);
        EXPECT_EQ(OdbcTableStore::dialectOfDriver(QString::fromLatin1(c.driver)), c.dialect);
        EXPECT_EQ(OdbcTableStore::readOnlyReasonOfDriver(c.dialect).isEmpty(),
                  c.dialect != OdbcTableStore::Dialect::MdbTools);
    }
}

TEST(OdbcDriverTest, ConnectionStringsNameDriverAndFile)
{
    EXPECT_EQ(OdbcTableStore::accessConnectionString(QStringLiteral("/srv/Mud2/DB/HeroDB.mdb"),
                                                     QStringLiteral("MDBTools")),
              QStringLiteral("Driver=MDBTools;DBQ=/srv/Mud2/DB/HeroDB.mdb"));
    EXPECT_EQ(
        OdbcTableStore::accessConnectionString(QStringLiteral("/srv/HeroDB.mdb"),
                                               QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)")),
        QStringLiteral("Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=%1")
            .arg(QDir::toNativeSeparators(QStringLiteral("/srv/HeroDB.mdb"))));
    EXPECT_EQ(OdbcTableStore::sqliteConnectionString(QStringLiteral("/srv/a;b/GeeM2.db")),
              QStringLiteral("Driver=SQLite3;Database={%1}")
                  .arg(QDir::toNativeSeparators(QStringLiteral("/srv/a;b/GeeM2.db"))));
#ifndef Q_OS_WIN
    EXPECT_EQ(OdbcTableStore::defaultAccessDriver(), QStringLiteral("MDBTools"));
#endif
}

TEST(OdbcDriverTest, AFailedConnectionIsACleanError)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("HeroDB.mdb"));
    const struct
    {
        const char *what;
        QString connection;
        QString mustContain;
    } cases[] = {
        {"a missing Access file", OdbcTableStore::accessConnectionString(missing, QStringLiteral("MDBTools")),
         QStringLiteral("ODBC")},
        {"a driver that is not installed",
         OdbcTableStore::accessConnectionString(missing, QStringLiteral("No Such Driver")),
#ifdef Q_OS_WIN
         QStringLiteral("[Microsoft]")},
#else
         QStringLiteral("[unixODBC]")},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            OdbcTableStore store(c.connection, QStringLiteral("Monster"));
            FAIL() << "connected";
        } catch (const Error &error) {
            EXPECT_TRUE(error.text().contains(c.mustContain)) << error.text().toStdString();
        }
    }
}
