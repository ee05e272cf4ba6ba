// One reload of a table by the running server: the table's edits written first, then the command sent.
#pragma once

#include "database/Database.h"
#include "server/ServerConsole.h"

namespace vellora {

struct ReloadReport
{
    ReloadOutcome outcome = ReloadOutcome::NotFound;
    // What to tell the user; empty for a success that needs no word.
    QString text;
    // Edits of the other tables that could not be written (they stay pending); they do not stop the
    // reload of this table, but the user must hear of them.
    QList<Database::ApplyFailure> otherFailures;
};

// Writes the pending edits of the open tables (each by itself), so that the server reads the edited
// data; when the edits of `table` itself could not be written nothing is sent, because the server
// would load the data without them: the report names the table and the reason. Otherwise the command
// goes to the server of `versionDir` (a folder holding the database sub-path stands for its version
// folder). `database` may be null or closed: then there is nothing to write.
ReloadReport reloadServerTable(Database *database, ServerConsole &console, const QString &versionDir,
                               int table, bool announceSuccess);

} // namespace vellora
