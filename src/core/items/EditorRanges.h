// A range of whole numbers an editor offers, limited by the field it writes to, and reading a cell value as a whole number.
#pragma once

#include "values/Field.h"

#include <QString>
#include <QtGlobal>
#include <QVariant>

namespace vellora {

struct ValueRange
{
    qint64 min = 0;
    qint64 max = 0;

    bool contains(qint64 value) const { return value >= min && value <= max; }
    bool isEmpty() const { return min > max; }
    ValueRange intersected(const ValueRange &other) const
    {
        return {qMax(min, other.min), qMin(max, other.max)};
    }
    // "0～65535", as the messages show a range.
    QString text() const;
};

// The editor's own range intersected with what the field can hold (its integer type's range, or as
// many digits as a text field takes, a minus sign included). A floating-point field leaves the
// editor's range as it is. Empty when nothing fits.
ValueRange fieldRange(const FieldDef &field, ValueRange editorRange);

// A cell value as a whole number: an integer, or text or a floating-point value that is exactly one.
// False for a null, empty or fractional value.
bool wholeNumberOf(const QVariant &value, qint64 &number);

} // namespace vellora
