// Tests of the filter syntax: which rows the category and duplicate-finder expressions let through,
// comparison rules, nulls, and the errors for unknown fields and bad syntax.
#include "dataset/FilterExpression.h"

#include "common/Error.h"
#include "store/TableStore.h"

#include <gtest/gtest.h>
#include <QStringList>

using namespace vellora;

namespace {

// Only name and type are set; the other members of FieldDef keep their defaults, which is enough
// for parsing a filter.
FieldDef field(const QString &name, FieldType type)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    return def;
}

// The order here is the column order of every row in kItems, so a field added or moved here must
// move there too. "Need Level" holds a space, so that the bracket syntax has something to prove.
const FieldList kFields = {
    field(QStringLiteral("Name"), FieldType::String), field(QStringLiteral("StdMode"), FieldType::Int16),
    field(QStringLiteral("Shape"), FieldType::Int16), field(QStringLiteral("Anicount"), FieldType::Int32),
    field(QStringLiteral("Price"), FieldType::Float), field(QStringLiteral("Need Level"), FieldType::Int32),
    field(QStringLiteral("Memo"), FieldType::String)};

// Rows as QVariants, read the way a dataset's columns read them.
class Rows : public FilterRowSource
{
public:
    // Each row needs one value per entry of kFields, since the accessors below index without a
    // bounds check.
    explicit Rows(QList<RowValues> rows) : m_rows(std::move(rows)) {}
    bool isNull(int row, int field) const override { return !m_rows[row][field].isValid(); }
    // Returns false for a null and then leaves value untouched. A text cell counts only if the
    // whole of it parses as an integer: "12" gives 12, "abc" gives false.
    bool integerAt(int row, int field, qint64 &value) const override
    {
        const QVariant &v = m_rows[row][field];
        bool ok = v.isValid();
        if (ok)
            value = v.typeId() == QMetaType::QString ? v.toString().toLongLong(&ok) : v.toLongLong();
        return ok;
    }
    bool numberAt(int row, int field, double &value) const override
    {
        const QVariant &v = m_rows[row][field];
        bool ok = v.isValid();
        // Going through text lets one path serve integers, doubles and strings: 5 becomes "5" and
        // then 5.0, while "abc" clears ok.
        if (ok)
            value = v.toString().toDouble(&ok);
        return ok;
    }
    // The view points into scratch, so it holds only while the caller keeps that string alive and
    // unchanged. A null leaves an empty text and returns false, which sets it apart from a cell
    // that really is empty.
    bool textAt(int row, int field, QStringView &value, QString &scratch) const override
    {
        scratch = m_rows[row][field].toString();
        value = scratch;
        return m_rows[row][field].isValid();
    }
    int size() const { return int(m_rows.size()); }

private:
    QList<RowValues> m_rows;
};

// An invalid QVariant is what isNull() reports as null. An empty QStringLiteral is valid, so the
// Memo of row 3 is empty text and not null.
const QVariant null;

// Name, StdMode, Shape, Anicount, Price, Need Level, Memo
const Rows kItems({
    {QStringLiteral("木剑"), 5, 0, 0, 1.5, 1, QStringLiteral("12")},     // 0
    {QStringLiteral("铁剑"), 6, 1, 0, 20.0, 5, QStringLiteral("abc")},   // 1
    {QStringLiteral("头盔"), 15, 0, 0, -2.5, 10, null},                  // 2
    {QStringLiteral("项链"), 19, 0, 0, 0.0, null, QStringLiteral("")},   // 3
    {QStringLiteral("手镯"), 24, 0, 0, null, 20, QStringLiteral(" 7 ")}, // 4
    {QStringLiteral("O'Neil"), 7, 2, 0, 3.0, 0, null},                   // 5
    {QStringLiteral("Sword"), 53, 0, 2, 3.0, 0, null},                   // 6
    {null, null, 0, 0, 3.0, 0, null},                                    // 7
    {QStringLiteral("sword"), 0, 1, 0, 1.0, 0, QStringLiteral("a'b")},   // 8
});

// Parses once and asks for each row in turn, so the result is in ascending order. A text that does
// not parse throws Error out of here and fails the test.
QList<int> matching(const QString &text)
{
    const FilterExpression expression = FilterExpression::parse(text, kFields);
    QList<int> rows;
    for (int row = 0; row < kItems.size(); ++row) {
        if (expression.matches(kItems, row))
            rows.append(row);
    }
    return rows;
}

// An empty result means the text parsed. No row is evaluated, so the errors expected through this
// helper must already come from parse().
QString errorOf(const QString &text)
{
    try {
        FilterExpression::parse(text, kFields);
    } catch (const Error &error) {
        return error.text();
    }
    return {};
}

} // namespace

TEST(FilterExpressionTest, SelectsTheRowsOfEachExpression)
{
    struct Case
    {
        const char *text;
        QList<int> rows;
    };
    // Expected rows are indexes into kItems. "Shape = true" finds rows 1 and 8 but not row 5,
    // whose Shape is 2: true equals 1 and does not stand for every nonzero value.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"   ", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // category expressions as the resources hold them
        {"Stdmode=5 or Stdmode=6", {0, 1}},
        {"StdMode=15", {2}},
        {"Stdmode=25  or Stdmode=51", {}},
        {"(StdMode>=15) and (StdMode<=24)", {2, 3, 4}},
        {"(Stdmode=7 and Shape>=1 and Shape<=3) or (Stdmode=53 and Anicount>=1 and Anicount<=3 )", {5, 6}},
        {"Stdmode=0 and Shape=0 or Stdmode=5 or Stdmode=6", {0, 1}}, // "and" binds more tightly
        {"Stdmode=0 and (Shape=0 or Stdmode=5)", {}},
        {"Stdmode=0 and Shape=1", {8}},
        // comparisons and words in any letter case, brackets around field names
        {"STDMODE <> 5 AND stdmode < 15", {1, 5, 8}},
        {"StdMode > 19 Or Not StdMode >= 6", {0, 4, 6, 7, 8}}, // null >= 6 is false, so "not" holds
        {"not (StdMode=5 or StdMode=6) and StdMode<10", {5, 8}},
        {"not not StdMode=5", {0}},
        {"[Need Level] >= 10", {2, 4}},
        {"[need level]=5", {1}},
        // numbers: decimals and signs
        {"Price < 0", {2}},
        {"Price >= -2.5 and Price <= 1.5", {0, 2, 3, 8}},
        {"Price = 3", {5, 6, 7}},
        {"Price > .5 and Price < +2", {0, 8}},
        {"StdMode = 5.0", {0}},
        // text: case-sensitive, quotes doubled inside
        {"Name='Sword'", {6}},
        {"Name='O''Neil'", {5}},
        {"Memo='a''b'", {8}},
        {"Name > 'S'", {6, 8, 0, 1, 2, 3, 4}},
        {"Memo = ''", {3}},
        // text written against a number field, numbers against a text field
        {"StdMode='6'", {1}},
        {"StdMode = ' 53 ' or StdMode=''", {6}},
        {"Memo = 12", {0}},
        {"Memo > 5", {0, 4}},
        // nulls: no comparison holds, except the tests for null
        {"StdMode <> 5", {1, 2, 3, 4, 5, 6, 8}},
        {"Name = null", {7}},
        {"Name is null", {7}},
        {"Name <> NULL", {0, 1, 2, 3, 4, 5, 6, 8}},
        {"Name is not null and StdMode is null", {}},
        {"[Need Level] < 5 or [Need Level] is null", {0, 3, 5, 6, 7, 8}},
        // constants
        {"1=1", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"'a'='b'", {}},
        {"Shape = true", {1, 8}},
    };
    for (const Case &c : cases) {
        // Some cases list their rows in an order that reads well, such as {6, 8, 0, 1, 2, 3, 4}
        // for Name > 'S'; sorting a copy brings them into the order matching() returns.
        QList<int> expected = c.rows;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(matching(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(FilterExpressionTest, DuplicateFinderTermsOfManyNames)
{
    // The duplicate finder joins thousands of quoted terms with "or": the chain must neither recurse
    // once per term nor miss a name.
    QStringList terms;
    for (int i = 0; i < 20000; ++i)
        terms.append(QStringLiteral("Name='n%1'").arg(i));
    // None of the generated names occurs in kItems, so the three terms at the very end decide the
    // result: rows 5, 1 and 6. The last one tests another field, so the chain is not purely one of
    // names.
    terms.append(QStringLiteral("Name='O''Neil'"));
    terms.append(QStringLiteral("Name='铁剑'"));
    terms.append(QStringLiteral("StdMode=53"));
    EXPECT_EQ(matching(terms.join(QStringLiteral(" or "))), (QList<int>{1, 5, 6}));

    // Quoted numbers against a number field: '5' finds row 0, '15' row 2 and '0' row 8, while
    // Shape=2 adds row 5. Row 7 stays out because its StdMode is null, not 0.
    EXPECT_EQ(matching(QStringLiteral("StdMode='5' or StdMode='15' or StdMode='0' or Shape=2")),
              (QList<int>{0, 2, 5, 8}));
}

TEST(FilterExpressionTest, AnUnknownFieldIsNamed)
{
    // The last text has two spaces inside the brackets, so it does not name "Need Level": blanks
    // within a bracketed name count.
    for (const char *text : {"Expand1 >= 1", "StdMode=22 and Overlap>=4", "[Need  Level]=1"}) {
        const QString message = errorOf(QString::fromUtf8(text));
        EXPECT_TRUE(message.contains(QStringLiteral("不存在"))) << text << message.toStdString();
    }
    // The message must quote the unknown field itself, even when a known one comes before it.
    EXPECT_TRUE(errorOf(QStringLiteral("StdMode=22 and Overlap>=4")).contains(QStringLiteral("“Overlap”")));
}

TEST(FilterExpressionTest, ASyntaxErrorGivesItsPosition)
{
    struct Case
    {
        const char *text;
        // Counted from 1. Text that ends too early is reported one past its last character:
        // "StdMode=" has 8, so 9. An unclosed quote or bracket is reported where it opens, as with
        // 6 for "Name='abc".
        int position;
    };
    const Case cases[] = {
        {"StdMode=", 9},       {"StdMode=5 or", 13}, {"(StdMode=5", 11},   {"StdMode=5)", 10},
        {"StdMode==5", 9},     {"StdMode 5", 9},     {"Name='abc", 6},     {"StdMode=5 and and", 15},
        {"StdMode=5 # 6", 11}, {"[Name='x'", 1},     {"StdMode=5x", 9},    {"StdMode<-", 10},
        {"StdMode > null", 9}, {"Name is 5", 9},     {"and StdMode=5", 1},
    };
    for (const Case &c : cases) {
        const QString message = errorOf(QString::fromUtf8(c.text));
        // The words around the number are part of the match, so an expected 1 is not met by a
        // message that says 11.
        EXPECT_TRUE(message.contains(QStringLiteral("第 %1 个字符").arg(c.position)))
            << c.text << " -> " << message.toStdString();
    }
}

TEST(FilterExpressionTest, TextThatIsNoNumberCannotMeetANumberField)
{
    // Unlike '6', which is converted, 'abc' has no numeric value; the error comes from parsing and
    // names both the text and the field.
    const QString message = errorOf(QStringLiteral("StdMode='abc'"));
    EXPECT_TRUE(message.contains(QStringLiteral("abc")));
    EXPECT_TRUE(message.contains(QStringLiteral("StdMode")));
}

TEST(FilterExpressionTest, DeepNestingIsRefusedNotACrash)
{
    // Only the two sides are fixed here: 5000 levels must give an error and 50 must still work,
    // finding row 0. Where the limit lies between them is left open.
    const QString deep = QString(5000, u'(') + QStringLiteral("StdMode=5") + QString(5000, u')');
    EXPECT_FALSE(errorOf(deep).isEmpty());
    const QString fine = QString(50, u'(') + QStringLiteral("StdMode=5") + QString(50, u')');
    EXPECT_EQ(matching(fine), (QList<int>{0}));
}
