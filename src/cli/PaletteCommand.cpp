// vellora-cli palette: the item colour palette, one "INDEX<TAB>RRGGBB" line per entry or for one.
#include "CommandLine.h"
#include "Commands.h"
#include "items/Palette.h"

namespace vellora::cli {

// Prints palette entries as index and colour text, the whole palette when no index is given. Both
// cases share one loop from first to last, and the lines are gathered in full before anything is
// written.
int runPalette(const QStringList &args)
{
    const QString usage = QStringLiteral("vellora-cli palette [INDEX]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(args, {});
        if (arguments.words.size() > 1)
            throw UsageError(QStringLiteral("palette takes at most one index"));
        int first = 0;
        int last = kPaletteSize - 1;
        if (!arguments.words.isEmpty()) {
            bool ok = false;
            const int index = arguments.words.first().toInt(&ok);
            // toInt gives 0 for a word that is no number, so without ok such a word could pass for
            // index 0.
            if (!ok || !isPaletteIndex(index))
                throw UsageError(QStringLiteral("the index must be a whole number from 0 to 255, not \"%1\"")
                                     .arg(arguments.words.first()));
            // For index 7 both ends become 7 and the loop runs once.
            first = last = index;
        }
        QByteArray out;
        for (int index = first; index <= last; ++index)
            out += (QString::number(index) + u'\t' + paletteColourText(index) + u'\n').toUtf8();
        setBinaryMode(stdout);
        writeBytes(stdout, out);
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
