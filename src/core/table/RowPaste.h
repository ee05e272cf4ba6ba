// Pasting row texts into a table as new rows: checked whole first, then written as one change.
#pragma once

#include "store/TableStore.h"
#include "values/RowColumns.h"

#include <QList>
#include <QString>

namespace vellora {

class Dataset;

enum class PastePlace
{
    BeforeCurrent, // "粘贴行数据": before the current row, the first pasted row ending up first
    Append         // "追加行数据": after the last row
};

// What decides the rules of a paste: the connection mode (0 Paradox, 1 Access, 2 SQLite) and whether
// the table is the item table.
struct PasteTarget
{
    int connectionMode = 0;
    bool itemTable = false;
};

// True when a paste into `target` renumbers the items afterwards (the Paradox item table), which is
// when the window and the command line make their sort backup first.
bool pasteRenumbersItems(const PasteTarget &target);

// How many existing item numbers the renumbering after a paste of `rows` new rows (before the current
// row or at the end) would change: the rows of the whole table, whatever the filter and the search show,
// whose number is not their place afterwards. Players' items refer to item numbers, so this is said
// before such a paste. 0 when the paste renumbers nothing (see pasteRenumbersItems).
int pasteRenumberCount(Dataset &dataset, int rows, PastePlace place, const PasteTarget &target);

// The new rows of a row text, each value converted for its field, kept by column: every field of the
// table (the row key null). In the Access and SQLite modes the item number of a new item row is
// the count of rows before it (from `rowsBefore`, the whole table's count, on, checked against the field); the number in the text
// is not used. Throws Error for the first line that does not fit, naming the line and the
// field: too many or too few values, a value the field refuses, a text too long for the field or one
// its table's code page cannot hold.
RowColumns checkRowTexts(const Dataset &dataset, const QString &text, const PasteTarget &target, int rowsBefore);

struct PasteResult
{
    int added = 0;
    int renumbered = 0; // rows whose item number the renumbering after the paste changed
};

// Adds the rows of `text` (see parseRowTexts) as new rows, before the current row or at the end, by the
// rules of the mode: in the Paradox mode the item table is renumbered afterwards (0 … N−1 in table
// order, over all rows), in the Access and SQLite modes the item number of each new item row is the
// number of rows of the whole table there as it is added (inserted rows are added last to first). The
// filter and the search are set aside for the paste and set again afterwards (WholeTableView). Every line is checked first
// (checkRowTexts); nothing is written unless all fit. The rows, and the renumbering, are written as one
// change. Afterwards the first pasted row is current (BeforeCurrent) or the last row (Append). On a failed
// write the table is as it was and the rows stay pending in the dataset: the caller applies them again or
// takes them back with Dataset::cancelUpdates(). An open edit is posted and earlier pending changes written
// first.
PasteResult pasteRows(Dataset &dataset, const QString &text, PastePlace place, const PasteTarget &target,
                      const ProgressCallback &progress = {});

} // namespace vellora
