// The text form of a table for the command line's dump: tab-separated or CSV lines in UTF-8.
#include "interchange/TableText.h"

#include "dataset/Dataset.h"
#include "text/NumberText.h"
#include "values/DatasetConversion.h"

namespace vellora {

namespace {

// Lines are gathered and handed on in pieces about this big, so a dump of a large table neither
// holds the whole text nor writes it cell by cell.
constexpr qsizetype kPieceSize = 64 * 1024;

QByteArray lineEnd(TableTextFormat format)
{
    return format == TableTextFormat::Csv ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

QByteArray field(const QByteArray &text, TableTextFormat format)
{
    return format == TableTextFormat::Csv ? csvField(text) : tsvField(text);
}

} // namespace

// The value's own type picks the conversion, so signed and unsigned integers each keep their full
// range. The result is raw: rowLine() and writeTableText() pass it through field() before it joins
// a line.
QByteArray valueText(const QVariant &value)
{
    // Null and invalid leave an empty cell, which the dump does not tell apart from an empty text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble()).toLatin1();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return fieldValueText(value).toUtf8();
    }
}

QByteArray tsvField(const QByteArray &text)
{
    if (!text.contains('\t') && !text.contains('\n') && !text.contains('\r') && !text.contains('\\'))
        return text;
    QByteArray escaped;
    escaped.reserve(text.size() + 8);
    // Going byte by byte cannot mistake part of a character for a special one: in UTF-8 every byte
    // of a multi-byte character is 0x80 or above.
    for (const char c : text) {
        switch (c) {
        case '\t':
            escaped += "\\t";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        // The escape character is escaped too, so a backslash followed by t in the data (written
        // \\t) stays distinct from a real tab (written \t).
        case '\\':
            escaped += "\\\\";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray csvField(const QByteArray &text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QByteArray quoted = text;
    // Inner quotes are doubled before the outer pair goes on, or the outer pair would be doubled
    // as well: a"b becomes "a""b".
    quoted.replace('"', QByteArrayLiteral("\"\""));
    return '"' + quoted + '"';
}

QList<int> shownFields(const FieldList &fields)
{
    // Positions in the full field list are kept, because the callers index the row's values and
    // the dataset's columns with them.
    QList<int> shown;
    for (int i = 0; i < fields.size(); ++i) {
        if (!fields[i].isRowKey)
            shown.append(i);
    }
    return shown;
}

namespace {

// Appends one line of the shown fields' cells to `out`, each made by `cell` from its field index.
template <typename Cell>
void appendLine(QByteArray &out, const QList<int> &shown, TableTextFormat format, Cell cell)
{
    const char separator = format == TableTextFormat::Csv ? ',' : '\t';
    for (qsizetype n = 0; n < shown.size(); ++n) {
        if (n > 0)
            out += separator;
        out += cell(shown[n]);
    }
    out += lineEnd(format);
}

} // namespace

QByteArray headerLine(const FieldList &fields, TableTextFormat format)
{
    QByteArray line;
    appendLine(line, shownFields(fields), format, [&](int i) { return field(fields[i].name.toUtf8(), format); });
    return line;
}

QByteArray rowLine(const FieldList &fields, const RowValues &values, TableTextFormat format)
{
    QByteArray line;
    // A row with fewer values than fields still gets all its separators, so its cells stay aligned
    // with the header.
    appendLine(line, shownFields(fields), format,
               [&](int i) { return i < values.size() ? field(valueText(values[i]), format) : QByteArray(); });
    return line;
}

void writeTableText(const Dataset &dataset, TableTextFormat format,
                    const std::function<void(const QByteArray &)> &sink)
{
    const QList<int> shown = shownFields(dataset.fields());
    QByteArray piece = headerLine(dataset.fields(), format);
    piece.reserve(kPieceSize + 4096);
    const int rows = dataset.recordCount();
    for (int row = 0; row < rows; ++row) {
        appendLine(piece, shown, format, [&](int i) { return field(valueText(dataset.value(row, i)), format); });
        // Tested after a whole line, so a piece ends at a line end and can run past kPieceSize.
        // The sink sees the buffer itself, which is emptied right after the call.
        if (piece.size() >= kPieceSize) {
            sink(piece);
            piece.truncate(0); // keeps the buffer for the next piece
        }
    }
    // The rest goes out here; a table without rows still hands on its header.
    if (!piece.isEmpty())
        sink(piece);
}

} // namespace vellora
