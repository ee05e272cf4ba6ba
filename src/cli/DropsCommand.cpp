// vellora-cli drops: show, save, create missing, write the same drops into many files, and check drop files.
#include "CommandLine.h"
#include "Commands.h"
#include "database/Database.h"
#include "drops/DropBatch.h"
#include "drops/DropCheck.h"
#include "drops/DropFolder.h"
#include "drops/DropText.h"
#include "interchange/SourceOpener.h"
#include "JournalSupport.h"
#include "server/DatabaseLocator.h"

#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellora::cli {

namespace {

// Runs the drops subcommands, each on the drop files that belong to one version directory's
// database. runDrops chooses the switches and value options a subcommand allows, takeSwitches and
// parseArguments split the line by them, and one run function does the work. show, save and same
// get their folder from detectedDbFolder; create-missing and check open the source, because they
// need name columns from its tables. Failures are thrown as UsageError or Error and become exit
// codes in runCommand.
const QString kUsage = QStringLiteral(
    "vellora-cli drops show DIR MONSTER [--info] | save DIR MONSTER [--create] [--from FILE] | "
    "create-missing DIR [--allow-equals] [--allow-dash] | same DIR --names FILE --text FILE [--append] | "
    "check DIR  (each also takes --settings FILE, --mode paradox|access|sqlite, --engine gom|gee|blue)");

// Takes the switches (options without a value) out of the arguments; the rest go to parseArguments.
QStringList takeSwitches(QStringList args, const QStringList &known, QStringList &found)
{
    QStringList rest;
    bool ended = false;
    for (const QString &arg : args) {
        // After "--" nothing counts as a switch. The mark itself stays in the rest, so that
        // parseArguments ends its options there too.
        if (!ended && arg == QStringLiteral("--"))
            ended = true;
        // Only the exact spelling matches. With create known, "DIR M --create --from f" leaves
        // "DIR M --from f" in the rest and create in found; "--create=1" does not match and goes
        // on to parseArguments as an unknown option.
        if (!ended && arg.startsWith(QStringLiteral("--")) && known.contains(arg.mid(2))) {
            if (found.contains(arg.mid(2)))
                throw UsageError(QStringLiteral("option %1 given twice").arg(arg));
            found << arg.mid(2);
            continue;
        }
        rest << arg;
    }
    return rest;
}

// Makes a path absolute against the current directory and removes "." and ".." parts from the text
// alone, so "a/../b" is shown as b in the current directory. Links are not resolved.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Called ahead of detection or opening, because a single database file is a valid source
// elsewhere, while these commands work on a directory.
void requireFolder(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("%1 is no folder: drops takes a version directory")
                        .arg(QDir::toNativeSeparators(dir)));
}

// The database folder detection finds in a version directory, without opening the tables.
QString detectedDbFolder(const QString &dir, const SourceOptions &options)
{
    requireFolder(dir);
    AppSettings settings = commandLineSettings(options.settingsFile);
    // The command line wins over the settings file. deriveTableNames gets nothing but the
    // settings, so it has to run after the new engine is stored in them and before detection uses
    // them.
    if (options.connectionMode)
        settings.connectionMode = *options.connectionMode;
    if (options.engineType) {
        settings.engineType = *options.engineType;
        deriveTableNames(settings);
    }
    DatabaseLocation location;
    if (!detectDatabase(QFileInfo(dir).absoluteFilePath(), settings, nullptr, location))
        throw Error(noDatabaseMessage());
    return location.dbFolder;
}

// Returns the bytes undecoded, since inputText decodes the two sources differently. An empty name,
// whether --from is absent or given as "--from=", means standard input.
QByteArray readInput(const QString &fromFile)
{
    if (!fromFile.isEmpty()) {
        QFile file(fromFile);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("cannot read %1: %2")
                            .arg(QDir::toNativeSeparators(fromFile), file.errorString()));
        return file.readAll();
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read standard input"));
    return in.readAll();
}

// Text given on standard input is UTF-8; a file is read as drop files are (mark, UTF-8, else ANSI).
QString inputText(const QString &fromFile)
{
    const QByteArray bytes = readInput(fromFile);
    if (!fromFile.isEmpty())
        return decodeDropText(bytes).text;
    // The byte order mark is cut off so that it neither becomes part of the drops nor disturbs the
    // comparison below.
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    const QString text = QString::fromUtf8(body);
    // fromUtf8 does not fail on bad bytes but puts U+FFFD in their place, so encoding the text
    // again exposes them: a lone byte FF comes back as EF BF BD, differs from the input and is
    // refused.
    if (text.toUtf8() != body)
        throw Error(QStringLiteral("standard input is not UTF-8 text; nothing was saved"));
    return textLines(text).join(u'\n');
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return decodeDropText(file.readAll()).lines();
}

// A monster whose drop file is missing; an entry of that name that is no drop file (a link, a pipe, a
// folder) is named as what it is, never taken for a missing file.
[[noreturn]] void refuseMissingFile(const DropFolder &folder, const QString &monster)
{
    // Callers come here when findFile returned an empty path, which does not say why. The entry is
    // therefore examined first, and only when nothing unusable stands under the name is the file
    // reported as missing.
    if (const QString unusable = unusableDropFileMessage(folder, monster); !unusable.isEmpty())
        throw Error(unusable);
    throw Error(QStringLiteral("该怪物无爆率文件！ ") + shownPath(folder.newFilePath(monster)));
}

int runShow(const Arguments &arguments, bool info)
{
    if (arguments.words.size() != 2)
        throw UsageError(QStringLiteral("drops show takes a version directory and a monster name"));
    const DropFolder folder =
        DropFolder::ofDatabaseFolder(detectedDbFolder(arguments.words[0], sourceOptions(arguments)));
    const QString monster = arguments.words[1];
    const QString path = folder.findFile(monster);
    if (path.isEmpty())
        refuseMissingFile(folder, monster);
    const DropText text = readDropFile(path);
    if (info) {
        writeLine(stdout, QStringLiteral("path: ") + shownPath(path));
        writeLine(stdout, QStringLiteral("encoding: ") + encodingWord(text.encoding));
        writeLine(stdout, QStringLiteral("lines: %1").arg(text.lineCount()));
    } else {
        // The text goes out as UTF-8 with one line feed after each line, the last included,
        // whatever encoding the file has; --info is what tells that encoding.
        setBinaryMode(stdout);
        for (const QString &line : text.lines())
            writeBytes(stdout, (line + u'\n').toUtf8());
    }
    flushOutput(stdout);
    return kExitOk;
}

int runSave(const Arguments &arguments, bool create)
{
    if (arguments.words.size() != 2)
        throw UsageError(QStringLiteral("drops save takes a version directory and a monster name"));
    DropFolder folder =
        DropFolder::ofDatabaseFolder(detectedDbFolder(arguments.words[0], sourceOptions(arguments)));
    const QString monster = arguments.words[1];
    // Checked before the input is read, so that a mistyped name fails without waiting on standard
    // input. The answer can be out of date once the lock is held, which is why the same test is
    // repeated inside it.
    if (folder.findFile(monster).isEmpty() && !create)
        refuseMissingFile(folder, monster);
    // Read before the lock is taken: input that arrives slowly would otherwise keep other saves of
    // the file waiting.
    const QString text = inputText(arguments.option(QStringLiteral("from")));
    DropText file;
    // Read and written under the lock: another save of the file meanwhile is read first.
    underFileSaveLock(arguments.words[0], sourceOptions(arguments), folder.newFilePath(monster), [&] {
        QString path = folder.findFile(monster);
        if (path.isEmpty() && !create)
            refuseMissingFile(folder, monster);
        // Only --create gets this far without a file. The folder is made first, as it may not
        // exist yet either, and the new file keeps the defaults of DropText apart from its path.
        if (path.isEmpty()) {
            folder.create();
            file.path = folder.newFilePath(monster);
        } else {
            // Read although its text is about to be replaced: what else DropText holds, such as
            // the encoding, is carried over to writeDropFile.
            file = readDropFile(path);
        }
        file.text = text;
        // The write is passed in as a callback, so that it happens within the journaled step and
        // not before or after it.
        journaledFileSave(arguments.words[0], sourceOptions(arguments), file.path,
                          QStringLiteral("保存爆率文件 %1").arg(QFileInfo(file.path).fileName()),
                          [&] { writeDropFile(file); });
    });
    writeLine(stdout, QStringLiteral("saved: ") + shownPath(file.path));
    return kExitOk;
}

int runCreateMissing(const Arguments &arguments, const QStringList &switches)
{
    if (arguments.words.size() != 1)
        throw UsageError(QStringLiteral("drops create-missing takes a version directory"));
    requireFolder(arguments.words[0]);
    OpenedSource source(arguments.words[0], sourceOptions(arguments));
    CreateMissingOptions options;
    // The switches loosen the defaults: without --allow-equals skipEquals is true, and with it
    // false. skipDash follows --allow-dash in the same way.
    options.skipEquals = !switches.contains(QStringLiteral("allow-equals"));
    options.skipDash = !switches.contains(QStringLiteral("allow-dash"));
    const CreateMissingResult result = createMissingDropFiles(nameColumnOf(source.database()->table(1)),
                                                              source.location().dbFolder, options);
    writeLine(stdout, QStringLiteral("created: %1").arg(result.created));
    writeLine(stdout, QStringLiteral("existing: %1").arg(result.existing));
    // The count comes first and the names follow under the same prefix, so a script has to tell
    // them apart by position. Names that were not created leave the exit code at 0.
    writeLine(stdout, QStringLiteral("not created: %1").arg(result.notCreated.size()));
    for (const QString &name : result.notCreated)
        writeLine(stdout, QStringLiteral("not created: ") + escapedName(name));
    return kExitOk;
}

int runSame(const Arguments &arguments, bool append)
{
    if (arguments.words.size() != 1)
        throw UsageError(QStringLiteral("drops same takes a version directory"));
    if (!arguments.has(QStringLiteral("names")) || !arguments.has(QStringLiteral("text")))
        throw UsageError(QStringLiteral("drops same needs --names FILE and --text FILE"));
    const QString dbFolder = detectedDbFolder(arguments.words[0], sourceOptions(arguments));
    const QStringList names = fileLines(arguments.option(QStringLiteral("names")));
    // An empty list is refused here, before the journal is chosen or any drop file is written.
    if (names.isEmpty())
        throw Error(QStringLiteral("对不起，您的没有填写怪物名称无法生成"));
    const QString text = fileLines(arguments.option(QStringLiteral("text"))).join(u'\n');
    // Has to come before writeSameDrops, which writes the files and is given no journal among its
    // arguments.
    useFileSaveJournalOf(arguments.words[0], sourceOptions(arguments)); // the history of the folder's database
    const SameDropsResult result = writeSameDrops(names, text, append, dbFolder);
    writeLine(stdout, QStringLiteral("written: %1").arg(result.written));
    // Failures for single names do not stop the command or change its exit code; a script learns
    // of them from this count and the lines after it.
    writeLine(stdout, QStringLiteral("failed: %1").arg(result.failed.size()));
    for (const QString &name : result.failed)
        writeLine(stdout, QStringLiteral("failed: ") + escapedName(name));
    return kExitOk;
}

int runCheck(const Arguments &arguments)
{
    if (arguments.words.size() != 1)
        throw UsageError(QStringLiteral("drops check takes a version directory"));
    requireFolder(arguments.words[0]);
    OpenedSource source(arguments.words[0], sourceOptions(arguments));
    Database &database = *source.database();
    // The order of the two name lists matters: table 1 first, table 0 second. Both come from
    // nameColumnOf, so the compiler would not notice a swap.
    const QList<DropFinding> findings = checkDropFiles(
        nameColumnOf(database.table(1)), nameColumnOf(database.table(0)), source.location().dbFolder);
    setBinaryMode(stdout);
    // Findings are output, not a failure: the exit code is 0 with or without them, and no findings
    // means no output.
    for (const DropFinding &finding : findings)
        writeBytes(stdout, (findingLine(finding) + u'\n').toUtf8());
    flushOutput(stdout);
    return kExitOk;
}

} // namespace

int runDrops(const QStringList &args)
{
    return runCommand(kUsage, [&] {
        if (args.isEmpty())
            throw UsageError(QStringLiteral("drops takes show, save, create-missing, same or check"));
        const QString sub = args.first();
        // Each subcommand adds its own switches and options to the three common ones. Anything
        // else reaches parseArguments as unknown, so "drops show DIR M --append" ends as a usage
        // error.
        QStringList allowedSwitches;
        QStringList valueOptions = {QStringLiteral("settings"), QStringLiteral("mode"),
                                    QStringLiteral("engine")};
        if (sub == QStringLiteral("show")) {
            allowedSwitches = {QStringLiteral("info")};
        } else if (sub == QStringLiteral("save")) {
            allowedSwitches = {QStringLiteral("create")};
            valueOptions << QStringLiteral("from");
        } else if (sub == QStringLiteral("create-missing")) {
            allowedSwitches = {QStringLiteral("allow-equals"), QStringLiteral("allow-dash")};
        } else if (sub == QStringLiteral("same")) {
            allowedSwitches = {QStringLiteral("append")};
            valueOptions << QStringLiteral("names") << QStringLiteral("text");
        } else if (sub != QStringLiteral("check")) {
            throw UsageError(QStringLiteral("unknown drops command \"%1\"").arg(sub));
        }
        QStringList switches;
        // takeSwitches runs first, as the argument of parseArguments, so switches is filled before
        // the choice below reads it.
        const Arguments arguments =
            parseArguments(takeSwitches(args.mid(1), allowedSwitches, switches), valueOptions);
        if (sub == QStringLiteral("show"))
            return runShow(arguments, switches.contains(QStringLiteral("info")));
        if (sub == QStringLiteral("save"))
            return runSave(arguments, switches.contains(QStringLiteral("create")));
        if (sub == QStringLiteral("create-missing"))
            return runCreateMissing(arguments, switches);
        if (sub == QStringLiteral("same"))
            return runSame(arguments, switches.contains(QStringLiteral("append")));
        // Only check can get here: the chain above threw for unknown words, and the other four
        // have returned.
        return runCheck(arguments);
    });
}

} // namespace vellora::cli
