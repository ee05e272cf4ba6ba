// The field structure of an open table (name, type word, length), adding a field to an open table, and
// the changes of a table's structure as its store makes them (also for undo and redo).
#pragma once

#include "backup/Backup.h"
#include "data/Dataset.h"
#include "data/JournalEntry.h"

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

// The four types a new field can take, in the order the type lists offer them.
QStringList newFieldTypeWords();

struct NewField
{
    QString name;
    QString typeWord = QStringLiteral("文本型");
    int length = 1; // characters of a 文本型 field, 1 to 255
};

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

// The table's structure at its store (an SQLite or Paradox store, not journaled): what a change of it
// and its undo and redo do. Each throws Error for another kind of store and changes nothing then.

// The table's fields as its database or file holds them now; an open store keeps those it read.
FieldList storedFields(TableStore &store);
// A new store of the same table, reading what it holds now.
std::unique_ptr<TableStore> freshStore(TableStore &store);
// `fields` with `added` last, as the store lists them once it is added.
FieldList withAddedField(const FieldList &fields, const FieldDef &added);
// The field `field` becomes in a table of `store`'s kind.
FieldDef newFieldDef(TableStore &store, const NewField &field);
// Adds `field` last, empty in every row: SQLite by ALTER TABLE ADD COLUMN with its declared type, a
// Paradox table written anew (a new file replacing it in one step).
void addStoredField(TableStore &store, const FieldDef &field);
// Takes field `name` out: SQLite by ALTER TABLE DROP COLUMN, a Paradox table written anew without it.
void dropStoredField(TableStore &store, const QString &name);
// `fields` in `order` (names of its own fields, letter case ignored), the row key first where it was.
FieldList reorderedFields(const FieldList &fields, const QStringList &order);
// Writes the table with its own fields in `order`: a Paradox table anew into a new file that replaces it
// in one step; an SQLite table copied into a new table renamed over the old one in one transaction,
// its rows keeping their row ids and its indexes made again. All or nothing.
void reorderStoredFields(TableStore &store, const QStringList &order);

} // namespace vellora
