// The grid figures: a DatasetModel in a DataGrid over the item rows, beside the same grid over a trivial
// model.
#pragma once

#include "Measure.h"

namespace vellora {
class Dataset;
}

namespace vellora::bench {

// Opens, scrolls `pages` pages through, and edits one cell of a DataGrid showing `dataset`, and does
// the same over a model of constant texts with as many rows and columns. Needs a QApplication.
void runGridFigures(Dataset &dataset, int pages, int repeats, TargetSummary &targets);

} // namespace vellora::bench
