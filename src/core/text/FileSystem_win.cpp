// The system's file calls under the safe file writer: Windows, the C runtime and the Win32 API only.
#include "text/FileSystem.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace vellora::fs {

// These functions put the file writer's steps on the C runtime, and the final replacement on
// Win32. Steps without a counterpart here return a fixed neutral answer, which the caller takes as
// nothing to do. Binary mode matters in both opens, as text mode would turn each LF written into
// CR LF.
int createNew(const NativePath &path)
{
    return ::_wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int openReadWrite(const NativePath &path)
{
    return ::_wopen(path.c_str(), _O_RDWR | _O_BINARY);
}

std::int64_t writeSome(int fd, const char *data, std::int64_t size)
{
    return ::_write(fd, data, unsigned(size));
}

bool syncFile(int fd)
{
    return ::_commit(fd) == 0;
}

bool closeFile(int fd)
{
    return ::_close(fd) == 0;
}

std::optional<unsigned> filePermissions(const NativePath &)
{
    return std::nullopt;
}

void setFilePermissions(int, unsigned) {}

bool isNonRegularFile(const NativePath &)
{
    return false;
}

bool replaceFile(const NativePath &from, const NativePath &to, ReplaceError &error)
{
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // A set systemCode makes FileWriter::commit() show this number instead of an errno text.
    error = {0, ::GetLastError()};
    return false;
}

void syncFolder(const NativePath &) {}

int holdOpen(const NativePath &)
{
    return -1;
}

} // namespace vellora::fs
