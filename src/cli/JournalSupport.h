// Recording a server file's save in the change journal of the version directory's database.
#pragma once

#include "interchange/SourceOpener.h"

#include <functional>

namespace vellora::cli {

// Runs `write` (which saves the file at `path`) as one journal entry of the database found in
// `versionDir`; without a database found there, just runs it.
void journaledFileSave(const QString &versionDir, const SourceOptions &options, const QString &path,
                       const QString &summary, const std::function<void()> &write);

// Runs `work` (reading a server file, changing it, saving it through journaledFileSave) holding the write
// lock of the database folder found in `versionDir` (without one, of the file's own folder), so that
// another process of ours saving there meanwhile waits: its change is read before this one starts.
void underFileSaveLock(const QString &versionDir, const SourceOptions &options, const QString &path,
                       const std::function<void()> &work);

// Records the saves of server files this process makes in the database folder found in `versionDir`
// in the history of the database found there (see setFileSaveJournal); nothing without one.
void useFileSaveJournalOf(const QString &versionDir, const SourceOptions &options);

} // namespace vellora::cli
