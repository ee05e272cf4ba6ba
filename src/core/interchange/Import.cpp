// Importing delimited text into a table: splitting lines, the field-name line, new rows and rows replaced
// by their item number, checked whole first and written as one change, with a log of what was not taken.
#include "interchange/Import.h"

#include "backup/Backup.h"
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "journal/ChangeJournal.h"
#include "store/ParadoxTableStore.h"
#include "table/BulkChange.h"
#include "table/RowText.h"
#include "text/CodePage.h"
#include "text/FileWrite.h"
#include "text/TextFile.h"
#include "values/DatasetConversion.h"

#include <algorithm>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vellora {

namespace {

constexpr QChar kQuote = u'"';

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

QStringView trimmedBlankView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString trimmedBlanks(QStringView text)
{
    return trimmedBlankView(text).toString();
}

// A line's values as views: into the line itself, or into `rebuilt` for a quoted value whose quotes were
// taken out. Kept from line to line, so that a large import makes no list and no string per value.
struct LineValues
{
    std::vector<QStringView> views;
    std::vector<QString> rebuilt; // a moved QString keeps its characters where they are

    qsizetype size() const { return qsizetype(views.size()); }
    QStringView operator[](qsizetype i) const { return views[size_t(i)]; }
    QString value(qsizetype i) const { return i >= 0 && i < size() ? views[size_t(i)].toString() : QString(); }
};

// See splitImportLine.
void splitLine(QStringView line, QChar delimiter, LineValues &values)
{
    values.views.clear();
    values.rebuilt.clear();
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(line[i]))
        ++i;
    if (i == n)
        return;
    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i < n && line[i] == kQuote) {
            QString value;
            ++i;
            while (i < n) {
                if (line[i] == kQuote) {
                    if (i + 1 < n && line[i + 1] == kQuote) {
                        value += kQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += line[i++];
            }
            // Text between the closing quote and the delimiter belongs to the value as well.
            qsizetype end = line.indexOf(delimiter, i);
            if (end < 0)
                end = n;
            value += trimmedBlankView(line.mid(i, end - i));
            i = end;
            values.rebuilt.push_back(std::move(value));
            values.views.push_back(values.rebuilt.back());
        } else {
            // Most values are a few characters: a plain scan beats a search call per value.
            const QChar *chars = line.data();
            qsizetype end = i;
            while (end < n && chars[end] != delimiter)
                ++end;
            qsizetype last = end;
            while (last > i && isBlank(chars[last - 1]))
                --last;
            values.views.push_back(line.mid(i, last - i));
            i = end;
        }
        if (i >= n)
            break;
        ++i; // the delimiter; one at the very end gives a last empty value
    }
}

bool isFieldNameLine(const std::vector<QStringView> &values, const FieldList &fields)
{
    bool anyName = false;
    for (QStringView value : values) {
        if (value.isEmpty())
            continue;
        if (std::none_of(fields.cbegin(), fields.cend(), [&](const FieldDef &field) {
                return field.name.size() == value.size() && field.name.compare(value, Qt::CaseInsensitive) == 0;
            }))
            return false;
        anyName = true;
    }
    return anyName;
}

bool isTextField(const FieldDef &field)
{
    return field.type == FieldType::String || field.type == FieldType::Memo;
}

std::optional<qint64> wholeNumber(QStringView text)
{
    bool ok = false;
    const qint64 number = trimmedBlankView(text).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QString lineTag(int index)
{
    return QStringLiteral("第 %1 行：").arg(index + 1);
}

class ImportRun
{
public:
    ImportRun(const Dataset &dataset, const ImportOptions &options)
        : m_dataset(dataset), m_options(options), m_fields(dataset.fields()),
          m_conversions(m_fields.cbegin(), m_fields.cend()), m_textFields(dataFields(dataset)),
          m_paradox(dynamic_cast<const ParadoxTableStore *>(unjournaled(dataset.store())) != nullptr),
          m_replace(options.mode == ImportMode::Replace && options.table == 0)
    {
        m_valueOfField.assign(size_t(m_fields.size()), -1);
        for (int i = 0; i < m_textFields.size(); ++i)
            m_valueOfField[size_t(m_textFields[i])] = i;
        if (options.table == 0 && !m_textFields.isEmpty()) {
            m_numberField = m_textFields.first();
            if (!options.clearFirst)
                indexNumbers();
        }
    }

    // The first line (0-based) holding a double quote where it stops the run (the item table); -1 for none.
    int stopLine(const QStringList &lines) const;
    // Reads the lines before `end` into the plan's rows and replacements: see importLines.
    void read(const QStringList &lines, int end, const ProgressCallback &progress, const CancelToken *cancel,
              ImportPlan &plan);

private:
    void indexNumbers();
    QString nameOf(const LineValues &values) const { return values.value(m_options.table == 1 ? 0 : 1); }
    // The value of `text` for `field`, or nothing (logged) when the field refuses it.
    std::optional<QVariant> convert(int line, const LineValues &values, int field, QStringView text,
                                    bool zeroFill, ImportResult &result) const;
    void logRefusal(int line, const LineValues &values, int field, QStringView text, ImportResult &result) const;
    void addRow(int line, const LineValues &values, ImportPlan &plan);
    // The line's values for the row at `row`: every field but the item number and the keys.
    void replaceRow(int line, const LineValues &values, int row, ImportPlan &plan);

    const Dataset &m_dataset;
    ImportOptions m_options;
    const FieldList m_fields; // const: the conversions hold its fields, which a detach would move
    std::vector<FieldConversion> m_conversions; // one per field of m_fields
    QList<int> m_textFields;          // the fields the line's values go to, in table order
    std::vector<int> m_valueOfField;  // by field: its value's place in the line, or -1
    bool m_paradox = false;
    bool m_replace = false;
    int m_numberField = -1;        // the item number field of the item table
    qint64 m_nextNumber = 0;       // the number the next new item gets
    // Item number -> row of the table, or -(i + 1) for the run's new row i.
    QHash<qint64, int> m_byNumber;
};

void ImportRun::indexNumbers()
{
    qint64 largest = -1;
    const int count = m_dataset.unfilteredCount();
    if (m_replace)
        m_byNumber.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QVariant value = m_dataset.unfilteredValue(row, m_numberField);
        if (!value.isValid())
            continue;
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok)
            continue;
        largest = qMax(largest, number);
        if (m_replace && !m_byNumber.contains(number))
            m_byNumber.insert(number, row);
    }
    m_nextNumber = largest + 1;
}

std::optional<QVariant> ImportRun::convert(int line, const LineValues &values, int field, QStringView text,
                                           bool zeroFill, ImportResult &result) const
{
    const FieldDef &def = m_fields[field];
    if (zeroFill && text.isEmpty() && !isTextField(def))
        text = u"0";
    try {
        QVariant value = text.isEmpty() ? QVariant() : m_conversions[size_t(field)].fromText(text);
        // A Paradox text field counts bytes of the ANSI code page and cannot hold a character the code
        // page lacks: refused here, where the line can be named, not by the write of the whole change.
        if (m_paradox && isTextField(def) && !text.isEmpty()) {
            const QString &held = *static_cast<const QString *>(value.constData());
            const QByteArray bytes = encodeAnsi(held);
            if (decodeAnsi(bytes) != held || (def.size > 0 && bytes.size() > def.size))
                throw Error(held);
        }
        return value;
    } catch (const Error &) {
        logRefusal(line, values, field, text, result);
        return std::nullopt;
    }
}

void ImportRun::logRefusal(int line, const LineValues &values, int field, QStringView text,
                           ImportResult &result) const
{
    static const QString kinds[] = {QStringLiteral("物品名称："), QStringLiteral("怪物名称："),
                                    QStringLiteral("技能名称：")};
    result.log.append(lineTag(line) + kinds[qBound(0, m_options.table, 2)] + nameOf(values) +
                      QStringLiteral("  字段名称:") + m_fields[field].name + QStringLiteral("  失败内容：") +
                      text.toString());
}

void ImportRun::addRow(int line, const LineValues &values, ImportPlan &plan)
{
    RowColumns &rows = plan.newRows;
    const int row = rows.rowCount();
    const int count = int(qMin(values.size(), m_textFields.size()));
    // Field by field in table order, the order of the line's values too: each column takes one value.
    for (int field = 0; field < int(m_fields.size()); ++field) {
        if (field == m_numberField) {
            const qint64 number = m_nextNumber++;
            // Converted as every cell is (the plan's rows go in as converted): an Error when it does not fit.
            rows.append(field, m_conversions[size_t(field)].fromVariant(QVariant(qlonglong(number))));
            if (m_replace) // only a replacing run looks numbers up
                m_byNumber.insert(number, -row - 1);
            continue;
        }
        const int i = m_valueOfField[size_t(field)];
        if (i < 0 || i >= count) {
            rows.appendNull(field);
            continue;
        }
        const FieldConversion &conversion = m_conversions[size_t(field)];
        if (conversion.isInteger()) {
            // Most cells: whole numbers, put in without a QVariant. A blank cell stays null, or 0.
            const QStringView text = m_options.zeroFill && values[i].isEmpty() ? QStringView(u"0") : values[i];
            try {
                rows.appendIntegerText(field, conversion, text);
            } catch (const Error &) {
                logRefusal(line, values, field, text, plan.result);
                rows.appendNull(field);
            }
            continue;
        }
        const std::optional<QVariant> value =
            convert(line, values, field, values[i], m_options.zeroFill, plan.result);
        if (value)
            rows.append(field, *value);
        else
            rows.appendNull(field);
    }
    rows.endRow();
    ++plan.result.imported;
}

void ImportRun::replaceRow(int line, const LineValues &values, int row, ImportPlan &plan)
{
    // A row of this run is still only among the new rows; a row of the table is replaced when the plan
    // goes into the dataset.
    const int newRow = row < 0 ? -row - 1 : -1;
    ImportPlan::Replacement replacement{row, {}};
    const int count = qMin(values.size(), m_textFields.size());
    for (int i = 1; i < count; ++i) {
        const int field = m_textFields[i];
        if (field == m_numberField || m_fields[field].isRowKey || m_fields[field].isKeyAlias)
            continue;
        const std::optional<QVariant> value = convert(line, values, field, values[i], false, plan.result);
        if (!value)
            continue;
        if (newRow >= 0)
            plan.newRows.set(newRow, field, *value);
        else
            replacement.values.append({field, *value});
    }
    if (newRow < 0)
        plan.replacements.append(std::move(replacement));
}

int ImportRun::stopLine(const QStringList &lines) const
{
    if (m_options.table != 0)
        return -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(kQuote) && !trimmedBlanks(lines[i]).isEmpty())
            return i;
    }
    return -1;
}

void ImportRun::read(const QStringList &lines, int end, const ProgressCallback &progress,
                     const CancelToken *cancel, ImportPlan &plan)
{
    ImportResult &result = plan.result;
    const bool items = m_options.table == 0;
    plan.emptyFirst = m_options.clearFirst && m_dataset.unfilteredCount() > 0;
    QChar delimiter = u',';
    QSet<int> replacedRows; // rows that were there before the run, replaced (each counted once)
    // Rows are added after the last one: the rows before this count were there before the run.
    const int existingRows = plan.emptyFirst ? 0 : m_dataset.unfilteredCount();
    plan.newRows = RowColumns(m_fields);
    plan.newRows.reserve(end);
    LineValues values;
    for (int i = 0; i < end; ++i) {
        if (i % 512 == 0) {
            if (progress)
                progress(i, lines.size());
            if (cancel)
                cancel->throwIfCancelled();
        }
        QString line = lines[i];
        if (trimmedBlankView(line).isEmpty())
            continue;
        if (items) {
            if (line.contains(u';'))
                delimiter = u';';
        } else {
            line.replace(u';', u',');
        }
        splitLine(line, delimiter, values);
        if (isFieldNameLine(values.views, m_fields)) {
            ++result.skipped;
            continue;
        }
        const auto skip = [&](const QString &why) {
            ++result.skipped;
            result.unapplied.append(i);
            result.log.append(lineTag(i) + why + lines[i]);
        };
        // Bytes the file's encoding could not decode stand as U+FFFD: such a line is never stored.
        if (line.contains(QChar::ReplacementCharacter)) {
            skip(QStringLiteral("含有无法识别的字节（文件的编码与内容不符），未导入："));
            continue;
        }
        // A monster or skill line of empty values gives no row; it is not counted as one.
        if (!items && std::all_of(values.views.begin(), values.views.end(),
                                  [](QStringView value) { return value.isEmpty(); })) {
            skip(QStringLiteral("所有值都为空，未导入："));
            continue;
        }
        if (m_replace) {
            const std::optional<qint64> number = wholeNumber(values.size() > 0 ? values[0] : QStringView());
            if (!number) {
                skip(QStringLiteral("编号“%1”不是数字，未替换：").arg(values.value(0)));
                continue;
            }
            const auto found = m_byNumber.constFind(*number);
            if (found == m_byNumber.constEnd()) {
                addRow(i, values, plan);
            } else {
                replaceRow(i, values, *found, plan);
                if (*found >= 0 && *found < existingRows && !replacedRows.contains(*found)) {
                    replacedRows.insert(*found);
                    ++result.replaced;
                }
            }
            continue;
        }
        if (values.size() < 2) {
            skip(QStringLiteral("只有一个值（分隔符为“%1”），未导入：").arg(delimiter));
            continue;
        }
        if (m_options.table == 2 && !wholeNumber(values[0])) {
            skip(QStringLiteral("导入错误："));
            continue;
        }
        addRow(i, values, plan);
    }
    if (progress)
        progress(end, lines.size());
}

} // namespace

QStringList splitImportLine(QStringView line, QChar delimiter)
{
    LineValues values;
    splitLine(line, delimiter, values);
    QStringList texts;
    texts.reserve(values.size());
    for (QStringView value : values.views)
        texts.append(value.toString());
    return texts;
}

bool isFieldNameLine(const QStringList &values, const FieldList &fields)
{
    return isFieldNameLine(std::vector<QStringView>(values.cbegin(), values.cend()), fields);
}

QString importQuoteMessage(ImportMode mode)
{
    if (mode == ImportMode::Replace)
        return QStringLiteral("导入失败,如果数据复制于Excel或WPS，请自行处理【\"】和制表符后再导入");
    return QStringLiteral("导入失败,如果数据复制于Excel或WPS，请自行处理 \" 和制表符后再导入");
}

ImportPlan planImport(const Dataset &dataset, const QStringList &lines, const ImportOptions &options,
                      const ProgressCallback &progress, const CancelToken *cancel)
{
    ImportPlan plan;
    ImportResult &result = plan.result;
    // Rows are looked up and numbered over the whole table, whatever the filter and the search show.
    ImportRun run(dataset, options);
    const int stop = run.stopLine(lines);
    if (stop >= 0) {
        result.stopLine = stop;
        result.stopMessage = importQuoteMessage(options.mode == ImportMode::Replace ? ImportMode::Replace
                                                                                    : ImportMode::Insert);
        if (options.clearFirst) {
            // Emptying the table and then stopping would leave it half filled: nothing is written.
            for (int i = 0; i < lines.size(); ++i) {
                if (!trimmedBlanks(lines[i]).isEmpty())
                    result.unapplied.append(i);
            }
            result.log.append(lineTag(stop) + QStringLiteral("含有双引号，导入在此行停止，数据表未改动：") +
                              lines[stop]);
            plan.writesNothing = true;
            return plan;
        }
    }
    run.read(lines, stop >= 0 ? stop : int(lines.size()), progress, cancel, plan);
    // Converted and checked here, where the run may be on another thread, not when they go in.
    dataset.prepareNewRows(plan.newRows);
    if (stop >= 0) {
        result.log.append(lineTag(stop) + QStringLiteral("含有双引号，导入在此行停止：") + lines[stop]);
        for (int rest = stop; rest < lines.size(); ++rest) {
            if (!trimmedBlanks(lines[rest]).isEmpty())
                result.unapplied.append(rest);
        }
    }
    if (progress)
        progress(lines.size(), lines.size());
    return plan;
}

ImportResult applyImportPlan(Dataset &dataset, ImportPlan plan)
{
    if (plan.writesNothing)
        return plan.result;
    const QString filterText = dataset.filterText();
    const bool filtered = dataset.isFiltered();
    const bool searching = dataset.isSearching();
    const QString searchText = dataset.searchText();
    const QList<int> searchFields = dataset.searchFields();
    const Dataset::BatchGuard batch(dataset);
    // The plan names rows by their place in the whole table, whatever the filter and the search show.
    if (searching)
        dataset.clearSearch();
    if (filtered)
        dataset.setFiltered(false);
    const auto restore = qScopeGuard([&] {
        if (filtered)
            dataset.setFilter(filterText, true);
        if (searching)
            dataset.setSearch(searchText, searchFields);
    });
    try {
        const Dataset::DeferredWrites deferred(dataset);
        if (plan.emptyFirst) {
            QList<int> all(dataset.recordCount());
            for (int row = 0; row < all.size(); ++row)
                all[row] = row;
            dataset.deleteRows(all);
        }
        for (const ImportPlan::Replacement &replacement : std::as_const(plan.replacements)) {
            dataset.setCurrentRow(replacement.row);
            for (const auto &[field, value] : replacement.values)
                dataset.setValue(field, value);
            dataset.post();
        }
        // The new rows, the replaced ones and the emptying go to the store as one change.
        dataset.addRows(std::move(plan.newRows));
    } catch (const Error &e) {
        // Nothing of the run is written: take it out of the dataset too, so that no later save writes it.
        if (dataset.state() == Dataset::State::Edit || dataset.state() == Dataset::State::Insert)
            dataset.cancel();
        QString text = e.text();
        try {
            dataset.cancelUpdates();
        } catch (const Error &again) {
            text += QStringLiteral("\r\n") + again.text();
        }
        throw Error(text);
    }
    return plan.result;
}

ImportResult importLines(Dataset &dataset, const QStringList &lines, const ImportOptions &options,
                         const ProgressCallback &progress)
{
    beginBulkChange(dataset);
    return applyImportPlan(dataset, planImport(dataset, lines, options, progress));
}

QStringList importTextLines(const QString &text)
{
    return textLines(text);
}

namespace {

// Whether bytes that are not valid UTF-8 are still UTF-8 text with a few bad bytes (a file cut or
// mended by hand): nearly all of their non-ASCII sequences are valid UTF-8, or all but one or two
// stretches of bad bytes in a file whose Chinese is valid three-byte UTF-8, however short the file.
// GBK text is not: most of its character pairs break UTF-8's rules, and two of them forming valid
// three-byte sequences with no more than two bad stretches around them is all but unheard of.
bool mostlyUtf8(const QByteArray &bytes)
{
    qsizetype valid = 0;
    qsizetype validWide = 0; // three- and four-byte sequences: CJK text
    qsizetype invalid = 0;
    qsizetype badStretches = 0;
    bool inBad = false;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            inBad = false;
            ++i;
            continue;
        }
        int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k)
            ok = (byte(i + k) & 0xC0) == 0x80;
        if (ok) {
            ++valid;
            validWide += length >= 3 ? 1 : 0;
            inBad = false;
            i += length;
        } else {
            ++invalid;
            badStretches += inBad ? 0 : 1;
            inBad = true;
            ++i;
        }
    }
    if (badStretches <= 2 && validWide >= 2 && validWide >= 2 * badStretches)
        return true;
    return valid > 0 && valid >= 8 * invalid;
}

} // namespace

QString decodeImportBytes(const QByteArray &bytes)
{
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!marked && bytes.contains('\0')) {
        // NUL bytes are no text of the code page: UTF-16 saved without its mark, when they stand in
        // every second place.
        qsizetype even = 0;
        qsizetype odd = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0')
                ++((i % 2) ? odd : even);
        }
        const qsizetype units = bytes.size() / 2;
        if (bytes.size() % 2 == 0 && odd * 2 >= units && even == 0)
            return decodeText(QByteArray("\xFF\xFE") + bytes).text;
        if (bytes.size() % 2 == 0 && even * 2 >= units && odd == 0)
            return decodeText(QByteArray("\xFE\xFF") + bytes).text;
        throw Error(QStringLiteral("文件含有空字节，不是可导入的文本文件（UTF-16 文本请带字节顺序标记保存），未导入"));
    }
    // A UTF-8 file with a stray byte is read as UTF-8: its bad bytes become U+FFFD, and the lines that
    // hold one are refused with a message instead of being stored as garbled GBK.
    if (!marked && QString::fromUtf8(bytes).toUtf8() != bytes && mostlyUtf8(bytes))
        return textLines(QString::fromUtf8(bytes)).join(u'\n');
    return decodeText(bytes).text;
}

QString readImportFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(
            QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return decodeImportBytes(bytes);
}

QStringList importLogHeader(const QString &gameName, const QString &dbName, const QDateTime &moment)
{
    return {QStringLiteral("导入版本名称：") + gameName + QStringLiteral("     数据库名：") + dbName,
            QStringLiteral("导入时间：") + backupTimestamp(moment)};
}

namespace {

// A folder the program can write into: made when missing and tried with a file.
bool writableFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe-XXXXXX")));
    return probe.open();
}

} // namespace

QString importLogFolder(ImportMode mode, int table, const QString &baseFolder)
{
    static const QString kTables[] = {QStringLiteral("物品"), QStringLiteral("怪物"), QStringLiteral("技能")};
    const QString sub = QStringLiteral("错误日志/") +
                        (mode == ImportMode::Replace ? QStringLiteral("替换/") : QStringLiteral("导入/")) +
                        kTables[qBound(0, table, 2)];
    if (!baseFolder.isEmpty())
        return QDir(baseFolder).filePath(sub);
    const QString own = QDir(QCoreApplication::applicationDirPath()).filePath(sub);
    if (writableFolder(own))
        return own;
    // Under Program Files, or installed on Linux, the program's folder is not the user's to write.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(sub);
}

QString writeImportLog(const QString &folder, const QDateTime &moment, const QStringList &lines)
{
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const QString path = QDir(folder).absoluteFilePath(backupTimestamp(moment) + QStringLiteral(".txt"));
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray bytes = encodeAnsi(text);
    if (decodeAnsi(bytes) != text)
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    writeFileAtomic(path, bytes);
    return QDir::toNativeSeparators(path);
}

} // namespace vellora
