// A change of a table's structure in the change journal: adding a field and a new field order undone to
// the very table before and redone to the table after, in SQLite and Paradox; undo refused when a row
// fills the new field or the fields changed since; crashes between the steps; ranges; older entries.
#include "common/Error.h"
#include "conversion/FieldOrder.h"
#include "database/Database.h"
#include "database/FieldStructure.h"
#include "dataset/Dataset.h"
#include "demo/DemoServer.h"
#include "interchange/SourceOpener.h"
#include "journal/ChangeJournal.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/RawDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vellora {
namespace {

struct Stop
{};

enum class Mode
{
    Sqlite,
    Paradox
};

const char *const kTableFiles[3] = {"StdItems", "Monster", "Magic"};

// One change of a table's structure, made through the core as the window and the command line make it.
struct StructureCase
{
    const char *name;
    Mode mode;
    int table;
    std::function<void(Dataset &, const BackupSource &)> apply;
};

void addText(Dataset &table, const BackupSource &backup)
{
    addField(table, {QStringLiteral("Note"), QStringLiteral("文本型"), 20}, backup);
}

void addNumber(Dataset &table, const BackupSource &backup)
{
    addField(table, {QStringLiteral("Extra"), QStringLiteral("长整型"), 1}, backup);
}

// The table's own fields with the last one moved first.
void reorder(Dataset &table, const BackupSource &backup)
{
    QStringList order = orderableFields(table);
    order.move(order.size() - 1, 0);
    applyFieldOrder(table, order, backup);
}

std::string caseName(const ::testing::TestParamInfo<StructureCase> &info)
{
    return info.param.name;
}

// A demo server in one storage mode, and one of its tables.
class StructureFixture : public ::testing::Test
{
protected:
    void setUpServer()
    {
        ASSERT_TRUE(m_dir.isValid());
        createDemoServer(m_dir.path());
        if (mode() == Mode::Paradox)
            QFile::remove(dbFolder() + QStringLiteral("GeeM2.db"));
    }
    void TearDown() override { ChangeJournal::setStepHook({}); }

    Mode mode() const { return m_mode; }
    int table() const { return m_table; }
    QString dbFolder() const { return m_dir.path() + QStringLiteral("/Mud2/DB/"); }
    // Each database of the folder keeps its own history.
    QString journalFolder() const
    {
        return mode() == Mode::Paradox ? journalFolderOf(dbFolder())
                                       : journalFolderOfFile(dbFolder(), QStringLiteral("GeeM2.db"));
    }
    std::unique_ptr<OpenedSource> open() { return std::make_unique<OpenedSource>(m_dir.path()); }
    QString tableFile() const
    {
        return dbFolder() + QLatin1String(kTableFiles[table()]) + QStringLiteral(".DB");
    }

    BackupSource backup() const
    {
        BackupSource source;
        source.connectionMode = mode() == Mode::Sqlite ? 2 : 0;
        source.dbFolder = dbFolder();
        source.paradoxTables = {QStringLiteral("StdItems"), QStringLiteral("Monster"),
                                QStringLiteral("Magic")};
        source.sqliteDbName = QStringLiteral("GeeM2.db");
        return source;
    }

    // The whole table as stored: SQLite its declaration and every row with its rowid; Paradox its fields
    // and every byte after the header (the header keeps the writing library's own pointers and counters,
    // which differ between two writes of the same table).
    QByteArray snapshot() const
    {
        if (mode() == Mode::Sqlite) {
            test::RawDatabase raw(dbFolder() + QStringLiteral("GeeM2.db"));
            const QString name = QLatin1String(kTableFiles[table()]);
            return (raw.rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name='%1' ORDER BY name")
                                 .arg(name)) +
                    raw.rows(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(name)))
                .join(u'\n')
                .toUtf8();
        }
        QByteArray all;
        for (const FieldDef &field : ParadoxTableStore(tableFile()).fields())
            all += (field.name + u' ' + field.declaredType + u'\n').toUtf8();
        QFile file(tableFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_GT(bytes.size(), 4);
        const int headerSize = quint8(bytes[2]) | (quint8(bytes[3]) << 8);
        return all + bytes.mid(headerSize);
    }

    QStringList fieldNames() const
    {
        QStringList names;
        const auto source = std::make_unique<OpenedSource>(m_dir.path());
        for (const FieldDef &field : source->database()->table(table()).fields())
            names.append(field.name);
        return names;
    }

    static ChangeJournal::StoreOf storesOf(OpenedSource &source)
    {
        return [&source](int t) { return source.database()->table(t).store(); };
    }

    // Undoes (or redoes) the newest entry in a database opened afresh, as the next run of the tool does.
    QList<JournalEntry> reverse(bool undoing)
    {
        auto source = open();
        ChangeJournal &journal = *source->database()->journal();
        return undoing ? journal.undo(storesOf(*source), table()) : journal.redo(storesOf(*source), table());
    }

    void apply(const std::function<void(Dataset &, const BackupSource &)> &change)
    {
        auto source = open();
        change(source->database()->table(table()), backup());
    }

    // A value written into the table's last field by another program (the journal does not see it).
    void fillLastFieldElsewhere(int row, const QVariant &value)
    {
        Dataset other;
        if (mode() == Mode::Sqlite)
            other.open(std::make_unique<SqliteTableStore>(dbFolder() + QStringLiteral("GeeM2.db"),
                                                          QLatin1String(kTableFiles[table()])));
        else
            other.open(std::make_unique<ParadoxTableStore>(tableFile()));
        other.setCurrentRow(row);
        other.edit();
        other.setValue(other.fieldCount() - 1, value);
        other.post();
        other.applyUpdates();
    }

    QTemporaryDir m_dir;
    Mode m_mode = Mode::Sqlite;
    int m_table = 0;
};

class StructureJournalTest : public StructureFixture, public ::testing::WithParamInterface<StructureCase>
{
protected:
    void SetUp() override
    {
        m_mode = GetParam().mode;
        m_table = GetParam().table;
        setUpServer();
    }
    void applyCase() { apply(GetParam().apply); }
};

TEST_P(StructureJournalTest, UndoGivesTheTableBeforeAndRedoTheTableAfter)
{
    const QByteArray before = snapshot();
    const QStringList fieldsBefore = fieldNames();
    applyCase();
    const QByteArray after = snapshot();
    const QStringList fieldsAfter = fieldNames();
    ASSERT_NE(after, before);
    ASSERT_NE(fieldsAfter, fieldsBefore);

    // The entry keeps both field lists, in table order, and reads back whole.
    {
        auto source = open();
        const JournalEntry listed = source->database()->journal()->nextUndo(table());
        EXPECT_TRUE(listed.isUndoableStructure());
        const JournalEntry entry = source->database()->journal()->entry(listed.number);
        QStringList namesBefore, namesAfter;
        for (const FieldDef &field : entry.fieldsBefore)
            namesBefore.append(field.name);
        for (const FieldDef &field : entry.fieldsAfter)
            namesAfter.append(field.name);
        EXPECT_EQ(namesBefore, fieldsBefore);
        EXPECT_EQ(namesAfter, fieldsAfter);
    }

    const QList<JournalEntry> undone = reverse(true);
    ASSERT_EQ(undone.size(), 1);
    EXPECT_EQ(undone[0].kind, JournalKind::Field);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(fieldNames(), fieldsBefore);

    ASSERT_EQ(reverse(false).size(), 1);
    EXPECT_EQ(snapshot(), after);
    EXPECT_EQ(fieldNames(), fieldsAfter);

    // And back again: the entry goes both ways as often as asked.
    reverse(true);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(StructureJournalTest, UndoIsRefusedAndWritesNothingWhenTheFieldsChangedSince)
{
    applyCase();
    // Another program adds a field of its own after the change.
    {
        auto source = open();
        TableStore &store = *unjournaled(source->database()->table(table()).store());
        FieldDef other = newFieldDef(store, {QStringLiteral("Other"), QStringLiteral("短整型"), 1});
        addStoredField(store, other);
    }
    const QByteArray changed = snapshot();
    try {
        reverse(true);
        FAIL() << "the undo went through";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("数据表的字段之后已被改动"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("Other"))) << e.text().toStdString();
    }
    EXPECT_EQ(snapshot(), changed);
}

TEST_P(StructureJournalTest, ACrashBetweenTheStepsIsSettledByTheTablesFields)
{
    const QByteArray before = snapshot();
    // Stopped once the entry is on disk: the change never began, and the entry goes.
    ChangeJournal::setStepHook([](const char *step) {
        if (QByteArray(step) == "entry-written")
            throw Stop{};
    });
    EXPECT_THROW(applyCase(), Stop);
    ChangeJournal::setStepHook({});
    EXPECT_EQ(snapshot(), before);
    {
        auto source = open();
        const QStringList notices = source->database()->journal()->takeNotices();
        EXPECT_TRUE(notices.join(u'\n').contains(QStringLiteral("没有写入")))
            << notices.join(u'\n').toStdString();
        EXPECT_EQ(source->database()->journal()->entries(table()).size(), 0);
    }

    // Stopped after the change, before it is marked done: it was made, and can be undone.
    ChangeJournal::setStepHook([](const char *step) {
        if (QByteArray(step) == "change-made")
            throw Stop{};
    });
    EXPECT_THROW(applyCase(), Stop);
    ChangeJournal::setStepHook({});
    const QByteArray after = snapshot();
    EXPECT_NE(after, before);
    {
        auto source = open();
        EXPECT_TRUE(
            source->database()->journal()->takeNotices().join(u'\n').contains(QStringLiteral("已经写入")));
        const JournalEntry entry = source->database()->journal()->nextUndo(table());
        EXPECT_EQ(entry.state, JournalState::Done);
        EXPECT_TRUE(entry.isUndoableStructure());
    }

    // An undo stopped before its change: it is not made, the entry stays done and undoes later.
    ChangeJournal::setStepHook([](const char *step) {
        if (QByteArray(step) == "entry-written")
            throw Stop{};
    });
    EXPECT_THROW(reverse(true), Stop);
    ChangeJournal::setStepHook({});
    EXPECT_EQ(snapshot(), after);
    {
        auto source = open();
        EXPECT_EQ(source->database()->journal()->nextUndo(table()).state, JournalState::Done);
    }
    // An undo stopped after its change: it is made, and the entry is undone.
    ChangeJournal::setStepHook([](const char *step) {
        if (QByteArray(step) == "change-made")
            throw Stop{};
    });
    EXPECT_THROW(reverse(true), Stop);
    ChangeJournal::setStepHook({});
    EXPECT_EQ(snapshot(), before);
    {
        auto source = open();
        const JournalEntry next = source->database()->journal()->nextRedo(table());
        EXPECT_EQ(next.state, JournalState::Undone);
        EXPECT_TRUE(next.isUndoableStructure());
    }
    reverse(false);
    EXPECT_EQ(snapshot(), after);
}

TEST_P(StructureJournalTest, AnEntryThatCannotBeWrittenStopsTheChange)
{
    const QString folder = journalFolder();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly)); // a file where the journal folder should be
    auto source = open();
    source->database()->journal()->takeNotices();
    // The blocker was set aside; another in its place keeps the folder from being made.
    ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly));
    const QByteArray before = snapshot();
    try {
        GetParam().apply(source->database()->table(table()), backup());
        FAIL() << "the structure changed without its entry";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("数据表的结构没有改动"))) << e.text().toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

const StructureCase kCases[] = {
    {"SqliteAddText", Mode::Sqlite, 0, addText},       {"SqliteAddNumber", Mode::Sqlite, 1, addNumber},
    {"SqliteReorder", Mode::Sqlite, 2, reorder},       {"ParadoxAddText", Mode::Paradox, 0, addText},
    {"ParadoxAddNumber", Mode::Paradox, 1, addNumber}, {"ParadoxReorder", Mode::Paradox, 2, reorder},
};

INSTANTIATE_TEST_SUITE_P(Changes, StructureJournalTest, ::testing::ValuesIn(kCases), caseName);

TEST(StructureEntryTest, ItsFieldsReadBackWholeAndInTheListToo)
{
    JournalEntry entry;
    entry.kind = JournalKind::Field;
    entry.time = QDateTime::fromMSecsSinceEpoch(1700000000000);
    entry.table = 1;
    entry.tableName = QStringLiteral("Monster");
    entry.summary = QStringLiteral("增加字段 Note");
    entry.structure = StructureChange::FieldAdded;
    FieldDef rowid{QStringLiteral("rowid"), FieldType::Int64, 0, QStringLiteral("INTEGER"), true};
    FieldDef name{QStringLiteral("Name"), FieldType::String, 14, QStringLiteral("TEXT(14)")};
    FieldDef note{QStringLiteral("Note"), FieldType::String, 20, QStringLiteral("TEXT(20)")};
    entry.fieldsBefore = {rowid, name};
    entry.fieldsAfter = {rowid, name, note};
    const QByteArray bytes = encodeJournalEntry(entry);
    for (bool headerOnly : {false, true}) {
        const JournalEntry read = decodeJournalEntry(bytes, headerOnly);
        EXPECT_EQ(read.structure, StructureChange::FieldAdded);
        EXPECT_TRUE(sameFieldLayout(read.fieldsBefore, entry.fieldsBefore));
        EXPECT_TRUE(sameFieldLayout(read.fieldsAfter, entry.fieldsAfter));
        EXPECT_TRUE(read.fieldsAfter[0].isRowKey);
        EXPECT_EQ(read.summary, entry.summary);
    }
    // The same entry without its fields (as entries of a conversion are written) lists, but cannot undo.
    entry.structure = StructureChange::None;
    const JournalEntry bare = decodeJournalEntry(encodeJournalEntry(entry));
    EXPECT_FALSE(bare.isUndoableStructure());
    EXPECT_TRUE(bare.fieldsAfter.isEmpty());
}

// The refusals that belong to an added field, the rules of ranges and older entries, in both modes.
class AddedFieldJournalTest : public StructureFixture, public ::testing::WithParamInterface<Mode>
{
protected:
    void SetUp() override
    {
        m_mode = GetParam();
        m_table = 0;
        setUpServer();
    }
};

TEST_P(AddedFieldJournalTest, UndoIsRefusedWhileARowHoldsAValueInTheAddedField)
{
    apply(addText);
    fillLastFieldElsewhere(1, QStringLiteral("有字"));
    const QByteArray filled = snapshot();
    try {
        reverse(true);
        FAIL() << "the undo went through";
    } catch (const Error &e) {
        // The row is named as the other refusals name rows, with what it holds.
        const QString row = mode() == Mode::Sqlite ? QStringLiteral("rowid ") : QStringLiteral("第 2 条记录");
        EXPECT_TRUE(e.text().contains(QStringLiteral("字段 Note 有值"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(row)) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("Note=有字"))) << e.text().toStdString();
    }
    EXPECT_EQ(snapshot(), filled);

    // Emptied again, the field goes.
    fillLastFieldElsewhere(1, QVariant());
    EXPECT_EQ(reverse(true).size(), 1);
    EXPECT_EQ(fieldNames().contains(QStringLiteral("Note")), false);
}

TEST_P(AddedFieldJournalTest, AStructureChangeIsUndoneOnlyByItself)
{
    const QByteArray before = snapshot();
    apply(addText);
    // A row edit after it, in the new field.
    qint64 fieldEntry = 0;
    {
        auto source = open();
        fieldEntry = source->database()->journal()->nextUndo(0).number;
        Dataset &items = source->database()->table(0);
        items.setCurrentRow(0);
        items.setText(items.requireField(QStringLiteral("Note")), QStringLiteral("备注"));
        items.post();
        items.applyUpdates();
    }
    const QByteArray edited = snapshot();
    {
        auto source = open();
        try {
            source->database()->journal()->undo(storesOf(*source), 0, fieldEntry);
            FAIL() << "the range was undone";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("不能和其他修改一起撤销")))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("请先撤销到第 %1 条").arg(fieldEntry + 1)))
                << e.text().toStdString();
        }
    }
    EXPECT_EQ(snapshot(), edited);
    // Ctrl+Z twice: the edit, then the field, each the newest entry in its turn.
    const QList<JournalEntry> first = reverse(true);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].kind, JournalKind::Table);
    const QList<JournalEntry> second = reverse(true);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].number, fieldEntry);
    EXPECT_EQ(snapshot(), before);
    // Redone in their order: the field first, then the edit in it.
    reverse(false);
    reverse(false);
    EXPECT_EQ(snapshot(), edited);
}

TEST_P(AddedFieldJournalTest, AnEntryWithoutItsFieldsIsStillRefusedAsBefore)
{
    // A table written by a conversion, as entries of that kind (and older field entries) are kept.
    {
        auto source = open();
        source->database()->journal()->recordField(0, QStringLiteral("StdItems"),
                                                   QStringLiteral("增加字段 Old"));
    }
    const QByteArray before = snapshot();
    auto source = open();
    ChangeJournal &journal = *source->database()->journal();
    const JournalEntry listed = journal.nextUndo(0);
    EXPECT_EQ(listed.summary, QStringLiteral("增加字段 Old"));
    EXPECT_FALSE(listed.isUndoableStructure());
    try {
        journal.undo(storesOf(*source), 0);
        FAIL() << "the entry was undone";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(
            QStringLiteral("改变了数据表的结构（增加字段、调整字段顺序或数据库转换），不能撤销；"
                           "改动前的备份在数据库文件夹的 Back 文件夹中")))
            << e.text().toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

// The demo folder with its SQLite database and its Paradox tables side by side.
class SharedFolderJournalTest : public StructureFixture
{
protected:
    void SetUp() override { setUpServer(); }
};

TEST_F(SharedFolderJournalTest, APendingEntryWaitsForATableOfItsOwnKind)
{
    ChangeJournal::setStepHook([](const char *step) {
        if (QByteArray(step) == "change-made")
            throw Stop{};
    });
    EXPECT_THROW(apply(addText), Stop);
    ChangeJournal::setStepHook({});
    // The Paradox tables of the same folder share the journal, but cannot tell what the SQLite table holds.
    const QString sqlite = dbFolder() + QStringLiteral("GeeM2.db");
    ASSERT_TRUE(QFile::rename(sqlite, sqlite + QStringLiteral(".away")));
    {
        auto paradox = open();
        ASSERT_EQ(paradox->location().connectionMode, 0);
        EXPECT_TRUE(paradox->database()->journal()->takeNotices().isEmpty());
        EXPECT_EQ(paradox->database()->journal()->entries(0).value(0).state, JournalState::Pending);
    }
    ASSERT_TRUE(QFile::rename(sqlite + QStringLiteral(".away"), sqlite));
    auto source = open();
    EXPECT_FALSE(source->database()->journal()->takeNotices().isEmpty());
    EXPECT_EQ(source->database()->journal()->entries(0).value(0).state, JournalState::Done);
}

INSTANTIATE_TEST_SUITE_P(Modes, AddedFieldJournalTest, ::testing::Values(Mode::Sqlite, Mode::Paradox),
                         [](const ::testing::TestParamInfo<Mode> &info) {
                             return info.param == Mode::Sqlite ? std::string("Sqlite")
                                                               : std::string("Paradox");
                         });

} // namespace
} // namespace vellora
