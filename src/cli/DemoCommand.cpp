// vellora-cli make-demo: writes the demo server folder.
#include "CommandLine.h"
#include "Commands.h"
#include "demo/DemoServer.h"

namespace vellora::cli {

// Passes its single argument to createDemoServer and prints the path only once that has returned,
// so a failure there leaves standard output empty.
int runMakeDemo(const QStringList &args)
{
    return runCommand(QStringLiteral("vellora-cli make-demo DIR"), [&] {
        if (args.size() != 1)
            throw UsageError(QStringLiteral("make-demo takes one DIR"));
        createDemoServer(args.first());
        writeLine(stdout, QStringLiteral("demo server folder written: ") + args.first());
        return kExitOk;
    });
}

} // namespace vellora::cli
