// Reading the change journal's entries and statuses back: whole, header only, or as rows changed in place.
#include "journal/JournalEntry.h"

#include "common/Error.h"
#include "journal/JournalFormat.h"
#include "values/PackedRows.h"
#include "values/PackedRowsVisit.h"
#include "values/Varint.h"

#include <cstring>
#include <QDate>
#include <QTime>
#include <QtEndian>
#include <algorithm>

namespace vellora {

using namespace journal;

namespace {

// Must give the same number as Writer::hashWritten for the same bytes, which adds them row by row:
// same starting value, same multiplier, xor before the multiplication. The product wraps around at
// 64 bits, as unsigned arithmetic does.
quint64 fnv1a(const char *data, qsizetype size)
{
    quint64 hash = 1469598103934665603ULL;
    for (qsizetype i = 0; i < size; ++i) {
        // Through quint8, since char may be signed: a byte of 0x80 or more would otherwise fill
        // the upper bits of the hash with ones.
        hash ^= quint8(data[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A cursor over bytes it does not own: the array must outlive the reader. `end` is exclusive and,
// after checkedEnd, is where the checksum begins, so content never reads into it. Nothing in the
// format names or separates the items; the calls must follow the order in which Writer wrote them.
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
    // Seven bits a byte, the lowest group first, the high bit set while more follow: 0xAC 0x02
    // gives 44 + (2 << 7) = 300. Shifts run from 0 to 63, so a tenth byte that still has the high
    // bit is damage.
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
    // Zigzag puts the sign in the lowest bit: 0, 1, 2, 3 stand for 0, -1, 1, -2. The frequent -1
    // of an unknown place or count thus takes one byte.
    qint64 integer()
    {
        return unzigzag(varint());
    }
    QByteArray raw()
    {
        const quint64 size = varint();
        // Compared unsigned and before the cast to qsizetype, where a huge damaged length could
        // turn negative and pass.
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
        // Decoded straight from the buffer; going through raw() would copy the bytes first.
        const QString data = QString::fromUtf8(m_bytes.constData() + m_at, qsizetype(size));
        m_at += qsizetype(size);
        return data;
    }
    // Takes a tag already read, so that packValue can look at it first. Types come back widened:
    // Writer stores each integer type under TagInt, read as qlonglong, and a float as a double.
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
            // Copied, since the value may begin at any offset and a double cannot be read from an
            // unaligned address.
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
        // Must move on by exactly as many bytes as value() does for the same tag. A tag added to
        // one needs its case in the other, or the values after it are read from the wrong place.
        switch (byte()) {
        case TagNull:
        case TagFalse:
        case TagTrue:
            return;
        case TagInt:
        case TagDate:
        case TagTime:
            // The number's sign does not matter for its length, so the zigzag is not undone.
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
        // Nulls, integers, texts and booleans go to the packer without a QVariant in between; the
        // other tags take the longer way through one.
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
            // The tag is already consumed: value() without it would take the first byte of the
            // content for a tag.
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
    // Not checked against the end: pass only positions that at() gave on this same reader.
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
    // Six bytes are the magic, one byte of content and one of checksum. The size is tested first
    // because memcmp reads four bytes.
    if (bytes.size() < 6 || std::memcmp(bytes.constData(), magic, 4) != 0)
        Reader::damaged();
    // The checksum is the last varint, of one to ten bytes. Where it begins cannot be told from its bytes
    // alone: the bytes before it may end with a high bit too (a file's bytes, a fingerprint). Each
    // possible beginning is tried, the hash of the bytes before it growing a byte at a time.
    const qsizetype size = bytes.size();
    const char *data = bytes.constData();
    // The last byte of a varint never has the high bit.
    if (quint8(data[size - 1]) & 0x80)
        Reader::damaged();
    qsizetype first = size - 1; // the earliest possible beginning: bytes from there on, but the last, have the high bit
    // Goes back no further than the magic and ten bytes in all. With the last bytes 0x41 0x85 0x90
    // 0x01 it stops at 0x85, as 0x41 has no high bit; the beginnings tried are then 0x85, 0x90 and
    // 0x01.
    while (first > 4 && size - first < 10 && (quint8(data[first - 1]) & 0x80))
        --first;
    quint64 hash = fnv1a(data, first);
    for (qsizetype start = first; start < size; ++start) {
        quint64 v = 0;
        int shift = 0;
        for (qsizetype i = start; i < size; ++i, shift += 7)
            v |= quint64(quint8(data[i]) & 0x7f) << shift;
        // The zigzag undone by hand, to compare with the hash as Writer::checksum wrote it,
        // through a signed integer.
        if ((qint64(v >> 1) ^ -qint64(v & 1)) == qint64(hash))
            return start;
        // This beginning was not the one, so its byte belongs to the content of the next
        // candidate.
        hash ^= quint8(data[start]);
        hash *= 1099511628211ULL;
    }
    Reader::damaged();
}

// Passes over a packed value whose tag was just read.
void skipPackedValue(quint8 tag, const char *&at, const char *end)
{
    using namespace packed;
    // Tags not listed carry no bytes after them. A packed text counts UTF-16 units, two bytes
    // each: a length of 3 passes over 6 bytes, unlike the UTF-8 byte count of a journal text.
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
    // A packed row is its count, then tagged values back to back with no index, so the values
    // before the wanted one have to be passed over.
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
                // Both integer tags give a qlonglong, as Reader::value does. An int here would
                // make an unchanged cell look changed where decodeJournalInPlace compares the
                // types.
                return QVariant(qlonglong(unzigzag(takeNumber(at, end))));
            case Double: {
                double number = 0;
                if (end - at >= 8)
                    std::memcpy(&number, at, 8);
                return QVariant(number);
            }
            case Text: {
                // The length is held to the whole units left: a length of 10 with 12 bytes
                // remaining reads 6.
                const qsizetype length = std::min<qsizetype>(qsizetype(takeNumber(at, end)), (end - at) / 2);
                return QVariant(QString(reinterpret_cast<const QChar *>(at), length));
            }
            case Streamed: {
                const qsizetype length = qsizetype(takeNumber(at, end));
                // The stream reads the packed bytes in place, without a copy; `packed` outlives
                // it.
                QDataStream stream(QByteArray::fromRawData(at, std::min<qsizetype>(length, end - at)));
                // A QDataStream's format depends on its version, so it is set before reading
                // rather than left to the Qt in use.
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
    // A field beyond the packed count is null, as the resize in unpackBefore makes it.
    return {};
}

// The packed row with the values of the fields in `values` (in field order) replaced; the others keep
// their bytes as they are.
QByteArray packedWith(const QByteArray &packed, const QVector<QPair<int, QVariant>> &values)
{
    using namespace packed;
    // `values` must be in ascending field order, each field once: only the next one is compared
    // with the current place, so one out of order would never be met and its value would be lost.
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
        // Copies the untouched run since the last replacement in one piece. Replacing field 2 of
        // five copies the count with values 0 and 1 here; values 3 and 4 go with the last append.
        out.append(copied, start - copied);
        // The value's bytes, as a row of it alone holds them after its count (one byte: 1).
        const QByteArray alone = PackedRows::pack({values[next].second});
        out.append(alone.constData() + 1, alone.size() - 1);
        // Held to the end, so that the last append never gets a negative length.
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
    // Missing values at the end become null and extra ones are cut, so that any field of the entry
    // can index the row.
    values.resize(fields);
    // Cells written by the change are read by Reader::value. Without the same types on this side,
    // an int 5 before and a qlonglong 5 after would count as a difference.
    for (QVariant &value : values) {
        if (value.typeId() == QMetaType::Int)
            value = QVariant(qlonglong(*static_cast<const int *>(value.constData())));
        else if (value.typeId() == QMetaType::QString && static_cast<const QString *>(value.constData())->isNull())
            value = QVariant();
    }
}

FieldList readFields(Reader &in)
{
    const quint64 count = in.varint();
    // Keeps a damaged count from driving a very long loop.
    if (count > 100000)
        Reader::damaged();
    FieldList fields;
    for (quint64 i = 0; i < count; ++i) {
        FieldDef field;
        field.name = in.text();
        const quint8 type = in.byte();
        // Types are accepted by number up to Unknown; one numbered after it would be refused as
        // damage, here and in readHeader.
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

// Fills the entry's structure from its slot. A later version's structure leaves it listed only.
void decodeStructure(const QByteArray &bytes, JournalEntry &entry)
{
    // encodeStructure writes nothing for an entry without a structure change; the entry then keeps
    // StructureChange::None and isUndoableStructure() stays false.
    if (bytes.isEmpty())
        return;
    Reader in(bytes, bytes.size());
    if (in.byte() != kStructureVersion)
        return;
    const quint8 change = in.byte();
    if (change > quint8(StructureChange::FieldsReordered))
        Reader::damaged();
    // Set before the fields are read: if one of them throws, the entry is left half filled, which
    // the header-only read has to undo.
    entry.structure = StructureChange(change);
    entry.fieldsBefore = readFields(in);
    entry.fieldsAfter = readFields(in);
    if (in.at() != bytes.size())
        Reader::damaged();
}

// Reads the header of an entry (all but rows and bytes) into `entry`; returns the number of rows.
quint64 readHeader(Reader &in, JournalEntry &entry)
{
    // The magic, which the callers compare themselves.
    for (int i = 0; i < 4; ++i)
        in.byte();
    // The order is that of encodeJournalEntry and has to change together with it.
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
    // The count ends the header: the reader now stands at the first row, or at the file slot when
    // there are no rows.
    return in.varint();
}

} // namespace

JournalEntry decodeJournalEntry(const QByteArray &bytes, bool headerOnly)
{
    // A header-only read skips the hashing of the whole entry, so the magic is compared separately
    // below.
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
            // Passes over the existedBefore byte that precedes the slot.
            in.byte();
            decodeStructure(in.raw(), entry);
        } catch (const Error &) {
            // The structure or one side's fields may already be set when the error comes; without
            // this the entry would claim that it can be undone.
            entry.structure = StructureChange::None;
            entry.fieldsBefore.clear();
            entry.fieldsAfter.clear();
        }
    }
    if (headerOnly)
        return entry;
    // A row takes at least four bytes, its flags and three numbers, so a larger count cannot be
    // true. Tested before the resize allocates for it.
    if (rows > quint64(bytes.size()))
        Reader::damaged();
    entry.rows.resize(qsizetype(rows));
    const int fieldCount = int(fields);
    for (JournalRow &row : entry.rows) {
        const quint8 flags = in.byte();
        // Refuses unknown bits, and a packed side before on a row that says it has none.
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
            // Only the written cells follow, so the side after starts as a copy. With five fields
            // and one cell for field 3, the other four stay as they were.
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
    // This slot stands in entries of every kind and is always read, to keep the position right.
    // For a Field entry its bytes before hold the structure instead of a file.
    JournalFile first;
    // The first file's path is not stored with it; the later ones carry their own.
    first.path = entry.tableName;
    first.existedBefore = in.byte() != 0;
    first.bytesBefore = in.raw();
    first.hasBytesAfter = in.byte() != 0;
    first.bytesAfter = in.raw();
    if (entry.kind == JournalKind::Field)
        decodeStructure(first.bytesBefore, entry);
    if (entry.kind == JournalKind::File) {
        entry.files.append(first);
        // An entry of one file ends here. More files are recognised only by bytes left before the
        // checksum; their bytes after the change are not in the entry but in the status.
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
    // Bytes left over mean that something was read at the wrong length, even though the checksum
    // agreed.
    if (in.at() != end)
        Reader::damaged();
    return entry;
}

// Each row is passed over once, noting where its values begin; then only the needed ones are made
// by seeking back. Undo (`toBefore`) gets the cells before and, as packedFrom, the row after; redo
// the reverse.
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
    // Shared by all rows, so each row must set its fields back to -1 before the next.
    QVector<qsizetype> writtenAt(fields, -1); // where the written value of a field begins, if any
    QVector<int> written;
    QVector<QPair<int, QVariant>> replaced;
    PackedRowWriter packer;
    for (JournalInPlaceRow &row : rows) {
        const quint8 flags = in.byte();
        // One such row makes the whole entry unfit for this path; rows already read are dropped as
        // well.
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
            // A field given twice is listed once and its last value counts, as in
            // decodeJournalEntry, where the later cell overwrites the earlier.
            if (writtenAt[int(field)] < 0)
                written.append(int(field));
            writtenAt[int(field)] = in.at();
            in.skipValue();
        }
        // From here on the seeks move the reader about within the row; this is where the next row
        // begins.
        const qsizetype rowEnd = in.at();
        const auto beforeValue = [&](int f) {
            if (flags & kPackedBefore)
                return packedValueAt(packedBefore, f);
            in.seek(beforeAt[f]);
            return in.value();
        };
        // Only the written cells can differ: the side after is the side before with them.
        for (int f : std::as_const(written)) {
            // Left out of the cells only: packedFrom still holds the key's value.
            if (f == entry.keyField)
                continue;
            const QVariant before = beforeValue(f);
            in.seek(writtenAt[f]);
            const QVariant after = in.value();
            // The type counts too: true and the integer 1 are equal as stored values, yet the cell
            // must be written to get its type back. A written cell equal in both is not listed.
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
                // The cells come in the order in which the change listed them, while packedWith
                // needs ascending fields.
                std::sort(replaced.begin(), replaced.end(),
                          [](const auto &a, const auto &b) { return a.first < b.first; });
                row.packedFrom = packedWith(packedBefore, replaced);
            }
        } else if (packFrom) {
            packer.begin(fields);
            for (int f = 0; f < fields; ++f) {
                // With field 2 of four written, undo packs fields 0, 1 and 3 from the values
                // before and field 2 from its written one; redo packs all four from the values
                // before.
                in.seek(toBefore && writtenAt[f] >= 0 ? writtenAt[f] : beforeAt[f]);
                in.packValue(packer);
            }
            row.packedFrom = packer.finish();
        }
        // Clears only what this row set, which costs less than all fields. A position left behind
        // would give the next row this row's value.
        for (int f : std::as_const(written))
            writtenAt[f] = -1;
        in.seek(rowEnd);
    }
    // The file slot after the rows is not read here; the checksum has covered it already.
    return true;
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
    // A locator takes at least three bytes, so a count above the size is damage.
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
    // A status may end here. Without bytes the file list then stays empty: an untouched first file
    // makes the encoder write the full list.
    if (in.at() == end) {
        if (first.hasBytes)
            status.filesAfter.append(first);
    } else {
        // This list begins with the first file again, so `first` is dropped, unlike the list in an
        // entry, which begins with the second.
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
        // Fingerprints come only after a file list, which the encoder writes even with a count of
        // zero, so that the two cannot be confused.
        if (in.at() != end) {
            const quint64 fingerprints = in.varint();
            // Divides the bytes left instead of multiplying the count, which could overflow: 23
            // bytes left allow at most 2 fingerprints.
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

} // namespace vellora
