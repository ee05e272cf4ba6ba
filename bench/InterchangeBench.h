// The import and export figures: item rows imported into SQLite and Paradox, exported to TXT and .xlsx,
// each beside the bare library loop writing the same rows.
#pragma once

#include "DataBench.h"

#include <QList>

namespace vellora::bench {

void runInterchangeFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

} // namespace vellora::bench
