// Pasting row texts into a table as new rows: checked whole first, then written as one change.
#include "table/RowPaste.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "journal/ChangeJournal.h"
#include "store/ParadoxTableStore.h"
#include "table/BulkChange.h"
#include "table/ItemRenumbering.h"
#include "table/RowText.h"
#include "text/CodePage.h"
#include "values/DatasetConversion.h"
#include "values/VariantInteger.h"

#include <cmath>
#include <optional>

namespace vellora {

namespace {

constexpr int kParadoxMode = 0;

[[noreturn]] void refuseLine(int line, const QString &reason)
{
    throw Error(QStringLiteral("第 %1 行：%2").arg(line).arg(reason));
}

// A Paradox text field counts bytes of the ANSI code page, and a character the code page lacks cannot
// be stored at all: both are found here, where the line can still be named, not in the write.
void checkParadoxText(int line, const FieldDef &field, const QString &text)
{
    const QByteArray bytes = encodeAnsi(text);
    if (text.contains(QChar(0)) || decodeAnsi(bytes) != text)
        refuseLine(
            line, QStringLiteral("字段“%1”的文字里有 %2 编码无法表示的字符").arg(field.name, ansiCodePage()));
    if (field.size > 0 && bytes.size() > field.size)
        refuseLine(line, QStringLiteral("字段“%1”的文字太长：最多 %2 字节，“%3”有 %4 字节")
                             .arg(field.name)
                             .arg(field.size)
                             .arg(text)
                             .arg(bytes.size()));
}

} // namespace

int newItemNumberField(const Dataset &dataset)
{
    const QList<int> fields = rowTextFields(dataset.fields());
    return fields.isEmpty() ? -1 : fields.first();
}

qint64 nextItemNumber(const Dataset &dataset)
{
    const int field = newItemNumberField(dataset);
    if (field < 0)
        return 0;
    qint64 largest = -1;
    const int count = dataset.unfilteredCount();
    for (int row = 0; row < count; ++row) {
        const QVariant value = dataset.unfilteredValue(row, field);
        if (const std::optional<qint64> whole = heldInteger(value)) {
            largest = qMax(largest, *whole);
            continue;
        }
        bool ok = false;
        const double number = value.isNull() ? 0.0 : value.toDouble(&ok);
        if (ok && std::isfinite(number))
            largest = qMax(largest, qint64(std::floor(number)));
    }
    return largest + 1;
}

bool pasteRenumbersItems(const PasteTarget &target, PastePlace place)
{
    return target.itemTable && target.connectionMode == kParadoxMode && place == PastePlace::BeforeCurrent;
}

int pasteRenumberCount(Dataset &dataset, int rows, PastePlace place, const PasteTarget &target)
{
    if (!pasteRenumbersItems(target, place) || rows <= 0)
        return 0;
    const int field = dataset.requireField(kItemNumberField);
    const WholeTableView whole(dataset);
    const int count = dataset.recordCount();
    if (dataset.currentRow() < 0)
        return 0; // an empty table: the rows are its first, at the end
    const int at = dataset.currentRow();
    int changed = 0;
    for (int row = 0; row < count; ++row) {
        if (!holdsItemNumber(dataset, row, field, row < at ? row : row + rows))
            ++changed;
    }
    return changed;
}

RowColumns checkRowTexts(const Dataset &dataset, const QString &text, const PasteTarget &target)
{
    const FieldList &fields = dataset.fields();
    const QList<int> textFields = rowTextFields(fields);
    const bool paradox = dynamic_cast<const ParadoxTableStore *>(unjournaled(dataset.store())) != nullptr;
    const bool numbered = target.itemTable && !textFields.isEmpty();
    const qint64 firstNumber = numbered ? nextItemNumber(dataset) : 0;
    std::vector<FieldConversion> conversions(fields.cbegin(), fields.cend());
    std::vector<int> otherFields; // the fields a row text has no value for: the row key
    for (int field = 0; field < fields.size(); ++field) {
        if (!textFields.contains(field))
            otherFields.push_back(field);
    }
    RowColumns rows(fields);
    readRowTexts(text, [&](int line, const std::vector<QStringView> &values) {
        const qsizetype count = qsizetype(values.size());
        if (count < textFields.size()) {
            refuseLine(line, QStringLiteral("只有 %1 个值，表“%2”有 %3 个字段，字段“%4”没有值")
                                 .arg(count)
                                 .arg(dataset.tableName())
                                 .arg(textFields.size())
                                 .arg(fields[textFields[count]].name));
        }
        if (count > textFields.size()) {
            refuseLine(line,
                       QStringLiteral("有 %1 个值，表“%2”只有 %3 个字段，最后一个字段“%4”之后还有值“%5”")
                           .arg(count)
                           .arg(dataset.tableName())
                           .arg(textFields.size())
                           .arg(textFields.isEmpty() ? QString() : fields[textFields.last()].name)
                           .arg(values[size_t(textFields.size())]));
        }
        // Each column takes one value of the line; a line that does not fit throws before its row counts.
        for (int i = 0; i < textFields.size(); ++i) {
            const int field = textFields[i];
            const FieldConversion &conversion = conversions[size_t(field)];
            if (numbered && i == 0) {
                rows.append(field,
                            conversion.fromVariant(QVariant(qlonglong(firstNumber + rows.rowCount()))));
                continue;
            }
            QVariant value;
            try {
                if (conversion.isInteger()) {
                    // Most cells: whole numbers, put in without a QVariant.
                    rows.appendIntegerText(field, conversion, values[size_t(i)]);
                    continue;
                }
                value = conversion.fromText(values[size_t(i)]);
            } catch (const Error &e) {
                refuseLine(line, e.text());
            }
            const FieldDef &def = fields[field];
            if (paradox && (def.type == FieldType::String || def.type == FieldType::Memo))
                checkParadoxText(line, def, *static_cast<const QString *>(value.constData()));
            rows.append(field, value);
        }
        for (int field : otherFields)
            rows.appendNull(field);
        rows.endRow();
    });
    return rows;
}

namespace {

// Adds checked new rows (every field, by column) before the current row or at the end, renumbering the
// Paradox item table when they stand before other rows; see pasteRows. The caller has begun the bulk
// change and holds the whole table in the view.
PasteResult placeNewRows(Dataset &dataset, RowColumns rows, PastePlace place, const PasteTarget &target,
                         const ProgressCallback &progress)
{
    const int countBefore = dataset.recordCount();
    // A line without a value gives no row, as an insert nobody typed into gives none.
    dataset.prepareNewRows(rows);
    PasteResult result;
    if (rows.rowCount() == 0)
        return result;

    const int startRow = dataset.currentRow();
    const bool before = place == PastePlace::BeforeCurrent && startRow >= 0;
    const int at = before ? startRow : countBefore; // where the first new row will stand
    const int count = rows.rowCount();

    const Dataset::BatchGuard batch(dataset);
    {
        const Dataset::DeferredWrites deferred(dataset);
        if (before && pasteRenumbersItems(target, place)) {
            // The numbering after the paste is known before it: every row of the table numbered by its
            // place once the new rows stand among them, written in the same change as the rows.
            const int field = dataset.requireField(kItemNumberField);
            const FieldDef &def = dataset.fields()[field];
            if (def.isRowKey)
                throw Error(QStringLiteral("字段“%1”是行标识，不能重新编号").arg(def.name));
            fieldValueFromVariant(def, QVariant(qlonglong(countBefore + count - 1))); // the largest fits, or Error
            QList<QPair<int, QVariant>> numbers;
            for (int row = 0; row < countBefore; ++row) {
                const int number = row < at ? row : row + count;
                if (!holdsItemNumber(dataset, row, field, number))
                    numbers.append({row, QVariant(qlonglong(number))});
            }
            for (int i = 0; i < count; ++i) {
                if (!holdsItemNumber(rows.value(i, field), at + i)) {
                    rows.set(i, field, fieldValueFromVariant(def, QVariant(qlonglong(at + i))));
                    ++result.renumbered;
                }
            }
            result.renumbered += int(numbers.size());
            if (!numbers.isEmpty())
                dataset.setValues(field, numbers);
        }
        if (progress)
            progress(count, count); // every row made and checked; the write follows
        dataset.addRows(std::move(rows), before ? at : -1);
    }
    result.added = dataset.recordCount() - countBefore;
    if (before)
        dataset.setCurrentRow(startRow);
    else
        dataset.last();
    return result;
}

} // namespace

PasteResult pasteRows(Dataset &dataset, const QString &text, PastePlace place, const PasteTarget &target,
                      const ProgressCallback &progress)
{
    beginBulkChange(dataset);
    const WholeTableView whole(dataset);
    return placeNewRows(dataset, checkRowTexts(dataset, text, target), place, target, progress);
}

PasteResult insertBlankItem(Dataset &dataset, const PasteTarget &target, const ProgressCallback &progress)
{
    beginBulkChange(dataset);
    const WholeTableView whole(dataset);
    const int numberField = newItemNumberField(dataset);
    if (numberField < 0)
        throw Error(QStringLiteral("表“%1”没有物品编号字段").arg(dataset.tableName()));
    const FieldList &fields = dataset.fields();
    RowColumns rows(fields);
    for (int field = 0; field < fields.size(); ++field) {
        if (field == numberField)
            rows.append(field,
                        fieldValueFromVariant(fields[field], QVariant(qlonglong(nextItemNumber(dataset)))));
        else
            rows.appendNull(field);
    }
    rows.endRow();
    return placeNewRows(dataset, std::move(rows), PastePlace::BeforeCurrent, target, progress);
}

} // namespace vellora
