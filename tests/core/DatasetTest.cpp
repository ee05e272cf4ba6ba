// Tests of the dataset: cursor over a filtered view, insert and delete, editing, pending changes,
// write-through stores, signals and the size of its storage.
#include "dataset/Dataset.h"

#include "common/Error.h"
#include "common/ErrorClassifier.h"
#include "support/FakeTableStore.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vellora;
using vellora::test::FakeTableStore;

namespace {

// The values index both the field list and the RowValues of a row, so their order must match
// itemFields() and the rows built in tenItems(). The enum is unscoped because the dataset takes
// plain int field indexes.
enum Column
{
    Idx,
    Name,
    StdMode,
    Shape,
    Price
};

// The size matters for the string fields, where it limits the number of characters; the numeric
// fields leave it at 0.
FieldDef field(const QString &name, FieldType type, int size = 0)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

// Sizes and types here set the limits the refusal test probes: 14 characters for Name and the
// 16-bit range for StdMode.
FieldList itemFields()
{
    return {
        field(QStringLiteral("Idx"), FieldType::Int32), field(QStringLiteral("Name"), FieldType::String, 14),
        field(QStringLiteral("StdMode"), FieldType::Int16), field(QStringLiteral("Shape"), FieldType::Int16),
        field(QStringLiteral("Price"), FieldType::Float)};
}

// Ten items keyed 1..10: names item1..item10, StdMode 5, 6, 10, 5, 6, 10, ...
std::vector<FakeTableStore::Row> tenItems()
{
    std::vector<FakeTableStore::Row> rows;
    // The modes repeat every three rows, so items 3, 6 and 9 have 10, and items 1, 4, 7 and 10
    // have 5. Shape is 1 for odd keys, and Price is 1.5 times the key, so item4 costs 6.0. Many
    // expected counts and values below rest on this pattern.
    const int modes[] = {5, 6, 10};
    for (int i = 1; i <= 10; ++i)
        rows.push_back({i, {i, QStringLiteral("item%1").arg(i), modes[(i - 1) % 3], i % 2, i * 1.5}});
    return rows;
}

// Opens a dataset over a fake store and keeps a pointer to the store, which the dataset owns.
struct Fixture
{
    // Without the flag, posted changes wait in the dataset until applyUpdates; with it, the store
    // receives each post and delete at once.
    explicit Fixture(bool writesThrough = false)
    {
        auto owned = std::make_unique<FakeTableStore>(itemFields(), tenItems(), writesThrough);
        // The raw pointer has to be taken before the move, which leaves owned empty. Tests use it
        // to make the store fail and to read what reached it.
        store = owned.get();
        dataset.open(std::move(owned));
    }
    // Reads through recordCount() and view rows, so with a filter on it lists the visible rows
    // only, in view order.
    QStringList names()
    {
        QStringList list;
        for (int row = 0; row < dataset.recordCount(); ++row)
            list.append(dataset.text(row, Name));
        return list;
    }
    Dataset dataset;
    // Not owned: the dataset holds the store, so the pointer is of use only while the dataset is
    // open.
    FakeTableStore *store = nullptr;
};

// Counts the signals of a dataset, and remembers the row arguments of the row signals.
struct SignalLog
{
    // Counting starts at construction, so signals sent while the dataset was opened or prepared
    // earlier in the test are left out.
    explicit SignalLog(Dataset &dataset)
    {
        QObject::connect(&dataset, &Dataset::aboutToReset, [this] { ++aboutToReset; });
        QObject::connect(&dataset, &Dataset::reset, [this] { ++reset; });
        QObject::connect(&dataset, &Dataset::rowsInserted, [this](int first, int last) {
            inserted.append({first, last});
        });
        QObject::connect(&dataset, &Dataset::rowsRemoved, [this](int first, int last) {
            removed.append({first, last});
        });
        QObject::connect(&dataset, &Dataset::valueChanged, [this](int row, int field) {
            values.append({row, field});
        });
    }
    int aboutToReset = 0;
    int reset = 0;
    // Pairs hold the first and last row of a stretch, both included and counted from 0, so a
    // single new fifth row is {4, 4}.
    QList<QPair<int, int>> inserted;
    QList<QPair<int, int>> removed;
    QList<QPair<int, int>> values;
};

} // namespace

TEST(DatasetTest, OpensWithFieldsAndRowsInStoreOrder)
{
    Fixture f;
    Dataset &ds = f.dataset;
    EXPECT_TRUE(ds.isOpen());
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.fieldCount(), 5);
    EXPECT_EQ(ds.recordCount(), 10);
    // Record numbers count from 1, while view rows count from 0 and keys come from the store. So
    // row 3 has key 4, and key 7 stands at row 6.
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("stdmode")), StdMode);
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("STDMODE")), StdMode);
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("Expand1")), -1);
    EXPECT_EQ(ds.value(QStringLiteral("nAmE")).toString(), QStringLiteral("item1"));
    EXPECT_EQ(ds.value(9, Name).toString(), QStringLiteral("item10"));
    // A 16-bit field hands out a plain int, so callers need not tell the integer widths apart.
    EXPECT_EQ(ds.value(2, StdMode).typeId(), QMetaType::Int);
    EXPECT_EQ(ds.value(2, StdMode).toInt(), 10);
    EXPECT_DOUBLE_EQ(ds.value(3, Price).toDouble(), 6.0);
    EXPECT_EQ(ds.rowKey(3), 4);
    EXPECT_EQ(ds.rowOfKey(7), 6);
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well: it must
    // name the field that was asked for.
    try {
        ds.value(QStringLiteral("Expand1"));
        FAIL() << "an unknown field must be refused";
    } catch (const Error &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("Expand1")));
    }
}

TEST(DatasetTest, ProgressIsReportedWhileLoading)
{
    Dataset ds;
    // Each report overwrites the last, so the final value shows that loading reported all ten rows
    // as done.
    qint64 last = 0;
    ds.open(std::make_unique<FakeTableStore>(itemFields(), tenItems()),
            [&](qint64 done, qint64) { last = done; });
    EXPECT_EQ(last, 10);
}

TEST(DatasetTest, NavigatesAndNumbersRecordsOverTheFilteredView)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.setRecNo(3); // item3, StdMode 10: not in the filter below
    ds.setFilter(QStringLiteral("StdMode=5 or StdMode=6"), true);
    // Items 3, 6 and 9 have StdMode 10 and drop out, leaving seven of ten.
    EXPECT_EQ(ds.recordCount(), 7);
    EXPECT_EQ(f.names(), (QStringList{"item1", "item2", "item4", "item5", "item7", "item8", "item10"}));
    EXPECT_EQ(ds.recNo(), 1); // the current row left the view: the first row is current
    EXPECT_TRUE(ds.atFirst());
    EXPECT_FALSE(ds.prior());

    EXPECT_TRUE(ds.next());
    EXPECT_TRUE(ds.next());
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item4"));
    EXPECT_TRUE(ds.last());
    EXPECT_EQ(ds.recNo(), 7);
    EXPECT_TRUE(ds.atLast());
    // Moving past either end returns false and keeps the current record, and so does a record
    // number outside 1 to 7.
    EXPECT_FALSE(ds.next());
    EXPECT_FALSE(ds.setRecNo(8));
    EXPECT_EQ(ds.recNo(), 7);

    // Switching the filter off keeps the current record and numbers it in the whole table.
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item10"));
    // The same record was number 7 in the filtered view and is number 10 in the whole table: the
    // key stays, the number is worked out from the view.
    EXPECT_EQ(ds.recNo(), 10);
    EXPECT_EQ(ds.filterText(), QStringLiteral("StdMode=5 or StdMode=6"));

    // An empty view has no current record, which shows as record number 0 and row -1.
    ds.setFilter(QStringLiteral("StdMode=99"), true);
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_EQ(ds.currentRow(), -1);
    EXPECT_FALSE(ds.first());
}

TEST(DatasetTest, ABadFilterLeavesTheFilterAsItWas)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.setFilter(QStringLiteral("StdMode=5"), true);
    // An unknown field and an unfinished expression are both refused while the filter is on. The
    // old text and its four matching rows (items 1, 4, 7 and 10) must still be in force
    // afterwards.
    EXPECT_THROW(ds.setFilterText(QStringLiteral("StdMode=5 or Expand1>=1")), Error);
    EXPECT_THROW(ds.setFilterText(QStringLiteral("StdMode=")), Error);
    EXPECT_EQ(ds.filterText(), QStringLiteral("StdMode=5"));
    EXPECT_TRUE(ds.isFiltered());
    EXPECT_EQ(ds.recordCount(), 4);

    // While the filter is off the text is only kept; it is checked when the filter is switched on.
    ds.setFiltered(false);
    ds.setFilterText(QStringLiteral("Expand1=1"));
    EXPECT_THROW(ds.setFiltered(true), Error);
    EXPECT_FALSE(ds.isFiltered());
    EXPECT_EQ(ds.recordCount(), 10);
}

TEST(DatasetTest, InsertsBeforeTheFifthOfTenAndAppendsAfterTheTenth)
{
    Fixture f;
    Dataset &ds = f.dataset;
    SignalLog log(ds);

    ds.setRecNo(5);
    // insert() puts the new row in front of the current one and makes it current, so the number
    // stays 5 while item5 moves to 6.
    ds.insert();
    EXPECT_EQ(ds.state(), Dataset::State::Insert);
    EXPECT_EQ(ds.recNo(), 5);
    EXPECT_EQ(ds.recordCount(), 11);
    ds.setText(QStringLiteral("name"), QStringLiteral("new5"));
    ds.setText(StdMode, QStringLiteral("7"));
    ds.post();
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.value(4, Name).toString(), QStringLiteral("new5"));
    EXPECT_EQ(ds.value(5, Name).toString(), QStringLiteral("item5"));
    EXPECT_EQ(ds.recNo(), 5);

    ds.last();
    // append() ignores the current position and adds at the end of the view; the new row is number
    // 12 because the first insert already made eleven.
    ds.append();
    ds.setText(Name, QStringLiteral("new12"));
    ds.post();
    EXPECT_EQ(ds.recordCount(), 12);
    EXPECT_EQ(ds.recNo(), 12);
    EXPECT_EQ(ds.value(10, Name).toString(), QStringLiteral("item10"));
    EXPECT_EQ(ds.value(11, Name).toString(), QStringLiteral("new12"));
    // Each new row is announced when it appears, and neither post resets the view.
    EXPECT_EQ(log.inserted, (QList<QPair<int, int>>{{4, 4}, {11, 11}}));
    EXPECT_EQ(log.reset, 0);

    // Both wait as pending additions, each naming the stored row it stands before.
    const ChangeSet pending = ds.pendingChanges();
    ASSERT_EQ(pending.added.size(), 2);
    EXPECT_EQ(pending.added[0].beforeKey, 5);
    EXPECT_EQ(pending.added[0].values[Name].toString(), QStringLiteral("new5"));
    EXPECT_EQ(pending.added[0].values[StdMode].toInt(), 7);
    // A field that was never set travels as an invalid QVariant, so the store can tell it from a 0
    // or an empty text.
    EXPECT_FALSE(pending.added[0].values[Shape].isValid());
    // A key of -1 means that no stored row follows, so the row goes to the end.
    EXPECT_EQ(pending.added[1].beforeKey, -1);
    EXPECT_TRUE(f.store->applied.isEmpty());

    ds.applyUpdates();
    EXPECT_FALSE(ds.hasPendingChanges());
    ASSERT_EQ(f.store->applied.size(), 1);
    // Positions 3 to 5 of the store show that beforeKey was honoured: new5 stands between item4
    // and item5.
    EXPECT_EQ(f.store->column(Name).mid(3, 3), (QStringList{"item4", "new5", "item5"}));
    EXPECT_EQ(f.store->column(Name).last(), QStringLiteral("new12"));
    // The keys the store hands out, starting at 1000, replace the temporary ones, so later edits
    // of these rows address the stored records.
    EXPECT_EQ(ds.rowKey(4), 1000);
    EXPECT_EQ(ds.rowKey(11), 1001);
}

TEST(DatasetTest, CancellingAnInsertRemovesTheRowAndReturnsToThePreviousRecord)
{
    Fixture f;
    Dataset &ds = f.dataset;
    // append() leaves for row 11, so cancel must remember where it came from: it returns to item3,
    // not to the last row.
    ds.setRecNo(3);
    ds.append();
    EXPECT_EQ(ds.recNo(), 11);
    ds.setText(Name, QStringLiteral("draft"));
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.hasPendingChanges());

    // Deleting a row that was never posted drops it the same way.
    ds.insert();
    // The row exists only in the dataset, so deleting it must not leave a deletion waiting for the
    // store.
    ds.deleteCurrent();
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item3"));
    EXPECT_FALSE(ds.hasPendingChanges());
}

TEST(DatasetTest, MovingOffAnInsertedRowPostsIt)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.append();
    ds.setText(Name, QStringLiteral("posted"));
    // Leaving the row by navigation counts as a post because Name was given a value; a row without
    // any value would be dropped instead.
    ds.first();
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.pendingChanges().added.size(), 1);
}

TEST(DatasetTest, DeletesASetOfRows)
{
    Fixture f;
    Dataset &ds = f.dataset;
    SignalLog log(ds);
    ds.setRecNo(4); // item4 goes; the row after it becomes current
    // The rows are view rows in any order, all meant as they stood before the call: 7, 1, 3 and 2
    // are items 8, 2, 4 and 3. Removing them one by one in this order with live numbers would hit
    // the wrong items.
    ds.deleteRows({7, 1, 3, 2});
    EXPECT_EQ(f.names(), (QStringList{"item1", "item5", "item6", "item7", "item9", "item10"}));
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item5"));
    // Neighbouring rows are reported together, the lowest stretch last.
    EXPECT_EQ(log.removed, (QList<QPair<int, int>>{{7, 7}, {1, 3}}));

    ChangeSet pending = ds.pendingChanges();
    // The change set promises no order for the deleted keys, so they are sorted before the
    // comparison.
    std::sort(pending.deleted.begin(), pending.deleted.end());
    EXPECT_EQ(pending.deleted, (QVector<qint64>{2, 3, 4, 8}));

    // The current record is item5, so item6 takes its place. With item10 deleted further down,
    // items 1, 6, 7 and 9 are left for the store.
    ds.deleteCurrent();
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item6"));
    ds.last();
    ds.deleteCurrent();
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item9")); // the last row goes: the new last
    ds.applyUpdates();
    EXPECT_EQ(f.store->column(Name), (QStringList{"item1", "item6", "item7", "item9"}));
}

TEST(DatasetTest, DeletingAnEditedRowForgetsItsChanges)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.setRecNo(2);
    ds.setText(Name, QStringLiteral("renamed"));
    ds.post();
    ds.deleteRows({1});
    const ChangeSet pending = ds.pendingChanges();
    // Only the deletion may reach the store: an update of a key that is deleted in the same change
    // would have nothing left to do.
    EXPECT_TRUE(pending.changed.isEmpty());
    EXPECT_EQ(pending.deleted, (QVector<qint64>{2}));
}

TEST(DatasetTest, EditPostAndCancel)
{
    Fixture f;
    Dataset &ds = f.dataset;
    SignalLog log(ds);
    ds.setRecNo(2);
    // Setting a value in Browse state opens the edit by itself; no call of edit() is needed.
    ds.setText(Name, QStringLiteral("bronze"));
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("bronze"));
    ds.cancel();
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item2"));
    EXPECT_FALSE(ds.hasPendingChanges());
    // A single-cell edit tells its cell, never the whole table.
    EXPECT_EQ(log.values, (QList<QPair<int, int>>{{1, Name}, {1, Name}}));
    EXPECT_EQ(log.reset, 0);

    ds.edit();
    ds.setValue(QStringLiteral("STDMODE"), 33);
    // An invalid QVariant is how a null is set.
    ds.setValue(Price, QVariant());
    ds.post();
    EXPECT_EQ(ds.value(StdMode).toInt(), 33);
    EXPECT_TRUE(ds.isNull(1, Price));
    const ChangeSet pending = ds.pendingChanges();
    ASSERT_EQ(pending.changed.size(), 1);
    EXPECT_EQ(pending.changed.value(2).value(StdMode).toInt(), 33);
    // The field must be present in the change and hold an invalid value. That pair means "write
    // null", while a missing field means "not touched".
    EXPECT_TRUE(pending.changed.value(2).contains(Price));
    EXPECT_FALSE(pending.changed.value(2).value(Price).isValid());

    // Setting a value back to what it was changes nothing.
    ds.setRecNo(3);
    ds.setText(Shape, QStringLiteral("0"));
    ds.setText(Shape, QStringLiteral("1"));
    ds.post();
    EXPECT_FALSE(ds.pendingChanges().changed.contains(3));
}

TEST(DatasetTest, RefusesTextThatDoesNotSuitItsField)
{
    struct Case
    {
        int field;
        const char *text;
    };
    // Each text breaks one rule: no number, out of the 16-bit range on either side, a fraction for
    // an integer field, beyond 32 bits, trailing letters, not a finite number, and 15 characters
    // where 14 fit.
    const Case refused[] = {
        {StdMode, "abc"},     {StdMode, "70000"}, {StdMode, "-32769"}, {StdMode, "1.5"},
        {Idx, "99999999999"}, {Price, "1,5x"},    {Price, "nan"},      {Name, "fifteen chars!!"},
    };
    Fixture f;
    Dataset &ds = f.dataset;
    for (const Case &c : refused) {
        const QString text = QString::fromUtf8(c.text);
        try {
            ds.setText(c.field, text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const Error &error) {
            // The message goes to a person filling in a table, so it has to name both the field
            // and the text that was refused.
            EXPECT_TRUE(error.text().contains(ds.fields()[c.field].name)) << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(text)) << error.text().toStdString();
        }
        EXPECT_EQ(ds.state(), Dataset::State::Browse) << c.text; // a refused value opens no edit
    }
    EXPECT_EQ(ds.value(StdMode).toInt(), 5);
    // setValue applies the same range and whole-number checks to values that never were text.
    EXPECT_THROW(ds.setValue(StdMode, 70000), Error);
    EXPECT_THROW(ds.setValue(StdMode, 2.5), Error);

    // Spaces around a number are ignored, and both ends of the 16-bit range are accepted.
    ds.setText(StdMode, QStringLiteral(" 32767 "));
    EXPECT_EQ(ds.value(StdMode).toInt(), 32767);
    ds.setText(StdMode, QStringLiteral("-32768"));
    EXPECT_EQ(ds.value(StdMode).toInt(), -32768);
    // Empty text in a number field means null, not zero.
    ds.setText(StdMode, QString());
    EXPECT_TRUE(ds.isNull(0, StdMode));
    ds.setText(Name, QStringLiteral("fourteen chars"));
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("fourteen chars"));
    ds.setText(Price, QStringLiteral("2.25"));
    EXPECT_DOUBLE_EQ(ds.value(Price).toDouble(), 2.25);
}

TEST(DatasetTest, AppliesPendingChangesInOneTransaction)
{
    Fixture f;
    Dataset &ds = f.dataset;
    bool pendingSignal = false;
    QObject::connect(&ds, &Dataset::pendingChangesChanged, [&](bool pending) { pendingSignal = pending; });
    // The first edit is posted by next(), the second by post(), and the added row is still open
    // when deleteRows is called. All of them must end up in the same change set.
    ds.setText(Name, QStringLiteral("first"));
    ds.next(); // posts
    EXPECT_TRUE(pendingSignal);
    ds.setText(StdMode, QStringLiteral("8"));
    ds.post();
    ds.append();
    ds.setText(Name, QStringLiteral("added"));
    // View row 5 is item6, so key 6 is the one deleted; the appended row stands at the end and
    // does not shift it.
    ds.deleteRows({5});
    ds.applyUpdates();

    ASSERT_EQ(f.store->applied.size(), 1);
    const ChangeSet &applied = f.store->applied.front();
    EXPECT_EQ(applied.changed.size(), 2);
    EXPECT_EQ(applied.changed.value(1).value(Name).toString(), QStringLiteral("first"));
    EXPECT_EQ(applied.changed.value(2).value(StdMode).toInt(), 8);
    EXPECT_EQ(applied.added.size(), 1);
    EXPECT_EQ(applied.deleted, (QVector<qint64>{6}));
    EXPECT_FALSE(ds.hasPendingChanges());
    // The signal is sent in both directions: true when something starts waiting, false once the
    // apply has cleared it.
    EXPECT_FALSE(pendingSignal);

    ds.applyUpdates(); // nothing pending: the store is not asked
    EXPECT_EQ(f.store->attempts, 1);
}

TEST(DatasetTest, AFailedApplyKeepsThePendingChangesAndTheRows)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.setText(Name, QStringLiteral("edited"));
    ds.post();
    ds.append();
    ds.setText(Name, QStringLiteral("added"));
    ds.post();
    // View row 2 is item3. With one row added and one deleted the count is back at 10, and the
    // added row stands last at row 9.
    ds.deleteRows({2});
    const ChangeSet before = ds.pendingChanges();

    f.store->failWith = QStringLiteral("database is locked");
    try {
        ds.applyUpdates();
        FAIL() << "the store's failure must reach the caller";
    } catch (const Error &error) {
        EXPECT_EQ(error.text(), QStringLiteral("database is locked"));
    }
    EXPECT_TRUE(ds.hasPendingChanges());
    const ChangeSet after = ds.pendingChanges();
    EXPECT_EQ(after.changed, before.changed);
    EXPECT_EQ(after.deleted, before.deleted);
    ASSERT_EQ(after.added.size(), 1);
    // The temporary key identifies the added row between attempts, so a failed apply must not hand
    // out a new one.
    EXPECT_EQ(after.added[0].tempKey, before.added[0].tempKey);
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_EQ(ds.value(0, Name).toString(), QStringLiteral("edited"));
    EXPECT_EQ(ds.value(9, Name).toString(), QStringLiteral("added"));
    EXPECT_THROW(ds.reload(), Error); // reading again would lose them

    f.store->failWith.clear();
    // The second attempt writes the very changes that failed before, without any of them being
    // entered again.
    ds.applyUpdates();
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(f.store->column(Name).first(), QStringLiteral("edited"));
    EXPECT_EQ(f.store->column(Name).size(), 10);
}

TEST(DatasetTest, CancelUpdatesReadsTheStoredRowsAgain)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.setText(Name, QStringLiteral("edited"));
    ds.deleteRows({3});
    // Throws away the edit and the deletion together and loads from the store, so item1 and item4
    // are back as they were.
    ds.cancelUpdates();
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_EQ(ds.value(0, Name).toString(), QStringLiteral("item1"));
}

TEST(DatasetTest, AWriteThroughStoreGetsEachChangeAtOnce)
{
    Fixture f(true);
    Dataset &ds = f.dataset;
    ds.setRecNo(2);
    ds.setText(Name, QStringLiteral("written"));
    ds.post();
    ASSERT_EQ(f.store->applied.size(), 1);
    EXPECT_EQ(f.store->applied[0].changed.value(2).value(Name).toString(), QStringLiteral("written"));
    // The change holds just the field that was edited, not the whole row.
    EXPECT_EQ(f.store->applied[0].changed.value(2).size(), 1);
    EXPECT_FALSE(ds.hasPendingChanges());

    ds.setRecNo(5);
    ds.insert();
    ds.setText(Name, QStringLiteral("inserted"));
    ds.post();
    ASSERT_EQ(f.store->applied.size(), 2);
    ASSERT_EQ(f.store->applied[1].added.size(), 1);
    EXPECT_EQ(f.store->applied[1].added[0].beforeKey, 5);
    // The new row has its stored key right after the post, with no call of applyUpdates.
    EXPECT_EQ(ds.rowKey(4), 1000);
    EXPECT_EQ(f.store->column(Name)[4], QStringLiteral("inserted"));

    // Both deletions travel in one change, so the store either takes them together or refuses them
    // together.
    ds.deleteRows({0, 1});
    ASSERT_EQ(f.store->applied.size(), 3);
    EXPECT_EQ(f.store->applied[2].deleted.size(), 2);
    EXPECT_EQ(f.store->column(Name).first(), QStringLiteral("item3"));
    EXPECT_FALSE(ds.hasPendingChanges());
}

TEST(DatasetTest, AFailedWriteThroughLeavesTheDatasetAsBeforeThePost)
{
    Fixture f(true);
    Dataset &ds = f.dataset;
    f.store->failWith = QStringLiteral("cannot write StdItems.DB");
    ds.setText(Name, QStringLiteral("unsaved"));
    EXPECT_THROW(ds.post(), Error);
    // The edit stays open with the typed value, so the user can try again or cancel without losing
    // the text.
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("unsaved"));
    EXPECT_THROW(ds.next(), Error); // moving posts, and the post still fails
    EXPECT_EQ(ds.recNo(), 1);
    ds.cancel();
    EXPECT_EQ(ds.value(Name).toString(), QStringLiteral("item1"));

    ds.append();
    ds.setText(Name, QStringLiteral("unsaved"));
    EXPECT_THROW(ds.post(), Error);
    // A refused insert stays open in the same way, and cancel then removes the row.
    EXPECT_EQ(ds.state(), Dataset::State::Insert);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 10);

    EXPECT_THROW(ds.deleteRows({0, 1}), Error);
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_TRUE(f.store->applied.isEmpty());
    // Four calls reached the store: the post, the post made by next(), the post of the new row and
    // the delete. The cancels in between asked nothing of it.
    EXPECT_EQ(f.store->attempts, 4);
}

TEST(DatasetTest, AClosedDatasetRefusesWork)
{
    Dataset ds;
    EXPECT_FALSE(ds.isOpen());
    EXPECT_EQ(ds.state(), Dataset::State::Inactive);
    // Reading, moving, editing and applying must each fail with the same message; isOpen() and
    // state() are the calls that still answer.
    const std::function<void()> operations[] = {
        [&] { ds.recordCount(); },   [&] { ds.first(); },         [&] { ds.next(); },
        [&] { ds.value(0); },        [&] { ds.edit(); },          [&] { ds.append(); },
        [&] { ds.insert(); },        [&] { ds.post(); },          [&] { ds.deleteCurrent(); },
        [&] { ds.applyUpdates(); },  [&] { ds.setText(0, "1"); }, [&] { ds.recNo(); },
        [&] { ds.deleteRows({0}); }, [&] { ds.reload(); },        [&] { ds.tableName(); },
    };
    for (const auto &operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "a closed dataset did some work";
        } catch (const Error &error) {
            EXPECT_EQ(error.text(), kClosedDatasetMessage);
        }
    }

    // Closing an open dataset has to lead to the same refusal as never having opened one.
    Fixture f;
    f.dataset.close();
    EXPECT_FALSE(f.dataset.isOpen());
    EXPECT_THROW(f.dataset.recordCount(), Error);
    EXPECT_FALSE(f.dataset.hasPendingChanges());
}

TEST(DatasetTest, ABatchSendsOneResetAtItsEnd)
{
    Fixture f;
    Dataset &ds = f.dataset;
    SignalLog log(ds);
    int currentSignals = 0;
    QObject::connect(&ds, &Dataset::currentChanged, [&](int) { ++currentSignals; });
    {
        // Guards may nest. The end of the inner one sends nothing, because the outer batch is
        // still running.
        Dataset::BatchGuard outer(ds);
        {
            Dataset::BatchGuard inner(ds);
            for (int i = 0; i < 3; ++i) {
                ds.append();
                ds.setText(Name, QStringLiteral("batch%1").arg(i));
                ds.post();
            }
        }
        ds.deleteRows({0});
        // The announcement goes out once during the batch, since listeners must let go of their
        // rows before these change; the matching reset waits until the outer guard ends.
        EXPECT_EQ(log.aboutToReset, 1);
        EXPECT_EQ(log.reset, 0);
    }
    EXPECT_EQ(log.aboutToReset, 1);
    EXPECT_EQ(log.reset, 1);
    EXPECT_TRUE(log.inserted.isEmpty());
    EXPECT_TRUE(log.removed.isEmpty());
    EXPECT_TRUE(log.values.isEmpty());
    // Four changes moved the cursor, yet the current row is announced once, when the batch is
    // over. Three rows added and one deleted make 12.
    EXPECT_EQ(currentSignals, 1);
    EXPECT_EQ(ds.recordCount(), 12);

    { // a batch that changes nothing says nothing
        Dataset::BatchGuard idle(ds);
    }
    EXPECT_EQ(log.reset, 1);
}

TEST(DatasetTest, KeepsCellsCompact)
{
    // A typical item table: 29 integer fields and a name of 30 characters.
    FieldList fields;
    fields.append(field(QStringLiteral("Name"), FieldType::String, 30));
    for (int i = 0; i < 29; ++i)
        fields.append(field(QStringLiteral("F%1").arg(i), FieldType::Int16));
    std::vector<FakeTableStore::Row> rows;
    const int rowCount = 20000;
    for (int r = 0; r < rowCount; ++r) {
        // The row number is padded with x to 30 characters, which makes the names full-length and
        // all different, so sharing equal strings could not make the table look smaller than it
        // is.
        RowValues values{QStringLiteral("%1").arg(r, 30, 10, QLatin1Char('x'))};
        // Every seventh row has nulls in its number fields, so the measure covers nulls too. The
        // largest number is 19999 + 28 = 20027, inside the 16-bit range.
        for (int i = 0; i < 29; ++i)
            values.append(r % 7 == 0 ? QVariant() : QVariant(qlonglong(r + i)));
        rows.push_back({r + 1, values});
    }
    Dataset ds;
    ds.open(std::make_unique<FakeTableStore>(fields, std::move(rows)));
    // Divides by 20000 rows times 30 fields, 600000 cells; a limit of 24 bytes means less than
    // 14.4 million bytes in all.
    const double bytesPerCell = double(ds.approximateMemoryUsage()) / (rowCount * 30.0);
    EXPECT_LT(bytesPerCell, 24.0);
    // Field 1 is the first number field, which holds the row number itself, so row 13 gives 13.
    // Row 14 is divisible by 7 and must read as null.
    EXPECT_EQ(ds.value(13, 1).toInt(), 13);
    EXPECT_TRUE(ds.isNull(14, 1));
}

TEST(DatasetTest, AValueTheFieldTypeCannotHoldIsKeptAsItIs)
{
    // SQLite lets text stand in an INTEGER column; the dataset shows it and leaves it alone.
    std::vector<FakeTableStore::Row> rows = tenItems();
    // Index 1 is item2. Its text must come back unchanged, and the neighbour's number must not
    // suffer from it.
    rows[1].values[StdMode] = QStringLiteral("n/a");
    Dataset ds;
    ds.open(std::make_unique<FakeTableStore>(itemFields(), std::move(rows)));
    EXPECT_EQ(ds.value(1, StdMode).toString(), QStringLiteral("n/a"));
    EXPECT_EQ(ds.value(2, StdMode).toInt(), 10);
    ds.setFilter(QStringLiteral("StdMode=10"), true);
    // Items 3, 6 and 9 match. Comparing the text with 10 is no match and no error.
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST(DatasetTest, ListenersFindTheDatasetSettledWhenTheyHearOfAChange)
{
    // A grid moves its cursor when rows come and go; it must find no half-done insert or cancel.
    Fixture f;
    Dataset &ds = f.dataset;
    QStringList seen;
    // Captures the state, the current row and the count at the moment of the signal, which is what
    // a listener would see if it asked. Checking after the call would miss a half-finished step.
    auto note = [&](const char *signal) {
        seen.append(QStringLiteral("%1 state=%2 row=%3 count=%4")
                        .arg(QLatin1String(signal))
                        .arg(int(ds.state()))
                        .arg(ds.currentRow())
                        .arg(ds.recordCount()));
    };
    QObject::connect(&ds, &Dataset::rowsInserted, [&] { note("inserted"); });
    QObject::connect(&ds, &Dataset::rowsRemoved, [&] { note("removed"); });
    ds.setRecNo(5);
    ds.insert();
    ds.cancel();
    ds.setRecNo(10);
    ds.deleteCurrent();
    // State 3 is Insert and 1 is Browse. The cancel must already be back in Browse with ten rows
    // when the removal is announced, and after deleting the last row the cursor must already stand
    // on row 8, not on the vanished row 9.
    EXPECT_EQ(seen, (QStringList{"inserted state=3 row=4 count=11", "removed state=1 row=4 count=10",
                                 "removed state=1 row=8 count=9"}));
}

// ---- the values a store checks before it writes, deferred writes, and rows nobody typed into

namespace {

// A fake store that also remembers how long each apply was told to wait for a lock.
class WaitRecordingStore : public FakeTableStore
{
public:
    using FakeTableStore::FakeTableStore;
    void setLockWait(LockWait wait) override { waits.append(wait); }
    // Kept in call order, because the tests check that the short wait is set first and the long
    // one restored after it.
    QList<LockWait> waits;
};

// Builds the row afresh from tenItems(), so the comparison doesn't depend on anything the dataset
// has kept. Keys start at 1, hence the shift by one.
RowValues loadedItem(int key)
{
    return tenItems()[size_t(key - 1)].values;
}

} // namespace

TEST(DatasetTest, ChangedAndDeletedRowsCarryTheValuesTheyWereLoadedWith)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.setRecNo(2);
    ds.setText(Name, QStringLiteral("once"));
    ds.post();
    ds.setText(Name, QStringLiteral("twice")); // the second edit keeps the loaded values, not "once"
    ds.setValue(Price, QVariant());
    ds.post();
    ds.setRecNo(5);
    ds.setText(StdMode, QStringLiteral("9"));
    ds.post();
    ds.deleteRows({4}); // the row just edited: its loaded values, not the edited ones
    // Item5 is gone by now, so view row 6 is item8.
    ds.deleteRows({6});
    ds.append();
    ds.setText(Name, QStringLiteral("new"));
    ds.post();

    ChangeSet pending = ds.pendingChanges();
    // Rows 2, 5 and 8 have loaded values to compare against. The appended row has none, since
    // nothing of it is in the store yet.
    EXPECT_EQ(pending.original.size(), 3);
    EXPECT_EQ(pending.original.value(2), loadedItem(2));
    EXPECT_EQ(pending.original.value(5), loadedItem(5));
    EXPECT_EQ(pending.original.value(8), loadedItem(8));
    // An added row has no stored state, so its temporary key must not appear among the originals.
    for (const ChangeSet::AddedRow &added : pending.added)
        EXPECT_FALSE(pending.original.contains(added.tempKey));

    // A failed apply keeps them; the store gets them with the change set.
    f.store->failWith = QStringLiteral("changed by another program");
    EXPECT_THROW(ds.applyUpdates(), Error);
    EXPECT_EQ(ds.pendingChanges().original, pending.original);
    f.store->failWith.clear();
    ds.applyUpdates();
    ASSERT_EQ(f.store->applied.size(), 1);
    EXPECT_EQ(f.store->applied.front().original, pending.original);
    EXPECT_TRUE(ds.pendingChanges().original.isEmpty());

    // After an apply the written values are what the next change must find.
    ds.setRecNo(2);
    ds.setText(Shape, QStringLiteral("7"));
    ds.post();
    pending = ds.pendingChanges();
    // The expected row is the loaded one plus the two fields written by the apply. Keeping the
    // older values would make a store that compares before writing refuse the dataset's own
    // earlier change.
    RowValues written = loadedItem(2);
    written[Name] = QStringLiteral("twice");
    written[Price] = QVariant();
    EXPECT_EQ(pending.original.value(2), written);

    // A write-through store gets them with each post and delete.
    Fixture through(true);
    through.dataset.setRecNo(3);
    through.dataset.setText(Name, QStringLiteral("written"));
    through.dataset.post();
    // View row 3 is item4, an unedited row; its loaded values must go along with the deletion all
    // the same.
    through.dataset.deleteRows({3});
    ASSERT_EQ(through.store->applied.size(), 2);
    EXPECT_EQ(through.store->applied[0].original, (QHash<qint64, RowValues>{{3, loadedItem(3)}}));
    EXPECT_EQ(through.store->applied[1].original, (QHash<qint64, RowValues>{{4, loadedItem(4)}}));
}

TEST(DatasetTest, DeferredWritesReachAWriteThroughStoreInOneApply)
{
    Fixture f(true);
    Dataset &ds = f.dataset;
    {
        // While the guard lives, posts and deletes collect as they do for a store without
        // write-through.
        Dataset::DeferredWrites deferred(ds);
        ds.setText(Name, QStringLiteral("first"));
        ds.next();
        ds.setText(StdMode, QStringLiteral("8"));
        ds.post();
        ds.setRecNo(5);
        ds.insert();
        ds.setText(Name, QStringLiteral("inserted"));
        ds.post();
        ds.deleteRows({9}); // item9
        // Four changes have been made and the store has not been asked once.
        EXPECT_EQ(f.store->attempts, 0);
        EXPECT_TRUE(ds.hasPendingChanges());
        ds.applyUpdates();
    }
    ASSERT_EQ(f.store->attempts, 1);
    const ChangeSet &applied = f.store->applied.front();
    EXPECT_EQ(applied.changed.size(), 2);
    EXPECT_EQ(applied.added.size(), 1);
    EXPECT_EQ(applied.added.front().beforeKey, 5);
    EXPECT_EQ(applied.deleted, (QVector<qint64>{9}));
    // Keys 1, 2 and 9 carry loaded values; the inserted row has none. View row 9 was item9 because
    // the insert had pushed the later rows down by one.
    EXPECT_EQ(applied.original.size(), 3);
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(f.store->column(Name), (QStringList{"first", "item2", "item3", "item4", "inserted", "item5",
                                                  "item6", "item7", "item8", "item10"}));
    EXPECT_EQ(ds.rowKey(4), 1000);

    // With the guard gone, each post is written at once again.
    ds.setRecNo(3);
    ds.setText(Name, QStringLiteral("at once"));
    ds.post();
    EXPECT_EQ(f.store->attempts, 2);
    EXPECT_FALSE(ds.hasPendingChanges());
}

TEST(DatasetTest, AFailedDeferredApplyKeepsEverythingPending)
{
    Fixture f(true);
    Dataset &ds = f.dataset;
    f.store->failWith = QStringLiteral("disk full");
    {
        Dataset::DeferredWrites deferred(ds);
        ds.setText(Name, QStringLiteral("first"));
        ds.post();
        ds.setRecNo(2);
        ds.setText(Name, QStringLiteral("second"));
        ds.post();
        ds.append();
        ds.setText(Name, QStringLiteral("added"));
        ds.post();
        ds.deleteRows({2}); // item3
        EXPECT_THROW(ds.applyUpdates(), Error);
    }
    // Ending the guard does not try to write again: what failed stays pending until someone
    // applies it.
    EXPECT_EQ(f.store->attempts, 1);
    EXPECT_TRUE(ds.hasPendingChanges());
    ChangeSet pending = ds.pendingChanges();
    EXPECT_EQ(pending.changed.size(), 2);
    EXPECT_EQ(pending.added.size(), 1);
    EXPECT_EQ(pending.deleted, (QVector<qint64>{3}));
    EXPECT_EQ(f.names(), (QStringList{"first", "second", "item4", "item5", "item6", "item7", "item8", "item9",
                                      "item10", "added"}));

    // Outside the guard, an edit of a row still waiting is written whole, with its loaded values.
    f.store->failWith.clear();
    ds.first();
    ds.setText(StdMode, QStringLiteral("4"));
    ds.post();
    ASSERT_EQ(f.store->applied.size(), 1);
    // The name was still waiting from the failed apply, so the post sends Name and StdMode
    // together. The changes of other rows stay behind, as the checks below show with key 2.
    EXPECT_EQ(f.store->applied[0].changed.value(1).size(), 2);
    EXPECT_EQ(f.store->applied[0].original.value(1), loadedItem(1));
    // Deleting the added row that still waits drops it.
    ds.deleteRows({ds.recordCount() - 1});
    pending = ds.pendingChanges();
    EXPECT_TRUE(pending.added.isEmpty());
    EXPECT_EQ(pending.changed.keys(), QList<qint64>{2});
    ds.applyUpdates();
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(f.store->column(Name), (QStringList{"first", "second", "item4", "item5", "item6", "item7",
                                                  "item8", "item9", "item10"}));

    // A deferred insert that fails and is then deleted leaves nothing pending.
    f.store->failWith = QStringLiteral("disk full");
    {
        Dataset::DeferredWrites deferred(ds);
        // applyUpdates posts the open row before it writes, so after the failure the row is a
        // pending addition, no longer an open insert.
        ds.append();
        ds.setText(Name, QStringLiteral("doomed"));
        EXPECT_THROW(ds.applyUpdates(), Error);
    }
    // The store is still set to fail, so this passes only if the deletion is settled without
    // asking it.
    ds.deleteCurrent();
    EXPECT_FALSE(ds.hasPendingChanges());
}

TEST(DatasetTest, ARowNobodyTypedIntoIsTakenBackOnEveryRoute)
{
    // Each route ends the insert in a different way. None may leave an empty row behind, and none
    // may reach the store.
    const struct
    {
        const char *route;
        std::function<void(Dataset &)> act;
    } routes[] = {
        {"next", [](Dataset &ds) { ds.next(); }},
        {"prior", [](Dataset &ds) { ds.prior(); }},
        {"first", [](Dataset &ds) { ds.first(); }},
        {"last", [](Dataset &ds) { ds.last(); }},
        {"post", [](Dataset &ds) { ds.post(); }},
        {"applyUpdates", [](Dataset &ds) { ds.applyUpdates(); }},
        {"applyUpdates briefly", [](Dataset &ds) { ds.applyUpdates(LockWait::Brief); }},
        {"another insert",
         [](Dataset &ds) {
             ds.append();
             ds.cancel();
         }},
        {"filter", [](Dataset &ds) { ds.setFilter(QStringLiteral("StdMode>0"), true); }},
        {"an empty editor closing over it",
         [](Dataset &ds) {
             // Empty text in fields that are already null is not a value, so the row still counts
             // as untouched.
             ds.setText(Name, QString());
             ds.setText(Price, QString());
             ds.post();
         }},
    };
    for (const bool writesThrough : {false, true}) {
        for (const bool append : {false, true}) {
            for (const auto &route : routes) {
                SCOPED_TRACE(::testing::Message() << route.route << (append ? ", appended" : ", inserted")
                                                  << (writesThrough ? ", write-through" : ""));
                Fixture f(writesThrough);
                Dataset &ds = f.dataset;
                ds.setRecNo(10);
                // The key is remembered, not the row number, because the number of item10 shifts
                // while the new row stands before it.
                const qint64 wasCurrent = ds.rowKey(ds.currentRow());
                append ? ds.append() : ds.insert();
                route.act(ds);
                EXPECT_EQ(ds.state(), Dataset::State::Browse);
                EXPECT_EQ(ds.recordCount(), 10);
                // These two are asserted because rowKey() below needs a valid row.
                ASSERT_GE(ds.currentRow(), 0);
                ASSERT_LT(ds.currentRow(), ds.recordCount());
                EXPECT_FALSE(ds.hasPendingChanges());
                EXPECT_EQ(f.store->attempts, 0);
                EXPECT_EQ(f.store->column(Name).size(), 10);
                // The insert stood before item10, and taking it back moves item10 up into its
                // place. Stepping on from there as well would skip a record.
                if (QByteArray(route.route) == "next" && !append) // the row below the new one: item10
                    EXPECT_EQ(ds.rowKey(ds.currentRow()), wasCurrent);
            }
        }
    }
}

TEST(DatasetTest, ARowGivenAValueIsPostedOnEveryRoute)
{
    const struct
    {
        const char *route;
        std::function<void(Dataset &)> act;
    } routes[] = {
        {"next", [](Dataset &ds) { ds.next(); }},
        {"first", [](Dataset &ds) { ds.first(); }},
        {"post", [](Dataset &ds) { ds.post(); }},
        {"applyUpdates", [](Dataset &ds) { ds.applyUpdates(); }},
    };
    for (const bool writesThrough : {false, true}) {
        for (const auto &route : routes) {
            SCOPED_TRACE(::testing::Message() << route.route << (writesThrough ? ", write-through" : ""));
            Fixture f(writesThrough);
            Dataset &ds = f.dataset;
            ds.setRecNo(5);
            ds.insert();
            // Setting one field is enough to make the row worth keeping, even when the value is
            // zero.
            ds.setText(StdMode, QStringLiteral("0")); // a zero is a value
            route.act(ds);
            EXPECT_EQ(ds.state(), Dataset::State::Browse);
            EXPECT_EQ(ds.recordCount(), 11);
            // Writes what the route left pending. Where the row was written already, nothing waits
            // and the store is not asked again, so every combination ends at exactly one applied
            // change.
            ds.applyUpdates();
            ASSERT_EQ(f.store->applied.size(), 1);
            ASSERT_EQ(f.store->applied.front().added.size(), 1);
            EXPECT_EQ(f.store->applied.front().added.front().values[StdMode].toInt(), 0);
            EXPECT_EQ(f.store->column(Name).size(), 11);
        }
    }
}

TEST(DatasetTest, AnApplyTellsTheStoreHowLongToWaitAndThenWaitsLongAgain)
{
    auto owned = std::make_unique<WaitRecordingStore>(itemFields(), tenItems());
    // Taken before the move, as in Fixture, which can't be used here because it builds the plain
    // fake store.
    WaitRecordingStore *store = owned.get();
    Dataset ds;
    ds.open(std::move(owned));
    ds.setText(Name, QStringLiteral("brief"));
    ds.post();
    store->failWith = QStringLiteral("database is locked");
    EXPECT_THROW(ds.applyUpdates(LockWait::Brief), Error);
    // The long wait has to come back even though the apply threw; otherwise later writes through
    // the same store would give up early.
    EXPECT_EQ(store->waits, (QList<LockWait>{LockWait::Brief, LockWait::Patient}));
    EXPECT_TRUE(ds.hasPendingChanges());
    store->failWith.clear();
    // Cleared so that the second check sees the calls of the successful apply alone.
    store->waits.clear();
    ds.applyUpdates(LockWait::Brief);
    EXPECT_EQ(store->waits, (QList<LockWait>{LockWait::Brief, LockWait::Patient}));
    EXPECT_FALSE(ds.hasPendingChanges());
}

// A cell shows a double with 15 digits; an editor closed without typing hands that text back, which
// must not round the stored value or count as a change.
TEST(DatasetTest, HandingBackTheShownTextChangesNothing)
{
    // The sum is 0.30000000000000004 as a double, one step away from 0.3, yet both show as 0.3
    // with 15 digits.
    std::vector<FakeTableStore::Row> rows{{1, {1, QStringLiteral("item1"), 5, 0, 0.1 + 0.2}}};
    Dataset dataset;
    dataset.open(std::make_unique<FakeTableStore>(itemFields(), rows, false));
    const QString shown = dataset.text(0, Price);
    ASSERT_EQ(shown, QStringLiteral("0.3"));

    // The text equals what the cell shows, so it is taken as no change instead of being parsed.
    // Parsing it would store 0.3 and lose the last digit.
    dataset.setText(Price, shown);
    dataset.setText(Name, QStringLiteral("item1"));
    dataset.post();
    EXPECT_EQ(dataset.state(), Dataset::State::Browse);
    EXPECT_FALSE(dataset.hasPendingChanges());
    // Compared with EXPECT_EQ on purpose: EXPECT_DOUBLE_EQ allows a few steps of rounding and
    // would accept 0.3 here too.
    EXPECT_EQ(dataset.value(0, Price).toDouble(), 0.1 + 0.2);

    // One more zero makes the text differ from the shown one, so it is read as typed input and the
    // stored value really changes.
    dataset.setText(Price, QStringLiteral("0.30"));
    dataset.post();
    EXPECT_TRUE(dataset.hasPendingChanges());
    EXPECT_EQ(dataset.value(0, Price).toDouble(), 0.3);
}

TEST(DatasetTest, SetValuesChangesManyRowsAsAnEditOfEach)
{
    Fixture f;
    Dataset &ds = f.dataset;
    ds.setRecNo(2);
    ds.setText(Name, QStringLiteral("once"));
    ds.post();
    ds.setRecNo(3);
    ds.append(); // a row waiting to be added takes the value and no original
    ds.setText(Name, QStringLiteral("new"));
    SignalLog log(ds);
    int pendingSignals = 0;
    QObject::connect(&ds, &Dataset::pendingChangesChanged, [&] { ++pendingSignals; });

    // StdMode by key: 5, 6, 10, 5, 6, ...; row 2 already holds 10, and row 1's last value wins.
    const int changed =
        ds.setValues(StdMode, {{0, 7}, {1, 1}, {4, QStringLiteral("8")}, {2, 10}, {1, 7}, {10, 3}});
    // Rows 0, 1, 4 and 10 count. Row 2 already held 10, and row 1 counts once although it is
    // listed twice.
    EXPECT_EQ(changed, 4);
    EXPECT_EQ(ds.state(), Dataset::State::Browse); // the open insert was posted first
    EXPECT_EQ(ds.recNo(), 11);                     // the cursor stays where it was
    EXPECT_EQ(log.aboutToReset, 1);
    EXPECT_EQ(log.reset, 1);
    EXPECT_TRUE(log.values.isEmpty());
    // Posting the open insert and changing four rows gives a single notice.
    EXPECT_EQ(pendingSignals, 1);

    const ChangeSet pending = ds.pendingChanges();
    // Keys 1, 2 and 5. The new row's value goes into its addition instead, since there is no
    // stored row to update.
    EXPECT_EQ(pending.changed.size(), 3);
    EXPECT_EQ(pending.changed.value(1), (QHash<int, QVariant>{{StdMode, ds.value(0, StdMode)}}));
    EXPECT_EQ(pending.changed.value(2).value(Name).toString(), QStringLiteral("once"));
    // The earlier edit of Name and the new StdMode are merged into one change for key 2.
    EXPECT_EQ(pending.changed.value(2).value(StdMode).toInt(), 7);
    EXPECT_EQ(pending.changed.value(5).value(StdMode).toInt(), 8);
    EXPECT_EQ(pending.original.size(), 3); // each row's loaded values, kept once
    EXPECT_EQ(pending.original.value(1), loadedItem(1));
    EXPECT_EQ(pending.original.value(2), loadedItem(2));
    EXPECT_EQ(pending.original.value(5), loadedItem(5));
    ASSERT_EQ(pending.added.size(), 1);
    EXPECT_EQ(pending.added[0].values[StdMode].toInt(), 3);
    EXPECT_EQ(ds.value(1, StdMode).toInt(), 7);
    EXPECT_EQ(ds.value(2, StdMode).toInt(), 10);

    // A value the field refuses, or a row outside the view, changes nothing.
    const QList<QList<QPair<int, QVariant>>> refused = {
        {{0, 1}, {3, QStringLiteral("abc")}}, {{0, 1}, {11, 1}}, {{0, 1}, {-1, 1}}};
    // The first pair of each list is valid, so row 0 still holding 7 shows that the whole list is
    // checked before anything is written. The view has rows 0 to 10, which puts 11 just outside.
    for (const QList<QPair<int, QVariant>> &values : refused) {
        SignalLog quiet(ds);
        EXPECT_THROW(ds.setValues(StdMode, values), Error);
        EXPECT_EQ(ds.value(0, StdMode).toInt(), 7);
        EXPECT_EQ(ds.pendingChanges().changed, pending.changed);
        EXPECT_EQ(quiet.reset, 0);
    }
    EXPECT_THROW(ds.setValues(99, {{0, 1}}), Error);

    // Values the rows hold already change nothing and send nothing.
    SignalLog same(ds);
    // A result of 0 tells the caller that nothing was different, and no listener has to redraw.
    EXPECT_EQ(ds.setValues(StdMode, {{0, 7}, {2, 10}}), 0);
    EXPECT_EQ(same.reset, 0);

    ds.applyUpdates();
    ASSERT_EQ(f.store->applied.size(), 1);
    EXPECT_EQ(f.store->applied[0].original, pending.original);
    EXPECT_EQ(f.store->column(StdMode).mid(0, 5), (QStringList{"7", "7", "10", "5", "8"}));
}

TEST(DatasetTest, SetValuesWritesThroughInOneChangeOrWaitsWhenDeferred)
{
    Fixture f(true);
    Dataset &ds = f.dataset;
    f.store->failWith = QStringLiteral("cannot write StdItems.DB");
    // Items 1 and 3 cost 1.5 and 4.5. Both must read that way after the failure, so the new values
    // may not stay in the rows.
    EXPECT_THROW(ds.setValues(Price, {{0, 2.5}, {2, 4.0}}), Error);
    EXPECT_DOUBLE_EQ(ds.value(0, Price).toDouble(), 1.5); // a failed write leaves every row as it was
    EXPECT_DOUBLE_EQ(ds.value(2, Price).toDouble(), 4.5);
    EXPECT_FALSE(ds.hasPendingChanges());

    f.store->failWith.clear();
    EXPECT_EQ(ds.setValues(Price, {{0, 2.5}, {2, 4.0}}), 2);
    ASSERT_EQ(f.store->applied.size(), 1);
    // Two rows in one applied change, not one change per row.
    EXPECT_EQ(f.store->applied[0].changed.size(), 2);
    EXPECT_EQ(f.store->applied[0].original,
              (QHash<qint64, RowValues>{{1, loadedItem(1)}, {3, loadedItem(3)}}));
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(f.store->column(Price)[2], QStringLiteral("4"));

    {
        // With the guard in place the same call keeps its rows pending, and applied stays at one
        // until applyUpdates.
        const Dataset::DeferredWrites deferred(ds);
        EXPECT_EQ(ds.setValues(Price, {{1, 9.0}, {3, 9.0}}), 2);
        EXPECT_EQ(f.store->applied.size(), 1);
        EXPECT_TRUE(ds.hasPendingChanges());
        ds.applyUpdates();
    }
    ASSERT_EQ(f.store->applied.size(), 2);
    EXPECT_EQ(f.store->applied[1].changed.size(), 2);
    EXPECT_FALSE(ds.hasPendingChanges());
}

TEST(DatasetTest, AddRowsWritesWholeRowsWithThePendingChangesAsOneChange)
{
    struct Case
    {
        bool writesThrough;
        int before; // view row, -1 appends
        QStringList names;
    };
    const QStringList ten{QStringLiteral("item1"), QStringLiteral("item2"), QStringLiteral("item3"),
                          QStringLiteral("item4"), QStringLiteral("item5"), QStringLiteral("item6"),
                          QStringLiteral("item7"), QStringLiteral("item8"), QStringLiteral("item9"),
                          QStringLiteral("item10")};
    const QStringList added{QStringLiteral("new1"), QStringLiteral("new2")};
    // Row 3 puts the new rows before item4, 0 before everything, and 10, one past the last row,
    // has the same effect as -1.
    for (const Case &c : {Case{false, 3, ten.mid(0, 3) + added + ten.mid(3)}, Case{false, -1, ten + added},
                          Case{true, 0, added + ten}, Case{true, 10, ten + added}}) {
        SCOPED_TRACE(c.before);
        Fixture f(c.writesThrough);
        Dataset &ds = f.dataset;
        {
            const Dataset::DeferredWrites deferred(ds);
            // View row 9 is item10. Its new price waits under the guard and must go out in the
            // same change as the added rows.
            ds.setValues(Price, {{9, QVariant(99.5)}}); // pending until the rows come
            RowValues first(5), second(5), empty(5);
            first[Name] = QStringLiteral("new1");
            first[StdMode] = QStringLiteral("7"); // converted for the field, as setValue would
            second[Name] = QStringLiteral("new2");
            empty[Name] = QString(); // no value: left out
            // Writes at once, in spite of the guard and also for a store that doesn't write
            // through: no applyUpdates follows, yet the store has the change below. The count of 2
            // leaves out the row without values.
            EXPECT_EQ(ds.addRows({first, empty, second}, c.before), 2);
        }
        ASSERT_EQ(f.store->applied.size(), 1);
        const ChangeSet &change = f.store->applied.first();
        EXPECT_EQ(change.added.size(), 2);
        EXPECT_EQ(change.changed.size(), 1);
        EXPECT_EQ(change.added[0].values[StdMode], QVariant(7));
        EXPECT_FALSE(ds.hasPendingChanges());
        EXPECT_EQ(f.store->column(Name), c.names);
        EXPECT_EQ(f.names(), c.names);
        // The rows carry the keys the store gave them, and the last one is current.
        const int firstNew = int(c.names.indexOf(QStringLiteral("new1")));
        EXPECT_EQ(ds.rowKey(firstNew), 1000);
        // Keys follow the order of the list, without a gap for the row that was left out.
        EXPECT_EQ(ds.rowKey(firstNew + 1), 1001);
        EXPECT_EQ(ds.currentRow(), firstNew + 1);
        EXPECT_EQ(ds.value(firstNew, StdMode), QVariant(7));
    }
}

TEST(DatasetTest, AddRowsChecksEveryValueFirstAndKeepsTheRowsWhenTheWriteFails)
{
    Fixture f;
    Dataset &ds = f.dataset;
    RowValues good(5), bad(5);
    good[Name] = QStringLiteral("good");
    bad[StdMode] = QStringLiteral("not a number");
    // The good row comes first, so an unchanged count and no attempt show that every row is
    // checked before one is added.
    EXPECT_THROW(ds.addRows({good, bad}), Error);
    EXPECT_EQ(f.store->attempts, 0);
    EXPECT_EQ(ds.recordCount(), 10);
    // A row has to bring one value per field, five here; null ones are given as invalid values.
    EXPECT_THROW(ds.addRows({RowValues(4)}), Error); // too few values

    ds.deleteRows({0});
    f.store->failWith = QStringLiteral("database is locked");
    EXPECT_THROW(ds.addRows({good}), Error);
    // Nothing is lost: the row stands pending with the deletion, and the next apply writes both.
    EXPECT_TRUE(ds.hasPendingChanges());
    // One row deleted and one added: nine stored rows and the new one at row 9.
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_EQ(ds.value(9, Name).toString(), QStringLiteral("good"));
    const ChangeSet pending = ds.pendingChanges();
    EXPECT_EQ(pending.added.size(), 1);
    EXPECT_EQ(pending.deleted.size(), 1);

    f.store->failWith.clear();
    RowValues more(5);
    more[Name] = QStringLiteral("more");
    ds.addRows({more}); // joins the rows still waiting
    ASSERT_EQ(f.store->applied.size(), 1);
    // The row that failed, the new one and the waiting deletion go out together. The store ends
    // with nine old rows followed by good and more.
    EXPECT_EQ(f.store->applied.first().added.size(), 2);
    EXPECT_EQ(f.store->column(Name).mid(9), (QStringList{QStringLiteral("good"), QStringLiteral("more")}));
    EXPECT_EQ(f.names(), f.store->column(Name));
    EXPECT_FALSE(ds.hasPendingChanges());
}

TEST(DatasetTest, AHeldChangeIsWrittenOnAnotherThreadAsOneChangeOrStaysPending)
{
    for (const bool fails : {false, true}) {
        for (const bool writesThrough : {false, true}) {
            SCOPED_TRACE(QStringLiteral("fails %1, writes through %2").arg(fails).arg(writesThrough).toStdString());
            Fixture f(writesThrough);
            Dataset &ds = f.dataset;
            {
                // Under this guard even addRows and applyUpdates only collect. Compare
                // DeferredWrites, where both still reach the store.
                const Dataset::HeldWrites held(ds);
                ds.setValues(Price, {{0, QVariant(5.5)}, {9, QVariant(99.5)}});
                RowValues row(5);
                row[Name] = QStringLiteral("new1");
                EXPECT_EQ(ds.addRows({row}, 2), 1);
                // The new row stands at row 2, so view row 5 is item5, not item6.
                ds.deleteRows({5});
                ds.applyUpdates(); // held: nothing reaches the store yet
            }
            EXPECT_EQ(f.store->attempts, 0);
            EXPECT_EQ(ds.value(2, Name).toString(), QStringLiteral("new1"));

            // Hands the collected changes over as one object that can be run elsewhere. The view
            // already shows them before anything is written.
            const std::shared_ptr<Dataset::PendingWrite> write = ds.takeWrite();
            ASSERT_TRUE(write);
            if (fails)
                f.store->failWith = QStringLiteral("database is locked");
            QString failure;
            // The error must be caught inside the thread, since an exception leaving a std::thread
            // ends the program. The text is read after join(), so the two threads never use it at
            // the same time.
            std::thread worker([&] {
                try {
                    write->run();
                } catch (const Error &e) {
                    failure = e.text();
                }
            });
            worker.join();
            // Called after the worker has ended, on the thread that owns the dataset, and for both
            // outcomes: a success clears the pending changes and brings in the stored keys, a
            // failure leaves everything waiting.
            ds.finishWrite(*write);
            EXPECT_EQ(f.store->attempts, 1);
            if (fails) {
                // Nothing lost: every change waits for the next apply, which writes them as one.
                EXPECT_FALSE(failure.isEmpty());
                EXPECT_TRUE(ds.hasPendingChanges());
                f.store->failWith.clear();
                ds.applyUpdates();
            } else {
                EXPECT_TRUE(failure.isEmpty());
            }
            // Success on the thread and a repeated apply after a failure must give the same
            // result: one change with the addition, both prices and the deletion.
            ASSERT_EQ(f.store->applied.size(), 1);
            EXPECT_EQ(f.store->applied.first().added.size(), 1);
            EXPECT_EQ(f.store->applied.first().changed.size(), 2);
            EXPECT_EQ(f.store->applied.first().deleted.size(), 1);
            EXPECT_FALSE(ds.hasPendingChanges());
            EXPECT_EQ(f.names(), f.store->column(Name));
            EXPECT_EQ(ds.rowKey(2), 1000); // the key the store gave
            // With nothing left to write the pointer is empty, so a caller has to test it before
            // running it.
            EXPECT_FALSE(ds.takeWrite());
        }
    }
}
