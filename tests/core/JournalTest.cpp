// The change journal: every kind of change undone to the very rows before and redone to the rows after,
// in SQLite and Paradox; undo refused after another program's change; crashes between the steps; damage.
#include "common/Error.h"
#include "database/Database.h"
#include "database/TableDescriptor.h"
#include "dataset/Dataset.h"
#include "demo/DemoServer.h"
#include "interchange/Import.h"
#include "interchange/SourceOpener.h"
#include "journal/ChangeJournal.h"
#include "journal/JournalPacked.h"
#include "store/ParadoxBlocks.h"
#include "support/RawDatabase.h"
#include "table/ColumnFill.h"
#include "table/ItemRenumbering.h"
#include "table/RowPaste.h"
#include "table/RowText.h"

#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vellora {
namespace {

// Thrown out of the step hook to play a crash. It derives from nothing, so handlers for Error or
// std::exception let it pass up to the test.
struct Stop
{};

enum class Mode
{
    Sqlite,
    Paradox
};

// Every test runs once for each mode on a demo server of its own in a temporary folder. Tests open
// and drop sources as they go, so that a later source has to learn the history from the files and
// not from memory.
class JournalTest : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        createDemoServer(m_dir.path());
        // The demo server holds the SQLite file and the Paradox tables side by side. Taking the
        // SQLite file away before the first open() leaves the Paradox tables as the database to be
        // found.
        if (GetParam() == Mode::Paradox)
            QFile::remove(dbFolder() + QStringLiteral("GeeM2.db"));
    }
    // The hook is static and outlives the fixture. Clearing it here covers a test that left early
    // with its hook still set, which would otherwise throw Stop in the next test.
    void TearDown() override { ChangeJournal::setStepHook({}); }

    QString dbFolder() const { return m_dir.path() + QStringLiteral("/Mud2/DB/"); }
    // Each database of the folder keeps its own history.
    QString journalFolder() const
    {
        // The Paradox tables use the journal named for the folder, while the SQLite journal
        // carries the file's name, as in Journal-GeeM2.db.
        return GetParam() == Mode::Paradox ? journalFolderOf(dbFolder())
                                           : journalFolderOfFile(dbFolder(), QStringLiteral("GeeM2.db"));
    }
    // On the heap, so that a test can end a source's life at a chosen point or swap in a fresh one
    // under the same variable.
    std::unique_ptr<OpenedSource> open() { return std::make_unique<OpenedSource>(m_dir.path()); }

    // Every row of the three tables as stored: SQLite rows with their rowids, Paradox records' bytes.
    QByteArray snapshot()
    {
        QByteArray all;
        if (GetParam() == Mode::Sqlite) {
            // Reads the file beside the Dataset layer, so the comparison does not depend on the
            // code under test. The rowids are part of the text, so a row put back under another
            // rowid counts as a difference.
            test::RawDatabase raw(dbFolder() + QStringLiteral("GeeM2.db"));
            for (const char *table : {"StdItems", "Monster", "Magic"})
                all +=
                    raw.rows(
                           QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(QLatin1String(table)))
                        .join(u'\n')
                        .toUtf8();
            return all;
        }
        for (const char *table : {"StdItems.DB", "Monster.DB", "Magic.DB"}) {
            QFile file(dbFolder() + QLatin1String(table));
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns one.
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // Just the record bytes go into the snapshot, in the order of recordPositions. Header
            // bytes and unused block space may differ between two snapshots that compare equal.
            const ParadoxImage image = readParadoxImage(file.readAll(), file.fileName());
            for (int i = 0; i < image.recordPositions.size(); ++i)
                all += QByteArray(image.record(i), image.header.recordSize);
            // Marks where a table ends, so that a record cannot pass from the end of one table to
            // the start of the next unnoticed.
            all += '|';
        }
        return all;
    }

    // The journal asks this function for the store of the table an entry belongs to. It holds the
    // source by reference, so the result must not outlive the source.
    ChangeJournal::StoreOf storesOf(OpenedSource &source)
    {
        return [&source](int table) { return source.database()->table(table).store(); };
    }

    QTemporaryDir m_dir;
};

// The second member is true for table 0 alone, the items; 1 is the monsters and 2 the magic table.
PasteTarget targetOf(OpenedSource &source, int table)
{
    return {source.location().connectionMode, table == 0};
}

// One change as a user would make it. The table index picks the Dataset handed to apply and is
// compared later with the table of the undone entry.
struct Change
{
    const char *name;
    int table;
    std::function<void(OpenedSource &, Dataset &)> apply;
};

// Built once on first use. The tables carry over from one change to the next within a test, so
// each one starts from the rows the previous one left.
const QList<Change> &changes()
{
    static const QList<Change> list = {
        {"cell edit", 0,
         [](OpenedSource &, Dataset &table) {
             // The order matters: choose the row, set the text, post the row, then applyUpdates,
             // after which the journal holds the entry.
             table.setCurrentRow(2);
             table.setText(table.requireField(QStringLiteral("Name")), QStringLiteral("改过的名字"));
             table.post();
             table.applyUpdates();
         }},
        {"paste", 1,
         [](OpenedSource &source, Dataset &table) {
             // The text is taken before the paste, while rows 0 and 1 are still where the indexes
             // say. The pasted rows are therefore copies of two that exist already.
             const QString text = rowText(table, 0) + u'\n' + rowText(table, 1);
             table.setCurrentRow(1);
             pasteRows(table, text, PastePlace::BeforeCurrent, targetOf(source, 1));
         }},
        {"fill", 0,
         [](OpenedSource &, Dataset &table) {
             // iota turns the list into 0, 1, 2 and so on up to the last row, so the fill names
             // every record.
             QList<int> rows(table.recordCount());
             std::iota(rows.begin(), rows.end(), 0);
             fillColumn(table, table.requireField(QStringLiteral("Price")), rows, 1000, 7);
         }},
        {"renumber", 0,
         [](OpenedSource &, Dataset &table) {
             // A row taken out leaves a gap in the item numbers for the renumbering to close.
             table.deleteRows({1});
             // Applied before the renumbering, so the deletion is a change of its own and this
             // case can leave more than one entry.
             table.applyUpdates();
             EXPECT_GT(renumberItems(table).changed, 0);
         }},
        {"import with clearing", 1,
         [](OpenedSource &, Dataset &table) {
             // Runs from the last row down to row 1: a table of n rows gives n - 1 lines in
             // reverse order. Clearing and importing therefore cannot end with the rows it began
             // with.
             QStringList lines;
             for (int row = table.recordCount() - 1; row >= 1; --row)
                 lines.append(rowText(table, row));
             ImportOptions options;
             options.table = 1;
             options.clearFirst = true;
             importLines(table, lines, options);
         }},
        {"delete rows", 2,
         [](OpenedSource &, Dataset &table) {
             // Rows that are not all neighbours, so the undo has to put them back in separate
             // places.
             table.deleteRows({0, 2, 3});
             table.applyUpdates();
         }},
    };
    return list;
}

// Each round makes a change, undoes it and redoes it, with a newly opened source for each part. A
// round ends with the change in force, which is why all entries are Done at the end.
TEST_P(JournalTest, EveryChangeUndoesToTheRowsBeforeAndRedoesToTheRowsAfter)
{
    for (const Change &change : changes()) {
        SCOPED_TRACE(change.name);
        const QByteArray before = snapshot();
        qint64 first = 0;
        qsizetype made = 0;
        {
            auto source = open();
            ChangeJournal &journal = *source->database()->journal();
            // The journal keeps the entries of earlier rounds, so those of this change are counted
            // as the growth of the list.
            const qsizetype earlier = journal.entries().size();
            change.apply(*source, source->database()->table(change.table));
            const QList<JournalEntry> entries = journal.entries();
            made = entries.size() - earlier;
            ASSERT_GE(made, 1);
            // The list is newest first, so the oldest new entry stands at made - 1. With 5 entries
            // before and 7 now, made is 2 and entries[1] is where the change began.
            first = entries[made - 1].number;
        }
        const QByteArray after = snapshot();
        // Without this, a change that did nothing would pass the undo and redo comparisons.
        ASSERT_NE(before, after);
        {
            auto source = open();
            // Given a number, undo goes from the newest entry back to that one, which takes back
            // all entries of the change in one call.
            const QList<JournalEntry> undone =
                source->database()->journal()->undo(storesOf(*source), kJournalAllTables, first);
            ASSERT_EQ(undone.size(), made);
            EXPECT_EQ(undone.first().table, change.table);
        }
        EXPECT_EQ(snapshot(), before);
        // Redo is called once for each entry, every time on a new source, so the undone state has
        // to be found on disk.
        for (qsizetype i = 0; i < made; ++i) {
            auto source = open();
            source->database()->journal()->redo(storesOf(*source));
        }
        EXPECT_EQ(snapshot(), after);
    }
    // Every change is listed, newest first, none undone.
    auto source = open();
    const QList<JournalEntry> entries = source->database()->journal()->entries();
    // At least, not equal, because one change may be recorded as several entries.
    ASSERT_GE(entries.size(), changes().size());
    EXPECT_GT(entries.first().number, entries.last().number);
    for (const JournalEntry &entry : entries)
        EXPECT_EQ(entry.state, JournalState::Done);
}

TEST_P(JournalTest, UndoToAnEntryTakesBackEveryLaterOneAndTheWindowNoteIsItsSummary)
{
    const QByteArray before = snapshot();
    auto source = open();
    Dataset &items = source->database()->table(0);
    for (int i = 0; i < 3; ++i) {
        // Lives to the end of the loop body, so it is still in force when applyUpdates records the
        // change. Its text becomes the summary; no origin is given, and the entry reads 窗口.
        const JournalNote note(QStringLiteral("改价 %1").arg(i));
        items.setCurrentRow(i);
        items.setText(items.requireField(QStringLiteral("Price")), QString::number(4321 + i));
        items.post();
        items.applyUpdates();
    }
    ChangeJournal &journal = *source->database()->journal();
    // The 0 limits the list to entries of the item table.
    const QList<JournalEntry> entries = journal.entries(0);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.first().summary, QStringLiteral("改价 2"));
    EXPECT_EQ(entries.first().origin, QStringLiteral("窗口"));
    // entries.last() is the oldest of the three, so undoing down to its number takes back all of
    // them.
    const QList<JournalEntry> undone = journal.undo(storesOf(*source), 0, entries.last().number);
    EXPECT_EQ(undone.size(), 3);
    EXPECT_EQ(snapshot(), before);
}

// The fill is recorded, one filled row is then altered without a record, and the undo has to
// refuse as a whole. The snapshot taken after the outside change shows that not even the untouched
// rows were written back.
TEST_P(JournalTest, UndoIsRefusedAndWritesNothingWhenAnotherProgramChangedARow)
{
    // The filled field or another one of a filled row; seen by a window opened afresh, or by the window
    // that made the fill and still holds the table as it left it.
    struct Case
    {
        const char *field;
        bool reopened;
    };
    const QList<Case> cases = {{"Price", true}, {"Price", false}, {"Name", true}, {"Name", false}};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.field) + (c.reopened ? " reopened" : " still open"));
        auto source = open();
        {
            // Each case fills other values, so that every row changes again.
            Dataset &items = source->database()->table(0);
            QList<int> rows(items.recordCount());
            std::iota(rows.begin(), rows.end(), 0);
            fillColumn(items, items.requireField(QStringLiteral("Price")), rows, 10 + 1000 * i, 1);
        }
        // Another program changes one of the rows the fill wrote, around the journal.
        {
            // A second source on the same folder while the first is still open, so the first one's
            // Dataset does not learn of the change.
            auto other = std::make_unique<OpenedSource>(m_dir.path());
            Dataset &raw = other->database()->table(0);
            // A change set made by hand: changed holds the single new cell under the row's key,
            // and original the full row as this second source reads it, with the fill already in
            // it.
            ChangeSet change;
            const int field = raw.requireField(QLatin1String(c.field));
            change.changed[raw.rowKey(3)][field] =
                field == raw.requireField(QStringLiteral("Price")) ? QVariant(qlonglong(99999))
                                                                   : QVariant(QStringLiteral("别人改的 %1").arg(i));
            change.original[raw.rowKey(3)] = raw.rowValues(3);
            // unjournaled reaches the store beneath the journal, so the fill remains the newest
            // entry and is the one that undo picks.
            unjournaled(raw.store())->applyChanges(change);
        }
        const QByteArray changed = snapshot();
        // The new source is opened before the old one is released, since the right side of the
        // assignment runs first.
        if (c.reopened)
            source = open();
        try {
            source->database()->journal()->undo(storesOf(*source));
            FAIL() << "undo went through";
        } catch (const Error &e) {
            // Paradox messages count records from 1, so row index 3 is named as record 4.
            EXPECT_TRUE(e.text().contains(GetParam() == Mode::Sqlite ? QStringLiteral("rowid")
                                                                     : QStringLiteral("第 4 条记录")))
                << e.text().toStdString();
            // The text after the number matters: the bracket in rowid 1（ keeps rowid 10 or 12 from
            // matching, as the words after 1 do for Paradox.
            EXPECT_FALSE(e.text().contains(GetParam() == Mode::Sqlite ? QStringLiteral("rowid 1（")
                                                                      : QStringLiteral("第 1 条记录")))
                << "only the row changed since is named: " << e.text().toStdString();
        }
        EXPECT_EQ(snapshot(), changed);
        EXPECT_EQ(source->database()->journal()->entries().first().state, JournalState::Done);
        // Empties the history but leaves the table as it stands, so the next case starts with its
        // own fill as the single entry.
        source->database()->journal()->clear();
    }
}

TEST_P(JournalTest, AFillUndoneAndRedoneInTheSameWindowKeepsTheTableByteForByte)
{
    const QByteArray before = snapshot();
    auto source = open();
    Dataset &items = source->database()->table(0);
    QList<int> rows(items.recordCount());
    std::iota(rows.begin(), rows.end(), 0);
    fillColumn(items, items.requireField(QStringLiteral("Price")), rows, 500, 3);
    const QByteArray after = snapshot();
    ChangeJournal &journal = *source->database()->journal();
    // Twice over, without the window reading the table again in between.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The window's Dataset is not reloaded between these calls, so undo and redo must work
        // from what the journal and the table hold.
        journal.undo(storesOf(*source), 0);
        EXPECT_EQ(snapshot(), before);
        journal.redo(storesOf(*source), 0);
        EXPECT_EQ(snapshot(), after);
    }
    // A Paradox entry keeps each filled record's fingerprint as the table holds it, for the next undo.
    const JournalEntry last = journal.entries(0).first();
    // File names carry the entry number padded to six digits: entry 7 is 000007.state.
    QFile state(journalFolder() + QStringLiteral("/%1.state").arg(last.number, 6, 10, QLatin1Char('0')));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const JournalStatus status = decodeJournalStatus(state.readAll());
    EXPECT_EQ(status.state, JournalState::Done);
    // One fingerprint for each row of a Paradox entry. SQLite entries are expected to keep none.
    EXPECT_EQ(status.fingerprints.size(), GetParam() == Mode::Paradox ? journal.entry(last.number).rows.size() : 0);
}

// The hook stops a deletion either after the entry is written or after the table is changed. The
// next open has to find out which it was from the table, tell the user in one notice and leave no
// entry pending.
TEST_P(JournalTest, ACrashBetweenTheStepsIsResolvedByWhatTheTableHolds)
{
    for (const char *stopAt : {"entry-written", "change-made"}) {
        SCOPED_TRACE(stopAt);
        const QByteArray before = snapshot();
        {
            // Leaving this block destroys the source, so the open() below has just the files to go
            // by.
            auto source = open();
            Dataset &monsters = source->database()->table(1);
            ChangeJournal::setStepHook([&](const char *step) {
                if (QLatin1String(step) == QLatin1String(stopAt))
                    throw Stop{};
            });
            try {
                monsters.deleteRows({1});
                monsters.applyUpdates();
                // ADD_FAILURE records the failure and goes on, so the hook below is still cleared;
                // FAIL would return at once.
                ADD_FAILURE() << "the hook did not stop";
            } catch (const Stop &) {
            }
            // Must come before the next open and the undo and redo further down, which would
            // otherwise run into the same hook.
            ChangeJournal::setStepHook({});
        }
        const bool made = QLatin1String(stopAt) == QLatin1String("change-made");
        // Both sides are truth values. Stopped at entry-written, made is false and the table must
        // equal before; stopped at change-made, it must differ.
        EXPECT_EQ(snapshot() == before, !made);
        auto source = open();
        ChangeJournal &journal = *source->database()->journal();
        const QStringList notices = journal.takeNotices();
        ASSERT_EQ(notices.size(), 1);
        // 已经写入 says that the change reached the table, 没有写入 that it did not.
        EXPECT_TRUE(notices.first().contains(made ? QStringLiteral("已经写入") : QStringLiteral("没有写入")));
        const QList<JournalEntry> entries = journal.entries(1);
        if (made) {
            ASSERT_FALSE(entries.isEmpty());
            EXPECT_EQ(entries.first().state, JournalState::Done);
            // An entry completed on reopening has to work like any other, so it is undone and
            // redone here.
            journal.undo(storesOf(*source), 1);
            EXPECT_EQ(snapshot(), before);
            journal.redo(storesOf(*source), 1);
        } else {
            EXPECT_TRUE(entries.isEmpty() || entries.first().state == JournalState::Done);
        }
    }
}

// The change is first recorded in full, then its undo is stopped at one of the two steps.
// Reopening decides between Undone and Done by the table's contents, and the matching next action,
// redo or undo, must then work.
TEST_P(JournalTest, AnUndoStoppedHalfwayIsResolvedToo)
{
    // A row deleted, and rows changed where they stand (whose undo reads the entry straight into the
    // change); stopped before the undo's change, or after it.
    struct Case
    {
        const char *name;
        int table;
        std::function<void(Dataset &)> change;
    };
    const QList<Case> cases = {
        {"delete", 2,
         [](Dataset &skills) {
             skills.deleteRows({0});
             skills.applyUpdates();
         }},
        {"fill", 0,
         [](Dataset &items) {
             QList<int> rows(items.recordCount());
             std::iota(rows.begin(), rows.end(), 0);
             fillColumn(items, items.requireField(QStringLiteral("Price")), rows, 3000, 2);
         }},
    };
    for (const Case &c : cases) {
        for (const char *stopAt : {"entry-written", "change-made"}) {
            SCOPED_TRACE(std::string(c.name) + " " + stopAt);
            const QByteArray before = snapshot();
            {
                auto source = open();
                c.change(source->database()->table(c.table));
            }
            const QByteArray after = snapshot();
            {
                // Opened before the hook is set, so it is the undo that stops and not the opening.
                auto source = open();
                ChangeJournal::setStepHook([&](const char *step) {
                    if (QLatin1String(step) == QLatin1String(stopAt))
                        throw Stop{};
                });
                EXPECT_THROW(source->database()->journal()->undo(storesOf(*source)), Stop);
                ChangeJournal::setStepHook({});
            }
            const bool made = QLatin1String(stopAt) == QLatin1String("change-made");
            // Once the undo's change is made the rows are those before the change; until then they
            // are still those after it.
            EXPECT_EQ(snapshot(), made ? before : after);
            auto source = open();
            ChangeJournal &journal = *source->database()->journal();
            EXPECT_EQ(journal.entries().first().state, made ? JournalState::Undone : JournalState::Done);
            if (made) {
                journal.redo(storesOf(*source));
                EXPECT_EQ(snapshot(), after);
            } else {
                journal.undo(storesOf(*source));
                EXPECT_EQ(snapshot(), before);
            }
            // Drops this round's history. The table itself may keep the change, which is why
            // before is taken anew in each round.
            journal.clear();
        }
    }
}

TEST_P(JournalTest, ADamagedJournalIsSetAsideAndTheDatabaseStillOpens)
{
    {
        // The block closes the source before the state file is overwritten, so nothing held in
        // memory can stand in for the damaged file.
        auto source = open();
        Dataset &items = source->database()->table(0);
        items.setCurrentRow(0);
        items.setText(items.requireField(QStringLiteral("Price")), QStringLiteral("77"));
        items.post();
        items.applyUpdates();
    }
    const QString folder = journalFolder();
    const QStringList states = QDir(folder).entryList({QStringLiteral("*.state")});
    // A single edit leaves a single state file, so the one damaged below belongs to that entry.
    ASSERT_EQ(states.size(), 1);
    QFile state(QDir(folder).filePath(states.first()));
    // Opening with WriteOnly truncates the file, so garbage is all that it holds afterwards.
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("garbage");
    state.close();

    auto source = open();
    // Damage to the journal must not keep the tables from opening; it is reported in a notice and
    // the history starts empty.
    EXPECT_TRUE(source->database()->table(0).isOpen());
    ChangeJournal &journal = *source->database()->journal();
    const QStringList notices = journal.takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("已移到")));
    EXPECT_TRUE(journal.entries().isEmpty());
    // Recording starts afresh.
    Dataset &items = source->database()->table(0);
    items.setCurrentRow(1);
    items.setText(items.requireField(QStringLiteral("Price")), QStringLiteral("78"));
    items.post();
    items.applyUpdates();
    EXPECT_EQ(journal.entries().size(), 1);
}

TEST_P(JournalTest, AnEntryThatCannotBeWrittenStopsTheChange)
{
    const QString folder = journalFolder();
    // Creates the parent folder alone, so that the name of the journal folder itself is free for
    // the blocking file.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder); // a file where the journal folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto source = open();
    source->database()->journal()->takeNotices();
    // The blocker was set aside; put another in its place so that the folder cannot be made.
    ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly));
    const QByteArray before = snapshot();
    Dataset &items = source->database()->table(0);
    items.setCurrentRow(0);
    items.setText(items.requireField(QStringLiteral("Price")), QStringLiteral("55"));
    // Both calls are inside the try, so the Error may come from either of them.
    try {
        items.post();
        items.applyUpdates();
        FAIL() << "the change went through without its entry";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("修改没有写入"))) << e.text().toStdString();
    }
    // The entry is written ahead of the change, so a failed entry leaves the table as it was.
    EXPECT_EQ(snapshot(), before);
}

TEST_P(JournalTest, DropFileSaveUndoesToTheBytesBefore)
{
    const QString path = m_dir.path() + QStringLiteral("/Mir200/Envir/MonItems/灰背狼.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Given as raw bytes and compared as a QByteArray, because the journal has to bring back a
    // drop file's bytes and not a re-encoded text.
    const QByteArray written = QByteArray("1/10 \xc4\xbe\xbd\xa3\r\n");
    auto source = open();
    ChangeJournal &journal = *source->database()->journal();
    // The callback does the writing itself, which lets the journal see the file on both sides of
    // it. The ASSERT inside returns from the callback, not from the test.
    journal.recordFile(path, QStringLiteral("保存爆率文件 灰背狼.txt"), [&] {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(written);
    });
    const QList<JournalEntry> files = journal.entries(kJournalFiles);
    ASSERT_EQ(files.size(), 1);
    journal.undo(storesOf(*source), kJournalFiles);
    // The same QFile is opened and closed for each look, so every read starts at the beginning and
    // sees what is on disk then.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    journal.redo(storesOf(*source), kJournalFiles);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
    file.close();
    // Changed by hand since: refused, nothing written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("by hand");
    file.close();
    EXPECT_THROW(journal.undo(storesOf(*source), kJournalFiles), Error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("by hand"));
}

TEST_P(JournalTest, TheOldestEntriesGoBeyondTheCount)
{
    auto source = open();
    ChangeJournal &journal = *source->database()->journal();
    // The first limit is a number of entries, the second a number of bytes. 500 MiB is far above
    // these small edits, so the count alone decides.
    journal.setLimits({3, 500LL * 1024 * 1024});
    Dataset &items = source->database()->table(0);
    for (int i = 0; i < 5; ++i) {
        items.setCurrentRow(0);
        items.setText(items.requireField(QStringLiteral("Price")), QString::number(100 + i));
        items.post();
        items.applyUpdates();
    }
    const QList<JournalEntry> entries = journal.entries();
    ASSERT_EQ(entries.size(), 3);
    // Numbers are not given out again when old entries go: if the newest is 5, the three kept are
    // 5, 4 and 3.
    EXPECT_EQ(entries.last().number, entries.first().number - 2);
    journal.clear();
    EXPECT_TRUE(journal.entries().isEmpty());
}

TEST_P(JournalTest, TheOldestEntriesGoBeyondTheBytesAndOnlyANewChangeOfTheTableDropsItsRedo)
{
    auto source = open();
    ChangeJournal &journal = *source->database()->journal();
    const auto edit = [&](int table, int row, const QString &field, const QString &text) {
        Dataset &dataset = source->database()->table(table);
        dataset.setCurrentRow(row);
        dataset.setText(dataset.requireField(field), text);
        dataset.post();
        dataset.applyUpdates();
    };
    edit(0, 0, QStringLiteral("Price"), QStringLiteral("100"));
    // Room for two entries of this size and a half: the third from the newest goes.
    const qint64 one = journal.totalBytes();
    journal.setLimits({200, one * 2 + one / 2});
    // Prices 101 to 104 have three digits like the first, which keeps the entries close to the
    // measured size. If one takes 400 bytes the limit is 1000: two fit with 800, and a third would
    // make 1200.
    for (int i = 1; i < 5; ++i)
        edit(0, 0, QStringLiteral("Price"), QString::number(100 + i));
    const QList<JournalEntry> entries = journal.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.last().number, entries.first().number - 1);
    EXPECT_LE(journal.totalBytes(), one * 2 + one / 2);

    // Raised again so that an entry lost from here on is lost to the redo rule and not to the byte
    // limit.
    journal.setLimits({200, 500LL * 1024 * 1024});
    const qint64 undone = journal.undo(storesOf(*source), 0).first().number;
    ASSERT_EQ(journal.nextRedo(0).number, undone);
    edit(1, 0, QStringLiteral("Name"), QStringLiteral("别的表"));
    EXPECT_EQ(journal.nextRedo(0).number, undone) << "a change of another table keeps the redo";
    edit(0, 1, QStringLiteral("Price"), QStringLiteral("7"));
    // A number of 0 means that there is nothing to redo. The undone entry is gone from the journal
    // as well, so asking for it throws.
    EXPECT_EQ(journal.nextRedo(0).number, 0) << "a new change of the table drops its redo";
    EXPECT_THROW(journal.entry(undone), Error);
}

// Names the instances by mode, so a failure reads as Modes/JournalTest.Name/Sqlite or Paradox
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Modes, JournalTest, ::testing::Values(Mode::Sqlite, Mode::Paradox),
                         [](const auto &info) { return info.param == Mode::Sqlite ? "Sqlite" : "Paradox"; });

// One row carries each of the four declared field types plus a null in a text field, then the
// encoded bytes are damaged near the start, in the middle and near the end, and finally cut short.
TEST(JournalEntryTest, EncodesEveryValueTypeAndRefusesDamage)
{
    JournalEntry entry;
    entry.number = 7;
    entry.time = QDateTime::fromMSecsSinceEpoch(1700000000000);
    entry.table = 1;
    entry.tableName = QStringLiteral("Monster");
    entry.origin = QStringLiteral("命令行 set");
    entry.summary = QStringLiteral("粘贴 3 行");
    entry.fieldNames = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    entry.fieldTypes = {FieldType::Int64, FieldType::String, FieldType::Float, FieldType::Bool};
    JournalRow row;
    row.hasBefore = row.hasAfter = true;
    row.beforeLoc = 5;
    row.afterLoc = 6;
    row.before = {QVariant(qlonglong(-3)), QVariant(QStringLiteral("木剑")), QVariant(1.5), QVariant(true)};
    row.after = {QVariant(qlonglong(-3)), QVariant(), QVariant(2.25), QVariant(false)};
    entry.rows.append(row);
    const QByteArray bytes = encodeJournalEntry(entry);
    const JournalEntry back = decodeJournalEntry(bytes);
    EXPECT_EQ(back.summary, entry.summary);
    ASSERT_EQ(back.rows.size(), 1);
    EXPECT_EQ(back.rows[0].before, row.before);
    EXPECT_EQ(back.rows[0].after[0], row.after[0]);
    // The null must come back as a null, not as an empty string.
    EXPECT_TRUE(back.rows[0].after[1].isNull());
    EXPECT_EQ(back.rows[0].after[2], row.after[2]);
    EXPECT_EQ(back.rows[0].after[3], row.after[3]);
    for (const qsizetype at : {qsizetype(10), bytes.size() / 2, bytes.size() - 2}) {
        QByteArray damaged = bytes;
        // XOR with a value other than zero changes the byte whatever it held, so each round
        // damages the data for certain.
        damaged[at] = char(damaged[at] ^ 0x5a);
        EXPECT_THROW(decodeJournalEntry(damaged), Error) << at;
    }
    EXPECT_THROW(decodeJournalEntry(bytes.left(bytes.size() - 5)), Error);
}

TEST(JournalEntryTest, AStatusKeepsFingerprintsAndBytesWhateverTheirLastByte)
{
    // Bytes that end with a high bit right before the checksum (a GBK text without a line end, a
    // fingerprint) must not be taken for part of it.
    JournalStatus fileStatus;
    fileStatus.state = JournalState::Done;
    fileStatus.filesAfter.append({true, QByteArray("1/10 \xc4\xbe\xbd\xa3"), false});
    JournalStatus tableStatus;
    tableStatus.state = JournalState::Undone;
    tableStatus.locators.append({0, {4, 4}});
    // Values that need all 64 bits: every bit set, and the top bit alone, as 0x80 shifted by 56 is
    // 0x8000000000000000.
    tableStatus.fingerprints = {0x0123456789abcdefULL, 0xffffffffffffffffULL, 0x80ULL << 56};
    JournalStatus both = fileStatus;
    both.fingerprints = {0xfedcba9876543210ULL};
    for (const JournalStatus &status : {fileStatus, tableStatus, both}) {
        const QByteArray bytes = encodeJournalStatus(status);
        const JournalStatus back = decodeJournalStatus(bytes);
        EXPECT_EQ(back.state, status.state);
        EXPECT_EQ(back.locators, status.locators);
        EXPECT_EQ(back.fingerprints, status.fingerprints);
        ASSERT_EQ(back.filesAfter.size(), status.filesAfter.size());
        for (qsizetype i = 0; i < status.filesAfter.size(); ++i)
            EXPECT_EQ(back.filesAfter[i].bytes, status.filesAfter[i].bytes);
        // Tries every third byte from offset 4 on, 4, 7, 10 and so forth; the first four bytes are
        // left alone.
        for (qsizetype at = 4; at < bytes.size(); at += 3) {
            QByteArray damaged = bytes;
            damaged[at] = char(damaged[at] ^ 0x21);
            EXPECT_THROW(decodeJournalStatus(damaged), Error) << at;
        }
    }
}

// Checks the short way from an entry to the cells to write, for undo and redo and for both forms
// in which the old values can be kept. It applies to entries whose rows all exist before and after
// the change.
TEST(JournalEntryTest, RowsChangedInPlaceReadAsTheCellsToWriteBack)
{
    JournalEntry entry;
    entry.table = 0;
    entry.keyField = 0;
    entry.fieldNames = {QStringLiteral("rowid"), QStringLiteral("Name"), QStringLiteral("Price"),
                        QStringLiteral("Weight")};
    entry.fieldTypes = {FieldType::Int64, FieldType::String, FieldType::Int64, FieldType::Int64};
    JournalRow filled;
    filled.hasBefore = filled.hasAfter = true;
    filled.beforeLoc = filled.afterLoc = 9;
    filled.before = {QVariant(qlonglong(9)), QVariant(QStringLiteral("木剑")), QVariant(qlonglong(10)),
                     QVariant(qlonglong(3))};
    // The price written anew, the weight written as it was: only the price differs.
    filled.written = {{2, QVariant(qlonglong(200))}, {3, QVariant(qlonglong(3))}};
    entry.rows.append(filled);
    // The row as it stands after the fill, with price 200 in place of 10, to compare with what the
    // undo expects to find.
    RowValues after = filled.before;
    after[2] = QVariant(qlonglong(200));

    // The values before as tagged values, or as the packed row a change keeps (with an int, as the
    // dataset packs some numbers).
    RowValues kept = filled.before;
    kept[3] = QVariant(int(3));
    for (const bool packed : {false, true}) {
        const QByteArray bytes = packed ? encodeJournalEntry(entry, {PackedRows::pack(kept)})
                                        : encodeJournalEntry(entry);
        struct Case
        {
            bool toBefore;
            QVariant written;
            RowValues from;
        };
        // Undo writes the price 10 back and starts from the row with 200; redo writes 200 and
        // starts from the row with 10.
        for (const Case &c : {Case{true, filled.before[2], after}, Case{false, after[2], filled.before}}) {
            SCOPED_TRACE(std::string(packed ? "packed " : "tagged ") + (c.toBefore ? "undo" : "redo"));
            QVector<JournalInPlaceRow> rows;
            ASSERT_TRUE(decodeJournalInPlace(bytes, c.toBefore, true, rows));
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].beforeLoc, 9);
            EXPECT_EQ(rows[0].afterLoc, 9);
            // Field 3 was written with the 3 it already held, so it yields no cell.
            EXPECT_EQ(rows[0].cells.keys(), QList<int>{2});
            EXPECT_EQ(rows[0].cells.value(2), c.written);
            RowValues from;
            PackedRows::unpack(rows[0].packedFrom, from);
            ASSERT_EQ(from.size(), c.from.size());
            for (int f = 0; f < from.size(); ++f)
                EXPECT_TRUE(sameStoredValue(from[f], c.from[f])) << f;
        }
    }

    // A row inserted or deleted is no change in place.
    JournalRow added;
    added.hasAfter = true;
    added.after = after;
    entry.rows.append(added);
    QVector<JournalInPlaceRow> rows;
    // The added row makes the whole entry unfit: the call returns false and leaves rows empty,
    // although the first row alone would have passed.
    EXPECT_FALSE(decodeJournalInPlace(encodeJournalEntry(entry), true, false, rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST(JournalEntryTest, RowsKeptPackedReadBackAsTheEntrysOwnValues)
{
    JournalEntry entry;
    entry.table = 2;
    entry.positional = true;
    for (int f = 0; f < 8; ++f) {
        entry.fieldNames.append(QStringLiteral("f%1").arg(f));
        // With no declared type to lean on, the values' own types have to come through the packed
        // form.
        entry.fieldTypes.append(FieldType::Unknown);
    }
    // Covers a negative int, a number beyond 32 bits (1 shifted by 40 is 1099511627776), a null
    // text, a null value and a leap day.
    const RowValues kept = {QVariant(int(-7)),          QVariant(qlonglong(1) << 40), QVariant(2.5),
                            QVariant(true),             QVariant(QStringLiteral("屠龙")), QVariant(QString()),
                            QVariant(),                 QVariant(QDate(2024, 2, 29))};
    // What an entry of tagged values reads back: integers as qlonglong, a null text as a null value.
    const RowValues expected = {QVariant(qlonglong(-7)), QVariant(qlonglong(1) << 40), QVariant(2.5),
                                QVariant(true),           QVariant(QStringLiteral("屠龙")), QVariant(),
                                QVariant(),               QVariant(QDate(2024, 2, 29))};
    JournalRow changed;
    changed.hasBefore = changed.hasAfter = true;
    changed.beforeLoc = changed.afterLoc = 4;
    changed.written = {{4, QVariant(QStringLiteral("倚天"))}};
    JournalRow deleted;
    deleted.hasBefore = true;
    deleted.beforeLoc = 5;
    entry.rows = {changed, deleted};
    // One packed row for each entry row, in the same order. The rows' own before lists are empty,
    // so the decoded values can come from nowhere else.
    const QByteArray bytes = encodeJournalEntry(entry, {PackedRows::pack(kept), PackedRows::pack(kept)});
    const JournalEntry back = decodeJournalEntry(bytes);
    ASSERT_EQ(back.rows.size(), 2);
    for (const JournalRow &row : back.rows) {
        ASSERT_EQ(row.before.size(), expected.size());
        for (int f = 0; f < expected.size(); ++f) {
            // The type is checked by itself because QVariant compares an int and a qlonglong of
            // the same value as equal.
            EXPECT_EQ(row.before[f].typeId(), expected[f].typeId()) << f;
            EXPECT_EQ(row.before[f], expected[f]) << f;
        }
    }
    // The changed row's after values are the old ones with field 4 replaced; the entry stored no
    // complete second row.
    RowValues after = expected;
    after[4] = QVariant(QStringLiteral("倚天"));
    EXPECT_EQ(back.rows[0].after, after);
    EXPECT_FALSE(back.rows[1].hasAfter);
    for (const qsizetype at : {qsizetype(40), bytes.size() / 2, bytes.size() - 3}) {
        QByteArray damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x44);
        EXPECT_THROW(decodeJournalEntry(damaged), Error) << at;
    }
}

} // namespace

namespace {

// One database of the demo folder, by mode: the SQLite file or the Paradox tables beside it.
struct OpenDatabase
{
    // The tests below pass mode 0 for the Paradox tables and 2 for the SQLite file. The settings
    // are the same for both, so the mode alone tells them apart.
    OpenDatabase(int mode, const QString &dbFolder)
    {
        AppSettings settings;
        settings.itemTable = QStringLiteral("StdItems");
        settings.monsterTable = QStringLiteral("Monster");
        settings.magicTable = QStringLiteral("Magic");
        settings.sqliteDbName = QStringLiteral("GeeM2.db");
        database.open(mode, dbFolder, settings, descriptor);
    }
    void setPrice(int row, int price)
    {
        Dataset &items = database.table(0);
        items.setCurrentRow(row);
        items.setValue(QStringLiteral("Price"), price);
        items.post();
        items.applyUpdates(LockWait::Patient);
    }
    // The returned function refers to this object and must not be used after it is gone.
    ChangeJournal::StoreOf stores()
    {
        return [this](int table) { return database.table(table).store(); };
    }
    // Reads what the Dataset holds in memory, so the tests reload the table after an undo before
    // they ask for a price.
    QString price(int row) const
    {
        const Dataset &items = database.table(0);
        return items.text(row, items.fieldIndex(QStringLiteral("Price")));
    }
    // Declared before the database because members are destroyed in reverse order: the database
    // goes first, then the descriptor it was opened with.
    TableDescriptor descriptor;
    Database database;
};

} // namespace

TEST(OneHistoryPerDatabaseTest, TheSqliteDatabaseAndTheParadoxTablesOfOneFolderKeepTheirOwnHistories)
{
    QTemporaryDir dir;
    createDemoServer(dir.path());
    const QString dbFolder = dir.filePath(QStringLiteral("Mud2/DB"));
    {
        // Closed at the end of its block, so the second Paradox database below reads its history
        // from disk.
        OpenDatabase paradox(0, dbFolder);
        paradox.setPrice(0, 101);
    }
    {
        // A change of the SQLite database meanwhile (a script, in the other mode) is its own history's.
        OpenDatabase sqlite(2, dbFolder);
        sqlite.setPrice(1, 202);
        ASSERT_EQ(sqlite.database.journal()->entries().size(), 1);
        EXPECT_EQ(QDir(sqlite.database.journal()->folder()).dirName(), QStringLiteral("Journal-GeeM2.db"));
    }
    OpenDatabase paradox(0, dbFolder);
    ChangeJournal &journal = *paradox.database.journal();
    ASSERT_EQ(journal.entries().size(), 1) << "the SQLite change is not listed here";
    EXPECT_EQ(journal.nextUndo(kJournalAllTables).summary, journal.entries().first().summary);
    journal.undo(paradox.stores());
    paradox.database.table(0).reload();
    EXPECT_NE(paradox.price(0), QStringLiteral("101")) << "the Paradox change is undone, not blocked";

    // Opened after the Paradox undo, to show that the undo touched neither the SQLite rows nor
    // their history.
    OpenDatabase sqlite(2, dbFolder);
    EXPECT_EQ(sqlite.price(1), QStringLiteral("202")) << "and the SQLite change stands";
    sqlite.database.journal()->undo(sqlite.stores());
    sqlite.database.table(0).reload();
    EXPECT_NE(sqlite.price(1), QStringLiteral("202"));
}

TEST(OneHistoryPerDatabaseTest, AnSqliteDatabasesEntriesInTheFoldersSharedJournalMoveToItsOwn)
{
    QTemporaryDir dir;
    createDemoServer(dir.path());
    const QString dbFolder = dir.filePath(QStringLiteral("Mud2/DB"));
    {
        // Leaves entry 1 in the Paradox journal and entries 1 and 2 in the SQLite one.
        OpenDatabase paradox(0, dbFolder);
        paradox.setPrice(0, 101);
        OpenDatabase sqlite(2, dbFolder);
        sqlite.setPrice(1, 202);
        sqlite.setPrice(2, 303);
    }
    // As a journal of before: the SQLite entries in the shared folder, numbered among the Paradox one.
    const QString shared = journalFolderOf(dbFolder);
    const QString own = journalFolderOfFile(dbFolder, QStringLiteral("GeeM2.db"));
    for (const QString &name : QDir(own).entryList(QDir::Files)) {
        // Moves each number up by one, since the Paradox entry already has 1 in the shared folder:
        // 000001 becomes 000002 and 000002 becomes 000003. The part after the first dot is kept,
        // so the files of one entry stay together.
        const QString number = QString::number(name.section(u'.', 0, 0).toInt() + 1).rightJustified(6, u'0');
        ASSERT_TRUE(QFile::rename(QDir(own).filePath(name), QDir(shared).filePath(number + u'.' + name.section(u'.', 1))));
    }
    // Without its own folder the SQLite database has no history except what lies in the shared
    // one.
    ASSERT_TRUE(QDir(own).removeRecursively());

    OpenDatabase sqlite(2, dbFolder);
    const QList<JournalEntry> entries = sqlite.database.journal()->entries();
    ASSERT_EQ(entries.size(), 2);
    // The moved entries are numbered from 1 again, so the newest goes from 3 in the shared folder
    // to 2 here.
    EXPECT_EQ(entries[0].number, 2);
    // Takes back just the newest entry, the price 303 of row 2, which shows that the order
    // survived the move; row 1 keeps 202.
    sqlite.database.journal()->undo(sqlite.stores());
    sqlite.database.table(0).reload();
    EXPECT_NE(sqlite.price(2), QStringLiteral("303"));
    EXPECT_EQ(sqlite.price(1), QStringLiteral("202"));
    OpenDatabase paradox(0, dbFolder);
    EXPECT_EQ(paradox.database.journal()->entries().size(), 1);
}

} // namespace vellora
