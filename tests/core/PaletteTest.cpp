// The item colour palette: entries as the colour table gives them, and no entry past 255.
#include "items/Palette.h"

#include "common/Error.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSet>

using namespace vellora;

TEST(Palette, EntriesReadAsRedGreenBlue)
{
    struct Case
    {
        int index;
        quint32 rgb;
        const char *text;
    };
    const Case cases[] = {
        {0, 0x000000, "000000"},   {1, 0x800000, "800000"},   {7, 0xc0c0c0, "c0c0c0"},
        {19, 0xf27971, "f27971"},  {64, 0x884411, "884411"},  {146, 0x44ddff, "44ddff"},
        {191, 0xca352c, "ca352c"}, {215, 0x10ff00, "10ff00"}, {241, 0x7722cc, "7722cc"},
        {249, 0xff0000, "ff0000"}, {252, 0x0000ff, "0000ff"}, {255, 0xffffff, "ffffff"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(paletteColour(c.index), c.rgb) << c.index;
        EXPECT_EQ(paletteColourText(c.index), QLatin1String(c.text)) << c.index;
    }
}

TEST(Palette, EveryEntryIsSixHexDigitsAndNothingLiesOutside)
{
    const QRegularExpression sixDigits(QStringLiteral("^[0-9a-f]{6}$"));
    QSet<quint32> colours;
    for (int index = 0; index < kPaletteSize; ++index) {
        EXPECT_TRUE(sixDigits.match(paletteColourText(index)).hasMatch()) << index;
        colours.insert(paletteColour(index));
    }
    // The table repeats a few colours (black, the basic greys), never most of them.
    EXPECT_GT(colours.size(), 240);
    for (int outside : {-1, 256, 274})
        EXPECT_THROW(paletteColour(outside), Error) << outside;
    EXPECT_TRUE(isPaletteIndex(255));
    EXPECT_FALSE(isPaletteIndex(256));
    EXPECT_FALSE(isPaletteIndex(-1));
}
