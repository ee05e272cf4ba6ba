// vellora-cli describe: the plain-language description of one item, as the item tab's list shows it.
#include "CommandLine.h"
#include "Commands.h"
#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "items/DatasetItemRecord.h"
#include "items/ItemDescription.h"
#include "items/ItemFieldReaders.h"

#include <QDir>

namespace vellora::cli {

int runDescribe(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli describe SOURCE IDX [--engine gom|gee|blue] "
                                         "[--settings FILE] [--mode paradox|access|sqlite]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(
            args, {QStringLiteral("engine"), QStringLiteral("settings"), QStringLiteral("mode")});
        if (arguments.words.size() != 2)
            throw UsageError(QStringLiteral("describe takes a SOURCE and an item number"));
        bool isNumber = false;
        const qlonglong number = arguments.words[1].trimmed().toLongLong(&isNumber);
        if (!isNumber)
            throw UsageError(QStringLiteral("\"%1\" is no item number").arg(arguments.words[1]));

        OpenedSource source(arguments.words[0], sourceOptions(arguments));
        const int engine = source.settings().engineType;
        Dataset &items = source.openTable(QStringLiteral("items"));
        const QString numberField =
            engine == static_cast<int>(EngineType::Blue) ? QStringLiteral("ClassID") : QStringLiteral("Idx");
        const QString fieldName = items.fields()[items.requireField(numberField)].name;
        // The number was read as an integer above, so the expression holds nothing but a field and it.
        items.setFilter(QStringLiteral("[%1] = %2").arg(fieldName).arg(number), true);
        if (items.isEmpty())
            throw Error(QStringLiteral("No item with %1 %2 in %3")
                            .arg(fieldName)
                            .arg(number)
                            .arg(QDir::toNativeSeparators(source.path())));
        items.first();

        // As the grid does: the row's StdMode is the kind the description is built for.
        const DatasetItemRecord item(items);
        const int stdMode = itemFieldInt(item, QStringLiteral("StdMode"));
        const ItemDescription description = *upStdItemsHint(0, engine, stdMode, item);
        for (const QString &line : description.lines)
            writeLine(stdout, line);
        // The lines before a field the row lacks are the description the list shows, so they stand as
        // the result; the reason it stopped goes to standard error.
        if (!description.isComplete()) {
            if (!description.missingField.isEmpty())
                writeLine(stderr, QStringLiteral(
                                      "vellora-cli: the description stops at field %1, which the table lacks")
                                      .arg(description.missingField));
            else
                writeLine(stderr,
                          QStringLiteral("vellora-cli: the description stops early: ") + description.error);
        }
        return kExitOk;
    });
}

} // namespace vellora::cli
