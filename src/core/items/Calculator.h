// The expression calculator: turns an arithmetic expression written as text into a number, or into
// the list of messages that say why it cannot.
#pragma once

#include <QString>

namespace vellora {

struct CalcResult
{
    bool ok = false;
    double value = 0; // on failure: the value the caller passed in
    QString errors;   // each message followed by ";"; empty for a failure without messages
};

struct CheckResult
{
    bool ok = false;
    QString errors;
};

// Evaluates the expression. On failure `value` keeps `initialValue`.
CalcResult calcExpression(const QString &expression, double initialValue = 0);

// The syntax check that calcExpression runs first.
CheckResult checkExpression(const QString &expression);

// The calculator's numeric text: 15 significant digits, as used between evaluation steps and shown
// by the command line.
QString calcNumberText(double value);

} // namespace vellora
