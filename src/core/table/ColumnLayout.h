// The widths and hidden columns the three grids get after every open.
#pragma once

#include <QList>
#include <QStringList>

namespace vellora {

struct ColumnLayout
{
    int width = -1;      // -1: the grid's default width
    bool hidden = false; // key columns the user never edits
};

// `names` are what the width rules test, in column order: the column titles after a Paradox open
// (equal to the field names unless Chinese titles are shown), the field names after an Access or SQLite
// open. In the Access and SQLite modes M_ID and ID are hidden; in the SQLite mode also column 0, the
// row id. `table`: 0 items, 1 monsters, 2 skills; `connectionMode`: 0 Paradox, 1 Access, 2 SQLite.
QList<ColumnLayout> columnLayouts(int table, const QStringList &names, int nameWidth, int attributeWidth,
                                  int connectionMode);

} // namespace vellora
