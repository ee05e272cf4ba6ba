// The Paradox write figures: many changed rows and many appended rows written in one pass, each beside
// what pxlib alone, or a bare rewrite of the file, costs.
#include "ParadoxWriteBench.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "store/ParadoxTableStore.h"

#include <cstdio>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

// paradox.h declares its C functions without extern "C" of its own.
extern "C" {
#include <paradox.h>
}

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vellora::bench {

namespace {

// Measures how long the Dataset and ParadoxTableStore take to write many rows in one pass. For
// each table size, changed rows are timed against a plain pxlib put loop, and appended rows
// against reading and rewriting the whole file. Both sides work on copies in the source's folder,
// and measurePair alternates them. Edit and apply are timed separately inside the subject, while
// the ratio uses their sum. Each run checks off the clock that the Dataset wrote its rows, and so
// does the pxlib loop, so a write that did nothing cannot pass as a fast one.
constexpr double kWriteRatioLimit = 2.0;
constexpr int kAppendedRows = 1000;

void progress(const QString &what)
{
    // Written to stderr, so that redirecting stdout captures the tables alone.
    std::fprintf(stderr, "  %s\n", qPrintable(what));
    std::fflush(stderr);
}

void copyTable(const QString &from, const QString &to)
{
    // QFile::copy refuses an existing target, and these names are reused for every run and size.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw Error(QStringLiteral("cannot copy %1 to %2").arg(from, to));
    // Permissions come along with the copy, so write access is set in case the source is
    // read-only.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Flushes, syncs and closes in that order: the sync only covers what has already left stdio's
// buffer. Each call stands left of `&& ok`, so a failed step never skips the next and the file is
// closed in any case. The result is true only if all three succeeded.
bool syncAndClose(FILE *file)
{
    bool ok = std::fflush(file) == 0;
#ifdef Q_OS_WIN
    ok = _commit(_fileno(file)) == 0 && ok;
#else
    ok = ::fsync(fileno(file)) == 0 && ok;
#endif
    return std::fclose(file) == 0 && ok;
}

} // namespace

// Reads all records as raw bytes and finds where the named field lies in them. The raw form lets
// the baseline patch one field and put the record back without decoding the rest.
PxRecords readWithPxlib(const QString &path, const char *fieldName)
{
    PxRecords out;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    pxdoc_t *doc = PX_new();
    if (!file || !doc || PX_open_fp(doc, file) < 0)
        throw Error(QStringLiteral("pxlib cannot open %1").arg(path));
    const int count = PX_get_num_fields(doc);
    const pxfield_t *fields = PX_get_fields(doc);
    // A field starts where the lengths before it end: with lengths 4, 20 and 4, the third starts
    // at 24.
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        if (qstrcmp(fields[i].px_fname, fieldName) == 0) {
            out.fieldOffset = offset;
            out.fieldLength = fields[i].px_flen;
        }
        offset += fields[i].px_flen;
    }
    const int recordSize = PX_get_recordsize(doc);
    const int records = PX_get_num_records(doc);
    out.records.reserve(size_t(records));
    for (int i = 0; i < records; ++i) {
        // The buffer must hold a whole record, since pxlib copies that many bytes into it.
        QByteArray record(recordSize, '\0');
        if (!PX_get_record(doc, i, record.data()))
            throw Error(QStringLiteral("pxlib cannot read record %1 of %2").arg(i).arg(path));
        out.records.push_back(record);
    }
    // The document goes before the FILE it reads through, which pxlib does not close itself.
    PX_delete(doc);
    std::fclose(file);
    // A negative offset means no field name matched. Testing after the clean-up means this throw
    // leaves nothing open.
    if (out.fieldOffset < 0)
        throw Error(QStringLiteral("%1 has no field %2").arg(path, QLatin1String(fieldName)));
    return out;
}

// Puts records[i] at position positions[i], so there must be at least as many records as
// positions. The clock covers opening, writing, syncing and closing, since applyUpdates also has
// to get its data to disk.
double barePxlibPut(const QString &path, const std::vector<int> &positions, std::vector<QByteArray> &records)
{
    const Clock::time_point start = Clock::now();
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "r+b");
    pxdoc_t *doc = PX_new();
    if (!file || !doc || PX_open_fp(doc, file) < 0)
        throw Error(QStringLiteral("pxlib cannot open %1 for writing").arg(path));
    for (size_t i = 0; i < positions.size(); ++i) {
        if (PX_put_recordn(doc, records[i].data(), positions[i]) < 0)
            throw Error(QStringLiteral("PX_put_recordn failed on record %1").arg(positions[i]));
    }
    PX_delete(doc); // writes the block pxlib still holds; the FILE stays ours
    if (!syncAndClose(file))
        throw Error(QStringLiteral("cannot sync %1").arg(path));
    return msSince(start);
}

// Reads and rewrites the file without looking at its contents, which gives the floor for any
// method that replaces the whole table. The bytes stay the same, so the file can serve again in
// the next run.
double bareRewrite(const QString &path)
{
    const Clock::time_point start = Clock::now();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1").arg(path));
    const QByteArray bytes = in.readAll();
    in.close();
    // The new file stands beside the old one, so the rename stays within one file system and moves
    // no data.
    const QString temporary = path + QStringLiteral(".new");
    FILE *out = std::fopen(QFile::encodeName(temporary).constData(), "wb");
    // The conditions run from left to right, so nothing is written to a file that did not open,
    // and a short write counts as a failure. The file has to be synced and closed before the
    // rename gives it the table's name.
    if (!out || std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) != size_t(bytes.size()) ||
        !syncAndClose(out))
        throw Error(QStringLiteral("cannot write %1").arg(temporary));
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        throw Error(QStringLiteral("cannot rename %1").arg(temporary));
    return msSince(start);
}

void runParadoxWriteFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(QStringLiteral("[6] Writing to Paradox: Dataset + DeferredWrites + applyUpdates vs pxlib alone "
                               "and a bare rewrite"),
                {QStringLiteral("table rows"), QStringLiteral("rows written"), QStringLiteral("edit in Dataset"),
                 QStringLiteral("applyUpdates"), QStringLiteral("both"), QStringLiteral("baseline"),
                 QStringLiteral("ratio"), QStringLiteral("target"), QString()});
    for (const TableFiles &files : sizes) {
        const QString folder = QFileInfo(files.paradoxItems).absolutePath();
        const QString subjectPath = QDir(folder).filePath(QStringLiteral("WriteSubject.DB"));
        const QString baselinePath = QDir(folder).filePath(QStringLiteral("WriteBaseline.DB"));
        const int repeats = options.repeatsFor(files.itemRows);

        // Changed rows, spread evenly over the table.
        {
            progress(QStringLiteral("changing Paradox item rows of %1").arg(files.itemRows));
            copyTable(files.paradoxItems, subjectPath);
            copyTable(files.paradoxItems, baselinePath);
            Dataset dataset;
            dataset.open(std::make_unique<ParadoxTableStore>(subjectPath));
            const int priceField = dataset.requireField(QStringLiteral("Price"));
            const int rows = dataset.recordCount();
            // A table with fewer rows than asked for has all of them changed.
            const int changed = std::min(options.changedRows, rows);
            std::vector<int> positions(static_cast<size_t>(changed));
            // With 10 rows and 4 changes, this gives 0, 2, 5 and 7. As `changed` is at most
            // `rows`, the positions are distinct and ascending. The qint64 matters: 20 000 times
            // 150 000 is 3 000 000 000, too much for an int.
            for (int i = 0; i < changed; ++i)
                positions[size_t(i)] = int(qint64(i) * rows / changed);

            std::vector<double> editTimes;
            std::vector<double> applyTimes;
            // Shared by both callables, so the number rises on every call of either.
            int run = 0;
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    // Every run writes values no earlier run wrote, so that every row is a real change.
                    const qint64 base = 1000000 + qint64(++run) * changed;
                    // Holds the posts back until applyUpdates, so that the rows go out in one pass
                    // instead of one write each. It has to stay alive for the whole run.
                    const Dataset::DeferredWrites deferred(dataset);
                    const Clock::time_point start = Clock::now();
                    for (int i = 0; i < changed; ++i) {
                        dataset.setCurrentRow(positions[size_t(i)]);
                        dataset.setValue(priceField, QVariant(base + i));
                    }
                    dataset.post();
                    const double editMs = msSince(start);
                    // A second clock splits the time into editing in memory and writing to the
                    // file, which the table shows in separate columns.
                    const Clock::time_point applyStart = Clock::now();
                    dataset.applyUpdates();
                    const double applyMs = msSince(applyStart);
                    editTimes.push_back(editMs);
                    applyTimes.push_back(applyMs);
                    // Rows still pending would mean the apply did less work than was timed.
                    if (dataset.hasPendingChanges())
                        throw Error(QStringLiteral("changes still pending after applyUpdates"));
                    return editMs + applyMs;
                },
                [&] {
                    // The same records, made off the clock from what is in the file now.
                    const qint64 base = 50000000 + qint64(++run) * changed;
                    PxRecords now = readWithPxlib(baselinePath, "Price");
                    // This document is tied to no file and serves only to encode numbers into
                    // record bytes.
                    pxdoc_t *codec = PX_new();
                    std::vector<QByteArray> records;
                    records.reserve(size_t(changed));
                    for (int i = 0; i < changed; ++i) {
                        QByteArray record = now.records[size_t(positions[size_t(i)])];
                        // Overwrites just the Price bytes inside the record. data() detaches the
                        // copy, so the records in `now` stay as read. With 1000 changes, run 3
                        // writes values from 50 003 000 on.
                        PX_put_data_long(codec, record.data() + now.fieldOffset, now.fieldLength,
                                         int(base + i));
                        records.push_back(record);
                    }
                    PX_delete(codec);
                    const double ms = barePxlibPut(baselinePath, positions, records);
                    // Reads the file afresh and compares the last record put, the one most likely
                    // to sit in the block pxlib holds until PX_delete. barePxlibPut has already
                    // stopped its clock by now.
                    if (readWithPxlib(baselinePath, "Price").records[size_t(positions.back())] != records.back())
                        throw Error(QStringLiteral("the bare pxlib loop did not write its records"));
                    return ms;
                });
            // These medians include the first run, which measurePair drops for short figures, and
            // each is taken by itself. The two columns therefore need not add up to the "both"
            // column.
            const double editMs = median(editTimes);
            const double applyMs = median(applyTimes);
            table.addRow(QStringList{formatCount(rows),
                                     QStringLiteral("%1 changed").arg(formatCount(changed)), formatMs(editMs),
                                     formatMs(applyMs)} +
                         ratioCells(timing, kWriteRatioLimit));
            targets.noteRatio(QStringLiteral("Paradox: changing rows <= 2x a bare pxlib put loop"), timing,
                              kWriteRatioLimit);
        }

        // Rows appended at the end.
        {
            progress(QStringLiteral("appending %1 rows to Paradox items of %2").arg(kAppendedRows).arg(files.itemRows));
            // One copy is enough for all runs, since the baseline writes back the bytes it read.
            // The subject grows its table and needs a new copy each time.
            copyTable(files.paradoxItems, baselinePath);
            std::vector<double> editTimes;
            std::vector<double> applyTimes;
            // Set inside the subject and read after measurePair for the table's row count; every
            // run starts from the same source, so the value stays the same.
            int rows = 0;
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    // A fresh copy each run, opened off the clock, so that every run appends to the same table.
                    copyTable(files.paradoxItems, subjectPath);
                    Dataset dataset;
                    dataset.open(std::make_unique<ParadoxTableStore>(subjectPath));
                    rows = dataset.recordCount();
                    const int idx = dataset.requireField(QStringLiteral("Idx"));
                    const int name = dataset.requireField(QStringLiteral("Name"));
                    // Declared after the Dataset, so it is destroyed before the Dataset it refers
                    // to.
                    const Dataset::DeferredWrites deferred(dataset);
                    const Clock::time_point start = Clock::now();
                    for (int i = 0; i < kAppendedRows; ++i) {
                        dataset.append();
                        // Numbers continue from the row count: a table of 5000 rows gets 5000 to
                        // 5999.
                        dataset.setValue(idx, QVariant(rows + i));
                        // A name outside ASCII makes the write include real text encoding.
                        dataset.setValue(name, QStringLiteral("新物品%1").arg(i));
                        dataset.post();
                    }
                    const double editMs = msSince(start);
                    const Clock::time_point applyStart = Clock::now();
                    dataset.applyUpdates();
                    const double applyMs = msSince(applyStart);
                    editTimes.push_back(editMs);
                    applyTimes.push_back(applyMs);
                    // The count shows that the rows are in the Dataset, and the pending check that
                    // none of them still waits to be written.
                    if (dataset.recordCount() != rows + kAppendedRows || dataset.hasPendingChanges())
                        throw Error(QStringLiteral("the appended rows were not written"));
                    return editMs + applyMs;
                },
                [&] { return bareRewrite(baselinePath); });
            table.addRow(QStringList{formatCount(rows),
                                     QStringLiteral("%1 appended").arg(formatCount(kAppendedRows)),
                                     formatMs(median(editTimes)), formatMs(median(applyTimes))} +
                         ratioCells(timing, kWriteRatioLimit));
            targets.noteRatio(QStringLiteral("Paradox: appending rows <= 2x a bare rewrite"), timing,
                              kWriteRatioLimit);
        }
        // Every Dataset on these files has gone out of scope by now, which matters on Windows,
        // where an open file usually cannot be deleted.
        QFile::remove(subjectPath);
        QFile::remove(baselinePath);
    }
    table.addNote(QStringLiteral("edit in Dataset: setCurrentRow + setValue per row (or append + two setValue + "
                                 "post), the posts held back by Dataset::DeferredWrites."));
    table.addNote(QStringLiteral("applyUpdates: the store reads the table once, checks every changed record "
                                 "against its loaded bytes, builds the new file in memory, writes it beside the "
                                 "table, flushes, fsyncs and renames it over the table. The ratio is of both."));
    table.addNote(QStringLiteral("Baseline for changes: PX_open_fp on a copy, PX_put_recordn of the same "
                                 "records (made off the clock), PX_delete, fflush and fsync."));
    table.addNote(QStringLiteral("Baseline for appending: read the whole file, write it whole into a new file "
                                 "beside it, fflush, fsync, rename over the table."));
    // Printed once after all sizes, so that the progress lines do not cut through the table.
    table.print();
}

} // namespace vellora::bench
