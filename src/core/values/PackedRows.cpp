// Rows of values kept as bytes by row key, each value with its exact type.
#include "values/PackedRows.h"
#include "values/PackedRowsVisit.h"
#include "values/Varint.h"

#include <QDataStream>
#include <QIODevice>
#include <cstring>

namespace vellora {

using namespace packed;

// Turns rows of QVariants into compact byte arrays and back, one array per row key. A row is a
// varint count, then for each value a tag byte and whatever that tag calls for, so it can only be
// read from the front. PackedRowWriter builds the bytes: begin() clears the buffer and writes the
// count, then exactly that many values must follow before finish() copies the row out. pack()
// drives the writer through variant(), unpack() reverses it, and value() and find() unpack a row
// on demand. The writer, unpack() and visitPackedValues() must agree on the tags and their
// payloads.
PackedRows::PackedRows(const QHash<qint64, RowValues> &rows)
{
    m_rows.reserve(rows.size());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        insert(it.key(), it.value());
}

void PackedRowWriter::begin(qsizetype count)
{
    // Clearing a vector keeps its capacity, so one writer can pack row after row without growing
    // its buffer each time.
    m_bytes.clear();
    putNumber(quint64(count));
}

void PackedRowWriter::putNumber(quint64 number)
{
    appendVarint(m_bytes, number);
}

void PackedRowWriter::null()
{
    m_bytes.push_back(char(Invalid));
}

void PackedRowWriter::boolean(bool value)
{
    m_bytes.push_back(char(value ? True : False));
}

void PackedRowWriter::int32(int value)
{
    m_bytes.push_back(char(Int));
    // Zigzag moves the sign to the lowest bit: 300 becomes 600, stored as D8 04, and -1 becomes 1,
    // a single byte where a plain varint would take ten.
    putNumber(zigzag(value));
}

void PackedRowWriter::int64(qint64 value)
{
    m_bytes.push_back(char(LongLong));
    putNumber(zigzag(value));
}

void PackedRowWriter::number(double value)
{
    m_bytes.push_back(char(Double));
    // The eight bytes are copied as they lie in memory, so the double comes back bit for bit, in
    // the machine's own byte order.
    const char *raw = reinterpret_cast<const char *>(&value);
    m_bytes.insert(m_bytes.end(), raw, raw + sizeof(double));
}

void PackedRowWriter::text(const QString &value)
{
    // Only a null string takes this path; an empty one is written as Text with length 0, which
    // keeps the two apart after unpacking.
    if (value.isNull()) {
        m_bytes.push_back(char(NullText));
        return;
    }
    m_bytes.push_back(char(Text));
    // The length counts UTF-16 units, not bytes: "ab" writes 2 and then four bytes.
    putNumber(quint64(value.size()));
    const char *raw = reinterpret_cast<const char *>(value.constData());
    m_bytes.insert(m_bytes.end(), raw, raw + value.size() * qsizetype(sizeof(QChar)));
}

void PackedRowWriter::variant(const QVariant &value)
{
    // The exact type picks the tag, and each cast below is valid only because the type id matched.
    // An int 5 and a qlonglong 5 therefore pack differently, and rows holding them compare
    // unequal.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        null();
        return;
    case QMetaType::Bool:
        boolean(*static_cast<const bool *>(value.constData()));
        return;
    case QMetaType::Int:
        int32(*static_cast<const int *>(value.constData()));
        return;
    case QMetaType::LongLong:
        int64(*static_cast<const qlonglong *>(value.constData()));
        return;
    case QMetaType::Double:
        number(*static_cast<const double *>(value.constData()));
        return;
    case QMetaType::QString:
        text(*static_cast<const QString *>(value.constData()));
        return;
    default: {
        m_bytes.push_back(char(Streamed));
        QByteArray streamed;
        QDataStream stream(&streamed, QIODevice::WriteOnly);
        stream.setVersion(kStreamVersion);
        stream << value;
        // The byte length goes in front so that a reader can find the next value, which is why the
        // value is streamed into an array of its own first.
        putNumber(quint64(streamed.size()));
        m_bytes.insert(m_bytes.end(), streamed.cbegin(), streamed.cend());
        return;
    }
    }
}

QByteArray PackedRows::pack(const RowValues &values)
{
    PackedRowWriter writer;
    writer.begin(values.size());
    for (const QVariant &value : values)
        writer.variant(value);
    return writer.finish();
}

void PackedRows::unpack(const QByteArray &bytes, RowValues &values)
{
    const char *at = bytes.constData();
    const char *end = at + bytes.size();
    const qsizetype count = qsizetype(takeNumber(at, end));
    values.resize(count);
    QVariant *cells = values.data();
    for (qsizetype i = 0; i < count && at < end; ++i) {
        const quint8 tag = quint8(*at++);
        switch (tag) {
        case False:
        case True:
            cells[i] = QVariant(tag == True);
            break;
        case Int:
            cells[i] = QVariant(int(unzigzag(takeNumber(at, end))));
            break;
        case LongLong:
            cells[i] = QVariant(qlonglong(unzigzag(takeNumber(at, end))));
            break;
        case Double: {
            double number = 0;
            // Values start at whatever offset the previous one ended, so the double is copied out
            // rather than read through a pointer that may be misaligned.
            std::memcpy(&number, at, sizeof(double));
            at += sizeof(double);
            cells[i] = QVariant(number);
            break;
        }
        case Text: {
            const qsizetype length = qsizetype(takeNumber(at, end));
            cells[i] = QVariant(QString(reinterpret_cast<const QChar *>(at), length));
            at += length * qsizetype(sizeof(QChar));
            break;
        }
        case NullText:
            cells[i] = QVariant(QString());
            break;
        case Streamed: {
            const qsizetype length = qsizetype(takeNumber(at, end));
            // The stream reads the row's bytes in place, without a copy; they only have to last
            // until the cell is filled below.
            QDataStream stream(QByteArray::fromRawData(at, length));
            stream.setVersion(kStreamVersion);
            stream >> cells[i];
            at += length;
            break;
        }
        default:
            // Resizing a reused row keeps its old cells, so an invalid value has to be written
            // over them explicitly.
            cells[i] = QVariant();
            break;
        }
    }
}

RowValues PackedRows::value(qint64 key) const
{
    RowValues values;
    find(key, values);
    return values;
}

RowValues PackedRows::value(qint64 key, const RowValues &fallback) const
{
    RowValues values;
    return find(key, values) ? values : fallback;
}

bool PackedRows::find(qint64 key, RowValues &values) const
{
    const auto found = m_rows.constFind(key);
    // A missing key leaves `values` untouched; value(key) relies on this to return its empty row.
    if (found == m_rows.cend())
        return false;
    unpack(*found, values);
    return true;
}

qint64 PackedRows::approximateBytes() const
{
    // A hash node per row (key and array pointer) beside each row's bytes and their header.
    qint64 bytes = 0;
    for (const QByteArray &row : m_rows)
        bytes += row.capacity() + 32 + 24;
    return bytes;
}

qsizetype packedRowSize(const QByteArray &packed)
{
    // Only the leading count is read; no value is unpacked.
    const char *at = packed.constData();
    return qsizetype(takeNumber(at, at + packed.size()));
}

void visitPackedRow(const QByteArray &packed, PackedValueVisitor &visitor)
{
    visitPackedValues(packed, visitor);
}

} // namespace vellora
