// The text form of a table for the command line's dump: tab-separated or CSV lines in UTF-8.
#include "interchange/TableText.h"

#include "data/Dataset.h"
#include "data/DatasetConversion.h"

#include <charconv>
#include <cmath>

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

QByteArray numberText(double number)
{
    // std::to_chars without a precision gives the shortest text that reads back to the same double.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return QByteArray(buffer, int(result.ptr - buffer));
}

QByteArray valueText(const QVariant &value)
{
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
        return numberText(value.toDouble());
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
    quoted.replace('"', QByteArrayLiteral("\"\""));
    return '"' + quoted + '"';
}

QList<int> shownFields(const FieldList &fields)
{
    QList<int> shown;
    for (int i = 0; i < fields.size(); ++i) {
        if (!fields[i].isRowKey)
            shown.append(i);
    }
    return shown;
}

QByteArray headerLine(const FieldList &fields, TableTextFormat format)
{
    const char separator = format == TableTextFormat::Csv ? ',' : '\t';
    QByteArray line;
    bool first = true;
    for (const int i : shownFields(fields)) {
        if (!first)
            line += separator;
        first = false;
        line += field(fields[i].name.toUtf8(), format);
    }
    return line + lineEnd(format);
}

QByteArray rowLine(const FieldList &fields, const RowValues &values, TableTextFormat format)
{
    const char separator = format == TableTextFormat::Csv ? ',' : '\t';
    QByteArray line;
    bool first = true;
    for (const int i : shownFields(fields)) {
        if (!first)
            line += separator;
        first = false;
        if (i < values.size())
            line += field(valueText(values[i]), format);
    }
    return line + lineEnd(format);
}

void writeTableText(const Dataset &dataset, TableTextFormat format,
                    const std::function<void(const QByteArray &)> &sink)
{
    const FieldList &fields = dataset.fields();
    const QList<int> shown = shownFields(fields);
    const char separator = format == TableTextFormat::Csv ? ',' : '\t';
    const QByteArray end = lineEnd(format);

    QByteArray piece = headerLine(fields, format);
    piece.reserve(kPieceSize + 4096);
    const int rows = dataset.recordCount();
    for (int row = 0; row < rows; ++row) {
        bool first = true;
        for (const int i : shown) {
            if (!first)
                piece += separator;
            first = false;
            piece += field(valueText(dataset.value(row, i)), format);
        }
        piece += end;
        if (piece.size() >= kPieceSize) {
            sink(piece);
            piece.truncate(0); // keeps the buffer for the next piece
        }
    }
    if (!piece.isEmpty())
        sink(piece);
}

} // namespace vellora
