// Applying a field order to an open table: Paradox rewritten, SQLite rebuilt in one transaction, refusals.
#include "conversion/FieldOrder.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/FolderSnapshot.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

using namespace vellora;
using vellora::test::folderSnapshot;
using vellora::test::RawDatabase;

namespace {

// Size is passed only for text fields, where A30 goes with 30; the other types leave it at 0.
FieldDef field(const char *name, FieldType type, const char *declared, int size = 0)
{
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    def.declaredType = QString::fromLatin1(declared);
    return def;
}

class FieldOrderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // This initialiser calls dir, so dir must stay declared above it: members are initialised in
    // the order of their declaration.
    QString dbFolder = dir.filePath(QStringLiteral("DB"));
    BackupSource backup;

    // The connection mode is left to each test, which sets it to match the store it opens: 0 for
    // Paradox, 2 for SQLite.
    void SetUp() override
    {
        QDir().mkpath(dbFolder);
        backup.dbFolder = dbFolder;
        backup.paradoxTables = {QStringLiteral("StdItems"), QStringLiteral("Monster"), QStringLiteral("Magic")};
        backup.sqliteDbName = QStringLiteral("GeeM2.db");
    }
};

TEST_F(FieldOrderTest, AParadoxTableIsWrittenAnewWithEveryValueInItsNewPlace)
{
    const QString path = dbFolder + QStringLiteral("/Magic.DB");
    createParadoxTable(path,
                       {field("MagID", FieldType::Float, "N"), field("MagName", FieldType::String, "A30", 30),
                        field("Level", FieldType::Int16, "S")},
                       {{1.5, QStringLiteral("治愈术"), 3}, {2.0, QVariant(), -7}}, 949);
    backup.connectionMode = 0;
    Dataset dataset;
    dataset.open(std::make_unique<ParadoxTableStore>(path));
    // The order says "level" while the field is Level: names are matched without regard to case,
    // and the rewritten table keeps its own spelling.
    const QString folder = applyFieldOrder(dataset, {QStringLiteral("level"), QStringLiteral("MagID"), QStringLiteral("MagName")}, backup);
    EXPECT_FALSE(dataset.isOpen());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Magic.DB"))));

    ParadoxTableStore store(path);
    QStringList names;
    for (const FieldDef &f : store.fields())
        names.append(f.name + u':' + f.declaredType);
    EXPECT_EQ(names, (QStringList{"Level:S", "MagID:N", "MagName:A30"}));
    // The code page belongs to the file header and not to a field, so the rewrite has to carry it
    // over as well.
    EXPECT_EQ(store.headerCodePage(), 949);
    QList<RowValues> rows;
    store.loadAll([&](qint64, RowValues &&values) { rows.append(values); });
    ASSERT_EQ(rows.size(), 2);
    // The row went in as 1.5, 治愈术, 3; with Level moved to the front it must read 3, 1.5, 治愈术.
    EXPECT_EQ(rows[0], (RowValues{3, 1.5, QStringLiteral("治愈术")}));
    EXPECT_EQ(rows[1][0].toInt(), -7);
    // The empty name moved from index 1 to index 2 and must still be null there, not an empty
    // string.
    EXPECT_FALSE(rows[1][2].isValid());
}

TEST_F(FieldOrderTest, AnSqliteTableKeepsRowIdsKeysDefaultsAndIndexes)
{
    const QString path = dbFolder + QStringLiteral("/GeeM2.db");
    // The ids 5 and 9 leave gaps, so a rebuild that numbered the rows afresh as 1 and 2 would
    // show.
    RawDatabase(path).exec(QStringLiteral(
        "CREATE TABLE Monster(Id INTEGER PRIMARY KEY, Name TEXT(30) NOT NULL DEFAULT 'x', Exp INTEGER DEFAULT -1);"
        "CREATE INDEX MonsterName ON Monster(Name);"
        "INSERT INTO Monster VALUES(5, '骷髅', 120); INSERT INTO Monster VALUES(9, '半兽人', NULL);"));
    backup.connectionMode = 2;
    Dataset dataset;
    dataset.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("Monster")));
    EXPECT_EQ(orderableFields(dataset), (QStringList{"Id", "Name", "Exp"}));
    // This order moves the primary key from the first place to the last, so the key has to follow
    // its column.
    applyFieldOrder(dataset, {QStringLiteral("Exp"), QStringLiteral("Name"), QStringLiteral("Id")}, backup);

    RawDatabase db(path);
    // dflt_value holds the default as SQL text, which is why 'x' keeps its quotes. The name
    // notnull is quoted because SQLite also has it as a keyword.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('Monster')")),
              (QStringList{"Exp|INTEGER|0|-1|0", "Name|TEXT(30)|1|'x'|0", "Id|INTEGER|0|NULL|1"}));
    // Id is an INTEGER PRIMARY KEY and so another name for the rowid: both must agree in each row.
    // The stored NULL in Exp must not turn into the default -1.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT rowid, Exp, Name, Id FROM Monster ORDER BY rowid")),
              (QStringList{"5|120|骷髅|5", "9|NULL|半兽人|9"}));
    // SQLite drops a table's indexes together with the table, so a rebuild has to create them
    // again.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'")), QStringList{"MonsterName"});
    // Monster alone may remain; a working table left over from the rebuild would be listed here.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")), QStringList{"Monster"});
}

TEST_F(FieldOrderTest, AnOrderThatDropsRepeatsOrInventsAFieldIsRefusedWithNothingWritten)
{
    const QString path = dbFolder + QStringLiteral("/GeeM2.db");
    RawDatabase(path).exec(QStringLiteral("CREATE TABLE Magic(MagID INTEGER, MagName TEXT(30), Delay INTEGER);"
                                          "INSERT INTO Magic VALUES(1, '治愈术', 2);"));
    backup.connectionMode = 2;
    Dataset dataset;
    dataset.open(std::make_unique<SqliteTableStore>(path, QStringLiteral("Magic")));
    // Each order breaks one rule. "magid" counts as a repeat of MagID because case is ignored, and
    // rowid is refused because it is not a declared column of Magic.
    const struct
    {
        QStringList order;
        const char *says;
    } cases[] = {
        {{"MagID", "MagName"}, "缺少字段“Delay”"},
        {{"MagID", "MagName", "Delay", "magid"}, "出现了不止一次"},
        {{"MagID", "MagName", "Delay", "Power"}, "没有字段“Power”"},
        {{"rowid", "MagID", "MagName", "Delay"}, "没有字段“rowid”"},
    };
    // Taken after the table is opened, so anything that opening does to the folder is in both
    // snapshots.
    const auto before = folderSnapshot(dir.path());
    for (const auto &refused : cases) {
        SCOPED_TRACE(refused.says);
        EXPECT_TRUE(fieldOrderRefusal(dataset, refused.order).contains(QString::fromUtf8(refused.says)))
            << fieldOrderRefusal(dataset, refused.order).toStdString();
        EXPECT_THROW(applyFieldOrder(dataset, refused.order, backup), Error);
    }
    EXPECT_EQ(folderSnapshot(dir.path()), before); // no backup either
    // The refusals leave the dataset usable, and the current order is recognised even when its
    // case differs.
    EXPECT_TRUE(isCurrentFieldOrder(dataset, {QStringLiteral("magid"), QStringLiteral("MagName"), QStringLiteral("Delay")}));
}

} // namespace
