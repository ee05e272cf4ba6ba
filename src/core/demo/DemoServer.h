// A small demo server folder made from data of our own, so the editor can be tried without a server.
#pragma once

#include <QString>

namespace vellora {

// Creates (or refreshes) a server folder at `versionDir`:
// - Config.ini (GBK, CR LF) naming the SQLite database with a Windows path, as servers write it;
// - Mud2\DB\GeeM2.db, the three tables in SQLite (GOM layout, INTEGER and TEXT(n) columns);
// - Mud2\DB\StdItems.DB, Monster.DB, Magic.DB, the same rows as Paradox tables (code page 936), so
//   that the editor falls back to them when the SQLite file is removed;
// - Mir200\Envir\MonItems\<monster>.txt, a few drop files (GBK, CR LF).
// Existing files of these names are replaced, each in one step. Throws Error when the folder cannot
// be written.
void createDemoServer(const QString &versionDir);

// The file name of a monster's drop file: the name with ".txt". Characters that cannot stand in a
// file name (separators, drive colons, wildcards, control characters) become "_", and leading and
// trailing dots and blanks are dropped, so the name never leaves its folder. Throws Error for a name
// that leaves nothing.
QString dropFileNameFor(const QString &monsterName);

} // namespace vellora
