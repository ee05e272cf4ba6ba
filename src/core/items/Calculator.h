// The expression calculator: turns an arithmetic expression written as text into a number, or into
// the list of messages that say why it cannot.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The syntax check that calcExpression runs first, on the expression with its constants already
// replaced by their values; a constant name reaching it directly is a character it rejects.
CheckResult checkExpression(const QString &expression);

// The calculator's numeric text, used between evaluation steps and shown by the command line: the
// number text every other part of the program shows too (see text/NumberText.h).
QString calcNumberText(double value);

// Adds constants to the table the calculator substitutes before it evaluates, or updates the value
// of a name already there; pairs are taken as far as the shorter list reaches. Names are
// case-sensitive and must start with an ASCII letter and hold only letters, digits and "_"; if any
// does not, nothing is registered and 0 is returned, else the number of pairs.
int registerConstants(const QStringList &names, const QList<double> &values);

} // namespace vellora
