// The field structure lists (type words and lengths per back-end) and adding a field to an open table.
#include "database/FieldStructure.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vellora;
using vellora::test::RawDatabase;

namespace {

// One row of an expected list, kept as plain UTF-8 literals; expectStructure converts them to
// QString when it compares.
struct Expected
{
    const char *name;
    const char *word;
    int length;
};

// Order counts, since rows are compared index by index. ASSERT_EQ leaves only this helper, which
// protects the loop from reading past the shorter list; the calling test still goes on after a
// failure.
void expectStructure(const Dataset &dataset, const QList<Expected> &expected)
{
    const QList<FieldStructureRow> rows = fieldStructure(dataset);
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(rows[i].typeWord, QString::fromUtf8(expected[i].word)) << expected[i].name;
        EXPECT_EQ(rows[i].length, expected[i].length) << expected[i].name;
    }
}

// Ac and AC2 are different columns, and the declared types vary in case and in whether they give a
// length. The two rows have Idx 0 and 1, which later tests use to sort and to pick a row.
const char *const kSqliteItems =
    "CREATE TABLE StdItems(Idx INTEGER, Name TEXT(30), HP INTEGER, Ac INTEGER, mac INTEGER, DC2 INTEGER,"
    " SC2 INTEGER, AC2 INTEGER, MP INTEGER, Weight SMALLINT, Price REAL, Note TEXT, Descr VARCHAR(30),"
    " Memo2 text(12));"
    "INSERT INTO StdItems VALUES(0,'木剑',1,2,3,4,5,6,7,8,9.5,'n','d','m');"
    "INSERT INTO StdItems VALUES(1,'铁剑',1,2,3,4,5,6,7,8,9.5,'n','d','m');";

class FieldStructureTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString dbFolder = dir.filePath(QStringLiteral("DB"));

    // The file name is fixed, so a second call in the same test would run its SQL on the same
    // database, and a CREATE TABLE for an existing table would fail. The SQL is read as UTF-8
    // because it holds Chinese names.
    QString makeSqlite(const char *sql)
    {
        QDir().mkpath(dbFolder);
        const QString path = dbFolder + QStringLiteral("/GeeM2.db");
        RawDatabase(path).exec(QString::fromUtf8(sql));
        return path;
    }

    // The eight fields take indexes 0 to 7, so a field added later is found at index 8. Counter is
    // given no value in either row.
    QString makeParadox()
    {
        QDir().mkpath(dbFolder);
        auto field = [](const char *name, FieldType type, const char *declared, int size = 0) {
            FieldDef def;
            def.name = QString::fromLatin1(name);
            def.type = type;
            def.size = size;
            def.declaredType = QString::fromLatin1(declared);
            return def;
        };
        const FieldList fields = {
            field("Idx", FieldType::Int32, "I"),      field("Name", FieldType::String, "A30", 30),
            field("StdMode", FieldType::Int16, "S"),  field("HP", FieldType::Float, "N"),
            field("Price", FieldType::Currency, "$"), field("Bound", FieldType::Bool, "L"),
            field("Made", FieldType::Date, "D"),      field("Counter", FieldType::AutoInc, "+")};
        const QString path = dbFolder + QStringLiteral("/StdItems.DB");
        createParadoxTable(path, fields,
                           {{0, QStringLiteral("木剑"), 5, 1.5, 10.0, true, QDate(2024, 1, 2), QVariant()},
                            {1, QStringLiteral("铁剑"), 6, 2.0, 20.0, false, QDate(2024, 3, 4), QVariant()}});
        return path;
    }

    // The mode has to match the store of the table being changed: 0 for Paradox, 1 for ODBC, 2 for
    // SQLite. These are the numbers storeConnectionMode returns for the same stores.
    BackupSource backup(int mode) const
    {
        BackupSource source;
        source.connectionMode = mode;
        source.dbFolder = dbFolder + u'/';
        source.paradoxTables = {QStringLiteral("StdItems"), QStringLiteral("Monster"),
                                QStringLiteral("Magic")};
        source.sqliteDbName = QStringLiteral("GeeM2.db");
        return source;
    }

    // A folder that does not exist gives an empty list, so an empty result also covers the case
    // where Back was never created.
    QStringList backupFolders() const
    {
        return QDir(dbFolder + QStringLiteral("/Back")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// The column name takes part in the choice of the word: HP and AC2 are both declared INTEGER, yet
// HP is listed as ftLargeint and AC2 as 长整型. Lengths come from TEXT(30) and text(12), while
// VARCHAR(30) is listed as text with length 0.
TEST_F(FieldStructureTest, SqliteTypeWordsFollowTheConnectionsTypeMap)
{
    Dataset items;
    items.open(std::make_unique<SqliteTableStore>(makeSqlite(kSqliteItems), QStringLiteral("StdItems")));
    EXPECT_EQ(storeConnectionMode(items), 2);
    // Only the nine named attribute columns are 64-bit; the row id is listed first like any column.
    expectStructure(items, {{"rowid", "长整型", 0},
                            {"Idx", "长整型", 0},
                            {"Name", "文本型", 30},
                            {"HP", "ftLargeint", 0},
                            {"Ac", "ftLargeint", 0},
                            {"mac", "ftLargeint", 0},
                            {"DC2", "ftLargeint", 0},
                            {"SC2", "ftLargeint", 0},
                            {"AC2", "长整型", 0},
                            {"MP", "长整型", 0},
                            {"Weight", "短整型", 0},
                            {"Price", "浮点型", 0},
                            {"Note", "文本型", 0},
                            {"Descr", "文本型", 0},
                            {"Memo2", "文本型", 12}});
}

// Only the A30 field shows a length. Currency, date and auto-increment fields are listed by their
// ft names, the others by Chinese words.
TEST_F(FieldStructureTest, ParadoxTypeWordsAndSizes)
{
    Dataset items;
    items.open(std::make_unique<ParadoxTableStore>(makeParadox()));
    EXPECT_EQ(storeConnectionMode(items), 0);
    expectStructure(items, {{"Idx", "长整型", 0},
                            {"Name", "文本型", 30},
                            {"StdMode", "短整型", 0},
                            {"HP", "浮点型", 0},
                            {"Price", "ftCurrency", 0},
                            {"Bound", "布尔型", 0},
                            {"Made", "ftDate", 0},
                            {"Counter", "ftAutoInc", 0}});
}

// HP and Lvl are both declared INTEGER, but HP must be listed as 浮点型 and Lvl as 长整型, so here too
// the name decides.
TEST_F(FieldStructureTest, AccessListsLeaveOutMIdAndShowHpAsFloatingPoint)
{
    // The SQLite ODBC driver stands in for the Access driver.
    const QString path = makeSqlite("CREATE TABLE Monster(Name TEXT(30), HP INTEGER, Lvl INTEGER, Exp REAL);"
                                    "INSERT INTO Monster VALUES('鸡',5,1,2.5);");
    Dataset monsters;
    monsters.open(std::make_unique<OdbcTableStore>(OdbcTableStore::sqliteConnectionString(path),
                                                   QStringLiteral("Monster"), QStringLiteral("M_ID")));
    EXPECT_EQ(storeConnectionMode(monsters), 1);
    // The dataset must really have M_ID; otherwise its absence from the list below would prove
    // nothing about the list leaving it out.
    ASSERT_GE(monsters.fieldIndex(QStringLiteral("M_ID")), 0);
    expectStructure(
        monsters, {{"Name", "文本型", 30}, {"HP", "浮点型", 0}, {"Lvl", "长整型", 0}, {"Exp", "浮点型", 0}});
}

// Each case goes through newFieldRefusal alone, which only answers with a text, so both tables
// stay open and unchanged for the cases that follow.
TEST_F(FieldStructureTest, NewFieldsAreRefusedWithAReason)
{
    Dataset items;
    items.open(std::make_unique<SqliteTableStore>(makeSqlite(kSqliteItems), QStringLiteral("StdItems")));
    Dataset paradox;
    paradox.open(std::make_unique<ParadoxTableStore>(makeParadox()));
    struct Case
    {
        // Points at a dataset of the test, so one list can hold cases for both back-ends.
        Dataset *table;
        QString name;
        QString type;
        int length;
        QString refusal; // the start of the message; empty: accepted
    };
    const QString text = QStringLiteral("文本型");
    // The limits are tested from both sides. Text lengths 0 and 256 are refused and 255 is
    // accepted; a Paradox name may have 25 characters but not 26, while SQLite accepts 40. Taken
    // names are found without regard to case, as with "name" against Name, and a name of blanks
    // counts as empty.
    const Case cases[] = {
        {&items, QString(), text, 10, QStringLiteral("请输入一个不重复的字段名")},
        {&items, QStringLiteral("   "), text, 10, QStringLiteral("请输入一个不重复的字段名")},
        {&items, QStringLiteral("name"), text, 10, QStringLiteral("字段“name”已存在")},
        {&items, QStringLiteral("ROWID"), text, 10, QStringLiteral("字段“ROWID”已存在")},
        {&items, QStringLiteral("1st"), text, 10, QStringLiteral("字段名“1st”无效")},
        {&items, QStringLiteral("a-b"), text, 10, QStringLiteral("字段名“a-b”无效")},
        {&items, QStringLiteral("x\"); DROP TABLE StdItems; --"), text, 10, QStringLiteral("字段名“")},
        {&items, QStringLiteral("Extra"), QStringLiteral("布尔型"), 10,
         QStringLiteral("字段类型“布尔型”无效")},
        {&items, QStringLiteral("Extra"), text, 0, QStringLiteral("字段长度 0 无效")},
        {&items, QStringLiteral("Extra"), text, 256, QStringLiteral("字段长度 256 无效")},
        {&items, QStringLiteral("Extra_1"), text, 255, QString()},
        {&items, QString(40, u'A'), text, 10, QString()},
        {&paradox, QString(26, u'A'), text, 10, QStringLiteral("字段名“AAAAAAAAAAAAAAAAAAAAAAAAAA”过长")},
        {&paradox, QString(25, u'A'), text, 10, QString()},
        {&paradox, QStringLiteral("STDMODE"), text, 10, QStringLiteral("字段“STDMODE”已存在")},
    };
    for (const Case &c : cases) {
        const QString refusal = newFieldRefusal(*c.table, {c.name, c.type, c.length});
        // Every string starts with an empty string, so startsWith would pass for any refusal; the
        // accepted cases therefore need their own check.
        if (c.refusal.isEmpty())
            EXPECT_TRUE(refusal.isEmpty()) << c.name.toStdString() << ": " << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.startsWith(c.refusal))
                << c.name.toStdString() << ": " << refusal.toStdString();
    }
}

// Two ODBC stores on the same file are tried, one that can only read and one that can write. Both
// must be refused, the first with the reason its store gives.
TEST_F(FieldStructureTest, AccessRefusesWithAClearMessage)
{
    const QString path = makeSqlite("CREATE TABLE Monster(Name TEXT(30), HP INTEGER);");
    // MDB Tools (the Access driver on Linux) only reads; a writable ODBC driver still gets no new fields.
    Dataset readOnly;
    readOnly.open(std::make_unique<OdbcTableStore>(OdbcTableStore::sqliteConnectionString(path),
                                                   QStringLiteral("Monster"), QString(),
                                                   OdbcTableStore::Dialect::MdbTools));
    const QString refused = newFieldRefusal(readOnly, {QStringLiteral("Extra"), QStringLiteral("长整型"), 1});
    EXPECT_TRUE(refused.contains(QStringLiteral("只能读取，无法添加字段"))) << refused.toStdString();
    // The store's own reason has to be part of the message, so the user learns why the table is
    // read-only.
    EXPECT_TRUE(refused.contains(readOnly.store()->readOnlyReason()));
    Dataset writable;
    writable.open(std::make_unique<OdbcTableStore>(OdbcTableStore::sqliteConnectionString(path),
                                                   QStringLiteral("Monster"), QStringLiteral("M_ID")));
    EXPECT_FALSE(newFieldRefusal(writable, {QStringLiteral("Extra"), QStringLiteral("长整型"), 1}).isEmpty());
    // addField has to refuse by itself and not rely on the caller having asked newFieldRefusal
    // first.
    EXPECT_THROW(addField(writable, {QStringLiteral("Extra"), QStringLiteral("长整型"), 1}, backup(1)),
                 Error);
    // The refusal comes before the backup step, so a field that cannot be added leaves no backup
    // folder behind.
    EXPECT_TRUE(backupFolders().isEmpty());
}

// The steps must run in this order: write the pending edits, back up, add the field. The backup
// shows it, since it has the new name 青铜剑 but no column Extra.
TEST_F(FieldStructureTest, SqliteFieldIsAddedAfterTheEditsAndAConversionBackup)
{
    const QString path = makeSqlite(kSqliteItems);
    Dataset items;
    items.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("StdItems")));
    items.first();
    items.setText(QStringLiteral("Name"), QStringLiteral("青铜剑"));
    items.post();
    // post only puts the edit in the dataset. It must still be waiting here, or the test would not
    // show that addField writes it.
    ASSERT_TRUE(items.hasPendingChanges());

    const QString folder =
        addField(items, {QStringLiteral("Extra"), QStringLiteral("文本型"), 12}, backup(2));
    EXPECT_FALSE(items.isOpen()); // its fields are those of before: the caller reopens
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("转换_"))) << folder.toStdString();
    EXPECT_EQ(backupFolders().size(), 1);

    RawDatabase db(path);
    // Rows that were there before get NULL in the new field, and the edited name has reached the
    // database.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Name, Extra FROM StdItems ORDER BY Idx")),
              (QStringList{QStringLiteral("青铜剑|NULL"), QStringLiteral("铁剑|NULL")}));
    // The backup holds the written edit and the table as it was before the new field.
    RawDatabase copy(QDir(folder).filePath(QStringLiteral("GeeM2.db")));
    EXPECT_EQ(copy.rows(QStringLiteral("SELECT Name FROM StdItems ORDER BY Idx")).value(0),
              QStringLiteral("青铜剑"));
    EXPECT_TRUE(copy.rows(QStringLiteral("SELECT name FROM pragma_table_info('StdItems') WHERE name='Extra'"))
                    .isEmpty());

    Dataset reopened;
    reopened.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("StdItems")));
    // The new column is expected last, and its length 12 has to survive being written to the table
    // declaration and read back.
    const QList<FieldStructureRow> rows = fieldStructure(reopened);
    EXPECT_EQ(rows.last().name, QStringLiteral("Extra"));
    EXPECT_EQ(rows.last().typeWord, QStringLiteral("文本型"));
    EXPECT_EQ(rows.last().length, 12);
}

// Every word offered for a new field must come back as the same word on both back-ends, or the
// user would pick one type and see another after reopening.
TEST_F(FieldStructureTest, EachNewTypeReadsBackAsItsWord)
{
    const QString path = makeSqlite(kSqliteItems);
    const QString paradoxPath = makeParadox();
    for (const QString &word : newFieldTypeWords()) {
        // The index in the word list makes the name, giving New0, New1 and so on. The names have
        // to differ because both tables keep the fields added in earlier rounds.
        const QString name = QStringLiteral("New%1").arg(newFieldTypeWords().indexOf(word));
        Dataset sqlite;
        sqlite.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("StdItems")));
        addField(sqlite, {name, word, 8}, backup(2));
        // addField has closed the dataset, so the same object can be opened again on a new store,
        // which reads the fields afresh.
        sqlite.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("StdItems")));
        EXPECT_EQ(fieldStructure(sqlite).last().typeWord, word);
        Dataset paradox;
        paradox.open(std::make_unique<ParadoxTableStore>(paradoxPath));
        addField(paradox, {name, word, 8}, backup(0));
        paradox.open(std::make_unique<ParadoxTableStore>(paradoxPath));
        EXPECT_EQ(fieldStructure(paradox).last().typeWord, word);
        // Length 8 is passed with every word, but only the text type keeps it; the others must
        // read back as 0.
        EXPECT_EQ(fieldStructure(paradox).last().length, word == QStringLiteral("文本型") ? 8 : 0);
    }
}

TEST_F(FieldStructureTest, ParadoxTableIsWrittenAnewWithEveryRowKept)
{
    const QString path = makeParadox();
    Dataset items;
    items.open(std::make_unique<ParadoxTableStore>(path));
    // The values are copied out first, because addField closes the dataset and the file is then
    // replaced by the rewritten one.
    QList<RowValues> before;
    for (int row = 0; row < items.recordCount(); ++row)
        before.append(items.rowValues(row));

    // The length 1 goes with an integer type, which has no length of its own.
    const QString folder = addField(items, {QStringLiteral("Extra"), QStringLiteral("长整型"), 1}, backup(0));
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("转换_")));
    // The backup is the table as it was.
    Dataset copy;
    copy.open(std::make_unique<ParadoxTableStore>(QDir(folder).filePath(QStringLiteral("StdItems.DB"))));
    // Eight fields here against nine in the rewritten table: the copy was made before the change.
    EXPECT_EQ(copy.fieldCount(), 8);

    Dataset reopened;
    reopened.open(std::make_unique<ParadoxTableStore>(path));
    ASSERT_EQ(reopened.fieldCount(), 9);
    EXPECT_EQ(reopened.fields().last().name, QStringLiteral("Extra"));
    EXPECT_EQ(reopened.fields().last().type, FieldType::Int32);
    ASSERT_EQ(reopened.recordCount(), before.size());
    for (int row = 0; row < before.size(); ++row) {
        const RowValues values = reopened.rowValues(row);
        // Only the eight old fields are compared, null Counter values included. Index 8 is the new
        // field, which must be null in every old row.
        for (int field = 0; field < 8; ++field)
            EXPECT_EQ(values[field], before[row][field]) << row << "/" << field;
        EXPECT_TRUE(reopened.isNull(row, 8));
    }
    // The file is still a table the store accepts for writing.
    EXPECT_TRUE(reopened.store()->canWrite());
}

// If the edits cannot be written, addField must stop there; going on would change the table while
// the user's edits are still unsaved.
TEST_F(FieldStructureTest, AFailedWriteOfTheEditsStopsBeforeBackupAndChange)
{
    const QString path = makeSqlite(kSqliteItems);
    Dataset items;
    items.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("StdItems")));
    items.first();
    items.setText(QStringLiteral("Name"), QStringLiteral("青铜剑"));
    items.post();
    // Changes the same row behind the dataset's back. The pending edit was made on 木剑, but the
    // database now holds 别的剑, so writing the edit must fail instead of overwriting the other
    // change.
    RawDatabase(path).exec(QStringLiteral("UPDATE StdItems SET Name='别的剑' WHERE Idx=0"));
    // EXPECT_THROW would only check the type of the exception. The message matters here, as it
    // must name the table and say that no field was added.
    try {
        addField(items, {QStringLiteral("Extra"), QStringLiteral("长整型"), 1}, backup(2));
        // Reached only if addField returns normally; FAIL then ends the test, so the checks below
        // never run on a closed dataset.
        FAIL() << "the field was added";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("StdItems 的修改未能保存，未添加字段：")))
            << e.text().toStdString();
    }
    // After a success the dataset is closed, but after this failure it stays open with the edit
    // still pending, so the user loses nothing and can try again.
    EXPECT_TRUE(items.isOpen());
    EXPECT_TRUE(items.hasPendingChanges());
    EXPECT_TRUE(backupFolders().isEmpty());
    EXPECT_TRUE(RawDatabase(path)
                    .rows(QStringLiteral("SELECT name FROM pragma_table_info('StdItems') WHERE name='Extra'"))
                    .isEmpty());
}

TEST_F(FieldStructureTest, AParadoxTableWithAMemoFieldIsNotWrittenAnew)
{
    // Its memo values may live in the .MB file, which a rewrite does not carry over.
    QDir().mkpath(dbFolder);
    const QString path = dbFolder + QStringLiteral("/StdItems.DB");
    FieldDef idx;
    idx.name = QStringLiteral("Idx");
    idx.type = FieldType::Int32;
    idx.declaredType = QStringLiteral("I");
    FieldDef note;
    note.name = QStringLiteral("Note");
    note.type = FieldType::Memo;
    note.declaredType = QStringLiteral("M10");
    // The memo value is null, so the refusal follows from the field's type and not from what the
    // rows contain.
    createParadoxTable(path, {idx, note}, {{1, QVariant()}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is kept as bytes, so that even a changed header would show in the comparison
    // at the end.
    const QByteArray before = file.readAll();
    file.close();

    Dataset items;
    items.open(std::make_unique<ParadoxTableStore>(path));
    const NewField extra{QStringLiteral("Extra"), QStringLiteral("长整型"), 1};
    // The message names the memo field, so the user can see which field stands in the way.
    EXPECT_TRUE(newFieldRefusal(items, extra).contains(QStringLiteral("备注字段“Note”")))
        << newFieldRefusal(items, extra).toStdString();
    EXPECT_THROW(addField(items, extra, backup(0)), Error);
    // The store's own route refuses too (undo and redo take it).
    ParadoxTableStore store(path);
    // These two functions work on a store directly, without a dataset or a backup, so the check in
    // addField does not cover them and they need their own.
    EXPECT_THROW(addStoredField(store, newFieldDef(store, extra)), Error);
    // Idx is not a memo field itself. Dropping it is refused all the same, because the table has
    // Note and would have to be written anew.
    EXPECT_THROW(dropStoredField(store, QStringLiteral("Idx")), Error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // After three refused calls the file must be the same byte for byte, and no backup may have
    // been started.
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(backupFolders().isEmpty());
}

} // namespace
