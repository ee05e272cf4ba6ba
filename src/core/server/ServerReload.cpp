// One reload of a table by the running server: the table's edits written first, then the command sent.
#include "server/ServerReload.h"

namespace vellora {

// Writes the pending edits, then has the server reload, and turns the result into a report for the
// user. The order matters because the server reads the stored data, not the editor's. A failed
// write of the requested table ends the run before anything is sent; failures of other tables are
// collected and the reload goes on.
ReloadReport reloadServerTable(Database *database, ServerConsole &console, const QString &versionDir,
                               int table, bool announceSuccess)
{
    ReloadReport report;
    if (database && database->isOpen()) {
        for (const Database::ApplyFailure &failure : database->applyAllPending()) {
            if (failure.table != table) {
                report.otherFailures.append(failure);
                continue;
            }
            report.outcome = ReloadOutcome::ApplyFailed;
            report.text = reloadApplyFailedText(Database::tableCaption(table), failure.message);
        }
        // Tested after the loop, so that the other tables' failures are all in the report even
        // when nothing is sent.
        if (report.outcome == ReloadOutcome::ApplyFailed)
            return report;
    }
    report.outcome = sendReloadCommand(console, versionDir, table);
    switch (report.outcome) {
    case ReloadOutcome::Sent:
        if (announceSuccess)
            report.text = reloadSuccessText(table);
        break;
    case ReloadOutcome::NotFound:
        report.text = reloadFailureText();
        break;
    case ReloadOutcome::CannotSend:
        report.text = reloadNeedsWindowsText();
        break;
    // Handled by the early return above; sendReloadCommand does not give this outcome.
    case ReloadOutcome::ApplyFailed:
        break;
    }
    return report;
}

} // namespace vellora
