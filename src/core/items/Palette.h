// The 256-entry item colour palette: the colour each value of an item's Color field stands for.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vellora {

constexpr int kPaletteSize = 256;

// The colour of palette entry `index` (0 to 255) as 0xRRGGBB. Throws Error for an index outside it.
quint32 paletteColour(int index);

// The same as six lower-case hexadecimal digits, red, green, blue ("c0c0c0").
QString paletteColourText(int index);

// Whether `index` names a palette entry.
constexpr bool isPaletteIndex(qint64 index)
{
    return index >= 0 && index < kPaletteSize;
}

} // namespace vellora
