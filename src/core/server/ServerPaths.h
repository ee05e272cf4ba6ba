// Paths inside a server folder copied from Windows: letter case, backslashes and drive-letter paths.
#pragma once

#include <QString>

namespace vellora {

// The existing path of `relative` (separators "/" or "\") below `base`, each part matched without
// regard to letter case when no exact match exists; empty when there is none.
QString findPathIgnoringCase(const QString &base, const QString &relative);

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
