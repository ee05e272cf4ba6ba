// vellora-cli paste-rows: adds row texts to a table as the window's row paste and row append do.
#include "CommandLine.h"
#include "Commands.h"
#include "JournalSupport.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "journal/ChangeJournal.h"
#include "RowCommandSupport.h"
#include "table/RowPaste.h"

#include <QDir>

namespace vellora::cli {

// Adds lines of text as rows to one table, at its end or before a given record. The options are
// settled first; then the write lock is taken, the table opened, the text checked, the renumbering
// counted and the backup made, and only after that are the rows pasted. A throw at any of these
// steps ends the command before pasteRows is reached.
int runPasteRows(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "vellora-cli paste-rows SOURCE TABLE (--at end | --before RECNO) [--from FILE] "
        "[--renumber] [--no-backup] [--settings FILE] [--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        QStringList rest = args;
        // The two flags carry no value, so they are taken out of the copied list before
        // parseArguments handles the options that do.
        const bool noBackup = takeFlag(rest, QStringLiteral("no-backup"));
        const bool renumber = takeFlag(rest, QStringLiteral("renumber"));
        const Arguments arguments = parseArguments(rest, {QStringLiteral("at"), QStringLiteral("before"),
                                                          QStringLiteral("from"), QStringLiteral("settings"),
                                                          QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("paste-rows takes a SOURCE and a TABLE"));
        const bool atEnd = arguments.has(QStringLiteral("at"));
        const bool before = arguments.has(QStringLiteral("before"));
        // Equal means both were given or neither was; either way the place is not settled.
        if (atEnd == before)
            throw UsageError(QStringLiteral("paste-rows takes one of --at end and --before RECNO"));
        if (atEnd && arguments.option(QStringLiteral("at")) != QStringLiteral("end"))
            throw UsageError(
                QStringLiteral("--at takes end, not \"%1\"").arg(arguments.option(QStringLiteral("at"))));
        int recNo = 0;
        if (before) {
            bool ok = false;
            recNo = arguments.option(QStringLiteral("before")).toInt(&ok);
            if (!ok || recNo < 1)
                throw UsageError(QStringLiteral("--before takes a record number from 1 on, not \"%1\"")
                                     .arg(arguments.option(QStringLiteral("before"))));
        }
        const SourceOptions options = sourceOptions(arguments);
        // Read before the lock is taken, so that slow input does not keep other writers waiting.
        const QString text = readInputText(arguments.option(QStringLiteral("from")));

        // From the read of the table to its write no other writer of ours changes it.
        const auto lock = sourceWriteLock(arguments.words[0], sourceOptions(arguments));
        // Declared after the lock and therefore destroyed before it: the source is gone by the
        // time the lock is released.
        OpenedSource source(arguments.words[0], options);
        Dataset &table = source.openTable(arguments.words[1]);
        // Besides checking the number, this makes the record the current one, which
        // PastePlace::BeforeCurrent refers to below.
        if (before && !table.setRecNo(recNo))
            throw Error(QStringLiteral("表“%1”没有第 %2 条记录（共 %3 条）")
                            .arg(table.tableName())
                            .arg(recNo)
                            .arg(table.recordCount()));
        const PasteTarget target = pasteTargetOf(source, table);
        const PastePlace place = before ? PastePlace::BeforeCurrent : PastePlace::Append;

        // Every line is checked before the backup is made, so that a bad paste leaves no backup folder.
        const int rows = checkRowTexts(table, text, target).rowCount();
        const bool anyRows = rows > 0;
        // Players' items refer to item numbers: changing existing ones takes --renumber.
        const int renumbered = pasteRenumberCount(table, rows, place, target);
        // If 3 existing items would get new numbers and --renumber is missing, the command stops
        // here, ahead of the backup.
        if (renumbered > 0 && !renumber)
            throw Error(QStringLiteral("粘贴后物品将重新编号，%1 个现有物品的编号会改变；加上 --renumber 才粘贴，"
                                       "未写入任何数据")
                            .arg(renumbered));
        std::optional<BackupResult> backup;
        // The count in renumbered plays no part here: the kind of target and the place decide, so
        // a backup can be made even when no existing number changes. Without rows there is none.
        if (anyRows && pasteRenumbersItems(target, place) && !noBackup)
            backup = makeSortBackup(backupSourceOf(source));
        // Needs a name to live through pasteRows; an unnamed temporary would be destroyed at the
        // end of this statement. Empty lines are not counted, so "a\n\nb\n" gives 2.
        const JournalNote note(QStringLiteral("粘贴 %1 行").arg(text.split(u'\n', Qt::SkipEmptyParts).size()));
        const PasteResult result = pasteRows(table, text, place, target);

        writeLine(stdout, QStringLiteral("added: %1").arg(result.added));
        if (renumbered > 0)
            writeLine(stdout, QStringLiteral("renumbered: %1").arg(renumbered));
        if (backup && !backup->folder.isEmpty())
            writeLine(stdout, QStringLiteral("backup: ") + QDir::toNativeSeparators(backup->folder));
        return kExitOk;
    });
}

} // namespace vellora::cli
