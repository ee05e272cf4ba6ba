// The one way a floating-point number becomes text: grids, dumps, row texts and the calculator.
#include "text/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vellora {

QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0"); // negative zero too: "-0" would only puzzle whoever reads it

    // "d.dddddddddddddde±x": the value rounded to 15 significant digits. Rounding first and choosing
    // the notation after means 999999999999999.6 (which rounds to 1E15) is judged by its rounded form.
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string scientific(buffer, written.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);
    const int exponent = std::stoi(scientific.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = value < 0 ? "-" : "";
    if (exponent >= 15 || exponent < -4) {
        // More than 15 integer digits, or below 0.0001: scientific, as in 1E20 and 5E-5.
        text += digits.front();
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        text += 'E' + std::to_string(exponent);
    } else if (exponent >= 0) {
        const std::size_t integerDigits = std::size_t(exponent) + 1;
        if (digits.size() <= integerDigits)
            text += digits + std::string(integerDigits - digits.size(), '0');
        else
            text += digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
    } else {
        text += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    return QString::fromLatin1(text);
}

} // namespace vellora
