// Looking for a text in the shown text of cells: the search layer of a dataset and the grid's find.
#pragma once

#include "values/Field.h"

#include <QList>
#include <QString>
#include <QStringMatcher>

namespace vellora {

class Dataset;
class DatasetColumn;

// A text to look for in cells, letter case ignored. A cell matches when the text it shows (the text
// the grid and dump show: integers in decimal, numbers by the one number rule, logicals as true and
// false, null as nothing) contains the needle.
class SearchNeedle
{
public:
    explicit SearchNeedle(const QString &text = {}, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool in(QStringView shown) const { return m_matcher.indexIn(shown) >= 0; }
    // Whether any cell of a field of this type can hold the needle at all: a decimal integer is made
    // of digits and a sign, so a Chinese text never needs an integer column looked at.
    bool canMatch(const DatasetColumn &column, FieldType type) const;
    // The cell `row` of `column` (a field of type `type`) shows the needle.
    bool inCell(const DatasetColumn &column, FieldType type, int row) const;

private:
    QString m_text;
    QStringMatcher m_matcher;
    bool m_integerChars = false; // only digits and signs
    bool m_numberChars = false;  // only what a number's text can hold
};

// Where a cell is: a view row and a field.
struct CellPosition
{
    int row = -1;
    int field = -1;
    bool isValid() const { return row >= 0 && field >= 0; }
    friend bool operator==(const CellPosition &, const CellPosition &) = default;
};

// The grid's find: the next cell after `from` (or before it, going back) among `fields` of the view's
// rows, row by row and within a row in the order of `fields`, whose shown text contains `text`. Goes
// round the end of the view once; an invalid position when no cell holds the text.
CellPosition findCell(const Dataset &dataset, const QList<int> &fields, CellPosition from,
                      const QString &text, bool forward, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// The parts of `shown` that hold `text`, letter case ignored, as (start, length) pairs: what the grid
// paints highlighted.
QList<std::pair<int, int>> matchedParts(const QString &shown, const QString &text);

} // namespace vellora
