// The integer a QVariant holds as an int or a qlonglong, read without QVariant's conversion.
#pragma once

#include <optional>
#include <QVariant>

namespace vellora {

// Nothing for any other type (a bool, a double, a text): the caller converts those as it must. The
// paths that ask this of every cell of a table (loading, rewriting, checking) skip QVariant's conversion.
inline std::optional<qint64> heldInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return *static_cast<const int *>(value.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(value.constData());
    default:
        return std::nullopt;
    }
}

} // namespace vellora
