// Turning a value typed by the user, pasted or imported into the value a field holds, and back to text.
#include "data/DatasetConversion.h"

#include "common/Error.h"
#include "data/FieldCatalogue.h"
#include "text/NumberText.h"

#include <cmath>
#include <limits>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vellora {

namespace {

// Converts texts and variants into the value a field holds, and values back into text for display.
// Strings go through fieldValueFromText; fieldValueFromVariant handles typed values itself and
// falls back on the text path for combinations it has no direct rule for. Both routes share the
// same checks, integers against rangeOf and texts against the field's length. Whatever does not
// fit ends in refuse, which throws and does not return, so no caller gets a value that failed its
// check.
[[noreturn]] void refuse(const FieldDef &field, const QString &value, const QString &reason)
{
    throw Error(QStringLiteral("字段“%1”不能接受值“%2”：%3").arg(field.name, value, reason));
}

// Both ends are inclusive.
struct IntegerRange
{
    qint64 low;
    qint64 high;
};

// Types that are not listed get the full 64-bit range, so a range check on them refuses nothing.
// Int16 gives -32768 to 32767.
IntegerRange rangeOfType(FieldType type)
{
    switch (type) {
    case FieldType::Int16:
        return {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
    case FieldType::Int32:
    case FieldType::AutoInc:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    case FieldType::Byte:
        return {0, 255};
    default:
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    }
}

// The range of the type map's integer type: what the server reads, in every storage mode.
IntegerRange rangeOf(const FieldDef &field)
{
    // The type comes from mappedIntegerType and not from field.type, so a column stored in a wider
    // type can still be held to a narrower range.
    IntegerRange range = rangeOfType(mappedIntegerType(field));
    // In such a field the lowest value stands for null, so accepting it would turn a number into
    // an empty cell. An Int16 range then starts at -32767.
    if (field.lowestIsNull)
        ++range.low;
    return range;
}

// Decides which fields take the integer path in both conversions; AutoInc counts as an integer
// here.
bool isIntegerType(FieldType type)
{
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Byte:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

// The variant type a field's values carry: what the grid and every reader get back.
QVariant integerValue(FieldType type, qint64 value)
{
    // Int16, Byte and AutoInc values travel as int too. The cast would cut a larger number, so
    // checkedInteger tests the range before it calls this.
    return type == FieldType::Int64 ? QVariant(qlonglong(value)) : QVariant(int(value));
}

// `shown` is the input as it was given, so the message quotes what the user typed and not the
// parsed number.
QVariant checkedInteger(const FieldDef &field, qint64 value, const QString &shown)
{
    const IntegerRange range = rangeOf(field);
    if (value < range.low || value > range.high)
        refuse(field, shown, QStringLiteral("超出范围 %1 到 %2").arg(range.low).arg(range.high));
    return integerValue(field.type, value);
}

// The same for a value that is no text: its text is made only for the message.
QVariant checkedInteger(const FieldDef &field, qint64 value, const QVariant &shown)
{
    const IntegerRange range = rangeOf(field);
    if (value < range.low || value > range.high)
        refuse(field, shown.toString(), QStringLiteral("超出范围 %1 到 %2").arg(range.low).arg(range.high));
    return integerValue(field.type, value);
}

// An integral QVariant's value; the common types without QVariant's conversion.
qint64 integralOf(const QVariant &value)
{
    // The pointer casts are valid only because typeId() has just named the stored type. Other
    // types go through toLongLong, where a bool gives 0 or 1.
    switch (value.typeId()) {
    case QMetaType::Int:
        return *static_cast<const int *>(value.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(value.constData());
    default:
        return value.toLongLong();
    }
}

QVariant integerFromText(const FieldDef &field, const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed(); // a view: no copy per cell
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (ok)
        return checkedInteger(field, value, text);
    // This second parse only chooses the message: 99999999999999999999 is a whole number too long
    // for 64 bits and is reported as out of range, while 1.5 or abc is reported as not being an
    // integer.
    const double number = trimmed.toDouble(&ok);
    if (ok && std::isfinite(number) && number == std::trunc(number)) // too long for 64 bits
        refuse(
            field, text,
            QStringLiteral("超出范围 %1 到 %2").arg(rangeOf(field).low).arg(rangeOf(field).high));
    refuse(field, text, QStringLiteral("需要一个整数"));
}

QVariant numberFromText(const FieldDef &field, const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        refuse(field, text, QStringLiteral("需要一个数字"));
    return number;
}

QVariant boolFromText(const FieldDef &field, const QString &text)
{
    // Trimmed and lower-cased once, so the lists below need only the lower-case form of each word.
    const QString word = text.trimmed().toLower();
    static const QStringList yes = {QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("yes"),
                                    QStringLiteral("y"),    QStringLiteral("1"), QStringLiteral("是")};
    static const QStringList no = {QStringLiteral("false"), QStringLiteral("f"), QStringLiteral("no"),
                                   QStringLiteral("n"),     QStringLiteral("0"), QStringLiteral("否")};
    if (yes.contains(word))
        return true;
    if (no.contains(word))
        return false;
    refuse(field, text, QStringLiteral("需要 true 或 false"));
}

QVariant checkedText(const FieldDef &field, const QString &text)
{
    // Only String fields with a positive size have a limit; Memo fields and a size of 0 take text
    // of any length. The length counts UTF-16 units, and spaces at either end count as well.
    if (field.type == FieldType::String && field.size > 0 && text.size() > field.size)
        refuse(field, text, QStringLiteral("长度 %1 超过字段长度 %2").arg(text.size()).arg(field.size));
    return text;
}

} // namespace

QVariant fieldValueFromText(const FieldDef &field, const QString &text)
{
    // This has to come before the blank test: in a text field blank input is a value and keeps its
    // spaces, while every other type turns it into null.
    if (field.type == FieldType::String || field.type == FieldType::Memo)
        return checkedText(field, text);
    if (QStringView(text).trimmed().isEmpty())
        return {};
    if (isIntegerType(field.type))
        return integerFromText(field, text);
    switch (field.type) {
    case FieldType::Float:
    case FieldType::Currency:
        return numberFromText(field, text);
    case FieldType::Bool:
        return boolFromText(field, text);
    case FieldType::Date: {
        // An impossible date such as 2024-02-30 gives an invalid QDate, so it is refused like text
        // that is no date.
        const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid())
            refuse(field, text, QStringLiteral("需要日期，如 2024-01-31"));
        return date;
    }
    case FieldType::Time: {
        const QTime time = QTime::fromString(text.trimmed(), Qt::ISODate);
        if (!time.isValid())
            refuse(field, text, QStringLiteral("需要时间，如 13:45:00"));
        return time;
    }
    case FieldType::DateTime: {
        const QDateTime dateTime = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!dateTime.isValid())
            refuse(field, text, QStringLiteral("需要日期和时间，如 2024-01-31T13:45:00"));
        return dateTime;
    }
    case FieldType::Blob:
        refuse(field, text, QStringLiteral("二进制字段不能由文本设置"));
    default:
        return text; // a column of no declared type takes the text as it is
    }
}

QVariant fieldValueFromVariant(const FieldDef &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    // A string takes the text path even where a typed value would do, so pasted text follows the
    // same rules as typed text.
    if (type == QMetaType::QString)
        return fieldValueFromText(field, value.toString());

    const bool isBoolValue = type == QMetaType::Bool;
    // Bool counts as integral, so true becomes 1 in an integer field. ULongLong is left out
    // because its upper half does not fit into qint64; it is checked separately below.
    const bool isIntegral = isBoolValue || type == QMetaType::Int || type == QMetaType::UInt ||
                            type == QMetaType::LongLong || type == QMetaType::Short ||
                            type == QMetaType::UShort || type == QMetaType::Char ||
                            type == QMetaType::SChar || type == QMetaType::UChar;
    const bool isReal = type == QMetaType::Double || type == QMetaType::Float;

    if (isIntegerType(field.type)) {
        if (isIntegral)
            return checkedInteger(field, integralOf(value), value);
        if (isReal) {
            const double number = value.toDouble();
            // The bound lies below 2^63, about 9.22e18, so the cast to qint64 cannot overflow. 3.0
            // is taken as 3, and 3.5 is refused because it differs from its truncated value.
            if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e18)
                refuse(field, value.toString(), QStringLiteral("需要一个整数"));
            return checkedInteger(field, qint64(number), value);
        }
        if (type == QMetaType::ULongLong) {
            const qulonglong big = value.toULongLong();
            // Without this test a value above the qint64 maximum would turn negative in the cast
            // and could then pass the range check.
            if (big > qulonglong(std::numeric_limits<qint64>::max()))
                refuse(field, value.toString(), QStringLiteral("超出范围"));
            return checkedInteger(field, qint64(big), value);
        }
        return fieldValueFromText(field, value.toString());
    }
    switch (field.type) {
    case FieldType::Float:
    case FieldType::Currency:
        if (isIntegral || isReal || type == QMetaType::ULongLong) {
            const double number = value.toDouble();
            if (!std::isfinite(number))
                refuse(field, value.toString(), QStringLiteral("需要一个数字"));
            return number;
        }
        return fieldValueFromText(field, value.toString());
    case FieldType::Bool:
        if (isBoolValue)
            return value.toBool();
        // Only 0 and 1 are taken directly. Another number, such as 2, goes on as text and is
        // refused by boolFromText.
        if (isIntegral && (value.toLongLong() == 0 || value.toLongLong() == 1))
            return value.toLongLong() == 1;
        return fieldValueFromText(field, value.toString());
    case FieldType::String:
    case FieldType::Memo:
        return checkedText(field, value.toString());
    case FieldType::Date:
        if (type == QMetaType::QDate)
            return value;
        // The time of day is dropped here, as the date is for a Time field below.
        if (type == QMetaType::QDateTime)
            return value.toDateTime().date();
        return fieldValueFromText(field, value.toString());
    case FieldType::Time:
        if (type == QMetaType::QTime)
            return value;
        if (type == QMetaType::QDateTime)
            return value.toDateTime().time();
        return fieldValueFromText(field, value.toString());
    case FieldType::DateTime:
        if (type == QMetaType::QDateTime)
            return value;
        // startOfDay gives the first valid moment of the day, which is later than midnight where a
        // clock change skips midnight.
        if (type == QMetaType::QDate)
            return value.toDate().startOfDay();
        return fieldValueFromText(field, value.toString());
    case FieldType::Blob:
        if (type == QMetaType::QByteArray)
            return value;
        refuse(field, value.toString(), QStringLiteral("二进制字段只能接受二进制数据"));
    default:
        // A column of no known type keeps the variant as it came, with its own type.
        return value;
    }
}

// Dates and times use the ISO form that fieldValueFromText reads, so a shown value can be typed
// back; milliseconds are not part of it. A bool shows as true or false, which boolFromText accepts
// too.
QString fieldValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    default:
        return value.toString();
    }
}

} // namespace vellora
