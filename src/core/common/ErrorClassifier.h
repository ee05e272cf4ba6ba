// Turns the message of an error that no handler caught into the status-bar text the user sees.
#pragma once

#include <QString>

namespace vellora {

// The message our datasets give for an operation on a closed dataset.
inline const QString kClosedDatasetMessage = QStringLiteral("Cannot perform this operation on a closed dataset");

struct ErrorClassification
{
    bool changesPanel = false;   // false: an empty message leaves the panel as it was
    QString panelText;           // the error panel's new text
    bool switchToAccess = false; // the Paradox engine is missing: the next reopen uses the Access mode
};

// Where the error came from. The fragment table names the usual causes of a database that will not
// open; a write that fails (a post, an apply, a delete) already says its own cause (changed by
// another program, no permission, locked), and a fixed "cannot open" text would hide it.
enum class ErrorOrigin
{
    Open,
    Write
};

// `dbFolder` is the database folder of the last detection (used in the ODBC driver's text).
ErrorClassification classifyError(const QString &message, const QString &dbFolder,
                                  ErrorOrigin origin = ErrorOrigin::Open);

} // namespace vellora
