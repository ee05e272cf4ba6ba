// The finding figures: a category filter, the duplicate finder and the search, each beside a bare loop.
#pragma once

#include "DataBench.h"

namespace vellora::bench {

// [F] On each item table (SQLite): the categories 武器+头盔 as the window applies them; the duplicate
// finder over Name in both shapes with the filter it sets; a fuzzy search for a two-character Chinese
// text over every shown column; the same search extended by one character (narrowing the previous
// result); and a fuzzy search for "10", which has to read the integer columns too.
void runFindingFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

} // namespace vellora::bench
