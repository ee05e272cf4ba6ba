// Recording a server file's save in the change journal of the version directory's database.
#pragma once

#include "interchange/SourceOpener.h"

#include <functional>

namespace vellora::cli {

// Runs `write` (which saves the file at `path`) as one journal entry of the database found in
// `versionDir`; without a database found there, just runs it.
void journaledFileSave(const QString &versionDir, const SourceOptions &options, const QString &path,
                       const QString &summary, const std::function<void()> &write);

} // namespace vellora::cli
