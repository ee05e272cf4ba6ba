// Timing, memory and printing helpers of the benchmark: medians of alternating runs, RSS, plain tables.
#pragma once

#include <chrono>
#include <functional>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace vellora::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values);

// Times of one figure and of its baseline, each the median of its runs.
struct PairTiming
{
    double subjectMs = 0;
    double baselineMs = 0;
    double ratio() const { return baselineMs > 0 ? subjectMs / baselineMs : 0; }
};

// Runs `subject` and `baseline` in turn at least `repeats` times, swapping which goes first on every
// run, so that neither always meets the warmer cache; a short figure runs more often (up to 41 times).
// Each callable returns the milliseconds it measured itself, which keeps set-up and tear-down (closing
// a dataset, say) off the clock.
PairTiming measurePair(int repeats, const std::function<double()> &subject,
                       const std::function<double()> &baseline);

// The resident set size of this process in bytes; -1 where the system does not tell.
qint64 residentBytes();

// Text forms of the figures, so that every table prints them alike.
QString formatMs(double ms);
// Two decimals; three when two would show a figure that misses `limit` as equal to it.
QString formatRatio(double ratio, double limit = 0);
QString formatCount(qint64 count);    // 150 000
QString formatRate(double perSecond); // 7.5 M/s

// One printed table: a title, column heads and rows, the first column left-aligned and the others
// right-aligned, then notes that say how to read it.
class Table
{
public:
    Table(const QString &title, const QStringList &heads);
    void addRow(const QStringList &cells);
    void addNote(const QString &note);
    void print() const;

private:
    QString m_title;
    QStringList m_heads;
    QList<QStringList> m_rows;
    QStringList m_notes;
};

// The targets every run is read against, each with the worst figure seen for it.
class TargetSummary
{
public:
    // `lowerIsBetter` figures meet their target at or under `limit`.
    void note(const QString &target, double value, double limit, const QString &unit);
    // A figure's ratio against its baseline, met at or under `limit`.
    void noteRatio(const QString &target, const PairTiming &timing, double limit);
    void print() const;
    bool allMet() const;

private:
    struct Entry
    {
        QString target;
        double worst = 0;
        double limit = 0;
        QString unit;
    };
    QList<Entry> m_entries;
};

QString verdict(double value, double limit);

// The cells of a figure read as a ratio against its baseline: subject, baseline, ratio, the limit
// ("<= 2.0x") and the verdict, so that every table prints them alike.
QStringList ratioCells(const PairTiming &timing, double limit);

} // namespace vellora::bench
