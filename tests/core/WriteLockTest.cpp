// Tests of the write lock of a database folder: threads of one process, another process holding it, a
// holder that dies, and the count of changes that tells a window another program wrote.
#include "common/Error.h"
#include "text/WriteLock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace vellora;

namespace {

// Another process holding the folder's lock: flock(1) takes the same kind of lock the lock file uses.
class OtherHolder
{
public:
    explicit OtherHolder(const QString &folder)
    {
        // One process holds it: the shell locks its own descriptor with flock(1) and becomes the sleep.
        m_process.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\"; flock 9; echo held; exec sleep 60"),
                         QDir(folder).filePath(WriteLock::lockFileName())});
        m_started = m_process.waitForStarted() && m_process.waitForReadyRead(5000);
    }
    ~OtherHolder() { kill(); }
    bool holds() const { return m_started; }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill(); // SIGKILL: no chance to let go itself
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace

TEST(WriteLockTest, AThreadTakesItAgainAtOnceAndAnotherThreadWaitsForIt)
{
    QTemporaryDir dir;
    std::atomic<bool> otherGotIt{false};
    QString otherRefusal;
    {
        const WriteLock outer(dir.path());
        {
            const WriteLock inner(dir.path(), 0); // the same thread: no wait
            EXPECT_TRUE(WriteLock::isHeld(dir.path()));
        }
        EXPECT_TRUE(WriteLock::isHeld(dir.path())) << "the inner hold lets go of nothing";
        std::thread([&] {
            try {
                const WriteLock other(dir.path(), 100);
                otherGotIt = true;
            } catch (const Error &e) {
                otherRefusal = e.text();
            }
        }).join();
        EXPECT_FALSE(otherGotIt);
        EXPECT_TRUE(otherRefusal.endsWith(QStringLiteral("正被其他程序修改，请稍后再试"))) << otherRefusal.toStdString();
    }
    EXPECT_FALSE(WriteLock::isHeld(dir.path()));

    // A waiting thread takes it as soon as the holder lets go.
    std::optional<WriteLock> held(std::in_place, dir.path());
    std::thread waiter([&] {
        const WriteLock other(dir.path(), 5000);
        otherGotIt = true;
    });
    QThread::msleep(50);
    EXPECT_FALSE(otherGotIt);
    held.reset();
    waiter.join();
    EXPECT_TRUE(otherGotIt);
}

#ifdef Q_OS_UNIX
TEST(WriteLockTest, AnotherProcessHoldingItIsWaitedForAndALockOfADeadProcessIsFreeAtOnce)
{
    QTemporaryDir dir;
    OtherHolder other(dir.path());
    ASSERT_TRUE(other.holds());

    QElapsedTimer waited;
    waited.start();
    try {
        const WriteLock lock(dir.path(), 300);
        FAIL() << "taken while another process holds it";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(dir.path()))) << e.text().toStdString();
        EXPECT_TRUE(e.text().endsWith(QStringLiteral("正被其他程序修改，请稍后再试")));
    }
    EXPECT_GE(waited.elapsed(), 250) << "a writer waits a while before it gives up";

    other.kill();
    waited.restart();
    const WriteLock lock(dir.path(), 0);
    EXPECT_LT(waited.elapsed(), 100);
}
#endif

TEST(WriteLockTest, AFolderWhereNoLockFileCanBeMadeIsNotLocked)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
    const WriteLock lock(missing, 0); // the write there fails with its own reason
    EXPECT_FALSE(WriteLock::isHeld(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(WriteLockTest, EveryLetGoCountsAndAWindowTellsItsOwnFromAnotherProgramsWrite)
{
    QTemporaryDir dir;
    EXPECT_EQ(WriteLock::releaseCount(dir.path()), 0u);
    { const WriteLock lock(dir.path()); }
    const quint64 mine = WriteLock::releaseCount(dir.path());
    EXPECT_EQ(mine, 1u);
    EXPECT_TRUE(WriteLock::lastReleasedHere(dir.path(), mine));
    {
        // Nested holds count once.
        const WriteLock outer(dir.path());
        const WriteLock inner(dir.path());
    }
    EXPECT_EQ(WriteLock::releaseCount(dir.path()), 2u);

#ifdef Q_OS_UNIX
    // Another process that takes the lock and counts (as ours do) is not this process.
    QProcess other;
    const QString lockFile = QDir(dir.path()).filePath(WriteLock::lockFileName());
    other.start(QStringLiteral("flock"),
                {lockFile, QStringLiteral("-c"),
                 QStringLiteral("printf '\\003\\0\\0\\0\\0\\0\\0\\0' | dd of='%1' conv=notrunc status=none")
                     .arg(lockFile)});
    ASSERT_TRUE(other.waitForFinished());
    EXPECT_EQ(WriteLock::releaseCount(dir.path()), 3u);
    EXPECT_FALSE(WriteLock::lastReleasedHere(dir.path(), 3u));
#endif
}
