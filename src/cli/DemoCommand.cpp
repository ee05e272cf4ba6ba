// vellora-cli make-demo: writes the demo server folder.
#include "Commands.h"

#include "common/Error.h"
#include "demo/DemoServer.h"

#include <QTextStream>

namespace vellora::cli {

int runMakeDemo(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: vellora-cli make-demo DIR\n";
        return 2;
    }
    try {
        createDemoServer(args.first());
    } catch (const Error &e) {
        err << "vellora-cli: " << e.text() << '\n';
        return 1;
    }
    QTextStream(stdout) << "demo server folder written: " << args.first() << '\n';
    return 0;
}

} // namespace vellora::cli
