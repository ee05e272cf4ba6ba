// The entry file of a change whose rows before come as the change kept them, packed (see PackedRows):
// written straight from those bytes, without a QVariant per value.
#pragma once

#include "data/JournalEntry.h"

namespace vellora {

// As encodeJournalEntry(entry), except that row i with a non-empty `packedBefore[i]` has its values
// before there instead of in JournalRow::before.
QByteArray encodeJournalEntry(const JournalEntry &entry, const QVector<QByteArray> &packedBefore);

} // namespace vellora
