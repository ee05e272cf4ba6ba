// Reading a packed row value by value without making a QVariant of each, for a writer that turns the
// loaded values of a change straight into its own bytes (the change journal).
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QStringView>
#include <QVariant>
#include <cstring>

namespace vellora {

namespace packed {

// One byte of type, then the value. Anything but the types a table gives goes through QDataStream.
enum Tag : quint8
{
    Invalid = 0,
    False = 1,
    True = 2,
    Int = 3,
    LongLong = 4,
    Double = 5,
    Text = 6,
    NullText = 7,
    Streamed = 8
};

// Values of other types are streamed in one fixed version, so that packed rows kept on disk (the change
// journal keeps them) read the same under a later Qt.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

inline quint64 takeNumber(const char *&at, const char *end)
{
    quint64 number = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const quint8 byte = quint8(*at++);
        number |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    return number;
}

} // namespace packed

// Visits the values of the packed row in order, calling the visitor's functions of the names below
// directly: a writer of many rows gets them inlined.
template <typename Visitor> void visitPackedValues(const QByteArray &packed, Visitor &visitor)
{
    using namespace packed;
    const char *at = packed.constData();
    const char *end = at + packed.size();
    const qsizetype count = qsizetype(takeNumber(at, end));
    for (qsizetype i = 0; i < count && at < end; ++i) {
        const quint8 tag = quint8(*at++);
        switch (tag) {
        case False:
        case True:
            visitor.boolean(tag == True);
            break;
        case Int:
        case LongLong: {
            const quint64 zigzagged = takeNumber(at, end);
            visitor.integer(qint64(zigzagged >> 1) ^ -qint64(zigzagged & 1));
            break;
        }
        case Double: {
            double number = 0;
            if (end - at >= qsizetype(sizeof(double)))
                std::memcpy(&number, at, sizeof(double));
            at += sizeof(double);
            visitor.number(number);
            break;
        }
        case Text: {
            const qsizetype length = qsizetype(takeNumber(at, end));
            visitor.text(QStringView(reinterpret_cast<const QChar *>(at), length));
            at += length * qsizetype(sizeof(QChar));
            break;
        }
        case Streamed: {
            const qsizetype length = qsizetype(takeNumber(at, end));
            QDataStream stream(QByteArray::fromRawData(at, length));
            stream.setVersion(kStreamVersion);
            QVariant value;
            stream >> value;
            at += length;
            visitor.other(value);
            break;
        }
        default: // Invalid, NullText
            visitor.null();
            break;
        }
    }
}

class PackedValueVisitor
{
public:
    virtual ~PackedValueVisitor() = default;
    virtual void null() = 0; // an invalid value, or a null text
    virtual void boolean(bool value) = 0;
    virtual void integer(qint64 value) = 0; // an int or a qlonglong
    virtual void number(double value) = 0;
    virtual void text(QStringView value) = 0;
    virtual void other(const QVariant &value) = 0; // any other type, unpacked
};

// How many values the packed row holds.
qsizetype packedRowSize(const QByteArray &packed);
// Visits the values of the packed row in order.
void visitPackedRow(const QByteArray &packed, PackedValueVisitor &visitor);

} // namespace vellora
