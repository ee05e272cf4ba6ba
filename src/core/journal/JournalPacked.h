// The entry file of a change whose rows before come as the change kept them, packed (see PackedRows):
// those bytes go into the entry as they are, without a QVariant per value or a value turned into
// another form; the entry reads them back as values of its own kind (integers as qlonglong).
#pragma once

#include "journal/JournalEntry.h"

namespace vellora {

// As encodeJournalEntry(entry), except that row i with a non-empty `packedBefore[i]` has its values
// before there instead of in JournalRow::before.
QByteArray encodeJournalEntry(const JournalEntry &entry, const QVector<QByteArray> &packedBefore);

} // namespace vellora
