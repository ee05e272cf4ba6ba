// The one way a floating-point number becomes text: grids, dumps, row texts and the calculator.
#pragma once

#include <QString>

namespace vellora {

// Up to 15 significant digits, in fixed notation without trailing zeros ("400000", "2500000", "0.3"
// for 0.1 + 0.2). Scientific ("1E16", "5E-5") only when the integer part would have more than 15
// digits or a value other than zero lies below 0.0001 in magnitude. Zero, negative zero included,
// is "0"; a value that is no number is "NAN", the infinities "INF" and "-INF".
QString numberText(double value);

} // namespace vellora
