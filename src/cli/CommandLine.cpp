// What the data commands share: their arguments, the source options, output in UTF-8 and exit codes.
#include "CommandLine.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace vellora::cli {

// Splits a command's arguments into words and options, builds the source options from them, and
// carries output and errors to the standard streams. A command's body runs inside runCommand,
// which turns its exceptions into one line on standard error and an exit code. Writes throw
// OutputError on failure, while reportError never throws one, so it can serve the handlers. A flag
// shared by runCommand and finishOutput keeps one output failure from being reported twice.
Arguments parseArguments(const QStringList &args, const QStringList &known)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (optionsEnded || !arg.startsWith(QStringLiteral("--"))) {
            parsed.words.append(arg);
            continue;
        }
        // Only the first bare -- is dropped; after it everything is a word, so "-- --x" gives the
        // word "--x".
        if (arg == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        bool hasValue = false;
        // Cut at the first equals sign: "--mode=a=b" gives the value "a=b", and "--mode=" an empty
        // value that needs no further argument.
        if (const int equals = name.indexOf(u'='); equals >= 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        if (!known.contains(name))
            throw UsageError(QStringLiteral("unknown option --%1").arg(name));
        if (!hasValue) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("option --%1 needs a value").arg(name));
            // The next argument is taken whatever it looks like: "--kind --mode" gives kind the
            // value "--mode".
            value = args[++i];
        }
        if (parsed.options.contains(name))
            throw UsageError(QStringLiteral("option --%1 given twice").arg(name));
        parsed.options.insert(name, value);
    }
    return parsed;
}

SourceOptions sourceOptions(const Arguments &arguments)
{
    SourceOptions options;
    options.settingsFile = arguments.option(QStringLiteral("settings"));
    // An empty file name is refused here, so that it can't pass for an option left out.
    if (arguments.has(QStringLiteral("settings")) && options.settingsFile.isEmpty())
        throw UsageError(QStringLiteral("option --settings needs a file"));
    if (arguments.has(QStringLiteral("mode"))) {
        const int mode = connectionModeFromWord(arguments.option(QStringLiteral("mode")));
        if (mode < 0)
            throw UsageError(QStringLiteral("--mode takes paradox, access or sqlite, not \"%1\"")
                                 .arg(arguments.option(QStringLiteral("mode"))));
        options.connectionMode = mode;
    }
    if (arguments.has(QStringLiteral("engine"))) {
        const int engine = engineTypeFromWord(arguments.option(QStringLiteral("engine")));
        if (engine < 0)
            throw UsageError(QStringLiteral("--engine takes gom, gee or blue, not \"%1\"")
                                 .arg(arguments.option(QStringLiteral("engine"))));
        options.engineType = engine;
    }
    return options;
}

namespace {

// Set once a failure to write standard output has been reported, so that the exit path does not
// report it a second time.
bool outputFailureReported = false;

[[noreturn]] void failOutput(std::FILE *stream)
{
    // Read before the strings are built, since later calls may change errno.
    const int error = errno;
    const QString what = stream == stdout ? QStringLiteral("the output") : QStringLiteral("standard error");
    throw OutputError(QStringLiteral("cannot write %1: %2")
                          .arg(what, error ? QString::fromLocal8Bit(std::strerror(error))
                                           : QStringLiteral("write failed")));
}

} // namespace

void writeBytes(std::FILE *stream, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Cleared so that an older error isn't blamed for this write; if it stays 0, the message says
    // "write failed".
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) != std::size_t(bytes.size()))
        failOutput(stream);
}

void flushOutput(std::FILE *stream)
{
    errno = 0;
    // ferror also catches an earlier write's failure, which a flush with nothing left to write
    // would not show.
    if (std::fflush(stream) != 0 || std::ferror(stream))
        failOutput(stream);
}

void reportError(const QString &text)
{
    QString line = text;
    // Replaced as a pair first, so that CR LF becomes one space and not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    const QByteArray bytes = (QStringLiteral("vellora-cli: ") + line.trimmed() + u'\n').toUtf8();
    // The results are ignored: with standard error failing there is nowhere left to report to.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int finishOutput(int code)
{
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed)
        return code;
    if (!outputFailureReported) {
        const int error = errno;
        outputFailureReported = true;
        reportError(QStringLiteral("cannot write the output: ") +
                    (error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("write failed")));
    }
    // A failed flush turns success into a data error, but a command that already failed keeps its
    // own code.
    return code == kExitOk ? kExitDataError : code;
}

int firstArgumentNotUtf8(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // Stateless: each argument stands alone, and a sequence cut off at its end is an error too.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(QByteArrayView(argv[i]));
        if (decoder.hasError())
            return i;
    }
    // Index 0 is the program's name and is not checked, so 0 can mean that no argument failed.
    return 0;
}

void setBinaryMode(std::FILE *stream)
{
#ifdef Q_OS_WIN
    // Text already buffered has to leave before the switch, or it would be written in the new
    // mode.
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
#else
    Q_UNUSED(stream);
#endif
}

void writeLine(std::FILE *stream, const QString &text)
{
    writeBytes(stream, (text + u'\n').toUtf8());
    // Flushed line by line, so a failed write throws at this line and not at exit.
    flushOutput(stream);
}

namespace {

// Before a failure is reported: what the command wrote goes out first. When even that fails, the
// failure about to be reported is the one line, not a second one about the output.
void flushBeforeReport()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        outputFailureReported = true;
}

} // namespace

int runCommand(const QString &usage, const std::function<int()> &body)
{
    // Messages from the back-ends may run over several lines; reportError makes them one.
    try {
        // Handlers are tried in order, so the usage and output cases stand before the general
        // Error.
        return body();
    } catch (const UsageError &e) {
        flushBeforeReport();
        reportError(e.text() + QStringLiteral(" (usage: ") + usage + u')');
        return kExitUsage;
    } catch (const OutputError &e) {
        outputFailureReported = true;
        reportError(e.text());
        return kExitDataError;
    } catch (const Error &e) {
        flushBeforeReport();
        reportError(e.text());
        return kExitDataError;
    } catch (const std::exception &e) {
        flushBeforeReport();
        reportError(QString::fromLocal8Bit(e.what()));
        return kExitDataError;
    }
}

} // namespace vellora::cli
