// The Paradox store's records: field values decoded from a record's bytes and encoded into them.
#include "store/ParadoxInternal.h"

#include "common/Error.h"
#include "text/CodePage.h"
#include "values/DatasetColumn.h"
#include "values/VariantInteger.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vellora {

namespace paradox {

namespace {

// Paradox counts days from 1 January of the year 1 as day 1; this is the Julian day before it.
constexpr qint64 kJulianDayBeforeDayOne = 1721425;
constexpr double kMsecsPerDay = 86400000.0;

QDate dateOfDayNumber(qint64 days)
{
    return QDate::fromJulianDay(days + kJulianDayBeforeDayOne);
}

// A memo or blob field ends in ten bytes: where in the .MB file the value is, its size, a modification
// number. A value longer than the bytes before them lives in the .MB file.
bool isKeptInBlobFile(const PxField &field, const char *record)
{
    if (!isBlobType(field.type))
        return false;
    const int room = field.length - kBlobTrailerSize;
    const qint32 size = qFromLittleEndian<qint32>(record + field.offset + room + 4);
    return size > room;
}

bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

double numberOf(const QString &fieldName, const QVariant &value)
{
    // Every cell of a rewrite comes here.
    if (const std::optional<qint64> integer = heldInteger(value))
        return double(*integer);
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw Error(QStringLiteral("“%1”字段需要数字，“%2”不是数字，不能写入 Paradox 数据表")
                        .arg(fieldName, value.toString()));
    return number;
}

// Paradox keeps the lowest value of each integer type for null, so the range is symmetric.
qint64 integerOf(const QString &fieldName, const QVariant &value, qint64 limit)
{
    const double number = numberOf(fieldName, value);
    if (number != std::floor(number))
        throw Error(QStringLiteral("“%1”字段需要整数，%2 不是整数，不能写入 Paradox 数据表")
                        .arg(fieldName, value.toString()));
    if (number < double(-limit) || number > double(limit))
        throw Error(QStringLiteral("“%1”字段的值 %2 超出范围（-%3 到 %3），不能写入 Paradox 数据表")
                        .arg(fieldName, value.toString())
                        .arg(limit));
    return qint64(number);
}

qint64 dayNumberOf(const QString &fieldName, const QDate &date)
{
    if (!date.isValid())
        throw Error(QStringLiteral("“%1”字段需要日期，不能写入 Paradox 数据表").arg(fieldName));
    return date.toJulianDay() - kJulianDayBeforeDayOne;
}

// The largest value of a short and of a long field; the lowest of each type is null.
constexpr qint64 kShortLimit = 32767;
constexpr qint64 kLongLimit = 2147483647;

// Text into an alpha field's bytes, which are zero.
void encodeAlpha(const PxField &field, const QString &fieldName, const QString &text, char *data)
{
    const QByteArray bytes = encodeText(fieldName, text);
    // Cutting the text would split a two-byte character and lose data without a word; refuse instead.
    if (bytes.size() > field.length) {
        throw Error(QStringLiteral("“%1”字段的文字太长：最多 %2 字节，这段文字按 %3 编码有 %4 字节，"
                                   "不能写入 Paradox 数据表")
                        .arg(fieldName)
                        .arg(field.length)
                        .arg(ansiCodePage())
                        .arg(bytes.size()));
    }
    std::memcpy(data, bytes.constData(), size_t(bytes.size()));
}

// An autoincrement field of a new record: null takes the next counter value, a value given raises the
// counter to it.
void encodeCounter(pxdoc_t *doc, const PxField &field, const QString &fieldName, const QVariant &given, char *record,
                   qint32 *autoInc)
{
    const QVariant counted = isNullValue(given) ? QVariant(++*autoInc) : given;
    if (!isNullValue(given))
        *autoInc = qMax(*autoInc, qint32(integerOf(fieldName, given, kLongLimit)));
    encodeValue(doc, field, fieldName, counted, record);
}

} // namespace

QVariant decodeValue(pxdoc_t *doc, const PxField &field, const char *record)
{
    // pxlib's readers take a writable pointer although they only read.
    char *data = const_cast<char *>(record) + field.offset;
    // A field of zero bytes is null. We test it here because pxlib's long reader looks at eight bytes
    // where a long field has four, and so may see a null as a number.
    if (std::all_of(data, data + field.length, [](char byte) { return byte == 0; }))
        return {};
    switch (field.type) {
    case pxfAlpha:
        // The raw bytes, decoded in the ANSI code page rather than in the header's.
        return decodeAnsi(QByteArray(data, int(qstrnlen(data, uint(field.length)))));
    case pxfShort: {
        short value = 0;
        return PX_get_data_short(doc, data, field.length, &value) > 0 ? QVariant(int(value)) : QVariant();
    }
    case pxfLong:
    case pxfAutoInc: {
        long value = 0;
        return PX_get_data_long(doc, data, field.length, &value) > 0 ? QVariant(int(value)) : QVariant();
    }
    case pxfNumber:
    case pxfCurrency: {
        double value = 0;
        return PX_get_data_double(doc, data, field.length, &value) > 0 ? QVariant(value) : QVariant();
    }
    case pxfLogical: {
        char value = 0;
        return PX_get_data_byte(doc, data, field.length, &value) > 0 ? QVariant(value != 0) : QVariant();
    }
    case pxfDate: {
        long days = 0;
        return PX_get_data_long(doc, data, field.length, &days) > 0 ? QVariant(dateOfDayNumber(days))
                                                                    : QVariant();
    }
    case pxfTime: {
        long msecs = 0;
        if (PX_get_data_long(doc, data, field.length, &msecs) <= 0)
            return {};
        return QTime::fromMSecsSinceStartOfDay(int(msecs));
    }
    case pxfTimestamp: {
        double msecs = 0;
        if (PX_get_data_double(doc, data, field.length, &msecs) <= 0)
            return {};
        const double days = std::floor(msecs / kMsecsPerDay);
        const int rest = int(std::llround(msecs - days * kMsecsPerDay));
        return QDateTime(dateOfDayNumber(qint64(days)), QTime::fromMSecsSinceStartOfDay(rest));
    }
    case pxfBCD: {
        char *text = nullptr;
        if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(data), field.decimals, &text) <= 0 ||
            !text)
            return {};
        // pxlib writes the decimal point of the C locale in force; ours is always '.'.
        QString number = QString::fromLatin1(text);
        doc->free(doc, text);
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = number.toDouble(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
    case pxfBLOb:
    case pxfOLE:
    case pxfGraphic: {
        // Without the .MB file (see PxDocument) a value kept there reads as null; encodeValue refuses
        // to write over it, so that it is not lost.
        if (isKeptInBlobFile(field, record))
            return {};
        int modification = 0;
        int size = 0;
        char *blob = nullptr;
        const int found = field.type == pxfGraphic
                              ? PX_get_data_graphic(doc, data, field.length, &modification, &size, &blob)
                              : PX_get_data_blob(doc, data, field.length, &modification, &size, &blob);
        if (found <= 0 || !blob)
            return {};
        const QByteArray bytes(blob, size);
        doc->free(doc, blob);
        if (field.type == pxfMemoBLOb || field.type == pxfFmtMemoBLOb)
            return decodeAnsi(bytes);
        return bytes;
    }
    case pxfBytes:
        return QByteArray(data, field.length);
    default:
        return {};
    }
}

// Text in the ANSI code page, refusing what the code page cannot hold rather than writing '?' for it.
QByteArray encodeText(const QString &fieldName, const QString &text)
{
    const QByteArray bytes = encodeAnsi(text);
    if (text.contains(QChar(0)) || decodeAnsi(bytes) != text) {
        throw Error(QStringLiteral("“%1”字段的文字里有 %2 编码无法表示的字符，不能写入 Paradox 数据表")
                        .arg(fieldName, ansiCodePage()));
    }
    return bytes;
}

// Writes `value` into the field's bytes of a record. Null leaves the bytes zero, which is Paradox's null
// (an empty text is null as well: Paradox has no empty text apart from it).
void encodeValue(pxdoc_t *doc, const PxField &field, const QString &fieldName, const QVariant &value,
                 char *record)
{
    if (isKeptInBlobFile(field, record)) {
        throw Error(QStringLiteral("“%1”字段原有的内容保存在 Paradox 的 .MB 备注文件里，本程序读不到它，"
                                   "为免丢失不予覆盖")
                        .arg(fieldName));
    }
    char *data = record + field.offset;
    std::memset(data, 0, size_t(field.length));
    if (isNullValue(value))
        return;
    switch (field.type) {
    case pxfAlpha:
        encodeAlpha(field, fieldName, value.toString(), data);
        break;
    case pxfShort:
        PX_put_data_short(doc, data, field.length, short(integerOf(fieldName, value, kShortLimit)));
        break;
    case pxfLong:
    case pxfAutoInc:
        PX_put_data_long(doc, data, field.length, int(integerOf(fieldName, value, kLongLimit)));
        break;
    case pxfNumber:
    case pxfCurrency:
        PX_put_data_double(doc, data, field.length, numberOf(fieldName, value));
        break;
    case pxfLogical:
        PX_put_data_byte(doc, data, field.length, value.toBool() ? 1 : 0);
        break;
    case pxfDate:
        PX_put_data_long(doc, data, field.length, int(dayNumberOf(fieldName, value.toDate())));
        break;
    case pxfTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            throw Error(QStringLiteral("“%1”字段需要时间，不能写入 Paradox 数据表").arg(fieldName));
        PX_put_data_long(doc, data, field.length, time.msecsSinceStartOfDay());
        break;
    }
    case pxfTimestamp: {
        const QDateTime moment = value.toDateTime();
        const double msecs = double(dayNumberOf(fieldName, moment.date())) * kMsecsPerDay +
                             moment.time().msecsSinceStartOfDay();
        PX_put_data_double(doc, data, field.length, msecs);
        break;
    }
    case pxfBCD: {
        QByteArray digits = QByteArray::number(numberOf(fieldName, value), 'f', field.decimals);
        PX_put_data_bcd(doc, data, field.decimals, digits.data());
        break;
    }
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
    case pxfBLOb: {
        QByteArray bytes =
            field.type == pxfBLOb ? value.toByteArray() : encodeText(fieldName, value.toString());
        if (bytes.isEmpty())
            break;
        // The .MB file holds what does not fit into the record; we write only what fits.
        const int room = field.length - kBlobTrailerSize;
        if (bytes.size() > room) {
            throw Error(QStringLiteral("“%1”字段的内容太长：Paradox 数据表的记录里只能放 %2 字节，"
                                       "这段内容有 %3 字节")
                            .arg(fieldName)
                            .arg(room)
                            .arg(bytes.size()));
        }
        if (PX_put_data_blob(doc, data, field.length, bytes.data(), int(bytes.size())) < 0)
            throw Error(QStringLiteral("“%1”字段无法写入 Paradox 数据表").arg(fieldName));
        break;
    }
    case pxfBytes: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.size() > field.length) {
            throw Error(QStringLiteral("“%1”字段的内容太长：最多 %2 字节，不能写入 Paradox 数据表")
                            .arg(fieldName)
                            .arg(field.length));
        }
        std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        break;
    }
    default:
        throw Error(QStringLiteral("“%1”字段的类型不能由本程序写入 Paradox 数据表").arg(fieldName));
    }
}

// A whole new record from a row's values; a null autoincrement field takes the next counter value.
QByteArray encodeRecord(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                        const RowValues &values, int recordSize, qint32 *autoInc)
{
    QByteArray record(recordSize, '\0');
    encodeRecordInto(doc, fields, defs, values, autoInc, record.data());
    return record;
}

void encodeRecordInto(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                      const RowValues &values, qint32 *autoInc, char *record)
{
    const QVariant none;
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant &given = i < values.size() ? values[i] : none;
        if (fields[i].type == pxfAutoInc) {
            encodeCounter(doc, fields[i], defs[i].name, given, record, autoInc);
            continue;
        }
        if (!isNullValue(given)) // the new record's bytes are zero, which is Paradox's null
            encodeValue(doc, fields[i], defs[i].name, given, record);
    }
}

// encodeRecord of row `row` of `columns` (one per field): the typed values the columns keep go into the
// record as they are, without a QVariant each; anything else as encodeValue puts it.
QByteArray encodeRecord(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                        const std::vector<DatasetColumn> &columns, int row, int recordSize, qint32 *autoInc)
{
    QByteArray record(recordSize, '\0');
    encodeRecordInto(doc, fields, defs, columns, row, autoInc, record.data());
    return record;
}

namespace {

// Row `row` of `column` into its field's bytes of a record: the typed values the column keeps go in as
// they are, without a QVariant each; anything else as encodeValue puts it.
void encodeColumnValue(pxdoc_t *doc, const PxField &field, const QString &fieldName,
                       const DatasetColumn &column, int row, qint32 *autoInc, char *record)
{
    struct Encoder
    {
        pxdoc_t *doc;
        const PxField &field;
        const QString &fieldName;
        const DatasetColumn &column;
        int row;
        char *record;

        char *data() const { return record + field.offset; }
        void asValue() const { encodeValue(doc, field, fieldName, column.value(row), record); }
        void null() const {} // the new record's bytes are zero, which is Paradox's null
        void integer(qint64 value) const
        {
            const auto inRange = [&](qint64 limit) {
                if (value < -limit || value > limit) // refused, with the message every write gives
                    encodeValue(doc, field, fieldName, QVariant(qlonglong(value)), record);
                return value;
            };
            switch (field.type) {
            case pxfShort:
                return PX_put_data_short(doc, data(), field.length, short(inRange(kShortLimit)));
            case pxfLong:
                return PX_put_data_long(doc, data(), field.length, int(inRange(kLongLimit)));
            case pxfNumber:
            case pxfCurrency:
                return PX_put_data_double(doc, data(), field.length, double(value));
            default:
                return asValue();
            }
        }
        void number(double value) const
        {
            if ((field.type == pxfNumber || field.type == pxfCurrency) && std::isfinite(value))
                return PX_put_data_double(doc, data(), field.length, value);
            asValue();
        }
        void text(const QString &value) const
        {
            if (field.type != pxfAlpha)
                return asValue();
            if (!value.isEmpty()) // an empty text is null
                encodeAlpha(field, fieldName, value, data());
        }
        void variant(const QVariant &) const { asValue(); }
    };
    if (field.type == pxfAutoInc)
        encodeCounter(doc, field, fieldName, column.value(row), record, autoInc);
    else
        column.visit(row, Encoder{doc, field, fieldName, column, row, record});
}

} // namespace

void encodeRecordInto(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                      const std::vector<DatasetColumn> &columns, int row, qint32 *autoInc, char *record)
{
    for (int i = 0; i < fields.size(); ++i)
        encodeColumnValue(doc, fields[i], defs[i].name, columns[size_t(i)], row, autoInc, record);
}

void encodeRecordInto(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                      const std::vector<const DatasetColumn *> &columns, int row, qint32 *autoInc,
                      char *record)
{
    for (int i = 0; i < fields.size(); ++i)
        encodeColumnValue(doc, fields[i], defs[i].name, *columns[size_t(i)], row, autoInc, record);
}

} // namespace paradox

} // namespace vellora
