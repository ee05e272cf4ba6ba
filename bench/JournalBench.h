// The change journal figures: a 20 000-row fill recorded beside the same fill unrecorded, its undo,
// the journal's bytes beside the rows', and opening a table with a journal of 200 entries.
#pragma once

#include "DataBench.h"

namespace vellora::bench {

void runJournalFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

} // namespace vellora::bench
