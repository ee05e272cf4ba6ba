// The baselines: what reading and writing the same tables costs through sqlite3 and pxlib alone.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace vellora::bench {

// What a read loop saw, so that the compiler keeps the work and the figures can be checked.
struct ReadTally
{
    qint64 rows = 0;
    qint64 cells = 0;
    qint64 nulls = 0;
    quint64 checksum = 0;
};

// Opens `databasePath`, steps through `selectSql` and reads every column with the sqlite3_column_*
// call its type asks for; no values are kept.
ReadTally bareSqliteRead(const QString &databasePath, const QString &selectSql);

// Opens the Paradox table and reads each record with PX_get_record and each field with the
// PX_get_data_* call of its type; no values are kept, text is not decoded.
ReadTally bareParadoxRead(const QString &tablePath);

// Writes `value` into `column` of each row named by its rowid, with one prepared UPDATE in one
// transaction, on a connection opened beforehand. Returns the milliseconds from BEGIN to COMMIT.
double bareSqliteUpdate(const QString &databasePath, const QString &table, const QString &column,
                        const std::vector<std::pair<qint64, qint64>> &rowIdAndValue);

// The same, with the check the store makes: each UPDATE matches the rowid and every other column's
// value as read beforehand (`column IS ?`, off the clock) and must change one row.
double bareCheckedSqliteUpdate(const QString &databasePath, const QString &table, const QString &column,
                               const std::vector<std::pair<qint64, qint64>> &rowIdAndValue);

} // namespace vellora::bench
