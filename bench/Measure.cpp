// Timing, memory and printing helpers of the benchmark: medians of alternating runs, RSS, plain tables.
#include "Measure.h"

#include <algorithm>
#include <cstdio>
#include <QFile>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace vellora::bench {

namespace {

// Turns noisy single runs into figures that can be compared, and prints them. measurePair runs two
// callables alternately and reduces each to a median; the format functions turn such numbers into
// cells, and Table lines the cells up on stdout. TargetSummary gathers figures from the whole run,
// keeps the worst per target and prints them through the same Table and verdict code.
constexpr double kKeepFirstRunMs = 1000;
constexpr double kShortFigureBudgetMs = 300;
constexpr int kMaxRuns = 41;

} // namespace

// Takes the vector by value because it sorts it, leaving the caller's order alone. An even count
// averages the middle two: 3, 1, 2, 10 gives (2 + 3) / 2 = 2.5. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

PairTiming measurePair(int repeats, const std::function<double()> &subject,
                       const std::function<double()> &baseline)
{
    std::vector<double> subjectTimes;
    std::vector<double> baselineTimes;
    // The first pair warms the caches. A short figure drops it and runs more often, so that its
    // median stands on at least a few hundred milliseconds; a long one keeps it as its first run.
    const double firstBaseline = baseline();
    const double firstSubject = subject();
    const double pairMs = firstBaseline + firstSubject;
    if (pairMs >= kKeepFirstRunMs) {
        baselineTimes.push_back(firstBaseline);
        subjectTimes.push_back(firstSubject);
    } else {
        // A 12 ms pair gets 300 / 12 = 25 runs, and a 2 ms pair would get 150 but stops at 41. A
        // larger `repeats` from the caller still wins. The floor of 0.01 prevents a division by
        // zero and keeps the quotient well within int.
        repeats = std::max(repeats, std::min(kMaxRuns, int(kShortFigureBudgetMs / std::max(pairMs, 0.01))));
    }
    // Starts at 1 when the first pair was kept, so that pair counts towards `repeats`. It ran the
    // baseline first, and run 1 begins with the subject, so the alternation carries on.
    for (int run = int(subjectTimes.size()); run < repeats; ++run) {
        if (run % 2 == 0) {
            baselineTimes.push_back(baseline());
            subjectTimes.push_back(subject());
        } else {
            subjectTimes.push_back(subject());
            baselineTimes.push_back(baseline());
        }
    }
    return {median(subjectTimes), median(baselineTimes)};
}

qint64 residentBytes()
{
#ifdef Q_OS_LINUX
    // statm: total and resident size in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // simplified() also strips the trailing newline, leaving single spaces to split at.
    const QList<QByteArray> parts = statm.readAll().simplified().split(' ');
    if (parts.size() < 2)
        return -1;
    // The second number counts pages, not bytes: 2500 pages of 4096 bytes are 10 240 000.
    return parts[1].toLongLong() * qint64(sysconf(_SC_PAGESIZE));
#else
    return -1;
#endif
}

QString formatMs(double ms)
{
    // 3.14159 becomes "3.14 ms" and 12.34 becomes "12.3 ms".
    return QString::number(ms, 'f', ms < 10 ? 2 : 1) + QStringLiteral(" ms");
}

QString formatRatio(double ratio, double limit)
{
    // A ratio of 1.304 against 1.3 would print as 1.30 and look met, so it prints as 1.304x. The
    // default limit of 0 turns this off.
    const bool borderline =
        limit > 0 && ratio > limit && QString::number(ratio, 'f', 2) == QString::number(limit, 'f', 2);
    return QString::number(ratio, 'f', borderline ? 3 : 2) + QLatin1Char('x');
}

QString formatCount(qint64 count)
{
    QString digits = QString::number(count);
    // Works from the right, so earlier insertions do not shift the places still to come: 1234567
    // becomes "1234 567", then "1 234 567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

QString formatRate(double perSecond)
{
    if (perSecond >= 1e6)
        return QString::number(perSecond / 1e6, 'f', 1) + QStringLiteral(" M/s");
    return QString::number(perSecond / 1e3, 'f', 1) + QStringLiteral(" k/s");
}

QString verdict(double value, double limit)
{
    // A value equal to the limit still meets it.
    return value <= limit ? QStringLiteral("met") : QStringLiteral("MISSED");
}

QStringList ratioCells(const PairTiming &timing, double limit)
{
    return {formatMs(timing.subjectMs), formatMs(timing.baselineMs), formatRatio(timing.ratio(), limit),
            QStringLiteral("<= %1x").arg(limit, 0, 'f', 1), verdict(timing.ratio(), limit)};
}

Table::Table(const QString &title, const QStringList &heads) : m_title(title), m_heads(heads) {}

void Table::addRow(const QStringList &cells)
{
    m_rows.append(cells);
}

void Table::addNote(const QString &note)
{
    m_notes.append(note);
}

void Table::print() const
{
    QList<qsizetype> widths;
    for (const QString &head : m_heads)
        widths.append(head.size());
    for (const QStringList &row : m_rows) {
        // Columns come from the heads alone: cells beyond them are neither measured nor printed.
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    auto line = [&](const QStringList &cells) {
        QString text;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            // value() gives an empty string for a missing cell, so a short row is padded, not read
            // out of range.
            const QString cell = cells.value(i);
            if (i > 0)
                text += QStringLiteral("  ");
            text += i == 0 ? cell.leftJustified(widths[i]) : cell.rightJustified(widths[i]);
        }
        std::printf("  %s\n", qPrintable(text));
    };
    std::printf("\n%s\n", qPrintable(m_title));
    line(m_heads);
    qsizetype total = 0;
    for (qsizetype width : widths)
        total += width + 2;
    // The sum counts a two-space gap after every column, one more than is printed, hence the minus
    // 2.
    std::printf("  %s\n", qPrintable(QString(total - 2, QLatin1Char('-'))));
    for (const QStringList &row : m_rows)
        line(row);
    for (const QString &note : m_notes)
        std::printf("  * %s\n", qPrintable(note));
    // Progress goes to stderr, so flushing here keeps the table in its place when both streams
    // share a terminal or log.
    std::fflush(stdout);
}

void TargetSummary::note(const QString &target, double value, double limit, const QString &unit)
{
    for (Entry &entry : m_entries) {
        if (entry.target == target) {
            // Only the value moves. The limit and unit of the first note for a target stay, so
            // repeated notes must use the same ones.
            entry.worst = std::max(entry.worst, value);
            return;
        }
    }
    m_entries.append({target, value, limit, unit});
}

void TargetSummary::noteRatio(const QString &target, const PairTiming &timing, double limit)
{
    note(target, timing.ratio(), limit, QStringLiteral("x"));
}

bool TargetSummary::allMet() const
{
    // With nothing noted, this is true.
    return std::all_of(m_entries.cbegin(), m_entries.cend(),
                       [](const Entry &entry) { return entry.worst <= entry.limit; });
}

void TargetSummary::print() const
{
    Table table(
        QStringLiteral("Targets (worst figure of the run against each target)"),
        {QStringLiteral("target"), QStringLiteral("worst"), QStringLiteral("limit"), QStringLiteral("")});
    for (const Entry &entry : m_entries) {
        const auto show = [&](double value) {
            // The limit takes the same path as the value, so both show the same unit. Units other
            // than x and ms drop the decimal from whole numbers.
            return entry.unit == QLatin1String("x") ? formatRatio(value, entry.limit)
                   : entry.unit == QLatin1String("ms")
                       ? formatMs(value)
                       : QString::number(value, 'f', value == qint64(value) ? 0 : 1) + QLatin1Char(' ') +
                             entry.unit;
        };
        table.addRow({entry.target, show(entry.worst), show(entry.limit), verdict(entry.worst, entry.limit)});
    }
    table.print();
}

} // namespace vellora::bench
