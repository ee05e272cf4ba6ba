// The system's file calls under the safe file writer: POSIX.
#include "text/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellora::fs {

// Each function here hands one step of the file writer to a POSIX call. A failing open, write,
// sync or close leaves errno as the call set it, while replaceFile() copies it into its error
// argument. Descriptors returned here belong to the caller until closeFile().
int createNew(const NativePath &path)
{
    return ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
}

int openReadWrite(const NativePath &path)
{
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

std::int64_t writeSome(int fd, const char *data, std::int64_t size)
{
    // May take fewer bytes than asked; FileWriter::write() moves on by the count and calls again.
    return ::write(fd, data, size_t(size));
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

bool closeFile(int fd)
{
    return ::close(fd) == 0;
}

std::optional<unsigned> filePermissions(const NativePath &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Drops the file type and keeps the mode bits: 0100644 becomes 0644.
    return unsigned(st.st_mode & 07777);
}

void setFilePermissions(int fd, unsigned permissions)
{
    (void)::fchmod(fd, mode_t(permissions));
}

bool isNonRegularFile(const NativePath &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool replaceFile(const NativePath &from, const NativePath &to, ReplaceError &error)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = {errno, std::nullopt};
    return false;
}

void syncFolder(const NativePath &folder)
{
    // fsync needs a descriptor, and a folder can be opened only for reading.
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        (void)::fsync(handle);
        ::close(handle);
    }
}

int holdOpen(const NativePath &path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace vellora::fs
