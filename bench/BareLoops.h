// The baselines: what reading and writing the same tables costs through sqlite3, pxlib, libxlsxwriter or a
// plain file alone.
#pragma once

#include "store/TableStore.h"
#include "values/Field.h"

#include <QString>
#include <QStringList>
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

// Rows as a plain program would hold them: each cell an integer, a text or null, in field order.
struct PlainRows
{
    enum Kind : char
    {
        Null,
        Integer,
        Text
    };
    int columns = 0;
    qint64 rows = 0;
    QStringList fieldNames;
    std::vector<Kind> kinds;      // row * columns + column
    std::vector<qint64> integers; // the integer, or for a text its index in `texts`
    std::vector<QString> texts;

    Kind kind(qint64 row, int column) const { return kinds[size_t(row * columns + column)]; }
    qint64 integer(qint64 row, int column) const { return integers[size_t(row * columns + column)]; }
    const QString &text(qint64 row, int column) const { return texts[size_t(integer(row, column))]; }
};

// The cells of `rows` (QVariant integers and strings; invalid for null) as PlainRows.
PlainRows plainRows(const FieldList &fields, const QList<RowValues> &rows);

// Inserts every row into the empty `table` with one prepared INSERT bound per row (integers with
// sqlite3_bind_int64, texts converted to UTF-8 and bound with sqlite3_bind_text) between BEGIN IMMEDIATE and
// COMMIT, on a connection opened and a statement prepared beforehand. Returns the milliseconds from BEGIN
// to COMMIT.
double bareSqliteInsertRows(const QString &databasePath, const QString &table, const PlainRows &rows);

// Writes every row into a new Paradox table at `path` with pxlib alone: PX_create_fp on a file beside it,
// each record made with PX_put_data_* (texts encoded in the ANSI code page) and written with PX_put_recordn,
// PX_delete, fflush, fsync, then renamed over `path`. `fields` gives the Paradox types ("A30", "S", "I",
// "N" in declaredType). Returns the milliseconds of all of it.
double barePxlibCreate(const QString &path, const FieldList &fields, const PlainRows &rows, int codePage);

// Writes the rows as TXT lines: each value followed by `separator` (integers with std::to_chars, texts
// encoded in the ANSI code page, null as nothing), CR LF after each line, gathered into 256 KiB pieces and
// written with fwrite into a file beside `path`, then fflush, fsync and rename over `path`, as QSaveFile
// does. Returns the milliseconds.
double bareTextWrite(const QString &path, const PlainRows &rows, char separator);

// Writes a workbook of one sheet with libxlsxwriter in constant-memory mode: a first row of the field
// names, then each integer with worksheet_write_number, each text (converted to UTF-8) with
// worksheet_write_string, null left empty; workbook_close. Returns the milliseconds.
double bareXlsxWrite(const QString &path, const QString &sheetName, const PlainRows &rows);

} // namespace vellora::bench
