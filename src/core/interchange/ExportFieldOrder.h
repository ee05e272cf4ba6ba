// The field order of another database's table of the same kind, for exporting rows in that order.
#pragma once

#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

namespace vellora {

// The field names, in table order, of the table of kind `table` (0 items, 1 monsters, 2 skills) in
// the database at `path`, without the hidden row keys (the SQLite rowid, the Access M_ID). What the
// file holds decides its kind, not its name:
// - a Paradox table (*.DB): the table of that kind in the same folder (StdItems.DB, Monster.DB,
//   Magic.DB, or the engine's names; letter case ignored), whichever file of the folder was chosen;
// - an SQLite database or an Access database: its table of that kind (the engine's name first, then
//   the other engines' names).
// Paradox and SQLite files are only read; an Access database is opened as the editor opens one (the
// Access driver gives a table without M_ID that column, as on every open). Throws Error naming the file and
// the reason when it cannot be read, has no such table, or the table has no fields.
QStringList readFieldOrder(const QString &path, int table, const AppSettings &settings);

// The same through an ODBC connection string (the Access path uses the Access driver's).
QStringList readFieldOrderOdbc(const QString &connectionString, int table, const AppSettings &settings);

} // namespace vellora
