// Column fill: base, base + step, base + 2·step, … written down the chosen rows of one number column.
#include "table/ColumnFill.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "table/BulkChange.h"
#include "values/DatasetConversion.h"

#include <algorithm>
#include <limits>

namespace vellora {

// Fills one number column with an arithmetic series over a set of view rows. The field and the
// limits are checked first, then waiting edits are settled, and only then are the rows checked
// against the record count, since settling may change it. All values are computed before a single
// setValues call, and applyUpdates writes them together.
bool fillAcceptsField(const FieldDef &field)
{
    switch (field.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Byte:
    case FieldType::Float:
        return true;
    case FieldType::Int64:
        return !field.isRowKey;
    default:
        return false;
    }
}

FillResult fillColumn(Dataset &dataset, int field, QList<int> rows, qint64 base, qint64 step,
                      const ProgressCallback &progress)
{
    if (field < 0 || field >= dataset.fieldCount())
        throw Error(QStringLiteral("表“%1”没有第 %2 个字段").arg(dataset.tableName()).arg(field + 1));
    const FieldDef def = dataset.fields()[field];
    if (!fillAcceptsField(def))
        throw Error(kFillNumbersOnlyMessage);
    if (base < -kFillLimit || base > kFillLimit || step < -kFillLimit || step > kFillLimit)
        throw Error(QStringLiteral("基础值和递增值须在 -%1 到 %1 之间").arg(kFillLimit));
    beginBulkChange(dataset);

    std::sort(rows.begin(), rows.end());
    // A repeated row must not use up a step: rows 5, 3, 5 with base 10 and step 5 give row 3 the
    // value 10 and row 5 the value 15.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = dataset.recordCount();
    for (int row : rows) {
        if (row < 0 || row >= count)
            throw Error(QStringLiteral("表“%1”没有第 %2 行").arg(dataset.tableName()).arg(row + 1));
    }

    // Every value is made and checked before the first row changes.
    QList<QPair<int, QVariant>> values;
    values.reserve(rows.size());
    const FieldConversion conversion(def);
    for (qint64 i = 0; i < rows.size(); ++i) {
        qint64 value = 0;
        // Dividing tests the product without computing it, and the kFillLimit held back leaves
        // room for the base. With the largest step, i may reach 922336. The zero test prevents a
        // division by zero.
        if (step != 0 && i > (std::numeric_limits<qint64>::max() - kFillLimit) / (step < 0 ? -step : step))
            throw Error(QStringLiteral("字段“%1”的第 %2 个值超出范围").arg(def.name).arg(i + 1));
        value = base + i * step;
        values.append({rows[i], conversion.fromVariant(QVariant(qlonglong(value)))});
    }

    FillResult result;
    result.rows = int(rows.size());
    const Dataset::BatchGuard batch(dataset);
    {
        // The inner scope ends the deferral right after applyUpdates, or when it throws, while the
        // batch lasts until the function returns.
        const Dataset::DeferredWrites deferred(dataset);
        result.changed = dataset.setValues(field, values);
        if (progress)
            progress(rows.size(), rows.size());
        dataset.applyUpdates();
    }
    // The rows are sorted, so this is the topmost filled row; an empty list leaves the current row
    // alone.
    if (!rows.isEmpty())
        dataset.setCurrentRow(rows.first());
    return result;
}

} // namespace vellora
