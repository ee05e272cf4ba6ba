// Writing an open table with its fields in another order: Paradox in one rewrite, SQLite in one transaction.
#pragma once

#include "backup/Backup.h"
#include "dataset/Dataset.h"

#include <QString>
#include <QStringList>

namespace vellora {

// The table's own fields in table order, without the row key (SQLite rowid, Access M_ID).
QStringList orderableFields(const Dataset &dataset);

// Why `order` cannot be applied to the table, as the user is told; empty when it can. Every field of the
// table must be named once (letter case ignored), no other name; removing a field is not offered.
QString fieldOrderRefusal(const Dataset &dataset, const QStringList &order);

// True when `order` is the order the table has already.
bool isCurrentFieldOrder(const Dataset &dataset, const QStringList &order);

// Writes the table with its fields in `order`: checks it (Error with fieldOrderRefusal's text), writes the
// table's pending edits, backs the database up with the conversion kind (a failed backup stops it), then
// a Paradox table is written anew into a new file that replaces it in one step, and an SQLite table is
// copied into a new table in the new order and renamed over the old one in one transaction (its rows keep
// their row ids, its indexes are made again). All or nothing. The dataset is closed afterwards: the caller
// opens the database again. The change is an entry of the table's change journal, which undo and
// redo take. Returns the backup folder.
QString applyFieldOrder(Dataset &dataset, const QStringList &order, const BackupSource &backup);

} // namespace vellora
