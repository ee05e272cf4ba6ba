// The database conversion's checks: the target's fields planned, each value checked, converted and compared.
#include "conversion/ConversionInternal.h"

#include "common/Error.h"
#include "text/CodePage.h"
#include "values/FieldCatalogue.h"
#include "values/VariantInteger.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>

namespace vellora {

namespace conversion {

namespace {

// Plans how each source column is kept in a Paradox or SQLite table, fits the values to that plan,
// and compares what is read back with the source. A PlannedField carries the decision from step to
// step: paradoxFieldFor() or sqliteFieldFor() fills it, convertRows() may widen it while it hands
// doubtful values to convertValue(), and sameAsSource() judges by it. Comparison therefore needs
// the plan as it stands after the rows are converted. A target column is filled only from the
// first value that has to change; until then the source column serves as it was read.
constexpr int kParadoxNameLimit = 25;
constexpr int kAlphaLimit = 255;
constexpr qint64 kExactInDouble = qint64(1) << 53; // whole numbers a double holds exactly
constexpr qint64 kShortLimit = 32767; // Paradox keeps the lowest value of each integer type for null
constexpr qint64 kLongLimit = 2147483647;

// Callers read an accepted value with toLongLong(), so the types listed are ones whose whole range
// fits a qint64. Bool is among them: true goes into an integer field as 1.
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

// In the type map these names win over the declared integer word: a 64-bit column DC declared
// SMALLINT becomes a Paradox number, not a short.
bool isWideSqliteColumn(const QString &name)
{
    static const QStringList wide = {QStringLiteral("HP"),  QStringLiteral("AC"),  QStringLiteral("MAC"),
                                     QStringLiteral("DC"),  QStringLiteral("DC2"), QStringLiteral("MC"),
                                     QStringLiteral("MC2"), QStringLiteral("SC"),  QStringLiteral("SC2")};
    return wide.contains(name, Qt::CaseInsensitive);
}

// Counts encoded bytes, not characters, because the planned limit is in bytes: two characters of
// two bytes each need 4. It starts at 1, so a column that is empty or all null still gets a usable
// length.
int longestAnsiText(const SourceTable &source, int column)
{
    int longest = 1;
    for (qint64 row = 0; row < source.rows; ++row) {
        const QVariant value = source.value(row, column);
        if (!isNull(value))
            longest = qMax(longest, int(encodeAnsi(value.toString()).size()));
    }
    return longest;
}

// Chooses between INTEGER and REAL for sqliteFieldFor(). Nulls are passed over, so an empty or
// all-null column counts as whole, while one value that is neither a number nor null makes the
// answer false.
bool holdsOnlyWholeNumbers(const SourceTable &source, int column)
{
    for (qint64 row = 0; row < source.rows; ++row) {
        const QVariant value = source.value(row, column);
        if (isNull(value) || isWholeNumberValue(value))
            continue;
        if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
            return false;
        const double number = value.toDouble();
        // Whole doubles up to 2^53 turn into integers and back unchanged. Minus zero equals 0 in a
        // comparison but would lose its sign as an integer, so it is turned down here along with
        // 2.5, NaN and anything beyond 2^53.
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > double(kExactInDouble) ||
            (number == 0 && std::signbit(number)))
            return false;
    }
    return true;
}

// One text among numbers is enough to make an untyped column text: a text field takes a number
// through textOf(), but a number field refuses a text.
bool holdsText(const SourceTable &source, int column)
{
    for (qint64 row = 0; row < source.rows; ++row) {
        if (source.value(row, column).typeId() == QMetaType::QString)
            return true;
    }
    return false;
}

// The pointer leads into the caller's list and is good only while that list is unchanged; null
// means that no column has the name.
const LayoutColumn *layoutColumn(const QList<LayoutColumn> &layout, const QString &name)
{
    for (const LayoutColumn &column : layout) {
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

const FieldDef *serverField(const FieldList &fields, const QString &name)
{
    for (const FieldDef &field : fields) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return &field;
    }
    return nullptr;
}

} // namespace

// ---- Planning the target's fields ----

PlannedField paradoxFieldFor(const FieldDef &source, const SourceTable &table, int column,
                             const ServerTable &server, const QList<LayoutColumn> &layout,
                             const QString &tableName, QStringList &notes)
{
    // Three references are tried in turn, and the first that suits the source's kind of value
    // decides: the server's own table, the engine's layout, then the type map. Each early return
    // below leaves the later ones unread.
    PlannedField planned;
    planned.sourceIndex = column;
    FieldDef &target = planned.target;
    target.name = source.name;
    // A name that comes back changed from encoding and decoding holds characters the code page
    // lacks. It is refused here, before any type is chosen.
    if (source.name.size() > kParadoxNameLimit || decodeAnsi(encodeAnsi(source.name)) != source.name)
        throw Error(QStringLiteral("%1 的字段名“%2”不能用于 Paradox 数据表：最多 %3 个字符，且只能用 %4 编码的字符")
                        .arg(tableName, source.name)
                        .arg(kParadoxNameLimit)
                        .arg(ansiCodePage()));
    // The length is held within 1 to 255: a source size of 400 plans A255. Nothing is shortened at
    // this point; convertValue() tests each text against byteLimit and then refuses or cuts it.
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
    const auto shortInteger = [&] {
        planned.holds = Holds::Integer;
        planned.low = -kShortLimit; // Paradox keeps the lowest value of each integer type for null
        planned.high = kShortLimit;
        target.type = FieldType::Int16;
        target.declaredType = QStringLiteral("S");
    };
    const auto longInteger = [&] {
        planned.holds = Holds::Integer;
        planned.low = -kLongLimit;
        planned.high = kLongLimit;
        target.type = FieldType::Int32;
        target.declaredType = QStringLiteral("I");
    };

    // What the source holds: text, numbers or logical values.
    const bool textSource = source.type == FieldType::String || source.type == FieldType::Memo ||
                            (source.type == FieldType::Unknown && holdsText(table, column));
    // An untyped column without any text counts as numbers, even when it has no rows. A logical
    // source is neither text nor number, so no reference type is taken for it and it goes on to
    // the type map.
    const bool numberSource =
        !textSource && (source.type == FieldType::Int16 || source.type == FieldType::Int32 ||
                        source.type == FieldType::Int64 || source.type == FieldType::Byte ||
                        source.type == FieldType::AutoInc || source.type == FieldType::Float ||
                        source.type == FieldType::Currency || source.type == FieldType::Unknown);

    // The server's own table: its type, where it holds what the source holds.
    if (const FieldDef *own = serverField(server.fields, source.name)) {
        // The first letter gives the kind: "A30" yields A. An empty declaration yields a null
        // character, which matches none of the codes below.
        const QChar code = own->declaredType.isEmpty() ? QChar() : own->declaredType.at(0);
        if (code == u'A' && textSource) {
            alpha(own->size);
            return planned;
        }
        if (numberSource && (code == u'S' || code == u'I' || code == u'N' || code == u'$')) {
            if (code == u'S')
                shortInteger();
            else if (code == u'I')
                longInteger();
            else
                number();
            // number() has already set how the values are held and checked; a "$" field keeps that
            // and differs only in its type and declaration.
            if (code == u'$') {
                target.type = FieldType::Currency;
                target.declaredType = QStringLiteral("$");
            }
            return planned;
        }
        // An unsuitable type, such as S for a text source, is noted and does not stop the
        // conversion: planning goes on with the layout and the type map.
        notes.append(
            QStringLiteral("%1 的字段 %2 在目标文件夹原有的数据表里是%3，源的值不能按它保存，按源的类型写入")
                .arg(tableName, source.name, fieldTypeWord(own->type)));
    }

    // The engine's layout: its type word, for the kind of value the source holds.
    if (const LayoutColumn *reference = layoutColumn(layout, source.name)) {
        const QString &word = reference->typeWord;
        if (textSource && word == QStringLiteral("文本型")) {
            // The source's own size goes before the layout's: 30 in the source and 20 in the
            // layout plan A30. The layout's length serves only when the source states none.
            alpha(source.size > 0 ? source.size : reference->length);
            return planned;
        }
        if (numberSource && (word == QStringLiteral("短整型") || word == QStringLiteral("长整型"))) {
            if (word == QStringLiteral("短整型"))
                shortInteger();
            else
                longInteger();
            // This is the one branch that lets a field grow. An integer type taken from the
            // server's own table is not marked, so a value that does not fit it is refused rather
            // than changing the table's type.
            planned.widenable = true;
            planned.layoutWord = word;
            return planned;
        }
        if (numberSource && word == QStringLiteral("浮点型")) {
            number();
            return planned;
        }
    }

    // The type map.
    const QString declared = source.declaredType.toUpper();
    switch (source.type) {
    case FieldType::String:
    case FieldType::Memo:
        alpha(source.size > 0 ? source.size : longestAnsiText(table, column));
        break;
    case FieldType::Int16:
    case FieldType::Byte:
        shortInteger();
        break;
    case FieldType::Int32:
    case FieldType::AutoInc:
        longInteger();
        break;
    case FieldType::Int64:
        // The 64-bit columns of the type map are Paradox numbers, SMALLINT a short, other integers a long.
        if (isWideSqliteColumn(source.name) || declared.contains(QLatin1String("BIGINT")) ||
            declared.contains(QLatin1String("INT8")))
            number();
        else if (declared.contains(QLatin1String("SMALLINT")) || declared.contains(QLatin1String("INT2")))
            shortInteger();
        else
            longInteger();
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
        if (textSource)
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

void widenToHold(PlannedField &field, const QVariant &value)
{
    if (!field.widenable || field.holds != Holds::Integer)
        return;
    qint64 whole = 0;
    if (isWholeNumberValue(value)) {
        whole = value.toLongLong();
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return; // refused by convertValue
        // The size is tested before the cast below, since casting a double outside the range of
        // qint64 is undefined. A fraction or a value beyond the long range goes straight to N.
        if (number != std::floor(number) || std::fabs(number) > double(kLongLimit)) {
            field.holds = Holds::Number;
            field.target.type = FieldType::Float;
            field.target.declaredType = QStringLiteral("N");
            return;
        }
        whole = qint64(number);
    } else {
        return; // no number: refused by convertValue
    }
    if (whole >= field.low && whole <= field.high)
        return;
    // The lower bound is -2147483647, so -2147483648 goes to N: a long field would read it as
    // null.
    if (whole >= -kLongLimit && whole <= kLongLimit) {
        field.low = -kLongLimit;
        field.high = kLongLimit;
        field.target.type = FieldType::Int32;
        field.target.declaredType = QStringLiteral("I");
    } else {
        field.holds = Holds::Number;
        field.target.type = FieldType::Float;
        field.target.declaredType = QStringLiteral("N");
    }
}

// Takes no reference table and plans nothing that can grow later. Where the source type leaves
// INTEGER or REAL open, the column's values are scanned now to settle it.
PlannedField sqliteFieldFor(const FieldDef &source, const SourceTable &table, int column, const QString &tableName,
                            QStringList &notes)
{
    PlannedField planned;
    planned.sourceIndex = column;
    FieldDef &target = planned.target;
    target.name = source.name;
    // The bounds are those of qint64 itself, so the range test in convertValue() passes every
    // whole number for these fields.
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
        // The size is only declared, not enforced: for a target other than Paradox, convertValue()
        // returns the text before it looks at any byte limit.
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
            // A Float column with 1.0, 2.0 and nulls becomes INTEGER; a single 2.5 makes the whole
            // column REAL and adds a note.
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
                      const std::function<QString()> &where, TargetTable &target, qint64 row, int fieldIndex)
{
    // A null fits every kind of field and goes out as an invalid QVariant. For Paradox an empty
    // text, or one cut down to nothing, ends the same way below.
    if (isNull(value))
        return {};
    // Builds the Error and leaves the throwing to the caller. `where` is called only here, so
    // describing the row costs nothing for values that fit.
    const auto refuse = [&](const QString &why) {
        return Error(QStringLiteral("%1 字段 %2 的值“%3”%4，转换已停止，未写入任何文件")
                         .arg(where(), field.target.name, value.toString(), why));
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
        // The round trip finds characters the code page lacks. NUL has a test of its own, because
        // it could come through the round trip unchanged.
        if (text.contains(QChar(0)) || decodeAnsi(bytes) != text)
            throw refuse(QStringLiteral("含有 %1 编码无法表示的字符").arg(ansiCodePage()));
        if (bytes.size() > field.byteLimit) {
            if (!cutTexts)
                throw refuse(QStringLiteral("有 %1 字节，超过 Paradox 字段的长度 %2")
                                 .arg(bytes.size())
                                 .arg(field.byteLimit));
            // Whole characters only: a two-byte character split in half would be a different text.
            QString cut = text;
            // Each pass drops one character, or both halves of a surrogate pair, and encodes the
            // rest again. With a limit of 5, three characters of two bytes each (6 bytes) lose one
            // and end at 4 bytes.
            while (!cut.isEmpty() && encodeAnsi(cut).size() > field.byteLimit)
                cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
            // The shortened text is kept by row and field, because the value read back will equal
            // it and not the source; sameValue() takes such a text as `cut`.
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
            // The cast is defined only inside the range of qint64, which ends near 9.22e18. The
            // bound stays a little within it, because the largest qint64 has no exact double. The
            // field's own range is tested afterwards.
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
            // Past 2^53 a double can no longer tell neighbouring whole numbers apart:
            // 9007199254740993 would be kept as 9007199254740992. Such a value is refused instead
            // of being rounded.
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
        // Integers 0 and 1 become false and true; 2 or -1 is refused, since turning it into true
        // would lose the value.
        if (isWholeNumberValue(value) && (value.toLongLong() == 0 || value.toLongLong() == 1))
            return QVariant(value.toLongLong() == 1);
        throw refuse(QStringLiteral("不是逻辑值（0 或 1）"));
    }
    return {};
}

FieldType columnTypeOf(Holds holds)
{
    switch (holds) {
    case Holds::Text:
        return FieldType::String;
    case Holds::Integer:
        return FieldType::Int64;
    case Holds::Number:
        return FieldType::Float;
    case Holds::Logical:
        return FieldType::Bool;
    }
    return FieldType::Unknown;
}

namespace {

// Whether the writer writes `result` (what convertValue gives for `value`) as it would write `value` itself:
// the same whole number, the same number to the bit, the same text; for Paradox an empty text is null and
// a whole number goes into a number field as that number.
bool writesAlike(const QVariant &value, const QVariant &result, int targetMode)
{
    // A text cut down to nothing also gives a null result. The source value is therefore looked at
    // as well: only a null, or for Paradox an empty text, counts as written alike.
    if (isNull(result))
        return isNull(value) ||
               (targetMode == 0 && value.typeId() == QMetaType::QString && value.toString().isEmpty());
    const std::optional<qint64> whole = heldInteger(value);
    if (const std::optional<qint64> written = heldInteger(result))
        return whole && *whole == *written;
    if (result.typeId() == QMetaType::Double) {
        const double written = *static_cast<const double *>(result.constData());
        // The bytes are compared because == would take 0.0 and -0.0 for the same number.
        if (value.typeId() == QMetaType::Double)
            return std::memcmp(value.constData(), &written, sizeof written) == 0;
        // For Paradox the whole number 7 and the double 7.0 are written alike in a number field.
        // For another target the column stops being used as read.
        return targetMode == 0 && whole && double(*whole) == written;
    }
    if (result.typeId() == QMetaType::QString)
        return value.typeId() == QMetaType::QString && value.toString() == result.toString();
    return false;
}

} // namespace

// Handles the rows from `from` up to but not including `to`. While asRead holds, `out` stays
// empty; afterwards every row must add exactly one cell, nulls included, or the rows after it
// would shift. Calls for one field must therefore follow each other in row order without gaps.
void convertRows(const SourceTable &source, TargetTable &target, int fieldIndex, qint64 from, qint64 to,
                 int targetMode, bool cutTexts, const std::function<QString(qint64 row)> &where)
{
    PlannedField &field = target.fields[fieldIndex];
    const DatasetColumn &column = source.columns[size_t(field.sourceIndex)];
    DatasetColumn &out = target.columns[size_t(fieldIndex)];
    char &asRead = target.asRead[size_t(fieldIndex)];
    // The first value that must change ends writing the column as it was read: the rows before it go
    // into the field's own column as they were.
    const auto leaveSource = [&](qint64 row) {
        // The copy starts at row 0 and not at `from`, because earlier calls added nothing to `out`
        // while the column was as read. If row 5 is the first to change, rows 0 to 4 are copied
        // here and the caller then adds row 5.
        asRead = false;
        out.reserve(column.size());
        for (int before = 0; before < row; ++before)
            out.append(column.value(before));
    };
    const auto asValue = [&](qint64 row) {
        const QVariant value = column.value(int(row));
        if (isNull(value)) {
            if (!asRead)
                out.appendNull();
            return;
        }
        // Widening has to come before the conversion: 40000 in a short field taken from the layout
        // would otherwise be refused instead of making the field long.
        widenToHold(field, value);
        const QVariant result = convertValue(
            value, field, targetMode, cutTexts, [&] { return where(row); }, target, row, fieldIndex);
        // Values that are written alike add nothing as long as the column is used as read. Once it
        // is not, each result is appended, changed or not.
        if (asRead && writesAlike(value, result, targetMode))
            return;
        if (asRead)
            leaveSource(row);
        out.append(result);
    };
    // Every cell of the conversion comes here: whole numbers that fit and finite numbers go as they are,
    // anything else through asValue.
    struct Check
    {
        PlannedField &field;
        DatasetColumn &out;
        const char &asRead;
        qint64 row;
        const std::function<void(qint64)> &asValue;

        void null() const
        {
            if (!asRead)
                out.appendNull();
        }
        void integer(qint64 value) const
        {
            // A whole number bound for a number field also takes the slow path, where the limit of
            // 2^53 is tested. The bounds are read from the field as widened by the rows so far.
            if (field.holds != Holds::Integer || value < field.low || value > field.high)
                return asValue(row);
            if (!asRead)
                out.appendWhole(value);
        }
        void number(double value) const
        {
            // A double for an integer field goes the slow way even when it is whole, because 3.0
            // has to be turned into the integer 3.
            if (field.holds != Holds::Number || !std::isfinite(value))
                return asValue(row);
            if (!asRead)
                out.append(QVariant(value));
        }
        // No text is passed directly: its characters, its length and the empty case all need
        // convertValue().
        void text(const QString &) const { asValue(row); }
        void variant(const QVariant &) const { asValue(row); }
    };
    // Check keeps only a reference to this wrapper, so it is made once before the loop and must
    // outlive it.
    const std::function<void(qint64)> slowPath = asValue;
    for (qint64 row = from; row < to; ++row)
        column.visit(int(row), Check{field, out, asRead, row, slowPath});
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
        // Paradox gives back null for an empty text, and a text cut to nothing counts as empty
        // too. Null is then the right answer and any text a mismatch.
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

// visit() calls the Compare method that suits the cell, and that method either decides or leaves
// `decided` false. Nulls, variants, cut texts and cells of another kind than the field stay
// undecided, and sameValue() then judges them from full QVariants.
bool sameAsSource(const DatasetColumn &source, int row, const QVariant &back, const PlannedField &field,
                  int targetMode, const QString *cut)
{
    // Every value of the conversion is compared here: plain whole numbers, numbers and texts without a
    // QVariant of the source, anything else by sameValue.
    struct Compare
    {
        const QVariant &back;
        const PlannedField &field;
        int targetMode;
        const QString *cut;
        bool decided = false;
        bool same = false;

        void decide(bool result)
        {
            decided = true;
            same = result;
        }
        void null() {}
        void integer(qint64 whole)
        {
            if (field.holds != Holds::Integer && field.holds != Holds::Number)
                return;
            // A whole number may come back as an integer or as a double, depending on the field.
            // If `back` is neither, nothing is decided here and sameValue() has the last word.
            if (const std::optional<qint64> got = heldInteger(back))
                decide(*got == whole);
            else if (back.typeId() == QMetaType::Double)
                decide(double(whole) == *static_cast<const double *>(back.constData()));
        }
        void number(double value)
        {
            if (field.holds != Holds::Number && field.holds != Holds::Integer)
                return;
            if (back.typeId() == QMetaType::Double)
                decide(value == *static_cast<const double *>(back.constData()));
            else if (const std::optional<qint64> got = heldInteger(back))
                decide(value == double(*got));
        }
        void text(const QString &value)
        {
            // With a cut, the expected text is no longer the source's own, so the direct
            // comparison would report a false mismatch.
            if (field.holds != Holds::Text || cut)
                return;
            if (value.isEmpty() && targetMode == 0) // Paradox keeps an empty text as null
                decide(isNull(back));
            else
                decide(back.typeId() == QMetaType::QString &&
                       *static_cast<const QString *>(back.constData()) == value);
        }
        void variant(const QVariant &) {}
    } compare{back, field, targetMode, cut};
    source.visit(row, compare);
    return compare.decided ? compare.same : sameValue(source.value(row), back, field, targetMode, cut);
}

} // namespace conversion

} // namespace vellora
