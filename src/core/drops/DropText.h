// A drop file's text: a text file read and written with its encoding, mark and line ends kept.
#pragma once

#include "text/FileWrite.h"
#include "text/TextFile.h"

namespace vellora {

class DropFolder;

// A drop file is a text file; these names say where a drop file is meant.
using DropText = TextFile;

inline DropText decodeDropText(const QByteArray &bytes)
{
    return decodeText(bytes);
}
inline QByteArray encodeDropText(const DropText &text)
{
    return encodeText(text);
}

// Reads a drop file (a regular file, not a link, of at most kMaxTextFileBytes). Throws Error.
DropText readDropFile(const QString &path);
// Writes `text` to text.path in one step, only while a file it was read from still holds the bytes read
// (see writeTextFile); returns the bytes written. Throws Error on failure; the file is then as it was.
QByteArray writeDropFile(const DropText &text);

// What stands in `folder` under the name of the monster's drop file (letter case ignored) when it is no
// drop file: a link, a folder, a pipe or a device, which DropFolder::findFile passes over. The message
// saying so, naming it; empty when nothing of that name is there (the monster has no drop file). Throws
// Error for a name dropNameProblem refuses.
QString unusableDropFileMessage(const DropFolder &folder, const QString &monsterName);

} // namespace vellora
