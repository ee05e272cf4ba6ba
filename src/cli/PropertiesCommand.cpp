// vellora-cli properties: the item special properties reference, "CODE<TAB>FUNCTION<TAB>EXPLANATION"
// per line in the reference's order.
#include "CommandLine.h"
#include "Commands.h"
#include "items/SpecialProperties.h"

namespace vellora::cli {

// Gathers the entries of readSpecialProperties into one UTF-8 buffer and writes it in a single
// call, after refusing any words on the command line.
int runProperties(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli properties");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {});
        if (!arguments.words.isEmpty())
            throw UsageError(QStringLiteral("properties takes no arguments"));
        QByteArray out;
        for (const SpecialProperty &property : readSpecialProperties())
            out +=
                (property.code + u'\t' + property.function + u'\t' + property.explanation + u'\n').toUtf8();
        // Switched before the first byte goes out, so that the whole list is written in the same
        // mode.
        setBinaryMode(stdout);
        writeBytes(stdout, out);
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
