// vellora-cli calc EXPR: evaluates an arithmetic expression with the calculator the item descriptions use.
#include "CommandLine.h"
#include "Commands.h"
#include "items/Calculator.h"

namespace vellora::cli {

int runCalc(const QStringList &args)
{
    return runCommand(QStringLiteral("vellora-cli calc EXPR"), [&] {
        if (args.size() != 1)
            throw UsageError(QStringLiteral("calc takes one EXPR"));
        const CalcResult result = calcExpression(args.first());
        if (result.ok) {
            writeLine(stdout, calcNumberText(result.value));
            return kExitOk;
        }
        // A failure without messages (an arithmetic fault, an empty expression) prints nothing.
        if (!result.errors.isEmpty())
            writeLine(stdout, result.errors);
        return kExitDataError;
    });
}

} // namespace vellora::cli
