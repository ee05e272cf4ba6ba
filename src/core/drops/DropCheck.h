// The drop-file check: drop lines naming items the item table lacks, monsters without a drop file,
// and drop files of no monster; drop-file lines read the way servers read them.
#pragma once

#include "store/TableStore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// One line of a drop file, as a server reads it.
struct DropLine
{
    enum class Kind
    {
        Blank,     // empty, or only blanks
        Comment,   // starts with ";"
        GroupOpen, // "#CHILD RATE [RANDOM]" (any letter case)
        Bracket,   // "(" or ")"
        Item,      // "RATE NAME [COUNT]"
        Money,     // an item line whose name is 金币
        Unreadable // none of these
    };
    Kind kind = Kind::Blank;
    QString item; // the item name of an Item line
};

// Reads one line: fields separated by blanks or tabs; a RATE is "N/M" with whole numbers; a text
// after ";" is a comment.
DropLine parseDropLine(const QString &line);

struct DropFinding
{
    enum class Kind
    {
        MissingItem, // a drop line names an item the item table does not have
        Unreadable,  // a drop line that is none of the forms servers read
        NoFile,      // a monster without a drop file
        NoMonster    // a drop file that belongs to no monster
    };
    Kind kind;
    QString file; // the drop file's name (MissingItem, Unreadable, NoMonster)
    int line = 0; // 1-based (MissingItem, Unreadable)
    QString text; // the item name, the unreadable line, or the monster name (NoFile)
};

// Checks the drop folder of `dbFolder` against the monster and item names. Files are reported in
// name order, lines in file order, monsters in table order; each monster once.
QList<DropFinding> checkDropFiles(const QStringList &monsterNames, const QStringList &itemNames,
                                  const QString &dbFolder, const ProgressCallback &progress = {});

// One finding as a line of tab-separated words: "missing-item", "unreadable", "no-file", "no-monster",
// with the file, line and text it names. Tabs and line ends inside a name are shown as \t, \r, \n.
QString findingLine(const DropFinding &finding);

} // namespace vellora
