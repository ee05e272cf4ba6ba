// The lock file on Linux: flock on an open file, let go when it is closed or the process dies.
#include "text/LockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vellora::lockfile {

// The lock belongs to the open file description that open() makes, so two opens of one path
// compete even within a process. Callers open, then try the lock, and close() ends both. The head
// is read and written by position, independent of the lock, which is only advisory.
OpenResult open(const fs::NativePath &path, Handle &handle, int &errorCode)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        handle = fd;
        return OpenResult::Opened;
    }
    const int code = errno;
    errorCode = code;
    // With O_CREAT, ENOENT points to a missing folder rather than a missing lock file.
    if (code == EACCES || code == EPERM || code == EROFS || code == ENOENT || code == ENOTDIR)
        return OpenResult::Unwritable;
    return OpenResult::Failed;
}

bool tryLock(Handle handle)
{
    int rc;
    do {
        // A held lock gives EWOULDBLOCK, which ends the loop and returns false; only an
        // interrupted call is repeated.
        rc = ::flock(int(handle), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void close(Handle handle)
{
    ::close(int(handle));
}

bool readHead(Handle handle, unsigned char (&bytes)[8])
{
    // A shorter file gives a smaller count and an error gives -1; neither equals 8.
    return ::pread(int(handle), bytes, sizeof bytes, 0) == sizeof bytes;
}

bool readHeadAt(const fs::NativePath &path, unsigned char (&bytes)[8])
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = readHead(fd, bytes);
    ::close(fd);
    return read;
}

void writeHead(Handle handle, const unsigned char (&bytes)[8])
{
    [[maybe_unused]] const ssize_t written = ::pwrite(int(handle), bytes, sizeof bytes, 0);
}

} // namespace vellora::lockfile
