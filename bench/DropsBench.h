// The drop-file figures: creating missing drop files for 15 000 monsters, and the drop-file check over
// 5 000 drop files against a 20 000-row item table, each beside a bare loop over the same files.
#pragma once

#include <QString>

namespace vellora::bench {

// Prints the figures; `folder` is a scratch folder. Returns false when a figure misses its 2 s target.
bool runDropFigures(const QString &folder, int repeats);

} // namespace vellora::bench
