// Looking for a text in the shown text of cells: the search layer of a dataset and the grid's find.
#include "dataset/RowSearch.h"

#include "dataset/Dataset.h"
#include "values/DatasetColumn.h"
#include "values/DatasetConversion.h"
#include "text/NumberText.h"

#include <cmath>

namespace vellora {

namespace {

// An empty text passes, as there is no character to refuse. SearchNeedle::canMatch turns the empty
// needle away before it looks at the flags made here.
bool onlyOf(const QString &text, QStringView allowed)
{
    for (QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

// A decimal integer written into `buffer` (24 places); returns the length.
int integerText(qint64 value, char16_t *buffer)
{
    char16_t digits[24];
    int n = 0;
    // Work in negative numbers, so that the smallest qint64 has a place too.
    qint64 rest = value < 0 ? value : -value;
    // The test comes last so that 0 still gives one digit.
    do {
        // The remainder is zero or negative here, so it is subtracted from '0'. For -42 the digits
        // come out as 2, then 4, and the loop below turns them round behind the sign to give
        // "-42".
        digits[n++] = char16_t(u'0' - int(rest % 10));
        rest /= 10;
    } while (rest != 0);
    int length = 0;
    if (value < 0)
        buffer[length++] = u'-';
    while (n > 0)
        buffer[length++] = digits[--n];
    return length;
}

} // namespace

SearchNeedle::SearchNeedle(const QString &text, Qt::CaseSensitivity cs) : m_text(text), m_matcher(text, cs)
{
    // Both flags are worked out once per needle, so that canMatch can rule out a whole column
    // without reading a row.
    m_integerChars = onlyOf(text, u"0123456789-");
    // With case respected only capital letters count: the needle "1e5" then rules number columns
    // out, while with case ignored it does not.
    m_numberChars = onlyOf(text, cs == Qt::CaseInsensitive ? QStringView(u"0123456789-+.EeINFAinfa")
                                                           : QStringView(u"0123456789-+.EINFA"));
}

bool SearchNeedle::canMatch(const DatasetColumn &column, FieldType type) const
{
    if (m_text.isEmpty())
        return false;
    // Such a column may show text that its type would not lead one to expect, so the type cannot
    // rule it out.
    if (column.keepsValuesAsRead())
        return true;
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Byte:
    case FieldType::AutoInc:
        return m_integerChars;
    case FieldType::Float:
    case FieldType::Currency:
        return m_numberChars;
    default:
        return true;
    }
}

bool SearchNeedle::inCell(const DatasetColumn &column, FieldType type, int row) const
{
    if (column.isNull(row))
        return false;
    switch (type) {
    case FieldType::String:
    case FieldType::Memo: {
        QStringView view;
        QString scratch;
        // When the column gives no text view for the row, control leaves the switch and the
        // general path at the end decides. The integer and number cases do the same.
        if (column.textAt(row, view, scratch))
            return in(view);
        break;
    }
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Byte:
    case FieldType::AutoInc: {
        qint64 value = 0;
        if (column.integerAt(row, value)) {
            char16_t buffer[24];
            return in(QStringView(buffer, integerText(value, buffer)));
        }
        break;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        double value = 0;
        if (column.numberAt(row, value))
            return in(numberText(value));
        break;
    }
    default:
        break;
    }
    // Anything else (logicals, dates, a value the column keeps as it was read) as the grid shows it.
    return in(fieldValueText(column.value(row)));
}

CellPosition findCell(const Dataset &dataset, const QList<int> &fields, CellPosition from,
                      const QString &text, bool forward, Qt::CaseSensitivity cs)
{
    if (!dataset.isOpen() || fields.isEmpty() || text.isEmpty())
        return {};
    const int rows = dataset.recordCount();
    if (rows == 0)
        return {};
    const QStringMatcher matcher(text, cs);
    // Widened before multiplying, since rows times fields can pass the range of int.
    const qsizetype count = qsizetype(rows) * fields.size();
    // Cells are numbered row by row in the order of `fields`; the search starts next to `from`.
    qsizetype start = forward ? -1 : count;
    if (from.row >= 0 && from.row < rows) {
        const qsizetype place = fields.indexOf(from.field);
        // With 3 fields, row 2 and place 1 give cell 7, so the search looks first at 8 going
        // forward or 6 going back. A field not in the list puts the start just outside the row: 5
        // going forward, 9 going back, so the whole row is still searched first.
        start = qsizetype(from.row) * fields.size() + (place >= 0 ? place : (forward ? -1 : fields.size()));
    }
    // Each cell is looked at once. A valid starting cell comes last, so a lone match is found
    // again from its own place.
    for (qsizetype step = 1; step <= count; ++step) {
        qsizetype cell = forward ? start + step : start - step;
        // Going back can give a negative number, and % keeps the sign: with 6 cells, -2 stays -2,
        // and adding 6 makes it cell 4.
        cell = ((cell % count) + count) % count;
        const int row = int(cell / fields.size());
        const int field = fields[cell % fields.size()];
        if (matcher.indexIn(dataset.text(row, field)) >= 0)
            return {row, field};
    }
    return {};
}

QList<std::pair<int, int>> matchedParts(const QString &shown, const QString &text)
{
    QList<std::pair<int, int>> parts;
    // An empty text would match without moving `from` on, and the loop below would not end.
    if (text.isEmpty())
        return parts;
    const QStringMatcher matcher(text, Qt::CaseInsensitive);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = matcher.indexIn(shown, from);
        if (at < 0)
            break;
        parts.append({int(at), int(text.size())});
        // The next search starts behind the whole match, so parts do not overlap: "aa" in "aaa"
        // gives only (0, 2).
        from = at + text.size();
    }
    return parts;
}

} // namespace vellora
