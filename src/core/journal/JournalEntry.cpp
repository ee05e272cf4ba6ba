// One entry of the change journal: what changed (table rows or a file's bytes), where it came from,
// and its compact binary form on disk.
#include "journal/JournalEntry.h"

#include "common/Error.h"
#include "journal/JournalPacked.h"
#include "values/PackedRows.h"
#include "values/PackedRowsVisit.h"
#include "values/Varint.h"

#include <cstring>
#include <QDate>
#include <QStringEncoder>
#include <QTime>
#include <QtEndian>
#include <algorithm>

namespace vellora {

namespace {

constexpr char kEntryMagic[4] = {'V', 'J', 'E', '1'};
constexpr char kStatusMagic[4] = {'V', 'J', 'S', '1'};

// Values are tagged; integers are zigzag varints, so that the common small numbers take a byte or two
// and the journal of a many-row change stays near the size of the rows themselves.
enum Tag : quint8
{
    TagNull = 0,
    TagInt = 1,
    TagDouble = 2,
    TagText = 3,
    TagBytes = 4,
    TagFalse = 5,
    TagTrue = 6,
    TagDate = 7,
    TagTime = 8,
    TagDateTime = 9
};

quint64 fnv1a(const char *data, qsizetype size)
{
    quint64 hash = 1469598103934665603ULL;
    for (qsizetype i = 0; i < size; ++i) {
        hash ^= quint8(data[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A row's flags: it has values before (1), after (2); its values before are a packed row (4), as the
// change kept them, instead of tagged values.
constexpr quint8 kPackedBefore = 4;

class Writer
{
public:
    // An entry of many rows is written a byte at a time: into a buffer grown ahead, with the bytes
    // counted here, which the result then takes as it is.
    QByteArray result()
    {
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }
    qsizetype size() const { return m_size; }
    // Room for `more` bytes beyond those written, made once.
    void reserve(qsizetype more) { ensure(more); }
    void byte(quint8 value)
    {
        ensure(1);
        m_bytes.data()[m_size++] = char(value);
    }
    void varint(quint64 value)
    {
        ensure(10);
        char *at = m_bytes.data() + m_size;
        char *const start = at;
        while (value >= 0x80) {
            *at++ = char(quint8(value) | 0x80);
            value >>= 7;
        }
        *at++ = char(value);
        m_size += at - start;
    }
    void append(const char *data, qsizetype size)
    {
        ensure(size);
        std::memcpy(m_bytes.data() + m_size, data, size_t(size));
        m_size += size;
    }
    // Room for `size` bytes written straight at the returned place; done(end) counts them.
    char *place(qsizetype size)
    {
        ensure(size);
        return m_bytes.data() + m_size;
    }
    void done(const char *end) { m_size = end - m_bytes.constData(); }
    void integer(qint64 value) { varint(zigzag(value)); }
    void raw(const QByteArray &data)
    {
        varint(quint64(data.size()));
        append(data.constData(), data.size());
    }
    void text(const QString &value) { raw(value.toUtf8()); }
    void value(const QVariant &value)
    {
        if (!value.isValid() || value.isNull()) {
            byte(TagNull);
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            byte(value.toBool() ? TagTrue : TagFalse);
            return;
        case QMetaType::LongLong:
            byte(TagInt);
            integer(*static_cast<const qlonglong *>(value.constData()));
            return;
        case QMetaType::QString:
            byte(TagText);
            raw(static_cast<const QString *>(value.constData())->toUtf8());
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            byte(TagInt);
            integer(value.toLongLong());
            return;
        case QMetaType::ULongLong:
            byte(TagInt);
            integer(qint64(value.toULongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            byte(TagDouble);
            const double number = value.toDouble();
            char buffer[8];
            std::memcpy(buffer, &number, 8);
            append(buffer, 8);
            return;
        }
        case QMetaType::QByteArray:
            byte(TagBytes);
            raw(value.toByteArray());
            return;
        case QMetaType::QDate:
            byte(TagDate);
            integer(value.toDate().toJulianDay());
            return;
        case QMetaType::QTime:
            byte(TagTime);
            integer(value.toTime().msecsSinceStartOfDay());
            return;
        case QMetaType::QDateTime:
            byte(TagDateTime);
            text(value.toDateTime().toString(Qt::ISODateWithMs));
            return;
        default:
            byte(TagText);
            text(value.toString());
            return;
        }
    }
    // Brings the checksum up to the bytes written so far. Called after each row of a large entry: the
    // hash, a chain of multiplications, then runs beside the next row's writing instead of after all.
    void hashWritten()
    {
        // In locals: the members could alias the bytes, and would be stored and read again per byte.
        quint64 hash = m_hash;
        const char *data = m_bytes.constData();
        for (qsizetype i = m_hashed; i < m_size; ++i) {
            hash ^= quint8(data[i]);
            hash *= 1099511628211ULL;
        }
        m_hash = hash;
        m_hashed = m_size;
    }
    void checksum()
    {
        hashWritten();
        integer(qint64(m_hash));
    }

private:
    void ensure(qsizetype more)
    {
        if (m_bytes.size() - m_size < more)
            m_bytes.resize(std::max(m_bytes.size() * 2, m_size + more + 64));
    }
    QByteArray m_bytes;
    qsizetype m_size = 0;
    quint64 m_hash = 1469598103934665603ULL; // FNV-1a of the bytes before m_hashed
    qsizetype m_hashed = 0;
};

class Reader
{
public:
    Reader(const QByteArray &bytes, qsizetype end) : m_bytes(bytes), m_end(end) {}

    [[noreturn]] static void damaged() { throw Error(QStringLiteral("修改历史记录已损坏")); }
    quint8 byte()
    {
        if (m_at >= m_end)
            damaged();
        return quint8(m_bytes[m_at++]);
    }
    quint64 varint()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = byte();
            value |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
        damaged();
    }
    qint64 integer()
    {
        return unzigzag(varint());
    }
    QByteArray raw()
    {
        const quint64 size = varint();
        if (size > quint64(m_end - m_at))
            damaged();
        const QByteArray data = m_bytes.mid(m_at, qsizetype(size));
        m_at += qsizetype(size);
        return data;
    }
    QString text()
    {
        const quint64 size = varint();
        if (size > quint64(m_end - m_at))
            damaged();
        const QString data = QString::fromUtf8(m_bytes.constData() + m_at, qsizetype(size));
        m_at += qsizetype(size);
        return data;
    }
    QVariant value(quint8 tag)
    {
        switch (tag) {
        case TagNull:
            return {};
        case TagInt:
            return QVariant(qlonglong(integer()));
        case TagDouble: {
            if (m_end - m_at < 8)
                damaged();
            double number;
            std::memcpy(&number, m_bytes.constData() + m_at, 8);
            m_at += 8;
            return QVariant(number);
        }
        case TagText:
            return QVariant(text());
        case TagBytes:
            return QVariant(raw());
        case TagFalse:
            return QVariant(false);
        case TagTrue:
            return QVariant(true);
        case TagDate:
            return QVariant(QDate::fromJulianDay(integer()));
        case TagTime:
            return QVariant(QTime::fromMSecsSinceStartOfDay(int(integer())));
        case TagDateTime:
            return QVariant(QDateTime::fromString(text(), Qt::ISODateWithMs));
        default:
            damaged();
        }
    }
    QVariant value() { return value(byte()); }
    // Passes over a value without making it.
    void skipValue()
    {
        switch (byte()) {
        case TagNull:
        case TagFalse:
        case TagTrue:
            return;
        case TagInt:
        case TagDate:
        case TagTime:
            varint();
            return;
        case TagDouble:
            skip(8);
            return;
        case TagText:
        case TagBytes:
        case TagDateTime:
            skip(varint());
            return;
        default:
            damaged();
        }
    }
    // Packs the value here as PackedRows would pack the QVariant value() makes of it.
    void packValue(PackedRowWriter &out)
    {
        const quint8 tag = byte();
        switch (tag) {
        case TagNull:
            out.null();
            return;
        case TagInt:
            out.int64(integer());
            return;
        case TagText:
            out.text(text());
            return;
        case TagFalse:
        case TagTrue:
            out.boolean(tag == TagTrue);
            return;
        default:
            out.variant(value(tag));
            return;
        }
    }
    quint64 fixed64()
    {
        if (m_end - m_at < 8)
            damaged();
        const quint64 value = qFromLittleEndian<quint64>(m_bytes.constData() + m_at);
        m_at += 8;
        return value;
    }
    qsizetype at() const { return m_at; }
    void seek(qsizetype at) { m_at = at; }

private:
    void skip(quint64 size)
    {
        if (size > quint64(m_end - m_at))
            damaged();
        m_at += qsizetype(size);
    }
    const QByteArray &m_bytes;
    qsizetype m_end;
    qsizetype m_at = 0;
};

// Checks the magic and the checksum at the end; returns where the checksum begins.
qsizetype checkedEnd(const QByteArray &bytes, const char (&magic)[4])
{
    if (bytes.size() < 6 || std::memcmp(bytes.constData(), magic, 4) != 0)
        Reader::damaged();
    // The checksum is the last varint, of one to ten bytes. Where it begins cannot be told from its bytes
    // alone: the bytes before it may end with a high bit too (a file's bytes, a fingerprint). Each
    // possible beginning is tried, the hash of the bytes before it growing a byte at a time.
    const qsizetype size = bytes.size();
    const char *data = bytes.constData();
    if (quint8(data[size - 1]) & 0x80)
        Reader::damaged();
    qsizetype first = size - 1; // the earliest possible beginning: bytes from there on, but the last, have the high bit
    while (first > 4 && size - first < 10 && (quint8(data[first - 1]) & 0x80))
        --first;
    quint64 hash = fnv1a(data, first);
    for (qsizetype start = first; start < size; ++start) {
        quint64 v = 0;
        int shift = 0;
        for (qsizetype i = start; i < size; ++i, shift += 7)
            v |= quint64(quint8(data[i]) & 0x7f) << shift;
        if ((qint64(v >> 1) ^ -qint64(v & 1)) == qint64(hash))
            return start;
        hash ^= quint8(data[start]);
        hash *= 1099511628211ULL;
    }
    Reader::damaged();
}

// Passes over a packed value whose tag was just read.
void skipPackedValue(quint8 tag, const char *&at, const char *end)
{
    using namespace packed;
    switch (tag) {
    case Int:
    case LongLong:
        takeNumber(at, end);
        break;
    case Double:
        at += 8;
        break;
    case Text:
        at += qsizetype(takeNumber(at, end)) * 2;
        break;
    case Streamed:
        at += qsizetype(takeNumber(at, end));
        break;
    default:
        break;
    }
}

// Value `field` of a packed row, read as unpackBefore reads it, without making the others.
QVariant packedValueAt(const QByteArray &packed, int field)
{
    using namespace packed;
    const char *at = packed.constData();
    const char *const end = at + packed.size();
    const qsizetype count = qsizetype(takeNumber(at, end));
    for (qsizetype i = 0; i < count && at < end; ++i) {
        const quint8 tag = quint8(*at++);
        if (i == field) {
            switch (tag) {
            case False:
            case True:
                return QVariant(tag == True);
            case Int:
            case LongLong:
                return QVariant(qlonglong(unzigzag(takeNumber(at, end))));
            case Double: {
                double number = 0;
                if (end - at >= 8)
                    std::memcpy(&number, at, 8);
                return QVariant(number);
            }
            case Text: {
                const qsizetype length = std::min<qsizetype>(qsizetype(takeNumber(at, end)), (end - at) / 2);
                return QVariant(QString(reinterpret_cast<const QChar *>(at), length));
            }
            case Streamed: {
                const qsizetype length = qsizetype(takeNumber(at, end));
                QDataStream stream(QByteArray::fromRawData(at, std::min<qsizetype>(length, end - at)));
                stream.setVersion(kStreamVersion);
                QVariant value;
                stream >> value;
                return value;
            }
            default: // Invalid, NullText
                return {};
            }
        }
        skipPackedValue(tag, at, end);
    }
    return {};
}

// The packed row with the values of the fields in `values` (in field order) replaced; the others keep
// their bytes as they are.
QByteArray packedWith(const QByteArray &packed, const QVector<QPair<int, QVariant>> &values)
{
    using namespace packed;
    const char *at = packed.constData();
    const char *const end = at + packed.size();
    const qsizetype count = qsizetype(takeNumber(at, end));
    QByteArray out;
    out.reserve(packed.size() + 16);
    const char *copied = packed.constData(); // the bytes before this are in `out`
    qsizetype next = 0;
    for (qsizetype i = 0; i < count && at < end && next < values.size(); ++i) {
        const char *const start = at;
        skipPackedValue(quint8(*at++), at, end);
        if (values[next].first != i)
            continue;
        out.append(copied, start - copied);
        // The value's bytes, as a row of it alone holds them after its count (one byte: 1).
        const QByteArray alone = PackedRows::pack({values[next].second});
        out.append(alone.constData() + 1, alone.size() - 1);
        copied = std::min(at, end);
        ++next;
    }
    out.append(copied, end - copied);
    return out;
}

// The values before of a row kept packed (see PackedRows), read as Reader::value reads its own: every
// integer a qlonglong, a null text a null value; exactly `fields` of them.
void unpackBefore(const QByteArray &packed, int fields, RowValues &values)
{
    PackedRows::unpack(packed, values);
    values.resize(fields);
    for (QVariant &value : values) {
        if (value.typeId() == QMetaType::Int)
            value = QVariant(qlonglong(*static_cast<const int *>(value.constData())));
        else if (value.typeId() == QMetaType::QString && static_cast<const QString *>(value.constData())->isNull())
            value = QVariant();
    }
}

// A structure entry's fields before and after travel where a file entry keeps its first file's bytes
// before: readers that know no structure pass over those bytes, and an entry without them (a
// conversion, or one written before structures were kept) keeps the slot empty.
constexpr quint8 kStructureVersion = 1;

enum FieldFlag : quint8
{
    FieldRowKey = 1,
    FieldKeyAlias = 2,
    FieldLowestIsNull = 4
};

void writeFields(Writer &out, const FieldList &fields)
{
    out.varint(quint64(fields.size()));
    for (const FieldDef &field : fields) {
        out.text(field.name);
        out.byte(quint8(field.type));
        out.integer(field.size);
        out.text(field.declaredType);
        out.byte(quint8((field.isRowKey ? FieldRowKey : 0) | (field.isKeyAlias ? FieldKeyAlias : 0) |
                        (field.lowestIsNull ? FieldLowestIsNull : 0)));
    }
}

FieldList readFields(Reader &in)
{
    const quint64 count = in.varint();
    if (count > 100000)
        Reader::damaged();
    FieldList fields;
    for (quint64 i = 0; i < count; ++i) {
        FieldDef field;
        field.name = in.text();
        const quint8 type = in.byte();
        if (type > quint8(FieldType::Unknown))
            Reader::damaged();
        field.type = FieldType(type);
        field.size = int(in.integer());
        field.declaredType = in.text();
        const quint8 flags = in.byte();
        field.isRowKey = flags & FieldRowKey;
        field.isKeyAlias = flags & FieldKeyAlias;
        field.lowestIsNull = flags & FieldLowestIsNull;
        fields.append(field);
    }
    return fields;
}

QByteArray encodeStructure(const JournalEntry &entry)
{
    if (entry.kind != JournalKind::Field || entry.structure == StructureChange::None)
        return {};
    Writer out;
    out.byte(kStructureVersion);
    out.byte(quint8(entry.structure));
    writeFields(out, entry.fieldsBefore);
    writeFields(out, entry.fieldsAfter);
    return out.result();
}

// Fills the entry's structure from its slot. A later version's structure leaves it listed only.
void decodeStructure(const QByteArray &bytes, JournalEntry &entry)
{
    if (bytes.isEmpty())
        return;
    Reader in(bytes, bytes.size());
    if (in.byte() != kStructureVersion)
        return;
    const quint8 change = in.byte();
    if (change > quint8(StructureChange::FieldsReordered))
        Reader::damaged();
    entry.structure = StructureChange(change);
    entry.fieldsBefore = readFields(in);
    entry.fieldsAfter = readFields(in);
    if (in.at() != bytes.size())
        Reader::damaged();
}

} // namespace

qint64 JournalEntry::countAfter() const
{
    if (countBefore < 0)
        return -1;
    qint64 count = countBefore;
    for (const JournalRow &row : rows)
        count += (row.hasAfter ? 1 : 0) - (row.hasBefore ? 1 : 0);
    return count;
}

QByteArray encodeJournalEntry(const JournalEntry &entry)
{
    return encodeJournalEntry(entry, {});
}

QByteArray encodeJournalEntry(const JournalEntry &entry, const QVector<QByteArray> &packedBefore)
{
    Writer out;
    out.append(kEntryMagic, 4);
    out.integer(entry.number);
    out.byte(quint8(entry.kind));
    out.integer(entry.time.toMSecsSinceEpoch());
    out.integer(entry.table);
    out.text(entry.tableName);
    out.text(entry.origin);
    out.text(entry.summary);
    out.byte(entry.positional ? 1 : 0);
    out.integer(entry.countBefore);
    out.integer(entry.maxKeyBefore);
    out.integer(entry.keyField);
    out.varint(quint64(entry.fieldNames.size()));
    for (int i = 0; i < entry.fieldNames.size(); ++i) {
        out.text(entry.fieldNames[i]);
        out.byte(quint8(entry.fieldTypes.value(i, FieldType::Unknown)));
    }
    out.varint(quint64(entry.rows.size()));
    // About the size of the packed rows before, and as much again for the rest.
    qsizetype expected = 0;
    for (const QByteArray &packed : packedBefore)
        expected += packed.size();
    out.reserve(expected * 2);
    // The header ends here; a list of entries reads no further.
    const int fields = int(entry.fieldNames.size());
    for (qsizetype index = 0; index < entry.rows.size(); ++index) {
        out.hashWritten();
        const JournalRow &row = entry.rows[index];
        static const QByteArray none;
        const QByteArray &packed = index < packedBefore.size() ? packedBefore[index] : none;
        // Without its written cells, a changed row's cells are found by comparing with the values
        // before: packed ones are unpacked for that.
        RowValues unpacked;
        if (!packed.isEmpty() && row.hasBefore && row.hasAfter && row.written.isEmpty())
            PackedRows::unpack(packed, unpacked);
        const RowValues &before = packed.isEmpty() ? row.before : unpacked;
        const bool keptPacked = row.hasBefore && !packed.isEmpty();
        out.byte(quint8((row.hasBefore ? 1 : 0) | (row.hasAfter ? 2 : 0) | (keptPacked ? kPackedBefore : 0)));
        out.integer(row.beforeLoc);
        out.integer(row.afterLoc);
        out.integer(row.anchor);
        if (keptPacked) {
            out.raw(packed); // as the change kept it: no value is made or turned into another form
        } else if (row.hasBefore) {
            for (int f = 0; f < fields; ++f)
                out.value(row.before.value(f));
        }
        if (row.hasAfter && row.hasBefore) {
            // Only the cells the change wrote, by field.
            if (!row.written.isEmpty()) {
                out.varint(quint64(row.written.size()));
                for (const auto &cell : row.written) {
                    out.varint(quint64(cell.first));
                    out.value(cell.second);
                }
            } else {
                QVector<int> changed;
                for (int f = 0; f < fields; ++f) {
                    const QVariant &after = row.after.value(f);
                    const QVariant &was = before.value(f);
                    if (!sameStoredValue(after, was) || after.typeId() != was.typeId())
                        changed.append(f);
                }
                out.varint(quint64(changed.size()));
                for (int f : changed) {
                    out.varint(quint64(f));
                    out.value(row.after.value(f));
                }
            }
        } else if (row.hasAfter) {
            for (int f = 0; f < fields; ++f)
                out.value(row.after.value(f));
        }
    }
    // The first file where entries of one file always kept it; the others after it. A structure entry
    // keeps its fields there instead.
    const JournalFile first = entry.files.value(0);
    out.byte(first.existedBefore ? 1 : 0);
    out.raw(entry.kind == JournalKind::Field ? encodeStructure(entry) : first.bytesBefore);
    out.byte(first.hasBytesAfter ? 1 : 0);
    out.raw(first.bytesAfter);
    if (entry.files.size() > 1) {
        out.varint(quint64(entry.files.size() - 1));
        for (qsizetype i = 1; i < entry.files.size(); ++i) {
            out.text(entry.files[i].path);
            out.byte(entry.files[i].existedBefore ? 1 : 0);
            out.raw(entry.files[i].bytesBefore);
        }
    }
    out.checksum();
    return out.result();
}

namespace {

// Reads the header of an entry (all but rows and bytes) into `entry`; returns the number of rows.
quint64 readHeader(Reader &in, JournalEntry &entry)
{
    for (int i = 0; i < 4; ++i)
        in.byte();
    entry.number = in.integer();
    const quint8 kind = in.byte();
    if (kind > quint8(JournalKind::Field))
        Reader::damaged();
    entry.kind = JournalKind(kind);
    entry.time = QDateTime::fromMSecsSinceEpoch(in.integer());
    entry.table = int(in.integer());
    entry.tableName = in.text();
    entry.origin = in.text();
    entry.summary = in.text();
    entry.positional = in.byte() != 0;
    entry.countBefore = in.integer();
    entry.maxKeyBefore = in.integer();
    entry.keyField = int(in.integer());
    const quint64 fields = in.varint();
    if (fields > 100000)
        Reader::damaged();
    for (quint64 i = 0; i < fields; ++i) {
        entry.fieldNames.append(in.text());
        const quint8 type = in.byte();
        if (type > quint8(FieldType::Unknown))
            Reader::damaged();
        entry.fieldTypes.append(FieldType(type));
    }
    return in.varint();
}

} // namespace

JournalEntry decodeJournalEntry(const QByteArray &bytes, bool headerOnly)
{
    const qsizetype end = headerOnly ? bytes.size() : checkedEnd(bytes, kEntryMagic);
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), kEntryMagic, 4) != 0)
        Reader::damaged();
    Reader in(bytes, end);
    JournalEntry entry;
    const quint64 rows = readHeader(in, entry);
    const quint64 fields = quint64(entry.fieldNames.size());
    if (headerOnly && entry.kind == JournalKind::Field && rows == 0) {
        // Its fields follow the header at once: a list shows whether it can be undone. A list checks
        // no checksum; bytes that do not read leave it listed only, and a full read says they are damaged.
        try {
            in.byte();
            decodeStructure(in.raw(), entry);
        } catch (const Error &) {
            entry.structure = StructureChange::None;
            entry.fieldsBefore.clear();
            entry.fieldsAfter.clear();
        }
    }
    if (headerOnly)
        return entry;
    if (rows > quint64(bytes.size()))
        Reader::damaged();
    entry.rows.resize(qsizetype(rows));
    const int fieldCount = int(fields);
    for (JournalRow &row : entry.rows) {
        const quint8 flags = in.byte();
        if (flags > (1 | 2 | kPackedBefore) || ((flags & kPackedBefore) && !(flags & 1)))
            Reader::damaged();
        row.hasBefore = flags & 1;
        row.hasAfter = flags & 2;
        row.beforeLoc = in.integer();
        row.afterLoc = in.integer();
        row.anchor = in.integer();
        if (flags & kPackedBefore) {
            unpackBefore(in.raw(), fieldCount, row.before);
        } else if (row.hasBefore) {
            row.before.resize(fieldCount);
            for (int f = 0; f < fieldCount; ++f)
                row.before[f] = in.value();
        }
        if (row.hasAfter && row.hasBefore) {
            row.after = row.before;
            const quint64 cells = in.varint();
            if (cells > quint64(fieldCount))
                Reader::damaged();
            for (quint64 i = 0; i < cells; ++i) {
                const quint64 field = in.varint();
                if (field >= quint64(fieldCount))
                    Reader::damaged();
                row.after[int(field)] = in.value();
            }
        } else if (row.hasAfter) {
            row.after.resize(fieldCount);
            for (int f = 0; f < fieldCount; ++f)
                row.after[f] = in.value();
        }
    }
    JournalFile first;
    first.path = entry.tableName;
    first.existedBefore = in.byte() != 0;
    first.bytesBefore = in.raw();
    first.hasBytesAfter = in.byte() != 0;
    first.bytesAfter = in.raw();
    if (entry.kind == JournalKind::Field)
        decodeStructure(first.bytesBefore, entry);
    if (entry.kind == JournalKind::File) {
        entry.files.append(first);
        if (in.at() != end) {
            const quint64 more = in.varint();
            if (more > quint64(end))
                Reader::damaged();
            for (quint64 i = 0; i < more; ++i) {
                JournalFile file;
                file.path = in.text();
                file.existedBefore = in.byte() != 0;
                file.bytesBefore = in.raw();
                entry.files.append(file);
            }
        }
    }
    if (in.at() != end)
        Reader::damaged();
    return entry;
}

bool decodeJournalInPlace(const QByteArray &bytes, bool toBefore, bool packFrom, QVector<JournalInPlaceRow> &rows)
{
    rows.clear();
    const qsizetype end = checkedEnd(bytes, kEntryMagic);
    Reader in(bytes, end);
    JournalEntry entry;
    const quint64 count = readHeader(in, entry);
    if (entry.kind != JournalKind::Table || count > quint64(bytes.size()))
        return false;
    const int fields = int(entry.fieldNames.size());
    rows.resize(qsizetype(count));
    QVector<qsizetype> beforeAt(fields);      // tagged values before: where each begins
    QVector<qsizetype> writtenAt(fields, -1); // where the written value of a field begins, if any
    QVector<int> written;
    QVector<QPair<int, QVariant>> replaced;
    PackedRowWriter packer;
    for (JournalInPlaceRow &row : rows) {
        const quint8 flags = in.byte();
        if ((flags & 3) != 3) { // a row inserted or deleted
            rows.clear();
            return false;
        }
        if (flags & ~quint8(3 | kPackedBefore))
            Reader::damaged();
        row.beforeLoc = in.integer();
        row.afterLoc = in.integer();
        in.integer(); // the anchor, for inserted and deleted rows only
        QByteArray packedBefore;
        if (flags & kPackedBefore) {
            packedBefore = in.raw();
        } else {
            for (int f = 0; f < fields; ++f) {
                beforeAt[f] = in.at();
                in.skipValue();
            }
        }
        const quint64 cells = in.varint();
        if (cells > quint64(fields))
            Reader::damaged();
        written.clear();
        for (quint64 i = 0; i < cells; ++i) {
            const quint64 field = in.varint();
            if (field >= quint64(fields))
                Reader::damaged();
            if (writtenAt[int(field)] < 0)
                written.append(int(field));
            writtenAt[int(field)] = in.at();
            in.skipValue();
        }
        const qsizetype rowEnd = in.at();
        const auto beforeValue = [&](int f) {
            if (flags & kPackedBefore)
                return packedValueAt(packedBefore, f);
            in.seek(beforeAt[f]);
            return in.value();
        };
        // Only the written cells can differ: the side after is the side before with them.
        for (int f : std::as_const(written)) {
            if (f == entry.keyField)
                continue;
            const QVariant before = beforeValue(f);
            in.seek(writtenAt[f]);
            const QVariant after = in.value();
            if (!sameStoredValue(before, after) || before.typeId() != after.typeId())
                row.cells.insert(f, toBefore ? before : after);
        }
        if (packFrom && (flags & kPackedBefore)) {
            if (!toBefore) {
                row.packedFrom = packedBefore; // the row as the change found it
            } else {
                // The row as the change left it: the one kept with the written values in place.
                replaced.clear();
                for (int f : std::as_const(written)) {
                    in.seek(writtenAt[f]);
                    replaced.append({f, in.value()});
                }
                std::sort(replaced.begin(), replaced.end(),
                          [](const auto &a, const auto &b) { return a.first < b.first; });
                row.packedFrom = packedWith(packedBefore, replaced);
            }
        } else if (packFrom) {
            packer.begin(fields);
            for (int f = 0; f < fields; ++f) {
                in.seek(toBefore && writtenAt[f] >= 0 ? writtenAt[f] : beforeAt[f]);
                in.packValue(packer);
            }
            row.packedFrom = packer.finish();
        }
        for (int f : std::as_const(written))
            writtenAt[f] = -1;
        in.seek(rowEnd);
    }
    return true;
}

QByteArray encodeJournalStatus(const JournalStatus &status)
{
    Writer out;
    out.append(kStatusMagic, 4);
    out.byte(quint8(status.state));
    out.varint(quint64(status.locators.size()));
    for (const auto &locator : status.locators) {
        out.integer(locator.first);
        out.integer(locator.second.first);
        out.integer(locator.second.second);
    }
    // The first file's bytes where statuses of one file always kept them; then every file's.
    const JournalStatus::FileAfter first = status.filesAfter.value(0);
    out.byte(first.hasBytes ? 1 : 0);
    out.raw(first.bytes);
    if (status.filesAfter.size() > 1 || first.untouched || !status.fingerprints.isEmpty()) {
        out.varint(quint64(status.filesAfter.size()));
        for (const JournalStatus::FileAfter &file : status.filesAfter) {
            out.byte(quint8((file.hasBytes ? 1 : 0) | (file.untouched ? 2 : 0)));
            out.raw(file.bytes);
        }
    }
    // The fingerprints last, where statuses without them end.
    if (!status.fingerprints.isEmpty()) {
        out.varint(quint64(status.fingerprints.size()));
        char buffer[8];
        for (quint64 fingerprint : status.fingerprints) {
            qToLittleEndian(fingerprint, buffer);
            out.append(buffer, 8);
        }
    }
    out.checksum();
    return out.result();
}

JournalStatus decodeJournalStatus(const QByteArray &bytes)
{
    const qsizetype end = checkedEnd(bytes, kStatusMagic);
    Reader in(bytes, end);
    for (int i = 0; i < 4; ++i)
        in.byte();
    JournalStatus status;
    const quint8 state = in.byte();
    if (state > quint8(JournalState::Unresolved))
        Reader::damaged();
    status.state = JournalState(state);
    const quint64 count = in.varint();
    if (count > quint64(bytes.size()))
        Reader::damaged();
    for (quint64 i = 0; i < count; ++i) {
        const int row = int(in.integer());
        const qint64 before = in.integer();
        const qint64 after = in.integer();
        status.locators.append({row, {before, after}});
    }
    JournalStatus::FileAfter first;
    first.hasBytes = in.byte() != 0;
    first.bytes = in.raw();
    if (in.at() == end) {
        if (first.hasBytes)
            status.filesAfter.append(first);
    } else {
        const quint64 files = in.varint();
        if (files > quint64(end))
            Reader::damaged();
        for (quint64 i = 0; i < files; ++i) {
            JournalStatus::FileAfter file;
            const quint8 flags = in.byte();
            file.hasBytes = (flags & 1) != 0;
            file.untouched = (flags & 2) != 0;
            file.bytes = in.raw();
            status.filesAfter.append(file);
        }
        if (in.at() != end) {
            const quint64 fingerprints = in.varint();
            if (fingerprints > quint64(end - in.at()) / 8)
                Reader::damaged();
            status.fingerprints.resize(qsizetype(fingerprints));
            for (quint64 i = 0; i < fingerprints; ++i)
                status.fingerprints[qsizetype(i)] = in.fixed64();
        }
    }
    if (in.at() != end)
        Reader::damaged();
    return status;
}

bool sameFieldLayout(const FieldList &a, const FieldList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size ||
            a[i].declaredType != b[i].declaredType || a[i].isRowKey != b[i].isRowKey)
            return false;
    }
    return true;
}

bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    const bool nullA = !a.isValid() || a.isNull();
    const bool nullB = !b.isValid() || b.isNull();
    if (nullA || nullB)
        return nullA == nullB;
    const auto isNumber = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
        }
    };
    if (isNumber(a) && isNumber(b)) {
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double ||
            a.typeId() == QMetaType::Float || b.typeId() == QMetaType::Float)
            return a.toDouble() == b.toDouble();
        return a.toLongLong() == b.toLongLong();
    }
    if (a.typeId() == b.typeId())
        return a == b;
    return a.toString() == b.toString();
}

} // namespace vellora
