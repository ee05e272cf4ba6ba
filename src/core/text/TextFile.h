// A text file with how it is stored (encoding, byte-order mark, line ends), read and written back alike.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellora {

enum class TextEncoding
{
    Ansi, // the system ANSI code page (GBK by default)
    Utf8,
    Utf16LE,
    Utf16BE
};

// "gbk" (the ANSI code page's name in lower case), "utf-8", "utf-16le", "utf-16be".
QString encodingWord(TextEncoding encoding);

// The largest text file read: server text files are a few kilobytes; one far larger is no such file
// and would only fill the memory.
constexpr qint64 kMaxTextFileBytes = 64 * 1024 * 1024;

// The text of one file and the way its bytes are laid out, so that saving changes only what the
// user changed: the encoding and the mark it was read with, its line end, and whether its last line
// ends with one. A new file is ANSI with CR LF after every line.
struct TextFile
{
    QString path; // the file it was read from and is written to; never rebuilt from a name
    TextEncoding encoding = TextEncoding::Ansi;
    bool byteOrderMark = false;
    QString lineEnd = QStringLiteral("\r\n");
    bool finalLineEnd = true;
    QString text; // the lines joined with "\n", without a final "\n"

    // Lines whose bytes do not decode cleanly (a stray byte, a character cut short at the end), by the
    // text they were shown as: such a line written back unchanged gets its own bytes again.
    QHash<QString, QByteArray> undecodedLines;

    // The file's bytes when it was read (or last written by us); none for a text not read from a file.
    // A write compares the file with them first, so that a change another program made meanwhile is
    // never overwritten.
    std::optional<QByteArray> bytesOnDisk;

    // The lines as a text box holds them; an empty text has none.
    QStringList lines() const;
    int lineCount() const { return int(lines().size()); }
};

// The lines of a text as a list box or memo holds them: split at CR LF, LF or CR; a line end after
// the last line does not start another one; an empty text has no lines.
QStringList textLines(const QString &text);

// Reads bytes: a byte-order mark names UTF-8 or UTF-16; without one, bytes that are valid UTF-8 and
// not plain ASCII are UTF-8 (a file saved by a modern editor), anything else is the ANSI code page.
TextFile decodeText(const QByteArray &bytes);
// The bytes `text` is stored as. Throws Error naming the first line that the encoding cannot hold
// (such text is refused, never written with "?" in place of what was typed), or a line that held
// undecodable bytes and was changed.
QByteArray encodeText(const TextFile &text);

// Why the entry at `path` is no regular file to read: a link (never followed, so that a read stays in
// the folder the user chose), a folder, a pipe or a device. Empty for a regular file, or when nothing
// is there.
QString notRegularFileReason(const QString &path);

// Reads a regular file (not a link) of at most kMaxTextFileBytes. Throws Error when it cannot be read,
// saying why (notRegularFileReason, a missing file, the system's reason).
TextFile readTextFile(const QString &path);
// Writes `text` to text.path through a FileWriter and returns the bytes written. A text read from the
// file (bytesOnDisk) is written only while the file still holds those bytes; a file changed by another
// program meanwhile is refused, naming it. Throws Error on failure; the file is then as it was. A writer
// that another process may meet holds the folder's write lock around it (see WriteLock).
QByteArray writeTextFile(const TextFile &text);

} // namespace vellora
