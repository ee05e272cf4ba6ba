// The change journal figures: a 20 000-row fill recorded beside the same fill unrecorded, its undo,
// the journal's bytes beside the rows', and opening a table with a journal of 200 entries.
#include "JournalBench.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "journal/ChangeJournal.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "table/ColumnFill.h"
#include "text/WriteLock.h"

#include <cstdio>
#include <memory>
#include <numeric>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellora::bench {

namespace {

// Measures what it costs to record table changes in a ChangeJournal. For SQLite and then Paradox,
// two copies of one source table are opened, one through the journal's wrapper and one bare, and
// measurePair times the same fill on both. Each later stage builds on the state the last one left:
// the newest fill gives the entry size and the undo times, then the journal is cleared and
// refilled with small entries to time opening. A final part times the folder's write lock beside a
// one-row SQLite change. Figures go both to the printed tables and to the shared target summary.
constexpr int kFilledRows = 20000;

void copyFile(const QString &from, const QString &to)
{
    // QFile::copy never overwrites, so a copy left by an earlier run has to go first. If it cannot
    // be removed, the copy fails and the throw below reports it.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw Error(QStringLiteral("cannot copy %1 to %2").arg(from, to));
    // The copy takes over the source's permissions. A read-only source would otherwise give a
    // table that no fill could write.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::unique_ptr<TableStore> storeOf(bool paradox, const QString &path)
{
    if (paradox)
        return std::make_unique<ParadoxTableStore>(path);
    return std::make_unique<SqliteTableStore>(path, QStringLiteral("StdItems"), QStringLiteral("idx asc"));
}

// Bytes of the rows an entry holds, as the table keeps them: a Paradox record each, and for SQLite
// the values' own bytes (text in UTF-8, numbers 8 bytes), before and after.
qint64 rowBytes(bool paradox, const QString &path, const Dataset &dataset, int rows)
{
    if (paradox) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // The first two bytes of the file give the record size, low byte first: 0x2C 0x01 reads as
        // 44 + 256 = 300. The quint8 casts keep a byte above 127 from turning negative where char
        // is signed.
        const QByteArray head = file.read(2);
        const qint64 recordSize = quint8(head[0]) | (quint8(head[1]) << 8);
        // Each row counts twice, as it was before and as it is after: 300-byte records over 20 000
        // rows come to 12 000 000 bytes.
        return 2 * recordSize * rows;
    }
    qint64 bytes = 0;
    for (int row = 0; row < rows; ++row) {
        for (int field = 0; field < dataset.fieldCount(); ++field) {
            const QVariant value = dataset.value(row, field);
            // Size is counted in UTF-8 bytes, not characters, so a three-character Chinese name
            // counts 9. Whatever is not a string counts 8, an empty value included.
            bytes += value.typeId() == QMetaType::QString ? value.toString().toUtf8().size() : 8;
        }
    }
    // Only the current values are read. Doubling them is fair for a fill, which replaces one
    // number by another of the same counted size.
    return 2 * bytes;
}

} // namespace

void runJournalFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    // Only the first size is measured, so the list must not be empty.
    const TableFiles &files = sizes.first();
    const QDir folder(QFileInfo(files.sqlitePath).absolutePath());
    Table table(QStringLiteral("Change journal: a fill of %1 rows recorded, and taken back")
                    .arg(formatCount(kFilledRows)),
                {QStringLiteral("figure"), QStringLiteral("recorded"), QStringLiteral("baseline"),
                 QStringLiteral("ratio")});
    for (const bool paradox : {false, true}) {
        const QString mode = paradox ? QStringLiteral("Paradox") : QStringLiteral("SQLite");
        std::fprintf(stderr, "  journal: %s fill\n", qPrintable(mode));
        const QString source = paradox ? files.paradoxItems : files.sqlitePath;
        // Subject and baseline are separate files, so the fills never change the source and
        // neither side sees the other's rows.
        const QString subject = folder.filePath(paradox ? QStringLiteral("JournalSubject.DB")
                                                        : QStringLiteral("journal-subject.db"));
        const QString baseline = folder.filePath(paradox ? QStringLiteral("JournalBaseline.DB")
                                                         : QStringLiteral("journal-baseline.db"));
        // Where a database's journal stands: in the Back folder beside its tables, so that the journal
        // and the store share the folder's write lock as they do in the editor.
        const QString journalFolder = folder.filePath(QStringLiteral("Back/Journal-") + mode);
        copyFile(source, subject);
        copyFile(source, baseline);
        // This has to come before the journal is constructed on the folder, so that it starts
        // without entries from an earlier run.
        QDir(journalFolder).removeRecursively();
        const auto journal = std::make_shared<ChangeJournal>(journalFolder);
        Dataset recorded;
        recorded.open(journal->wrap(0, storeOf(paradox, subject)));
        Dataset bare;
        bare.open(storeOf(paradox, baseline));
        const int price = recorded.requireField(QStringLiteral("Price"));
        // A table smaller than the fill is filled whole, and every later figure uses this count
        // instead of the constant.
        const int filled = std::min(kFilledRows, recorded.recordCount());
        QList<int> rows(filled);
        std::iota(rows.begin(), rows.end(), 0);
        // Both callables raise this one counter, so a run number is never used twice.
        int run = 0;
        std::vector<double> undoMs;
        const PairTiming fill = measurePair(
            options.repeatsSmall,
            [&] {
                // Bases lie `filled` apart, so no fill repeats the values of the one before and
                // every row is a real change. With 20 000 rows, run 2 starts at 1 040 000 and run
                // 4 at 1 080 000.
                const qint64 base = 1000000 + qint64(++run) * filled;
                const Clock::time_point start = Clock::now();
                fillColumn(recorded, price, rows, base, 1);
                return msSince(start);
            },
            [&] {
                const qint64 base = 5000000 + qint64(++run) * filled;
                const Clock::time_point start = Clock::now();
                fillColumn(bare, price, rows, base, 1);
                return msSince(start);
            });
        // The last fill's entry, and its undo.
        const JournalEntry last = journal->entries().first();
        // The entry's file name is its number padded to six digits, so entry 37 is 000037.entry.
        // It must match the name the journal writes, since QFileInfo gives size 0 for a file that
        // does not exist.
        const qint64 entryBytes =
            QFileInfo(QDir(journalFolder).filePath(QStringLiteral("%1.entry").arg(last.number, 6, 10, QLatin1Char('0'))))
                .size();
        const qint64 heldBytes = rowBytes(paradox, subject, recorded, filled);
        for (int i = 0; i < 3; ++i) {
            const Clock::time_point start = Clock::now();
            // The undo writes through the store, behind the Dataset's back, so the rows are
            // reloaded afterwards, off the clock. The redo puts the fill back, which gives the
            // next round the same entry to undo and leaves the table filled at the end. Only one
            // store was wrapped, so the callback ignores its argument.
            journal->undo([&](int) { return recorded.store(); }, 0);
            undoMs.push_back(msSince(start));
            recorded.reload();
            journal->redo([&](int) { return recorded.store(); }, 0);
            recorded.reload();
        }
        const double undo = median(undoMs);
        table.addRow({mode + QStringLiteral(" fill"), formatMs(fill.subjectMs), formatMs(fill.baselineMs),
                      formatRatio(fill.ratio(), 1.3)});
        // The baseline here is the recorded fill, not the bare one: the figure tells how much
        // longer taking back lasts than doing.
        table.addRow({mode + QStringLiteral(" undo of the fill"), formatMs(undo), formatMs(fill.subjectMs),
                      formatRatio(undo / fill.subjectMs, 2.0)});
        table.addRow({mode + QStringLiteral(" journal bytes"), formatCount(entryBytes),
                      formatCount(heldBytes), formatRatio(double(entryBytes) / double(heldBytes), 2.0)});
        targets.note(QStringLiteral("recording a fill (%1) / the fill unrecorded").arg(mode), fill.ratio(),
                     1.3, QStringLiteral("x"));
        targets.note(QStringLiteral("undoing a fill (%1) / the fill").arg(mode), undo / fill.subjectMs, 2.0,
                     QStringLiteral("x"));
        targets.note(QStringLiteral("journal bytes of a fill (%1) / its rows' bytes").arg(mode),
                     double(entryBytes) / double(heldBytes), 2.0, QStringLiteral("x"));

        // Opening the three tables' worth of stores with 200 entries in the journal, beside none.
        std::fprintf(stderr, "  journal: %s open with 200 entries\n", qPrintable(mode));
        journal->clear();
        // The first limit equals the number of changes made below.
        journal->setLimits({200, 500LL * 1024 * 1024});
        // Applying after every row makes 200 separate writes for the journal to record, not one
        // large one. The table needs at least 200 rows; row 0 gets 7 and row 199 gets 206.
        for (int i = 0; i < 200; ++i) {
            recorded.setCurrentRow(i);
            recorded.setValue(price, qlonglong(7 + i));
            recorded.post();
            recorded.applyUpdates();
        }
        const QString emptyFolder = folder.filePath(QStringLiteral("journal-empty-") + mode);
        QDir(emptyFolder).removeRecursively();
        std::vector<double> withMs;
        std::vector<double> withoutMs;
        for (int i = 0; i < 7; ++i) {
            // Both cases alternate within each round, so that slow drift and warming caches touch
            // them alike.
            for (const bool with : {true, false}) {
                const Clock::time_point start = Clock::now();
                const auto opened = std::make_shared<ChangeJournal>(with ? journalFolder : emptyFolder);
                // Each wrapped store is dropped at once, so its destruction is on the clock too,
                // in both cases.
                for (int t = 0; t < 3; ++t)
                    opened->wrap(t, storeOf(paradox, subject));
                (with ? withMs : withoutMs).push_back(msSince(start));
            }
        }
        // The journal's share is read as a difference in milliseconds, since its target is a fixed
        // allowance and not a multiple of the opening time.
        const double extra = median(withMs) - median(withoutMs);
        table.addRow({mode + QStringLiteral(" open, 200 entries"), formatMs(median(withMs)),
                      formatMs(median(withoutMs)), formatMs(extra) + QStringLiteral(" more")});
        targets.note(QStringLiteral("opening with 200 journal entries (%1), ms more").arg(mode), extra, 50,
                     QStringLiteral("ms"));
    }
    table.addNote(QStringLiteral(
        "fill: fillColumn on an open Dataset whose store records in the journal, beside the same "
        "Dataset on a bare store; undo: ChangeJournal::undo of the last fill (reading the rows "
        "back, checking, writing the inverse), beside the recorded fill; bytes: the entry file "
        "beside the rows before and after (Paradox records; SQLite values)."));
    table.print();

    // What the folder's write lock adds to every change: taken and let go by a writer that does not
    // hold it yet (open the lock file, lock it, count the change, close it), beside one row set in SQLite.
    const QString lockFolder = QFileInfo(sizes.first().sqlitePath).absolutePath();
    std::vector<double> lockMs;
    for (int i = 0; i < 201; ++i) {
        // The inner braces end the lock's life before the clock is read, so the time covers
        // releasing as well as taking it.
        const Clock::time_point start = Clock::now();
        { const WriteLock lock(lockFolder); }
        lockMs.push_back(msSince(start));
    }
    Dataset oneRow;
    // This opens the source table itself, not a copy, so the Price of its first 41 rows stays
    // changed afterwards.
    oneRow.open(storeOf(false, sizes.first().sqlitePath));
    const int lockPrice = oneRow.requireField(QStringLiteral("Price"));
    std::vector<double> changeMs;
    for (int i = 0; i < 41; ++i) {
        oneRow.setCurrentRow(i);
        oneRow.setValue(lockPrice, qlonglong(11 + i));
        oneRow.post();
        // The clock starts after post, which leaves the edit in the Dataset out and times only the
        // write to the store.
        const Clock::time_point start = Clock::now();
        oneRow.applyUpdates();
        changeMs.push_back(msSince(start));
    }
    Table lockTable(QStringLiteral("The folder's write lock"), {QStringLiteral("figure"), QStringLiteral("time"),
                                                                 QStringLiteral("one-row change"), QStringLiteral("target")});
    lockTable.addRow({QStringLiteral("take and let go"), formatMs(median(lockMs)), formatMs(median(changeMs)),
                      QStringLiteral("<= 2 ms")});
    lockTable.addNote(QStringLiteral("median of 201 takes by a writer not holding it yet; the change: one row's Price "
                                     "set and written in SQLite (the store takes the lock itself)."));
    lockTable.print();
    targets.note(QStringLiteral("taking the folder's write lock, ms"), median(lockMs), 2.0, QStringLiteral("ms"));
}

} // namespace vellora::bench
