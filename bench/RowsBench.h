// The row tool figures: renumbering the items, filling a column and pasting rows, each beside a bare
// loop doing the same writes through sqlite3 or pxlib alone.
#pragma once

#include "DataBench.h"

namespace vellora::bench {

void runRowFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

} // namespace vellora::bench
