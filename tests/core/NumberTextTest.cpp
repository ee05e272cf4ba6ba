// Tests of the number text shared by the grids, the dump and the calculator.
#include "text/NumberText.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vellora;

namespace {

TEST(NumberTextTest, FixedUpToFifteenDigitsElseScientific)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        // Whole numbers stay whole however many trailing zeros they have (a monster's HP).
        {400000, "400000"},
        {2500000, "2500000"},
        {-2500000, "-2500000"},
        {1e14, "100000000000000"},
        {999999999999999, "999999999999999"},
        {35, "35"},
        // Fractions: 15 significant digits, no trailing zeros.
        {0.1 + 0.2, "0.3"},
        {520.5, "520.5"},
        {-0.5, "-0.5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456.789, "123456.789"},
        {0.0001, "0.0001"},
        {-0.00012345, "-0.00012345"},
        {0.9999999999999996, "1"},
        // More than 15 integer digits, or below 0.0001: scientific.
        {1e15, "1E15"},
        {1e16, "1E16"},
        {-1.5e20, "-1.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {999999999999999.6, "1E15"}, // rounded to 15 digits it has 16 integer digits
        {0.00001, "1E-5"},
        {5e-5, "5E-5"},
        {-1.25e-7, "-1.25E-7"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        // Zero of either sign, and the values that are no number.
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberText(c.value).toStdString(), c.text) << c.value;
}

TEST(NumberTextTest, ReadsBackWithinFifteenDigits)
{
    const double numbers[] = {0.1, 400000, 2500000, 1.0 / 3, 6.02214076e23, 1e-7, -3.141592653589793, 1e300};
    for (const double number : numbers) {
        bool ok = false;
        const double back = numberText(number).toDouble(&ok);
        ASSERT_TRUE(ok) << number;
        EXPECT_NEAR(back, number, std::abs(number) * 1e-14) << numberText(number).toStdString();
    }
}

} // namespace
