// Exporting a table as the export dialog and `vellora-cli export` write it: TXT, CSV or an Excel workbook.
#include "interchange/Export.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "dataset/LongRun.h"
#include "interchange/XlsxWorkbook.h"
#include "table/RowText.h"
#include "text/CodePage.h"
#include "text/FileWrite.h"
#include "text/NumberText.h"
#include "values/DatasetConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace vellora {

namespace {

// Lines are gathered and handed on in pieces about this big: the file is written a few times per
// second of work, never cell by cell, and never held whole.
constexpr qsizetype kPieceSize = 256 * 1024;
// Progress goes out every this many rows.
constexpr int kProgressStep = 512;
// Integers with more digits than this lose digits as an Excel number: they go into the sheet as text.
constexpr double kLargestExactInteger = 999999999999999.0;

const QString kBaseNames[3] = {QStringLiteral("物品"), QStringLiteral("怪物"), QStringLiteral("技能")};

// What the import does with a TXT line decides what a TXT value may hold: it splits at the separator,
// switches item lines to ";" at the first ";", turns every ";" of a monster or skill line into ",",
// refuses an item line holding a quote, and reads a line break as the end of the line. These stand in
// their place, looking the same.
constexpr char16_t kFullWidthQuote = u'\uFF02';
constexpr char16_t kFullWidthSemicolon = u'\uFF1B';
constexpr char16_t kFullWidthComma = u'\uFF0C';

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The rows an export walks: the dataset's view, or every row of the table.
class RowWalk
{
public:
    RowWalk(const Dataset &dataset, bool all) : m_dataset(dataset), m_all(all) {}
    int count() const { return m_all ? m_dataset.unfilteredCount() : m_dataset.recordCount(); }
    QVariant value(int row, int field) const
    {
        return m_all ? m_dataset.unfilteredValue(row, field) : m_dataset.value(row, field);
    }

private:
    const Dataset &m_dataset;
    bool m_all;
};

// One column of a whole-row export: the dataset's field (-1 when the table lacks it) and its title.
struct Column
{
    int field = -1;
    QString name;
};

bool wholeRows(ExportMode mode)
{
    return mode == ExportMode::Shown || mode == ExportMode::All;
}

QString nameFieldOf(int table)
{
    return table == 2 ? QStringLiteral("MagName") : QStringLiteral("Name");
}

QList<Column> rowColumns(const Dataset &dataset, const ExportOptions &options)
{
    QList<Column> columns;
    const FieldList &fields = dataset.fields();
    if (!options.fieldOrder.isEmpty()) {
        for (const QString &name : options.fieldOrder) {
            if (name.compare(QLatin1String("M_ID"), Qt::CaseInsensitive) == 0)
                continue;
            const int field = dataset.fieldIndex(name);
            columns.append({field >= 0 && fields[field].isRowKey ? -1 : field, name});
        }
        return columns;
    }
    // The data fields, the ones an import fills: an exported file imports back field for field.
    const QList<int> data = dataFields(dataset);
    if (options.columns.isEmpty()) {
        for (const int field : data)
            columns.append({field, fields[field].name});
        return columns;
    }
    for (const int field : options.columns) {
        if (field < 0 || field >= fields.size())
            throw Error(QStringLiteral("表“%1”没有第 %2 列").arg(dataset.tableName()).arg(field + 1));
        if (data.contains(field))
            columns.append({field, fields[field].name});
    }
    return columns;
}

// The field of the modes 字段 and 名字.
int singleField(const Dataset &dataset, const ExportOptions &options)
{
    const QString name = options.mode == ExportMode::Names ? nameFieldOf(options.table) : options.field;
    if (name.isEmpty())
        throw Error(QStringLiteral("请选择要导出的字段"));
    const int field = dataset.fieldIndex(name);
    if (field < 0 || dataset.fields()[field].isRowKey)
        throw Error(QStringLiteral("表“%1”中没有字段“%2”").arg(dataset.tableName(), name));
    return field;
}

bool mayHoldText(FieldType type)
{
    return !holdsWholeNumbers(type) && !holdsFractionalNumbers(type);
}

QString excelLimitAdvice()
{
    return QStringLiteral("，无法导出为 Excel 文件，请改用 TXT 或 CSV 格式导出");
}

void checkCellLength(qsizetype length, int row, const QString &fieldName)
{
    if (length > XlsxSheetWriter::kMaxCellText)
        throw Error(QStringLiteral("第 %1 条数据的“%2”有 %3 个字符，超过了 Excel 单元格最多 %4 个字符的上限")
                        .arg(row + 1)
                        .arg(fieldName)
                        .arg(length)
                        .arg(XlsxSheetWriter::kMaxCellText) +
                    excelLimitAdvice());
}

void checkExcelLimits(const Dataset &dataset, const ExportOptions &options, const RowWalk &rows)
{
    const bool header = options.mode != ExportMode::Names;
    const qint64 sheetRows = qint64(rows.count()) + (header ? 1 : 0);
    if (sheetRows > XlsxSheetWriter::kMaxRows)
        throw Error(QStringLiteral("要导出的数据有 %1 行%2，超过了 Excel 工作表最多 %3 行的上限")
                        .arg(sheetRows)
                        .arg(header ? QStringLiteral("（含标题行）") : QString())
                        .arg(XlsxSheetWriter::kMaxRows) +
                    excelLimitAdvice());
    const FieldList &fields = dataset.fields();
    if (wholeRows(options.mode)) {
        const QList<Column> columns = rowColumns(dataset, options);
        if (columns.size() > XlsxSheetWriter::kMaxColumns)
            throw Error(QStringLiteral("要导出的数据有 %1 列，超过了 Excel 工作表最多 %2 列的上限")
                            .arg(columns.size())
                            .arg(XlsxSheetWriter::kMaxColumns) +
                        excelLimitAdvice());
        QList<int> textFields;
        for (const Column &column : columns) {
            checkCellLength(column.name.size(), -1, column.name);
            if (column.field >= 0 && mayHoldText(fields[column.field].type) &&
                !textFields.contains(column.field))
                textFields.append(column.field);
        }
        if (textFields.isEmpty())
            return;
        for (int row = 0; row < rows.count(); ++row) {
            for (const int field : textFields)
                checkCellLength(fieldValueText(rows.value(row, field)).size(), row, fields[field].name);
        }
        return;
    }
    const int field = singleField(dataset, options);
    const qsizetype around = options.prefix.size() + options.suffix.size();
    if (!mayHoldText(fields[field].type) && around < 1000)
        return;
    for (int row = 0; row < rows.count(); ++row)
        checkCellLength(fieldValueText(rows.value(row, field)).size() + around, row, fields[field].name);
}

void reportProgress(const ProgressCallback &progress, qint64 done, qint64 total, bool last = false)
{
    if (progress && (last || done % kProgressStep == 0))
        progress(done, total);
}

// Text lines in the ANSI code page, gathered into pieces for the sink.
class TextWriter
{
public:
    TextWriter(const std::function<void(const QByteArray &)> &sink, const ExportOptions &options)
        : m_sink(sink), m_encoder(std::in_place, ansiCodePage().toLatin1().constData()),
          m_csv(options.format == ExportFormat::Csv), m_separator(m_csv ? u',' : options.separator),
          m_commaUnsafe(m_separator == u',' || options.table != 0)
    {
        if (!m_encoder->isValid())
            throw Error(QStringLiteral("不支持的代码页：%1").arg(ansiCodePage()));
        m_piece.resize(kPieceSize + 4096);
    }

    // A value of a whole row, followed by the separator.
    void rowValue(const QString &text)
    {
        append(text, true);
        appendSeparator();
    }
    // The same for a cell as the dataset holds it: integers, most of a table's cells, are written as
    // their digits straight away, the text fieldValueText would give, without a QString in between.
    void rowValue(const QVariant &value)
    {
        if (!value.isValid() || value.isNull()) {
            appendSeparator();
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
            appendDigits(value.toLongLong());
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            appendDigits(value.toULongLong());
            break;
        case QMetaType::QString:
            append(value.toString(), true);
            break;
        default:
            append(fieldValueText(value), true);
            break;
        }
        appendSeparator();
    }
    // A line's only value (字段, 名字, the title of 字段).
    void lineValue(const QString &text) { append(text, false); }

    void endLine()
    {
        char *out = room(2);
        out[0] = '\r';
        out[1] = '\n';
        m_used += 2;
        if (m_used >= kPieceSize)
            flush();
    }

    void finish()
    {
        if (m_used > 0)
            flush();
        m_piece.clear();
    }

    qint64 alteredValues() const { return m_altered; }

private:
    bool special(char16_t c, bool inRow) const
    {
        if (c == u'\r' || c == u'\n' || c == u'"')
            return true;
        if (m_csv)
            return c == u',';
        return inRow && (c == u';' || c == u',' || c == m_separator.unicode());
    }

    template <typename Number> void appendDigits(Number number)
    {
        char *out = room(24);
        m_used += std::to_chars(out, out + 24, number).ptr - out;
    }

    void appendSeparator()
    {
        *room(1) = char(m_separator.unicode());
        ++m_used;
    }

    // Room for `bytes` more bytes after the ones in use; the piece grows only for a very long value.
    char *room(qsizetype bytes)
    {
        if (m_used + bytes > m_piece.size())
            m_piece.resize(std::max(m_piece.size() * 2, m_used + bytes));
        return m_piece.data() + m_used;
    }

    // Hands the bytes in use to the sink, which may keep them: the buffer is written anew only after
    // it has been given back to this writer alone.
    void flush()
    {
        const qsizetype size = m_piece.size();
        m_piece.resize(m_used);
        m_sink(m_piece);
        m_used = 0;
        m_piece.resize(size);
    }

    void append(const QString &text, bool inRow)
    {
        // Most values are plain ASCII without a character that needs care: copied straight in. When a
        // character turns out to need care, the value goes through the encoder over what was copied.
        char *out = room(text.size());
        bool plain = true;
        for (const QChar c : text) {
            if (c.unicode() >= 0x80 || special(c.unicode(), inRow)) {
                plain = false;
                break;
            }
            *out++ = char(c.unicode());
        }
        if (plain) {
            m_used += text.size();
            return;
        }
        bool altered = false;
        QString value = text;
        if (m_csv) {
            if (value.contains(u',') || value.contains(u'"') || value.contains(u'\r') ||
                value.contains(u'\n'))
                value = u'"' + value.replace(u'"', QStringLiteral("\"\"")) + u'"';
        } else {
            for (QChar &c : value) {
                const char16_t u = c.unicode();
                if (u == u'\r' || u == u'\n')
                    c = u' ';
                else if (inRow && u == u'"')
                    c = QChar(kFullWidthQuote);
                else if (inRow && u == u';')
                    c = QChar(kFullWidthSemicolon);
                else if (inRow && u == u',' && m_commaUnsafe)
                    c = QChar(kFullWidthComma);
                if (c.unicode() != u)
                    altered = true;
            }
        }
        const QByteArray bytes = m_encoder->encode(value);
        std::memcpy(room(bytes.size()), bytes.constData(), size_t(bytes.size()));
        m_used += bytes.size();
        // The encoder writes "?" for what the code page cannot hold. Its error stays set whatever
        // resetState() does, so a new encoder takes over after one: made in place, as one assigned over
        // the old one reports no error any more (its converter still reports to the one it was made as).
        if (m_encoder->hasError()) {
            altered = true;
            m_encoder.emplace(ansiCodePage().toLatin1().constData());
        }
        if (altered)
            ++m_altered;
    }

    const std::function<void(const QByteArray &)> &m_sink;
    std::optional<QStringEncoder> m_encoder;
    QByteArray m_piece;  // the bytes before m_used are the piece; the rest is room
    qsizetype m_used = 0;
    bool m_csv;
    QChar m_separator;
    bool m_commaUnsafe;
    qint64 m_altered = 0;
};

ExportSummary writeText(const Dataset &dataset, const ExportOptions &options, const RowWalk &rows,
                        const std::function<void(const QByteArray &)> &sink, const ProgressCallback &progress)
{
    TextWriter writer(sink, options);
    const qint64 total = rows.count();
    ExportSummary summary;
    if (wholeRows(options.mode)) {
        const QList<Column> columns = rowColumns(dataset, options);
        if (options.format == ExportFormat::Csv) {
            for (const Column &column : columns)
                writer.rowValue(column.name);
            writer.endLine();
        }
        for (int row = 0; row < total; ++row) {
            for (const Column &column : columns) {
                if (column.field >= 0)
                    writer.rowValue(rows.value(row, column.field));
                else
                    writer.rowValue(QString());
            }
            writer.endLine();
            reportProgress(progress, row + 1, total);
        }
    } else {
        const int field = singleField(dataset, options);
        if (options.mode == ExportMode::Field && options.format == ExportFormat::Csv) {
            writer.lineValue(dataset.fields()[field].name);
            writer.endLine();
        }
        for (int row = 0; row < total; ++row) {
            writer.lineValue(options.prefix + fieldValueText(rows.value(row, field)) + options.suffix);
            writer.endLine();
            reportProgress(progress, row + 1, total);
        }
    }
    writer.finish();
    reportProgress(progress, total, total, true);
    summary.rows = total;
    summary.alteredValues = writer.alteredValues();
    return summary;
}

// One value into its cell by its kind: numbers as numbers, logicals as logicals, the rest as text;
// null stays an empty cell.
void writeCell(XlsxSheetWriter &sheet, qint64 row, int column, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Bool:
        sheet.writeBoolean(row, column, value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        if (std::fabs(number) <= kLargestExactInteger)
            sheet.writeNumber(row, column, number);
        else
            sheet.writeText(row, column, value.toString());
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            sheet.writeNumber(row, column, number);
        else
            sheet.writeText(row, column, numberText(number));
        return;
    }
    case QMetaType::QString:
        sheet.writeText(row, column, value.toString());
        return;
    default:
        sheet.writeText(row, column, fieldValueText(value));
        return;
    }
}

// The workbook is made at `path`; `target`, when given, is the file that `path` stands in for.
ExportSummary writeExcel(const Dataset &dataset, const ExportOptions &options, const RowWalk &rows,
                         const QString &path, const ProgressCallback &progress, const QString &target = {})
{
    XlsxSheetWriter sheet(path, exportBaseName(options.table), target);
    const qint64 total = rows.count();
    qint64 sheetRow = 0;
    if (wholeRows(options.mode)) {
        const QList<Column> columns = rowColumns(dataset, options);
        for (int c = 0; c < columns.size(); ++c)
            sheet.writeText(0, c, columns[c].name);
        sheetRow = 1;
        for (int row = 0; row < total; ++row, ++sheetRow) {
            for (int c = 0; c < columns.size(); ++c) {
                if (columns[c].field >= 0)
                    writeCell(sheet, sheetRow, c, rows.value(row, columns[c].field));
            }
            reportProgress(progress, row + 1, total);
        }
    } else {
        const int field = singleField(dataset, options);
        if (options.mode == ExportMode::Field)
            sheet.writeText(sheetRow++, 0, dataset.fields()[field].name);
        const bool wrapped = !options.prefix.isEmpty() || !options.suffix.isEmpty();
        for (int row = 0; row < total; ++row, ++sheetRow) {
            const QVariant value = rows.value(row, field);
            if (wrapped)
                sheet.writeText(sheetRow, 0, options.prefix + fieldValueText(value) + options.suffix);
            else
                writeCell(sheet, sheetRow, 0, value);
            reportProgress(progress, row + 1, total);
        }
    }
    sheet.finish();
    reportProgress(progress, total, total, true);
    ExportSummary summary;
    summary.rows = total;
    summary.alteredValues = sheet.alteredCells();
    return summary;
}

// A step of writing the export's file: its failure is said as "导出失败，原导出的文件可能被其他软件独占打开，
// 请关闭其他软件再导出" with the real reason after it.
void writingTarget(const std::function<void()> &step)
{
    try {
        step();
    } catch (const RunCancelled &) {
        throw;
    } catch (const Error &e) {
        throw Error(QStringLiteral("导出失败，原导出的文件可能被其他软件独占打开，请关闭其他软件再导出\r\n") + e.text());
    }
}

} // namespace

QString exportBaseName(int table)
{
    if (table < 0 || table > 2)
        throw Error(QStringLiteral("没有第 %1 个数据表").arg(table));
    return kBaseNames[table];
}

QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral(".csv");
    case ExportFormat::Excel:
        return QStringLiteral(".xlsx");
    case ExportFormat::Txt:
        break;
    }
    return QStringLiteral(".txt");
}

QString exportFileName(const ExportOptions &options)
{
    QString middle;
    if (options.mode == ExportMode::Field)
        middle = options.field + QStringLiteral("字段");
    else if (options.mode == ExportMode::Names)
        middle = QStringLiteral("名字");
    // The field's name becomes part of a file name: nothing in it may lead out of the folder.
    for (QChar &c : middle) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c.unicode() < 0x20)
            c = u'_';
    }
    return exportBaseName(options.table) + middle + exportExtension(options.format);
}

QString defaultExportFolder()
{
    const QString own = QCoreApplication::applicationDirPath();
    if (!own.isEmpty()) {
        // Trying is the only sure test: permission bits say little on Windows (Program Files).
        QTemporaryFile probe(QDir(own).filePath(QStringLiteral("vellora-probe-XXXXXX")));
        if (probe.open())
            return QDir(own).absolutePath();
    }
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(user);
    return QDir(user).absolutePath();
}

void checkExport(const Dataset &dataset, const ExportOptions &options)
{
    if (options.mode == ExportMode::Categories)
        throw Error(QStringLiteral("待添加"));
    exportBaseName(options.table);
    if (!dataset.isOpen())
        throw Error(QStringLiteral("没有打开的数据表可以导出"));
    if (options.format == ExportFormat::Txt && options.separator != u';' && options.separator != u',')
        throw Error(QStringLiteral("分隔符只能是“;”或“,”"));
    const RowWalk rows(dataset, options.mode == ExportMode::All);
    if (wholeRows(options.mode))
        rowColumns(dataset, options);
    else
        singleField(dataset, options);
    if (options.format == ExportFormat::Excel)
        checkExcelLimits(dataset, options, rows);
}

ExportSummary writeExport(const Dataset &dataset, const ExportOptions &options,
                          const std::function<void(const QByteArray &)> &sink,
                          const ProgressCallback &progress)
{
    checkExport(dataset, options);
    const RowWalk rows(dataset, options.mode == ExportMode::All);
    if (options.format != ExportFormat::Excel)
        return writeText(dataset, options, rows, sink, progress);

    // libxlsxwriter writes files only: the workbook is made in a folder of its own, then handed on.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Error(QStringLiteral("无法创建临时文件夹：%1").arg(folder.errorString()));
    const QString path = folder.filePath(exportFileName(options));
    const ExportSummary summary = writeExcel(dataset, options, rows, path, progress);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取 %1：%2").arg(shown(path), file.errorString()));
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kPieceSize);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("无法读取 %1：%2").arg(shown(path), file.errorString()));
        sink(piece);
    }
    return summary;
}

ExportSummary exportToFile(const Dataset &dataset, const ExportOptions &options, const QString &path,
                           const ProgressCallback &progress, CancelToken *cancel)
{
    checkExport(dataset, options);
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw Error(QStringLiteral("导出失败，导出目录不存在：%1").arg(shown(folder)));
    // A link, also one to a folder, is refused by the writer below, saying it is a link.
    if (target.isDir() && !target.isSymLink())
        throw Error(QStringLiteral("导出失败，%1 是一个文件夹").arg(shown(target.absoluteFilePath())));
    const QString fullPath = target.absoluteFilePath();
    const RowWalk rows(dataset, options.mode == ExportMode::All);

    // Every format goes through one writer: a temporary file beside the target, checked and synced,
    // then renamed over it; anything but a regular file (a link, a pipe, a device) is refused, as what
    // it is. A target that cannot be written is said with the likely cause first, the reason after it.
    checkWriteTarget(fullPath);
    std::optional<FileWriter> file;
    writingTarget([&] { file.emplace(fullPath); });
    // Only the temporary file is written until the commit: a cancel up to there leaves nothing behind.
    const ProgressCallback steps = [&](qint64 done, qint64 total) {
        if (cancel)
            cancel->throwIfCancelled();
        if (progress)
            progress(done, total);
    };
    ExportSummary summary;
    if (options.format == ExportFormat::Excel) {
        summary = writeExcel(dataset, options, rows, file->handOverTemporary(), steps, fullPath);
    } else {
        summary = writeText(
            dataset, options, rows, [&](const QByteArray &piece) { writingTarget([&] { file->write(piece); }); },
            steps);
    }
    if (cancel)
        cancel->beginWriting();
    writingTarget([&] { file->commit(); });
    return summary;
}

QString exportConfirmation(const ExportOptions &options, const QString &path, const ExportSummary &summary)
{
    QString text;
    switch (options.mode) {
    case ExportMode::Field:
        text = QStringLiteral("导出指定字段：") + options.field + QStringLiteral("  成功");
        break;
    case ExportMode::Names:
        text = QStringLiteral("导出%1名字成功").arg(exportBaseName(options.table));
        break;
    default:
        text = QStringLiteral("导出%1表成功").arg(exportBaseName(options.table));
        break;
    }
    text += QStringLiteral("\r\n导出路径：") + shown(QFileInfo(path).absoluteFilePath());
    if (summary.alteredValues > 0) {
        text += QStringLiteral("\r\n注意：有 %1 个值无法原样写入：编码无法表示的字符写成了“?”，"
                               "TXT 中值里的换行写成了空格，引号、分号、逗号写成了全角的“＂”“；”“，”")
                    .arg(summary.alteredValues);
    }
    return text;
}

} // namespace vellora
