// Drop files in bulk: an empty file for every monster without one, and one drop text for a list of monsters.
#pragma once

#include "store/TableStore.h"

#include <QString>
#include <QStringList>

namespace vellora {

class CancelToken;
class Dataset;

// Guards, castle parts and training dummies: never given a drop file in bulk.
QStringList excludedMonsterNames();
// The castle's own names for its parts and guards: the non-empty values of MainDoorName,
// LeftWallName, CenterWallName, RightWallName, Archer_1_Name and Guard_1_Name in the [Defense]
// section of Mir200\Castle\0\SabukW.txt below `serverRoot` (found without regard to letter case).
// None when the file is missing.
QStringList castleDefenseNames(const QString &serverRoot);

// The Name of every row of a table (all rows, whatever filter the view has), in table order.
QStringList nameColumnOf(const Dataset &monsters);

struct CreateMissingOptions
{
    bool skipEquals = true; // "不创建包含  ="
    bool skipDash = true;   // "不创建包含  -"
};

struct CreateMissingResult
{
    int created = 0;
    int existing = 0;
    QStringList notCreated; // in table order: refused names, and names whose file could not be made
};

// Creates an empty drop file for every monster that has none, in the drop folder of `dbFolder`
// (created when missing). Empty names, the excluded and castle names are left out; a name that
// cannot name a file, or holds "=" or "-" while the options say so, is listed as not created. A
// name given twice is handled once. Existing files are never touched. `cancel`, when given, is
// honoured until the first file or folder is made (RunCancelled, nothing made).
CreateMissingResult createMissingDropFiles(const QStringList &monsterNames, const QString &dbFolder,
                                           const CreateMissingOptions &options,
                                           const ProgressCallback &progress = {},
                                           CancelToken *cancel = nullptr);

// The list of names not created: one per line, CR LF after each, in the ANSI code page (UTF-8 with
// a mark when a name does not fit it), written in one step. The file is written even for no names.
void writeNameList(const QString &path, const QStringList &names);

struct SameDropsResult
{
    int total = 0;      // every line of the name list
    int written = 0;    // files made or appended to
    int unchanged = 0;  // existing files left alone (appending off)
    QStringList failed; // empty lines, names that cannot name a file, texts the file cannot hold, and
                        // files that cannot be read or written (a link, a pipe, a full disk)
};

// Writes `dropText` into the drop file of each name line: a missing file is made (ANSI, CR LF after
// each line); an existing file is appended to when `append` is set (keeping its encoding and line
// ends, on a new line after its last one) and left alone otherwise. A file that cannot be read or
// written fails its name only: the batch goes on, and every name is counted. `cancel`, when given, is
// honoured until the first file or folder is written (RunCancelled, nothing written).
SameDropsResult writeSameDrops(const QStringList &nameLines, const QString &dropText, bool append,
                               const QString &dbFolder, const ProgressCallback &progress = {},
                               CancelToken *cancel = nullptr);

} // namespace vellora
