// Writing the change journal's entries and statuses in their binary form; comparing fields and values.
#include "journal/JournalEntry.h"

#include "journal/JournalFormat.h"
#include "journal/JournalPacked.h"
#include "values/PackedRows.h"
#include "values/Varint.h"

#include <cstring>
#include <QDate>
#include <QStringEncoder>
#include <QTime>
#include <QtEndian>
#include <algorithm>

namespace vellora {

using namespace journal;

namespace {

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
