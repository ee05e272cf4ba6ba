// Paths inside a server folder copied from Windows: letter case, backslashes and drive-letter paths.
#pragma once

#include "common/PathCase.h" // server paths build on the lookup ignoring letter case

#include <QString>

namespace vellora {

// Where a path written in Config.ini lies on this machine. A path that exists as written is taken as
// it is; a relative path is taken inside the version directory; a Windows path that does not exist
// here is looked for inside the version directory: first without the `gameDirectory` prefix
// (letter case ignored), then from its "Mud2\" part on. Returns the existing path, or empty.
QString resolveServerPath(const QString &versionDir, const QString &pathText, const QString &gameDirectory = {});

// The file name part of a path with either kind of separator ("D:\S\DB\Hero.mdb" → "Hero.mdb").
QString fileNamePart(const QString &path);

// Removes every occurrence of "Mud2\DB\" (exact letters) from a path.
QString stripDBSubfolder(const QString &path);

// The folder with one trailing separator, in this system's separators.
QString withTrailingSeparator(const QString &folder);

} // namespace vellora
