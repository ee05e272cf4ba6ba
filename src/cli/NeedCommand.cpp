// vellora-cli need: how an item's use condition reads, and the NeedLevel of a packed condition.
#include "CommandLine.h"
#include "Commands.h"
#include "items/NeedConditions.h"

namespace vellora::cli {

namespace {

// Turns the words after the command into whole numbers and hands them to the need condition
// functions: read breaks a NEED and its NEEDLEVEL down into tab-separated lines, compose goes the
// other way and prints one packed level. Both run inside runCommand and report bad words by
// throwing UsageError. All words of a subcommand are parsed before its first output is written.
const QString kUsage = QStringLiteral(
    "vellora-cli need read NEED NEEDLEVEL [--stdmode N] [--anicount N] | need compose NEED HIGH LOW");

// Blanks around the word are accepted, but an empty word, a fraction or a value beyond 64 bits
// fails the conversion and throws, with `what` naming the argument in the message.
qint64 wholeNumber(const QString &what, const QString &word)
{
    bool ok = false;
    const qint64 number = word.trimmed().toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 must be a whole number, not \"%2\"").arg(what, word));
    return number;
}

} // namespace

int runNeed(const QStringList &args)
{
    return runCommand(kUsage, [&] {
        // Has to come before args.first(), which needs a non-empty list.
        if (args.isEmpty())
            throw UsageError(QStringLiteral("need takes read or compose"));
        const QString action = args.first();
        if (action == QStringLiteral("read")) {
            const Arguments arguments =
                parseArguments(args.mid(1), {QStringLiteral("stdmode"), QStringLiteral("anicount")});
            if (arguments.words.size() != 2)
                throw UsageError(QStringLiteral("need read takes NEED and NEEDLEVEL"));
            const qint64 need = wholeNumber(QStringLiteral("NEED"), arguments.words[0]);
            const qint64 needLevel = wholeNumber(QStringLiteral("NEEDLEVEL"), arguments.words[1]);
            // -1 stands for an option that was not given, here and for aniCount, so -1 as the
            // value itself means the same.
            const qint64 stdMode =
                arguments.has(QStringLiteral("stdmode"))
                    ? wholeNumber(QStringLiteral("--stdmode"), arguments.option(QStringLiteral("stdmode")))
                    : -1;
            const qint64 aniCount =
                arguments.has(QStringLiteral("anicount"))
                    ? wholeNumber(QStringLiteral("--anicount"), arguments.option(QStringLiteral("anicount")))
                    : -1;
            // The texts are made from the parsed numbers, not from the words typed, so a NEED of
            // 007 is passed on as 7.
            const NeedReading reading =
                needReading(need, QString::number(need), QString::number(needLevel), stdMode, aniCount);
            // The three texts go into one arg call, which fills all places at once; in chained
            // calls a %2 inside the lead would be replaced too.
            QString out =
                QStringLiteral("reading\t%1\t%2\t%3\n").arg(reading.lead, reading.value, reading.unit);
            const NeedLevelLayout layout = needLevelLayout(need, needHoldsAmount(stdMode, aniCount));
            // The undivided level is printed for a packed condition as well, ahead of the rows of
            // its parts.
            out += QStringLiteral("row\t%1\t%2\n").arg(layout.valueLabel).arg(needLevel);
            if (layout.packed()) {
                const NeedLevelParts parts = unpackNeedLevel(needLevel);
                for (const NeedLevelRow &row : layout.parts) {
                    // Every part other than High shows the low half.
                    const qint64 value = row.part == NeedPart::High ? parts.high : parts.low;
                    out += QStringLiteral("row\t%1\t%2\n").arg(row.label, needPartText(row.part, value));
                }
            }
            writeBytes(stdout, out.toUtf8());
            flushOutput(stdout);
            return kExitOk;
        }
        if (action == QStringLiteral("compose")) {
            // No option names are passed: --stdmode and --anicount belong to read alone.
            const Arguments arguments = parseArguments(args.mid(1), {});
            if (arguments.words.size() != 3)
                throw UsageError(QStringLiteral("need compose takes NEED, HIGH and LOW"));
            const qint64 need = wholeNumber(QStringLiteral("NEED"), arguments.words[0]);
            const qint64 high = wholeNumber(QStringLiteral("HIGH"), arguments.words[1]);
            const qint64 low = wholeNumber(QStringLiteral("LOW"), arguments.words[2]);
            writeLine(stdout, QString::number(composeNeedLevel(need, high, low)));
            return kExitOk;
        }
        throw UsageError(QStringLiteral("need takes read or compose, not \"%1\"").arg(action));
    });
}

} // namespace vellora::cli
