// The system's file calls under the safe file writer, one implementation per platform (no Qt here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellora::fs {

// A path as the system's calls take it: UTF-16 on Windows, the file name's bytes elsewhere.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// Files are C runtime descriptors. A call that fails leaves errno set, unless it says otherwise.

// Makes a new file for writing only; fails with EEXIST when something of that name is there. The
// descriptor, or -1.
int createNew(const NativePath &path);
// Opens an existing file for reading and writing. The descriptor, or -1.
int openReadWrite(const NativePath &path);
// One write of up to `size` bytes (at most 1 GiB): the number written, or -1.
std::int64_t writeSome(int fd, const char *data, std::int64_t size);
// Syncs what the system holds of the file to the disk. False when it cannot.
bool syncFile(int fd);
bool closeFile(int fd);

// The permission bits of the existing file at `path`, for the file that replaces it; none where there
// is no such file or the system keeps no such bits (Windows).
std::optional<unsigned> filePermissions(const NativePath &path);
// Gives the open file those bits. Best effort: a failure is not reported.
void setFilePermissions(int fd, unsigned permissions);

// True when the entry at `path` (a link itself, not what it points to) is there and is no regular
// file: a pipe, a device, a socket. False when it is one or cannot be looked at; on Windows always
// false, the caller decides there.
bool isNonRegularFile(const NativePath &path);

// Why replaceFile() failed: an errno value, or on Windows the system's own code (GetLastError()).
struct ReplaceError
{
    int errorNumber = 0;
    std::optional<unsigned long> systemCode;
};
// Puts the file `from` in place of `to` in one step, replacing it. Sets `error` (not errno) on failure.
bool replaceFile(const NativePath &from, const NativePath &to, ReplaceError &error);

// Syncs a folder's entries to the disk. Best effort; nothing to do on Windows.
void syncFolder(const NativePath &folder);

// Opens the file at `path` for reading only so that its space stays until closeFile(). -1 where it
// cannot, and always on Windows, where the system would refuse the rename over an open file.
int holdOpen(const NativePath &path);

} // namespace vellora::fs
