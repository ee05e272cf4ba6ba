// The text-file figures: saving a 50 000-line trigger section and showing a 20 MB drop file, each
// beside a bare read-and-write loop over the same bytes.
#include "TextFilesBench.h"

#include "Measure.h"
#include "drops/DropText.h"
#include "scripts/ScriptFile.h"
#include "text/CodePage.h"

#include <cstdio>
#include <QDir>
#include <QFile>

namespace vellora::bench {

namespace {

constexpr int kSectionLines = 50000;
// 20 971 520 bytes, compared in dropBytes with an estimate of the encoded size.
constexpr qint64 kDropBytes = 20 * 1024 * 1024;
constexpr double kTargetMs = 1000;

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Gives an empty array when the file cannot be opened, the same result as for an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A script file whose section 1 has kSectionLines lines (GBK, CR LF), and section 2 after it.
QByteArray scriptBytes()
{
    QString text = QStringLiteral("[@StdModeFunc1]\r\n{\r\n");
    for (int i = 0; i < kSectionLines; ++i)
        text += QStringLiteral("SENDMSG 6 第%1行的消息\r\n").arg(i);
    text += QStringLiteral("}\r\n[@StdModeFunc2]\r\n#ACT\r\nGIVE 金币 1\r\n");
    return encodeAnsi(text);
}

// The section as edited: `changed` lines rewritten (spread over it), the rest as they were.
QStringList editedSection(int everyNth)
{
    QStringList lines{QStringLiteral("[@StdModeFunc1]")};
    for (int i = 0; i < kSectionLines; ++i)
        lines << (i % everyNth == 0 ? QStringLiteral("SENDMSG 7 改过的第%1行").arg(i)
                                    : QStringLiteral("SENDMSG 6 第%1行的消息").arg(i));
    return lines;
}

// A drop file of about kDropBytes: GBK, CR LF, lines like a real one's.
QByteArray dropBytes()
{
    QString text;
    // The size is estimated because encoding the text on every pass would be far too slow. The
    // loop ends once the text has about 18.6 million characters.
    for (int i = 0; text.size() * 9 / 8 < kDropBytes; ++i) // about 9 GBK bytes per 8 characters
        text += QStringLiteral("1/%1 物品%2\r\n").arg(10 + i % 90).arg(i);
    return encodeAnsi(text);
}

// The bare work: read the bytes, decode, cut into lines, encode and write them back.
double bareRoundTrip(const QString &path)
{
    const Clock::time_point start = Clock::now();
    const QString text = decodeAnsi(readBytes(path));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Written beside the source under another name, so the file that was read stays unchanged. The
    // write is part of the measured time.
    writeBytes(path + QStringLiteral(".bare"), encodeAnsi(lines.join(QStringLiteral("\r\n"))));
    return msSince(start);
}

double bareShow(const QString &path)
{
    const Clock::time_point start = Clock::now();
    const QStringList lines = decodeAnsi(readBytes(path)).split(QStringLiteral("\r\n"));
    // A split gives at least one part even for empty text, so nothing is printed; the test just
    // makes use of the list.
    if (lines.isEmpty())
        std::printf("?");
    return msSince(start);
}

void printRow(const QString &what, const PairTiming &timing)
{
    std::printf("  %-52s %9.1f ms  (bare loop %7.1f ms, ratio %.2f)  %s\n", qPrintable(what), timing.subjectMs,
                timing.baselineMs, timing.ratio(), timing.subjectMs < kTargetMs ? "ok" : "OVER TARGET");
}

} // namespace

// Measures three saves and one showing, and returns true only when all four stay under kTargetMs.
// The baselines do not count towards the result.
bool runTextFileFigures(const QString &folder, int repeats)
{
    QDir().mkpath(folder);
    const QString script = folder + QStringLiteral("/QFunction-0.txt");
    const QByteArray original = scriptBytes();
    bool met = true;
    std::printf("\nText files (median of at least %d runs; target under %.0f ms each)\n", std::max(1, repeats),
                kTargetMs);
    for (const int everyNth : {kSectionLines, 2, 1}) {
        // Prepared outside the measured functions, so building the edited lines adds nothing to
        // the save time.
        const QStringList edited = editedSection(everyNth);
        const PairTiming timing = measurePair(
            repeats,
            [&] {
                // Each run saves over the script, so the original is put back first. The clock
                // starts after that, which keeps the restoring out of the figure.
                writeBytes(script, original);
                const Clock::time_point start = Clock::now();
                // Reading the file is part of the figure, as it is in bareRoundTrip, so both sides
                // do a full read and write.
                const ScriptFile file = ScriptFile::read(script);
                file.write(file.prepare(1, edited, scriptSectionRange()));
                return msSince(start);
            },
            [&] {
                writeBytes(script, original);
                return bareRoundTrip(script);
            });
        const QString what = everyNth == kSectionLines ? QStringLiteral("one line changed")
                             : everyNth == 2           ? QStringLiteral("every second line changed")
                                                       : QStringLiteral("every line changed");
        printRow(QStringLiteral("trigger save: %1-line section, %2").arg(kSectionLines).arg(what), timing);
        // One miss keeps met false whatever the later figures are.
        met = met && timing.subjectMs < kTargetMs;
    }

    const QString drop = folder + QStringLiteral("/big.txt");
    const QByteArray dropText = dropBytes();
    // Written once for all runs, since neither side changes the file.
    writeBytes(drop, dropText);
    // Set inside the measured function and read after measurePair returns, to be printed with the
    // row.
    qsizetype lineCount = 0;
    const PairTiming shown = measurePair(
        repeats,
        [&] {
            const Clock::time_point start = Clock::now();
            const DropText text = readDropFile(drop);
            lineCount = text.lines().size();
            return msSince(start);
        },
        [&] { return bareShow(drop); });
    printRow(QStringLiteral("drop file shown: %1 MB, %2 lines")
                 .arg(double(dropText.size()) / (1024 * 1024), 0, 'f', 1)
                 .arg(lineCount),
             shown);
    met = met && shown.subjectMs < kTargetMs;
    // Deletes the folder with everything in it, so the caller must pass one that holds nothing
    // else.
    QDir(folder).removeRecursively();
    return met;
}

} // namespace vellora::bench
