// vellora-cli trigger: show a section of the server's item script file, and save an edited section.
#include "CommandLine.h"
#include "Commands.h"
#include "JournalSupport.h"
#include "text/TextFile.h"
#include "scripts/ScriptFile.h"

#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellora::cli {

namespace {

const QString kUsage = QStringLiteral("vellora-cli trigger show DIR N [--settings FILE] | "
                                      "trigger save DIR N [--from FILE] [--settings FILE]");

// toLongLong clears `ok` for an empty word, for other characters and for a number beyond 64 bits,
// so "12a" and "-1" are both refused while "0" is a valid section. No upper limit is applied here;
// save passes scriptSectionRange() to prepare for that.
qint64 sectionNumber(const QString &word)
{
    bool ok = false;
    const qint64 number = word.toLongLong(&ok);
    if (!ok || number < 0)
        throw UsageError(QStringLiteral("N must be a section number, not \"%1\"").arg(word));
    return number;
}

// isDir is false for a missing path as well as for a plain file, so both get the same message. The
// folder is made absolute so that the script path does not depend on the working directory.
QString scriptPathOf(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("%1 is no folder: trigger takes a version directory")
                        .arg(QDir::toNativeSeparators(dir)));
    return scriptFilePath(QFileInfo(dir).absoluteFilePath());
}

// The edited lines: standard input as UTF-8, or a file read as text files are (a mark, UTF-8, else
// the ANSI code page).
QStringList inputLines(const QString &fromFile)
{
    QByteArray bytes;
    // An empty name means that --from was left out, because runTrigger has already refused an
    // empty one.
    if (!fromFile.isEmpty()) {
        QFile file(fromFile);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("cannot read %1: %2")
                            .arg(QDir::toNativeSeparators(fromFile), file.errorString()));
        return decodeText(file.readAll()).lines();
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read standard input"));
    bytes = in.readAll();
    // The mark has to go before the comparison below, and it must not become part of the first
    // line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.mid(3);
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 replaces bad bytes with U+FFFD instead of failing, so the text is encoded again and
    // compared. A lone byte FF comes back as the three bytes EF BF BD, which differ, and the save
    // stops before the script is touched.
    if (text.toUtf8() != bytes)
        throw Error(QStringLiteral("standard input is not UTF-8 text; nothing was saved"));
    return textLines(text);
}

} // namespace

int runTrigger(const QStringList &args)
{
    return runCommand(kUsage, [&] {
        if (args.isEmpty())
            throw UsageError(QStringLiteral("trigger takes show or save"));
        const QString action = args.first();
        if (action == QStringLiteral("show")) {
            const Arguments arguments = parseArguments(args.mid(1), {QStringLiteral("settings")});
            if (arguments.words.size() != 2)
                throw UsageError(
                    QStringLiteral("trigger show takes a version directory and a section number"));
            const qint64 number = sectionNumber(arguments.words[1]);
            // The settings file is checked as every command checks it.
            commandLineSettings(sourceOptions(arguments).settingsFile);
            const ScriptFile file = ScriptFile::read(scriptPathOf(arguments.words[0]));
            // Each line gets a plain line feed and goes out as UTF-8, the encoding that save
            // expects on standard input.
            for (const QString &line : file.sectionLines(number))
                writeBytes(stdout, (line + u'\n').toUtf8());
            flushOutput(stdout);
            return kExitOk;
        }
        if (action == QStringLiteral("save")) {
            const Arguments arguments =
                parseArguments(args.mid(1), {QStringLiteral("from"), QStringLiteral("settings")});
            if (arguments.words.size() != 2)
                throw UsageError(
                    QStringLiteral("trigger save takes a version directory and a section number"));
            // Without this check an empty --from would look like a missing one to inputLines, and
            // the command would wait for standard input.
            if (arguments.has(QStringLiteral("from")) && arguments.option(QStringLiteral("from")).isEmpty())
                throw UsageError(QStringLiteral("option --from needs a file"));
            const qint64 number = sectionNumber(arguments.words[1]);
            const SourceOptions options = sourceOptions(arguments);
            commandLineSettings(options.settingsFile); // checked before anything is read or saved
            const QString path = scriptPathOf(arguments.words[0]);
            // The input is read before the lock is taken, so a slow or interactive standard input
            // does not hold up other writers.
            const QStringList lines = inputLines(arguments.option(QStringLiteral("from")));
            // Declared outside the lambdas because the message after the save needs its number and
            // its changed flag.
            ScriptEdit edit;
            try {
                // Read and written under the lock: another save of the file meanwhile is read first.
                underFileSaveLock(arguments.words[0], options, path, [&] {
                    const ScriptFile file = ScriptFile::read(path);
                    // The new section is worked out from the file just read under the lock;
                    // nothing is written until the callback below calls write with this edit.
                    edit = file.prepare(number, lines, scriptSectionRange());
                    journaledFileSave(arguments.words[0], options, path,
                                      QStringLiteral("保存触发脚本 [@StdModeFunc%1]").arg(number),
                                      [&] { file.write(edit); });
                });
            } catch (const Error &e) {
                // The same words the trigger editor shows under its buttons.
                throw Error(QStringLiteral("错误提示：") + e.text());
            }
            writeLine(stdout, edit.changed ? QStringLiteral("saved: %1").arg(edit.number)
                                           : QStringLiteral("unchanged"));
            return kExitOk;
        }
        // Both actions return from their own blocks, so only some other word gets here.
        throw UsageError(QStringLiteral("trigger takes show or save, not \"%1\"").arg(action));
    });
}

} // namespace vellora::cli
