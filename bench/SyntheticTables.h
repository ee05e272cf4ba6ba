// Synthetic item, monster and skill tables of a chosen size, written as an SQLite database and as Paradox
// files.
#pragma once

#include "store/TableStore.h"
#include "values/Field.h"

#include <QList>
#include <QString>

namespace vellora::bench {

// One table's fields and rows. The fields come from the GOM reference layouts; each is declared twice,
// the way a GEE SQLite table declares it ("INTEGER", "TEXT(30)") and as a Paradox type code ("A30",
// "S" short, "I" long, "N" number), so that both files hold the same values.
struct SyntheticTable
{
    QString name; // StdItems, Monster, Magic
    FieldList sqliteFields;
    FieldList paradoxFields;
    QList<RowValues> rows; // in field order; a null is an invalid QVariant
};

// Items with the 61 GOM fields: Idx from 0, Chinese names that follow the kind (StdMode), plausible
// ranges, some nulls. The same seed gives the same rows on every run.
SyntheticTable makeItems(int rows);
SyntheticTable makeMonsters(int rows);
SyntheticTable makeSkills(int rows);

// Creates `path` with one table per SyntheticTable, filled in one transaction.
void writeSqliteDatabase(const QString &path, const QList<const SyntheticTable *> &tables);
// Writes <folder>/<name>.DB and returns its path.
QString writeParadoxTable(const QString &folder, const SyntheticTable &table);

} // namespace vellora::bench
