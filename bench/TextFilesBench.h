// The text-file figures: saving a 50 000-line trigger section and showing a 20 MB drop file, each
// beside a bare read-and-write loop over the same bytes.
#pragma once

#include <QString>

namespace vellora::bench {

// Prints the figures; `folder` is a scratch folder. Returns false when a figure misses its 1 s target.
bool runTextFileFigures(const QString &folder, int repeats);

} // namespace vellora::bench
