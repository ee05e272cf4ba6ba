// Converting a database between Paradox and SQLite: awkward values both ways, refusals, existing targets, kills.
#include "conversion/DatabaseConversion.h"

#include "common/Error.h"
#include "dataset/LongRun.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/FolderSnapshot.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>

// paradox.h declares its C functions without extern "C" of its own.
extern "C" {
#include <paradox.h>
}

using namespace vellora;
using vellora::test::folderSnapshot;
using vellora::test::RawDatabase;

namespace {

// Makes one field definition for createParadoxTable. For a text field the size has to agree with
// the length in the declared type ("A30" goes with 30); the number fields leave it at 0.
FieldDef field(const char *name, FieldType type, const char *declared, int size = 0)
{
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    def.declaredType = QString::fromLatin1(declared);
    return def;
}

// Fills an A30 field to its last byte, so a single further letter makes a text of 31 bytes that no
// longer fits.
const QString kThirtyBytes = QStringLiteral("一二三四五六七八九十甲乙丙丁戊"); // 15 GBK characters, 30 bytes
// 9007199254740992. Up to here a double holds every whole number exactly; the next one,
// 9007199254740993, it cannot hold, which one of the refusal cases uses.
constexpr qint64 kTwoTo53 = qint64(1) << 53;

// Keeps the rows in the order the store hands them out and drops the row number it passes, so the
// tests find a row by its position, counted from 0.
QList<RowValues> readAll(TableStore &store)
{
    QList<RowValues> rows;
    store.loadAll([&](qint64, RowValues &&values) { rows.append(values); });
    return rows;
}

// Each field of a Paradox table as pxlib itself reads the header: name, type letter and length ("Idx I4").
QStringList pxlibFields(const QString &path)
{
    QStringList fields;
    pxdoc_t *doc = PX_new();
    // A file that cannot be opened is reported with ADD_FAILURE and gives an empty list: the
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    // The document exists before the open, so it has to be deleted on this path too.
    if (!doc || PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        ADD_FAILURE() << "pxlib cannot open " << path.toStdString();
        if (doc)
            PX_delete(doc);
        return fields;
    }
    // pxlib hands out a pointer to the first element of its own field array, so the loop steps the
    // pointer along with the counter. The array belongs to the document; the texts are copied into
    // the list before the document is deleted.
    const pxfield_t *field = PX_get_fields(doc);
    for (int i = 0; i < PX_get_num_fields(doc); ++i, ++field) {
        // A type outside these four becomes "?", which matches no expected list, so an unexpected
        // type fails the comparison and does not pass unnoticed.
        const char *code = field->px_ftype == pxfAlpha    ? "A"
                           : field->px_ftype == pxfShort  ? "S"
                           : field->px_ftype == pxfLong   ? "I"
                           : field->px_ftype == pxfNumber ? "N"
                                                          : "?";
        fields.append(QStringLiteral("%1 %2%3")
                          .arg(QString::fromLatin1(field->px_fname), QLatin1String(code))
                          .arg(field->px_flen));
    }
    PX_close(doc);
    PX_delete(doc);
    return fields;
}

// The code page the header of a Paradox table names (in the data header of a level 4 or later table).
int headerCodePage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The code page is the two bytes at 0x6A and 0x6B, the last of the 0x6C bytes read. A shorter
    // file gives -1, the same as one that cannot be opened, and that equals no code page.
    const QByteArray bytes = file.read(0x6C);
    return bytes.size() == 0x6C ? qFromLittleEndian<quint16>(bytes.constData() + 0x6A) : -1;
}

// An unreadable file gives an empty array, which dataBlocksOf passes on as empty.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything after the header: the data blocks. (pxlib fills the header's pointer fields, which mean nothing
// on disk, with what memory held.)
QByteArray dataBlocksOf(const QString &path)
{
    // Bytes 2 and 3 hold the header's length, low byte first: 0x00 0x08 gives 2048, and the blocks
    // start there. The casts to quint8 matter because char may be signed, and a byte from 0x80 up
    // would otherwise turn negative and spoil the sum.
    const QByteArray bytes = bytesOf(path);
    return bytes.size() < 4 ? QByteArray() : bytes.mid(quint8(bytes[2]) | (quint8(bytes[3]) << 8));
}

// Lists the work folders a conversion has left. Their names start with a dot, which makes them
// hidden on Unix, so without QDir::Hidden the list would be empty there and the checks for
// leftovers would prove nothing.
QStringList workFoldersIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".vellora-convert-*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Gives each test its own server folder, removed with the QTemporaryDir. Paradox tables and the
// SQLite database both live in dbFolder, so a test can convert one way and straight back. A test
// first makes one of the two servers, then builds a request from it, and changes the request
// before it runs the conversion.
class DatabaseConversionTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The order of these members matters: each path is built from the member above it, and members
    // are initialised in the order they are declared.
    QString versionDir = dir.filePath(QStringLiteral("server"));
    QString dbFolder = versionDir + QStringLiteral("/Mud2/DB");
    AppSettings settings;

    void SetUp() override
    {
        QDir().mkpath(dbFolder);
        // Works on the settings as they stand at this moment, so the test that sets another engine
        // type calls it again before it asks for a request.
        deriveTableNames(settings);
        settings.sqliteDbName = QStringLiteral("GeeM2.db");
    }

    // Paradox tables as the servers have them (Alpha names, Short and Long numbers; the items' Number fields
    // hold the values that go wrong in generic tools), each table in its own code page.
    void makeParadoxServer(const std::array<int, 3> &codePages = {936, 936, 936})
    {
        const FieldList items = {field("Idx", FieldType::Float, "N"),      field("Name", FieldType::String, "A30", 30),
                                 field("StdMode", FieldType::Float, "N"),  field("HP", FieldType::Float, "N"),
                                 field("Weight", FieldType::Float, "N"),   field("Custom", FieldType::Int32, "I"),
                                 field("Small", FieldType::Int16, "S"),    field("Note", FieldType::String, "A12", 12)};
        // The rows are an ordinary one, one at the limits, one with nothing but its Idx, and one
        // with both kinds of quote and a very small fraction. The low limits are -2147483647 and
        // -32767, one above the lowest value of each type, since Paradox uses the lowest Long as
        // its null.
        createParadoxTable(
            dbFolder + QStringLiteral("/StdItems.DB"), items,
            {{0.0, QStringLiteral("木剑"), 5.0, 3.0, 1.5, 7, 1, QStringLiteral("x")},
             {1.0, kThirtyBytes, -1.0, double(kTwoTo53), -0.25, -2147483647, -32767, QVariant()},
             {2.0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
             {3.0, QStringLiteral("a'b\"c"), 0.0, -double(kTwoTo53), 1e-7, 2147483647, 32767,
              QStringLiteral("零")}},
            codePages[0]);
        const FieldList monsters = {field("Name", FieldType::String, "A30", 30),
                                    field("Race", FieldType::Int16, "S"),
                                    field("Exp", FieldType::Int32, "I")};
        createParadoxTable(dbFolder + QStringLiteral("/Monster.DB"), monsters,
                           {{QStringLiteral("骷髅"), 1, 120}, {QStringLiteral("半兽人"), 2, QVariant()}},
                           codePages[1]);
        const FieldList skills = {field("MagID", FieldType::Int16, "S"),
                                  field("MagName", FieldType::String, "A30", 30)};
        createParadoxTable(dbFolder + QStringLiteral("/Magic.DB"), skills, {{1, QStringLiteral("治愈术")}},
                           codePages[2]);
    }

    // Makes the SQLite side with fixed Monster and Magic rows and the caller's own items. The
    // given text is joined in between other statements, so it has to be complete SQL ending in a
    // semicolon, with six values a row: Idx, Name, HP, Weight, Custom, Note.
    QString makeSqliteServer(const QString &items)
    {
        const QString path = dbFolder + QStringLiteral("/GeeM2.db");
        RawDatabase db(path);
        db.exec(QStringLiteral("CREATE TABLE StdItems(Idx INTEGER, Name TEXT(30), HP INTEGER, Weight REAL, "
                               "Custom INTEGER, Note TEXT(12));") +
                items +
                QStringLiteral("CREATE TABLE Monster(Name TEXT(30), Race INTEGER, Exp INTEGER);"
                               "INSERT INTO Monster VALUES('骷髅', 1, 120);"
                               "CREATE TABLE Magic(MagID INTEGER, MagName TEXT(30));"
                               "INSERT INTO Magic VALUES(1, '治愈术');"));
        return path;
    }

    // The modes are 0 for Paradox, 1 for Access and 2 for SQLite. The path is given where the
    // source is a database file; a Paradox source is found by its folder. The settings and the
    // server folder are read here, so changes to either must come before this call.
    ConversionRequest request(int sourceMode, int targetMode, const QString &databasePath = {})
    {
        const ConversionSource source = conversionSourceOf(sourceMode, dbFolder, databasePath, settings);
        ConversionRequest made = defaultConversion(source, targetMode, settings, versionDir);
        // Off, so that a test looking at folders or results sees no backup it did not ask for; the
        // tests about the backup turn it on again.
        made.backupFirst = false;
        return made;
    }
};

TEST_F(DatabaseConversionTest, ParadoxToSqliteKeepsEveryAwkwardValueAndDeclaresTheServersTypes)
{
    makeParadoxServer();
    const ConversionResult result = convertDatabase(request(0, 2));

    ASSERT_EQ(result.tables.size(), 3);
    EXPECT_EQ(result.tables[0].name, QStringLiteral("StdItems"));
    EXPECT_EQ(result.tables[0].rows, 4);
    // Each value counts, nulls included: 4 item rows of 8 fields, 2 monster rows of 3 and 1 skill
    // row of 2 make 32 + 6 + 2 = 40.
    EXPECT_EQ(result.verifiedValues, 4 * 8 + 2 * 3 + 2);
    const QString target = dbFolder + QStringLiteral("/GeeM2.db");
    EXPECT_EQ(result.paths, QStringList{QDir::toNativeSeparators(target)});
    EXPECT_EQ(result.configLines, (QStringList{QStringLiteral("UseSqliteDB=1"),
                                               QStringLiteral("SqliteDBName=") + QDir::toNativeSeparators(target)}));

    // Read with sqlite3 itself: declared types, storage classes and exact values.
    RawDatabase db(target);
    // Idx, StdMode, HP and Weight are all Numbers in the Paradox table. The three with whole
    // values are declared INTEGER, and just Weight, which holds 1.5 and -0.25, is REAL.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT name, type FROM pragma_table_info('StdItems')")),
              (QStringList{"Idx|INTEGER", "Name|TEXT(30)", "StdMode|INTEGER", "HP|INTEGER", "Weight|REAL",
                           "Custom|INTEGER", "Small|INTEGER", "Note|TEXT(12)"}));
    // quote() shows the storage class along with the value: a whole number stored as a real would
    // read 5.0 and not 5, a text stands in quotes, and a null reads NULL where an empty text would
    // read ''. A quote inside a text is doubled, so a'b"c reads 'a''b"c'.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT quote(Idx), quote(Name), quote(StdMode), quote(HP), quote(Weight), "
                                     "quote(Custom), quote(Small), quote(Note) FROM StdItems ORDER BY rowid")),
              (QStringList{QStringLiteral("0|'木剑'|5|3|1.5|7|1|'x'"),
                           QStringLiteral("1|'%1'|-1|9007199254740992|-0.25|-2147483647|-32767|NULL").arg(kThirtyBytes),
                           QStringLiteral("2|NULL|NULL|NULL|NULL|NULL|NULL|NULL"),
                           QStringLiteral("3|'a''b\"c'|0|-9007199254740992|1.0e-07|2147483647|32767|'零'")}));
    EXPECT_EQ(db.rows(QStringLiteral("SELECT quote(Name), quote(Exp) FROM Monster ORDER BY rowid")),
              (QStringList{QStringLiteral("'骷髅'|120"), QStringLiteral("'半兽人'|NULL")}));
}

TEST_F(DatabaseConversionTest, RoundTripParadoxSqliteParadoxGivesTheSameTablesByteForByte)
{
    makeParadoxServer();
    // Into a folder without tables of its own: the engine's layout gives the monster and skill tables back
    // as they were (Alpha, Short, Long); the items' fields take the layout's types where their values fit,
    // a wider one where not, and the type map's where the layout has no such field.
    ConversionRequest toSqlite = request(0, 2);
    convertDatabase(toSqlite);
    const QString back = dir.filePath(QStringLiteral("back"));
    QDir().mkpath(back);
    ConversionRequest toParadox = request(2, 0, dbFolder + QStringLiteral("/GeeM2.db"));
    // Set after the defaults are made, so that the new tables do not land on the originals they
    // are compared with.
    toParadox.targetFolder = back;
    convertDatabase(toParadox);
    // StdItems is not compared here, because its field types change on the way and with them its
    // bytes; its values are checked further down.
    for (const char *name : {"Monster.DB", "Magic.DB"}) {
        QFile original(dbFolder + u'/' + QLatin1String(name));
        QFile again(back + u'/' + QLatin1String(name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly) && again.open(QIODevice::ReadOnly));
        const QByteArray a = original.readAll();
        const QByteArray b = again.readAll();
        ASSERT_EQ(a.size(), b.size()) << name;
        // The header's field list and everything after the header (the data blocks) are the same bytes;
        // pxlib fills the header's pointer fields, which mean nothing on disk, with what memory held.
        const int headerSize = quint8(a[2]) | (quint8(a[3]) << 8);
        EXPECT_EQ(a.mid(headerSize), b.mid(headerSize)) << name;
        ParadoxTableStore first(original.fileName());
        ParadoxTableStore second(again.fileName());
        for (int i = 0; i < first.fields().size(); ++i) {
            EXPECT_EQ(first.fields()[i].name, second.fields()[i].name);
            EXPECT_EQ(first.fields()[i].declaredType, second.fields()[i].declaredType);
        }
        EXPECT_EQ(first.headerCodePage(), second.headerCodePage());
    }
    // Every item value comes back, the extra fields as the type map gives them.
    ParadoxTableStore items(back + QStringLiteral("/StdItems.DB"));
    QStringList types;
    for (const FieldDef &f : items.fields())
        types.append(f.declaredType);
    // Idx and StdMode were Numbers and take the layout's Long and Short. HP stays a Number for
    // 9007199254740992 and Weight for its fractions. Small was a Short, but the layout has no such
    // field, so the type map makes it a Long.
    EXPECT_EQ(types, (QStringList{"I", "A30", "S", "N", "N", "I", "I", "A12"}));
    const QList<RowValues> rows = readAll(items);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1][1].toString(), kThirtyBytes);
    EXPECT_EQ(rows[1][3].toDouble(), double(kTwoTo53));
    EXPECT_EQ(rows[1][4].toDouble(), -0.25);
    // The null text comes back as a null and not as an empty text.
    EXPECT_FALSE(rows[2][1].isValid());
    EXPECT_EQ(rows[3][4].toDouble(), 1e-7);
}

TEST_F(DatabaseConversionTest, ReplacingTheFoldersOwnTablesKeepsEveryFieldsTypeAndEachTablesCodePage)
{
    // The folder's own tables say Number where the layout says Long (Idx) or Short (StdMode), Short where
    // the type map says Long (Small), Alpha(12) for a text: they decide, both ways round.
    makeParadoxServer({949, 936, 1252});
    const QString names[3] = {QStringLiteral("/StdItems.DB"), QStringLiteral("/Monster.DB"),
                              QStringLiteral("/Magic.DB")};
    QStringList fieldsBefore[3];
    QByteArray blocksBefore[3];
    for (int t = 0; t < 3; ++t) {
        // Has to be read now: the way back replaces these same files, and afterwards there is
        // nothing left to compare with.
        fieldsBefore[t] = pxlibFields(dbFolder + names[t]);
        blocksBefore[t] = dataBlocksOf(dbFolder + names[t]);
    }
    // Checks the starting point. The comparison at the end is only between before and after, and
    // would also hold if the tables had been made with other types than this test is about.
    ASSERT_EQ(fieldsBefore[0], (QStringList{"Idx N8", "Name A30", "StdMode N8", "HP N8", "Weight N8",
                                            "Custom I4", "Small S2", "Note A12"}));
    ASSERT_EQ(fieldsBefore[1], (QStringList{"Name A30", "Race S2", "Exp I4"}));

    convertDatabase(request(0, 2));
    ConversionRequest back = request(2, 0, dbFolder + QStringLiteral("/GeeM2.db"));
    // The originals are still in the folder, so the way back needs leave to replace them. Their
    // being there is also what lets them decide the types.
    back.replace = true;
    const ConversionResult result = convertDatabase(back);

    const int codePages[3] = {949, 936, 1252};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(names[t].toStdString());
        EXPECT_EQ(pxlibFields(dbFolder + names[t]), fieldsBefore[t]);
        EXPECT_EQ(headerCodePage(dbFolder + names[t]), codePages[t]);
        // The same types and values: the same records in the same blocks.
        EXPECT_EQ(dataBlocksOf(dbFolder + names[t]), blocksBefore[t]);
    }
    // This is the wording of the note about a field made wider. Each value came out of the very
    // field it goes back to, so it fits and no such note may appear.
    for (const QString &note : result.notes)
        EXPECT_FALSE(note.contains(QStringLiteral("写为"))) << note.toStdString();
}

TEST_F(DatabaseConversionTest, WithoutTablesOfItsOwnTheFolderGetsTheEnginesTypes)
{
    settings.engineType = static_cast<int>(EngineType::Gee);
    // Run again for the new engine type, and before request() below, which takes the names from
    // the settings.
    deriveTableNames(settings);
    const QString source = dbFolder + QStringLiteral("/GeeM2.db");
    RawDatabase(source).exec(QStringLiteral(
        "CREATE TABLE StdItems(Idx INTEGER, Name TEXT(30), StdMode INTEGER, Looks INTEGER, Ac INTEGER, HP "
        "INTEGER, "
        "Price INTEGER, Element5 INTEGER, Extra INTEGER);"
        "INSERT INTO StdItems VALUES(1, '木剑', 5, 100, 2, 0, 300, 1, 7);"
        "INSERT INTO StdItems VALUES(2, '铁剑', 5, 101, 3, 40000, 900, 2, 8);"
        "CREATE TABLE Monster(Name TEXT(30), Race INTEGER, Exp INTEGER, HP INTEGER, AC INTEGER);"
        "INSERT INTO Monster VALUES('骷髅', 1, 120, 9000000000, 2);"
        "CREATE TABLE Magic(MagID INTEGER, MagName TEXT(30), L1Train INTEGER, Delay INTEGER, Power INTEGER);"
        "INSERT INTO Magic VALUES(1, '治愈术', 50, 800, 1.5);"));
    const QString target = dir.filePath(QStringLiteral("empty"));
    // The folder holds no tables, so neither field types nor a code page can be taken from it and
    // the engine's layout has to supply the types.
    QDir().mkpath(target);
    ConversionRequest asked = request(2, 0, source);
    asked.targetFolder = target;
    const ConversionResult result = convertDatabase(asked);

    // The layout's 短整型 and 长整型 are Short and Long, its 浮点型 (a monster's HP) a Number; a field the
    // layout has not follows the type map (Extra: a Long). A value a Short cannot hold makes it wider, and
    // a note says so: the items' HP (40000) a Long, a skill's Power (1.5) a Number.
    EXPECT_EQ(pxlibFields(target + QStringLiteral("/StdItems.DB")),
              (QStringList{"Idx I4", "Name A30", "StdMode S2", "Looks I4", "Ac S2", "HP I4", "Price I4",
                           "Element5 S2", "Extra I4"}));
    EXPECT_EQ(pxlibFields(target + QStringLiteral("/Monster.DB")),
              (QStringList{"Name A30", "Race S2", "Exp I4", "HP N8", "AC S2"}));
    EXPECT_EQ(pxlibFields(target + QStringLiteral("/Magic.DB")),
              (QStringList{"MagID S2", "MagName A30", "L1Train I4", "Delay I4", "Power N8"}));
    // The whole list is compared, so a note too many fails as well. The monster's HP of 9000000000
    // is beyond a Long, yet brings no note: the layout already makes that field a Number, so
    // nothing was widened.
    EXPECT_EQ(
        result.notes,
        (QStringList{
            QStringLiteral("StdItems 的字段 HP 在引擎的字段表里是短整型，有的值短整型保存不下，写为长整型"),
            QStringLiteral(
                "Magic 的字段 Power 在引擎的字段表里是短整型，有的值短整型保存不下，写为浮点型")}));
    // With no table in the folder to take a code page from, the new tables get 936.
    for (const char *name : {"/StdItems.DB", "/Monster.DB", "/Magic.DB"})
        EXPECT_EQ(headerCodePage(target + QLatin1String(name)), 936) << name;
    // The store lives only inside the lambda; the rows returned are the test's own.
    const QList<RowValues> monsters = [&] {
        ParadoxTableStore store(target + QStringLiteral("/Monster.DB"));
        return readAll(store);
    }();
    ASSERT_EQ(monsters.size(), 1);
    EXPECT_EQ(monsters[0][3].toDouble(), 9000000000.0);
}

TEST_F(DatabaseConversionTest, AValueTheFoldersOwnFieldCannotHoldStopsTheConversion)
{
    // The server's own Short does not widen: the server could not read the value from it either.
    makeParadoxServer();
    convertDatabase(request(0, 2));
    // Exp=120 picks the first monster. Race is a Short in the Monster.DB that is still in the
    // folder, and 40000 is above its limit of 32767. In an empty folder the field would become a
    // Long instead, as the items' HP does in the test before.
    RawDatabase(dbFolder + QStringLiteral("/GeeM2.db"))
        .exec(QStringLiteral("UPDATE Monster SET Race=40000 WHERE Exp=120"));
    // Taken after the edit above, so that any difference comes from the refused conversion alone.
    const auto before = folderSnapshot(dir.path());
    ConversionRequest back = request(2, 0, dbFolder + QStringLiteral("/GeeM2.db"));
    back.replace = true;
    // A plain try is used because the message is checked too: it has to name the table, the row
    // counted from 1, the row's first field and the value. If nothing is thrown, ADD_FAILURE
    // reports it.
    try {
        convertDatabase(back);
        ADD_FAILURE() << "converted";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(
            QStringLiteral("Monster 第 1 行（Name=骷髅） 字段 Race 的值“40000”超出目标字段的范围")))
            << e.text().toStdString();
    }
    EXPECT_EQ(folderSnapshot(dir.path()), before);
}

TEST_F(DatabaseConversionTest, SqliteToParadoxKeepsValuesAndSaysWhereEmptyTextsBecomeNulls)
{
    // Two texts are empty, the first row's Note and the third row's Name, and two are NULL, both
    // in the second row. The note about empty texts must count 2 and not 4.
    const QString source = makeSqliteServer(QStringLiteral(
        "INSERT INTO StdItems VALUES(0, '%1', 9007199254740992, 0.5, -2147483647, '');"
        "INSERT INTO StdItems VALUES(1, NULL, -9007199254740992, -1.25, 2147483647, NULL);"
        "INSERT INTO StdItems VALUES(2, '', 0, 0, 0, 'abc');").arg(kThirtyBytes));
    const ConversionResult result = convertDatabase(request(2, 0, source));

    // 3 item rows of 6 values, 1 monster row of 3 and 1 skill row of 2: 18 + 3 + 2 = 23.
    EXPECT_EQ(result.verifiedValues, 3 * 6 + 3 + 2);
    EXPECT_EQ(result.configLines, QStringList{QStringLiteral("UseSqliteDB=0")});
    // The checks below go by position: the two notes on widened fields come first, in the order of
    // the fields, and the one on empty texts last.
    ASSERT_EQ(result.notes.size(), 3);
    EXPECT_TRUE(result.notes[2].contains(QStringLiteral("2 个空文字保存为空值")))
        << result.notes[2].toStdString();

    ParadoxTableStore items(dbFolder + QStringLiteral("/StdItems.DB"));
    QStringList types;
    for (const FieldDef &f : items.fields())
        types.append(f.declaredType);
    // Idx is a Long in the server's layout; HP and Weight are Shorts there, made Numbers for values beyond a
    // Short (each with a note); Custom is no layout column: a Long.
    EXPECT_EQ(types, (QStringList{"I", "A30", "N", "N", "I", "A12"}));
    EXPECT_TRUE(result.notes[0].contains(QStringLiteral("字段 HP"))) << result.notes[0].toStdString();
    EXPECT_TRUE(result.notes[1].contains(QStringLiteral("字段 Weight"))) << result.notes[1].toStdString();
    EXPECT_EQ(items.headerCodePage(), 936);
    const QList<RowValues> rows = readAll(items);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toString(), kThirtyBytes);
    EXPECT_EQ(rows[0][2].toDouble(), double(kTwoTo53));
    EXPECT_EQ(rows[0][4].toInt(), -2147483647);
    EXPECT_FALSE(rows[0][5].isValid()); // the empty text
    EXPECT_EQ(rows[1][3].toDouble(), -1.25);
    // This one was NULL in the source. Once in Paradox it can no longer be told from the empty
    // text above, which is why the conversion says how many there were.
    EXPECT_FALSE(rows[1][1].isValid());
    EXPECT_EQ(rows[2][5].toString(), QStringLiteral("abc"));
}

TEST_F(DatabaseConversionTest, ParadoxTargetKeepsTheCodePageOfTheFoldersTables)
{
    const QString source = makeSqliteServer(QStringLiteral("INSERT INTO StdItems VALUES(0, '剑', 1, 1, 1, 'x');"));
    // This table is none of the three that are converted and has no rows. Its header alone is
    // enough for the new tables to take over 949 in place of the 936 they get in an empty folder.
    createParadoxTable(dbFolder + QStringLiteral("/Other.DB"), {field("Name", FieldType::String, "A10", 10)}, {}, 949);
    convertDatabase(request(2, 0, source));
    EXPECT_EQ(ParadoxTableStore(dbFolder + QStringLiteral("/StdItems.DB")).headerCodePage(), 949);
}

// One value that must be refused, with what the message has to say about it. The strings hold
// Chinese text and an emoji, and are turned into QString with fromUtf8.
struct Refusal
{
    const char *what;
    const char *items;   // INSERT statements of the item table
    const char *mentions; // in the message: the row and the field
};

TEST_F(DatabaseConversionTest, AValueTheTargetCannotHoldStopsEverythingBeforeAByteIsWritten)
{
    // The first text is 31 bytes for an A30 field. The 64-bit case puts a good row before the bad
    // one, so the message must name row 2, and a conversion that wrote rows as it checked them
    // would already have left something on disk.
    const Refusal cases[] = {
        {"text longer than its Alpha length", "INSERT INTO StdItems VALUES(5, '一二三四五六七八九十甲乙丙丁戊a', 1, 1, 1, 'x');",
         "第 1 行（Idx=5） 字段 Name"},
        {"64-bit value beyond a double", "INSERT INTO StdItems VALUES(0, 'a', 1, 1, 1, 'x');"
                                         "INSERT INTO StdItems VALUES(6, 'b', 9007199254740993, 1, 1, 'x');",
         "第 2 行（Idx=6） 字段 HP"},
        {"long out of range", "INSERT INTO StdItems VALUES(7, 'a', 1, 1, 3000000000, 'x');", "字段 Custom"},
        {"the lowest long, Paradox's null", "INSERT INTO StdItems VALUES(7, 'a', 1, 1, -2147483648, 'x');", "字段 Custom"},
        {"character GBK lacks", "INSERT INTO StdItems VALUES(8, 'a😀', 1, 1, 1, 'x');", "字段 Name"},
        {"text in a number field", "INSERT INTO StdItems VALUES(9, 'a', 'many', 1, 1, 'x');", "字段 HP"},
    };
    for (const Refusal &refusal : cases) {
        SCOPED_TRACE(refusal.what);
        // The database of the case before has to go first, since its tables would make the CREATE
        // TABLE statements fail.
        QFile::remove(dbFolder + QStringLiteral("/GeeM2.db"));
        const QString source = makeSqliteServer(QString::fromUtf8(refusal.items));
        const auto before = folderSnapshot(dir.path());
        ConversionRequest asked = request(2, 0, source);
        // On, so that a backup made before the checks would show up as a difference between the
        // snapshots.
        asked.backupFirst = true;
        try {
            convertDatabase(asked);
            ADD_FAILURE() << "converted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("StdItems"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(refusal.mentions))) << e.text().toStdString();
        }
        EXPECT_EQ(folderSnapshot(dir.path()), before); // no backup, no target, no work folder
    }
}

TEST_F(DatabaseConversionTest, CuttingTextsCutsWholeCharactersAndListsEachCut)
{
    // The first text is 30 bytes and a letter, so the cut takes the letter alone. The second
    // begins with the letter, so byte 30 is the first half of the last character; the whole
    // character goes and 29 bytes stay. The third fits and must not be listed.
    const QString source = makeSqliteServer(QStringLiteral(
        "INSERT INTO StdItems VALUES(0, '%1a', 1, 1, 1, 'x');"
        "INSERT INTO StdItems VALUES(1, 'a%1', 1, 1, 1, 'x');"
        "INSERT INTO StdItems VALUES(2, 'short', 1, 1, 1, 'x');").arg(kThirtyBytes));
    ConversionRequest asked = request(2, 0, source);
    // Without this the first two texts would be refused, as in the test before.
    asked.cutTexts = true;
    const ConversionResult result = convertDatabase(asked);

    ASSERT_EQ(result.cuts.size(), 2);
    // Rows in the list of cuts count from 1, while the rows read back below count from 0: the cut
    // in row 2 is rows[1].
    EXPECT_EQ(result.cuts[0].row, 1);
    EXPECT_EQ(result.cuts[0].field, QStringLiteral("Name"));
    EXPECT_EQ(result.cuts[0].after, kThirtyBytes);
    EXPECT_EQ(result.cuts[1].row, 2);
    EXPECT_EQ(result.cuts[1].before, QStringLiteral("a") + kThirtyBytes);
    EXPECT_EQ(result.cuts[1].after, QStringLiteral("a") + kThirtyBytes.left(14)); // 29 bytes: no half character
    ParadoxTableStore items(dbFolder + QStringLiteral("/StdItems.DB"));
    const QList<RowValues> rows = readAll(items);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("a") + kThirtyBytes.left(14));
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("short"));
}

TEST_F(DatabaseConversionTest, AnExistingTargetIsUntouchedWithoutReplaceAndBackedUpBeforeItIsReplaced)
{
    makeParadoxServer();
    const QString target = dbFolder + QStringLiteral("/GeeM2.db");
    {
        // The inner block ends the connection before the snapshot is taken and the conversion
        // starts.
        RawDatabase old(target);
        old.exec(QStringLiteral("CREATE TABLE StdItems(Idx INTEGER); INSERT INTO StdItems VALUES(99);"
                                "CREATE TABLE Setup(Name TEXT); INSERT INTO Setup VALUES('kept');"));
    }
    const auto before = folderSnapshot(dir.path());
    EXPECT_THROW(convertDatabase(request(0, 2)), Error);
    // The refusal must leave no trace, so the same request can be made again below with leave to
    // replace.
    EXPECT_EQ(folderSnapshot(dir.path()), before);

    ConversionRequest replacing = request(0, 2);
    replacing.replace = true;
    const ConversionResult result = convertDatabase(replacing);
    // backupFirst is off in this request. The copy of what gets replaced is made all the same and
    // has a folder of its own in the result.
    ASSERT_FALSE(result.replacedBackupFolder.isEmpty());
    EXPECT_TRUE(QFileInfo(result.replacedBackupFolder).fileName().startsWith(QStringLiteral("转换_")));
    {
        RawDatabase kept(QDir(result.replacedBackupFolder).filePath(QStringLiteral("GeeM2.db")));
        // The old row 99 is in the copy, so it was taken before the new table was written.
        EXPECT_EQ(kept.rows(QStringLiteral("SELECT Idx FROM StdItems")), QStringList{"99"});
    }
    RawDatabase now(target);
    // Four rows and not five: the old table is replaced, not added to.
    EXPECT_EQ(now.rows(QStringLiteral("SELECT count(*) FROM StdItems")), QStringList{"4"});
    // The database's other tables stay.
    EXPECT_EQ(now.rows(QStringLiteral("SELECT Name FROM Setup")), QStringList{"kept"});
}

TEST_F(DatabaseConversionTest, ACancelCountsUntilTheFirstBackupOrTargetFileIsWritten)
{
    makeParadoxServer();
    const QString target = dbFolder + QStringLiteral("/GeeM2.db");
    RawDatabase(target).exec(
        QStringLiteral("CREATE TABLE Setup(Name TEXT); INSERT INTO Setup VALUES('kept');"));
    ConversionRequest asked = request(0, 2);
    asked.backupFirst = true;
    asked.replace = true;
    const auto before = folderSnapshot(dir.path());
    // Asked at the last report of the checks: nothing is written yet, so it counts.
    CancelToken cancel;
    // The cancel is asked for from inside the progress report, so it comes at a known step on
    // every run, with no second thread and no waiting.
    const auto atChecks = [&](const QString &step, qint64, qint64) {
        if (step == QStringLiteral("检查"))
            cancel.requestCancel();
    };
    // A cancel ends in RunCancelled, so a caller can tell it from a failed conversion. As nothing
    // was written, the same request can be used again below.
    EXPECT_THROW(convertDatabase(asked, atChecks, &cancel), RunCancelled);
    EXPECT_EQ(folderSnapshot(dir.path()), before);

    // Asked once the writing has begun: the conversion goes to its end.
    CancelToken late;
    const auto atWriting = [&](const QString &step, qint64, qint64) {
        if (step == QStringLiteral("写入"))
            late.requestCancel();
    };
    const ConversionResult result = convertDatabase(asked, atWriting, &late);
    // Shows that the writing step was reported and the cancel really asked for. Without it the
    // test would also pass if that step's name never came up.
    EXPECT_TRUE(late.cancelRequested());
    EXPECT_FALSE(result.backupFolder.isEmpty());
    EXPECT_EQ(RawDatabase(target).rows(QStringLiteral("SELECT count(*) FROM StdItems")), QStringList{"4"});
}

TEST_F(DatabaseConversionTest, TheConversionBackupCopiesTheSourceFirst)
{
    makeParadoxServer();
    ConversionRequest asked = request(0, 2);
    asked.backupFirst = true;
    const ConversionResult result = convertDatabase(asked);
    ASSERT_FALSE(result.backupFolder.isEmpty());
    EXPECT_TRUE(result.backupFolder.contains(QStringLiteral("转换_")));
    // The source is copied table by table under its own file names, so each of the three has to be
    // there.
    for (const char *name : {"StdItems.DB", "Monster.DB", "Magic.DB"})
        EXPECT_TRUE(QFileInfo::exists(QDir(result.backupFolder).filePath(QLatin1String(name)))) << name;
}

TEST_F(DatabaseConversionTest, OnlyTheChosenTablesAreConvertedAndRefusalsComeFirst)
{
    makeParadoxServer();
    ConversionRequest asked = request(0, 2);
    // The order is items, monsters, skills, so this chooses the monsters alone. The result then
    // lists just the converted table, which therefore stands at index 0 and not at 1.
    asked.selected = {false, true, false};
    const ConversionResult result = convertDatabase(asked);
    ASSERT_EQ(result.tables.size(), 1);
    EXPECT_EQ(result.tables[0].name, QStringLiteral("Monster"));
    RawDatabase db(dbFolder + QStringLiteral("/GeeM2.db"));
    EXPECT_EQ(db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")), QStringList{"Monster"});

    // Source and target of the same kind are refused.
    ConversionRequest same = request(0, 0);
    EXPECT_THROW(convertDatabase(same), Error);
    ConversionRequest access = request(0, 1);
    try {
        convertDatabase(access);
        ADD_FAILURE();
    } catch (const Error &e) {
        // The exact text is compared, since an Error for some other reason would pass a test that
        // looks only at the type.
        EXPECT_EQ(e.text(), accessTargetRefusal());
    }
}

TEST_F(DatabaseConversionTest, ConfigLinesKeepTheServersOwnPathStyle)
{
    // Has to be written before request(), which looks for the server's own names in this file.
    QFile ini(versionDir + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[GameConf]\r\nGameDirectory=D:\\MirServer\\\r\nUseAccessDB=1\r\nSqliteDBName=D:\\MirServer\\Mud2\\DB\\GEEM2.db\r\n");
    ini.close();
    makeParadoxServer();
    const ConversionRequest asked = request(0, 2);
    // The settings say GeeM2.db; the spelling in the server's Config.ini wins.
    EXPECT_EQ(asked.sqliteFileName, QStringLiteral("GEEM2.db"));
    // The path is built on the directory the file names, although the test's real folder is
    // elsewhere. UseAccessDB appears because the file has it set to 1, which must be turned off;
    // the first test, without a Config.ini, gets no such line. No conversion is run here.
    EXPECT_EQ(serverConfigLines(asked),
              (QStringList{QStringLiteral("UseAccessDB=0"), QStringLiteral("UseSqliteDB=1"),
                           QStringLiteral("SqliteDBName=D:\\MirServer\\Mud2\\DB\\GEEM2.db")}));
}

// A kill at any moment of the conversion leaves the target as it was: absent, or the old file whole.
TEST_F(DatabaseConversionTest, AKillDuringTheConversionLeavesNoHalfTargetInPlace)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must share this test's folders
    makeParadoxServer();
    const QString target = dbFolder + QStringLiteral("/GeeM2.db");
    for (const char *step : {"写入", "校验"}) {
        SCOPED_TRACE(step);
        // The conversion runs in a child process, and _Exit ends that at once, without destructors
        // or other clean-up, as a kill would. Code 3 shows that the child stopped at the chosen
        // step; one that ran to its end or failed earlier would not match.
        EXPECT_EXIT(
            {
                convertDatabase(request(0, 2), [&](const QString &now, qint64, qint64) {
                    if (now == QString::fromUtf8(step))
                        std::_Exit(3);
                });
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    {
        RawDatabase old(target);
        old.exec(QStringLiteral("CREATE TABLE Old(x INTEGER); INSERT INTO Old VALUES(1);"));
    }
    QFile oldFile(target);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = oldFile.readAll();
    // Closed so that the test itself does not hold the target open while the conversion tries to
    // replace it.
    oldFile.close();
    EXPECT_EXIT(
        {
            ConversionRequest replacing = request(0, 2);
            replacing.replace = true;
            convertDatabase(replacing, [&](const QString &now, qint64, qint64) {
                if (now == QStringLiteral("校验"))
                    std::_Exit(3);
            });
        },
        ::testing::ExitedWithCode(3), "");
    // Opened afresh, so the bytes are those now found under the target's name and not those of the
    // file opened before the kill.
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldFile.readAll(), oldBytes);
    oldFile.close();

    // The killed run left its hidden work folder behind; the next conversion into the folder removes it,
    // and nothing else.
    EXPECT_EQ(workFoldersIn(dbFolder).size(), 1);
    // The name shares the dot and the first word with the work folders but not the part after it,
    // so a clean-up with too wide a pattern would take it along.
    ASSERT_TRUE(QDir().mkpath(dbFolder + QStringLiteral("/.vellora-kept")));
    ConversionRequest replacing = request(0, 2);
    replacing.replace = true;
    convertDatabase(replacing);
    // Also shows that a conversion that reaches its end removes its own work folder.
    EXPECT_TRUE(workFoldersIn(dbFolder).isEmpty());
    EXPECT_TRUE(QFileInfo(dbFolder + QStringLiteral("/.vellora-kept")).isDir());
}

} // namespace
