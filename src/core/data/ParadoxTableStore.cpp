// A Paradox table (.DB file) read and written through pxlib, and the creation of new Paradox tables.
#include "data/ParadoxTableStore.h"

#include "common/Error.h"
#include "text/CodePage.h"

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
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vellora {

namespace {

// Places in the common header every Paradox file begins with (little-endian). pxlib reads them too; we
// look at them first so that a foreign or cut-off file gives a clear message instead of garbage, and
// patch the counters when the records are laid out anew.
constexpr int kRecordSizeAt = 0x00;
constexpr int kHeaderSizeAt = 0x02;
constexpr int kFileTypeAt = 0x04;
constexpr int kBlockKiBAt = 0x05;
constexpr int kRecordCountAt = 0x06;
constexpr int kNextBlockAt = 0x0A;
constexpr int kFileBlocksAt = 0x0C;
constexpr int kFirstBlockAt = 0x0E;
constexpr int kLastBlockAt = 0x10;
constexpr int kFieldCountAt = 0x21;
constexpr int kPrimaryKeyFieldsAt = 0x23;
constexpr int kEncryptionAt = 0x25;
constexpr int kWriteProtectedAt = 0x38;
constexpr int kVersionAt = 0x39;
constexpr int kMaxBlocksAt = 0x3A;
constexpr int kAutoIncAt = 0x49;
constexpr int kFirstFreeBlockAt = 0x4D;
constexpr int kCommonHeaderSize = 0x58;
constexpr int kDataHeaderEncryptionAt = 0x5C; // in the data header of version 4.0 and later tables

constexpr quint32 kNoEncryption = 0xFF00FF00; // "look in the data header" marker of unencrypted tables
constexpr int kBlockHeaderSize = 6;           // next block, previous block, bytes used after the first record
constexpr int kBlobTrailerSize = 10;          // a memo or blob field ends in its pointer into the .MB file
// Paradox counts days from 1 January of the year 1 as day 1; this is the Julian day before it.
constexpr qint64 kJulianDayBeforeDayOne = 1721425;
constexpr double kMsecsPerDay = 86400000.0;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What the header says, read without pxlib.
struct HeaderFacts
{
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockKiB = 0;
    int fileBlocks = 0;
    int primaryKeyFields = 0;
    bool writeProtected = false;
    bool encrypted = false;
};

HeaderFacts readHeaderFacts(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("找不到 Paradox 数据表：%1").arg(nativePath(path)));
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString why = info.isFile() ? file.errorString() : QStringLiteral("这不是一个文件");
        throw Error(QStringLiteral("无法打开 Paradox 数据表 %1：%2").arg(nativePath(path), why));
    }
    const QByteArray head = file.read(kDataHeaderEncryptionAt + 4);
    const qint64 fileSize = file.size();
    const auto notParadox = [&] {
        return Error(QStringLiteral("%1 不是 Paradox 数据表，或者它的文件头已损坏").arg(nativePath(path)));
    };
    if (head.size() < kCommonHeaderSize)
        throw notParadox();
    const auto byteAt = [&](int at) { return quint8(head.at(at)); };
    const auto wordAt = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };

    HeaderFacts facts;
    facts.recordSize = wordAt(kRecordSizeAt);
    facts.headerSize = wordAt(kHeaderSizeAt);
    facts.fileType = byteAt(kFileTypeAt);
    facts.blockKiB = byteAt(kBlockKiBAt);
    facts.fileBlocks = wordAt(kFileBlocksAt);
    facts.primaryKeyFields = wordAt(kPrimaryKeyFieldsAt);
    facts.writeProtected = byteAt(kWriteProtectedAt) != 0;
    const int version = byteAt(kVersionAt);
    const int fieldCount = wordAt(kFieldCountAt);
    // Only the two kinds of table file hold records; the others are index files of a table.
    const bool isTable = facts.fileType == pxfFileTypIndexDB || facts.fileType == pxfFileTypNonIndexDB;
    if (!isTable || facts.blockKiB < 1 || facts.blockKiB > 32 || version < 3 || version > 15 ||
        facts.recordSize == 0 || fieldCount == 0 || fieldCount > 255 || facts.headerSize < kCommonHeaderSize)
        throw notParadox();
    if (facts.headerSize > fileSize ||
        facts.headerSize + qint64(facts.fileBlocks) * facts.blockKiB * 1024 > fileSize)
        throw Error(QStringLiteral("Paradox 数据表 %1 不完整，文件可能被截断了").arg(nativePath(path)));

    const quint32 encryption = qFromLittleEndian<quint32>(head.constData() + kEncryptionAt);
    if (encryption == kNoEncryption && version >= 5) {
        facts.encrypted = head.size() >= kDataHeaderEncryptionAt + 4 &&
                          qFromLittleEndian<quint32>(head.constData() + kDataHeaderEncryptionAt) != 0;
    } else {
        facts.encrypted = encryption != 0;
    }
    return facts;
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

// One table file opened read-only through pxlib for the length of an operation. Writing goes around
// pxlib (see applyChanges), so the document never holds changes of its own.
class PxDocument
{
public:
    explicit PxDocument(const QString &path) : m_path(path)
    {
        m_facts = readHeaderFacts(path);
        m_doc = PX_new3(collectMessage, nullptr, nullptr, nullptr, &m_messages);
        if (!m_doc)
            throw Error(QStringLiteral("pxlib 无法打开 Paradox 数据表 %1").arg(nativePath(path)));
        m_file = openFile(path, "rb");
        if (!m_file) {
            close();
            throw Error(QStringLiteral("无法打开 Paradox 数据表 %1").arg(nativePath(path)));
        }
        if (PX_open_fp(m_doc, m_file) < 0) {
            const QString why = explain();
            close();
            throw Error(QStringLiteral("%1 不是 Paradox 数据表，或者它已损坏%2").arg(nativePath(path), why));
        }
        // No PX_set_blob_file: pxlib 0.6 overruns its stack reading the blocks of a .MB file. Memo
        // values that fit into the record are read from there; see decodeValue for the others.
        readFields();
    }
    ~PxDocument() { close(); }
    PxDocument(const PxDocument &) = delete;
    PxDocument &operator=(const PxDocument &) = delete;

    pxdoc_t *doc() const { return m_doc; }
    const HeaderFacts &facts() const { return m_facts; }
    const QVector<PxField> &fields() const { return m_fields; }
    int recordCount() const { return PX_get_num_records(m_doc); }
    int recordSize() const { return m_facts.recordSize; }
    int codePage() const { return m_doc->px_head->px_doscodepage; }
    qint32 autoIncCounter() const { return m_doc->px_head->px_autoinc; }

    // The bytes of record `recno` (from 0, in file order) and where they stand in the file.
    QByteArray record(int recno, qint64 *filePosition = nullptr) const
    {
        QByteArray bytes(m_facts.recordSize, '\0');
        int deleted = 0;
        pxdatablockinfo_t where{};
        if (!PX_get_record2(m_doc, recno, bytes.data(), &deleted, &where)) {
            throw Error(QStringLiteral("Paradox 数据表 %1 已损坏：第 %2 条记录无法读取%3")
                            .arg(nativePath(m_path))
                            .arg(recno + 1)
                            .arg(explain()));
        }
        if (filePosition)
            *filePosition = where.recordpos;
        return bytes;
    }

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
        int offset = 0;
        for (int i = 0; i < count && fields; ++i) {
            PxField field;
            field.name = QByteArray(fields[i].px_fname ? fields[i].px_fname : "");
            field.type = quint8(fields[i].px_ftype);
            field.length = fields[i].px_flen;
            field.decimals = fields[i].px_fdc;
            field.offset = offset;
            offset += field.length;
            if (!findParadoxType([&](const ParadoxType &t) { return t.pxType == field.type; }) ||
                field.length <= 0) {
                throw Error(QStringLiteral("Paradox 数据表 %1 的字段“%2”类型未知（%3），文件可能已损坏")
                                .arg(nativePath(m_path), decodeAnsi(field.name))
                                .arg(field.type));
            }
            m_fields.append(field);
        }
        if (m_fields.isEmpty() || offset != m_facts.recordSize) {
            throw Error(QStringLiteral("Paradox 数据表 %1 已损坏：字段长度之和与记录长度不符")
                            .arg(nativePath(m_path)));
        }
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
    HeaderFacts m_facts;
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

QVariant decodeValue(pxdoc_t *doc, const PxField &field, const QByteArray &record)
{
    // pxlib's readers take a writable pointer although they only read.
    char *data = const_cast<char *>(record.constData()) + field.offset;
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
        if (isKeptInBlobFile(field, record.constData()))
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
    case pxfAlpha: {
        const QByteArray bytes = encodeText(fieldName, value.toString());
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
        break;
    }
    case pxfShort:
        PX_put_data_short(doc, data, field.length, short(integerOf(fieldName, value, 32767)));
        break;
    case pxfLong:
    case pxfAutoInc:
        PX_put_data_long(doc, data, field.length, int(integerOf(fieldName, value, 2147483647)));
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
    for (int i = 0; i < fields.size(); ++i) {
        QVariant value = values.value(i);
        if (fields[i].type == pxfAutoInc) {
            if (isNullValue(value))
                value = ++*autoInc;
            else
                *autoInc = qMax(*autoInc, qint32(integerOf(defs[i].name, value, 2147483647)));
        }
        encodeValue(doc, fields[i], defs[i].name, value, record.data());
    }
    return record;
}

void putWord(QByteArray &bytes, int at, int value)
{
    qToLittleEndian<quint16>(quint16(value), bytes.data() + at);
}

// The table file with `records` in this order: the table's own header, its counters set for the new
// records, and full data blocks numbered and chained from the first to the last.
QByteArray layOutTable(QByteArray header, int recordSize, int blockKiB, const QVector<QByteArray> &records,
                       qint32 autoInc)
{
    const int blockSize = blockKiB * 1024;
    const int perBlock = (blockSize - kBlockHeaderSize) / recordSize;
    const int blocks = perBlock > 0 ? int((records.size() + perBlock - 1) / perBlock) : 0;
    qToLittleEndian<qint32>(qint32(records.size()), header.data() + kRecordCountAt);
    putWord(header, kNextBlockAt, blocks);
    putWord(header, kFileBlocksAt, blocks);
    putWord(header, kFirstBlockAt, blocks > 0 ? 1 : 0);
    putWord(header, kLastBlockAt, blocks);
    putWord(header, kMaxBlocksAt, blocks);
    putWord(header, kFirstFreeBlockAt, 0);
    qToLittleEndian<qint32>(autoInc, header.data() + kAutoIncAt);

    QByteArray file = header;
    file.reserve(header.size() + qsizetype(blocks) * blockSize);
    for (int block = 0; block < blocks; ++block) {
        const int first = block * perBlock;
        const int count = qMin(perBlock, int(records.size()) - first);
        QByteArray data(blockSize, '\0');
        putWord(data, 0, block + 1 < blocks ? block + 2 : 0); // next block
        putWord(data, 2, block);                              // previous block, 0 before the first
        putWord(data, 4, (count - 1) * recordSize);           // bytes in use after the first record
        for (int i = 0; i < count; ++i)
            std::memcpy(data.data() + kBlockHeaderSize + i * recordSize, records[first + i].constData(),
                        size_t(recordSize));
        file += data;
    }
    return file;
}

void syncToDisk(QFile &file)
{
    file.flush();
#ifdef Q_OS_WIN
    _commit(file.handle());
#else
    ::fsync(file.handle());
#endif
}

// Puts `bytes` in place of the table file in one step, after pxlib has read every record back from a
// trial copy: the file in place is the old one or a complete new one.
void replaceTableFile(const QString &path, const QByteArray &bytes, const QVector<QByteArray> &records)
{
    QTemporaryDir trialDir;
    const QString trialPath = trialDir.filePath(QStringLiteral("trial.db"));
    QFile trial(trialPath);
    if (!trialDir.isValid() || !trial.open(QIODevice::WriteOnly) || trial.write(bytes) != bytes.size()) {
        throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：无法写入临时文件 %2")
                        .arg(nativePath(path), nativePath(trialPath)));
    }
    trial.close();
    {
        PxDocument check(trialPath);
        bool same = check.recordCount() == records.size();
        for (int i = 0; same && i < records.size(); ++i)
            same = check.record(i) == records[i];
        if (!same)
            throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：新文件读回时与预期不符，原文件未改动")
                            .arg(nativePath(path)));
    }
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit()) {
        throw Error(
            QStringLiteral("写入 Paradox 数据表 %1 失败：%2").arg(nativePath(path), target.errorString()));
    }
}

QString readOnlyReasonOf(const QString &path, const PxDocument &document)
{
    const HeaderFacts &facts = document.facts();
    const QString name = nativePath(path);
    // pxlib does not maintain index files; writing records behind the index's back would damage it.
    if (facts.fileType == pxfFileTypIndexDB || facts.primaryKeyFields > 0 ||
        !siblingFile(path, QStringLiteral("PX")).isEmpty()) {
        return QStringLiteral(
                   "Paradox 数据表 %1 带有主索引（.PX 文件），本程序不维护索引，只能读取，不能修改")
            .arg(name);
    }
    if (facts.encrypted)
        return QStringLiteral("Paradox 数据表 %1 有密码保护，只能读取，不能修改").arg(name);
    if (facts.writeProtected)
        return QStringLiteral("Paradox 数据表 %1 设置了写保护，只能读取，不能修改").arg(name);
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
    m_headerCodePage = document.codePage();
    for (const PxField &field : document.fields())
        m_fields.append(fieldDefOf(field));
    m_readOnlyReason = readOnlyReasonOf(filePath, document);
    const int count = document.recordCount();
    m_keys.resize(count);
    for (int i = 0; i < count; ++i)
        m_keys[i] = i;
    m_nextKey = count;
}

QString ParadoxTableStore::tableName() const
{
    return QFileInfo(m_path).completeBaseName();
}

qint64 ParadoxTableStore::rowCountHint()
{
    try {
        return PxDocument(m_path).recordCount();
    } catch (const Error &) {
        return -1; // loadAll will say what is wrong
    }
}

void ParadoxTableStore::loadAll(const std::function<void(qint64, RowValues &&)> &sink,
                                const ProgressCallback &progress)
{
    PxDocument document(m_path);
    if (document.recordSize() != m_recordSize || document.fields().size() != m_fields.size()) {
        throw Error(QStringLiteral("Paradox 数据表 %1 的结构已被其他程序改动，请重新打开数据库")
                        .arg(nativePath(m_path)));
    }
    const int count = document.recordCount();
    const QVector<PxField> &fields = document.fields();
    m_keys.resize(count);
    for (int recno = 0; recno < count; ++recno) {
        const QByteArray record = document.record(recno);
        RowValues values;
        values.reserve(fields.size());
        for (const PxField &field : fields)
            values.append(decodeValue(document.doc(), field, record));
        m_keys[recno] = recno;
        sink(recno, std::move(values));
        if (progress && (recno % 64 == 63 || recno + 1 == count))
            progress(recno + 1, count);
    }
    m_nextKey = count;
}

void ParadoxTableStore::checkUnchangedOnDisk(int recordCount) const
{
    if (recordCount != m_keys.size()) {
        throw Error(QStringLiteral("Paradox 数据表 %1 已被其他程序改动（现有 %2 条记录，打开时是 %3 条），"
                                   "请重新打开数据库后再修改")
                        .arg(nativePath(m_path))
                        .arg(recordCount)
                        .arg(m_keys.size()));
    }
}

QHash<qint64, qint64> ParadoxTableStore::applyChanges(const ChangeSet &changes)
{
    if (!canWrite())
        throw Error(m_readOnlyReason);
    if (changes.isEmpty())
        return {};

    PxDocument document(m_path);
    checkUnchangedOnDisk(document.recordCount());
    const QVector<PxField> &fields = document.fields();
    QHash<qint64, int> positionOf;
    for (int i = 0; i < m_keys.size(); ++i)
        positionOf.insert(m_keys[i], i);
    const auto positionOfKey = [&](qint64 key) {
        const auto found = positionOf.constFind(key);
        if (found == positionOf.constEnd()) {
            throw Error(QStringLiteral("Paradox 数据表 %1 里找不到要修改或删除的记录（%2）")
                            .arg(nativePath(m_path))
                            .arg(key));
        }
        return found.value();
    };
    const auto applyValues = [&](const QHash<int, QVariant> &values, QByteArray &record) {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (it.key() < 0 || it.key() >= fields.size())
                throw Error(QStringLiteral("Paradox 数据表 %1 没有第 %2 个字段")
                                .arg(nativePath(m_path))
                                .arg(it.key() + 1));
            encodeValue(document.doc(), fields[it.key()], m_fields[it.key()].name, it.value(), record.data());
        }
    };

    if (changes.added.isEmpty() && changes.deleted.isEmpty()) {
        // Only values changed: write those records over themselves, leaving the rest of the file as it is.
        struct Patch
        {
            qint64 filePosition = 0;
            QByteArray before;
            QByteArray after;
        };
        QVector<Patch> patches;
        for (auto it = changes.changed.constBegin(); it != changes.changed.constEnd(); ++it) {
            Patch patch;
            patch.before = document.record(positionOfKey(it.key()), &patch.filePosition);
            patch.after = patch.before;
            applyValues(it.value(), patch.after);
            patches.append(patch);
        }
        QFile file(m_path);
        if (!file.open(QIODevice::ReadWrite)) {
            throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：%2")
                            .arg(nativePath(m_path), file.errorString()));
        }
        // The bytes pxlib read must be the bytes at that place, or we would write somewhere else.
        for (const Patch &patch : patches) {
            if (!file.seek(patch.filePosition) || file.read(patch.before.size()) != patch.before) {
                throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：记录不在预期的位置，文件未改动")
                                .arg(nativePath(m_path)));
            }
        }
        for (const Patch &patch : patches) {
            if (!file.seek(patch.filePosition) || file.write(patch.after) != patch.after.size()) {
                throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：%2")
                                .arg(nativePath(m_path), file.errorString()));
            }
        }
        syncToDisk(file);
        return {};
    }

    // Rows are inserted or deleted: lay the records out anew in the dataset's order.
    QVector<QByteArray> records;
    records.reserve(m_keys.size() + changes.added.size());
    for (int recno = 0; recno < m_keys.size(); ++recno)
        records.append(document.record(recno));
    QVector<qint64> keys = m_keys;

    QSet<qint64> deleted;
    for (qint64 key : changes.deleted) {
        positionOfKey(key);
        deleted.insert(key);
    }
    for (auto it = changes.changed.constBegin(); it != changes.changed.constEnd(); ++it) {
        if (!deleted.contains(it.key()))
            applyValues(it.value(), records[positionOfKey(it.key())]);
    }
    for (int i = keys.size() - 1; i >= 0; --i) {
        if (deleted.contains(keys[i])) {
            keys.removeAt(i);
            records.removeAt(i);
        }
    }

    QHash<qint64, qint64> realKeys;
    qint64 nextKey = m_nextKey;
    qint32 autoInc = document.autoIncCounter();
    for (const ChangeSet::AddedRow &row : changes.added) {
        const QByteArray record =
            encodeRecord(document.doc(), fields, m_fields, row.values, m_recordSize, &autoInc);
        qsizetype at = keys.size();
        if (row.beforeKey != -1) {
            at = keys.indexOf(realKeys.value(row.beforeKey, row.beforeKey));
            if (at < 0) {
                throw Error(QStringLiteral("Paradox 数据表 %1 里找不到插入位置的记录（%2）")
                                .arg(nativePath(m_path))
                                .arg(row.beforeKey));
            }
        }
        const qint64 key = nextKey++;
        keys.insert(at, key);
        records.insert(at, record);
        realKeys.insert(row.tempKey, key);
    }

    QFile current(m_path);
    if (!current.open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("写入 Paradox 数据表 %1 失败：%2").arg(nativePath(m_path), current.errorString()));
    }
    const QByteArray header = current.read(document.facts().headerSize);
    current.close();
    const QByteArray bytes = layOutTable(header, m_recordSize, document.facts().blockKiB, records, autoInc);
    replaceTableFile(m_path, bytes, records);

    m_keys = keys;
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
            const QFileInfo target(path);
            QSaveFile blobs(target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral(".MB")));
            if (!madeBlobs.open(QIODevice::ReadOnly) || !blobs.open(QIODevice::WriteOnly) ||
                blobs.write(madeBlobs.readAll()) != madeBlobs.size() || !blobs.commit())
                throw Error(QStringLiteral("无法创建 Paradox 数据表 %1 的备注文件：%2")
                                .arg(nativePath(path), blobs.errorString()));
        }
        QFile made(workPath);
        if (!made.open(QIODevice::ReadOnly))
            throw Error(
                QStringLiteral("无法创建 Paradox 数据表 %1：%2").arg(nativePath(path), made.errorString()));
        replaceTableFile(path, made.readAll(), records);
    } catch (...) {
        cleanUp();
        throw;
    }
}

} // namespace vellora
