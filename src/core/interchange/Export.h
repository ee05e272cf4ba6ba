// Exporting a table as the export dialog and `vellora-cli export` write it: TXT, CSV or an Excel workbook.
#pragma once

#include "store/TableStore.h"

#include <functional>
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

class CancelToken;
class Dataset;

// The numbers are the ones stored under 导出的模式 and 导出文件格式.
enum class ExportMode
{
    Shown = 0,      // 默认: the rows the grid shows now (its categories and search applied)
    All = 1,        // 全部: every row, whatever the grid shows
    Categories = 2, // 分类: not available
    Field = 3,      // 字段: one chosen field, one value a line
    Names = 4       // 名字: the names, one a line
};

enum class ExportFormat
{
    Txt = 0,
    Csv = 1,
    Excel = 2 // an .xlsx workbook
};

struct ExportOptions
{
    int table = 0; // 0 items, 1 monsters, 2 skills: the file's base name and the sheet's name
    ExportMode mode = ExportMode::Shown;
    ExportFormat format = ExportFormat::Txt;
    QChar separator = u';'; // ';' or ',', for TXT rows; CSV always uses ','
    QString prefix;         // the modes 字段 and 名字 only: written before and after each value
    QString suffix;
    QString field; // the mode 字段: the field's name
    // Whole rows: the fields whose grid column is shown, by index in table order; empty: every field
    // but the hidden row keys.
    QList<int> columns;
    // Whole rows in this order of field names instead (another database's table): a name the table
    // lacks gives an empty value in its place; M_ID is left out.
    QStringList fieldOrder;
};

struct ExportSummary
{
    qint64 rows = 0; // rows written, the header line not counted
    // Values a TXT or CSV file could not hold as they are: characters the ANSI code page cannot hold
    // (written as "?"), and in TXT a line break, a quote or a separator inside a value, which would
    // break the line for the import (written as a blank and as the full-width ＂ ； ，).
    qint64 alteredValues = 0;
};

// 物品, 怪物, 技能.
QString exportBaseName(int table);
// .txt, .csv, .xlsx.
QString exportExtension(ExportFormat format);
// The base name, the middle part of the mode and the extension: 物品.txt, 物品Name字段.csv, 怪物名字.xlsx.
QString exportFileName(const ExportOptions &options);
// Where an export goes when no folder is given: the application's folder when it can be written,
// else the user's own data folder of the application (made when missing).
QString defaultExportFolder();

// Checks the options against the dataset before anything is written: the mode 分类 ("待添加"), a
// field the table lacks, a separator other than ';' and ',', and for Excel the worksheet's limits
// (1 048 576 rows with the title row, 16 384 columns, 32 767 characters in a cell). Throws Error with
// the message the user is shown.
void checkExport(const Dataset &dataset, const ExportOptions &options);

// Writes the export of `dataset` (its view, or every row for ExportMode::All) in pieces to `sink`.
// TXT and CSV are text in the ANSI code page with CR LF after every line, the last included:
// - whole rows: each value followed by the separator; CSV starts with a line of the field names
//   (each followed by ","); TXT has no header and is what the import reads back;
// - 字段: one line per row, prefix + value + suffix, CSV first a line holding the field's name;
// - 名字: one line per row, prefix + Name (skills: MagName) + suffix.
// CSV quotes a value holding a comma, a quote or a line break as RFC 4180 does. An Excel workbook
// has one sheet named by exportBaseName, a first row of field names (none for 名字), numbers as
// numbers, texts as texts and null as an empty cell. `progress` gets (rows done, rows); an exception
// it throws ends the export. Throws Error as checkExport does, or when the workbook cannot be made.
ExportSummary writeExport(const Dataset &dataset, const ExportOptions &options,
                          const std::function<void(const QByteArray &)> &sink,
                          const ProgressCallback &progress = {});

// Writes the export into the file at `path`, through a temporary file beside it that replaces the
// file only when complete: any failure (or an exception from `progress`) leaves an existing file as
// it was. An empty export writes an empty file (CSV: its header line). Throws Error naming the real
// cause: a missing folder, a file that cannot be written, a file that cannot be replaced.
// `cancel`, when given, is honoured until the file is replaced: a cancel before that throws
// RunCancelled, the temporary file removed and the target as it was.
ExportSummary exportToFile(const Dataset &dataset, const ExportOptions &options, const QString &path,
                           const ProgressCallback &progress = {}, CancelToken *cancel = nullptr);

// The message after a successful export: what was exported and the full path, and how many values
// could not be written as they are.
QString exportConfirmation(const ExportOptions &options, const QString &path, const ExportSummary &summary);

} // namespace vellora
