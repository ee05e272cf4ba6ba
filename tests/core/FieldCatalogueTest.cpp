// Tests for the field catalogue: type words, declared SQLite text lengths, reference layouts.
#include "values/FieldCatalogue.h"

#include "common/Error.h"
#include "demo/DemoData.h"
#include "values/DatasetConversion.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace vellora;

// Checks how the catalogue and the conversion code describe and limit table fields, mostly by
// walking arrays of expected values. One group runs on a small SQLite database that the fixture
// builds afresh for each test, and asks for the text length written in the schema. Another looks
// up reference layouts by family and table number, then compares them with fixed figures and with
// the demo tables. The last group feeds boundary numbers through the text and variant conversions,
// where a number outside the field's range has to end in an Error.
TEST(FieldCatalogue, TypeWords)
{
    const std::pair<FieldType, const char *> cases[] = {
        {FieldType::String, "文本型"},       {FieldType::Memo, "文本型"},
        {FieldType::Int16, "短整型"},        {FieldType::Int32, "长整型"},
        {FieldType::Bool, "布尔型"},         {FieldType::Float, "浮点型"},
        {FieldType::Byte, "字节型"},         {FieldType::AutoInc, "ftAutoInc"},
        {FieldType::Int64, "ftLargeint"},    {FieldType::Currency, "ftCurrency"},
        {FieldType::Date, "ftDate"},         {FieldType::Time, "ftTime"},
        {FieldType::DateTime, "ftDateTime"}, {FieldType::Blob, "ftBlob"},
        {FieldType::Unknown, "ftUnknown"},
    };
    // The expected words are UTF-8 literals, so they are decoded with fromUtf8 before comparison;
    // a Latin-1 reading would garble the Chinese ones. Streaming the word shows which row failed.
    for (const auto &[type, word] : cases)
        EXPECT_EQ(fieldTypeWord(type), QString::fromUtf8(word)) << word;
}

namespace {

// Owns an open database in a temporary directory. TearDown closes the handle before the members
// are destroyed, so the file is no longer held open when QTemporaryDir deletes it.
class FieldCatalogueSqlite : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes GoogleTest skip the test body but still call TearDown. That
        // is why the handle starts as null: sqlite3_close accepts null and does nothing.
        ASSERT_TRUE(m_dir.isValid());
        // sqlite3_open takes a UTF-8 path. The byte array is kept in a named variable so that
        // constData() stays valid during the call.
        const QByteArray path = m_dir.filePath(QStringLiteral("GeeM2.db")).toUtf8();
        ASSERT_EQ(sqlite3_open(path.constData(), &m_db), SQLITE_OK);
        // StdItems and Magic serve the default engine, Item and Skill serve Blue, and Monster
        // serves both. The lengths differ between counterparts (30 against 40 for item names, 30
        // against 20 for MagName), so reading the wrong table gives a wrong number. The extra
        // StdItems columns vary the spelling of the declared type.
        const char *schema = "CREATE TABLE StdItems (Idx INTEGER, Name TEXT(30), Memo text(12), Plain TEXT,"
                             "  Other VARCHAR(30), Mixed Text(8), Odd TEXT(10,2));"
                             "CREATE TABLE Monster (Name TEXT(14), HP INTEGER);"
                             "CREATE TABLE Magic (MagName TEXT(30), Descr TEXT(15));"
                             "CREATE TABLE Item (Name TEXT(40));"
                             "CREATE TABLE Skill (MagName TEXT(20));";
        ASSERT_EQ(sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(m_db); }

    QTemporaryDir m_dir;
    sqlite3 *m_db = nullptr;
};

} // namespace

// Only TEXT followed by a single number in brackets yields a length, in any letter case:
// "text(12)" gives 12 and "Text(8)" gives 8. Plain TEXT, VARCHAR(30), TEXT(10,2) and INTEGER give
// 0. So do an unknown column and the table numbers 3 and -1, which must not throw.
TEST_F(FieldCatalogueSqlite, ReadsTheLengthOfTextColumnsOnly)
{
    const std::tuple<int, const char *, int> cases[] = {
        {ItemsTable, "Name", 30},
        {ItemsTable, "Memo", 12},
        {ItemsTable, "Mixed", 8},
        {ItemsTable, "Idx", 0},
        {ItemsTable, "Plain", 0},
        {ItemsTable, "Other", 0},
        {ItemsTable, "Odd", 0},
        {ItemsTable, "Missing", 0},
        {MonstersTable, "Name", 14},
        {MonstersTable, "HP", 0},
        {SkillsTable, "Descr", 15},
        {SkillsTable, "Name", 0},
        {3, "Name", 0},
        {-1, "Name", 0},
    };
    for (const auto &[table, field, size] : cases)
        EXPECT_EQ(sqliteDeclaredSize(m_db, table, QLatin1String(field)), size) << table << " " << field;
}

// Unlike the type word, the column name is case-sensitive here, although SQLite itself would treat
// Name and NAME as the same column.
TEST_F(FieldCatalogueSqlite, ComparesTheFieldNameExactly)
{
    EXPECT_EQ(sqliteDeclaredSize(m_db, ItemsTable, QStringLiteral("Name")), 30);
    EXPECT_EQ(sqliteDeclaredSize(m_db, ItemsTable, QStringLiteral("NAME")), 0);
}

// The same table number leads to a different SQLite table by engine: items come from Item (40)
// rather than StdItems (30). Monster names give 14 for both engines because the table is shared.
// The last line asks for Gee explicitly to show that MagName changes from 20 to 30 with the engine
// alone.
TEST_F(FieldCatalogueSqlite, BlueReadsItsOwnTables)
{
    EXPECT_EQ(sqliteDeclaredSize(m_db, ItemsTable, QStringLiteral("Name"), EngineType::Blue), 40);
    EXPECT_EQ(sqliteDeclaredSize(m_db, MonstersTable, QStringLiteral("Name"), EngineType::Blue), 14);
    EXPECT_EQ(sqliteDeclaredSize(m_db, SkillsTable, QStringLiteral("MagName"), EngineType::Blue), 20);
    EXPECT_EQ(sqliteDeclaredSize(m_db, SkillsTable, QStringLiteral("MagName"), EngineType::Gee), 30);
}

// Dropping the table affects no other test, since each one gets its own fixture and database.
TEST_F(FieldCatalogueSqlite, TableThatIsNotThereGivesZero)
{
    ASSERT_EQ(sqlite3_exec(m_db, "DROP TABLE Magic", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqliteDeclaredSize(m_db, SkillsTable, QStringLiteral("MagName")), 0);
}

// A null handle throws, whereas a missing table or column quietly gives 0, so callers can tell "no
// database" from "no declared length".
TEST(FieldCatalogue, DeclaredSizeOnAClosedDatabaseIsAnError)
{
    EXPECT_THROW(sqliteDeclaredSize(nullptr, ItemsTable, QStringLiteral("Name")), Error);
}

TEST(FieldCatalogue, ReferenceLayouts)
{
    struct Case
    {
        int family;
        int table;
        const char *name;
        int columns;
        const char *lastColumn;
        // Expected text columns with their lengths; a text column outside this list fails the
        // test.
        QList<std::pair<const char *, int>> textColumns;
    };
    const Case cases[] = {
        {0, ItemsTable, "GOM_STDITEMS_FIELDS", 61, "InsuranceCurrency", {{"Name", 30}}},
        {1, ItemsTable, "GEE_STDITEMS_FIELDS", 61, "InsuranceGold", {{"Name", 30}}},
        {2, MonstersTable, "LZ_MONSTER_FIELDS", 22, "ATTACK_SPD", {{"Name", 30}}},
        {1, MonstersTable, "GEE_MONSTER_FIELDS", 25, "Exploreltem", {{"Name", 30}}},
        {0, SkillsTable, "GOM_MAGIC_FIELDS", 44, "Descr", {{"MagName", 30}, {"Descr", 15}}},
        {1, SkillsTable, "GEE_MAGIC_FIELDS", 46, "MaxUpgradeLv", {{"MagName", 30}, {"Descr", 30}}},
    };
    // The ASSERTs in this loop end the whole test at the first failure, so later layouts are not
    // looked at. The size has to be asserted before last(), which must not be called on an empty
    // list.
    for (const Case &c : cases) {
        const QString name = referenceLayoutName(c.family, c.table);
        ASSERT_EQ(name, QLatin1String(c.name));
        const QList<LayoutColumn> layout = referenceLayout(name);
        ASSERT_EQ(layout.size(), c.columns) << c.name;
        EXPECT_EQ(layout.last().name, QLatin1String(c.lastColumn)) << c.name;
        // Counting completes the check in the other direction. The lookup below proves that each
        // text column found is expected; the equal count then shows that no expected one is
        // absent. For GEE_MAGIC_FIELDS the count must reach 2, for MagName and Descr.
        int textCount = 0;
        for (const LayoutColumn &column : layout) {
            EXPECT_FALSE(column.selected);
            if (column.typeWord == QStringLiteral("文本型")) {
                ++textCount;
                const auto it = std::find_if(c.textColumns.begin(), c.textColumns.end(), [&](const auto &t) {
                    return column.name == QLatin1String(t.first);
                });
                // Has to be fatal: the next line dereferences the iterator, which would be invalid
                // at end().
                ASSERT_NE(it, c.textColumns.end()) << c.name << " " << column.name.toStdString();
                EXPECT_EQ(column.length, it->second);
            } else {
                // The servers' own number types: Short and Long, and an 8-byte Number for a monster's HP
                // only.
                const bool monsterHp = c.table == MonstersTable && column.name == QStringLiteral("HP");
                if (monsterHp)
                    EXPECT_EQ(column.typeWord, QStringLiteral("浮点型"));
                else
                    EXPECT_TRUE(column.typeWord == QStringLiteral("短整型") ||
                                column.typeWord == QStringLiteral("长整型"))
                        << c.name << " " << column.name.toStdString();
                EXPECT_EQ(column.length, 0);
            }
        }
        EXPECT_EQ(textCount, c.textColumns.size()) << c.name;
    }
    // A family or table number outside 0 to 2 gives an empty name instead of an error.
    EXPECT_TRUE(referenceLayoutName(3, 0).isEmpty());
    EXPECT_TRUE(referenceLayoutName(0, 3).isEmpty());
}

TEST(FieldCatalogue, ReferenceLayoutsGiveTheTypesOfTheServersTables)
{
    // The demo server's Paradox tables have the servers' field types: each layout of every family says
    // the same of each field the two share (GEE's layouts have more fields and a few other names).
    const std::pair<char, const char *> words[] = {
        {'A', "文本型"}, {'S', "短整型"}, {'I', "长整型"}, {'N', "浮点型"}};
    for (int table = 0; table < 3; ++table) {
        const DemoTable demo = demoTable(table);
        for (int family = 0; family < 3; ++family) {
            const QList<LayoutColumn> layout = referenceLayout(referenceLayoutName(family, table));
            int shared = 0;
            for (const FieldDef &field : demo.fields) {
                // Names are matched without regard to case, so a difference in spelling such as HP
                // and hp does not drop a field from the comparison.
                const auto column = std::find_if(layout.begin(), layout.end(), [&](const LayoutColumn &c) {
                    return c.name.compare(field.name, Qt::CaseInsensitive) == 0;
                });
                if (column == layout.end())
                    continue;
                // Without this count, a layout sharing no names with the demo table would pass
                // with nothing compared.
                ++shared;
                const auto word = std::find_if(std::begin(words), std::end(words), [&](const auto &w) {
                    return w.first == field.declaredType.at(0).toLatin1();
                });
                // A declared type starting with some other letter stops the test here, before the
                // end iterator is dereferenced.
                ASSERT_NE(word, std::end(words)) << field.declaredType.toStdString();
                EXPECT_EQ(column->typeWord, QString::fromUtf8(word->second))
                    << referenceLayoutName(family, table).toStdString() << " " << field.name.toStdString();
            }
            if (family != 1) // the demo's tables are in the GOM layout, which LZ shares
                EXPECT_EQ(shared, demo.fields.size()) << referenceLayoutName(family, table).toStdString();
        }
    }
    // Spot checks against the servers' tables: item numbers and prices are Longs, kinds Shorts.
    const QList<LayoutColumn> items = referenceLayout(QStringLiteral("GEE_STDITEMS_FIELDS"));
    EXPECT_EQ(items[0].name, QStringLiteral("Idx"));
    EXPECT_EQ(items[0].typeWord, QStringLiteral("长整型"));
    EXPECT_EQ(items[2].name, QStringLiteral("StdMode"));
    EXPECT_EQ(items[2].typeWord, QStringLiteral("短整型"));
}

// Tries each column at an edge of its range and, where there is a limit to test, one step beyond
// it. For Price the pair is -2147483648, which converts, and -2147483649, which throws.
TEST(FieldRangeTest, EveryIntegerColumnTakesTheRangeTheTypeMapGivesIt)
{
    // The field type is Int64 for each column built here, so a narrower range can only come from
    // the declared type, the name or the key flags. The two rows built without a declared type
    // take theirs from the FieldType itself.
    const auto column = [](const char *name, const char *declared, bool rowKey = false, bool alias = false) {
        FieldDef field{QString::fromLatin1(name), FieldType::Int64, 0, QString::fromLatin1(declared)};
        field.isRowKey = rowKey;
        field.isKeyAlias = alias;
        return field;
    };
    const struct
    {
        FieldDef field;
        qint64 fits;
        qint64 refused; // 0: none
    } cases[] = {
        {column("StdMode", "INTEGER"), 2147483647, 2147483648LL},      // an SQLite INTEGER: 32 bits
        {column("Price", "int"), -2147483648LL, -2147483649LL},        // any spelling of INT
        {column("NeedLevel", "SMALLINT"), 32767, 32768},               // 16 bits where the table says so
        {column("hp", "INTEGER"), 99999999999LL, 0},                   // the type map's 64-bit columns
        {column("Sc2", "INTEGER"), -99999999999LL, 0},
        {column("Exp", "BIGINT"), 99999999999LL, 0},
        {column("rowid", "INTEGER", true), 99999999999LL, 0},          // the row key
        {column("ID", "INTEGER", false, true), 99999999999LL, 0},      // the row key under its own name
        {FieldDef{QStringLiteral("Idx"), FieldType::Int32}, 2147483647, 2147483648LL}, // Paradox, Access
        {FieldDef{QStringLiteral("Looks"), FieldType::Int16}, -32768, 32768},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.name.toStdString() + " " + c.field.declaredType.toStdString());
        // Text and variant input must agree, because a value may reach a field by either route.
        EXPECT_EQ(fieldValueFromText(c.field, QString::number(c.fits)).toLongLong(), c.fits);
        EXPECT_EQ(fieldValueFromVariant(c.field, QVariant(qlonglong(c.fits))).toLongLong(), c.fits);
        if (c.refused == 0)
            continue;
        EXPECT_THROW(fieldValueFromText(c.field, QString::number(c.refused)), Error);
        EXPECT_THROW(fieldValueFromVariant(c.field, QVariant(qlonglong(c.refused))), Error);
        // A double must be checked against the range as well, not cut down to fit. The refused
        // numbers here are small enough for a double to hold exactly.
        EXPECT_THROW(fieldValueFromVariant(c.field, QVariant(double(c.refused))), Error);
    }
}

// Integer text in every form a cell may hold: plain digits are read directly, the rest by Qt, with the
// same result and the same refusals.
TEST(FieldRangeTest, IntegerTextIsReadTheSameInEveryForm)
{
    const FieldDef wide{QStringLiteral("Exp"), FieldType::Int64, 0, QStringLiteral("BIGINT")};
    const FieldDef small{QStringLiteral("Looks"), FieldType::Int16};
    const struct
    {
        // A reference to one of the two fields above, which must therefore outlive the array.
        const FieldDef &field;
        const char16_t *text;
        qint64 value;
        bool refused;
    } cases[] = {
        {small, u"+5", 5, false},
        {small, u"-0", 0, false},
        {small, u"0012", 12, false},
        {small, u" \t7 ", 7, false},
        {small, u"-32768", -32768, false},
        {small, u"32768", 0, true},
        {small, u"1e3", 0, true},
        {small, u"12a", 0, true},
        {small, u"--1", 0, true},
        {small, u"+", 0, true},
        {wide, u"123456789012345678", 123456789012345678LL, false},    // the longest read directly
        {wide, u"-9223372036854775808", std::numeric_limits<qint64>::min(), false}, // by Qt
        {wide, u"9223372036854775807", std::numeric_limits<qint64>::max(), false},
        {wide, u"9223372036854775808", 0, true},
        {wide, u"99999999999999999999", 0, true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // Each text goes through both the free function and a FieldConversion built for the field,
        // so neither can accept what the other refuses.
        if (c.refused) {
            EXPECT_THROW(fieldValueFromText(c.field, text), Error);
            EXPECT_THROW(FieldConversion(c.field).fromText(QStringView(text)), Error);
            continue;
        }
        EXPECT_EQ(fieldValueFromText(c.field, text).toLongLong(), c.value);
        EXPECT_EQ(FieldConversion(c.field).fromText(QStringView(text)).toLongLong(), c.value);
    }
}

// The type map reads the declared type in any letter case, and the 64-bit names only whole.
TEST(FieldRangeTest, TheTypeMapReadsDeclaredTypesInAnyCase)
{
    // Names matter as well as types: mAc and sc2 turn INTEGER into Int64, but HPX and H stay
    // Int32, as only a whole name counts. INT28 maps to Int16, and an empty declared type falls
    // back to Int32.
    const struct
    {
        const char *name;
        const char *declared;
        FieldType mapped;
    } cases[] = {
        {"Price", "INTEGER", FieldType::Int32},  {"Price", "int8", FieldType::Int64},
        {"Price", "BigInt", FieldType::Int64},   {"Price", "bigint unsigned", FieldType::Int64},
        {"Price", "smallint", FieldType::Int16}, {"Price", "Int2", FieldType::Int16},
        {"Price", "TINYINT", FieldType::Int32},  {"Price", "MEDIUMINT", FieldType::Int32},
        {"Price", "", FieldType::Int32},         {"mAc", "INTEGER", FieldType::Int64},
        {"HPX", "INTEGER", FieldType::Int32},    {"H", "INTEGER", FieldType::Int32},
        {"sc2", "integer", FieldType::Int64},    {"Price", "INT28", FieldType::Int16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.declared);
        const FieldDef field{QString::fromLatin1(c.name), FieldType::Int64, 0,
                             QString::fromLatin1(c.declared)};
        EXPECT_EQ(mappedIntegerType(field), c.mapped);
    }
    // A refused number names itself, however it came.
    const FieldDef price{QStringLiteral("Price"), FieldType::Int64, 0, QStringLiteral("INTEGER")};
    // The same number arrives as an integer and as a double. The message must show it in plain
    // digits both times, not as something like 2.14748e+09.
    for (const QVariant &value : {QVariant(qlonglong(2147483648LL)), QVariant(2147483648.0)}) {
        try {
            fieldValueFromVariant(price, value);
            // Reached only if nothing was thrown; without it, an accepted value would let the test
            // pass silently.
            ADD_FAILURE() << "accepted " << value.toString().toStdString();
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("“2147483648”"))) << e.text().toStdString();
        }
    }
}
