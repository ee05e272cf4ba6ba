// vellora-cli calc EXPR: evaluates an arithmetic expression with the calculator the item descriptions use.
#include "Commands.h"
#include "items/Calculator.h"

#include <cstdio>

namespace vellora::cli {

namespace {

// Always UTF-8, whatever the console's locale: the messages are Chinese and scripts read them.
void writeLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int runCalc(const QStringList &args)
{
    if (args.size() != 1) {
        writeLine(stderr, QStringLiteral("Usage: vellora-cli calc EXPR"));
        return 2;
    }
    const CalcResult result = calcExpression(args.first());
    if (result.ok) {
        writeLine(stdout, calcNumberText(result.value));
        return 0;
    }
    // A failure without messages (an arithmetic fault, an empty expression) prints nothing.
    if (!result.errors.isEmpty())
        writeLine(stdout, result.errors);
    return 1;
}

} // namespace vellora::cli
