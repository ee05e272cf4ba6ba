// vellora-cli set: changes named fields of every row that matches a filter, and commits the change.
#include "CommandLine.h"
#include "Commands.h"
#include "JournalSupport.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "journal/ChangeJournal.h"
#include "values/DatasetConversion.h"

namespace vellora::cli {

namespace {

struct Assignment
{
    QString name;
    QString text;
    int field = -1;
};

QList<Assignment> assignmentsFrom(const QStringList &words)
{
    QList<Assignment> assignments;
    for (const QString &word : words) {
        const int equals = word.indexOf(u'=');
        if (equals <= 0)
            throw UsageError(QStringLiteral("\"%1\" is no FIELD=VALUE").arg(word));
        const Assignment assignment{word.left(equals).trimmed(), word.mid(equals + 1)};
        for (const Assignment &earlier : assignments) {
            if (earlier.name.compare(assignment.name, Qt::CaseInsensitive) == 0)
                throw UsageError(QStringLiteral("field %1 is given twice").arg(assignment.name));
        }
        assignments.append(assignment);
    }
    return assignments;
}

} // namespace

int runSet(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli set SOURCE TABLE --filter EXPR FIELD=VALUE... [--settings FILE] "
                       "[--mode paradox|access|sqlite] [--engine gom|gee|blue]");
    return runCommand(usage, [&] {
        const Arguments arguments =
            parseArguments(args, {QStringLiteral("filter"), QStringLiteral("settings"),
                                  QStringLiteral("mode"), QStringLiteral("engine")});
        if (arguments.words.size() < 3)
            throw UsageError(QStringLiteral("set takes a SOURCE, a TABLE and at least one FIELD=VALUE"));
        // Without a filter a slip of the keyboard would rewrite the whole table; --filter "" says so.
        if (!arguments.has(QStringLiteral("filter")))
            throw UsageError(QStringLiteral("set needs --filter EXPR to say which rows change"));
        QList<Assignment> assignments = assignmentsFrom(arguments.words.mid(2));
        const SourceOptions options = sourceOptions(arguments);

        // From the read of the table to its write no other writer of ours changes it.
        const auto lock = sourceWriteLock(arguments.words[0], sourceOptions(arguments));
        OpenedSource source(arguments.words[0], options);
        Dataset &table = source.openTable(arguments.words[1]);

        // Everything is checked before the first row changes: the table can be written, the fields
        // exist, each value suits its field (the conversion depends on the field alone, so one check
        // stands for every row) and the filter parses.
        if (!table.store()->canWrite()) {
            const QString reason = table.store()->readOnlyReason();
            throw Error(reason.isEmpty() ? QStringLiteral("Table %1 cannot be written").arg(table.tableName())
                                         : reason);
        }
        for (Assignment &assignment : assignments) {
            assignment.field = table.requireField(assignment.name);
            const FieldDef &field = table.fields()[assignment.field];
            if (field.isRowKey)
                throw Error(QStringLiteral("Field %1 is the row key and cannot be set").arg(field.name));
            fieldValueFromText(field, assignment.text);
        }
        table.setFilter(arguments.option(QStringLiteral("filter")), true);

        // Every row's change waits in the dataset and is written in one pass at the end: one transaction
        // for SQLite and Access, one new file replacing the old in one step for Paradox. A failure
        // anywhere leaves the table as it was.
        const int rows = table.recordCount();
        const JournalNote note(QStringLiteral("设置 %1 行：%2").arg(rows).arg(arguments.words.mid(2).join(u' ')));
        {
            const Dataset::DeferredWrites deferred(table);
            for (int row = 0; row < rows; ++row) {
                table.setCurrentRow(row);
                for (const Assignment &assignment : assignments)
                    table.setText(assignment.field, assignment.text);
                table.post();
            }
            table.applyUpdates();
        }
        writeLine(stdout, QString::number(rows));
        return kExitOk;
    });
}

} // namespace vellora::cli
