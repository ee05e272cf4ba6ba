// Tests of the worker-thread runner: a cancel before the first write leaves the table untouched, a
// cancel after it is ignored and the write completes, progress and errors reach the owner.
#include "dataset/Dataset.h"
#include "dataset/LongRun.h"
#include "store/SqliteTableStore.h"
#include "support/RawDatabase.h"
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

using namespace vellora;
using vellora::test::RawDatabase;

namespace {

class LongRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        makeItems(QStringLiteral("GeeM2.db"));
    }

    // Each call needs a name not yet used in m_dir: CREATE TABLE fails on a table that exists, and
    // the tests count on the starting prices 10, 20 and 30.
    void makeItems(const QString &name)
    {
        m_path = m_dir.filePath(name);
        RawDatabase db(m_path);
        db.exec(QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Name TEXT(30), Price INTEGER);"
                               "INSERT INTO StdItems VALUES (1, '木剑', 10), (2, '铁剑', 20), (3, '头盔', 30);"));
    }

    // A run that prepares every row's new price (waiting at `gate` until the test lets it go), then
    // writes them through its own store in one change, as the owner's dataset would hand them over.
    LongRun::Work doublePrices(std::atomic<bool> &gate, std::atomic<bool> &prepared)
    {
        // gate and prepared are captured by reference and m_path through this, so they must
        // outlive the run; the test declares both flags before its LongRun and waits for it.
        return [this, &gate, &prepared](const ProgressCallback &progress, CancelToken &cancel) {
            SqliteTableStore store(m_path, QStringLiteral("StdItems"));
            ChangeSet changes;
            qint64 done = 0;
            store.loadAll([&](qint64 key, RowValues &&values) {
                // Indexes 1 to 3 are Idx, Name and Price, so the prices 10, 20 and 30 become 20,
                // 40 and 60.
                changes.changed[key][3] = values[3].toLongLong() * 2;
                changes.original.insert(key, values);
                progress(++done, 3);
            });
            prepared.store(true);
            while (!gate.load())
                std::this_thread::yield();
            // Nothing after this call tests for a cancel, so on a cancelled run it must leave the
            // lambda itself, or applyChanges would still write.
            cancel.beginWriting();
            store.applyChanges(changes);
        };
    }

    QStringList prices() const
    {
        return RawDatabase(m_path).rows(QStringLiteral("SELECT Price FROM StdItems ORDER BY rowid"));
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(LongRunTest, ACancelCountsOnlyBeforeTheFirstWrite)
{
    for (const bool cancelBeforeWriting : {true, false}) {
        SCOPED_TRACE(cancelBeforeWriting ? "cancel before writing" : "cancel after writing began");
        // int(true) and int(false) give 1.db and 0.db, so the second pass starts from undoubled
        // prices.
        makeItems(QStringLiteral("%1.db").arg(int(cancelBeforeWriting)));
        std::atomic<bool> gate{false};
        std::atomic<bool> prepared{false};
        LongRun run;
        run.start(doublePrices(gate, prepared));
        while (!prepared.load())
            std::this_thread::yield();
        if (cancelBeforeWriting) {
            EXPECT_TRUE(run.cancel());
            gate.store(true);
        } else {
            gate.store(true);
            // A short write may be over before this thread sees isWriting(), so isFinished() also
            // ends the loop; cancel() must return false in either state.
            while (!run.isWriting() && !run.isFinished())
                std::this_thread::yield();
            EXPECT_FALSE(run.cancel()) << "a cancel after the first write is not honoured";
        }
        run.wait();
        EXPECT_TRUE(run.isFinished());
        EXPECT_EQ(run.wasCancelled(), cancelBeforeWriting);
        EXPECT_NO_THROW(run.rethrowError());
        // The rows are loaded before prepared is set, so progress stands at 3 of 3 even when the
        // write is cancelled.
        EXPECT_EQ(run.done(), 3);
        EXPECT_EQ(run.total(), 3);
        EXPECT_EQ(prices(), cancelBeforeWriting
                                ? (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")})
                                : (QStringList{QStringLiteral("20"), QStringLiteral("40"), QStringLiteral("60")}));
    }
}

TEST_F(LongRunTest, TheWorksErrorReachesTheOwnerAndTheTableStaysAsItWas)
{
    std::atomic<bool> gate{true};
    std::atomic<bool> prepared{false};
    {
        RawDatabase db(m_path);
        db.exec(QStringLiteral("UPDATE StdItems SET Name='别的' WHERE Idx=2")); // after our load: see below
    }
    LongRun run;
    run.start([&](const ProgressCallback &progress, CancelToken &cancel) {
        SqliteTableStore store(m_path, QStringLiteral("StdItems"));
        ChangeSet changes;
        store.loadAll([&](qint64 key, RowValues &&values) {
            // The file already holds the other name, so putting the old one back makes original
            // differ from the table in row 2, as if the change fell between load and write, with
            // no threads to time.
            if (key == 2)
                values[2] = QStringLiteral("铁剑"); // what this run loaded before another program's change
            // All three rows get a new price though only one conflicts, so the last check also
            // shows that rows 1 and 3 were not written.
            changes.changed[key][3] = 99;
            changes.original.insert(key, values);
        });
        progress(1, 1);
        cancel.beginWriting();
        store.applyChanges(changes);
    });
    run.wait();
    EXPECT_FALSE(run.wasCancelled());
    EXPECT_THROW(run.rethrowError(), Error);
    EXPECT_EQ(prices(), (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
}

} // namespace
