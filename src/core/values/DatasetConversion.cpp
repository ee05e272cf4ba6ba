// Turning a value typed by the user, pasted or imported into the value a field holds, and back to text.
#include "values/DatasetConversion.h"

#include "common/Error.h"
#include "values/FieldCatalogue.h"
#include "values/VariantInteger.h"
#include "text/NumberText.h"

#include <cmath>
#include <limits>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vellora {

namespace {

// Converts typed, pasted or imported values into the variant a field holds, and turns held values
// back into text. The constructor works out an integer field's bounds once; the conversions are
// const and share just those bounds and the field pointer. fromVariant keeps or casts values whose
// type already suits the field and sends strings, and most types it has no cast for, through
// fromText, which picks a parser by field type. Whichever way an integer arrives, it is compared
// with the bounds before it is returned. A value that does not suit ends in refuse, which throws,
// so callers get a usable value, a null or an exception.
struct IntegerRange
{
    qint64 low;
    qint64 high;
};

// Types without a narrower range, Int64 among them, get the full 64-bit one. The caller passes the
// mapped type, so an Int64 field can still end up with 16-bit or 32-bit bounds.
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
    // The variant type follows the field's own type, not its mapped one: an Int64 field limited to
    // 32 bits still yields qlonglong. The cast to int loses nothing, because the bounds of the
    // other integer types lie within 32 bits and are checked first.
    return type == FieldType::Int64 ? QVariant(qlonglong(value)) : QVariant(int(value));
}

// An integral QVariant's value; the common types without QVariant's conversion.
qint64 integralOf(const QVariant &value)
{
    if (const std::optional<qint64> integer = heldInteger(value))
        return *integer;
    return value.toLongLong();
}

// Empty text counts as blank, since the loop finds nothing to object to.
bool isBlankText(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Plain decimal digits with an optional sign, short enough not to overflow: read here, the rest by Qt.
bool plainInteger(QStringView text, qint64 &value)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+'))
        ++i;
    const qsizetype digits = text.size() - i;
    // Eighteen digits reach at most 999999999999999999, below the 64-bit limit of about 9.22e18,
    // so the loop needs no overflow test. A lone sign leaves 0 digits and fails here.
    if (digits < 1 || digits > 18)
        return false;
    qint64 number = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        number = number * 10 + (c - u'0');
    }
    // "-42" skips the sign, builds 4 and then 42, and is negated here. `value` is written on
    // success only.
    value = negative ? -number : number;
    return true;
}

} // namespace

// The bounds stay 0 and 0 for a field that is not an integer, so range checks mean something only
// when m_integer is set.
FieldConversion::FieldConversion(const FieldDef &field) : m_field(&field), m_integer(isIntegerType(field.type))
{
    // The range of the type map's integer type: what the server reads, in every storage mode.
    if (m_integer) {
        // An Int64 field declared INTEGER, with no special name and no key role, maps to Int32, so
        // 3000000000 is refused there although the field's type could hold it.
        const IntegerRange range = rangeOfType(mappedIntegerType(field));
        // An Int16 field whose lowest value means null accepts -32767 but not -32768, which would
        // read back as no value.
        m_low = field.lowestIsNull ? range.low + 1 : range.low;
        m_high = range.high;
    }
}

void FieldConversion::refuse(QStringView value, const QString &reason) const
{
    // The three texts go in with one arg() call, so a "%1" or "%2" inside the user's value is
    // shown as it is and not taken for a placeholder.
    throw Error(QStringLiteral("字段“%1”不能接受值“%2”：%3").arg(m_field->name, value, reason));
}

void FieldConversion::refuseRange(QStringView value) const
{
    refuse(value, QStringLiteral("超出范围 %1 到 %2").arg(m_low).arg(m_high));
}

// An integer in the field's range as the field's variant type; `shown` is made a text only for the message.
QVariant FieldConversion::checkedInteger(qint64 value, const QVariant &shown) const
{
    if (value < m_low || value > m_high)
        refuseRange(shown.toString());
    return integerValue(m_field->type, value);
}

QVariant FieldConversion::integerFromText(QStringView text) const
{
    qint64 value = 0;
    integerFromText(text, value); // blank text never comes here
    return integerValue(m_field->type, value);
}

// Tries the cheapest reading first: the raw text, then the trimmed text, then Qt's parser. The
// blank test waits until the quick reading has failed, so ordinary digits are scanned just once.
bool FieldConversion::integerFromText(QStringView text, qint64 &value) const
{
    // Most values are plain digits with nothing around them: read at once.
    bool ok = plainInteger(text, value);
    if (ok) {
        if (value < m_low || value > m_high)
            refuseRange(text);
        return true;
    }
    if (isBlankText(text))
        return false;
    const QStringView trimmed = text.trimmed();
    ok = plainInteger(trimmed, value);
    // Takes what plainInteger declines for length, such as the 19 digits of 9223372036854775807,
    // which still fit 64 bits.
    if (!ok)
        value = trimmed.toLongLong(&ok);
    if (ok) {
        if (value < m_low || value > m_high)
            refuseRange(text);
        return true;
    }
    const double number = trimmed.toDouble(&ok);
    if (ok && std::isfinite(number) && number == std::trunc(number)) // too long for 64 bits
        refuseRange(text);
    refuse(text, QStringLiteral("需要一个整数"));
}

QVariant FieldConversion::numberFromText(QStringView text) const
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // Qt's parser accepts words such as "inf" and "nan", so a successful parse alone does not make
    // a number the field may hold.
    if (!ok || !std::isfinite(number))
        refuse(text, QStringLiteral("需要一个数字"));
    return number;
}

QVariant FieldConversion::boolFromText(QStringView text) const
{
    // The whole word must match after trimming and lowering: " Yes " becomes "yes" and is true,
    // while "yes please" is refused.
    const QString word = text.trimmed().toString().toLower();
    static const QStringList yes = {QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("yes"),
                                    QStringLiteral("y"),    QStringLiteral("1"), QStringLiteral("是")};
    static const QStringList no = {QStringLiteral("false"), QStringLiteral("f"), QStringLiteral("no"),
                                   QStringLiteral("n"),     QStringLiteral("0"), QStringLiteral("否")};
    if (yes.contains(word))
        return true;
    if (no.contains(word))
        return false;
    refuse(text, QStringLiteral("需要 true 或 false"));
}

QVariant FieldConversion::checkedText(const QString &text) const
{
    // A size of 0 means no limit, and a Memo field has none whatever its size. The length counts
    // UTF-16 units, so a character outside the basic plane, such as an emoji, uses two.
    if (m_field->type == FieldType::String && m_field->size > 0 && text.size() > m_field->size)
        refuse(text, QStringLiteral("长度 %1 超过字段长度 %2").arg(text.size()).arg(m_field->size));
    return text;
}

QVariant FieldConversion::fromText(const QString &text) const
{
    // A text field takes the string itself, shared, not a copy.
    if (m_field->type == FieldType::String || m_field->type == FieldType::Memo)
        return checkedText(text);
    return fromText(QStringView(text));
}

QVariant FieldConversion::fromText(QStringView text) const
{
    // Has to come before the blank test: three spaces stay three spaces in a text field but become
    // null in the others. It is repeated from the QString overload because callers holding a view
    // enter here.
    if (m_field->type == FieldType::String || m_field->type == FieldType::Memo)
        return checkedText(text.toString());
    if (isBlankText(text))
        return {};
    if (m_integer)
        return integerFromText(text);
    switch (m_field->type) {
    case FieldType::Float:
    case FieldType::Currency:
        return numberFromText(text);
    case FieldType::Bool:
        return boolFromText(text);
    case FieldType::Date: {
        const QDate date = QDate::fromString(text.trimmed().toString(), Qt::ISODate);
        if (!date.isValid())
            refuse(text, QStringLiteral("需要日期，如 2024-01-31"));
        return date;
    }
    case FieldType::Time: {
        const QTime time = QTime::fromString(text.trimmed().toString(), Qt::ISODate);
        if (!time.isValid())
            refuse(text, QStringLiteral("需要时间，如 13:45:00"));
        return time;
    }
    case FieldType::DateTime: {
        const QDateTime dateTime = QDateTime::fromString(text.trimmed().toString(), Qt::ISODate);
        if (!dateTime.isValid())
            refuse(text, QStringLiteral("需要日期和时间，如 2024-01-31T13:45:00"));
        return dateTime;
    }
    case FieldType::Blob:
        // Only text that is not blank gets this far, as blank text has already become null. refuse
        // never returns, so control does not run on into the default case.
        refuse(text, QStringLiteral("二进制字段不能由文本设置"));
    default:
        return text.toString(); // a column of no declared type takes the text as it is
    }
}

QVariant FieldConversion::fromVariant(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    // The type test makes the cast valid, and reading the string in place lets a text field share
    // its buffer.
    if (type == QMetaType::QString)
        return fromText(*static_cast<const QString *>(value.constData()));

    const bool isBoolValue = type == QMetaType::Bool;
    // ULongLong is left out because its upper half does not fit qint64; the branches below treat
    // it separately.
    const bool isIntegral = isBoolValue || type == QMetaType::Int || type == QMetaType::UInt ||
                            type == QMetaType::LongLong || type == QMetaType::Short ||
                            type == QMetaType::UShort || type == QMetaType::Char ||
                            type == QMetaType::SChar || type == QMetaType::UChar;
    const bool isReal = type == QMetaType::Double || type == QMetaType::Float;

    if (m_integer) {
        if (isIntegral)
            return checkedInteger(integralOf(value), value);
        if (isReal) {
            const double number = value.toDouble();
            // The limit sits a little under 2^63, so the cast to qint64 is always defined; whole
            // numbers between 9.0e18 and 2^63 are refused as well. 5.0 becomes 5, and 5.5 is
            // refused.
            if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e18)
                refuse(value.toString(), QStringLiteral("需要一个整数"));
            return checkedInteger(qint64(number), value);
        }
        if (type == QMetaType::ULongLong) {
            const qulonglong big = value.toULongLong();
            // Must precede the cast: the largest unsigned value would turn into -1 and pass the
            // range check of a signed field.
            if (big > qulonglong(std::numeric_limits<qint64>::max()))
                refuse(value.toString(), QStringLiteral("超出范围"));
            return checkedInteger(qint64(big), value);
        }
        return fromText(value.toString());
    }
    switch (m_field->type) {
    case FieldType::Float:
    case FieldType::Currency:
        // Integers beyond 2^53 are rounded to the nearest double: 9007199254740993 becomes
        // 9007199254740992. A logical becomes 1.0 or 0.0.
        if (isIntegral || isReal || type == QMetaType::ULongLong) {
            const double number = value.toDouble();
            if (!std::isfinite(number))
                refuse(value.toString(), QStringLiteral("需要一个数字"));
            return number;
        }
        return fromText(value.toString());
    case FieldType::Bool:
        if (isBoolValue)
            return value.toBool();
        // Other integers go on as text, so 2 arrives at boolFromText as "2" and is refused. A
        // double 1.0 takes the same route as "1" and is true.
        if (isIntegral && (value.toLongLong() == 0 || value.toLongLong() == 1))
            return value.toLongLong() == 1;
        return fromText(value.toString());
    case FieldType::String:
    case FieldType::Memo:
        return checkedText(value.toString());
    case FieldType::Date:
        if (type == QMetaType::QDate)
            return value;
        // The time of day is dropped here, as the date is for a Time field below.
        if (type == QMetaType::QDateTime)
            return value.toDateTime().date();
        return fromText(value.toString());
    case FieldType::Time:
        if (type == QMetaType::QTime)
            return value;
        if (type == QMetaType::QDateTime)
            return value.toDateTime().time();
        return fromText(value.toString());
    case FieldType::DateTime:
        if (type == QMetaType::QDateTime)
            return value;
        // startOfDay gives the first moment that exists on that day in local time, which is not
        // 00:00 where a clock change skips midnight.
        if (type == QMetaType::QDate)
            return value.toDate().startOfDay();
        return fromText(value.toString());
    case FieldType::Blob:
        if (type == QMetaType::QByteArray)
            return value;
        // Strings never reach this line, having left through fromText, where a blank one gives
        // null.
        refuse(value.toString(), QStringLiteral("二进制字段只能接受二进制数据"));
    default:
        return value;
    }
}

QVariant fieldValueFromText(const FieldDef &field, const QString &text)
{
    // The temporary conversion points at `field` for this call only. It works the bounds out anew
    // each time, so loops over many values do better with one FieldConversion.
    return FieldConversion(field).fromText(text);
}

QVariant fieldValueFromVariant(const FieldDef &field, const QVariant &value)
{
    return FieldConversion(field).fromVariant(value);
}

QString fieldValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Qt::ISODate leaves out milliseconds: 13:45:00.250 shows as 13:45:00, and reading that text
    // back gives the shorter time. Logicals take the default branch and become "true" or "false",
    // words that boolFromText accepts.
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
