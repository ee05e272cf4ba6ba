// The database conversion's checks: the target's fields planned, each value checked, converted and compared.
#include "conversion/ConversionInternal.h"

#include "common/Error.h"
#include "text/CodePage.h"
#include "values/FieldCatalogue.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace vellora {

namespace conversion {

namespace {

constexpr int kParadoxNameLimit = 25;
constexpr int kAlphaLimit = 255;
constexpr qint64 kExactInDouble = qint64(1) << 53; // whole numbers a double holds exactly

bool isWholeNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isNumberValue(const QVariant &value)
{
    return isWholeNumberValue(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isWideSqliteColumn(const QString &name)
{
    static const QStringList wide = {QStringLiteral("HP"),  QStringLiteral("AC"),  QStringLiteral("MAC"),
                                     QStringLiteral("DC"),  QStringLiteral("DC2"), QStringLiteral("MC"),
                                     QStringLiteral("MC2"), QStringLiteral("SC"),  QStringLiteral("SC2")};
    return wide.contains(name, Qt::CaseInsensitive);
}

int longestAnsiText(const SourceTable &source, int column)
{
    int longest = 1;
    for (const RowValues &row : source.rows) {
        const QVariant value = row.value(column);
        if (!isNull(value))
            longest = qMax(longest, int(encodeAnsi(value.toString()).size()));
    }
    return longest;
}

bool holdsOnlyWholeNumbers(const SourceTable &source, int column)
{
    for (const RowValues &row : source.rows) {
        const QVariant value = row.value(column);
        if (isNull(value) || isWholeNumberValue(value))
            continue;
        if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
            return false;
        const double number = value.toDouble();
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > double(kExactInDouble) ||
            (number == 0 && std::signbit(number)))
            return false;
    }
    return true;
}

bool holdsText(const SourceTable &source, int column)
{
    for (const RowValues &row : source.rows) {
        if (row.value(column).typeId() == QMetaType::QString)
            return true;
    }
    return false;
}

const LayoutColumn *layoutColumn(const QList<LayoutColumn> &layout, const QString &name)
{
    for (const LayoutColumn &column : layout) {
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

} // namespace

// ---- Planning the target's fields ----

PlannedField paradoxFieldFor(const FieldDef &source, const SourceTable &table, int column,
                             const QList<LayoutColumn> &layout, const QString &tableName)
{
    PlannedField planned;
    planned.sourceIndex = column;
    FieldDef &target = planned.target;
    target.name = source.name;
    if (source.name.size() > kParadoxNameLimit || decodeAnsi(encodeAnsi(source.name)) != source.name)
        throw Error(QStringLiteral("%1 的字段名“%2”不能用于 Paradox 数据表：最多 %3 个字符，且只能用 %4 编码的字符")
                        .arg(tableName, source.name)
                        .arg(kParadoxNameLimit)
                        .arg(ansiCodePage()));
    const LayoutColumn *reference = layoutColumn(layout, source.name);
    const auto alpha = [&](int length) {
        planned.holds = Holds::Text;
        planned.byteLimit = qBound(1, length, kAlphaLimit);
        target.type = FieldType::String;
        target.size = planned.byteLimit;
        target.declaredType = QStringLiteral("A%1").arg(planned.byteLimit);
    };
    const auto number = [&] {
        planned.holds = Holds::Number;
        target.type = FieldType::Float;
        target.declaredType = QStringLiteral("N");
    };
    const auto integer = [&](FieldType type, const char *code, qint64 limit) {
        planned.holds = Holds::Integer;
        planned.low = -limit; // Paradox keeps the lowest value of each integer type for null
        planned.high = limit;
        target.type = type;
        target.declaredType = QString::fromLatin1(code);
    };
    const QString declared = source.declaredType.toUpper();
    switch (source.type) {
    case FieldType::String:
    case FieldType::Memo:
        alpha(source.size > 0                                          ? source.size
              : reference && reference->typeWord == QStringLiteral("文本型") ? reference->length
                                                                        : longestAnsiText(table, column));
        break;
    case FieldType::Int16:
    case FieldType::Byte:
        integer(FieldType::Int16, "S", 32767);
        break;
    case FieldType::Int32:
    case FieldType::AutoInc:
        integer(FieldType::Int32, "I", 2147483647);
        break;
    case FieldType::Int64:
        // The server's layout and the type map decide: the layout's 浮点型 columns and the 64-bit columns
        // are Paradox numbers, SMALLINT a short, other integers a long.
        if ((reference && reference->typeWord == QStringLiteral("浮点型")) || isWideSqliteColumn(source.name) ||
            declared.contains(QLatin1String("BIGINT")) || declared.contains(QLatin1String("INT8")))
            number();
        else if (declared.contains(QLatin1String("SMALLINT")) || declared.contains(QLatin1String("INT2")))
            integer(FieldType::Int16, "S", 32767);
        else
            integer(FieldType::Int32, "I", 2147483647);
        break;
    case FieldType::Float:
    case FieldType::Currency:
        number();
        break;
    case FieldType::Bool:
        planned.holds = Holds::Logical;
        target.type = FieldType::Bool;
        target.declaredType = QStringLiteral("L");
        break;
    case FieldType::Unknown:
        // A column declared without a type holds what it was given.
        if (holdsText(table, column))
            alpha(longestAnsiText(table, column));
        else
            number();
        break;
    default:
        throw Error(QStringLiteral("%1 的字段“%2”的类型（%3）不能转换")
                        .arg(tableName, source.name, fieldTypeWord(source.type)));
    }
    return planned;
}

PlannedField sqliteFieldFor(const FieldDef &source, const SourceTable &table, int column, const QString &tableName,
                            QStringList &notes)
{
    PlannedField planned;
    planned.sourceIndex = column;
    FieldDef &target = planned.target;
    target.name = source.name;
    const auto integer = [&] {
        planned.holds = Holds::Integer;
        planned.low = std::numeric_limits<qint64>::min();
        planned.high = std::numeric_limits<qint64>::max();
        target.type = FieldType::Int64;
        target.declaredType = QStringLiteral("INTEGER");
    };
    switch (source.type) {
    case FieldType::String:
    case FieldType::Memo:
        planned.holds = Holds::Text;
        target.type = FieldType::String;
        target.size = source.size;
        target.declaredType =
            source.size > 0 ? QStringLiteral("TEXT(%1)").arg(source.size) : QStringLiteral("TEXT");
        break;
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Byte:
    case FieldType::AutoInc:
    case FieldType::Bool:
        integer();
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Unknown:
        // The servers declare their numbers INTEGER; a column that holds fractions keeps them as REAL.
        if (source.type != FieldType::Unknown || !holdsText(table, column)) {
            if (holdsOnlyWholeNumbers(table, column)) {
                integer();
            } else {
                planned.holds = Holds::Number;
                target.type = FieldType::Float;
                target.declaredType = QStringLiteral("REAL");
                notes.append(QStringLiteral("%1 的字段 %2 含有小数，在 SQLite 中声明为 REAL").arg(tableName, source.name));
            }
        } else {
            planned.holds = Holds::Text;
            target.type = FieldType::String;
            target.declaredType = QStringLiteral("TEXT");
        }
        break;
    default:
        throw Error(QStringLiteral("%1 的字段“%2”的类型（%3）不能转换")
                        .arg(tableName, source.name, fieldTypeWord(source.type)));
    }
    return planned;
}

// ---- Checking and converting each value ----

// The value to write for `value`, or an Error naming where and why the target cannot hold it.
QVariant convertValue(const QVariant &value, const PlannedField &field, int targetMode, bool cutTexts,
                      const QString &where, TargetTable &target, qint64 row, int fieldIndex)
{
    if (isNull(value))
        return {};
    const auto refuse = [&](const QString &why) {
        return Error(QStringLiteral("%1 字段 %2 的值“%3”%4，转换已停止，未写入任何文件")
                         .arg(where, field.target.name, value.toString(), why));
    };
    switch (field.holds) {
    case Holds::Text: {
        QString text = textOf(value);
        if (targetMode != 0)
            return text;
        if (text.isEmpty()) {
            ++target.emptyTexts; // Paradox has no empty text apart from null
            return {};
        }
        QByteArray bytes = encodeAnsi(text);
        if (text.contains(QChar(0)) || decodeAnsi(bytes) != text)
            throw refuse(QStringLiteral("含有 %1 编码无法表示的字符").arg(ansiCodePage()));
        if (bytes.size() > field.byteLimit) {
            if (!cutTexts)
                throw refuse(QStringLiteral("有 %1 字节，超过 Paradox 字段的长度 %2")
                                 .arg(bytes.size())
                                 .arg(field.byteLimit));
            // Whole characters only: a two-byte character split in half would be a different text.
            QString cut = text;
            while (!cut.isEmpty() && encodeAnsi(cut).size() > field.byteLimit)
                cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
            target.cuts[row][fieldIndex] = cut;
            return cut.isEmpty() ? QVariant() : QVariant(cut);
        }
        return text;
    }
    case Holds::Integer: {
        qint64 whole = 0;
        if (isWholeNumberValue(value)) {
            whole = value.toLongLong();
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double number = value.toDouble();
            if (!std::isfinite(number) || number != std::floor(number))
                throw refuse(QStringLiteral("不是整数，目标字段只能保存整数"));
            if (number < -9.2e18 || number > 9.2e18)
                throw refuse(QStringLiteral("超出目标字段的范围"));
            whole = qint64(number);
        } else {
            throw refuse(QStringLiteral("不是数字"));
        }
        if (whole < field.low || whole > field.high)
            throw refuse(QStringLiteral("超出目标字段的范围 %1 到 %2").arg(field.low).arg(field.high));
        return QVariant(qlonglong(whole));
    }
    case Holds::Number: {
        if (isWholeNumberValue(value)) {
            const qint64 whole = value.toLongLong();
            if (whole > kExactInDouble || whole < -kExactInDouble)
                throw refuse(QStringLiteral("超出 8 字节浮点数能精确保存的整数范围（±%1）").arg(kExactInDouble));
            return QVariant(double(whole));
        }
        if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
            throw refuse(QStringLiteral("不是数字"));
        const double number = value.toDouble();
        if (!std::isfinite(number))
            throw refuse(QStringLiteral("不是有限的数字"));
        return number;
    }
    case Holds::Logical:
        if (value.typeId() == QMetaType::Bool)
            return value;
        if (isWholeNumberValue(value) && (value.toLongLong() == 0 || value.toLongLong() == 1))
            return QVariant(value.toLongLong() == 1);
        throw refuse(QStringLiteral("不是逻辑值（0 或 1）"));
    }
    return {};
}

// True when the value read back is the source's value as the target keeps it.
bool sameValue(const QVariant &source, const QVariant &back, const PlannedField &field, int targetMode,
               const QString *cut)
{
    if (field.holds == Holds::Text) {
        QString expected;
        bool expectNull = isNull(source);
        if (!expectNull)
            expected = cut ? *cut : textOf(source);
        if (targetMode == 0 && !expectNull && expected.isEmpty())
            expectNull = true;
        if (expectNull || isNull(back))
            return expectNull && isNull(back);
        return back.typeId() == QMetaType::QString && back.toString() == expected;
    }
    if (isNull(source) || isNull(back))
        return isNull(source) && isNull(back);
    if (!isNumberValue(back))
        return false;
    if (field.holds == Holds::Logical)
        return source.toLongLong() == back.toLongLong() && (source.toBool() == back.toBool());
    if (isWholeNumberValue(source) && isWholeNumberValue(back))
        return source.toLongLong() == back.toLongLong();
    if (isWholeNumberValue(source)) // exact in a double: checked before writing
        return double(source.toLongLong()) == back.toDouble();
    if (isWholeNumberValue(back))
        return source.toDouble() == double(back.toLongLong());
    return source.toDouble() == back.toDouble();
}

} // namespace conversion

} // namespace vellora
