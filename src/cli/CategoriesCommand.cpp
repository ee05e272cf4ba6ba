// vellora-cli categories: the item categories of an engine, one line per visible category in action order.
#include "CommandLine.h"
#include "Commands.h"
#include "interchange/SourceOpener.h"
#include "table/Categories.h"

namespace vellora::cli {

// Gathers the unreserved categories of one engine as tab-separated lines of page, caption and
// expression, and writes them in one go.
int runCategories(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli categories [--engine gom|gee|blue] [--settings FILE]");
    return runCommand(usage, [&] {
        const Arguments arguments =
            parseArguments(args, {QStringLiteral("engine"), QStringLiteral("settings")});
        if (!arguments.words.isEmpty())
            throw UsageError(QStringLiteral("categories takes no words, only options"));
        const SourceOptions options = sourceOptions(arguments);
        // --engine wins; the settings are read only without it.
        const int engine =
            options.engineType ? *options.engineType : commandLineSettings(options.settingsFile).engineType;
        // Clamped so the cast gets 0 to 2: a stored 7 becomes 2, and -1 becomes 0.
        const NamedList list = categoryList(static_cast<EngineType>(qBound(0, engine, 2)));
        const QList<CategoryAction> &actions = categoryActions();
        QByteArray out;
        for (int i = 0; i < actions.size(); ++i) {
            // Skipped without renumbering, because categoryExpression takes the index in the full
            // action list.
            if (actions[i].reserved)
                continue;
            out += (categoryPageCaption(actions[i].page) + u'\t' + actions[i].caption + u'\t' +
                    categoryExpression(list, i) + u'\n')
                       .toUtf8();
        }
        // Keeps Windows from writing each line feed as CR LF.
        setBinaryMode(stdout);
        writeBytes(stdout, out);
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
