// The demo server's data set, made up for the demo: items of many kinds, monsters, skills, drop lists.
#pragma once

#include "store/TableStore.h"
#include "values/Field.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

// One demo table in the GOM layout. The fields carry their Paradox type in declaredType ("A30",
// "S", "I", "N"); the SQLite copy declares text fields TEXT(n) and the others INTEGER.
struct DemoTable
{
    QString name;        // StdItems, Monster, Magic
    QString paradoxFile; // StdItems.DB, Monster.DB, Magic.DB
    FieldList fields;
    QList<RowValues> rows;
};

// 0 items (61 fields), 1 monsters (22), 2 skills (44); the field names and order are those of the
// GOM reference layouts. Throws Error when a layout resource is missing.
DemoTable demoTable(int tableIndex);

// The SQLite declaration of a demo field: TEXT(n) for text, INTEGER for the rest.
QString demoSqliteType(const FieldDef &field);

// A monster's drop list: lines such as "1/10 回春散(小)", chance then item (and an amount for gold).
struct DemoDropList
{
    QString monster;
    QStringList lines;
};

QList<DemoDropList> demoDropLists();

} // namespace vellora
