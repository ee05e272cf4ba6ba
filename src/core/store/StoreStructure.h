// A table's structure at its store (an SQLite or Paradox store, not journaled): reading it, adding,
// dropping and reordering fields, as a change of it and its undo and redo make them.
#pragma once

#include "store/TableStore.h"

#include <memory>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// The four types a new field can take, in the order the type lists offer them.
QStringList newFieldTypeWords();

struct NewField
{
    QString name;
    QString typeWord = QStringLiteral("文本型");
    int length = 1; // characters of a 文本型 field, 1 to 255
};

// A memo or blob field of a Paradox table, whose values may live in the .MB file, which this program
// does not write: a rewrite of the table would lose them. Empty when there is none.
QString paradoxMemoField(const FieldList &fields);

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
