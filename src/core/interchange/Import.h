// Importing delimited text into a table: splitting lines, the field-name line, new rows and rows replaced
// by their item number, checked whole first and written as one change, with a log of what was not taken.
#pragma once

#include "dataset/LongRun.h"
#include "store/TableStore.h"
#include "values/Field.h"
#include "values/RowColumns.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vellora {

class Dataset;

enum class ImportMode
{
    Insert,  // every line a new row
    Replace, // items only: the line's item number names the row it replaces; a number not there adds one
};

struct ImportOptions
{
    int table = 0; // 0 items, 1 monsters, 2 skills
    ImportMode mode = ImportMode::Insert;
    bool clearFirst = false; // empty the table in the same change as the new rows
    bool zeroFill = false;   // an empty value of a field that is not text becomes 0
};

struct ImportResult
{
    int imported = 0; // new rows
    int replaced = 0; // rows replaced by their item number
    int skipped = 0;  // lines with text that gave no row: field-name lines, short lines, bad numbers
    // One line per line not taken and per value a field refused, each beginning "第 N 行：".
    QStringList log;
    // The lines (0-based) whose rows were not written: the box keeps them for another try.
    QList<int> unapplied;
    // The run stopped at a line with a double quote (the item table): the message, and the line.
    QString stopMessage;
    int stopLine = -1;

    bool stopped() const { return stopLine >= 0; }
    bool wroteRows() const { return imported + replaced > 0; }
};

// The values of one line: split only at `delimiter`, blanks and control characters (codes 0 to 32)
// trimmed around each value, so that a name such as "金创药 小" stays one value. A value that begins
// with a double quote runs to the matching quote, two quotes in a row standing for one (without a
// closing quote, to the end of the line). A delimiter at the end gives a last empty value; a line of
// blanks gives none.
QStringList splitImportLine(QStringView line, QChar delimiter);

// A line made only of field names of the table (letter case ignored, empty values allowed, at least one
// name): the header of a CSV export, never a data line.
bool isFieldNameLine(const QStringList &values, const FieldList &fields);

// The message of a run that stops at a line with a double quote, in the insert and the replace mode.
QString importQuoteMessage(ImportMode mode);

// An import read and checked against a table, not yet in it: the rows to add, the rows to replace (by
// their place in the whole table) and what the run will have done.
struct ImportPlan
{
    struct Replacement
    {
        int row = 0;                             // in the table's order, whatever the view shows
        QList<QPair<int, QVariant>> values;      // field -> value, in the line's order
    };
    ImportResult result;
    bool writesNothing = false; // the run stopped where it must not empty the table
    bool emptyFirst = false;
    RowColumns newRows; // by column, converted and checked for the table (Dataset::prepareNewRows)
    QList<Replacement> replacements;
};

// The reading half of importLines: reads the dataset and changes nothing, so it may run on another thread
// while nothing changes the dataset. `cancel`, when given, is asked between lines.
ImportPlan planImport(const Dataset &dataset, const QStringList &lines, const ImportOptions &options,
                      const ProgressCallback &progress = {}, const CancelToken *cancel = nullptr);
// The writing half: puts the plan into the dataset and hands it to the store as one change (under held
// writes it waits as pending changes). A failure throws Error and leaves the dataset as it was.
ImportResult applyImportPlan(Dataset &dataset, ImportPlan plan);

// Imports `lines` into `dataset`: see ImportOptions. The item table switches to ";" as its delimiter at the
// first line holding one; monster and skill lines have every ";" read as ",". A new item's number is the
// largest item number in the table (after emptying it, when asked) plus one, counting the rows of the same
// run; the number in the text is not used. In the replace mode the first value is the item number of the
// row to replace: every other field with a value in the line takes it, the item number and the key
// columns never; a number not in the table adds a new item; a value that is not a number is logged. A
// value a field refuses is logged and its row still written, the field left empty (new rows) or as it was.
// The rows (with the emptying) wait in the dataset as pending changes and are written in one change at the
// end: a failed write throws Error and leaves the table, and the dataset, as they were. A line with a
// double quote in the item table stops the run there: the rows before it are written, unless the table
// was to be emptied; then nothing is written at all. The filter and the search of the dataset are set
// aside and put back. `progress` gets (lines read, lines).
ImportResult importLines(Dataset &dataset, const QStringList &lines, const ImportOptions &options,
                         const ProgressCallback &progress = {});

// The lines of a text as the text box holds them (CR LF, LF or CR).
QStringList importTextLines(const QString &text);

// The text of an import file: by its byte-order mark, else as UTF-8 when the bytes are valid UTF-8, else in
// the ANSI code page (GBK). readImportFile throws Error when the file cannot be read.
QString decodeImportBytes(const QByteArray &bytes);
QString readImportFile(const QString &path);

// The two lines the error log begins with.
QStringList importLogHeader(const QString &gameName, const QString &dbName, const QDateTime &moment);

// The folder error logs go into: `baseFolder` + "错误日志/导入/物品" (replace mode "替换"; monsters 怪物,
// skills 技能). `baseFolder` empty: the program's folder when it can be written, else the user's own data
// folder for the program.
QString importLogFolder(ImportMode mode, int table, const QString &baseFolder = {});

// Writes the log (header and lines, CR LF after each) as <folder>/<timestamp>.txt through a temporary file,
// in the ANSI code page, or in UTF-8 with a byte-order mark when a line holds text the code page cannot.
// Returns the file's full path; throws Error when it cannot be written.
QString writeImportLog(const QString &folder, const QDateTime &moment, const QStringList &lines);

} // namespace vellora
