// A Paradox table (.DB file) read and written through pxlib, and the creation of new Paradox tables.
#include "store/ParadoxTableStore.h"

#include "common/Error.h"
#include "store/CommitHook.h"
#include "values/DatasetColumn.h"
#include "store/ParadoxBlocks.h"
#include "values/VariantInteger.h"
#include "text/CodePage.h"
#include "text/FileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

// paradox.h declares its C functions without extern "C" of its own.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellora {

namespace {

constexpr int kBlockHeaderSize = 6;  // next block, previous block, bytes used after the first record
constexpr int kBlobTrailerSize = 10; // a memo or blob field ends in its pointer into the .MB file
// Paradox counts days from 1 January of the year 1 as day 1; this is the Julian day before it.
constexpr qint64 kJulianDayBeforeDayOne = 1721425;
constexpr double kMsecsPerDay = 86400000.0;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file of the table's folder with the table's base name and the given extension, letter case ignored
// (tables copied from Windows come as STDITEMS.PX or StdItems.px).
QString siblingFile(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    const QString wanted = info.completeBaseName() + QLatin1Char('.') + extension;
    const QDir dir = info.absoluteDir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

FILE *openFile(const QString &path, const char *mode)
{
#ifdef Q_OS_WIN
    return _wfopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                   QString::fromLatin1(mode).toStdWString().c_str());
#else
    return std::fopen(QFile::encodeName(path).constData(), mode);
#endif
}

// pxlib reports through this instead of printing; warnings (a recalculated position and the like) are
// no failure, the errors explain one.
void collectMessage(pxdoc_t *, int level, const char *message, void *messages)
{
    if (level != PX_Warning && message)
        static_cast<QStringList *>(messages)->append(QString::fromLocal8Bit(message));
}

// The whole file through `file`, from where it stands.
QByteArray readWholeFile(FILE *file, const QString &path)
{
    QByteArray bytes;
    constexpr qsizetype kChunk = 1 << 20;
    for (;;) {
        const qsizetype had = bytes.size();
        bytes.resize(had + kChunk);
        const size_t got = std::fread(bytes.data() + had, 1, size_t(kChunk), file);
        bytes.resize(had + qsizetype(got));
        if (got < size_t(kChunk))
            break;
    }
    if (std::ferror(file))
        throw Error(QStringLiteral("无法读取 Paradox 数据表 %1：%2").arg(nativePath(path), systemErrorText(errno)));
    return bytes;
}
struct PxField
{
    QByteArray name;
    int type = 0;
    int length = 0;   // bytes in the record
    int decimals = 0; // BCD fields only
    int offset = 0;   // bytes before it in the record
};

bool isBlobType(int type)
{
    return type == pxfMemoBLOb || type == pxfFmtMemoBLOb || type == pxfBLOb || type == pxfOLE ||
           type == pxfGraphic;
}

// Each Paradox field type: the letter Paradox names it by ("A30", "N", "M20"), the dataset's type for it
// and its length in the record where that is fixed (0: the field's size decides).
struct ParadoxType
{
    int pxType;
    char code;
    FieldType type;
    int fixedLength;
};

// The first entry of a dataset type is the one a new field of that type gets.
constexpr ParadoxType kParadoxTypes[] = {
    {pxfAlpha, 'A', FieldType::String, 0},       {pxfNumber, 'N', FieldType::Float, 8},
    {pxfCurrency, '$', FieldType::Currency, 8},  {pxfShort, 'S', FieldType::Int16, 2},
    {pxfLong, 'I', FieldType::Int32, 4},         {pxfAutoInc, '+', FieldType::AutoInc, 4},
    {pxfDate, 'D', FieldType::Date, 4},          {pxfTime, 'T', FieldType::Time, 4},
    {pxfTimestamp, '@', FieldType::DateTime, 8}, {pxfLogical, 'L', FieldType::Bool, 1},
    {pxfMemoBLOb, 'M', FieldType::Memo, 0},      {pxfFmtMemoBLOb, 'F', FieldType::Memo, 0},
    {pxfBLOb, 'B', FieldType::Blob, 0},          {pxfOLE, 'O', FieldType::Blob, 0},
    {pxfGraphic, 'G', FieldType::Blob, 0},       {pxfBCD, '#', FieldType::Float, 17},
    {pxfBytes, 'Y', FieldType::Blob, 0},
};

template <typename Match> const ParadoxType *findParadoxType(Match match)
{
    const auto found = std::find_if(std::begin(kParadoxTypes), std::end(kParadoxTypes), match);
    return found == std::end(kParadoxTypes) ? nullptr : found;
}


// One table file read whole for the length of an operation: its header checked and its blocks walked
// (ParadoxBlocks) before pxlib sees it, so that pxlib, which follows block links without bounds, only
// ever meets a sound file. pxlib then reads the field descriptions and decodes values; the records come
// from the walked block positions. Writing goes around pxlib (see applyChanges).
class PxDocument
{
public:
    explicit PxDocument(const QString &path) : m_path(path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            throw Error(QStringLiteral("找不到 Paradox 数据表：%1").arg(nativePath(path)));
        if (!info.isFile())
            throw Error(QStringLiteral("无法打开 Paradox 数据表 %1：这不是一个文件").arg(nativePath(path)));
        m_file = openFile(path, "rb");
        if (!m_file) {
            throw Error(
                QStringLiteral("无法打开 Paradox 数据表 %1：%2").arg(nativePath(path), systemErrorText(errno)));
        }
        try {
            m_image = readParadoxImage(readWholeFile(m_file, path), path);
            // An encrypted table's blocks, links included, are scrambled: they cannot be checked, and
            // pxlib would follow whatever the scrambled links say.
            if (m_image.header.encrypted)
                throw Error(QStringLiteral("Paradox 数据表 %1 有密码保护，本程序不能读取").arg(nativePath(path)));
            std::rewind(m_file);
            m_doc = PX_new3(collectMessage, nullptr, nullptr, nullptr, &m_messages);
            if (!m_doc)
                throw Error(QStringLiteral("pxlib 无法打开 Paradox 数据表 %1").arg(nativePath(path)));
            if (PX_open_fp(m_doc, m_file) < 0) {
                throw Error(
                    QStringLiteral("%1 不是 Paradox 数据表，或者它已损坏%2").arg(nativePath(path), explain()));
            }
            // No PX_set_blob_file: pxlib 0.6 overruns its stack reading the blocks of a .MB file. Memo
            // values that fit into the record are read from there; see decodeValue for the others.
            readFields();
        } catch (...) {
            close();
            throw;
        }
    }
    ~PxDocument() { close(); }
    PxDocument(const PxDocument &) = delete;
    PxDocument &operator=(const PxDocument &) = delete;

    pxdoc_t *doc() const { return m_doc; }
    const ParadoxImage &image() const { return m_image; }
    const ParadoxHeader &header() const { return m_image.header; }
    const QVector<PxField> &fields() const { return m_fields; }
    int recordCount() const { return int(m_image.recordPositions.size()); }
    int recordSize() const { return m_image.header.recordSize; }
    // The bytes of record `recno` (from 0, in table order).
    const char *record(int recno) const { return m_image.record(recno); }

    // pxlib's last words, to append to a message.
    QString explain() const
    {
        return m_messages.isEmpty() ? QString() : QStringLiteral("（pxlib：%1）").arg(m_messages.last());
    }

private:
    void readFields()
    {
        const int count = PX_get_num_fields(m_doc);
        const pxfield_t *fields = PX_get_fields(m_doc);
        const auto broken = [&](const QString &what) {
            return Error(QStringLiteral("Paradox 数据表 %1 已损坏：%2").arg(nativePath(m_path), what));
        };
        int offset = 0;
        QSet<QString> names;
        for (int i = 0; i < count && fields; ++i) {
            PxField field;
            field.name = QByteArray(fields[i].px_fname ? fields[i].px_fname : "");
            field.type = quint8(fields[i].px_ftype);
            field.length = fields[i].px_flen;
            field.decimals = fields[i].px_fdc;
            field.offset = offset;
            offset += field.length;
            const ParadoxType *type =
                findParadoxType([&](const ParadoxType &t) { return t.pxType == field.type; });
            // A type whose length is fixed must have it: a changed type byte would decode other bytes.
            if (!type || field.length <= 0 || (type->fixedLength > 0 && field.length != type->fixedLength)) {
                throw Error(QStringLiteral("Paradox 数据表 %1 的字段“%2”类型未知（%3），文件可能已损坏")
                                .arg(nativePath(m_path), decodeAnsi(field.name))
                                .arg(field.type));
            }
            const QString name = decodeAnsi(field.name).toLower();
            if (name.isEmpty() || names.contains(name))
                throw broken(QStringLiteral("第 %1 个字段的名字为空或重复").arg(i + 1));
            names.insert(name);
            m_fields.append(field);
        }
        if (m_fields.size() != m_image.header.fieldCount || offset != m_image.header.recordSize)
            throw broken(QStringLiteral("字段长度之和与记录长度不符"));
    }

    void close()
    {
        if (m_doc) {
            PX_delete(m_doc); // closes first; our FILE stays ours
            m_doc = nullptr;
        }
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }

    QString m_path;
    ParadoxImage m_image;
    QStringList m_messages;
    pxdoc_t *m_doc = nullptr;
    FILE *m_file = nullptr;
    QVector<PxField> m_fields;
};

// The number a field's type letter carries: the length of a text or bytes field, the part of a memo or
// blob kept in the record, the decimals of a BCD number; -1 for types without one.
int typeNumberOf(const PxField &field)
{
    if (field.type == pxfAlpha || field.type == pxfBytes)
        return field.length;
    if (isBlobType(field.type))
        return field.length - kBlobTrailerSize;
    return field.type == pxfBCD ? field.decimals : -1;
}

FieldDef fieldDefOf(const PxField &field)
{
    const ParadoxType *type = findParadoxType([&](const ParadoxType &t) { return t.pxType == field.type; });
    FieldDef def;
    def.name = decodeAnsi(field.name);
    def.type = type ? type->type : FieldType::Unknown;
    def.size = field.type == pxfAlpha ? field.length : 0;
    def.lowestIsNull = def.type == FieldType::Int16 || def.type == FieldType::Int32 || def.type == FieldType::AutoInc;
    const int number = typeNumberOf(field);
    def.declaredType =
        QString(QLatin1Char(type ? type->code : '?')) + (number >= 0 ? QString::number(number) : QString());
    return def;
}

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

bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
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

// A whole new record from a row's values; a null autoincrement field takes the next counter value.
QByteArray encodeRecord(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                        const RowValues &values, int recordSize, qint32 *autoInc)
{
    QByteArray record(recordSize, '\0');
    const QVariant none;
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant &given = i < values.size() ? values[i] : none;
        if (fields[i].type == pxfAutoInc) {
            encodeCounter(doc, fields[i], defs[i].name, given, record.data(), autoInc);
            continue;
        }
        if (!isNullValue(given)) // the new record's bytes are zero, which is Paradox's null
            encodeValue(doc, fields[i], defs[i].name, given, record.data());
    }
    return record;
}

// encodeRecord of row `row` of `columns` (one per field): the typed values the columns keep go into the
// record as they are, without a QVariant each; anything else as encodeValue puts it.
QByteArray encodeRecord(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                        const std::vector<DatasetColumn> &columns, int row, int recordSize, qint32 *autoInc)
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
    QByteArray record(recordSize, '\0');
    for (int i = 0; i < fields.size(); ++i) {
        const DatasetColumn &column = columns[size_t(i)];
        if (fields[i].type == pxfAutoInc)
            encodeCounter(doc, fields[i], defs[i].name, column.value(row), record.data(), autoInc);
        else
            column.visit(row, Encoder{doc, fields[i], defs[i].name, column, row, record.data()});
    }
    return record;
}

// The fields' types and sizes as the header lists them, laid out in the record as pxlib lays them out.
QVector<PxField> fieldLayoutOf(const ParadoxImage &image)
{
    QVector<PxField> fields;
    int offset = 0;
    for (int i = 0; i < image.header.fieldCount; ++i) {
        PxField field;
        field.type = quint8(image.bytes.at(image.header.fieldInfoAt + 2 * i));
        const int size = quint8(image.bytes.at(image.header.fieldInfoAt + 2 * i + 1));
        field.length = field.type == pxfBCD ? 17 : size;
        field.decimals = field.type == pxfBCD ? size : 0;
        field.offset = offset;
        offset += field.length;
        fields.append(field);
    }
    return fields;
}

// The header's list of field types and sizes, to tell whether the table still has the fields it had.
QByteArray fieldInfoOf(const ParadoxImage &image)
{
    return image.bytes.mid(image.header.fieldInfoAt, qsizetype(image.header.fieldCount) * 2);
}

// Puts `bytes` in place of the file at `path` in one step: they are written into a new file beside it
// (the same folder, so that the final rename stays on one file system), every write checked, flushed
// and synced to the disk, and only then renamed over the old file. A kill or a power cut at any moment
// leaves the old file or the new one. The new file keeps the old one's permissions and, where the system
// lets us, its owner, so that a server running as another user can still write its tables.
// `beforeCommit` runs once the new file is on disk, before it takes the table's place.
void replaceFile(const QString &path, const QByteArray &bytes, const std::function<void()> &beforeCommit = {})
{
    const auto failed = [&](const QString &why) {
        return Error(QStringLiteral("写入 Paradox 数据表 %1 失败：%2。数据表未改动").arg(nativePath(path), why));
    };
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(QStringLiteral("无法在它的文件夹里建立临时文件（%1）").arg(file.errorString()));
    const QFileInfo old(path);
    if (old.exists() && !file.setPermissions(old.permissions()))
        throw failed(file.errorString());
#ifndef Q_OS_WIN
    struct stat oldStat
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &oldStat) == 0 &&
        (oldStat.st_uid != ::geteuid() || oldStat.st_gid != ::getegid())) {
        // Only an administrator may give a file away; anyone else's new file stays their own, as with
        // any program that saves by replacing.
        [[maybe_unused]] const int given = ::fchown(file.handle(), oldStat.st_uid, oldStat.st_gid);
    }
#endif
    if (file.write(bytes) != bytes.size())
        throw failed(file.errorString());
    if (!syncToDisk(file))
        throw failed(file.error() != QFileDevice::NoError ? file.errorString() : systemErrorText(errno));
    if (beforeCommit)
        beforeCommit();
    // Freeing the old file's space is the slowest part of a rename over it: done beside the caller.
    const int oldFile = holdFile(path);
    if (!file.commit()) {
        releaseHeldFile(oldFile);
        throw failed(file.errorString());
    }
    // The rename itself reaches the disk with the folder.
    syncFolder(old.absolutePath());
    releaseHeldFile(oldFile);
}

QString readOnlyReasonOf(const QString &path, const ParadoxHeader &header)
{
    const QString name = nativePath(path);
    // pxlib does not maintain index files; writing records behind the index's back would damage it.
    if (header.fileType == pxfFileTypIndexDB || header.primaryKeyFields > 0 ||
        !siblingFile(path, QStringLiteral("PX")).isEmpty()) {
        return QStringLiteral(
                   "Paradox 数据表 %1 带有主索引（.PX 文件），本程序不维护索引，只能读取，不能修改")
            .arg(name);
    }
    if (header.writeProtected)
        return QStringLiteral("Paradox 数据表 %1 设置了写保护，只能读取，不能修改").arg(name);
    // A file whose owner may not write it is meant to be left alone, even by an administrator who could.
    const QFileInfo file(path);
    if (!file.isWritable() || !(file.permissions() & QFileDevice::WriteOwner))
        return QStringLiteral("Paradox 数据表 %1 没有写入权限（文件是只读的），只能读取，不能修改").arg(name);
#ifndef Q_OS_WIN
    // A change is written into a new file beside the table, which then replaces it: the folder must take
    // new files. (Windows folders carry a read-only mark that means something else; there the write
    // itself says so.)
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable() || !(folder.permissions() & QFileDevice::WriteOwner)) {
        return QStringLiteral("Paradox 数据表 %1 所在的文件夹 %2 没有写入权限（修改时要在那里写好新文件再替换"
                              "数据表），只能读取，不能修改")
            .arg(name, nativePath(folder.absoluteFilePath()));
    }
#endif
    return {};
}

// The Paradox type and length of a field to create: its declared type letter, else the first type
// for its dataset type.
PxField layoutOf(const FieldDef &def)
{
    static const QRegularExpression code(QStringLiteral("^([ANSI$DT@L+MFBOG#Y])(\\d*)$"));
    const QRegularExpressionMatch match = code.match(def.declaredType.trimmed().toUpper());
    const ParadoxType *type = nullptr;
    int size = def.size;
    if (match.hasMatch()) {
        const char letter = match.captured(1).at(0).toLatin1();
        type = findParadoxType([&](const ParadoxType &t) { return t.code == letter; });
        if (!match.captured(2).isEmpty())
            size = match.captured(2).toInt();
    } else {
        // Paradox has no byte or 64-bit integer field; short and number hold their values.
        const FieldType wanted = def.type == FieldType::Byte    ? FieldType::Int16
                                 : def.type == FieldType::Int64 ? FieldType::Float
                                                                : def.type;
        type = findParadoxType([&](const ParadoxType &t) { return t.type == wanted; });
    }
    if (!type)
        throw Error(QStringLiteral("字段“%1”的类型不能用于 Paradox 数据表").arg(def.name));

    PxField field;
    field.name = encodeText(def.name, def.name);
    field.type = type->pxType;
    field.length = type->fixedLength;
    const auto check = [&](int low, int high) {
        if (size < low || size > high) {
            throw Error(QStringLiteral("Paradox 字段“%1”的长度 %2 不在 %3 到 %4 之间")
                            .arg(def.name)
                            .arg(size)
                            .arg(low)
                            .arg(high));
        }
    };
    if (type->pxType == pxfAlpha || type->pxType == pxfBytes) {
        check(1, 255);
        field.length = size;
    } else if (isBlobType(type->pxType)) {
        if (size == 0)
            size = 240; // the most a record may keep of a memo
        check(1, 240);
        field.length = size + kBlobTrailerSize;
    } else if (type->pxType == pxfBCD) {
        check(0, 32);
        field.decimals = size;
    }
    return field;
}

} // namespace

ParadoxTableStore::ParadoxTableStore(const QString &filePath) : m_path(filePath)
{
    const PxDocument document(filePath);
    m_recordSize = document.recordSize();
    m_headerCodePage = document.header().codePage;
    for (const PxField &field : document.fields())
        m_fields.append(fieldDefOf(field));
    m_readOnlyReason = readOnlyReasonOf(filePath, document.header());
    m_fieldInfo = fieldInfoOf(document.image());
    // Until loadAll runs, the rows are the records as they are now.
    const int count = document.recordCount();
    m_keys.resize(count);
    m_hashes.resize(count);
    for (int i = 0; i < count; ++i) {
        m_keys[i] = i;
        m_hashes[i] = paradoxRecordHash(document.record(i), m_recordSize);
    }
    m_fileSize = document.image().bytes.size();
    m_nextKey = count;
}

QString ParadoxTableStore::tableName() const
{
    return QFileInfo(m_path).completeBaseName();
}

qint64 ParadoxTableStore::rowCountHint()
{
    return m_keys.size();
}

void ParadoxTableStore::loadAll(const std::function<void(qint64, RowValues &&)> &sink,
                                const ProgressCallback &progress)
{
    const PxDocument document(m_path);
    if (document.recordSize() != m_recordSize || fieldInfoOf(document.image()) != m_fieldInfo) {
        throw Error(QStringLiteral("Paradox 数据表 %1 的结构已被其他程序改动，请重新打开数据库")
                        .arg(nativePath(m_path)));
    }
    const int count = document.recordCount();
    const QVector<PxField> &fields = document.fields();
    QVector<qint64> keys(count);
    QVector<quint64> hashes(count);
    for (int recno = 0; recno < count; ++recno) {
        const char *record = document.record(recno);
        RowValues values;
        values.reserve(fields.size());
        for (const PxField &field : fields)
            values.append(decodeValue(document.doc(), field, record));
        keys[recno] = recno;
        hashes[recno] = paradoxRecordHash(record, m_recordSize);
        sink(recno, std::move(values));
        if (progress && (recno % 64 == 63 || recno + 1 == count))
            progress(recno + 1, count);
    }
    m_keys = std::move(keys);
    m_hashes = std::move(hashes);
    m_fileSize = document.image().bytes.size();
    m_nextKey = count;
}

ParadoxKeyPlaces::ParadoxKeyPlaces(const QVector<qint64> &keys) : m_keys(keys)
{
    for (int i = 0; i < keys.size() && m_way == Way::KeyIsPlace; ++i) {
        if (keys[i] != i)
            m_way = Way::Halving;
    }
    if (m_way == Way::Halving && !std::is_sorted(keys.cbegin(), keys.cend())) {
        m_way = Way::Hash;
        m_places.reserve(keys.size());
        for (int i = 0; i < keys.size(); ++i)
            m_places.insert(keys[i], i);
    }
}

int ParadoxKeyPlaces::operator()(qint64 key) const
{
    switch (m_way) {
    case Way::KeyIsPlace:
        return key >= 0 && key < m_keys.size() ? int(key) : -1;
    case Way::Halving: {
        const auto found = std::lower_bound(m_keys.cbegin(), m_keys.cend(), key);
        return found != m_keys.cend() && *found == key ? int(found - m_keys.cbegin()) : -1;
    }
    case Way::Hash:
        break;
    }
    return m_places.value(key, -1);
}

QHash<qint64, qint64> ParadoxTableStore::applyChanges(const ChangeSet &changes)
{
    if (!canWrite())
        throw Error(m_readOnlyReason);
    if (changes.isEmpty())
        return {};

    // One read of the file: everything is checked and the new file built in memory before a byte is
    // written, and the new file replaces the old in one step. pxlib only encodes values here; the fields
    // are the ones the store opened with, as long as the header still describes them byte for byte.
    QFile file(m_path);
    QByteArray read;
    if (file.open(QIODevice::ReadOnly))
        read = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：无法读取它（%2）。数据表未改动")
                        .arg(nativePath(m_path), file.errorString()));
    }
    file.close();
    const ParadoxImage image = readParadoxImage(std::move(read), m_path);
    const QVector<PxField> fields = fieldLayoutOf(image);
    QStringList messages;
    const std::unique_ptr<pxdoc_t, void (*)(pxdoc_t *)> codec(
        PX_new3(collectMessage, nullptr, nullptr, nullptr, &messages), [](pxdoc_t *doc) { PX_delete(doc); });
    if (!codec)
        throw Error(QStringLiteral("pxlib 无法打开 Paradox 数据表 %1").arg(nativePath(m_path)));
    const auto changedElsewhere = [&] {
        return Error(QStringLiteral("Paradox 数据表 %1 已被其他程序改动，请重新打开数据库后再修改（这次的修改没有写入）")
                         .arg(nativePath(m_path)));
    };
    // Rows are found by their place in the file. Another program that deleted one row and appended
    // another leaves count and size as they were but moves the rows: each record to be written over or
    // deleted must still hold the bytes it held when it was loaded.
    if (image.header.encrypted || fieldInfoOf(image) != m_fieldInfo || image.header.recordSize != m_recordSize ||
        image.bytes.size() != m_fileSize || image.recordPositions.size() != m_keys.size())
        throw changedElsewhere();
    const ParadoxKeyPlaces positionOf(m_keys);
    const auto storedPosition = [&](qint64 key) {
        const int position = positionOf(key);
        if (position < 0) {
            throw Error(QStringLiteral("Paradox 数据表 %1 里找不到要修改或删除的记录（%2）")
                            .arg(nativePath(m_path))
                            .arg(key));
        }
        if (paradoxRecordHash(image.record(position), m_recordSize) != m_hashes[position])
            throw changedElsewhere();
        return position;
    };
    const auto applyValues = [&](const QHash<int, QVariant> &values, char *record) {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (it.key() < 0 || it.key() >= fields.size())
                throw Error(QStringLiteral("Paradox 数据表 %1 没有第 %2 个字段")
                                .arg(nativePath(m_path))
                                .arg(it.key() + 1));
            encodeValue(codec.get(), fields[it.key()], m_fields[it.key()].name, it.value(), record);
        }
    };

    QSet<qint64> deleted;
    for (qint64 key : changes.deleted) {
        storedPosition(key);
        deleted.insert(key);
    }
    QVector<int> changedPositions;
    changedPositions.reserve(changes.changed.size());
    for (auto it = changes.changed.constBegin(); it != changes.changed.constEnd(); ++it) {
        if (!deleted.contains(it.key()))
            changedPositions.append(storedPosition(it.key()));
    }

    QByteArray bytes;
    QVector<qint64> keys;
    QVector<quint64> hashes;  // what the store will know of each record
    QVector<qint64> laidOut;  // where the records went, when they were laid out anew
    bool laidAnew = false;
    QHash<qint64, qint64> realKeys;
    qint64 nextKey = m_nextKey;
    if (changes.added.isEmpty() && deleted.isEmpty()) {
        // Only values changed: the file as it is, with those records changed in place.
        bytes = image.bytes;
        char *base = bytes.data(); // a copy of its own from here on
        keys = m_keys;
        hashes = m_hashes;
        for (int position : changedPositions) {
            char *record = base + image.recordPositions[position];
            applyValues(changes.changed.value(m_keys[position]), record);
            hashes[position] = paradoxRecordHash(record, m_recordSize);
        }
    } else {
        // Rows are inserted or deleted: the records are laid out anew in the dataset's order. Changed and
        // added records are made in one buffer, sized first so that pointers into it stay valid.
        const int changedCount = int(changedPositions.size());
        QByteArray made(qsizetype(changedCount + changes.added.size()) * m_recordSize, '\0');
        QHash<int, const char *> changedRecord;
        for (int i = 0; i < changedCount; ++i) {
            const int position = changedPositions[i];
            char *record = made.data() + qsizetype(i) * m_recordSize;
            std::memcpy(record, image.record(position), size_t(m_recordSize));
            applyValues(changes.changed.value(m_keys[position]), record);
            changedRecord.insert(position, record);
        }

        // Each added row stands before a stored row (by its key), before a row added earlier in this set
        // (by its temporary key), or at the end.
        constexpr qint64 kAtTheEnd = -1;
        QHash<qint64, QVector<int>> addedBefore; // stored key or kAtTheEnd -> added rows, in order
        QHash<qint64, int> addedByTempKey;
        QVector<qint64> anchorOf(changes.added.size());
        qint32 autoInc = image.header.autoIncrement;
        for (int i = 0; i < changes.added.size(); ++i) {
            const ChangeSet::AddedRow &row = changes.added[i];
            const QByteArray record =
                row.columnRow >= 0
                    ? encodeRecord(codec.get(), fields, m_fields, *changes.addedColumns, row.columnRow, m_recordSize,
                                   &autoInc)
                    : encodeRecord(codec.get(), fields, m_fields, row.values, m_recordSize, &autoInc);
            std::memcpy(made.data() + qsizetype(changedCount + i) * m_recordSize, record.constData(),
                        size_t(m_recordSize));
            qint64 anchor = kAtTheEnd;
            if (row.beforeKey != -1) {
                if (const auto earlier = addedByTempKey.constFind(row.beforeKey);
                    earlier != addedByTempKey.constEnd()) {
                    anchor = anchorOf[earlier.value()];
                    QVector<int> &group = addedBefore[anchor];
                    group.insert(group.indexOf(earlier.value()), i);
                } else if (positionOf(row.beforeKey) >= 0) {
                    anchor = row.beforeKey;
                    addedBefore[anchor].append(i);
                } else {
                    throw Error(QStringLiteral("Paradox 数据表 %1 里找不到插入位置的记录（%2）")
                                    .arg(nativePath(m_path))
                                    .arg(row.beforeKey));
                }
            } else {
                addedBefore[anchor].append(i);
            }
            anchorOf[i] = anchor;
            addedByTempKey.insert(row.tempKey, i);
            realKeys.insert(row.tempKey, nextKey + i);
        }
        nextKey += changes.added.size();

        // Per place in the file: deleted or not, the changed record, the rows added before it.
        QVector<bool> deletedAt(m_keys.size(), false);
        for (qint64 key : std::as_const(deleted))
            deletedAt[positionOf(key)] = true;
        QVector<const char *> changedAt(m_keys.size(), nullptr);
        for (auto it = changedRecord.constBegin(); it != changedRecord.constEnd(); ++it)
            changedAt[it.key()] = it.value();
        QVector<const QVector<int> *> addedAt(m_keys.size(), nullptr);
        for (auto it = addedBefore.constBegin(); it != addedBefore.constEnd(); ++it) {
            if (it.key() != kAtTheEnd)
                addedAt[positionOf(it.key())] = &it.value();
        }

        QVector<const char *> records;
        records.reserve(m_keys.size() - deleted.size() + changes.added.size());
        keys.reserve(records.capacity());
        hashes.reserve(records.capacity());
        const auto placeAdded = [&](const QVector<int> &group) {
            for (int i : group) {
                records.append(made.constData() + qsizetype(changedCount + i) * m_recordSize);
                keys.append(realKeys.value(changes.added[i].tempKey));
                hashes.append(paradoxRecordHash(records.last(), m_recordSize));
            }
        };
        for (int position = 0; position < m_keys.size(); ++position) {
            if (addedAt[position])
                placeAdded(*addedAt[position]);
            if (deletedAt[position])
                continue;
            keys.append(m_keys[position]);
            if (const char *changed = changedAt[position]) {
                records.append(changed);
                hashes.append(paradoxRecordHash(changed, m_recordSize));
            } else {
                // A row the set does not touch keeps the fingerprint it was loaded with, even where
                // another program changed it meanwhile: the dataset still holds the values of then.
                records.append(image.record(position));
                hashes.append(m_hashes[position]);
            }
        }
        placeAdded(addedBefore.value(kAtTheEnd));

        bytes = layOutParadoxTable(image.bytes.left(image.header.headerSize), image.header, records, autoInc,
                                   &laidOut);
        laidAnew = true;
    }

    // The new file must read back as meant before it may replace the table: the same walk that opens a
    // table finds every record where it was put.
    const ParadoxImage written = readParadoxImage(bytes, m_path);
    if (written.recordPositions != (laidAnew ? laidOut : image.recordPositions) ||
        written.recordPositions.size() != keys.size()) {
        throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：新文件读回时与预期不符。数据表未改动")
                        .arg(nativePath(m_path)));
    }
    replaceFile(m_path, bytes, &BeforeCommit::run);

    m_keys = std::move(keys);
    m_hashes = std::move(hashes);
    m_fileSize = bytes.size();
    m_nextKey = nextKey;
    return realKeys;
}

void createParadoxTable(const QString &path, const FieldList &fields, const QList<RowValues> &rows,
                        int codePage)
{
    if (fields.isEmpty())
        throw Error(QStringLiteral("Paradox 数据表 %1 至少要有一个字段").arg(nativePath(path)));
    QVector<PxField> layout;
    int recordSize = 0;
    for (const FieldDef &def : fields) {
        PxField field = layoutOf(def);
        field.offset = recordSize;
        recordSize += field.length;
        layout.append(field);
    }
    // Blocks of 4 KiB, as the database engine makes them, or larger for very long records.
    int blockKiB = 4;
    while (blockKiB * 1024 - kBlockHeaderSize < recordSize && blockKiB < 32)
        blockKiB *= 2;
    if (blockKiB * 1024 - kBlockHeaderSize < recordSize)
        throw Error(
            QStringLiteral("Paradox 数据表 %1 的记录太长（%2 字节）").arg(nativePath(path)).arg(recordSize));

    QTemporaryDir workDir;
    const QString workPath = workDir.filePath(QStringLiteral("new.db"));
    QStringList messages;
    pxdoc_t *doc = PX_new3(collectMessage, nullptr, nullptr, nullptr, &messages);
    FILE *file = workDir.isValid() ? openFile(workPath, "w+b") : nullptr;
    const auto cleanUp = [&] {
        if (doc)
            PX_delete(doc);
        if (file)
            std::fclose(file);
        doc = nullptr;
        file = nullptr;
    };
    const auto failure = [&](const QString &what) {
        const QString why =
            messages.isEmpty() ? QString() : QStringLiteral("（pxlib：%1）").arg(messages.last());
        cleanUp();
        return Error(QStringLiteral("无法创建 Paradox 数据表 %1：%2%3").arg(nativePath(path), what, why));
    };
    if (!doc || !file)
        throw failure(QStringLiteral("无法写入临时文件"));

    try {
        // pxlib takes the field array and names and frees them with its own allocator.
        auto *pxFields =
            static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(layout.size()), "fields"));
        for (int i = 0; i < layout.size(); ++i) {
            pxFields[i].px_fname = PX_strdup(doc, layout[i].name.constData());
            pxFields[i].px_ftype = char(layout[i].type);
            pxFields[i].px_flen = layout[i].length;
            pxFields[i].px_fdc = layout[i].decimals;
        }
        if (PX_create_fp(doc, pxFields, int(layout.size()), file, pxfFileTypNonIndexDB) < 0)
            throw failure(QStringLiteral("pxlib 无法建立文件头"));

        QVector<QByteArray> records;
        qint32 autoInc = 0;
        for (const RowValues &row : rows)
            records.append(encodeRecord(doc, layout, fields, row, recordSize, &autoInc));

        doc->px_head->px_doscodepage = codePage;
        doc->px_head->px_maxtablesize = blockKiB;
        doc->px_head->px_autoinc = autoInc;
        if (PX_set_tablename(doc, QFileInfo(path).completeBaseName().toLocal8Bit().constData()) < 0)
            throw failure(QStringLiteral("pxlib 无法写入文件头"));
        for (int i = 0; i < records.size(); ++i) {
            if (PX_put_recordn(doc, records[i].data(), i) < 0)
                throw failure(QStringLiteral("pxlib 无法写入第 %1 条记录").arg(i + 1));
        }
        // A table with memo or blob fields comes with its .MB file, even while every value fits into
        // the records.
        const bool withBlobFile =
            std::any_of(layout.cbegin(), layout.cend(), [](const PxField &f) { return isBlobType(f.type); });
        const QString workBlobPath = workDir.filePath(QStringLiteral("new.mb"));
        if (withBlobFile &&
            PX_create_blob_file(PX_new_blob(doc), QFile::encodeName(workBlobPath).constData()) < 0)
            throw failure(QStringLiteral("pxlib 无法建立备注文件"));
        PX_delete(doc); // closes the document, writing what pxlib still holds; the FILE stays ours
        doc = nullptr;
        const bool flushed = std::fclose(file) == 0;
        file = nullptr;
        if (!flushed)
            throw failure(QStringLiteral("无法写入临时文件"));

        if (withBlobFile) {
            QFile madeBlobs(workBlobPath);
            if (!madeBlobs.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("无法创建 Paradox 数据表 %1 的备注文件：%2")
                                .arg(nativePath(path), madeBlobs.errorString()));
            const QFileInfo target(path);
            replaceFile(target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral(".MB")),
                        madeBlobs.readAll());
        }
        QFile made(workPath);
        if (!made.open(QIODevice::ReadOnly))
            throw Error(
                QStringLiteral("无法创建 Paradox 数据表 %1：%2").arg(nativePath(path), made.errorString()));
        // What pxlib wrote must read back, record for record, before it takes the table's place.
        const QByteArray bytes = made.readAll();
        const ParadoxImage check = readParadoxImage(bytes, path);
        bool same = check.recordPositions.size() == records.size();
        for (qsizetype i = 0; same && i < records.size(); ++i)
            same = std::memcmp(check.record(i), records[i].constData(), size_t(recordSize)) == 0;
        if (!same)
            throw Error(QStringLiteral("无法创建 Paradox 数据表 %1：pxlib 写出的文件读回时与预期不符")
                            .arg(nativePath(path)));
        replaceFile(path, bytes);
    } catch (...) {
        cleanUp();
        throw;
    }
}

} // namespace vellora
