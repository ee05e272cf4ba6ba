// The Paradox write figures: many changed rows and many appended rows written in one pass, each beside
// what pxlib alone, or a bare rewrite of the file, costs.
#pragma once

#include "DataBench.h"

namespace vellora::bench {

void runParadoxWriteFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

} // namespace vellora::bench
