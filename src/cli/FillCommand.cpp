// vellora-cli fill: writes base + i·step into one number field of the matching rows, in table order.
#include "CommandLine.h"
#include "Commands.h"
#include "JournalSupport.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "journal/ChangeJournal.h"
#include "table/ColumnFill.h"

#include <numeric>

namespace vellora::cli {

namespace {

// Writes an arithmetic series into one column of the rows a filter leaves and prints how many
// changed. numberOption reads base and step before the source is touched; runFill then takes the
// write lock, opens the table, sets the filter and passes the remaining row numbers to fillColumn.
// The filter has to be set before the rows are counted, as the count decides which rows are
// written.
qint64 numberOption(const Arguments &arguments, const QString &name)
{
    if (!arguments.has(name))
        throw UsageError(QStringLiteral("fill needs --%1 N").arg(name));
    bool ok = false;
    // ok turns false for an empty text, for "1.5" and for a number beyond 64 bits. Blanks around
    // the number are dropped and a minus sign is accepted, so a step can count down.
    const qint64 value = arguments.option(name).trimmed().toLongLong(&ok);
    if (!ok)
        throw UsageError(
            QStringLiteral("--%1 takes a whole number, not \"%2\"").arg(name, arguments.option(name)));
    return value;
}

} // namespace

int runFill(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "vellora-cli fill SOURCE TABLE FIELD --filter EXPR --base N --step N [--settings FILE] "
        "[--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {QStringLiteral("filter"), QStringLiteral("base"),
                                                          QStringLiteral("step"), QStringLiteral("settings"),
                                                          QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() != 3)
            throw UsageError(QStringLiteral("fill takes a SOURCE, a TABLE and a FIELD"));
        // As with set: without a filter a slip would rewrite the whole column; --filter "" says so.
        if (!arguments.has(QStringLiteral("filter")))
            throw UsageError(QStringLiteral("fill needs --filter EXPR to say which rows change"));
        const qint64 base = numberOption(arguments, QStringLiteral("base"));
        const qint64 step = numberOption(arguments, QStringLiteral("step"));

        // From the read of the table to its write no other writer of ours changes it.
        const auto lock = sourceWriteLock(arguments.words[0], sourceOptions(arguments));
        // Declared after the lock and therefore destroyed before it: the lock is still held while
        // the source closes.
        OpenedSource source(arguments.words[0], sourceOptions(arguments));
        Dataset &table = source.openTable(arguments.words[1]);
        const int field = table.requireField(arguments.words[2]);
        if (!fillAcceptsField(table.fields()[field]))
            throw Error(kFillNumbersOnlyMessage);
        table.setFilter(arguments.option(QStringLiteral("filter")), true);
        // Counted after the filter is set, so the numbers run over the matching rows. Three
        // matches give {0, 1, 2}, and base 100 with step 5 then writes 100, 105 and 110.
        QList<int> rows(table.recordCount());
        std::iota(rows.begin(), rows.end(), 0);
        // A named object, because it has to live until fillColumn has written; a temporary would
        // be gone at the end of its own line.
        const JournalNote note(QStringLiteral("单列数据 %1：%2 行").arg(table.fields()[field].name).arg(rows.size()));
        const FillResult result = fillColumn(table, field, rows, base, step);
        writeLine(stdout, QStringLiteral("changed: %1").arg(result.changed));
        return kExitOk;
    });
}

} // namespace vellora::cli
