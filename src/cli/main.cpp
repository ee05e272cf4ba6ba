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
    "  calc EXPR                      evaluate an arithmetic expression and print its value\n"
    "  make-demo DIR                  write a demo server folder made from data of our own\n"
    "  dump SOURCE TABLE [--format tsv|csv] [--filter EXPR]\n"
    "                                 write a table as tab-separated or CSV text (UTF-8)\n"
    "  set SOURCE TABLE --filter EXPR FIELD=VALUE...\n"
    "                                 change fields of the matching rows; prints how many rows\n"
    "  info DIR [--mode paradox|access|sqlite]\n"
    "                                 the database of a version directory and its row counts\n"
    "  describe SOURCE IDX [--engine gom|gee|blue]\n"
    "                                 the description of the item with that item number\n"
    "\n"
    "SOURCE is a Paradox table (.DB), an SQLite database, an Access database (.mdb) or a version\n"
    "directory; TABLE is a table name or items, monsters, skills. The data commands also take\n"
    "--settings FILE (else $VELLORA_SETTINGS, else the defaults), --mode and --engine; the settings\n"
    "file is only read.\n"
    "Exit codes: 0 done, 1 a file or the data would not do, 2 a wrong command line.\n"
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
    if (args.first() == QStringLiteral("dump"))
        return vellora::cli::runDump(args.mid(1));
    if (args.first() == QStringLiteral("set"))
        return vellora::cli::runSet(args.mid(1));
    if (args.first() == QStringLiteral("info"))
        return vellora::cli::runInfo(args.mid(1));
    if (args.first() == QStringLiteral("describe"))
        return vellora::cli::runDescribe(args.mid(1));
    err << "vellora-cli: unknown command \"" << args.first() << "\"; see vellora-cli --help\n";
    return 2;
}
