// The write lock of a database folder: every process of ours that writes there takes turns.
#pragma once

#include <QString>

namespace vellora {

// One lock per database folder, on the lock file "Vellora.lck" in it, taken with the system's own file
// locks (flock on Linux, LockFileEx on Windows): another process of ours that wants to write there
// waits, and a process that dies lets go at once, so a crash never leaves a stale lock.
//
// A writer holds it from the check of what it writes to the rename or commit. In one process the lock
// is shared by its threads: a thread that already holds it takes it again at once (the inner hold lets
// go of nothing), another thread waits as another process would.
//
// A folder where the lock file cannot be made (a read-only folder or medium) is not locked: nothing can
// be written there, and the write itself says why.
class WriteLock
{
public:
    // How long a writer waits by default: 5 s, or VELLORA_LOCK_WAIT_MS milliseconds when set.
    static int patientWaitMs();
    // How long a save the user did not ask for waits (moving to another row).
    static constexpr int kBriefWaitMs = 200;

    // Takes the lock of `folder`, waiting up to `waitMs` milliseconds (-1: patientWaitMs()). Throws Error
    // ("数据库“…”正被其他程序修改，请稍后再试") when another process or thread still holds it then.
    explicit WriteLock(const QString &folder, int waitMs = -1);
    // Lets go (the last hold of this thread), counting one change in the lock file.
    ~WriteLock();
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

    static QString lockFileName() { return QStringLiteral("Vellora.lck"); }
    // Whether this thread holds the lock of `folder`.
    static bool isHeld(const QString &folder);

    // How many times a writer has let go of the lock of `folder` (the count kept in its lock file; 0
    // when there is none), and whether this process was the last to let go at that count: a window
    // that sees another count knows another program wrote there.
    static quint64 releaseCount(const QString &folder);
    static bool lastReleasedHere(const QString &folder, quint64 count);

private:
    QString m_key; // empty when the folder is not locked
};

} // namespace vellora
