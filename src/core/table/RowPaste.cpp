// Pasting row texts into a table as new rows: checked whole first, then written as one change.
#include "table/RowPaste.h"

#include "common/Error.h"
#include "data/Dataset.h"
#include "data/DatasetConversion.h"
#include "data/ParadoxTableStore.h"
#include "table/BulkChange.h"
#include "table/ItemRenumbering.h"
#include "table/RowText.h"
#include "text/CodePage.h"
#include "data/ChangeJournal.h"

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

bool holdsNumber(const QVariant &value, qint64 number)
{
    bool ok = false;
    const qint64 held = value.isNull() ? 0 : value.toLongLong(&ok);
    return ok && held == number && value.toDouble() == double(number);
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
        if (!holdsNumber(dataset.value(row, field), row < at ? row : row + rows))
            ++changed;
    }
    return changed;
}

QList<RowValues> checkRowTexts(const Dataset &dataset, const QString &text, const PasteTarget &target,
                               int rowsBefore)
{
    const FieldList &fields = dataset.fields();
    const QList<int> textFields = rowTextFields(fields);
    const bool paradox = dynamic_cast<const ParadoxTableStore *>(unjournaled(dataset.store())) != nullptr;
    const bool numbered = target.itemTable && target.connectionMode != kParadoxMode && !textFields.isEmpty();
    QList<RowValues> rows;
    for (const RowTextLine &line : parseRowTexts(text)) {
        if (line.values.size() < textFields.size()) {
            refuseLine(line.line, QStringLiteral("只有 %1 个值，表“%2”有 %3 个字段，字段“%4”没有值")
                                      .arg(line.values.size())
                                      .arg(dataset.tableName())
                                      .arg(textFields.size())
                                      .arg(fields[textFields[line.values.size()]].name));
        }
        if (line.values.size() > textFields.size()) {
            refuseLine(line.line,
                       QStringLiteral("有 %1 个值，表“%2”只有 %3 个字段，最后一个字段“%4”之后还有值“%5”")
                           .arg(line.values.size())
                           .arg(dataset.tableName())
                           .arg(textFields.size())
                           .arg(textFields.isEmpty() ? QString() : fields[textFields.last()].name)
                           .arg(line.values[textFields.size()]));
        }
        RowValues row(fields.size());
        for (int i = 0; i < textFields.size(); ++i) {
            const FieldDef &field = fields[textFields[i]];
            if (numbered && i == 0) {
                row[textFields[i]] =
                    fieldValueFromVariant(field, QVariant(qlonglong(rowsBefore + rows.size())));
                continue;
            }
            const QString &value = line.values[i];
            try {
                row[textFields[i]] = fieldValueFromText(field, value);
            } catch (const Error &e) {
                refuseLine(line.line, e.text());
            }
            if (paradox && (field.type == FieldType::String || field.type == FieldType::Memo))
                checkParadoxText(line.line, field, value);
        }
        rows.append(row);
    }
    return rows;
}

PasteResult pasteRows(Dataset &dataset, const QString &text, PastePlace place, const PasteTarget &target,
                      const ProgressCallback &progress)
{
    beginBulkChange(dataset);
    const WholeTableView whole(dataset);
    const QList<RowValues> rows = checkRowTexts(dataset, text, target, dataset.recordCount());
    PasteResult result;
    if (rows.isEmpty())
        return result;

    const QList<int> textFields = rowTextFields(dataset.fields());
    const bool numbered = target.itemTable && target.connectionMode != kParadoxMode && !textFields.isEmpty();
    const int startRow = dataset.currentRow();
    const int countBefore = dataset.recordCount();
    const Dataset::BatchGuard batch(dataset);
    {
        const Dataset::DeferredWrites deferred(dataset);
        // Inserting each row before the one inserted last, the rows are taken last to first so that
        // they stand in the text's order.
        for (int n = 0; n < rows.size(); ++n) {
            const RowValues &row = place == PastePlace::BeforeCurrent ? rows[rows.size() - 1 - n] : rows[n];
            if (place == PastePlace::BeforeCurrent)
                dataset.insert();
            else
                dataset.append();
            for (int field : textFields)
                dataset.setValue(field, row[field]);
            // The item number is the count of the rows already there, as each row is added.
            if (numbered)
                dataset.setValue(textFields.first(), QVariant(qlonglong(dataset.recordCount() - 1)));
            dataset.post();
            if (progress && (n % 256 == 0 || n + 1 == rows.size()))
                progress(n + 1, rows.size());
        }
        if (pasteRenumbersItems(target))
            result.renumbered = numberItemsPending(dataset).changed;
        dataset.applyUpdates();
    }
    result.added = dataset.recordCount() - countBefore;
    if (place == PastePlace::BeforeCurrent && startRow >= 0)
        dataset.setCurrentRow(startRow);
    else
        dataset.last();
    return result;
}

} // namespace vellora
