// The values of one field of a dataset, stored by column: one typed vector and a null bit per row.
#include "values/DatasetColumn.h"

#include "values/DatasetConversion.h"
#include "values/VariantInteger.h"

#include <cmath>
#include <limits>

namespace vellora {

namespace {

// Keeps the cells of one field in a single vector picked from the field type, with a null bit per
// row at the same index. append() and set() offer a value to the current storage. When store()
// refuses it, the whole column turns into QVariants and stays that way. Integers share one width
// of 2, 4 or 8 bytes, and one value that is too large widens them all. Readers look at the null
// bit first, because a null row still has a placeholder or an old value in its cell. Row numbers
// are not range-checked.
bool isIntegralType(int typeId)
{
    switch (typeId) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    // ULongLong ends up here too, since its upper half does not fit the qint64 that integers pass
    // through.
    default:
        return false;
    }
}

// The bytes an integer needs: 2, 4 or 8.
int bytesFor(qint64 value)
{
    // 32767 still takes 2 bytes, 32768 takes 4.
    if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max())
        return 2;
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
        return 4;
    return 8;
}

// Takes over the capacity of the narrow vector, not just its size, so that rows reserved before a
// load stay reserved after widening.
template <typename Wide, typename Narrow> std::vector<Wide> widened(std::vector<Narrow> &narrow)
{
    std::vector<Wide> wide;
    wide.reserve(narrow.capacity());
    wide.assign(narrow.begin(), narrow.end());
    narrow = {};
    return wide;
}

// A double that is a whole number small enough for 64 bits.
bool wholeNumber(double number, qint64 &value)
{
    // The limit lies below 2^63 (about 9.22e18), so the cast below cannot overflow. Infinity
    // equals its own trunc(), hence the separate isfinite(). 3.0 passes as 3, 3.5 is refused.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e18)
        return false;
    value = qint64(number);
    return true;
}

} // namespace

// The type picks only the first storage: a value that does not suit it later moves the column to
// Variant, while m_type stays and still decides what value() returns for integers.
DatasetColumn::DatasetColumn(FieldType type) : m_type(type)
{
    if (holdsWholeNumbers(type))
        m_storage = Storage::Integer;
    else if (holdsFractionalNumbers(type))
        m_storage = Storage::Number;
    else if (type == FieldType::String || type == FieldType::Memo)
        m_storage = Storage::Text;
    else
        m_storage = Storage::Variant;
}

void DatasetColumn::reserve(int rows)
{
    m_nulls.reserve(size_t(rows));
    switch (m_storage) {
    case Storage::Integer:
        // Only the vector of the current width is reserved; widened() passes the capacity on if
        // the width grows.
        if (m_integerBytes == 2)
            m_int16.reserve(size_t(rows));
        else if (m_integerBytes == 4)
            m_int32.reserve(size_t(rows));
        else
            m_int64.reserve(size_t(rows));
        break;
    case Storage::Number:
        m_numbers.reserve(size_t(rows));
        break;
    case Storage::Text:
        m_texts.reserve(size_t(rows));
        break;
    case Storage::Variant:
        m_variants.reserve(size_t(rows));
        break;
    }
}

void DatasetColumn::append(const QVariant &value)
{
    // Loading a table calls this for every cell: the common cases skip QVariant's conversions.
    const int type = value.typeId();
    if (const std::optional<qint64> integer = heldInteger(value); integer && m_storage == Storage::Integer) {
        pushInteger(*integer);
        m_nulls.push_back(false);
        return;
    }
    if (type == QMetaType::Double && m_storage == Storage::Number) {
        m_numbers.push_back(*static_cast<const double *>(value.constData()));
        m_nulls.push_back(false);
        return;
    }
    if (type == QMetaType::QString && m_storage == Storage::Text) {
        m_texts.push_back(*static_cast<const QString *>(value.constData()));
        m_nulls.push_back(false);
        return;
    }
    // store() writes to an existing cell, so the row is first filled with a placeholder and its
    // null bit, then overwritten. The index is taken before the bit is pushed.
    const size_t row = m_nulls.size();
    pushEmptyCell();
    const bool null = !value.isValid() || value.isNull();
    m_nulls.push_back(null);
    // After the switch the second store() cannot fail, as Variant storage takes any value. A text
    // arriving in an integer column ends here.
    if (!null && !store(row, value)) {
        toVariantStorage();
        store(row, value);
    }
}

void DatasetColumn::appendNull()
{
    pushEmptyCell();
    m_nulls.push_back(true);
}

// Adds the cell but not the null bit: the caller must push that too, or the two vectors fall out
// of step. The 0 for integers fits every width and never widens the column.
void DatasetColumn::pushEmptyCell()
{
    switch (m_storage) {
    case Storage::Integer:
        pushInteger(0);
        break;
    case Storage::Number:
        m_numbers.push_back(0);
        break;
    case Storage::Text:
        m_texts.emplace_back();
        break;
    case Storage::Variant:
        m_variants.emplace_back();
        break;
    }
}

void DatasetColumn::appendFrom(const DatasetColumn &other)
{
    // Equal storage is not enough: Bool and Int64 columns can both hold integers, yet value()
    // reads them differently. Such columns are copied cell by cell, and a null arrives as an
    // invalid QVariant and stays null.
    if (other.m_storage != m_storage || other.m_type != m_type) {
        reserve(size() + other.size());
        for (int row = 0; row < other.size(); ++row)
            append(other.value(row));
        return;
    }
    const auto appendAll = [](auto &to, const auto &from) { to.insert(to.end(), from.begin(), from.end()); };
    switch (m_storage) {
    case Storage::Integer:
        // Widening first leaves this column at least as wide as the other, so the branches below
        // cover only equal or narrower sources. With 2 bytes here and 4 there, this column goes to
        // 4 and the vectors are copied as they are; with 8 here and 2 there, each value is
        // converted on insertion.
        if (other.m_integerBytes > m_integerBytes)
            widenIntegers(other.m_integerBytes);
        if (m_integerBytes == 2)
            appendAll(m_int16, other.m_int16);
        else if (m_integerBytes == 4 && other.m_integerBytes == 4)
            appendAll(m_int32, other.m_int32);
        else if (m_integerBytes == 4)
            appendAll(m_int32, other.m_int16);
        else if (other.m_integerBytes == 8)
            appendAll(m_int64, other.m_int64);
        else if (other.m_integerBytes == 4)
            appendAll(m_int64, other.m_int32);
        else
            appendAll(m_int64, other.m_int16);
        break;
    case Storage::Number:
        appendAll(m_numbers, other.m_numbers);
        break;
    case Storage::Text:
        appendAll(m_texts, other.m_texts);
        break;
    case Storage::Variant:
        appendAll(m_variants, other.m_variants);
        break;
    }
    appendAll(m_nulls, other.m_nulls);
}

// An empty column takes over the other's vectors whole, dropping whatever it had reserved itself.
// Otherwise the cells are copied and the other column keeps its contents.
void DatasetColumn::appendFrom(DatasetColumn &&other)
{
    if (size() == 0 && other.m_storage == m_storage && other.m_type == m_type) {
        *this = std::move(other);
        return;
    }
    appendFrom(std::as_const(other));
}

void DatasetColumn::set(int row, const QVariant &value)
{
    const size_t index = size_t(row);
    const bool null = !value.isValid() || value.isNull();
    m_nulls[index] = null;
    // A number needs no reset, because every reader stops at the null bit.
    if (null) { // drop what the cell held, so a cleared text frees its buffer
        if (m_storage == Storage::Text)
            m_texts[index] = QString();
        else if (m_storage == Storage::Variant)
            m_variants[index] = QVariant();
        return;
    }
    // The null bit is already cleared here, so the conversion briefly carries the old cell over as
    // a value before store() replaces it.
    if (!store(index, value)) {
        toVariantStorage();
        store(index, value);
    }
}

// Returns false, with the cell untouched, when the current storage cannot take the value. Texts
// are not parsed: "12" is refused by an integer column.
bool DatasetColumn::store(size_t row, const QVariant &value)
{
    const int type = value.typeId();
    switch (m_storage) {
    case Storage::Integer: {
        qint64 integer = 0;
        // A floating-point value is accepted only when whole: 4.0 is stored as 4, while 4.5 is
        // refused and the caller moves the column to Variant.
        if (isIntegralType(type))
            integer = value.toLongLong();
        else if ((type != QMetaType::Double && type != QMetaType::Float) ||
                 !wholeNumber(value.toDouble(), integer))
            return false;
        setInteger(row, integer);
        return true;
    }
    case Storage::Number:
        if (type == QMetaType::Double || type == QMetaType::Float || isIntegralType(type)) {
            m_numbers[row] = value.toDouble();
            return true;
        }
        return false;
    case Storage::Text:
        if (type == QMetaType::QString) {
            m_texts[row] = value.toString();
            return true;
        }
        return false;
    case Storage::Variant:
        m_variants[row] = value;
        return true;
    }
    return false;
}

void DatasetColumn::toVariantStorage()
{
    std::vector<QVariant> variants;
    variants.reserve(m_nulls.capacity());
    // value() reads through m_storage and the typed vectors, so these may be emptied and the
    // storage switched only after this loop. Null rows become invalid variants.
    for (int row = 0; row < size(); ++row)
        variants.push_back(value(row));
    m_variants = std::move(variants);
    m_int16 = {};
    m_int32 = {};
    m_int64 = {};
    m_numbers = {};
    m_texts = {};
    m_storage = Storage::Variant;
}

// A null gives an invalid QVariant. The integer type returned follows the field type, not the
// stored width: an Int64 field kept in 2 bytes still gives a qlonglong.
QVariant DatasetColumn::value(int row) const
{
    const size_t index = size_t(row);
    if (m_nulls[index])
        return {};
    switch (m_storage) {
    case Storage::Integer:
        if (m_type == FieldType::Bool)
            return integer(index) != 0;
        if (m_type == FieldType::Int64)
            return qlonglong(integer(index));
        return int(integer(index));
    case Storage::Number:
        return m_numbers[index];
    case Storage::Text:
        return m_texts[index];
    case Storage::Variant:
        return m_variants[index];
    }
    return {};
}

// Zero and false are not blank; an empty text is, even though its null bit is not set.
bool DatasetColumn::isBlank(int row) const
{
    const size_t index = size_t(row);
    if (m_nulls[index])
        return true;
    switch (m_storage) {
    case Storage::Integer:
    case Storage::Number:
        return false;
    case Storage::Text:
        return m_texts[index].isEmpty();
    case Storage::Variant:
        return m_variants[index].isNull() || m_variants[index].toString().isEmpty();
    }
    return false;
}

// Hands typed cells to the writer directly, without building a QVariant for each. A change to the
// types in value() has to be made here as well.
void DatasetColumn::packInto(int row, PackedRowWriter &writer) const
{
    const size_t index = size_t(row);
    if (m_nulls[index]) {
        writer.null();
        return;
    }
    // The same types as value() gives.
    switch (m_storage) {
    case Storage::Integer:
        if (m_type == FieldType::Bool)
            writer.boolean(integer(index) != 0);
        else if (m_type == FieldType::Int64)
            writer.int64(integer(index));
        else
            writer.int32(int(integer(index)));
        return;
    case Storage::Number:
        writer.number(m_numbers[index]);
        return;
    case Storage::Text:
        writer.text(m_texts[index]);
        return;
    case Storage::Variant:
        writer.variant(m_variants[index]);
        return;
    }
    writer.null();
}

// False means the cell is null or holds no whole number. `value` may then have been set to 0 by a
// failed parse, so callers must go by the result.
bool DatasetColumn::integerAt(int row, qint64 &value) const
{
    const size_t index = size_t(row);
    if (m_nulls[index])
        return false;
    bool ok = true;
    switch (m_storage) {
    case Storage::Integer:
        value = integer(index);
        return true;
    case Storage::Number:
        return wholeNumber(m_numbers[index], value);
    case Storage::Text:
        // " 42 " gives 42, but the text "4.0" fails, although the number 4.0 gives 4 in Number
        // storage.
        value = m_texts[index].trimmed().toLongLong(&ok);
        return ok;
    case Storage::Variant: {
        const QVariant &variant = m_variants[index];
        if (isIntegralType(variant.typeId())) {
            value = variant.toLongLong();
            return true;
        }
        if (variant.typeId() == QMetaType::Double)
            return wholeNumber(variant.toDouble(), value);
        value = variant.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    }
    return false;
}

bool DatasetColumn::numberAt(int row, double &value) const
{
    const size_t index = size_t(row);
    if (m_nulls[index])
        return false;
    bool ok = true;
    switch (m_storage) {
    case Storage::Integer:
        value = double(integer(index));
        return true;
    case Storage::Number:
        value = m_numbers[index];
        // A stored NaN is reported as no number although its row is not null; infinity passes.
        return !std::isnan(value);
    case Storage::Text:
        value = m_texts[index].trimmed().toDouble(&ok);
        return ok;
    case Storage::Variant: {
        const QVariant &variant = m_variants[index];
        if (isIntegralType(variant.typeId()) || variant.typeId() == QMetaType::Double) {
            value = variant.toDouble();
            return !std::isnan(value);
        }
        value = variant.toString().trimmed().toDouble(&ok);
        return ok;
    }
    }
    return false;
}

// The view points into the column's own text or into `scratch`, so it holds only while both stay
// unchanged. An empty text returns true with an empty view; only a null returns false.
bool DatasetColumn::textAt(int row, QStringView &value, QString &scratch) const
{
    const size_t index = size_t(row);
    if (m_nulls[index])
        return false;
    if (m_storage == Storage::Text) {
        value = m_texts[index];
    } else {
        scratch = fieldValueText(this->value(row));
        value = scratch;
    }
    return true;
}

// Keeps just the listed rows, in the order listed: {0, 2, 5} makes old row 5 the new row 2. Cells
// are moved out, so a row may be listed only once.
void DatasetColumn::compact(const std::vector<int> &rows)
{
    std::vector<bool> nulls;
    nulls.reserve(rows.size());
    for (int row : rows)
        nulls.push_back(m_nulls[size_t(row)]);
    m_nulls = std::move(nulls);
    auto keep = [&rows](auto &values) {
        std::remove_reference_t<decltype(values)> kept;
        kept.reserve(rows.size());
        for (int row : rows)
            kept.push_back(std::move(values[size_t(row)]));
        values = std::move(kept);
    };
    switch (m_storage) {
    case Storage::Integer:
        if (m_integerBytes == 2)
            keep(m_int16);
        else if (m_integerBytes == 4)
            keep(m_int32);
        else
            keep(m_int64);
        break;
    case Storage::Number:
        keep(m_numbers);
        break;
    case Storage::Text:
        keep(m_texts);
        break;
    case Storage::Variant:
        keep(m_variants);
        break;
    }
}

qint64 DatasetColumn::integer(size_t row) const
{
    if (m_integerBytes == 2)
        return m_int16[row];
    if (m_integerBytes == 4)
        return m_int32[row];
    return m_int64[row];
}

// Pushing 40000 onto a 2-byte column first turns all earlier cells into qint32, then appends. The
// casts below therefore never cut a value.
void DatasetColumn::pushInteger(qint64 value)
{
    if (bytesFor(value) > m_integerBytes)
        widenIntegers(bytesFor(value));
    if (m_integerBytes == 2)
        m_int16.push_back(qint16(value));
    else if (m_integerBytes == 4)
        m_int32.push_back(qint32(value));
    else
        m_int64.push_back(value);
}

// Overwriting the one large value with a small one does not narrow the column again.
void DatasetColumn::setInteger(size_t row, qint64 value)
{
    if (bytesFor(value) > m_integerBytes)
        widenIntegers(bytesFor(value));
    if (m_integerBytes == 2)
        m_int16[row] = qint16(value);
    else if (m_integerBytes == 4)
        m_int32[row] = qint32(value);
    else
        m_int64[row] = value;
}

// Happens at most twice in a column's life, for its first value that does not fit.
void DatasetColumn::widenIntegers(int bytes)
{
    // Callers pass a width greater than the current one, so the last branch can only be 2 to 4.
    if (bytes == 8 && m_integerBytes == 2)
        m_int64 = widened<qint64>(m_int16);
    else if (bytes == 8)
        m_int64 = widened<qint64>(m_int32);
    else
        m_int32 = widened<qint32>(m_int16);
    // Set last, because the branches above choose their source vector by the old width.
    m_integerBytes = bytes;
}

// An estimate from capacities rather than sizes, so reserved but unused room counts. A text buffer
// shared by several cells is counted once for each.
qint64 DatasetColumn::memoryUsage() const
{
    // A QString's buffer: the shared header (reference count, flags, capacity), the UTF-16 units and
    // the terminating null.
    auto stringBytes = [](const QString &text) -> qint64 {
        // A text with capacity 3 counts as 16 + 4 * 2 = 24 bytes.
        return text.isNull() ? 0 : qint64(16 + (text.capacity() + 1) * 2);
    };
    // The capacity of a std::vector<bool> is in bits.
    qint64 bytes = qint64(m_nulls.capacity() / 8);
    bytes += qint64(m_int16.capacity() * sizeof(qint16) + m_int32.capacity() * sizeof(qint32) +
                    m_int64.capacity() * sizeof(qint64));
    bytes += qint64(m_numbers.capacity() * sizeof(double));
    bytes += qint64(m_texts.capacity() * sizeof(QString));
    for (const QString &text : m_texts)
        bytes += stringBytes(text);
    bytes += qint64(m_variants.capacity() * sizeof(QVariant));
    for (const QVariant &variant : m_variants) {
        // Of what variants hold elsewhere in memory, only text is added; other types count as the
        // QVariant alone.
        if (variant.typeId() == QMetaType::QString)
            bytes += stringBytes(variant.toString());
    }
    return bytes;
}

// The row must exist in every column. Passing the same `values` for row after row lets its buffer
// be reused.
void rowValuesOf(const std::vector<DatasetColumn> &columns, int row, RowValues &values)
{
    // Sized once and filled in place: an append per cell costs more than the cell itself.
    values.resize(qsizetype(columns.size()));
    // data() detaches a shared list once, so the writes through the pointer need no check per
    // cell.
    QVariant *out = values.data();
    for (const DatasetColumn &column : columns)
        *out++ = column.value(row);
}

} // namespace vellora
