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

// The field a new item row's number goes into: the first field of the row text (after the SQLite
// rowid); -1 when the table has none.
int newItemNumberField(const Dataset &dataset);

// The number a new item takes: the largest item number of the whole table plus one, whatever the filter
// and the search show (0 for a table without numbers). Never a number the table holds, also after rows
// were deleted: players' items refer to item numbers, and two items of one number give the wrong item.
qint64 nextItemNumber(const Dataset &dataset);

// True when rows added to `target` at `place` renumber the items (0 … N−1 in table order): rows put
// before other rows of the Paradox item table, where an item's number is its place. The window and the
// command line make their sort backup first then. Rows added at the end renumber nothing.
bool pasteRenumbersItems(const PasteTarget &target, PastePlace place);

// How many existing item numbers the renumbering after adding `rows` new rows (before the current row
// or at the end) would change: the rows of the whole table, whatever the filter and the search show,
// whose number is not their place afterwards. Players' items refer to item numbers, so this is said
// before such a paste. 0 when nothing is renumbered (see pasteRenumbersItems).
int pasteRenumberCount(Dataset &dataset, int rows, PastePlace place, const PasteTarget &target);

// The new rows of a row text, each value converted for its field, kept by column: every field of the
// table (the row key null). The item number of a new item row is not the one in the text: the rows take
// nextItemNumber() and the numbers after it, in the text's order. Throws Error for the first line that
// does not fit, naming the line and the field: too many or too few values, a value the field refuses, a
// text too long for the field or one its table's code page cannot hold.
RowColumns checkRowTexts(const Dataset &dataset, const QString &text, const PasteTarget &target);

struct PasteResult
{
    int added = 0;
    int renumbered = 0; // rows whose item number the renumbering after the paste changed
};

// Adds the rows of `text` (see parseRowTexts) as new rows, before the current row or at the end. New item
// rows take the numbers after the largest of the table, in table order (checkRowTexts); rows put before
// other rows of the Paradox item table renumber the items afterwards (pasteRenumbersItems: 0 … N−1 in
// table order, over all rows). The filter and the search are set aside for the paste and set again
// afterwards (WholeTableView). Every line is checked first (checkRowTexts); nothing is written unless all
// fit. The rows, and the renumbering, are written as one change. Afterwards the first pasted row is
// current (BeforeCurrent) or the last row (Append). On a failed write the table is as it was and the rows
// stay pending in the dataset: the caller applies them again or takes them back with
// Dataset::cancelUpdates(). An open edit is posted and earlier pending changes written first.
PasteResult pasteRows(Dataset &dataset, const QString &text, PastePlace place, const PasteTarget &target,
                      const ProgressCallback &progress = {});

// A blank item row before the current row, written at once as one change: its item number set
// (nextItemNumber), every other field empty; in the Paradox item table the items are then renumbered as
// after a paste there, so the row takes its place's number. The new row is current. A failed write as
// pasteRows. (A blank row at the end, or in a table that renumbers nothing, may as well wait in the grid
// in insert state with nextItemNumber() until the user leaves it.)
PasteResult insertBlankItem(Dataset &dataset, const PasteTarget &target,
                            const ProgressCallback &progress = {});

} // namespace vellora
