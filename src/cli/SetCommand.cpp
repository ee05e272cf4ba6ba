// vellora-cli set: changes named fields of every row that matches a filter, and commits the change.
#include "CommandLine.h"
#include "Commands.h"
#include "data/Dataset.h"
#include "data/DatasetConversion.h"
#include "data/ParadoxTableStore.h"
#include "interchange/SourceOpener.h"

#include <filesystem>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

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

// A Paradox table is written row by row as each row is posted. To leave the file as it was when a
// write fails half-way, a copy is kept beside it until the change is complete, and put back otherwise.
class ParadoxUndoCopy
{
public:
    explicit ParadoxUndoCopy(const QString &tablePath) : m_tablePath(tablePath)
    {
        const QFileInfo info(tablePath);
        m_copy.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                               QStringLiteral(".XXXXXX"));
        QFile table(tablePath);
        if (!table.open(QIODevice::ReadOnly))
            fail(table.errorString());
        const QByteArray bytes = table.readAll();
        if (!m_copy.open() || m_copy.write(bytes) != bytes.size() || !m_copy.flush())
            fail(m_copy.errorString());
        // Put back, the copy must be the table as it was, permissions included.
        m_copy.setPermissions(table.permissions());
    }

    // Puts the copy back in one step, in place of the half-written table. When even that fails, the
    // copy stays and the error says where it is.
    void restore(const QString &reason)
    {
        m_copy.close();
        std::error_code error;
        std::filesystem::rename(m_copy.fileName().toStdU16String(), m_tablePath.toStdU16String(), error);
        if (!error) {
            m_copy.setAutoRemove(false);
            return;
        }
        m_copy.setAutoRemove(false);
        throw Error(QStringLiteral("%1; the table %2 may be half written, its state before is kept in %3")
                        .arg(reason, QDir::toNativeSeparators(m_tablePath),
                             QDir::toNativeSeparators(m_copy.fileName())));
    }

private:
    [[noreturn]] void fail(const QString &reason) const
    {
        throw Error(QStringLiteral("Cannot keep a copy of %1 while it is written: %2")
                        .arg(QDir::toNativeSeparators(m_tablePath), reason));
    }

    QString m_tablePath;
    QTemporaryFile m_copy;
};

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

        const int rows = table.recordCount();
        std::unique_ptr<ParadoxUndoCopy> undo;
        if (const auto *paradox = dynamic_cast<const ParadoxTableStore *>(table.store()); paradox && rows > 0)
            undo = std::make_unique<ParadoxUndoCopy>(paradox->filePath());

        // The SQLite and Access stores keep the changes until applyUpdates writes them in one
        // transaction; the Paradox store writes each post, and the copy stands in for the transaction.
        try {
            for (int row = 0; row < rows; ++row) {
                table.setCurrentRow(row);
                for (const Assignment &assignment : assignments)
                    table.setText(assignment.field, assignment.text);
                table.post();
            }
            if (table.hasPendingChanges())
                table.applyUpdates();
        } catch (const Error &e) {
            if (undo)
                undo->restore(e.text());
            throw;
        } catch (...) {
            if (undo)
                undo->restore(QStringLiteral("the change failed"));
            throw;
        }
        writeLine(stdout, QString::number(rows));
        return kExitOk;
    });
}

} // namespace vellora::cli
