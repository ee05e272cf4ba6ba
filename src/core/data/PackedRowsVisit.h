// Reading a packed row value by value without making a QVariant of each, for a writer that turns the
// loaded values of a change straight into its own bytes (the change journal).
#pragma once

#include <QByteArray>
#include <QStringView>
#include <QVariant>

namespace vellora {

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
