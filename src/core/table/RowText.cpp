// Row text: one row's values as text joined with commas, the form the row clipboard keeps and pastes.
#include "table/RowText.h"

#include "database/FieldStructure.h"
#include "dataset/Dataset.h"
#include "values/DatasetConversion.h"

namespace vellora {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Steps over the line break at `pos` (CR LF counts as one) and returns the position after it.
qsizetype afterLineBreak(const QString &text, qsizetype pos)
{
    if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n')
        return pos + 2;
    return pos + 1;
}

// A quoted value from `pos` (at its opening quote). On success `value` holds it, `end` is the position
// of the comma, line break or end of text after the closing quote and `lines` the line breaks inside.
// Fails when the quote never closes or something other than a separator follows the closing quote:
// such a value was not written by us and is read as it stands.
bool readQuoted(const QString &text, qsizetype pos, QString &value, qsizetype &end, int &lines)
{
    value.clear();
    lines = 0;
    qsizetype i = pos + 1;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'"') {
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                value.append(u'"');
                i += 2;
                continue;
            }
            const qsizetype next = i + 1;
            if (next == text.size() || text[next] == u',' || isLineBreak(text[next])) {
                end = next;
                return true;
            }
            return false;
        }
        if (isLineBreak(c)) {
            ++lines;
            const qsizetype after = afterLineBreak(text, i);
            value.append(text.mid(i, after - i));
            i = after;
            continue;
        }
        value.append(c);
        ++i;
    }
    return false;
}

bool isBlankUpToLineEnd(const QString &text, qsizetype pos)
{
    for (; pos < text.size() && !isLineBreak(text[pos]); ++pos) {
        if (!text[pos].isSpace())
            return false;
    }
    return true;
}

} // namespace

QList<int> rowTextFields(const FieldList &fields)
{
    QList<int> shown;
    shown.reserve(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        if (!fields[i].isRowKey)
            shown.append(i);
    }
    return shown;
}

QList<int> dataFields(const Dataset &dataset)
{
    const FieldList &fields = dataset.fields();
    const int mode = storeConnectionMode(dataset);
    const bool numberedByDatabase = mode == 1 || mode == 2;
    QList<int> data;
    for (int i : rowTextFields(fields)) {
        const QString &name = fields[i].name;
        if (numberedByDatabase && (name.compare(QLatin1String("M_ID"), Qt::CaseInsensitive) == 0 ||
                                   name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0))
            continue;
        data.append(i);
    }
    return data;
}

QString rowTextValue(const QString &text)
{
    const bool needsQuotes =
        text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString rowText(const FieldList &fields, const RowValues &values)
{
    QString line;
    bool first = true;
    for (int field : rowTextFields(fields)) {
        if (!first)
            line.append(u',');
        first = false;
        line.append(rowTextValue(field < values.size() ? fieldValueText(values[field]) : QString()));
    }
    return line;
}

QString rowText(const Dataset &dataset, int row)
{
    return rowText(dataset.fields(), dataset.rowValues(row));
}

void readRowTexts(const QString &text, const std::function<void(int, const std::vector<QStringView> &)> &take)
{
    std::vector<QStringView> values;
    std::vector<QString> rebuilt; // quoted values without their quotes; a moved QString keeps its characters
    qsizetype pos = 0;
    int line = 1;
    while (pos < text.size()) {
        if (isBlankUpToLineEnd(text, pos)) {
            while (pos < text.size() && !isLineBreak(text[pos]))
                ++pos;
            if (pos < text.size())
                pos = afterLineBreak(text, pos);
            ++line;
            continue;
        }
        const int first = line;
        values.clear();
        rebuilt.clear();
        for (;;) {
            QString quoted;
            qsizetype end = pos;
            int lines = 0;
            if (pos < text.size() && text[pos] == u'"' && readQuoted(text, pos, quoted, end, lines)) {
                line += lines;
                rebuilt.push_back(std::move(quoted));
                values.push_back(rebuilt.back());
            } else {
                end = pos;
                while (end < text.size() && text[end] != u',' && !isLineBreak(text[end]))
                    ++end;
                values.push_back(QStringView(text).mid(pos, end - pos));
            }
            pos = end;
            if (pos < text.size() && text[pos] == u',') {
                ++pos;
                continue;
            }
            break; // a line break or the end of the text ends the row
        }
        if (pos < text.size()) {
            pos = afterLineBreak(text, pos);
            ++line;
        }
        take(first, values);
    }
}

QList<RowTextLine> parseRowTexts(const QString &text)
{
    QList<RowTextLine> rows;
    readRowTexts(text, [&](int line, const std::vector<QStringView> &values) {
        RowTextLine row;
        row.line = line;
        row.values.reserve(qsizetype(values.size()));
        for (QStringView value : values)
            row.values.append(value.toString());
        rows.append(std::move(row));
    });
    return rows;
}

} // namespace vellora
