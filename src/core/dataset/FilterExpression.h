// The dataset filter syntax: parsed once against a field list, then evaluated row by row.
//
//   StdMode=5 or StdMode=6
//   (StdMode>=15) and (StdMode<=24)
//   Name='a''b' and not [Need Level] > 3
//
// Comparisons = <> < > <= >=, the words and, or, not (and binds more tightly than or), brackets,
// numbers (integer or decimal, with a sign), text in single quotes with a quote inside doubled,
// true/false, null, "is null" and "is not null". Field names ignore letter case and may stand in
// square brackets. A null value makes every comparison false; "= null" and "is null" test for it.
#pragma once

#include "values/Field.h"

#include <memory>
#include <QString>

namespace vellora {

// How a filter reads the values of one row. Answers false for null, and for a value that is not a
// number where a number is asked for.
class FilterRowSource
{
public:
    virtual ~FilterRowSource() = default;
    virtual bool isNull(int row, int field) const = 0;
    virtual bool integerAt(int row, int field, qint64 &value) const = 0; // also false for a fraction
    virtual bool numberAt(int row, int field, double &value) const = 0;
    // `value` views the source's own text where it keeps one, else `scratch`, filled for the purpose.
    virtual bool textAt(int row, int field, QStringView &value, QString &scratch) const = 0;
};

class FilterExpression
{
public:
    // The empty expression: every row matches.
    FilterExpression();
    ~FilterExpression();
    FilterExpression(const FilterExpression &);
    FilterExpression &operator=(const FilterExpression &);

    // Throws Error naming the unknown field, or the position (1-based) of a syntax error.
    static FilterExpression parse(const QString &text, const FieldList &fields);

    const QString &text() const { return m_text; }
    // True for blank text: such a filter lets every row through.
    bool isEmpty() const;
    bool matches(const FilterRowSource &source, int row) const;

    struct Node; // the parsed tree; only FilterExpression.cpp knows its parts

private:
    QString m_text;
    std::shared_ptr<const Node> m_root; // shared between copies; never changed once built
};

} // namespace vellora
