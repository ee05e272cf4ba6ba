// A range of whole numbers an editor offers, limited by the field it writes to, and reading a cell value as a whole number.
#include "items/EditorRanges.h"

#include <cmath>
#include <limits>

namespace vellora {

QString ValueRange::text() const
{
    // Chaining arg() is fine here because a formatted number never contains a "%" marker that the
    // second call could replace.
    return QStringLiteral("%1～%2").arg(min).arg(max);
}

ValueRange fieldRange(const FieldDef &field, ValueRange editorRange)
{
    // Starting from the full 64-bit range means a type the switch does not limit leaves the
    // editor's range unchanged.
    qint64 fieldLow = std::numeric_limits<qint64>::min();
    qint64 fieldHigh = std::numeric_limits<qint64>::max();
    switch (field.type) {
    case FieldType::Int16:
        fieldLow = std::numeric_limits<qint16>::min();
        fieldHigh = std::numeric_limits<qint16>::max();
        break;
    case FieldType::Int32:
    case FieldType::AutoInc:
        fieldLow = std::numeric_limits<qint32>::min();
        fieldHigh = std::numeric_limits<qint32>::max();
        break;
    case FieldType::Byte:
        fieldLow = 0;
        fieldHigh = 255;
        break;
    case FieldType::Bool:
        fieldLow = 0;
        fieldHigh = 1;
        break;
    case FieldType::String:
        // A number kept as text must fit the field's length, a minus sign included.
        if (field.size > 0 && field.size < 18) {
            // limit becomes 10 to the power of size; the size check above keeps it at 10^17 or
            // less, well inside qint64. Size 3 gives 1000, hence -99 to 999; size 1 gives 0 to 9,
            // as a minus sign would leave no room for a digit.
            qint64 limit = 1;
            for (int i = 0; i < field.size; ++i)
                limit *= 10;
            fieldHigh = limit - 1;
            fieldLow = -(limit / 10 - 1);
        }
        break;
    default:
        break;
    }
    // Ranges that do not overlap come out with min above max, which isEmpty() reports: 300 to 500
    // on a Byte field gives 300 to 255.
    return editorRange.intersected({fieldLow, fieldHigh});
}

// `number` is written only on success, so after a false return the caller still has its old value.
bool wholeNumberOf(const QVariant &value, qint64 &number)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Bool:
        number = value.toLongLong();
        return true;
    case QMetaType::ULongLong: {
        bool ok = false;
        const qulonglong u = value.toULongLong(&ok);
        // A larger unsigned value would turn negative in the cast below.
        if (!ok || u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        number = qint64(u);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds whole
        // numbers exactly.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
            return false;
        number = qint64(d);
        return true;
    }
    default:
        break;
    }
    // Other types are read through their text: " 42 " gives 42, while "" and "4.5" fail.
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    number = parsed;
    return true;
}

} // namespace vellora
