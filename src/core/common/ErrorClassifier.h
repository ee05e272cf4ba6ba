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

// `dbFolder` is the database folder of the last detection (used in the ODBC driver's text).
ErrorClassification classifyError(const QString &message, const QString &dbFolder);

} // namespace vellora
