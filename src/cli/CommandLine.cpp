// What the data commands share: their arguments, the source options, output in UTF-8 and exit codes.
#include "CommandLine.h"

#include <exception>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace vellora::cli {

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
        if (arg == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        bool hasValue = false;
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

void writeBytes(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

void setBinaryMode(std::FILE *stream)
{
#ifdef Q_OS_WIN
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
#else
    Q_UNUSED(stream);
#endif
}

void writeLine(std::FILE *stream, const QString &text)
{
    writeBytes(stream, (text + u'\n').toUtf8());
    std::fflush(stream);
}

namespace {

// Messages from the back-ends may run over several lines; the command line reports one.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.trimmed();
}

} // namespace

int runCommand(const QString &usage, const std::function<int()> &body)
{
    try {
        return body();
    } catch (const UsageError &e) {
        std::fflush(stdout);
        writeLine(stderr, QStringLiteral("vellora-cli: ") + oneLine(e.text()) + QStringLiteral(" (usage: ") +
                              usage + u')');
        return kExitUsage;
    } catch (const Error &e) {
        std::fflush(stdout);
        writeLine(stderr, QStringLiteral("vellora-cli: ") + oneLine(e.text()));
        return kExitDataError;
    } catch (const std::exception &e) {
        std::fflush(stdout);
        writeLine(stderr, QStringLiteral("vellora-cli: ") + oneLine(QString::fromLocal8Bit(e.what())));
        return kExitDataError;
    }
}

} // namespace vellora::cli
