// The conversion figures: the three tables converted Paradox → SQLite and back, verification included, beside
// a bare read loop of the source plus a bare write of the target.
#pragma once

#include "DataBench.h"

#include <QList>

namespace vellora::bench {

void runConversionFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

} // namespace vellora::bench
