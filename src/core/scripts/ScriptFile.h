// The server's item script file QFunction-0.txt: reading one "[@StdModeFunc<n>]" section and writing an
// edited section back while every byte outside it stays as it was.
#pragma once

#include "items/EditorRanges.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// "[@StdModeFunc7]": the header line of section 7 as this system writes it.
QString scriptSectionHeader(qint64 number);

// The section numbers the trigger editor offers (the cell's own range narrows them further).
ValueRange scriptSectionRange();

// Where the script file of a version directory is: Mir200\Envir\Market_Def\QFunction-0.txt below the
// version directory (a "Mud2\DB\" part of it taken out), each part matched without regard to letter
// case. When there is no such file, the path it would have (for messages); empty without a version
// directory.
QString scriptFilePath(const QString &versionDir);

// What "修改" prepared: the file's new bytes and the section's new number.
struct ScriptEdit
{
    bool changed = false; // false: the text is the section as loaded; nothing to write
    qint64 number = -1;   // the section's number after the edit (the header of the first line)
    QByteArray bytes;     // the whole file as it will be written
};

// One reading of the script file. The file is kept as the bytes it was read as, cut into lines (each
// with its own line end), so that a rewrite puts back every line it does not change byte for byte,
// including lines whose bytes the file's encoding cannot decode.
//
// A section is its header line (trimmed, letter case ignored) and the lines after it up to the next
// line that begins with "[@" (trimmed), or the end of the file. Inside it the editor shows the lines up
// to the first one that begins with "}", leaving out empty lines and lines that begin with "{"; the
// reader and the rewrite both go by this one rule.
class ScriptFile
{
public:
    // Reads the file at `path`. A missing file reads as a file without sections. Throws Error when
    // the file exists but cannot be read.
    static ScriptFile read(const QString &path);

    const QString &path() const { return m_path; }
    bool exists() const { return m_exists; }
    bool hasSection(qint64 number) const;

    // The lines the editor shows for section `number`: its header line and the shown lines, trimmed;
    // only scriptSectionHeader(number) when the section or the file is missing.
    QStringList sectionLines(qint64 number) const;

    // Checks the edited lines of the section opened as `openingNumber` and prepares the file's new
    // bytes. Empty lines above the first line and below the last are not part of the edit. Lines
    // equal to sectionLines(openingNumber) (exactly, letter case counting) give changed = false.
    // Otherwise the first line must be a header "[@StdModeFunc<m>]"; m must lie in `range`; no other
    // line of the file may name m's header (comments aside); no other edited line may begin with
    // "[@"; every edited line must be one the file's encoding can hold. Throws Error with the text
    // for the user when any of these fails, or when the file is missing or changed on disk since it
    // was read. The lines the editor did not show (structure lines, the part from "}" on) are kept.
    ScriptEdit prepare(qint64 openingNumber, const QStringList &editedLines, const ValueRange &range) const;

    // Writes prepared bytes through a temporary file replaced in one step, after checking that the
    // file on disk still holds the bytes read. Throws Error otherwise; the file is then as it was.
    void write(const ScriptEdit &edit) const;

    // The duplicate-number message (without the "错误提示：" the editor puts before it).
    static QString duplicateMessage(qint64 number);

private:
    struct Line
    {
        QByteArray content; // without the line end
        QByteArray ending;  // "\r\n", "\n" (in the file's encoding), or empty for a last line without one
        QString text;       // the content decoded (bytes that do not decode become U+FFFD)
    };
    struct Section
    {
        int header = -1;  // line index of the header, -1 when missing
        int end = 0;      // first line after the section
        QList<int> shown; // indexes of the shown body lines
        int tail = 0;     // first line after the last shown line (or after the header)
    };
    enum class Encoding
    {
        Ansi,
        Utf8,
        Utf16LE,
        Utf16BE
    };

    Section locate(qint64 number) const;
    void ensureUnchangedOnDisk() const;
    QByteArray encodeLine(const QString &text, int lineNumber) const;

    QString m_path;
    bool m_exists = false;
    QByteArray m_bytes; // the whole file as read
    QByteArray m_mark;  // byte-order mark
    Encoding m_encoding = Encoding::Ansi;
    QByteArray m_lineEnd; // the line end new lines get, in the file's encoding
    bool m_finalLineEnd = true;
    QList<Line> m_lines;
};

} // namespace vellora
