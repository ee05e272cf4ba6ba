// The Paradox write figures: many changed rows and many appended rows written in one pass, each beside
// what pxlib alone, or a bare rewrite of the file, costs.
#pragma once

#include "DataBench.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace vellora::bench {

// The records of a Paradox table as pxlib reads them, and where a named long-integer field stands in them.
struct PxRecords
{
    std::vector<QByteArray> records;
    int fieldOffset = -1;
    int fieldLength = 0;
};

PxRecords readWithPxlib(const QString &path, const char *fieldName);

// Writes `records` over the records at `positions` with PX_put_recordn, on a file opened beforehand with
// PX_open_fp; then flushes and syncs. Returns the milliseconds from opening to the sync.
double barePxlibPut(const QString &path, const std::vector<int> &positions, std::vector<QByteArray> &records);

// Reads the whole file and writes it whole into a new file beside it, synced and renamed over it: the
// least an all-or-nothing rewrite of the table costs. Returns the milliseconds.
double bareRewrite(const QString &path);

void runParadoxWriteFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets);

} // namespace vellora::bench
