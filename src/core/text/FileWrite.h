// Writing a whole file safely: a temporary file beside the target, every step checked, one rename.
#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace vellora {

// Writes a file so that it is always either the old file or the new one, never a part:
// the bytes go to a new temporary file in the target's folder; every write, the flush, the sync to
// disk and the close are checked; then one rename puts it in place (and the folder is synced).
// Any failure removes the temporary file, leaves the old file as it was and throws Error with a
// message naming the file and the reason (a full disk says so).
//
// Only a regular file is replaced. A target that exists and is anything else (a folder, a pipe, a
// device) is refused, and so is a symbolic link, whatever it points to: replacing the link would cut
// it, writing through it would write outside the folder the operator chose. A new file gets the
// permissions a new file gets; a replaced file keeps its own.
class FileWriter
{
public:
    // Checks the target and makes the temporary file. Throws Error.
    explicit FileWriter(const QString &target);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    void write(const QByteArray &bytes);
    void write(const char *data, qint64 size);

    // For a library that writes a file only by its name (the workbook writer): the temporary file's
    // path, closed here; whatever is written there by commit() replaces the target.
    QString handOverTemporary();

    // Syncs the temporary file and puts it in place of the target. Throws Error; the target is then
    // as it was.
    void commit();

    const QString &target() const { return m_target; }

private:
    [[noreturn]] void fail(const QString &reason);

    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    bool m_handedOver = false;
    bool m_done = false;
#ifdef _WIN32
    void *m_handle = nullptr;
#endif
};

// Writes `bytes` as the whole file at `path` through a FileWriter. Throws Error.
void writeFileAtomic(const QString &path, const QByteArray &bytes);

// Refuses (throws Error) a target that exists and is not a regular file, or that is a symbolic link.
void checkWriteTarget(const QString &path);

// Why a write failed, in the user's words, from the system's error number: "磁盘空间不足" for a full
// disk, and so on; the system's own text for the rarer ones.
QString fileWriteReason(int errorNumber);

// Creates an empty file where none is. Making a file of no bytes is one step by itself, so no
// temporary file is needed, and creating it only when absent never replaces a file that appeared in
// the meantime. Returns false when something of that name exists; throws Error when it cannot be made.
bool createEmptyFile(const QString &path);

// A fault for tests: the next file writes fail at `step` with the system error `errorNumber` (ENOSPC,
// EIO, ...), as a full or failing disk makes them fail. `count` writes fail, then writing works again.
enum class FileWriteStep
{
    None,
    Create, // making the temporary file
    Write,
    Sync,
    Rename
};
// Flushes `file` and syncs what the system still holds of it to the disk. False (errno set) when it
// cannot: only a sync that succeeds says the bytes are there.
bool syncToDisk(QFileDevice &file);
// Syncs a folder's entries (a rename in it) to the disk. Best effort: the files in it are whole either
// way, and a failure only decides which of old and new survives a power cut, so it is not reported.
void syncFolder(const QString &folder);

// Freeing a large file's space is slow on some file systems, inside the rename over it or its removal.
// A file held open keeps its space until it is closed: holdFile() opens the file at `path` before it is
// replaced or removed (-1 where it cannot, or where the system would refuse the rename of an open
// file), and releaseHeldFile() closes it on a thread of its own, so that the space is freed beside the
// caller. Neither throws.
int holdFile(const QString &path);
void releaseHeldFile(int handle);

void injectFileWriteFault(FileWriteStep step, int errorNumber, int count = 1);
void clearFileWriteFault();

} // namespace vellora
