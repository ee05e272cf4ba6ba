// Recording a server file's save in the change journal of the version directory's database.
#pragma once

#include "interchange/SourceOpener.h"
#include "text/WriteLock.h"

#include <functional>
#include <memory>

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

// The write lock of the database `source` names (the database folder of a version directory, else
// the folder of a table or database file), for a command that reads a table and writes it back: held
// from the read to the write, so that what it computes from the table (new item numbers, say) comes
// from what is on disk and no other writer of ours changes it in between.
std::unique_ptr<WriteLock> sourceWriteLock(const QString &source, const SourceOptions &options);

} // namespace vellora::cli
