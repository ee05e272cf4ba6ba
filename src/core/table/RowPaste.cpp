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

bool pasteRenumbersItems(const PasteTarget &target)
{
    return target.itemTable && target.connectionMode == kParadoxMode;
}

int pasteRenumberCount(Dataset &dataset, int rows, PastePlace place, const PasteTarget &target)
{
    if (!pasteRenumbersItems(target) || rows <= 0)
        return 0;
    const int field = dataset.requireField(kItemNumberField);
    const WholeTableView whole(dataset);
    const int count = dataset.recordCount();
    const int at = place == PastePlace::Append ? count : qMax(0, dataset.currentRow());
    int changed = 0;
    for (int row = 0; row < count; ++row) {
        if (!holdsItemNumber(dataset, row, field, row < at ? row : row + rows))
            ++changed;
    }
    return changed;
}

RowColumns checkRowTexts(const Dataset &dataset, const QString &text, const PasteTarget &target, int rowsBefore)
{
    const FieldList &fields = dataset.fields();
    const QList<int> textFields = rowTextFields(fields);
    const bool paradox = dynamic_cast<const ParadoxTableStore *>(unjournaled(dataset.store())) != nullptr;
    const bool numbered = target.itemTable && target.connectionMode != kParadoxMode && !textFields.isEmpty();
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
                rows.append(field, conversion.fromVariant(QVariant(qlonglong(rowsBefore + rows.rowCount()))));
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

PasteResult pasteRows(Dataset &dataset, const QString &text, PastePlace place, const PasteTarget &target,
                      const ProgressCallback &progress)
{
    beginBulkChange(dataset);
    const WholeTableView whole(dataset);
    const int countBefore = dataset.recordCount();
    RowColumns rows = checkRowTexts(dataset, text, target, countBefore);
    // A line without a value gives no row, as an insert nobody typed into gives none.
    dataset.prepareNewRows(rows);
    PasteResult result;
    if (rows.rowCount() == 0)
        return result;

    const QList<int> textFields = rowTextFields(dataset.fields());
    const bool numbered = target.itemTable && target.connectionMode != kParadoxMode && !textFields.isEmpty();
    const int startRow = dataset.currentRow();
    const bool before = place == PastePlace::BeforeCurrent && startRow >= 0;
    const int at = before ? startRow : countBefore; // where the first pasted row will stand
    const int count = rows.rowCount();
    if (numbered && before) {
        // Rows inserted before the current row are added last to first, each numbered by the count of
        // the rows there as it is added: the last line takes the lowest number.
        const FieldDef &def = dataset.fields()[textFields.first()];
        for (int i = 0; i < count; ++i)
            rows.set(i, textFields.first(), fieldValueFromVariant(def, QVariant(qlonglong(countBefore + count - 1 - i))));
    }

    const Dataset::BatchGuard batch(dataset);
    {
        const Dataset::DeferredWrites deferred(dataset);
        if (pasteRenumbersItems(target)) {
            // The numbering after the paste is known before it: every row of the table numbered by its
            // place once the pasted rows stand among them, written in the same change as the rows.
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

} // namespace vellora
