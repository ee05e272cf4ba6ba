// The data layer figures: loading, filtering, applying changes and memory per cell, each beside its baseline.
#pragma once

#include "Measure.h"

#include <QList>
#include <QString>

namespace vellora::bench {

// The files of one table size: the three tables in one SQLite database and as three Paradox tables.
struct TableFiles
{
    int itemRows = 0;
    int monsterRows = 0;
    int skillRows = 0;
    int itemFields = 0; // as declared, without the SQLite rowid
    int monsterFields = 0;
    int skillFields = 0;
    QString sqlitePath;
    QString paradoxItems;
    QString paradoxMonsters;
    QString paradoxSkills;
};

struct RunOptions
{
    int repeatsSmall = 7; // runs of each figure on tables up to 20 000 rows
    int repeatsLarge = 5; // on larger tables
    int changedRows = 20000;
    QString selfPath; // this program, started again to measure RSS in a fresh process

    int repeatsFor(int rows) const { return rows > 20000 ? repeatsLarge : repeatsSmall; }
};

void runLoadFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);
void runFilterFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);
void runApplyFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);
void runMemoryFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

// The child side of the RSS cross-check: `kind` is sqlite or paradox. Loads the table into a Dataset
// and prints "rows fields approximateBytes rssGrowthBytes" on one line. Returns the exit code.
int runRssProbe(const QString &kind, const QString &path, const QString &table);

} // namespace vellora::bench
