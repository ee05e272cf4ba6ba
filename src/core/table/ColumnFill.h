// Column fill: base, base + step, base + 2·step, … written down the chosen rows of one number column.
#pragma once

#include "store/TableStore.h"
#include "values/Field.h"

#include <QList>
#include <QString>

namespace vellora {

class Dataset;

inline const QString kFillNumbersOnlyMessage = QStringLiteral("该功能仅可修改数值");
inline const QString kFillSingleColumnMessage =
    QStringLiteral("该功能仅可修改单列数据(需框选单列1个以上数据)");
// The largest base and step the fill takes, either sign.
constexpr qint64 kFillLimit = 9999999999999LL;

// Number fields take a fill: small and long integers, bytes, floating point, and every 64-bit integer
// column but the hidden row key (each INTEGER column of an SQLite table is one).
bool fillAcceptsField(const FieldDef &field);

struct FillResult
{
    int rows = 0;    // rows filled
    int changed = 0; // rows whose value changed
};

// Writes base + i·step into `field` of the view rows `rows`, taken in table order (i = 0 for the first).
// Refuses a field that is no number (kFillNumbersOnlyMessage), a base or step beyond kFillLimit and a
// value the field cannot hold (naming it) before anything changes. The rows are written as one change;
// on a failed write the table is as it was and the values stay pending in the dataset (see
// renumberItems). An open edit is posted and earlier pending changes written first, so `rows` are
// rows of the view as it stands then.
FillResult fillColumn(Dataset &dataset, int field, QList<int> rows, qint64 base, qint64 step,
                      const ProgressCallback &progress = {});

} // namespace vellora
