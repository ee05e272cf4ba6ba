// The item field readers and the description line adder.
#include "items/ItemFieldReaders.h"

#include "items/Calculator.h"

#include <cmath>

namespace vellora {

namespace {

void requireField(const ItemRecord &item, const QString &name)
{
    if (!item.hasField(name))
        throw ItemFieldError(QStringLiteral("Field '%1' not found").arg(name), name, true);
}

[[noreturn]] void throwNotInteger(const QString &name, const QString &text)
{
    throw ItemFieldError(QStringLiteral("'%1' is not a valid integer value").arg(text), name, false);
}

bool isFloat(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::Double || type == QMetaType::Float;
}

} // namespace

QString itemFieldText(const ItemRecord &item, const QString &name)
{
    requireField(item, name);
    const QVariant value = item.value(name);
    if (value.isNull())
        return QString();
    // Numbers in floating-point columns read as the same 15-digit text the calculator writes, so a
    // stored 3.0 shows as 3.
    if (isFloat(value))
        return calcNumberText(value.toDouble());
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

qint32 itemFieldInt(const ItemRecord &item, const QString &name)
{
    requireField(item, name);
    const QVariant value = item.value(name);
    if (value.isNull())
        return 0;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A 64-bit column keeps its low 32 bits, as a 32-bit reader of it would.
        return static_cast<qint32>(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Nearest whole number, halves to the even neighbour.
        const double rounded = std::nearbyint(value.toDouble());
        if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
            throwNotInteger(name, calcNumberText(value.toDouble()));
        return static_cast<qint32>(static_cast<qint64>(rounded));
    }
    default:
        break;
    }
    const QString text = value.toString();
    // A blank text is how a text column holds "no value"; it reads like a null.
    if (text.trimmed().isEmpty())
        return 0;
    bool ok = false;
    const qint32 number = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throwNotInteger(name, text);
    return number;
}

bool itemHasField(const ItemRecord &item, const QString &name)
{
    return item.hasField(name);
}

void addItemInfoLine(QStringList &lines, const QString &label, const QString &value)
{
    lines.append(label + value);
}

} // namespace vellora
