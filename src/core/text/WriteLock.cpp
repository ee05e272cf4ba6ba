// The write lock of a database folder: the lock file of each folder, shared by this process's threads.
#include "text/WriteLock.h"

#include "common/Error.h"
#include "text/LockFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstring>

namespace vellora {

namespace {

struct Hold
{
    lockfile::Handle handle = lockfile::kNoHandle;
    Qt::HANDLE thread = nullptr;
    int depth = 0;
};

struct Holds
{
    QMutex mutex;
    QWaitCondition freed;
    QHash<QString, Hold> held;              // lock file -> this process's hold
    QHash<QString, quint64> releasedAt;     // lock file -> the count this process last let go at
};

Holds &holds()
{
    static Holds instance;
    return instance;
}

// The lock file of a folder, one path whatever way the folder is named.
QString lockPathOf(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return QDir(canonical.isEmpty() ? info.absoluteFilePath() : canonical).filePath(WriteLock::lockFileName());
}

fs::NativePath nativePathOf(const QString &path)
{
#ifdef _WIN32
    return path.toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString systemErrorText(int code)
{
#ifdef _WIN32
    return QStringLiteral("Windows 错误 %1").arg(code);
#else
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

// The count of a lock file, kept in its first eight bytes, least significant first.
quint64 countOf(const unsigned char (&bytes)[8])
{
    quint64 count = 0;
    for (int i = 7; i >= 0; --i)
        count = (count << 8) | bytes[i];
    return count;
}

quint64 countIn(lockfile::Handle handle)
{
    unsigned char bytes[8];
    return lockfile::readHead(handle, bytes) ? countOf(bytes) : 0;
}

// A count that cannot be written only keeps other windows from noticing this change.
void writeCountIn(lockfile::Handle handle, quint64 count)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(count >> (8 * i));
    lockfile::writeHead(handle, bytes);
}

Error busy(const QString &folder)
{
    return Error(QStringLiteral("数据库“%1”正被其他程序修改，请稍后再试").arg(QDir::toNativeSeparators(folder)));
}

} // namespace

int WriteLock::patientWaitMs()
{
    static const int wait = [] {
        bool ok = false;
        const int fromEnvironment = qEnvironmentVariableIntValue("VELLORA_LOCK_WAIT_MS", &ok);
        return ok && fromEnvironment >= 0 ? fromEnvironment : 5000;
    }();
    return wait;
}

WriteLock::WriteLock(const QString &folder, int waitMs)
{
    const QString path = lockPathOf(folder);
    const QDeadlineTimer deadline(waitMs < 0 ? patientWaitMs() : waitMs);
    const Qt::HANDLE self = QThread::currentThreadId();
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    for (;;) {
        if (const auto it = all.held.find(path); it != all.held.end()) {
            if (it->thread == self) {
                ++it->depth;
                m_key = path;
                return;
            }
            // Another thread of this process writes there: wait for it as for another process.
            if (deadline.hasExpired() || !all.freed.wait(&all.mutex, deadline)) {
                if (all.held.contains(path))
                    throw busy(folder);
            }
            continue;
        }
        lockfile::Handle handle = lockfile::kNoHandle;
        int error = 0;
        switch (lockfile::open(nativePathOf(path), handle, error)) {
        case lockfile::OpenResult::Unwritable:
            return; // nothing can be written there: the write itself says why
        case lockfile::OpenResult::Failed:
            throw Error(QStringLiteral("无法打开写入锁文件“%1”：%2")
                            .arg(QDir::toNativeSeparators(path), systemErrorText(error)));
        case lockfile::OpenResult::Opened:
            break;
        }
        if (lockfile::tryLock(handle)) {
            all.held.insert(path, Hold{handle, self, 1});
            m_key = path;
            return;
        }
        lockfile::close(handle);
        if (deadline.hasExpired())
            throw busy(folder);
        locker.unlock();
        QThread::msleep(std::min<qint64>(20, std::max<qint64>(1, deadline.remainingTime())));
        locker.relock();
    }
}

WriteLock::~WriteLock()
{
    if (m_key.isEmpty())
        return;
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    const auto it = all.held.find(m_key);
    if (it == all.held.end() || --it->depth > 0)
        return;
    const quint64 count = countIn(it->handle) + 1;
    writeCountIn(it->handle, count);
    all.releasedAt.insert(m_key, count);
    lockfile::close(it->handle);
    all.held.erase(it);
    all.freed.wakeAll();
}

bool WriteLock::isHeld(const QString &folder)
{
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    const auto it = all.held.constFind(lockPathOf(folder));
    return it != all.held.constEnd() && it->thread == QThread::currentThreadId();
}

quint64 WriteLock::releaseCount(const QString &folder)
{
    unsigned char bytes[8];
    return lockfile::readHeadAt(nativePathOf(lockPathOf(folder)), bytes) ? countOf(bytes) : 0;
}

bool WriteLock::lastReleasedHere(const QString &folder, quint64 count)
{
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    return all.releasedAt.value(lockPathOf(folder)) == count;
}

} // namespace vellora
