// Item renumbering: the item numbers (Idx) become 0, 1, 2, ... in the table's order, as one change.
#include "table/ItemRenumbering.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "table/BulkChange.h"
#include "values/DatasetConversion.h"
#include "values/VariantInteger.h"

namespace vellora {

// Integers are compared directly. Other types must convert to the number both as an integer and as
// a double.
bool holdsItemNumber(const QVariant &value, qint64 number)
{
    if (const std::optional<qint64> integer = heldInteger(value))
        return *integer == number;
    // A null must not pass for 0, or an empty cell in row 0 would count as already numbered.
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const qint64 held = value.toLongLong(&ok);
    // toLongLong rounds a fraction, so 2.7 would pass for 3 without the comparison as a double.
    return ok && held == number && value.toDouble() == double(number);
}

bool holdsItemNumber(const Dataset &items, int row, int field, qint64 number)
{
    // Asked of every row of the table: most cells keep a whole number as one.
    qint64 held = 0;
    if (items.wholeNumberAt(row, field, held))
        return held == number;
    return holdsItemNumber(items.value(row, field), number);
}

RenumberResult numberItemsPending(Dataset &items, const ProgressCallback &progress)
{
    const int field = items.requireField(kItemNumberField);
    const FieldDef &def = items.fields()[field];
    if (def.isRowKey)
        throw Error(QStringLiteral("字段“%1”是行标识，不能重新编号").arg(def.name));
    // Taken before the count, so the count and the row indexes below include rows a filter hides.
    const WholeTableView whole(items);
    RenumberResult result;
    result.items = items.recordCount();
    if (result.items == 0)
        return result;
    // Called only for its throw: with 300 items, checking 299 covers every smaller number before
    // anything changes.
    fieldValueFromVariant(def, QVariant(qlonglong(result.items - 1))); // the largest number fits, or Error

    const Dataset::BatchGuard batch(items);
    QList<QPair<int, QVariant>> numbers;
    for (int row = 0; row < result.items; ++row) {
        // Only differing rows are collected: numbers 0, 1, 5, 3 give the single pair (2, 2), so
        // changed is 1.
        if (!holdsItemNumber(items, row, field, row))
            numbers.append({row, QVariant(qlonglong(row))});
        // For 3000 rows this reports 1, 1025, 2049 and 3000.
        if (progress && (row % 1024 == 0 || row + 1 == result.items))
            progress(row + 1, result.items);
    }
    items.setValues(field, numbers);
    result.changed = int(numbers.size());
    items.first();
    return result;
}

RenumberResult renumberItems(Dataset &items, const RenumberOptions &options)
{
    // A table without the field throws here, before a backup is made.
    items.requireField(kItemNumberField);
    beginBulkChange(items);
    std::optional<BackupResult> backup;
    if (options.backup) {
        backup = makeBackup(BackupKind::Sort, *options.backup);
        if (!backup->ok() &&
            !(options.continueAfterFailedBackup && options.continueAfterFailedBackup(*backup))) {
            throw Error(QStringLiteral("备份没有完成（%1），物品没有重新编号")
                            .arg(backup->failures().join(QStringLiteral("；"))));
        }
    }
    RenumberResult result;
    {
        // Holds the numbers as pending changes until applyUpdates writes them together.
        const Dataset::DeferredWrites deferred(items);
        result = numberItemsPending(items, options.progress);
        items.applyUpdates();
    }
    // Set last, because the assignment from numberItemsPending replaces the whole result.
    result.backup = backup;
    return result;
}

} // namespace vellora
