// The lock file on Windows: LockFileEx on an open handle, let go when it is closed or the process dies.
#include "text/LockFile.h"

#include <windows.h>

namespace vellora::lockfile {

namespace {

// The locked byte lies far past the count, so that reading the count never meets the lock.
constexpr DWORD kLockedOffsetHigh = 0;
// The count takes bytes 0 to 7 and the lock sits at 1 GiB. Windows enforces byte-range locks, so
// locking the count itself would make reads through other handles fail. A range past the end of
// the file can be locked without growing it.
constexpr DWORD kLockedOffsetLow = 0x40000000;

HANDLE win(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

bool readHeadOf(HANDLE file, unsigned char (&bytes)[8])
{
    // A zeroed OVERLAPPED means offset 0, so the read starts at the head wherever the file pointer
    // stands.
    OVERLAPPED at = {};
    DWORD read = 0;
    return ReadFile(file, bytes, sizeof bytes, &read, &at) && read == sizeof bytes;
}

} // namespace

OpenResult open(const fs::NativePath &path, Handle &handle, int &errorCode)
{
    // Sharing read and write lets a second holder open the file too, so that the contest is
    // decided in tryLock() and not by a sharing violation here.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        handle = reinterpret_cast<Handle>(file);
        return OpenResult::Opened;
    }
    const DWORD code = GetLastError();
    errorCode = int(code);
    if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_PATH_NOT_FOUND ||
        code == ERROR_FILE_NOT_FOUND)
        return OpenResult::Unwritable;
    return OpenResult::Failed;
}

bool tryLock(Handle handle)
{
    OVERLAPPED at = {};
    at.Offset = kLockedOffsetLow;
    at.OffsetHigh = kLockedOffsetHigh;
    // Locks one byte; every contender must use the same offset, or their locks would not collide.
    return LockFileEx(win(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void close(Handle handle)
{
    CloseHandle(win(handle));
}

bool readHead(Handle handle, unsigned char (&bytes)[8])
{
    return readHeadOf(win(handle), bytes);
}

bool readHeadAt(const fs::NativePath &path, unsigned char (&bytes)[8])
{
    // Write sharing is needed because a lock holder has the file open for writing. OPEN_EXISTING
    // keeps a mere look from creating the file.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool read = readHeadOf(file, bytes);
    CloseHandle(file);
    return read;
}

void writeHead(Handle handle, const unsigned char (&bytes)[8])
{
    OVERLAPPED at = {};
    DWORD written = 0;
    WriteFile(win(handle), bytes, sizeof bytes, &written, &at);
}

} // namespace vellora::lockfile
