// vellora-cli: the command-line tool on the same core as the editor.
#include "Commands.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const char *const kUsage =
    "Usage: vellora-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "The command-line tool of Vellora, the Mir server database editor.\n"
    "\n"
    "Commands:\n"
    "  calc EXPR     evaluate an arithmetic expression and print its value\n"
    "  make-demo DIR write a demo server folder made from data of our own\n"
    "\n"
    "Options:\n"
    "  --help        show this text\n"
    "  --version     show the program version\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellora-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QStringLiteral("--help") || args.first() == QStringLiteral("-h")) {
        out << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QStringLiteral("--version")) {
        out << "vellora-cli " << vellora::applicationVersion() << '\n';
        return 0;
    }
    if (args.first() == QStringLiteral("calc"))
        return vellora::cli::runCalc(args.mid(1));
    if (args.first() == QStringLiteral("make-demo"))
        return vellora::cli::runMakeDemo(args.mid(1));
    err << "vellora-cli: unknown command \"" << args.first() << "\"; see vellora-cli --help\n";
    return 2;
}
