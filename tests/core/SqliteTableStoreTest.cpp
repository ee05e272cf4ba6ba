// Tests of the SQLite table store: field types from declared types, reading with nulls, changes written
// in one transaction through a dataset, only to rows that still hold their loaded values, and broken,
// missing or locked database files.
#include "store/SqliteTableStore.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace vellora;
using vellora::test::RawDatabase;

// Lets a failed comparison of texts show the texts.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Each test works on a real file in its own temporary directory, with the store or a dataset on
// one side and a plain SQLite connection on the other to play another program or to check what was
// written.
class SqliteTableStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        makeItems(m_dir.filePath(QStringLiteral("GeeM2.db")));
    }

    // The item table of three rows in a new file, which becomes the file the test works on.
    void makeItems(const QString &path)
    {
        // Setting the member here moves openDataset to the new file as well, which lets one test
        // run through many fresh files.
        m_path = path;
        RawDatabase db(m_path);
        // The rows are inserted out of Idx order on purpose: 铁剑 has Idx 1 but rowid 2. A test that
        // mixed up position, Idx and rowid would therefore fail. The values also cover null, empty
        // text, a blob and a column without a type.
        db.exec(QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Name TEXT(30), StdMode integer NOT NULL "
                               "DEFAULT 0, Price REAL,"
                               " Note varchar(12), Extra, Pic BLOB);"
                               "INSERT INTO StdItems VALUES (2, '木剑', 5, 1.5, NULL, 'x', NULL);"
                               "INSERT INTO StdItems VALUES (1, '铁剑', 6, NULL, 'sharp', 7, x'0102');"
                               "INSERT INTO StdItems VALUES (3, '头盔', 15, 2.25, '', NULL, NULL);"));
    }

    // Sorted by Idx, the rows are 铁剑, 木剑, 头盔 at indexes 0, 1, 2, with rowids 2, 1, 3. Most tests
    // below address them by these indexes.
    std::unique_ptr<Dataset> openDataset(const QString &order = QStringLiteral("Idx asc"))
    {
        auto dataset = std::make_unique<Dataset>();
        dataset->open(std::make_unique<SqliteTableStore>(m_path, QStringLiteral("StdItems"), order));
        return dataset;
    }

    // Gives the message of the error that opening raises, or an empty string when the store opens,
    // so a check for contained text fails if no error came.
    QString errorOpening(const QString &path, const QString &table = QStringLiteral("StdItems"))
    {
        try {
            SqliteTableStore store(path, table);
        } catch (const Error &error) {
            return error.text();
        }
        return {};
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(SqliteTableStoreTest, TypesFieldsByTheirDeclaredTypes)
{
    struct Case
    {
        const char *declared;
        FieldType type;
        int size;
    };
    const Case cases[] = {
        {"INTEGER", FieldType::Int64, 0},
        {"int", FieldType::Int64, 0},
        {"SMALLINT", FieldType::Int64, 0},
        {"TEXT(30)", FieldType::String, 30},
        {"text(12)", FieldType::String, 12},
        {"VARCHAR( 20 )", FieldType::String, 20},
        {"TEXT", FieldType::String, 0},
        {"CLOB", FieldType::String, 0},
        {"REAL", FieldType::Float, 0},
        {"FLOAT", FieldType::Float, 0},
        {"DOUBLE PRECISION", FieldType::Float, 0},
        {"BLOB", FieldType::Blob, 0},
        {"", FieldType::Unknown, 0},
        {"NUMERIC", FieldType::Float, 0},
        {"DECIMAL(10,2)", FieldType::Float, 0},
        {"BOOLEAN", FieldType::Bool, 0},
        {"DATETIME", FieldType::DateTime, 0},
        {"DATE", FieldType::Date, 0},
        {"CHARINT", FieldType::Int64, 0}, // "INT" comes first in SQLite's rules
    };
    // The declared type must also come back unchanged, spaces and letter case included, whatever
    // field type was derived from it.
    for (const Case &c : cases) {
        const FieldDef field =
            SqliteTableStore::fieldForColumn(QStringLiteral("F"), QString::fromUtf8(c.declared));
        EXPECT_EQ(field.type, c.type) << c.declared;
        EXPECT_EQ(field.size, c.size) << c.declared;
        EXPECT_EQ(field.declaredType, QString::fromUtf8(c.declared));
    }

    // The second half checks the same rules on a real table, where the store puts its row key
    // field in front of the columns.
    SqliteTableStore store(m_path, QStringLiteral("StdItems"));
    const FieldList fields = store.fields();
    // Seven columns and the row key make eight, so the column at position n of the CREATE
    // statement is field n counted from 1: Name is field 2, Price field 4.
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields[0].name, QStringLiteral("rowid"));
    EXPECT_TRUE(fields[0].isRowKey);
    EXPECT_EQ(fields[0].type, FieldType::Int64);
    EXPECT_EQ(fields[2].name, QStringLiteral("Name"));
    EXPECT_EQ(fields[2].type, FieldType::String);
    EXPECT_EQ(fields[2].size, 30);
    EXPECT_EQ(fields[2].declaredType, QStringLiteral("TEXT(30)"));
    EXPECT_EQ(fields[3].type, FieldType::Int64);
    EXPECT_EQ(fields[5].declaredType, QStringLiteral("varchar(12)"));
    EXPECT_EQ(fields[6].type, FieldType::Unknown);
    // Idx is declared INTEGER but is not a primary key, so it is an ordinary column beside the
    // rowid and not another name for it.
    EXPECT_FALSE(fields[1].isKeyAlias);
    // The store does not write each change at once; changes stay pending in the dataset until
    // applyUpdates.
    EXPECT_FALSE(store.writesThrough());
    EXPECT_TRUE(store.canWrite());
}

// Descending order turns the rows around: 头盔 is index 0, 木剑 index 1, 铁剑 index 2.
TEST_F(SqliteTableStoreTest, ReadsRowsInTheSelectOrderWithNulls)
{
    auto ds = openDataset(QStringLiteral("Idx desc"));
    ASSERT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->text(0, 2), QStringLiteral("头盔"));
    EXPECT_EQ(ds->text(2, 2), QStringLiteral("铁剑"));
    EXPECT_EQ(ds->rowKey(2), 2); // the second row inserted
    // The key field at index 0 shows the same number that rowKey gives.
    EXPECT_EQ(ds->value(2, 0).toLongLong(), 2);
    EXPECT_TRUE(ds->isNull(2, 4));  // Price
    EXPECT_TRUE(ds->isNull(1, 5));  // Note
    EXPECT_FALSE(ds->isNull(0, 5)); // an empty text is not null
    // The untyped column Extra gives each value in the type it was stored with: text in this row,
    // a whole number in the next check.
    EXPECT_EQ(ds->value(1, 6).toString(), QStringLiteral("x"));
    EXPECT_EQ(ds->value(2, 6).toLongLong(), 7);
    EXPECT_EQ(ds->value(2, 7).toByteArray(), QByteArray("\x01\x02"));
    EXPECT_DOUBLE_EQ(ds->value(0, 4).toDouble(), 2.25);

    // Field names and keywords of the filter are in lower case and still match. Of the rows with
    // StdMode 6 and 15 only 铁剑 has no price, so one row remains.
    ds->setFilter(QStringLiteral("stdmode>=6 and price is null"), true);
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST_F(SqliteTableStoreTest, ChangesMakeTheRoundTripKeepingNullsAndTypes)
{
    {
        auto ds = openDataset();
        // Record numbers count from 1, whereas deleteRows, text and rowKey count rows from 0.
        ds->setRecNo(1); // 铁剑
        // The quote and the SQL inside the name must arrive as plain text. Were the value pasted
        // into a statement, the table would be gone or the statement broken.
        ds->setText(QStringLiteral("name"), QStringLiteral("铁剑'; DROP TABLE StdItems; --"));
        // For a number field an empty text means null, which the check after the apply expects to
        // find in Price.
        ds->setText(QStringLiteral("Price"), QString());
        ds->setText(QStringLiteral("StdMode"), QStringLiteral("60"));
        ds->post();
        ds->setRecNo(2);
        // The new row goes in at record 2, ahead of 木剑. The order is then 铁剑, the new row, 木剑, 头盔,
        // which makes 头盔 index 3 for the deletion below.
        ds->insert();
        ds->setText(QStringLiteral("Idx"), QStringLiteral("9"));
        ds->setText(QStringLiteral("Name"), QStringLiteral("新物品"));
        ds->setValue(QStringLiteral("Note"), QVariant());
        ds->post();
        ds->deleteRows({3}); // 头盔
        ds->applyUpdates();
        EXPECT_FALSE(ds->hasPendingChanges());
        // Deletions go first, so SQLite gives the new row the free id 3.
        EXPECT_EQ(ds->rowKey(1), 3);
        EXPECT_EQ(ds->value(1, 0).toLongLong(), 3); // the new row id, shown in the key field
    }

    RawDatabase db(m_path);
    // Read through a separate connection, so this is what the file holds and not what the dataset
    // remembers. typeof shows that 60 was stored as an integer although it was set as text, and
    // the StdMode nobody set in the new row is the column's default 0.
    EXPECT_EQ(
        db.rows(QStringLiteral("SELECT rowid, Idx, Name, StdMode, typeof(StdMode), Price, Note, typeof(Note)"
                               " FROM StdItems ORDER BY rowid")),
        (QStringList{QStringLiteral("1|2|木剑|5|integer|1.5|NULL|null"),
                     QStringLiteral("2|1|铁剑'; DROP TABLE StdItems; --|60|integer|NULL|sharp|text"),
                     QStringLiteral("3|9|新物品|0|integer|NULL|NULL|null")}));
    // Writing rows must leave the table's declaration as it was, since the field types and sizes
    // are derived from it.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT type FROM pragma_table_info('StdItems') WHERE name='Name'")),
              QStringList{QStringLiteral("TEXT(30)")});

    // A fresh read sees the same.
    auto again = openDataset();
    EXPECT_EQ(again->recordCount(), 3);
    EXPECT_EQ(again->text(2, 2), QStringLiteral("新物品"));
    EXPECT_TRUE(again->isNull(0, 4));
}

// The names contain a quote, which SQL writes doubled, and a space. Reading and writing both have
// to quote them, so the test does both.
TEST_F(SqliteTableStoreTest, QuotesNamesOfTablesAndColumns)
{
    {
        RawDatabase db(m_path);
        // A column of its own called rowid hides SQLite's row number under that name, so the store
        // has to reach the real one by another name.
        db.exec(QStringLiteral(
            "CREATE TABLE \"Odd\"\"Table\" (\"Item Name\" TEXT, \"a\"\"b\" INTEGER, rowid TEXT);"
            "INSERT INTO \"Odd\"\"Table\" VALUES ('one', 1, 'r');"));
    }
    Dataset ds;
    ds.open(std::make_unique<SqliteTableStore>(m_path, QStringLiteral("Odd\"Table")));
    // The row key and three columns. The own column called rowid is the last of them and holds the
    // text 'r'.
    ASSERT_EQ(ds.fieldCount(), 4);
    EXPECT_EQ(ds.fields()[3].name, QStringLiteral("rowid")); // the table's own column, not the key
    EXPECT_EQ(ds.text(0, 3), QStringLiteral("r"));
    ds.setText(QStringLiteral("a\"b"), QStringLiteral("2"));
    ds.setText(QStringLiteral("Item Name"), QStringLiteral("two"));
    ds.post();
    ds.applyUpdates();
    RawDatabase db(m_path);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT * FROM \"Odd\"\"Table\"")),
              QStringList{QStringLiteral("two|2|r")});
}

// In SQLite an INTEGER PRIMARY KEY column is the rowid itself, so editing it changes the key by
// which the store finds the row.
TEST_F(SqliteTableStoreTest, AnIntegerPrimaryKeyIsTheRowKeyUnderItsOwnName)
{
    {
        RawDatabase db(m_path);
        db.exec(QStringLiteral("CREATE TABLE Magic (MagID INTEGER PRIMARY KEY, MagName TEXT);"
                               "INSERT INTO Magic VALUES (5, 'fire'), (6, 'ice');"));
    }
    Dataset ds;
    ds.open(std::make_unique<SqliteTableStore>(m_path, QStringLiteral("Magic"), QStringLiteral("MagID")));
    EXPECT_TRUE(ds.fields()[1].isKeyAlias);
    // The row is still stored under 5 when this change is applied, so the update must look for the
    // old key 5 while it writes 50.
    ds.setText(QStringLiteral("MagID"), QStringLiteral("50"));
    ds.post();
    ds.applyUpdates();
    // After the apply the dataset must carry the new key. With the old one the second edit would
    // look for row 5, which no longer exists.
    EXPECT_EQ(ds.rowKey(0), 50);
    // The row is found by its new key afterwards.
    ds.setText(QStringLiteral("MagName"), QStringLiteral("fire2"));
    ds.post();
    ds.applyUpdates();
    RawDatabase db(m_path);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT MagID, MagName FROM Magic ORDER BY MagID")),
              (QStringList{QStringLiteral("6|ice"), QStringLiteral("50|fire2")}));
}

TEST_F(SqliteTableStoreTest, AFailedApplyWritesNothingAndKeepsTheChangesPending)
{
    {
        RawDatabase db(m_path);
        // The index makes SQLite itself refuse a repeated name, so the failure comes in the middle
        // of the apply and not from a check in the dataset.
        db.exec(QStringLiteral("CREATE UNIQUE INDEX ItemName ON StdItems(Name)"));
    }
    auto ds = openDataset();
    // This change alone would succeed. It is there to show that it is taken back along with the
    // one that fails.
    ds->setText(QStringLiteral("Price"), QStringLiteral("99"));
    ds->post();
    ds->setRecNo(2);
    ds->setText(QStringLiteral("Name"), QStringLiteral("铁剑")); // the name of row 1: refused by the index
    ds->post();
    try {
        ds->applyUpdates();
        FAIL() << "a constraint failure must be reported";
    } catch (const Error &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("UNIQUE"))) << error.text().toStdString();
    }
    EXPECT_TRUE(ds->hasPendingChanges());
    // Both changes are still pending, the harmless one too, so the user can correct the name and
    // apply again.
    EXPECT_EQ(ds->pendingChanges().changed.size(), 2);
    EXPECT_EQ(ds->text(1, 2), QStringLiteral("铁剑"));

    RawDatabase db(m_path);
    // The price is still null in the file, so 99 was not left behind by the failed transaction.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Price FROM StdItems WHERE Idx=1")),
              QStringList{QStringLiteral("NULL")});
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Name FROM StdItems WHERE Idx=2")),
              QStringList{QStringLiteral("木剑")});
}

TEST_F(SqliteTableStoreTest, ARowRemovedByAnotherProgramStopsTheApply)
{
    auto ds = openDataset();
    ds->setText(QStringLiteral("Price"), QStringLiteral("99"));
    // Moving to another record posts the edit of the first row, so two changes are pending when
    // the apply starts.
    ds->setRecNo(2);
    ds->setText(QStringLiteral("Price"), QStringLiteral("98"));
    ds->post();
    {
        RawDatabase db(m_path);
        db.exec(QStringLiteral("DELETE FROM StdItems WHERE Idx=2"));
    }
    // An UPDATE that matches no row is no error to SQLite, so the store has to notice by itself
    // that the row is gone.
    EXPECT_THROW(ds->applyUpdates(), Error);
    EXPECT_TRUE(ds->hasPendingChanges());
    RawDatabase db(m_path);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Price FROM StdItems WHERE Idx=1")),
              QStringList{QStringLiteral("NULL")});
}

TEST_F(SqliteTableStoreTest, ALockedDatabaseKeepsTheChangesPending)
{
    // The connection is made here and shared with the store so that the test can shorten its wait
    // for a lock; otherwise the apply would sit out the default time.
    auto connection = std::make_shared<SqliteConnection>(m_path);
    connection->setBusyTimeout(50);
    Dataset ds;
    ds.open(
        std::make_unique<SqliteTableStore>(connection, QStringLiteral("StdItems"), QStringLiteral("Idx")));
    ds.setText(QStringLiteral("Note"), QStringLiteral("pending"));
    ds.post();

    RawDatabase other(m_path);
    // An exclusive transaction keeps the apply out until the ROLLBACK below.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        ds.applyUpdates();
        FAIL() << "a locked database must be reported";
    } catch (const Error &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("锁定"))) << error.text().toStdString();
    }
    EXPECT_TRUE(ds.hasPendingChanges());
    EXPECT_EQ(ds.value(QStringLiteral("Note")).toString(), QStringLiteral("pending"));
    other.exec(QStringLiteral("ROLLBACK"));

    // The very same changes are applied once the lock is gone, without loading or editing again.
    ds.applyUpdates();
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(other.rows(QStringLiteral("SELECT Note FROM StdItems WHERE Idx=1")),
              QStringList{QStringLiteral("pending")});
}

TEST_F(SqliteTableStoreTest, BrokenMissingAndWrongFilesAreClearErrors)
{
    const QString missing = m_dir.filePath(QStringLiteral("nothere.db"));
    // SQLite by default creates a file that is missing, so the store has to refuse one itself.
    // Otherwise a mistyped path would leave an empty database behind.
    EXPECT_TRUE(errorOpening(missing).contains(QStringLiteral("不存在")));
    EXPECT_FALSE(QFile::exists(missing)); // never created

    const QString text = m_dir.filePath(QStringLiteral("notes.db"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Long enough to hold a database header but filled with letters, so the contents are
        // refused and not the size.
        file.write(QByteArray(4096, 'x'));
    }
    EXPECT_TRUE(errorOpening(text).contains(QStringLiteral("不是 SQLite 数据库")))
        << errorOpening(text).toStdString();

    const QString truncated = m_dir.filePath(QStringLiteral("cut.db"));
    {
        RawDatabase db(truncated);
        // Three thousand rows of 100 digits each make about 300 KB, so half the file still has its
        // header and first pages but lacks many that the header counts. The block closes the
        // database before the file is cut.
        db.exec(
            QStringLiteral("CREATE TABLE StdItems (Name TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                           " INSERT INTO StdItems SELECT printf('%0100d', i) FROM n;"));
    }
    {
        QFile file(truncated);
        ASSERT_TRUE(file.resize(file.size() / 2));
    }
    EXPECT_TRUE(errorOpening(truncated).contains(QStringLiteral("不完整")))
        << errorOpening(truncated).toStdString();

    // The file is sound here and only the table is missing, so the message must name the table.
    EXPECT_TRUE(errorOpening(m_path, QStringLiteral("Monster")).contains(QStringLiteral("Monster")));
}

TEST_F(SqliteTableStoreTest, AChangeOnlyLandsOnTheRowItWasLoadedFrom)
{
    // What another program does between our load and our apply. Rows: rowid 1 木剑 (Idx 2), rowid 2
    // 铁剑 (Idx 1, Price null), rowid 3 头盔 (Idx 3). We change or delete 铁剑 and add a row.
    const struct
    {
        const char *what;
        const char *sql;
    } others[] = {
        // Without an index VACUUM numbers the rows anew: rowid 2 is then 头盔.
        {"a VACUUM after a delete moves the rowids", "DELETE FROM StdItems WHERE Idx=2; VACUUM;"},
        {"a value of the row changed", "UPDATE StdItems SET StdMode=7 WHERE Idx=1"},
        {"a null of the row got a value", "UPDATE StdItems SET Price=3 WHERE Idx=1"},
        {"a blob of the row changed", "UPDATE StdItems SET Pic=x'0103' WHERE Idx=1"},
        {"the row is gone", "DELETE FROM StdItems WHERE Idx=1"},
        // Values the read-back check compares itself: near misses must not pass for the loaded value.
        {"a text of the row changed its letter case", "UPDATE StdItems SET Note='Sharp' WHERE Idx=1"},
        {"a text of the row got a trailing space", "UPDATE StdItems SET Name='铁剑 ' WHERE Idx=1"},
        {"a whole number of the row became a fraction", "UPDATE StdItems SET StdMode=6.5 WHERE Idx=1"},
        {"an untyped number of the row became its text", "UPDATE StdItems SET Extra='7' WHERE Idx=1"},
    };
    // Changing and deleting are both run against each case, because an UPDATE and a DELETE must
    // each check the loaded values.
    for (const bool deleting : {false, true}) {
        for (const auto &other : others) {
            SCOPED_TRACE(::testing::Message() << other.what << (deleting ? ", deleting" : ", changing"));
            // Each run gets a new file named from the mode and the position of the case, such as
            // "13.db" for deleting with the fourth case. In a file used before, CREATE TABLE would
            // fail and earlier changes would remain.
            makeItems(m_dir.filePath(QStringLiteral("%1%2.db").arg(int(deleting)).arg(&other - others)));
            auto ds = openDataset(QStringLiteral("Idx asc"));
            ASSERT_EQ(ds->text(0, 2), QStringLiteral("铁剑"));
            if (deleting) {
                ds->deleteRows({0});
            } else {
                ds->setText(QStringLiteral("Note"), QStringLiteral("mine"));
                ds->post();
            }
            // An added row has no loaded values to conflict with, so it could be inserted on its
            // own. It must stay out of the file as well when the other change is refused.
            ds->append();
            ds->setText(QStringLiteral("Name"), QStringLiteral("新"));
            ds->post();
            // A copy from before the apply, to show afterwards that the failed attempt neither
            // dropped nor altered a pending change.
            const ChangeSet pending = ds->pendingChanges();

            RawDatabase db(m_path);
            db.exec(QString::fromUtf8(other.sql));
            const QString everything = QStringLiteral("SELECT rowid, * FROM StdItems ORDER BY rowid");
            // Taken after the other program's change and before the apply, so any difference later
            // comes from the apply alone.
            const QStringList before = db.rows(everything);
            try {
                ds->applyUpdates();
                // Records the failure without ending the test, so the remaining cases still run.
                ADD_FAILURE() << "written over another program's change";
            } catch (const Error &error) {
                // The message has to say that another program was involved, which table it
                // concerns and that a refresh helps.
                EXPECT_TRUE(error.text().contains(QStringLiteral("其他程序"))) << error.text().toStdString();
                EXPECT_TRUE(error.text().contains(QStringLiteral("StdItems"))) << error.text().toStdString();
                EXPECT_TRUE(error.text().contains(QStringLiteral("刷新"))) << error.text().toStdString();
            }
            EXPECT_EQ(db.rows(everything), before) << "nothing of the apply was written";
            EXPECT_TRUE(ds->hasPendingChanges());
            EXPECT_EQ(ds->pendingChanges().changed, pending.changed);
            EXPECT_EQ(ds->pendingChanges().deleted, pending.deleted);
            EXPECT_EQ(ds->pendingChanges().added.size(), 1);

            // Read again, the same edit goes where it belongs.
            ds->cancelUpdates();
            // The row is not found again in two of the cases: when it was deleted, and when its
            // name got a trailing space. The retry is then left out.
            const int row = ds->recordCount() > 0 && ds->text(0, 2) == QStringLiteral("铁剑") ? 0 : -1;
            if (row >= 0) {
                ds->setRecNo(row + 1);
                ds->setText(QStringLiteral("Note"), QStringLiteral("mine"));
                // There is no post before this; applyUpdates takes in the edit that is still open.
                ds->applyUpdates();
                EXPECT_EQ(db.rows(QStringLiteral("SELECT Note FROM StdItems WHERE Name='铁剑'")),
                          QStringList{QStringLiteral("mine")});
            }
        }
    }
}

// The opposite of the test above: the comparison with loaded values must not be so strict that an
// untouched row counts as changed.
TEST_F(SqliteTableStoreTest, RowsThatHoldTheirLoadedValuesOfEveryKindAreWritten)
{
    {
        RawDatabase db(m_path);
        // SQLite lets a column hold values that do not fit its declared type, such as 'yes' and 2
        // in a BOOLEAN, 'not a date' in a DATE or text in a BLOB. If such a value were compared in
        // its converted form, the row could never be saved.
        db.exec(QStringLiteral(
            "CREATE TABLE Kinds (Idx INTEGER, Name TEXT(20), Price REAL, Amount NUMERIC, Flag BOOLEAN,"
            " Day DATE, Extra, Pic BLOB);"
            "INSERT INTO Kinds VALUES (1, 'a', 0.1, 5, 2, '2009-03-28', 'x', x'0102');"
            "INSERT INTO Kinds VALUES (2, '', NULL, 2.5, 0, NULL, 7, x'');"
            "INSERT INTO Kinds VALUES (3, NULL, 1e300, NULL, NULL, 'not a date', 2.5, NULL);"
            "INSERT INTO Kinds VALUES (4, 'z''q', -0.5, 12345678901, 1, '2009-03-28 10:00:00', NULL, x'00');"
            "INSERT INTO Kinds VALUES (5, 'n/a', 3, 'text', 'yes', 20090328, x'ff', 'text');"));
    }
    Dataset ds;
    ds.open(std::make_unique<SqliteTableStore>(m_path, QStringLiteral("Kinds"), QStringLiteral("Idx")));
    ASSERT_EQ(ds.recordCount(), 5);
    for (int round = 1; round <= 2; ++round) { // the second round matches the values the first wrote
        for (int row = 0; row < ds.recordCount(); ++row) {
            ds.setRecNo(row + 1);
            // Only Idx changes, from 1 to 11 and then to 21, so the odd values in the other
            // columns are needed just to recognise the row. Moving to the next record posts each
            // edit.
            ds.setValue(QStringLiteral("Idx"), ds.value(QStringLiteral("Idx")).toLongLong() + 10);
        }
        ds.applyUpdates();
        EXPECT_FALSE(ds.hasPendingChanges());
    }
    // Indexes 1, 2 and 4 are the rows now numbered 22, 23 and 25, so 21 and 24 are left. Deleting
    // has to recognise the rows by the same values as updating.
    ds.deleteRows({1, 2, 4});
    ds.applyUpdates();
    RawDatabase db(m_path);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Idx FROM Kinds ORDER BY Idx")),
              (QStringList{QStringLiteral("21"), QStringLiteral("24")}));
}

TEST_F(SqliteTableStoreTest, AnIntegerPrimaryKeyRowIsCheckedByItsOtherValues)
{
    {
        RawDatabase db(m_path);
        db.exec(QStringLiteral("CREATE TABLE Magic (MagID INTEGER PRIMARY KEY, MagName TEXT);"
                               "INSERT INTO Magic VALUES (5, 'fire'), (6, 'ice');"));
    }
    Dataset ds;
    ds.open(std::make_unique<SqliteTableStore>(m_path, QStringLiteral("Magic"), QStringLiteral("MagID")));
    // The edit touches only the key, so the conflict below lies in a column the user did not
    // change.
    ds.setText(QStringLiteral("MagID"), QStringLiteral("7"));
    ds.post();
    {
        RawDatabase db(m_path);
        // Row 5 still exists under its key, so finding it by key is not enough; the changed
        // MagName has to stop the apply.
        db.exec(QStringLiteral("UPDATE Magic SET MagName='frost' WHERE MagID=5"));
    }
    EXPECT_THROW(ds.applyUpdates(), Error);
    EXPECT_TRUE(ds.hasPendingChanges());
    RawDatabase db(m_path);
    // The other program's name is kept and the key is still 5, so no part of the edit was written.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT MagID, MagName FROM Magic ORDER BY MagID")),
              (QStringList{QStringLiteral("5|frost"), QStringLiteral("6|ice")}));
}

TEST_F(SqliteTableStoreTest, AnImplicitSaveWaitsBrieflyForAnotherProgramsLock)
{
    {
        // The first part checks only the wait times on a connection of its own, without any lock.
        // Patient must bring back the default after Brief.
        auto connection = std::make_shared<SqliteConnection>(m_path);
        SqliteTableStore store(connection, QStringLiteral("StdItems"));
        EXPECT_EQ(connection->busyTimeout(), SqliteConnection::kDefaultBusyTimeoutMs);
        store.setLockWait(LockWait::Brief);
        EXPECT_EQ(connection->busyTimeout(), SqliteConnection::kBriefBusyTimeoutMs);
        EXPECT_LT(SqliteConnection::kBriefBusyTimeoutMs, SqliteConnection::kDefaultBusyTimeoutMs);
        store.setLockWait(LockWait::Patient);
        EXPECT_EQ(connection->busyTimeout(), SqliteConnection::kDefaultBusyTimeoutMs);
        connection->setBusyTimeout(50); // the brief wait is never the longer one
        store.setLockWait(LockWait::Brief);
        EXPECT_EQ(connection->busyTimeout(), 50);
    }

    auto ds = openDataset();
    ds->setText(QStringLiteral("Note"), QStringLiteral("pending"));
    ds->post();

    RawDatabase other(m_path);
    // An immediate transaction takes the write lock at once, so this program is already writing
    // when the dataset tries to save.
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // This changes a different row from the one being edited. After the COMMIT the loaded values
    // of the edited row still match, so the second attempt may succeed.
    other.exec(QStringLiteral("UPDATE StdItems SET Extra='other' WHERE Idx=3"));
    try {
        ds->applyUpdates(LockWait::Brief);
        FAIL() << "a locked database must be reported";
    } catch (const Error &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("其他程序"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("锁定"))) << error.text().toStdString();
    }
    EXPECT_TRUE(ds->hasPendingChanges());
    EXPECT_EQ(ds->value(QStringLiteral("Note")).toString(), QStringLiteral("pending"));
    other.exec(QStringLiteral("COMMIT"));

    // The same brief wait is enough now that the lock is gone, and the kept change is written
    // without being entered again.
    ds->applyUpdates(LockWait::Brief);
    EXPECT_FALSE(ds->hasPendingChanges());
    // Both programs' changes are there. The second line starts with the bar because the Note of 头盔
    // is an empty text, not null.
    EXPECT_EQ(other.rows(QStringLiteral("SELECT Note, Extra FROM StdItems WHERE Idx IN (1, 3) ORDER BY Idx")),
              (QStringList{QStringLiteral("pending|7"), QStringLiteral("|other")}));
}

TEST_F(SqliteTableStoreTest, RowsPutBackTakeTheirOwnRowidsWhereverThoseAreFree)
{
    // Rows once at rowids 100 to 104 come back; another row took 100 meanwhile.
    {
        RawDatabase db(m_path);
        db.exec(QStringLiteral("INSERT INTO StdItems (rowid, Idx, Name) VALUES (100, 9, '别人')"));
    }
    // The store is used without a dataset, because the test builds the change set by hand, as an
    // undo of deletions would.
    SqliteTableStore store(m_path, QStringLiteral("StdItems"), QString());
    ChangeSet back;
    for (int i = 0; i < 5; ++i) {
        ChangeSet::AddedRow row;
        // Temporary keys are negative, -1 to -5, so they cannot be mistaken for the rowids used
        // here. The result of applyChanges maps each of them to the rowid the row received.
        row.tempKey = -(i + 1);
        // One value for each field, the row key at index 0 included, so 1 and 2 below are Idx and
        // Name.
        row.values = RowValues(store.fields().size());
        row.values[1] = 50 + i;
        row.values[2] = QStringLiteral("回%1").arg(i);
        // The rowid the row would like to have back: 100 for the first, which is taken, and 101 to
        // 104 for the others, which are free.
        row.restoreKey = 100 + i;
        back.added.append(row);
    }
    const QHash<qint64, qint64> keys = store.applyChanges(back);
    // Only the row whose rowid was taken gets a new one; it takes none of the others'.
    EXPECT_EQ(keys.value(-2), 101);
    EXPECT_EQ(keys.value(-3), 102);
    EXPECT_EQ(keys.value(-4), 103);
    EXPECT_EQ(keys.value(-5), 104);
    // The first row has to wait until the others have their places. Inserted first with a rowid of
    // SQLite's choosing, it would get 101, one above the highest, and push out the row that
    // belongs there; after 104 is filled it gets 105.
    EXPECT_EQ(keys.value(-1), 105);
    EXPECT_EQ(RawDatabase(m_path).rows(QStringLiteral("SELECT rowid, Idx, Name FROM StdItems WHERE rowid >= 100 ORDER BY rowid")),
              QStringList({QStringLiteral("100|9|别人"), QStringLiteral("101|51|回1"), QStringLiteral("102|52|回2"),
                           QStringLiteral("103|53|回3"), QStringLiteral("104|54|回4"), QStringLiteral("105|50|回0")}));
}
