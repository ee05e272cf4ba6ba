// Tests of the Paradox table store: field types, GBK text, write-through changes, keys and broken files.
#include "store/ParadoxTableStore.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "text/CodePage.h"
#include "text/WriteLock.h"
#include "values/RowColumns.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

// paradox.h declares its C functions without extern "C" of its own.
extern "C" {
#include <paradox.h>
}

using namespace vellora;

namespace {

// Tests read and patch raw bytes at these two offsets instead of asking the store, so a mistake
// shared by its reader and its writer cannot hide. The code page is a 16-bit little-endian word.
constexpr int kCodePageAt = 0x6A; // in the data header of a level 7 table
// A 32-bit little-endian number holding the last value the autoincrement field gave out: a table
// made with 1500 uncounted rows has 1500 here, not 1501.
constexpr int kAutoIncrementAt = 0x49;

// An empty declared type leaves the choice of Paradox type to the FieldType; a given one selects
// it directly. So Float alone reads back as "N", while Float with "#2" reads back as "#2". The
// size matters for text: String with 14 reads back as "A14".
FieldDef field(const QString &name, FieldType type, const QString &declared = {}, int size = 0)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    def.declaredType = declared;
    return def;
}

// The types the server's tables use, and the rarer ones.
FieldList everyType()
{
    // The order is part of the contract: tests address these fields by position, such as 0 for the
    // text, 1 to 4 for short, long, number and logical, and 5 for the counter. Add new fields at
    // the end, and extend the value lists and the expected table with them.
    return {
        field(QStringLiteral("Name"), FieldType::String, {}, 14),
        field(QStringLiteral("Race"), FieldType::Int16),
        field(QStringLiteral("Exp"), FieldType::Int32),
        field(QStringLiteral("HP"), FieldType::Float),
        field(QStringLiteral("Undead"), FieldType::Bool),
        field(QStringLiteral("Idx"), FieldType::AutoInc),
        field(QStringLiteral("Born"), FieldType::Date),
        field(QStringLiteral("At"), FieldType::Time),
        field(QStringLiteral("Stamp"), FieldType::DateTime),
        field(QStringLiteral("Price"), FieldType::Currency),
        field(QStringLiteral("Note"), FieldType::Memo, QStringLiteral("M20")),
        field(QStringLiteral("Ratio"), FieldType::Float, QStringLiteral("#2")),
    };
}

// Name, Race, HP: the shape of a small monster table.
FieldList monsterFields()
{
    // A record of this table takes 14 + 2 + 8 = 24 bytes, a sum the tests use to tell whether a
    // write stayed inside one record. Fields 0, 1 and 2 are addressed by position.
    return {field(QStringLiteral("Name"), FieldType::String, {}, 14),
            field(QStringLiteral("Race"), FieldType::Int16), field(QStringLiteral("HP"), FieldType::Float)};
}

RowValues monster(const QString &name, int race = 0, double hp = 0)
{
    return {name, race, hp};
}

// Rows and keys are appended in the same callback, so (*keys)[i] belongs to rows[i]. Loading also
// renews what the store knows of the file and numbers the rows from 0 again, so keys held from
// before a second call must not be used after it.
QList<RowValues> loadRows(ParadoxTableStore &store, QList<qint64> *keys = nullptr)
{
    QList<RowValues> rows;
    store.loadAll([&](qint64 key, RowValues &&values) {
        if (keys)
            keys->append(key);
        rows.append(values);
    });
    return rows;
}

QStringList namesIn(const QString &path)
{
    // A new store is opened for each call, so the names come from the file as it is now and not
    // from anything the store under test keeps in memory. A null name comes out as an empty
    // string.
    ParadoxTableStore store(path);
    QStringList names;
    for (const RowValues &row : loadRows(store))
        names.append(row.value(0).toString());
    return names;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array and no failure, so callers that index into
    // the result rely on the file having just been written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, which is why this one returns void. A
// failure here ends the helper and not the calling test. Opening with WriteOnly truncates, so
// nothing of a longer old file remains.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Forges the record count, the 32-bit word at offset 6 of the header. The bytes are taken by
// value, so the caller's good copy stays as it was and can serve for the next case.
QByteArray withCount(QByteArray bytes, quint32 count)
{
    qToLittleEndian<quint32>(count, bytes.data() + 6);
    return bytes;
}

// Overwrites one 16-bit word anywhere in a copy of the file. At the offset headerSize it hits the
// first word of the first block, the number of the next block.
QByteArray withWord(QByteArray bytes, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + at);
    return bytes;
}

// A beforeKey of -1 appends at the end; any other names the row to stand before. The negative
// tempKey stands for the row until applyChanges returns a map from it to the real key, so pass a
// tempKey of your own where the new key is needed.
ChangeSet insertBefore(qint64 beforeKey, const RowValues &values, qint64 tempKey = -100)
{
    ChangeSet changes;
    changes.added.append({tempKey, beforeKey, values});
    return changes;
}

// Googletest builds a new fixture object for each test, so each gets an empty folder of its own
// and tests may reuse file names such as Monster.DB.
class ParadoxTableStoreTest : public ::testing::Test
{
protected:
    QString pathOf(const QString &name) const { return m_dir.filePath(name); }

    // A table of monsters named as given, in that order.
    QString makeMonsters(const QStringList &names, const QString &file = QStringLiteral("Monster.DB"))
    {
        // Race is the row's index and HP ten times that, so a row shows where it came from even
        // when its name is changed: the third row has Race 2 and HP 20.
        QList<RowValues> rows;
        for (int i = 0; i < names.size(); ++i)
            rows.append(monster(names[i], i, 10.0 * i));
        const QString path = pathOf(file);
        // Calling this again with the same file name writes the table anew over the old one. Tests
        // use that to play another program that replaces the file while a store is open on it.
        createParadoxTable(path, monsterFields(), rows);
        return path;
    }

    // Deletes the folder with all it holds when the fixture is destroyed, which needs the folder
    // to be writable again by then.
    QTemporaryDir m_dir;
};

} // namespace

// The header's code page and the encoding of the text are separate matters: the header says 949,
// yet the text is written and read as GBK. A reader that trusted the header would turn the names
// into Korean.
TEST_F(ParadoxTableStoreTest, EveryFieldTypeRoundTripsWithGbkTextUnderAKoreanHeader)
{
    const QString name = QStringLiteral("祖玛卫士（强）");
    // Seven characters of two GBK bytes each fill the 14-byte field exactly, full-width brackets
    // included, so this also covers a text with no room left after it.
    const RowValues full = {name,
                            -12,
                            123456789,
                            2.5,
                            true,
                            7,
                            QDate(2009, 3, 28),
                            QTime(13, 45, 30, 250),
                            QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)),
                            19.99,
                            QStringLiteral("备注"),
                            -3.25};
    const QString path = pathOf(QStringLiteral("StdItems.DB"));
    createParadoxTable(path, everyType(), {full}, 949);

    const QByteArray bytes = fileBytes(path);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + kCodePageAt), 949);
    EXPECT_TRUE(bytes.contains(encodeAnsi(name))) << "the text is stored as GBK bytes";

    ParadoxTableStore store(path);
    EXPECT_EQ(store.headerCodePage(), 949);
    EXPECT_EQ(store.tableName(), QStringLiteral("StdItems"));
    const QList<RowValues> rows = loadRows(store);
    ASSERT_EQ(rows.size(), 1);
    // Ends the test on a wrong field count, since the loop below indexes the loaded row by the
    // size of the expected one.
    ASSERT_EQ(rows[0].size(), full.size());
    for (int i = 0; i < full.size(); ++i)
        EXPECT_EQ(rows[0][i], full[i]) << "field " << store.fields()[i].name.toStdString();
}

// The file is read back with pxlib's own C functions and not with ParadoxTableStore, so the writer
// is checked against an independent reader, byte offsets included.
TEST_F(ParadoxTableStoreTest, ANewTableBuiltInMemoryReadsBackThroughPxlibExactly)
{
    // Enough rows for many blocks, the field types of the servers' tables, nulls, and a counter.
    const FieldList fields = {field(QStringLiteral("Name"), FieldType::String, {}, 14),
                              field(QStringLiteral("Race"), FieldType::Int16),
                              field(QStringLiteral("Exp"), FieldType::Int32),
                              field(QStringLiteral("HP"), FieldType::Float),
                              field(QStringLiteral("Undead"), FieldType::Bool),
                              field(QStringLiteral("Idx"), FieldType::AutoInc)};
    constexpr int kRows = 1500;
    // The longest names, with four digits, take 8 + 4 = 12 GBK bytes and so fit the 14-byte field.
    // Rows whose number divides by 7 get no name.
    const auto nameOf = [](int i) { return i % 7 == 0 ? QString() : QStringLiteral("沃玛卫士%1").arg(i); };
    QList<RowValues> rows;
    // The nulls follow different cycles, 7 for names and 5 for races, so they occur alone and
    // together. HP moves in quarters, which a double holds exactly, so it can be compared with
    // EXPECT_EQ. Exp runs from -700000 to 799000 and so covers both signs.
    for (int i = 0; i < kRows; ++i)
        rows.append({nameOf(i).isEmpty() ? QVariant() : QVariant(nameOf(i)),
                     i % 5 == 0 ? QVariant() : QVariant(i - 700), i * 1000 - 700000, i / 4.0 - 100, i % 3 == 0,
                     QVariant()});
    const QString path = pathOf(QStringLiteral("Monster.DB"));
    createParadoxTable(path, fields, rows, 949);
    const QByteArray bytes = fileBytes(path);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + kCodePageAt), 949);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + kAutoIncrementAt), kRows); // the counter's last value

    pxdoc_t *doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(PX_get_num_records(doc), kRows);
    ASSERT_EQ(PX_get_num_fields(doc), 6);
    const pxfield_t *px = PX_get_fields(doc);
    // Lengths are bytes in the record, and they fix where the fields start: 14 + 2 + 4 + 8 + 1
    // puts the counter at offset 29. The offsets in the loop below follow from this table, so
    // change both together.
    const struct
    {
        const char *name;
        int type;
        int length;
    } expected[] = {{"Name", pxfAlpha, 14}, {"Race", pxfShort, 2},   {"Exp", pxfLong, 4},
                    {"HP", pxfNumber, 8},   {"Undead", pxfLogical, 1}, {"Idx", pxfAutoInc, 4}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_STREQ(px[f].px_fname, expected[f].name);
        EXPECT_EQ(px[f].px_ftype, expected[f].type) << expected[f].name;
        EXPECT_EQ(px[f].px_flen, expected[f].length) << expected[f].name;
    }
    // PX_get_record copies a whole record into this buffer, so it has to be as large as the record
    // size pxlib worked out from the header.
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(PX_get_record(doc, i, record.data()), nullptr);
        char *at = record.data();
        char *name = nullptr;
        // The result tells a null from a value: above zero means a value was read. A null name is
        // compared as an empty array, which is what encodeAnsi gives for the empty name of row 0,
        // 7, 14 and so on.
        const int hasName = PX_get_data_alpha(doc, at, 14, &name);
        EXPECT_EQ(hasName > 0 ? QByteArray(name) : QByteArray(), encodeAnsi(nameOf(i)));
        // pxlib allocated the text with the document's allocator, so it goes back through the
        // document's own free function and not through delete.
        if (name)
            doc->free(doc, name);
        short race = 0;
        // Null is judged by the result and not by the number, because race stays 0 for a null. The
        // comparison of the value is therefore made only where a value was written.
        EXPECT_EQ(PX_get_data_short(doc, at + 14, 2, &race) > 0, i % 5 != 0);
        if (i % 5 != 0)
            EXPECT_EQ(race, i - 700);
        long exp = 0;
        ASSERT_GT(PX_get_data_long(doc, at + 16, 4, &exp), 0);
        EXPECT_EQ(exp, i * 1000 - 700000);
        double hp = 0;
        ASSERT_GT(PX_get_data_double(doc, at + 20, 8, &hp), 0);
        EXPECT_EQ(hp, i / 4.0 - 100);
        char undead = 0;
        // The result above zero matters as much as the value: a false has to be stored as a value
        // and must not look like a null logical.
        ASSERT_GT(PX_get_data_byte(doc, at + 28, 1, &undead), 0);
        EXPECT_EQ(undead != 0, i % 3 == 0);
        long counter = 0;
        ASSERT_GT(PX_get_data_long(doc, at + 29, 4, &counter), 0);
        // Row 0 gets 1 and row 1499 gets 1500, which is also the number the header was found to
        // hold.
        EXPECT_EQ(counter, i + 1); // a null counter takes the next value
    }
    PX_close(doc);
    PX_delete(doc);
}

TEST_F(ParadoxTableStoreTest, FieldsKeepTheirParadoxTypes)
{
    const QString path = pathOf(QStringLiteral("Types.DB"));
    createParadoxTable(path, everyType(), {});
    // The temporary store is gone after this line; the table has no rows, so the types can come
    // from nothing but the field descriptions in the header.
    const FieldList fields = ParadoxTableStore(path).fields();

    const struct
    {
        const char *name;
        FieldType type;
        const char *declared;
        // Size is filled for text fields alone. The memo's 20 stays in its declared type "M20" and
        // its size reads as 0.
        int size;
    } expected[] = {
        {"Name", FieldType::String, "A14", 14}, {"Race", FieldType::Int16, "S", 0},
        {"Exp", FieldType::Int32, "I", 0},      {"HP", FieldType::Float, "N", 0},
        {"Undead", FieldType::Bool, "L", 0},    {"Idx", FieldType::AutoInc, "+", 0},
        {"Born", FieldType::Date, "D", 0},      {"At", FieldType::Time, "T", 0},
        {"Stamp", FieldType::DateTime, "@", 0}, {"Price", FieldType::Currency, "$", 0},
        {"Note", FieldType::Memo, "M20", 0},    {"Ratio", FieldType::Float, "#2", 0},
    };
    // The loop indexes expected by the number of fields read, so a different count has to end the
    // test first.
    ASSERT_EQ(fields.size(), int(std::size(expected)));
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fields[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].declaredType, QLatin1String(expected[i].declared));
        EXPECT_EQ(fields[i].size, expected[i].size);
        EXPECT_FALSE(fields[i].isRowKey);
    }
}

TEST_F(ParadoxTableStoreTest, NullValuesStayNull)
{
    const QString path = pathOf(QStringLiteral("Nulls.DB"));
    // Default-constructed variants are invalid, and an invalid variant is how a row says null, on
    // the way in as well as on the way out.
    RowValues nulls(everyType().size());
    nulls[5] = 1; // the autoincrement field always holds a number
    createParadoxTable(path, everyType(), {nulls});

    ParadoxTableStore store(path);
    const QList<RowValues> rows = loadRows(store);
    ASSERT_EQ(rows.size(), 1);
    for (int i = 0; i < nulls.size(); ++i) {
        if (i != 5)
            EXPECT_FALSE(rows[0][i].isValid()) << "field " << i;
    }

    // Zero and false are values, not null.
    ChangeSet changes;
    // Row 0 holds nulls in these fields, so each write has to turn a null into a stored zero or
    // false. Were the two mixed up, the values would read back as invalid.
    changes.changed[0] = {{1, 0}, {2, 0}, {3, 0.0}, {4, false}};
    store.applyChanges(changes);
    const RowValues after = loadRows(store).value(0);
    EXPECT_EQ(after[1], QVariant(0));
    EXPECT_EQ(after[2], QVariant(0));
    EXPECT_EQ(after[3], QVariant(0.0));
    EXPECT_EQ(after[4], QVariant(false));
}

// The store is never loaded here: opening it is enough for key 1 to name the second record. The
// test then compares the file before and after byte by byte, to show that a change to an existing
// row is written in place and is no rewrite.
TEST_F(ParadoxTableStoreTest, APostIsWrittenOverItsRecordAtOnce)
{
    const QString path = makeMonsters({QStringLiteral("鸡"), QStringLiteral("鹿"), QStringLiteral("羊")});
    const QByteArray before = fileBytes(path);
    ParadoxTableStore store(path);
    ASSERT_TRUE(store.writesThrough());
    ASSERT_TRUE(store.canWrite());

    ChangeSet changes;
    changes.changed[1] = {{0, QStringLiteral("梅花鹿")}, {2, 55.5}};
    // The returned map holds keys for added rows, so a set with changes alone gives an empty one.
    EXPECT_TRUE(store.applyChanges(changes).isEmpty());

    // Another reader sees it without this store closing anything.
    ParadoxTableStore reader(path);
    const QList<RowValues> rows = loadRows(reader);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1], monster(QStringLiteral("梅花鹿"), 1, 55.5));
    EXPECT_EQ(rows[0], monster(QStringLiteral("鸡"), 0, 0));
    EXPECT_EQ(rows[2], monster(QStringLiteral("羊"), 2, 20));

    // Only the bytes of that record changed: the header and the other records are as they were.
    const QByteArray after = fileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    int first = -1, last = -1;
    // Finds the first and the last byte that differ. The name stands at the start of the record
    // and HP at its end, so the two changes span most of it.
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    ASSERT_GE(first, 0);
    // Two positions inside one 24-byte record are at most 23 apart, so a span of 24 or more would
    // mean that bytes outside the record were touched.
    EXPECT_LT(last - first, 14 + 2 + 8);
}

TEST_F(ParadoxTableStoreTest, AnInsertedRowStandsBeforeItsRowInTheFile)
{
    const QString path = makeMonsters({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ParadoxTableStore store(path);
    loadRows(store);

    // The new row is known as -7 until the call returns; the map then gives its real key. Keys 0
    // to 2 were given out at load, so the new one is 3 although the row stands second in the file.
    const QHash<qint64, qint64> keys = store.applyChanges(insertBefore(1, monster(QStringLiteral("X")), -7));
    ASSERT_EQ(keys.size(), 1);
    const qint64 xKey = keys.value(-7);
    EXPECT_EQ(xKey, 3) << "a new key past every key given out";
    EXPECT_EQ(namesIn(path), QStringList({"A", "X", "B", "C"}));
    // Keys do not follow the order in the file after an insertion. This list is what links the
    // two: the record at position 1 has key 3, and B, now at position 2, keeps key 1.
    EXPECT_EQ(store.keysInFileOrder(), QVector<qint64>({0, xKey, 1, 2}));

    // Appending, and inserting before the row just added, by its new key.
    store.applyChanges(insertBefore(-1, monster(QStringLiteral("Z"))));
    store.applyChanges(insertBefore(xKey, monster(QStringLiteral("W"))));
    EXPECT_EQ(namesIn(path), QStringList({"A", "W", "X", "B", "C", "Z"}));
}

// A key belongs to a row and not to a place in the file. Deleting a row moves the later records up
// but renumbers nothing until the next load.
TEST_F(ParadoxTableStoreTest, KeysKeepNamingTheirRowsAfterADelete)
{
    const QString path = makeMonsters({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ParadoxTableStore store(path);
    QList<qint64> keys;
    loadRows(store, &keys);
    EXPECT_EQ(keys, QList<qint64>({0, 1, 2})) << "keys are the record numbers at load";

    ChangeSet deletion;
    deletion.deleted = {0};
    store.applyChanges(deletion);
    EXPECT_EQ(namesIn(path), QStringList({"B", "C"}));

    // Key 2 still names C, although C is now the second record.
    ChangeSet post;
    post.changed[2] = {{0, QStringLiteral("C2")}};
    store.applyChanges(post);
    EXPECT_EQ(namesIn(path), QStringList({"B", "C2"}));

    ChangeSet gone;
    gone.changed[0] = {{0, QStringLiteral("again")}};
    // The key must fail and must not fall through to B, which is now the record at position 0.
    EXPECT_THROW(store.applyChanges(gone), Error) << "a deleted row's key names nothing";

    // Loading again numbers the rows afresh.
    keys.clear();
    loadRows(store, &keys);
    // After this load key 0 means B and key 1 means C2, so the key refused a moment ago is valid
    // again but names another row.
    EXPECT_EQ(keys, QList<qint64>({0, 1}));
}

// All keys in one set mean the rows as loaded, whatever else the set does: row 251 is changed
// while its neighbour 250 is deleted, and row 100 takes two insertions while row 0 goes. Five
// hundred records spread the work over several blocks.
TEST_F(ParadoxTableStoreTest, DeletionsChangesAndAdditionsOfOneSetOverManyBlocks)
{
    QStringList names;
    for (int i = 0; i < 500; ++i)
        names.append(QStringLiteral("怪物%1").arg(i));
    const QString path = makeMonsters(names);
    ParadoxTableStore store(path);
    EXPECT_EQ(store.rowCountHint(), 500);
    loadRows(store);

    ChangeSet changes;
    changes.deleted = {0, 250, 499};
    changes.changed[251] = {{0, QStringLiteral("改")}};
    // Two rows added before the same key keep the order in which they were added, so the file must
    // read 新一, 新二, 怪物100.
    changes.added.append({-1, 100, monster(QStringLiteral("新一"))});
    changes.added.append({-2, 100, monster(QStringLiteral("新二"))});
    changes.added.append({-3, -1, monster(QStringLiteral("末"))});
    const QHash<qint64, qint64> keys = store.applyChanges(changes);
    EXPECT_EQ(keys.size(), 3);

    // The expected list is edited from the back to the front, so each index still equals the
    // loaded key when it is used. Removing index 0 first would shift 100, 250, 251 and 499 by one.
    // The two insertions at 100 are made in reverse for the same reason.
    QStringList expected = names;
    expected.removeAt(499);
    expected[251] = QStringLiteral("改");
    expected.removeAt(250);
    expected.insert(100, QStringLiteral("新二"));
    expected.insert(100, QStringLiteral("新一"));
    expected.removeAt(0);
    expected.append(QStringLiteral("末"));
    EXPECT_EQ(namesIn(path), expected);
}

// Adding a row lays the records out anew, but the header has to be carried over byte for byte,
// including parts the store has no use for. The loop also covers the write time at 0x60 to 0x63.
TEST_F(ParadoxTableStoreTest, RewritingKeepsTheHeaderApartFromItsCounters)
{
    const QString path = makeMonsters({QStringLiteral("A"), QStringLiteral("B")});
    const QByteArray before = fileBytes(path);
    // The word at offset 2 is the size of the header, which is also the offset of the first data
    // block.
    const int headerSize = qFromLittleEndian<quint16>(before.constData() + 2);
    ParadoxTableStore store(path);
    store.applyChanges(insertBefore(-1, monster(QStringLiteral("C"))));

    const QByteArray after = fileBytes(path);
    const QSet<int> counters = {6, 7, 8, 9}; // the record count; the block counters stay for three records
    for (int i = 0; i < headerSize; ++i) {
        if (!counters.contains(i))
            EXPECT_EQ(after[i], before[i]) << "header byte " << i;
    }
    EXPECT_EQ(qFromLittleEndian<qint32>(after.constData() + 6), 3);
}

TEST_F(ParadoxTableStoreTest, AnAddedAutoIncrementFieldTakesTheNextNumber)
{
    const FieldList fields = {field(QStringLiteral("Idx"), FieldType::AutoInc),
                              field(QStringLiteral("Name"), FieldType::String, {}, 10)};
    const QString path = pathOf(QStringLiteral("Auto.DB"));
    createParadoxTable(path, fields, {{QVariant(), QStringLiteral("a")}, {QVariant(), QStringLiteral("b")}});
    ParadoxTableStore store(path);
    // The new row goes to the front, so its number 3 can come only from the counter: its position
    // would give 1. The rows already there keep 1 and 2.
    store.applyChanges(insertBefore(0, {QVariant(), QStringLiteral("c")}));

    const QList<RowValues> rows = loadRows(store);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], RowValues({3, QStringLiteral("c")}));
    EXPECT_EQ(rows[1], RowValues({1, QStringLiteral("a")}));
    EXPECT_EQ(rows[2], RowValues({2, QStringLiteral("b")}));
}

TEST_F(ParadoxTableStoreTest, AnEmptyTableTakesRowsAndCanBeEmptiedAgain)
{
    const QString path = makeMonsters({});
    ParadoxTableStore store(path);
    EXPECT_TRUE(loadRows(store).isEmpty());
    // The key of the row just added is needed for the deletion below, so it is looked up by the
    // temporary key -5. Removing the last row has to leave a table that still opens and has no
    // rows.
    const qint64 key = store.applyChanges(insertBefore(-1, monster(QStringLiteral("一")), -5)).value(-5);
    EXPECT_EQ(namesIn(path), QStringList({"一"}));

    ChangeSet deletion;
    deletion.deleted = {key};
    store.applyChanges(deletion);
    EXPECT_TRUE(namesIn(path).isEmpty());
}

// Each value is tried as a change to a row and as part of a new row, and the file is compared
// after both. The same store is used throughout, so the final write also shows that a refusal
// leaves it able to work.
TEST_F(ParadoxTableStoreTest, ValuesThatDoNotFitAreErrorsAndChangeNothing)
{
    const QString path = makeMonsters({QStringLiteral("鸡")});
    const QByteArray before = fileBytes(path);
    ParadoxTableStore store(path);

    const struct
    {
        const char *what;
        int field;
        QVariant value;
    } cases[] = {
        {"8 Chinese characters are 16 GBK bytes in a 14-byte field", 0, QStringLiteral("一二三四五六七八")},
        {"15 ASCII bytes in a 14-byte field", 0, QStringLiteral("abcdefghijklmno")},
        {"a character GBK has not", 0, QStringLiteral("鸡😀")},
        {"a short beyond 32767", 1, 40000},
        {"a fraction in a short", 1, 1.5},
        {"a word in a number field", 2, QStringLiteral("many")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ChangeSet post;
        post.changed[0] = {{c.field, c.value}};
        EXPECT_THROW(store.applyChanges(post), Error);
        // The value goes into its own field and the other two stay null, so nothing but that value
        // can be the cause of the error.
        EXPECT_THROW(store.applyChanges(insertBefore(0, {c.field == 0 ? c.value : QVariant(),
                                                         c.field == 1 ? c.value : QVariant(),
                                                         c.field == 2 ? c.value : QVariant()})),
                     Error);
        EXPECT_EQ(fileBytes(path), before);
    }

    // Exactly full is fine: 7 Chinese characters are 14 bytes.
    ChangeSet full;
    full.changed[0] = {{0, QStringLiteral("一二三四五六七")}};
    store.applyChanges(full);
    EXPECT_EQ(namesIn(path), QStringList({QStringLiteral("一二三四五六七")}));
}

// Rows that arrive whole come by column (an import, a paste) or as lists of values (rows put back):
// both give the same records, and refuse the same values with the same words.
TEST_F(ParadoxTableStoreTest, RowsByColumnAreWrittenAndRefusedAsRowsByValue)
{
    // Both ways start from a copy of this one table, so the table name and the write time in the
    // header are the same and the results can be compared byte for byte. Creating two tables would
    // make them differ there.
    const QString original = pathOf(QStringLiteral("Original.DB"));
    createParadoxTable(original, everyType(), {});
    const FieldList fields = ParadoxTableStore(original).fields();
    const auto write = [&](const QString &name, const QList<RowValues> &rows, bool byColumn) {
        const QString path = pathOf(name);
        // QFile::copy does not replace an existing file, and the names are used again for each
        // case.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(original, path));
        ChangeSet changes;
        const auto columns = std::make_shared<RowColumns>(RowColumns::fromRows(fields, rows));
        // The pointer addresses the columns inside the RowColumns object but shares ownership of
        // the whole object, so the columns live as long as the change set does.
        changes.addedColumns = std::shared_ptr<const std::vector<DatasetColumn>>(columns, &columns->columns());
        for (int i = 0; i < rows.size(); ++i) {
            // A row by column carries no values, only its index into the shared columns; -1 in
            // columnRow says that the values in the row itself count. The columns are present in
            // both modes, so columnRow alone decides.
            ChangeSet::AddedRow added{-1 - i, -1, byColumn ? RowValues() : rows[i]};
            added.columnRow = byColumn ? i : -1;
            changes.added.append(added);
        }
        QString refusal;
        try {
            ParadoxTableStore(path).applyChanges(changes);
        } catch (const Error &error) {
            refusal = error.text();
        }
        return std::make_pair(fileBytes(path), refusal);
    };
    // Counters come given and counted in the same set: this row gives 7, the next leaves its own
    // null, the third gives 3 and the last is null again. Both ways have to arrive at the same
    // numbers and the same final counter.
    const RowValues full = {QStringLiteral("祖玛卫士（强）"), -32767, 2147483647, -2.5, true, 7, QDate(2009, 3, 28),
                            QTime(13, 45, 30, 250), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)), 19.99,
                            QStringLiteral("备注"), 0.0};
    const RowValues lowest = {QString(), 32767, -2147483647, 1e300, false, QVariant(), QVariant(), QVariant(),
                              QVariant(), -0.5, QVariant(), QVariant()};
    // A text that is empty but not null, beside the null QString of the row above: both ways have
    // to treat the two alike, in the text field and, here, in the memo as well.
    const RowValues empty = {QStringLiteral(""), 0, 0, 0.0, QVariant(), 3, QVariant(), QVariant(), QVariant(),
                             QVariant(), QStringLiteral(""), QVariant()};
    const RowValues nulls(fields.size());
    // Starts from a row that is accepted and spoils one field, so a refusal can be traced to that
    // field.
    const auto fullWith = [&](int field, const QVariant &value) {
        RowValues row = full;
        row[field] = value;
        return QList<RowValues>{row};
    };

    const struct
    {
        const char *what;
        QList<RowValues> rows;
        bool refused;
    } cases[] = {
        {"every type, the limits, empty texts, nulls, counted and given counters", {full, lowest, empty, nulls}, false},
        {"a short beyond its range", fullWith(1, 40000), true},
        {"a long beyond its range", fullWith(2, qlonglong(3000000000)), true},
        {"a text too long for its field", fullWith(0, QStringLiteral("一二三四五六七八")), true},
        {"a character the code page has not", fullWith(0, QStringLiteral("鸡😀")), true},
        {"a number that is none", fullWith(3, std::nan("")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [byValue, valueRefusal] = write(QStringLiteral("ByValue.DB"), c.rows, false);
        const auto [byColumn, columnRefusal] = write(QStringLiteral("ByColumn.DB"), c.rows, true);
        EXPECT_EQ(byColumn, byValue);
        // The two files have different names, so the texts can match only if the message for such
        // a value leaves out the file name.
        EXPECT_EQ(columnRefusal, valueRefusal);
        EXPECT_EQ(!valueRefusal.isEmpty(), c.refused) << valueRefusal.toStdString();
        // A refused set must leave the copy exactly as it was made, with nothing half written.
        if (c.refused)
            EXPECT_EQ(byColumn, fileBytes(original));
    }
}

TEST_F(ParadoxTableStoreTest, TheErrorForTextTooLongNamesFieldAndSizes)
{
    const QString path = makeMonsters({QStringLiteral("鸡")});
    ParadoxTableStore store(path);
    ChangeSet post;
    post.changed[0] = {{0, QStringLiteral("一二三四五六七八")}};
    try {
        store.applyChanges(post);
        // FAIL returns from the test and throws nothing, so the handler below does not catch it.
        FAIL() << "no error";
    } catch (const Error &error) {
        // The message has to give enough to act on: which field, the 14 bytes it holds and the 16
        // bytes that eight Chinese characters need.
        EXPECT_TRUE(error.text().contains(QStringLiteral("Name"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("14"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("16"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("Paradox")));
    }
}

TEST_F(ParadoxTableStoreTest, BrokenOrMissingFilesGiveAParadoxError)
{
    const QString good = makeMonsters({QStringLiteral("鸡"), QStringLiteral("鹿")});
    const QByteArray bytes = fileBytes(good);
    const int headerSize = qFromLittleEndian<quint16>(bytes.constData() + 2);

    const struct
    {
        const char *what;
        // The test is on null and not on length: a default-constructed array means that no file is
        // written, while QByteArray("") is empty but not null and gives a file of zero bytes.
        QByteArray content; // empty name: no file at all
        bool makeDirectory;
    } cases[] = {
        {"missing file", {}, false},
        {"a directory in its place", {}, true},
        {"empty file", QByteArray(""), false},
        {"text renamed to .DB", QByteArray("Idx,Name,StdMode\r\n1,木剑,5\r\n"), false},
        {"cut inside the header", bytes.left(headerSize / 2), false},
        {"cut inside the records", bytes.left(headerSize + 100), false},
        {"zero bytes", QByteArray(4096, '\0'), false},
        {"a record count one short of the blocks", withCount(bytes, 1), false},
        {"a record count of 0xFFFFFFFF", withCount(bytes, 0xFFFFFFFF), false},
        {"a block that names itself as the next", withWord(bytes, headerSize, 1), false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = pathOf(QStringLiteral("Broken%1.DB").arg(n++));
        if (c.makeDirectory)
            ASSERT_TRUE(QDir().mkpath(path));
        else if (!c.content.isNull())
            writeBytes(path, c.content);
        // The damage may show when the table is opened or only when its rows are read, so both
        // stand inside the try, and either has to end in an Error that mentions Paradox.
        try {
            ParadoxTableStore store(path);
            loadRows(store);
            FAIL() << "opened";
        } catch (const Error &error) {
            EXPECT_TRUE(error.text().contains(QStringLiteral("Paradox"))) << error.text().toStdString();
        }
    }
}

// A field description that cannot be says what is wrong with it: a length its type cannot have is no
// unknown type.
TEST_F(ParadoxTableStoreTest, AFieldDescriptionThatCannotBeSaysWhatIsWrong)
{
    const QByteArray bytes = fileBytes(makeMonsters({QStringLiteral("鸡")}));
    // The second field, Race (S, 2 bytes): its type byte, then its length, after the headers.
    constexpr int kRaceTypeAt = 0x78 + 2;
    // These two checks make sure the offset really points at Race before anything is damaged.
    // Otherwise the cases could break some other byte and fail for another reason.
    ASSERT_EQ(bytes.at(kRaceTypeAt), 0x03);
    ASSERT_EQ(bytes.at(kRaceTypeAt + 1), 2);
    const struct
    {
        const char *what;
        int at;
        char value;
        const char *says;
    } cases[] = {
        {"a length its type cannot have", kRaceTypeAt + 1, 4, "字段“Race”的长度为 4 字节，S 类型的字段应为 2 字节"},
        {"no length", kRaceTypeAt + 1, 0, "字段“Race”的长度为 0 字节"},
        {"a type no table has", kRaceTypeAt, 0x7F, "字段“Race”类型未知（127）"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = bytes;
        damaged[c.at] = c.value;
        const QString path = pathOf(QStringLiteral("Field%1.DB").arg(n++));
        writeBytes(path, damaged);
        try {
            ParadoxTableStore store(path);
            loadRows(store);
            FAIL() << "opened";
        } catch (const Error &error) {
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.says))) << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(QDir::toNativeSeparators(path))) << error.text().toStdString();
        }
    }
}

// There are two separate signs of a primary index, and either one alone has to make the table
// read-only: an index file beside the table, or the file type in the header. Writing records
// without updating the index would leave the two out of step.
TEST_F(ParadoxTableStoreTest, ATableWithAPrimaryIndexOpensReadOnly)
{
    const QString withIndexFile = makeMonsters({QStringLiteral("鸡")}, QStringLiteral("Magic.DB"));
    // The index file is written in capitals beside Magic.DB, so it has to be found whatever its
    // case. Its zero bytes hold nothing usable: its presence is enough.
    writeBytes(pathOf(QStringLiteral("MAGIC.PX")), QByteArray(2048, '\0'));

    const QString keyed = makeMonsters({QStringLiteral("鸡")}, QStringLiteral("Keyed.DB"));
    QByteArray bytes = fileBytes(keyed);
    bytes[4] = char(0); // file type: table with primary index
    writeBytes(keyed, bytes);

    for (const QString &path : {withIndexFile, keyed}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = fileBytes(path);
        ParadoxTableStore store(path);
        EXPECT_EQ(loadRows(store).size(), 1) << "still readable";
        EXPECT_FALSE(store.canWrite());
        // The reason is text for the user and has to mention the index.
        EXPECT_TRUE(store.readOnlyReason().contains(QStringLiteral("索引")))
            << store.readOnlyReason().toStdString();
        ChangeSet post;
        post.changed[0] = {{0, QStringLiteral("鹿")}};
        EXPECT_THROW(store.applyChanges(post), Error);
        EXPECT_THROW(store.applyChanges(insertBefore(-1, monster(QStringLiteral("鹿")))), Error);
        EXPECT_EQ(fileBytes(path), before);
    }
}

TEST_F(ParadoxTableStoreTest, AFileChangedBehindTheStoresBackIsNotWrittenBlindly)
{
    const QString path = makeMonsters({QStringLiteral("A"), QStringLiteral("B")});
    ParadoxTableStore store(path);
    loadRows(store);

    // Written anew with B changed: B's edit is refused and the file stays as the other writer left it.
    makeMonsters({QStringLiteral("A"), QStringLiteral("Q"), QStringLiteral("C")});
    const QByteArray before = fileBytes(path);
    ChangeSet post;
    post.changed[1] = {{0, QStringLiteral("X")}};
    try {
        store.applyChanges(post);
        FAIL() << "written";
    } catch (const Error &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("Paradox")));
    }
    EXPECT_EQ(fileBytes(path), before);

    // Written anew with A and B as they were and C added: the edit starts from that file, C stays.
    makeMonsters({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ParadoxTableStore again(path);
    loadRows(again);
    makeMonsters({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // The file grew by D after the load, yet row 1 is still the B that was read, so the change is
    // applied to the file as it is now and D is kept.
    again.applyChanges(post);
    EXPECT_EQ(namesIn(path), QStringList({"A", "X", "C", "D"}));
}

TEST_F(ParadoxTableStoreTest, AMemoKeptInTheMemoFileIsNeverWrittenOver)
{
    const FieldList fields = {field(QStringLiteral("Name"), FieldType::String, {}, 14),
                              field(QStringLiteral("Note"), FieldType::Memo, QStringLiteral("M20"))};
    const QString path = pathOf(QStringLiteral("Memo.DB"));
    createParadoxTable(path, fields, {{QStringLiteral("鸡"), QStringLiteral("短")}});
    EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("Memo.MB")))) << "a table with memos has its .MB file";

    // Make the first record's memo say it is 100 bytes long: too long for the record, so kept in the .MB.
    QByteArray bytes = fileBytes(path);
    const int headerSize = qFromLittleEndian<quint16>(bytes.constData() + 2);
    // The memo's last 10 bytes start after the 6-byte block header, the 14-byte name and the 20
    // bytes of memo text held in the record. They contain the memo's place in the .MB file, then
    // its length at +4.
    const int trailer = headerSize + 6 + 14 + 20;
    qToLittleEndian<qint32>(4096 + 0xFF, bytes.data() + trailer);
    // 100 is more than the 20 bytes of text the record can hold, which makes the store take the
    // memo as kept elsewhere.
    qToLittleEndian<qint32>(100, bytes.data() + trailer + 4);
    writeBytes(path, bytes);

    ParadoxTableStore store(path);
    const RowValues row = loadRows(store).value(0);
    EXPECT_EQ(row.value(0), QVariant(QStringLiteral("鸡")));
    EXPECT_FALSE(row.value(1).isValid()) << "not readable without the .MB file";

    ChangeSet memo;
    memo.changed[0] = {{1, QStringLiteral("新")}};
    // The memo was loaded as null because it could not be read, not because it is empty. Writing
    // over it would lose the pointer to the real text, so the change is refused.
    EXPECT_THROW(store.applyChanges(memo), Error);
    EXPECT_EQ(fileBytes(path), bytes);

    ChangeSet name;
    name.changed[0] = {{0, QStringLiteral("鹿")}};
    // A change to another field of the same record goes through, but the memo must not be written
    // back as the null it was loaded as.
    store.applyChanges(name);
    EXPECT_EQ(fileBytes(path).mid(trailer, 10), bytes.mid(trailer, 10)) << "the memo's pointer is kept";
}

// One table is created with all 300 rows; the other is created without row 123 and gets it back
// through the store. If the rewrite lays out blocks and sets counters as a fresh table has them,
// the two files are equal.
TEST_F(ParadoxTableStoreTest, RecordsLaidOutAnewMatchATableThatPxlibWroteFromScratch)
{
    QList<RowValues> rows;
    for (int i = 0; i < 300; ++i)
        rows.append(monster(QStringLiteral("怪%1").arg(i), i, 10.0 * i));
    const QString fresh = pathOf(QStringLiteral("FreshA.DB"));
    createParadoxTable(fresh, monsterFields(), rows);
    QList<RowValues> shorter = rows;
    shorter.removeAt(123);
    const QString edited = pathOf(QStringLiteral("FreshB.DB"));
    createParadoxTable(edited, monsterFields(), shorter);
    ParadoxTableStore store(edited);
    // With row 123 missing, key 123 is the row that was number 124, so inserting before it
    // restores the original order.
    store.applyChanges(insertBefore(123, rows[123]));

    // Byte for byte the same, but for the table name in the header ("FreshA", "FreshB") and the time
    // the header was written.
    const QByteArray a = fileBytes(fresh);
    const QByteArray b = fileBytes(edited);
    ASSERT_EQ(a.size(), b.size());
    const QSet<int> writeTime = {0x60, 0x61, 0x62, 0x63};
    QList<int> differing;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !writeTime.contains(i))
            differing.append(i);
    }
    // The table names have the same length and differ in their last letter, so exactly one byte
    // may differ outside the write time. A second one would be a difference in layout or in a
    // counter.
    ASSERT_EQ(differing.size(), 1);
    EXPECT_EQ(a[differing[0]], 'A');
    EXPECT_EQ(b[differing[0]], 'B');
}

TEST_F(ParadoxTableStoreTest, AnEditLandsOnItsRowWhereAnotherWriterMovedItAndARowItDeletedIsRefused)
{
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    const QString path = makeMonsters(names);
    Dataset dataset;
    // The dataset owns its store and keeps the rows as loaded here; it is not told of what the
    // second store writes below.
    dataset.open(std::make_unique<ParadoxTableStore>(path));

    // Another writer deletes B and appends E: the same count, the same size, C and D one place up.
    {
        // Afterwards the file reads A, C, D, E. Neither the number of records nor the file size
        // gives the change away, so the store has to compare the rows themselves.
        ParadoxTableStore other(path);
        loadRows(other);
        ChangeSet moved;
        moved.deleted.append(1);
        moved.added.append({-100, -1, monster(QStringLiteral("E"), 9, 9)});
        other.applyChanges(moved);
    }
    const QByteArray movedBytes = fileBytes(path);

    dataset.setCurrentRow(2); // C as loaded; the file now holds D there
    dataset.setValue(0, QStringLiteral("C改"));
    dataset.post();
    EXPECT_EQ(namesIn(path), QStringList({"A", "C改", "D", "E"})) << "the edit lands on C, the other's rows stay";

    // B is gone: its edit and its deletion are refused whole, naming the row, and the file stays.
    const QByteArray now = fileBytes(path);
    // Row 1 of the dataset is still B, which the file no longer has. The message counts from one,
    // so key 1 is reported as row 2 as it was read.
    dataset.setCurrentRow(1);
    dataset.setValue(0, QStringLiteral("B改"));
    try {
        dataset.post();
        FAIL() << "written over another row";
    } catch (const Error &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("读取时的第 2 行已被其他程序修改或删除"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QDir::toNativeSeparators(path))) << error.text().toStdString();
    }
    EXPECT_EQ(fileBytes(path), now);
    EXPECT_EQ(dataset.state(), Dataset::State::Edit) << "the edit stays, to be saved after reading again";
    // The failed post left the dataset editing; the edit is dropped first so that the deletion
    // below is tried on its own.
    dataset.cancel();
    EXPECT_THROW(dataset.deleteRows({1}), Error);
    EXPECT_EQ(fileBytes(path), now);
    // Makes sure the edit of C really reached the file, so the two comparisons with now were made
    // against a file that had moved on.
    EXPECT_NE(now, movedBytes);
}

// The stores take turns, and each holds keys from its own load. Every write therefore has to begin
// with the file as the other left it and find the store's own rows in it.
TEST_F(ParadoxTableStoreTest, TwoStoresOfOneTableEachWriteTheirOwnRows)
{
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names.append(QStringLiteral("怪%1").arg(i));
    const QString path = makeMonsters(names);
    ParadoxTableStore first(path);
    ParadoxTableStore second(path);
    loadRows(first);
    loadRows(second);
    QStringList expected = names;

    // Changes in place, an insertion and a deletion from each, every one starting from what the other
    // wrote: nothing either wrote is lost.
    ChangeSet a;
    a.changed[5] = {{0, QStringLiteral("甲5")}};
    first.applyChanges(a);
    expected[5] = QStringLiteral("甲5");
    ChangeSet b;
    b.changed[7] = {{0, QStringLiteral("乙7")}};
    b.deleted.append(250);
    second.applyChanges(b);
    expected[7] = QStringLiteral("乙7");
    expected.removeAt(250);
    ChangeSet c = insertBefore(10, monster(QStringLiteral("甲新")));
    c.changed[200] = {{0, QStringLiteral("甲200")}};
    // The set gives keys as first loaded them: 200 is changed and a row goes in before 10,
    // although second has removed row 250 meanwhile. The expected list sets index 200 before the
    // insertion at 10 would shift it.
    first.applyChanges(c);
    expected[200] = QStringLiteral("甲200");
    expected.insert(10, QStringLiteral("甲新"));
    ChangeSet d;
    d.changed[299] = {{0, QStringLiteral("乙299")}};
    second.applyChanges(d);
    // Row 299 is still the last one, after one deletion by second and one insertion by first.
    expected.last() = QStringLiteral("乙299");
    EXPECT_EQ(namesIn(path), expected);

    // The same row: the second writer's read of it is stale, so its change is refused.
    ChangeSet same;
    same.changed[5] = {{0, QStringLiteral("乙5")}};
    // The writes second made in between did not renew what it knows of row 5: it still holds the
    // name from its load, while the file has the one first wrote.
    EXPECT_THROW(second.applyChanges(same), Error);
    EXPECT_EQ(namesIn(path), expected);
}

TEST_F(ParadoxTableStoreTest, RowsAnotherProgramChangedInPlaceAreKeptAndOnlyThoseAreRefused)
{
    const QString path = makeMonsters({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ParadoxTableStore store(path);
    loadRows(store);
    // Another program renames B where it stands.
    {
        ParadoxTableStore other(path);
        ChangeSet rename;
        rename.changed[1] = {{0, QStringLiteral("B2")}};
        other.applyChanges(rename);
    }
    ChangeSet mine;
    // The change is to HP while the other program changed the name. It is refused all the same,
    // because the whole row is compared and not just the field being written.
    mine.changed[1] = {{2, 1.0}};
    EXPECT_THROW(store.applyChanges(mine), Error);
    EXPECT_EQ(namesIn(path), QStringList({"A", "B2", "C"}));

    // Rows the other program did not touch are written, and its change survives, with or without a
    // rewrite of the records.
    ChangeSet inPlace;
    inPlace.changed[2] = {{0, QStringLiteral("C2")}};
    store.applyChanges(inPlace);
    EXPECT_EQ(namesIn(path), QStringList({"A", "B2", "C2"}));
    // An insertion lays all the records out again, so this would bring the old B back if the store
    // wrote its own copy of the rows instead of those in the file.
    store.applyChanges(insertBefore(0, monster(QStringLiteral("Z"))));
    EXPECT_EQ(namesIn(path), QStringList({"Z", "A", "B2", "C2"}));
    EXPECT_THROW(store.applyChanges(mine), Error) << "still refused after the rewrite";

    // Each write renews what the store knows: the next post of the same row goes through.
    ChangeSet again;
    again.changed[2] = {{0, QStringLiteral("C3")}};
    store.applyChanges(again);
    EXPECT_EQ(namesIn(path), QStringList({"Z", "A", "B2", "C3"}));
}

TEST_F(ParadoxTableStoreTest, ManyChangesInsertionsAndDeletionsAreOneReplacementOfTheFile)
{
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names.append(QStringLiteral("怪%1").arg(i));
    const QString path = makeMonsters(names);
    // Permission bits unlike the usual default: a file put in place of the old one would not have
    // them by itself, so they have to be carried over.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    ParadoxTableStore store(path);
    loadRows(store);

    ChangeSet changes;
    QStringList expected = names;
    // Changes fall on multiples of 3, from 0 to 1998. The deleted rows 1 and 1999 are not among
    // them, so no row is both changed and deleted.
    for (int i = 0; i < 2000; i += 3) {
        changes.changed[i] = {{0, QStringLiteral("改%1").arg(i)}};
        expected[i] = QStringLiteral("改%1").arg(i);
    }
    changes.deleted = {1, 1999};
    changes.added.append({-1, 5, monster(QStringLiteral("前5"))});
    changes.added.append({-2, -1, monster(QStringLiteral("末"))});
    changes.added.append({-3, -1, monster(QStringLiteral("前末"))});
    // A beforeKey may be the temporary key of a row added in the same set. As -1 already means the
    // end of the table, even with a row of that temporary key in the set, the row to stand before
    // is the one called -2.
    changes.added.last().beforeKey = -2; // before the row added just before it
    const QHash<qint64, qint64> keys = store.applyChanges(changes);
    ASSERT_EQ(keys.size(), 3);

    // Edited from the back, so that each index still equals the loaded key: 1999 goes before the
    // insertion at 5, and 1 goes after it.
    expected.removeAt(1999);
    expected.insert(5, QStringLiteral("前5"));
    expected.removeAt(1);
    expected.append(QStringLiteral("前末"));
    expected.append(QStringLiteral("末"));
    EXPECT_EQ(namesIn(path), expected);
    EXPECT_EQ(QFileInfo(path).permissions(), permissions);
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // show.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Monster.DB"), WriteLock::lockFileName()}))
        << "no temporary file left, only the folder's write lock";
}

#ifdef Q_OS_UNIX
TEST_F(ParadoxTableStoreTest, AFileOrFolderWithoutWritePermissionOpensReadOnly)
{
    // The cases vary one permission at a time. A writable file in a folder without write
    // permission is read-only as well, since a rewrite replaces the file and that needs to create
    // an entry in the folder. Each case has its own folder, so its permissions do not reach the
    // other.
    const struct
    {
        const char *what;
        const char *file;
        QFileDevice::Permissions filePermissions;
        QFileDevice::Permissions folderPermissions;
        const char *reason;
    } cases[] = {
        {"read-only file", "a/Monster.DB", QFileDevice::ReadOwner | QFileDevice::ReadGroup,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, "写入权限"},
        {"read-only folder", "b/Monster.DB", QFileDevice::ReadOwner | QFileDevice::WriteOwner,
         QFileDevice::ReadOwner | QFileDevice::ExeOwner, "文件夹"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = pathOf(QString::fromLatin1(c.file));
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        createParadoxTable(path, monsterFields(), {monster(QStringLiteral("鸡"))});
        QFile::setPermissions(path, c.filePermissions);
        // Permissions are taken away last, because the table could not be created in a folder that
        // is already read-only.
        QFile::setPermissions(folder, c.folderPermissions);
        const QByteArray before = fileBytes(path);

        ParadoxTableStore store(path);
        EXPECT_EQ(loadRows(store).size(), 1);
        EXPECT_FALSE(store.canWrite());
        EXPECT_TRUE(store.readOnlyReason().contains(QString::fromUtf8(c.reason)))
            << store.readOnlyReason().toStdString();
        ChangeSet post;
        post.changed[0] = {{0, QStringLiteral("鹿")}};
        EXPECT_THROW(store.applyChanges(post), Error);
        EXPECT_EQ(fileBytes(path), before);
        // Without write permission on the folder, the temporary directory could not delete the
        // file in it when the test ends.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}
#endif
