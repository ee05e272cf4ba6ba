// The system's own lock on one open file, as the write lock uses it: one file per platform (no Qt here).
#pragma once

#include "text/FileSystem.h"

#include <cstdint>

namespace vellora::lockfile {

using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

enum class OpenResult
{
    Opened,
    Unwritable, // the folder or medium takes no new file: nothing can be written there
    Failed
};

// Opens the lock file at `path`, making it when it is not there. `errorCode` is the system's error
// number (errno, or GetLastError on Windows) when it fails.
OpenResult open(const fs::NativePath &path, Handle &handle, int &errorCode);
// Takes the exclusive lock without waiting; false when another holder has it.
bool tryLock(Handle handle);
// Closes the file, letting go of its lock.
void close(Handle handle);
// The file's first eight bytes (where the write lock keeps its count): false when there are fewer, or
// the file cannot be read. Through an open handle or by path.
bool readHead(Handle handle, unsigned char (&bytes)[8]);
bool readHeadAt(const fs::NativePath &path, unsigned char (&bytes)[8]);
// Best effort: a head that cannot be written is not reported.
void writeHead(Handle handle, const unsigned char (&bytes)[8]);

} // namespace vellora::lockfile
