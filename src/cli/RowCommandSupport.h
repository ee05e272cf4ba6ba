// What the row commands (copy-rows, paste-rows, fill, renumber) share: flags, the mode and table of a
// source, the backup source, and reading row texts.
#pragma once

#include "backup/Backup.h"
#include "CommandLine.h"
#include "table/RowPaste.h"

#include <QStringList>

namespace vellora {
class Dataset;
}

namespace vellora::cli {

// Takes a flag without a value ("--no-backup") out of the arguments, before parseArguments sees them;
// words after "--" stay. True when it was there; UsageError when given twice.
bool takeFlag(QStringList &args, const QString &name);

// The connection mode the source's tables are in: the detected one for a version directory, else the
// kind of the file.
int connectionModeOf(const OpenedSource &source);

// The mode and whether `table` is the item table of the source.
PasteTarget pasteTargetOf(const OpenedSource &source, const Dataset &table);

// The files a backup of the source copies: the version directory's database, or the file itself.
BackupSource backupSourceOf(const OpenedSource &source);

// Makes a sort backup; Error listing the failed files when one failed, so that nothing is changed
// without a whole backup.
BackupResult makeSortBackup(const BackupSource &what);

// The text of FILE, or of standard input when `path` is empty, as UTF-8 (a leading byte-order mark
// dropped). Error when it cannot be read or is not UTF-8.
QString readInputText(const QString &path);

} // namespace vellora::cli
