// vellora-cli history, undo and redo: the change journal of a version directory's database.
#include "CommandLine.h"
#include "Commands.h"
#include "database/Database.h"
#include "dataset/Dataset.h"
#include "journal/ChangeJournal.h"
#include "JournalSupport.h"
#include "server/DatabaseLocator.h"
#include "text/CodePage.h"
#include "text/WriteLock.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>

namespace vellora::cli {

namespace {

// Lists, shows, clears, undoes and redoes the change journal of a database, and supplies the locks
// and journaling for commands that write. The run functions open the directory with openDirectory
// and get the journal from journalOf; undo and redo also pass storesOf, through which the journal
// reaches the tables to change. The functions at the end open no source: findCommandDatabase
// locates the database from settings and options, and its folder decides where the journal lies
// and what is locked. Notices of the journal go to standard error, apart from the results.
const QString kTableWords[3] = {QStringLiteral("items"), QStringLiteral("monsters"),
                                QStringLiteral("skills")};

QString tableWord(const JournalEntry &entry)
{
    // The range test keeps the index inside the array; a number outside 0 to 2 is shown as
    // "files".
    return entry.table >= 0 && entry.table < 3 ? kTableWords[entry.table] : QStringLiteral("files");
}

// One TSV cell: tabs and line breaks would break the line.
QString cell(const QVariant &value)
{
    QString text = value.toString();
    // The backslash has to be doubled first. Done last, it would also double the backslashes that
    // the other replacements put in. A real tab comes out as \t, while a backslash followed by the
    // letter t comes out as \\t, so the two can be told apart. A null value gives an empty cell.
    text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
    return text;
}

OpenedSource openDirectory(const QString &dir, const SourceOptions &options)
{
    // Refuses single files, because journalOf goes through source.database() without testing it.
    if (!QFileInfo(dir).isDir())
        throw Error(QStringLiteral("%1 is not a version directory").arg(dir));
    return OpenedSource(dir, options);
}

// "paradox", "access", "sqlite": the database kind as --mode names it.
QString databaseKindWord(int mode)
{
    // Any mode other than 0 and 1 is reported as sqlite.
    return mode == 0 ? QStringLiteral("paradox") : mode == 1 ? QStringLiteral("access") : QStringLiteral("sqlite");
}

// What opening the database had to say about its journal, on standard error.
ChangeJournal &journalOf(OpenedSource &source)
{
    // The caller has to keep the source alive for as long as it uses the returned reference.
    ChangeJournal *journal = source.database()->journal();
    if (!journal)
        throw Error(QStringLiteral("this database has no change journal"));
    for (const QString &notice : journal->takeNotices())
        reportError(notice);
    return *journal;
}

ChangeJournal::StoreOf storesOf(OpenedSource &source)
{
    // Captures the source by reference, so the function must not outlive it. The table is looked
    // up at each call, and one that is not open yields null instead of a store.
    return [&source](int table) -> TableStore * {
        Dataset &dataset = source.database()->table(table);
        return dataset.isOpen() ? dataset.store() : nullptr;
    };
}

int tableFilter(const Arguments &arguments)
{
    if (!arguments.has(QStringLiteral("table")))
        return kJournalAllTables;
    const QString word = arguments.option(QStringLiteral("table")).toLower();
    // "files" is no table and is answered before tableIndexFromWord is asked. A word that function
    // does not know comes back negative and ends as a usage error.
    if (word == QStringLiteral("files"))
        return kJournalFiles;
    const int index = tableIndexFromWord(word);
    if (index < 0)
        throw UsageError(QStringLiteral("--table takes items, monsters, skills or files"));
    return index;
}

qint64 entryNumber(const QString &text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // Entry numbers start at 1: "0", "-3" and "12a" are all refused. runUndo relies on this, as it
    // uses -1 for "no number given".
    if (!ok || number <= 0)
        throw UsageError(QStringLiteral("\"%1\" is no entry number").arg(text));
    return number;
}

QStringList fileLines(const QByteArray &bytes)
{
    QString text = decodeTextFile(bytes);
    // Windows line ends are reduced first, or each line would keep a carriage return at its end.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // A text that ends in a line feed splits into one empty part too many: "a\nb\n" gives a, b and
    // an empty one. Just one part is dropped, so a blank line at the end of the text survives, and
    // an empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int runList(const Arguments &arguments)
{
    if (arguments.words.size() != 1)
        throw UsageError(QStringLiteral("history takes a version directory"));
    OpenedSource source = openDirectory(arguments.words[0], sourceOptions(arguments));
    ChangeJournal &journal = journalOf(source);
    const QList<JournalEntry> entries = journal.entries(tableFilter(arguments));
    // Reading the entries can bring up notices of its own, after those that journalOf has already
    // reported.
    for (const QString &notice : journal.takeNotices())
        reportError(notice);
    // Each database of a folder keeps its own history: the first line says whose this is.
    writeLine(stdout, QStringLiteral("database\t%1\t%2")
                          .arg(databaseKindWord(source.database()->connectionMode()),
                               QDir::toNativeSeparators(source.database()->databasePath())));
    for (const JournalEntry &entry : entries) {
        // The number goes in first, the four texts together in one arg call. That call does not
        // search what it inserts, so a summary that contains "%2" is printed as it stands.
        QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5")
                           .arg(entry.number)
                           .arg(entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), tableWord(entry),
                                entry.origin, entry.summary);
        // The sixth column exists for these two states alone; other entries end after the summary.
        // A script that reads the list has to accept both lengths.
        if (entry.state == JournalState::Undone)
            line += QStringLiteral("\tundone");
        else if (entry.state == JournalState::Unresolved)
            line += QStringLiteral("\tunresolved");
        writeLine(stdout, line);
    }
    return kExitOk;
}

int runShow(const Arguments &arguments)
{
    if (arguments.words.size() != 2)
        throw UsageError(QStringLiteral("history show takes a version directory and an entry number"));
    // Parsed before the directory is opened, so a bad number costs no database access.
    const qint64 number = entryNumber(arguments.words[1]);
    OpenedSource source = openDirectory(arguments.words[0], sourceOptions(arguments));
    const JournalEntry entry = journalOf(source).entry(number);
    // The lines below are built as UTF-8 with a bare line feed, and text mode on Windows would
    // alter the line ends. Each way out of this function flushes before it returns.
    setBinaryMode(stdout);
    if (entry.kind == JournalKind::File) {
        writeBytes(stdout, "state\ttext\n");
        // An entry of several files names each before its texts; the files it left alone are not shown.
        for (const JournalFile &file : entry.files) {
            // The file line and the skipping belong together: an entry with a single file prints
            // neither a name nor a check of untouched, so its texts appear directly under the
            // header.
            if (entry.files.size() > 1) {
                if (file.untouched)
                    continue;
                writeBytes(stdout,
                           (QStringLiteral("file\t") + QDir::toNativeSeparators(file.path) + u'\n').toUtf8());
            }
            if (file.existedBefore) {
                for (const QString &line : fileLines(file.bytesBefore))
                    writeBytes(stdout, (QStringLiteral("before\t") + line + u'\n').toUtf8());
            }
            if (file.hasBytesAfter) {
                for (const QString &line : fileLines(file.bytesAfter))
                    writeBytes(stdout, (QStringLiteral("after\t") + line + u'\n').toUtf8());
            }
        }
        flushOutput(stdout);
        return kExitOk;
    }
    if (entry.isUndoableStructure()) {
        // A change of the structure: the table's fields before and after, in table order.
        const auto fieldsLine = [](const QString &state, const FieldList &fields) {
            // The state is the first cell, so the field names start in the second. They pass
            // through cell, which keeps a tab in a name from splitting it.
            QStringList cells{state};
            for (const FieldDef &field : fields)
                cells.append(cell(field.name));
            return (cells.join(u'\t') + u'\n').toUtf8();
        };
        writeBytes(stdout, fieldsLine(QStringLiteral("before"), entry.fieldsBefore));
        writeBytes(stdout, fieldsLine(QStringLiteral("after"), entry.fieldsAfter));
        flushOutput(stdout);
        return kExitOk;
    }
    // The header has "state" in front of the field names, and rowLine puts its state in the same
    // place, so the values stand under their names.
    writeBytes(stdout, (QStringLiteral("state\t") + entry.fieldNames.join(u'\t') + u'\n').toUtf8());
    const auto rowLine = [](const QString &state, const RowValues &values) {
        QStringList cells{state};
        for (const QVariant &value : values)
            cells.append(cell(value));
        return (cells.join(u'\t') + u'\n').toUtf8();
    };
    // A row with both sides gives two lines, before above after; a row with one side gives one.
    for (const JournalRow &row : entry.rows) {
        if (row.hasBefore)
            writeBytes(stdout, rowLine(QStringLiteral("before"), row.before));
        if (row.hasAfter)
            writeBytes(stdout, rowLine(QStringLiteral("after"), row.after));
    }
    flushOutput(stdout);
    return kExitOk;
}

int runClear(const Arguments &arguments)
{
    if (arguments.words.size() != 1)
        throw UsageError(QStringLiteral("history clear takes a version directory"));
    OpenedSource source = openDirectory(arguments.words[0], sourceOptions(arguments));
    ChangeJournal &journal = journalOf(source);
    // Counted before clear(), since the entries can no longer be counted afterwards.
    const qsizetype count = journal.entries().size();
    journal.clear();
    writeLine(stdout, QStringLiteral("cleared: %1").arg(count));
    return kExitOk;
}

} // namespace

int runHistory(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli history DIR [--table items|monsters|skills|files] | "
                                         "history show DIR N | history clear DIR");
    return runCommand(usage, [&] {
        const QStringList known = {QStringLiteral("table"), QStringLiteral("settings"),
                                   QStringLiteral("mode"), QStringLiteral("engine")};
        // show and clear count as subcommands in first place only, and mid(1) removes the word so
        // that the directory becomes the first word again. A folder that is itself called "show"
        // has to be written as ./show to be listed.
        if (!args.isEmpty() && args.first() == QStringLiteral("show"))
            return runShow(parseArguments(args.mid(1), known));
        if (!args.isEmpty() && args.first() == QStringLiteral("clear"))
            return runClear(parseArguments(args.mid(1), known));
        return runList(parseArguments(args, known));
    });
}

int runUndo(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli undo DIR [--to N] [--settings FILE] [--mode paradox|access|sqlite]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {QStringLiteral("to"), QStringLiteral("settings"),
                                                          QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 1)
            throw UsageError(QStringLiteral("undo takes a version directory"));
        // -1 tells undo that no lower end was given. It cannot clash with a typed number, because
        // entryNumber lets none below 1 through.
        const qint64 downTo =
            arguments.has(QStringLiteral("to")) ? entryNumber(arguments.option(QStringLiteral("to"))) : -1;
        OpenedSource source = openDirectory(arguments.words[0], sourceOptions(arguments));
        ChangeJournal &journal = journalOf(source);
        // What the journal met on the way (an entry set aside, a status that could not be written after
        // the change was written) is said on standard error, whether the undo went through or not.
        const auto reportNotices = qScopeGuard([&] {
            for (const QString &notice : journal.takeNotices())
                reportError(notice);
        });
        // If undo throws, the lines below are not printed, but the guard above still reports the
        // notices. It was declared after the source and so runs before the source is destroyed,
        // while the journal can still be used.
        const QList<JournalEntry> undone = journal.undo(storesOf(source), kJournalAllTables, downTo);
        for (const JournalEntry &entry : undone)
            writeLine(stdout, QStringLiteral("undone: %1 %2").arg(entry.number).arg(entry.summary));
        return kExitOk;
    });
}

int runRedo(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli redo DIR [--settings FILE] [--mode paradox|access|sqlite]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(
            args, {QStringLiteral("settings"), QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 1)
            throw UsageError(QStringLiteral("redo takes a version directory"));
        OpenedSource source = openDirectory(arguments.words[0], sourceOptions(arguments));
        ChangeJournal &journal = journalOf(source);
        // Set up before redo for the same reason as in runUndo: the notices come out on success
        // and on an exception alike.
        const auto reportNotices = qScopeGuard([&] {
            for (const QString &notice : journal.takeNotices())
                reportError(notice);
        });
        // Covers the changes of all tables and, unlike undo, takes no entry number; how far it
        // goes is up to the journal.
        const QList<JournalEntry> redone = journal.redo(storesOf(source), kJournalAllTables);
        for (const JournalEntry &entry : redone)
            writeLine(stdout, QStringLiteral("redone: %1 %2").arg(entry.number).arg(entry.summary));
        return kExitOk;
    });
}

namespace {

// The database a command finds in `versionDir` as the editor would (the settings, --mode): false, with
// `location` untouched, when `versionDir` is no folder or holds none.
bool findCommandDatabase(const QString &versionDir, const SourceOptions &options, AppSettings &settings,
                         DatabaseLocation &location)
{
    settings = commandLineSettings(options.settingsFile);
    // A mode from the command line replaces the one in the settings file. This has to happen
    // before detectDatabase, which searches by these settings.
    if (options.connectionMode)
        settings.connectionMode = *options.connectionMode;
    const QFileInfo info(versionDir);
    // For a path that is no folder detectDatabase is not called at all. The settings are filled in
    // either way, but location means something only when the result is true, and the callers below
    // test for that.
    return info.isDir() && detectDatabase(info.absoluteFilePath(), settings, nullptr, location);
}

} // namespace

void journaledFileSave(const QString &versionDir, const SourceOptions &options, const QString &path,
                       const QString &summary, const std::function<void()> &write)
{
    AppSettings settings;
    DatabaseLocation location;
    // Without a database there is no journal to record in, so the save runs plainly and its errors
    // go straight to the caller.
    if (!findCommandDatabase(versionDir, options, settings, location)) {
        write();
        return;
    }
    // The limit in megabytes is turned into bytes in 64 bits thanks to 1024LL: 4096 becomes
    // 4294967296, which a 32-bit int could not hold. Folder and limits come from the same settings
    // that located the database.
    const auto journal = std::make_shared<ChangeJournal>(
        Database::journalFolderFor(location.connectionMode, location.dbFolder, settings),
        JournalLimits{settings.journalMaxEntries, settings.journalMaxMegabytes * 1024LL * 1024});
    for (const QString &notice : journal->takeNotices())
        reportError(notice);
    // The save itself travels along as write; nothing else in this branch performs it. Notices are
    // fetched before and after, so those from opening the journal are not mixed with those from
    // recording.
    journal->recordFile(path, summary, write);
    for (const QString &notice : journal->takeNotices())
        reportError(notice);
}

void useFileSaveJournalOf(const QString &versionDir, const SourceOptions &options)
{
    AppSettings settings;
    DatabaseLocation location;
    // When no database is found the call is left out, and the journal for file saves stays as it
    // was.
    if (findCommandDatabase(versionDir, options, settings, location))
        setFileSaveJournal(location.dbFolder,
                           Database::journalFolderFor(location.connectionMode, location.dbFolder, settings));
}

std::unique_ptr<WriteLock> sourceWriteLock(const QString &source, const SourceOptions &options)
{
    const QFileInfo info(source);
    // For a single file the folder around it is locked: D:/data/StdItems.db locks D:/data. The
    // lock lasts as long as the caller keeps the returned pointer.
    if (!info.isDir())
        return std::make_unique<WriteLock>(info.absolutePath());
    AppSettings settings;
    DatabaseLocation location;
    const bool found = findCommandDatabase(source, options, settings, location);
    // The folder of the database is locked in preference to the directory named, so a command
    // given the directory and one given a table file in that database folder meet at the same
    // lock. Without a database the directory itself is used.
    return std::make_unique<WriteLock>(found ? location.dbFolder : info.absoluteFilePath());
}

void underFileSaveLock(const QString &versionDir, const SourceOptions &options, const QString &path,
                       const std::function<void()> &work)
{
    AppSettings settings;
    DatabaseLocation location;
    const bool found = findCommandDatabase(versionDir, options, settings, location);
    // Falls back to the folder of the file being saved, where sourceWriteLock falls back to the
    // directory. The lock is a named local, so it is held until work has returned or thrown.
    const WriteLock lock(found ? location.dbFolder : QFileInfo(path).absolutePath());
    work();
}

} // namespace vellora::cli
