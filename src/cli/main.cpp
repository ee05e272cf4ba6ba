// vellora-cli: the command-line tool on the same core as the editor.
#include "CommandLine.h"
#include "Commands.h"
#include "journal/ChangeJournal.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <cstdlib>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Adjacent literals join into one string, so every line carries its own line feed. Nothing ties
// this text to the chain of comparisons in runCommandLine: a command added or renamed there has to
// be changed here by hand.
const char *const kUsage =
    "Usage: vellora-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "The command-line tool of Vellora, the Mir server database editor.\n"
    "\n"
    "Commands:\n"
    "  calc EXPR                      evaluate an arithmetic expression and print its value\n"
    "  make-demo DIR                  write a demo server folder made from data of our own\n"
    "  dump SOURCE TABLE [--format tsv|csv] [--filter EXPR | --categories NAME[,NAME...]]\n"
    "       [--search TEXT [--search-field FIELD]]\n"
    "                                 write a table as tab-separated or CSV text (UTF-8)\n"
    "  categories [--engine gom|gee|blue]\n"
    "                                 the item categories: page, name and filter expression\n"
    "  duplicates SOURCE TABLE [--choice 0|1] [--print filter|rows]\n"
    "                                 the duplicate finder's filter text, or the rows it shows\n"
    "  set SOURCE TABLE --filter EXPR FIELD=VALUE...\n"
    "                                 change fields of the matching rows; prints how many rows\n"
    "  info DIR [--mode paradox|access|sqlite]\n"
    "                                 the database of a version directory and its row counts\n"
    "  describe SOURCE IDX [--engine gom|gee|blue]\n"
    "                                 the description of the item with that item number\n"
    "  drops show DIR MONSTER [--info]\n"
    "                                 a monster's drop file as UTF-8 text, or its path, encoding, lines\n"
    "  drops save DIR MONSTER [--create] [--from FILE]\n"
    "                                 save text (standard input by default) into a drop file\n"
    "  drops create-missing DIR [--allow-equals] [--allow-dash]\n"
    "                                 an empty drop file for every monster without one\n"
    "  drops same DIR --names FILE --text FILE [--append]\n"
    "                                 the same drop text into the drop file of each named monster\n"
    "  drops check DIR                drop lines naming unknown items, monsters without a drop file,\n"
    "                                 drop files of no monster\n"
    "  backup DIR [--kind manual|auto|import|replace|sort|generate|convert]\n"
    "                                 copy the database files into a new backup folder\n"
    "  copy-rows SOURCE TABLE [--filter EXPR]\n"
    "                                 the row text of each matching row, one line each\n"
    "  paste-rows SOURCE TABLE (--at end | --before RECNO) [--from FILE] [--no-backup]\n"
    "                                 add row texts (standard input by default) as new rows\n"
    "  fill SOURCE TABLE FIELD --filter EXPR --base N --step N\n"
    "                                 write base + i*step into a number field of the matching rows\n"
    "  renumber SOURCE [--no-backup]  number the items 0, 1, 2, ... in table order, after a backup\n"
    "  reload DIR items|monsters|skills [--dry-run]\n"
    "                                 tell the running server to reload a table (Windows); --dry-run\n"
    "                                 prints the command number and the window titles looked for\n"
    "  fields SOURCE TABLE            NAME, type word and length of each field, tab-separated\n"
    "  export SOURCE TABLE [--format txt|csv|xlsx] [--mode shown|all|field|names] [--field NAME]\n"
    "       [--separator ';'|','] [--prefix TEXT] [--suffix TEXT] [--field-order DBFILE]\n"
    "       [--filter EXPR | --categories NAME[,NAME...]] [--out FILE|-]\n"
    "                                 write a table as the export dialog does (GBK text or .xlsx)\n"
    "  palette [INDEX]                the item colour palette: index and RRGGBB colour\n"
    "  kinds [--engine gom|gee|lz] [--search TEXT]\n"
    "                                 the item kind list: code, name and note of each row shown\n"
    "  properties                     the item special properties: code, function, explanation\n"
    "  trigger show DIR N [--settings FILE]\n"
    "                                 the lines of script section [@StdModeFuncN] as the trigger editor\n"
    "                                 shows them\n"
    "  trigger save DIR N [--from FILE] [--settings FILE]\n"
    "                                 replace section N with the edited lines (standard input by\n"
    "                                 default); prints unchanged or saved: N\n"
    "  need read NEED NEEDLEVEL [--stdmode N] [--anicount N]\n"
    "                                 the condition's reading and the NeedLevel editor's rows\n"
    "  need compose NEED HIGH LOW     the NeedLevel of a packed condition (HIGH * 65536 + LOW)\n"
    "  import SOURCE TABLE FILE|- [--replace] [--clear] [--zero-fill] [--backup]\n"
    "                                 import delimited text as the import dialog does\n"
    "  quick list | add DIR | remove N... [--settings FILE]\n"
    "                                 the quick version list: N<TAB>DIR<TAB>NAME lines\n"
    "  settings show | set NAME=VALUE... [--settings FILE]\n"
    "                                 the stored settings as NAME=VALUE; set checks every value first\n"
    "  convert DIR --to sqlite|paradox [--out FOLDER] [--replace] [--cut-texts] [--no-backup]\n"
    "                                 convert the database into another storage mode, verified value\n"
    "                                 by value; prints converted, verified, path and config lines\n"
    "  reorder SOURCE TABLE FIELD,FIELD,...\n"
    "                                 write a table with its fields in this order (every field once),\n"
    "                                 after a backup\n"
    "  add-field SOURCE TABLE NAME [--type text|float|long|short] [--length N]\n"
    "                                 add a field last to a table (empty in every row), after a backup\n"
    "  history DIR [--table items|monsters|skills|files]\n"
    "                                 the change journal, newest first: N, time, table, origin, summary\n"
    "  history show DIR N             an entry's rows before and after as TSV (a file's two texts,\n"
    "                                 a structure's fields)\n"
    "  history clear DIR              empty the change journal\n"
    "  undo DIR [--to N]              take back the newest change (or every change down to N)\n"
    "  redo DIR                       write the last change taken back again\n"
    "\n"
    "SOURCE is a Paradox table (.DB), an SQLite database, an Access database (.mdb) or a version\n"
    "directory; TABLE is a table name or items, monsters, skills. The data commands also take\n"
    "--settings FILE (else $VELLORA_SETTINGS, else the defaults), --mode and --engine; the settings\n"
    "file is only read. --mode takes the database of that mode in a version directory, or exits 1 when\n"
    "there is none.\n"
    "Exit codes: 0 done, 1 a file or the data would not do, 2 a wrong command line.\n"
    "\n"
    "Options:\n"
    "  --help        show this text\n"
    "  --version     show the program version\n";

} // namespace

namespace vellora::cli {

// Takes the arguments without the program name and returns the exit code. The first word is
// compared exactly, case included, and the matching handler gets the rest without that word. The
// journal origin is set before any handler runs, because a handler may write at once. For drops
// and trigger it includes the action, so "trigger save DIR 5" is recorded with "trigger save",
// while "set SOURCE TABLE" is recorded with "set" alone.
int runCommandLine(const QStringList &args)
{
    // The empty test has to come first, as first() may not be called on an empty list, and every
    // later comparison relies on this block having returned for one. Only the first word is looked
    // at: "dump --help" goes on to runDump.
    if (args.isEmpty() || args.first() == QStringLiteral("--help") || args.first() == QStringLiteral("-h")) {
        return runCommand(QStringLiteral("vellora-cli --help"), [&] {
            writeBytes(stdout, kUsage);
            flushOutput(stdout);
            // The same text is shown in both cases, but a call without arguments counts as a wrong
            // command line, so a script that lost its arguments does not see success.
            return args.isEmpty() ? kExitUsage : kExitOk;
        });
    }
    if (args.first() == QStringLiteral("--version")) {
        return runCommand(QStringLiteral("vellora-cli --version"), [&] {
            writeLine(stdout, QStringLiteral("vellora-cli ") + applicationVersion());
            return kExitOk;
        });
    }
    // Every change this run writes is recorded in the journal as coming from this command.
    setJournalOrigin(QStringLiteral("命令行 ") + args.mid(0, args.first() == QStringLiteral("drops") || args.first() == QStringLiteral("trigger") ? 2 : 1).join(u' '));
    if (args.first() == QStringLiteral("calc"))
        return runCalc(args.mid(1));
    if (args.first() == QStringLiteral("make-demo"))
        return runMakeDemo(args.mid(1));
    if (args.first() == QStringLiteral("dump"))
        return runDump(args.mid(1));
    // runSet receives the source as its first word; the filter and the FIELD=VALUE words follow in
    // the same list.
    if (args.first() == QStringLiteral("set"))
        return runSet(args.mid(1));
    if (args.first() == QStringLiteral("info"))
        return runInfo(args.mid(1));
    if (args.first() == QStringLiteral("backup"))
        return runBackup(args.mid(1));
    if (args.first() == QStringLiteral("describe"))
        return runDescribe(args.mid(1));
    if (args.first() == QStringLiteral("categories"))
        return runCategories(args.mid(1));
    if (args.first() == QStringLiteral("duplicates"))
        return runDuplicates(args.mid(1));
    // The action word stays in the list as its first element, since drops has several actions that
    // its handler must tell apart.
    if (args.first() == QStringLiteral("drops"))
        return runDrops(args.mid(1));
    if (args.first() == QStringLiteral("copy-rows"))
        return runCopyRows(args.mid(1));
    if (args.first() == QStringLiteral("paste-rows"))
        return runPasteRows(args.mid(1));
    if (args.first() == QStringLiteral("fill"))
        return runFill(args.mid(1));
    if (args.first() == QStringLiteral("renumber"))
        return runRenumber(args.mid(1));
    if (args.first() == QStringLiteral("reload"))
        return runReload(args.mid(1));
    if (args.first() == QStringLiteral("fields"))
        return runFields(args.mid(1));
    if (args.first() == QStringLiteral("export"))
        return runExport(args.mid(1));
    if (args.first() == QStringLiteral("palette"))
        return runPalette(args.mid(1));
    if (args.first() == QStringLiteral("kinds"))
        return runKinds(args.mid(1));
    if (args.first() == QStringLiteral("properties"))
        return runProperties(args.mid(1));
    // For "trigger show DIR 5" the handler gets show, DIR and 5, and takes the action off itself
    // before parsing the options.
    if (args.first() == QStringLiteral("trigger"))
        return runTrigger(args.mid(1));
    if (args.first() == QStringLiteral("need"))
        return runNeed(args.mid(1));
    if (args.first() == QStringLiteral("import"))
        return runImport(args.mid(1));
    if (args.first() == QStringLiteral("quick"))
        return runQuick(args.mid(1));
    // This command changes the stored settings themselves, whereas the data commands only read the
    // settings file.
    if (args.first() == QStringLiteral("settings"))
        return runSettings(args.mid(1));
    if (args.first() == QStringLiteral("convert"))
        return runConvert(args.mid(1));
    // The field list must arrive as one word, because runReorder wants exactly three: "B, A" in
    // quotes is split at the comma and trimmed, but the same text unquoted makes four words and is
    // refused.
    if (args.first() == QStringLiteral("reorder"))
        return runReorder(args.mid(1));
    if (args.first() == QStringLiteral("add-field"))
        return runAddField(args.mid(1));
    if (args.first() == QStringLiteral("history"))
        return runHistory(args.mid(1));
    if (args.first() == QStringLiteral("undo"))
        return runUndo(args.mid(1));
    if (args.first() == QStringLiteral("redo"))
        return runRedo(args.mid(1));
    // Reached when no comparison matched, which includes a command in other letter case and an
    // option placed before the command, such as "--mode sqlite dump". No handler has run by then,
    // so no table was opened. The message is reported directly because this path does not go
    // through runCommand.
    reportError(QStringLiteral("unknown command \"%1\"; see vellora-cli --help").arg(args.first()));
    return kExitUsage;
}

} // namespace vellora::cli

// The order matters. The descriptors are secured before anything can open a file, and the raw
// arguments are checked before Qt decodes them. The application object must exist before its
// arguments are read, and the step hook must be in place before a command can write to the
// journal.
int main(int argc, char **argv)
{
#ifndef Q_OS_WIN
    // Started with standard output closed ("> &-"), the next file opened would get its descriptor and
    // the output would be written into it: a database, say. Keep the three standard descriptors taken,
    // output ones by a read-only /dev/null, so that writing to them fails and is reported.
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD only reads the descriptor's flags, so an open descriptor is left as it is. Of
        // the possible failures, EBADF is the one that says the number is not in use.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDONLY);
            // open returns the lowest free number. As the loop climbs from 0, the numbers below fd
            // are normally taken already, so the result is usually fd itself and must stay open.
            // With only output closed, fd 1 fails the test, open returns 1, and nothing more is
            // needed. Any other number is copied onto fd and then released.
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }

    // Qt would decode a bad byte to U+FFFD without a word, and set would store that character. (On
    // Windows Qt takes the arguments from the system as UTF-16, so there is nothing to check.)
    if (const int bad = vellora::cli::firstArgumentNotUtf8(argc, argv)) {
        // The position found is nonzero only for a bad argument, so it serves both as the
        // condition and as the number in the message. Returning here, before the application
        // object is built, means that no command has started.
        vellora::cli::reportError(
            QStringLiteral("argument %1 is not valid UTF-8 text; nothing was done").arg(bad));
        return vellora::cli::kExitUsage;
    }
#endif
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives; both
    // belong to main and so outlast it.
    QCoreApplication app(argc, argv);
    // Without this Qt would take the name from the executable file, and a renamed program would go
    // by another name.
    QCoreApplication::setApplicationName(QStringLiteral("vellora-cli"));
    // For the crash tests: the process ends at once at that step of a journaled change, as if killed.
    if (const QByteArray stopAt = qgetenv("VELLORA_JOURNAL_STOP_AT"); !stopAt.isEmpty())
        vellora::ChangeJournal::setStepHook([stopAt](const char *step) {
            // The array is compared with the step's name by content, not by address. The lambda
            // holds its own copy of the name, because the variable in the if ends before any
            // command runs. _Exit skips destructors, exit handlers and the flushing of stdio
            // buffers, which is what makes the end resemble a kill.
            if (stopAt == step)
                std::_Exit(9);
        });
    // The first argument is the program's own name, so it is dropped; runCommandLine expects the
    // command word in front.
    const int code = vellora::cli::runCommandLine(app.arguments().mid(1));
    // The command's code is not returned directly: finishOutput gets it after all output has been
    // written and gives the final exit code.
    return vellora::cli::finishOutput(code);
}
