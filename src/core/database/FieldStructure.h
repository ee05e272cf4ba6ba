// The field structure of an open table (name, type word, length), adding a field to an open table, and
// recording a change of a table's structure in its journal (the change itself: store/StoreStructure.h).
#pragma once

#include "backup/Backup.h"
#include "dataset/Dataset.h"
#include "journal/JournalEntry.h"
#include "store/StoreStructure.h"

#include <functional>
#include <memory>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// The connection mode a dataset's store belongs to: 0 Paradox, 1 Access (ODBC), 2 SQLite; -1 when the
// dataset is closed or its store is of another kind.
int storeConnectionMode(const Dataset &dataset);

// The type word of a field in a table of `mode`. The data types follow the connections' type map: in an
// SQLite table only HP, AC, MAC, DC, DC2, MC, MC2, SC and SC2 (any letter case) are 64-bit integers
// ("ftLargeint"), every other INTEGER column an integer (长整型; SMALLINT 短整型, BIGINT 64-bit); in an
// Access table an integer HP is floating point (浮点型) and the other integers keep their width. Every
// other type gives fieldTypeWord's text.
QString structureTypeWord(const FieldDef &field, int mode);
// The length the lists show: in an SQLite table the length declared as TEXT(n) in the table's own
// column information (0 for any other declaration); elsewhere the field's size (characters for text,
// 0 for numbers).
int structureLength(const FieldDef &field, int mode);

struct FieldStructureRow
{
    QString name;
    QString typeWord;
    int length = 0;
};

// Every field of the open table in table order, without the Access counter column M_ID; an SQLite
// table's row id is listed first. Empty for a closed dataset.
QList<FieldStructureRow> fieldStructure(const Dataset &dataset);

// Why the field cannot be added to the table, as the user is told; empty when it can. Checks the name
// (not empty, a letter or "_" followed by letters, digits or "_", new to the table regardless of letter
// case, at most 25 characters in a Paradox table), the type word and the length, and that the table's
// storage can take a new field here (not a Paradox table with a memo field, whose rewrite would lose
// what the .MB file holds).
QString newFieldRefusal(const Dataset &dataset, const NewField &field);

// Adds the field to the open table: checks it (Error with newFieldRefusal's text), writes the table's
// pending edits (an Error names the table's reason and nothing else happens), backs the database up
// with the conversion kind (a backup that fails stops it), then changes the table: SQLite by ALTER TABLE
// ADD COLUMN, a Paradox table by writing the table anew with the new field last (into a new file that
// replaces the table in one step; every row keeps its values, the new field is empty). The dataset is
// closed afterwards: its fields are those of before, so the caller opens the database again.
// The change is an entry of the table's change journal, which undo and redo take. Returns the backup folder.
QString addField(Dataset &dataset, const NewField &field, const BackupSource &backup);

// The steps before every change of a table's structure (a field added, a new field order): the
// table's edits written, then a backup of the conversion kind. When either fails, Error says why and
// ends with `notDone` ("未添加字段"). Returns the backup folder.
QString saveAndBackUpForStructureChange(Dataset &dataset, const BackupSource &backup, const QString &notDone);
// Makes a change of the table's structure through `change`, recorded in its change journal (when it has
// one) so that undo can take it back: the entry, with the fields before and `after` (as the store will
// list them), is on disk before the change and marked done after it. Throws Error, changing nothing,
// when the entry cannot be written; throws what `change` throws.
void changeStructure(Dataset &dataset, StructureChange kind, const FieldList &after, const QString &summary,
                     const std::function<void()> &change);

} // namespace vellora
