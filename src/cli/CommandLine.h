// What the data commands share: their arguments, the source options, output in UTF-8 and exit codes.
#pragma once

#include "common/Error.h"
#include "interchange/SourceOpener.h"

#include <cstdio>
#include <functional>
#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace vellora::cli {

// Exit codes: 0 done, 1 the data or a file would not do, 2 the command line itself was wrong.
constexpr int kExitOk = 0;
constexpr int kExitDataError = 1;
constexpr int kExitUsage = 2;

// A command line the command cannot take: it exits with kExitUsage and shows its usage line.
class UsageError : public Error
{
public:
    using Error::Error;
};

// Words and "--name VALUE" (or "--name=VALUE") options, in any order; "--" ends the options.
struct Arguments
{
    QStringList words;
    QHash<QString, QString> options; // name without the dashes -> value

    bool has(const QString &name) const { return options.contains(name); }
    QString option(const QString &name) const { return options.value(name); }
};

// Takes the options in `known` (each with a value). Throws UsageError for an unknown option, an
// option without its value, or one given twice.
Arguments parseArguments(const QStringList &args, const QStringList &known);

// --settings, --mode and --engine, where the command takes them. Throws UsageError for a word that
// names no mode or engine.
SourceOptions sourceOptions(const Arguments &arguments);

// Output that could not be written (a full disk, a closed descriptor): the command fails, because a
// script reading a cut-short dump would take it for the whole table.
class OutputError : public Error
{
public:
    using Error::Error;
};

// Always UTF-8, whatever the console's locale: the data and the messages are Chinese, and scripts
// read them. Throws OutputError when the stream does not take every byte.
void writeBytes(std::FILE *stream, const QByteArray &bytes);
// Output that must arrive byte for byte (a dump): on Windows a text-mode stream would turn each line
// feed into CR LF. Elsewhere streams are binary already.
void setBinaryMode(std::FILE *stream);
// One line, flushed at once; throws OutputError when it cannot be written.
void writeLine(std::FILE *stream, const QString &text);
// Flushes `stream`; throws OutputError when it cannot be, or an earlier write to it failed.
void flushOutput(std::FILE *stream);

// One line on standard error ("vellora-cli: " and the text on one line). Never throws: it is what
// reports every other failure.
void reportError(const QString &text);

// The exit code of a command that returned `code`, after the last flush of standard output: a
// failure to write it that nobody reported yet is reported now and turns 0 into 1.
int finishOutput(int code);

// Checks that every argument is valid UTF-8 before Qt decodes it (Qt would turn a bad byte into
// U+FFFD without a word, and that character would be stored). Returns the 1-based position of the
// first bad argument, or 0 when all are good.
int firstArgumentNotUtf8(int argc, char **argv);

// Runs a command body and turns what it throws into one line on standard error and an exit code:
// UsageError (with `usage` on the same line) 2, Error and anything else 1. Never lets an exception out.
int runCommand(const QString &usage, const std::function<int()> &body);

} // namespace vellora::cli
