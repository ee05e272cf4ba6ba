// The expression calculator: constants, function list, syntax check, conversion to postfix order and
// evaluation with every intermediate value held as 15-digit numeric text.
#include "items/Calculator.h"

#include "text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

namespace vellora {

namespace {

// The functions the calculator knows, each with the number of arguments it takes (0: any number,
// at least one). The blanks after some commas separate entries and belong to none.
const char *const kFunctionListText =
    "sqrt(1),abs(1),exp(1),power(2),sin(1),cos(1),tan(1),arcsin(1),arccos(1),arctan(1),degrad(1),"
    "raddeg(1),costh(3),s_tria(3),s_circ(1),s_ellip(2),s_rect(2),s_poly(2),log2(1),log10(1),logN(2),"
    "ln(1),int(1),trunc(1),round(1),roundto(2),frac(1),mod(2),max(0),min(0),sum(0),avg(0),stddev(0),"
    "sn(3), sqn(3),intax(1),arcintax(1),pdisplanes(4), pdisspace(6), p_line(5), p_planes(7)";

// degrad and raddeg convert with pi held to 15 digits, as the expression text would hold it.
constexpr double kPi15 = 3.14159265358979;

// Messages of the syntax check.
constexpr QStringView kBadFunctionName = u"函数名有误";
constexpr QStringView kUnknownFunctionName = u"无法识别的函数名！";
constexpr QStringView kArgumentCountMismatch = u"函数参数个数不符！";
constexpr QStringView kInvalidCharacter = u"表达式中有无效字符";
constexpr QStringView kBracketsWrong = u"表达式中括弧有误！";
constexpr QStringView kAroundBracketWrong = u"表达式中括弧前后有误！";
constexpr QStringView kBracketsUnpaired = u"表达式中括弧配对有误！";
constexpr QStringView kFirstCharacterWrong = u"表达式中首字符有误！";
constexpr QStringView kLastCharacterWrong = u"表达式中尾字符有误！";
constexpr QStringView kAroundOperatorWrong = u"表达式中运算符前后有误！";
constexpr QStringView kPointAtEnd = u"表达式中小数点出现在首尾！";
constexpr QStringView kPointsAdjacent = u"表达式中小数点相邻有误！";
constexpr QStringView kPointWrong = u"表达式中小数点有误！";

// Messages of the evaluation.
constexpr QStringView kFactorialRange = u"阶乘计算只能为整数，范围1至150!";
constexpr QStringView kDivisionByZero = u"除数不能为零!";
constexpr QStringView kUnknownFunction = u"无法识别的函数！";
constexpr QStringView kFunctionArgumentFault = u"函数参数出错!";
constexpr QStringView kInvalidToken = u"表达式有无效字符";

// Messages of the functions.
constexpr QStringView kSqrtNegative = u"根号内必须为正数!";
constexpr QStringView kPowerArguments = u"函数参数有误!";
constexpr QStringView kArcsinRange = u"反正弦函数值必须在-1到1之间!";
constexpr QStringView kArccosRange = u"反余弦函数值必须在-1到1之间!";
constexpr QStringView kNotATriangle = u"三边不能构成一个三角形 !";
constexpr QStringView kNotATriangleCosine = u"三边不能构成一个三角形!";
constexpr QStringView kCircleRadius = u"圆半径必须为正数！";
constexpr QStringView kEllipseArguments = u"椭圆参数有误！";
constexpr QStringView kEllipseAxes = u"椭圆长短半轴值必须为正数！";
constexpr QStringView kRectangleArguments = u"矩形长宽有误！";
constexpr QStringView kRectangleSides = u"矩形长宽必须为正数！";
constexpr QStringView kPolygonArguments = u"正多边形参数有误！";
constexpr QStringView kLogarithmArgument = u"对数函数值必须大于0!";
constexpr QStringView kLogNArguments = u"对数函数值有误!";
constexpr QStringView kLogNRange = u"对数函数值与底数必须大于0，且底数不能等于1!";
constexpr QStringView kRoundToDigits = u"数据约位数有误!";
constexpr QStringView kModArguments = u"输入数据有误!";
constexpr QStringView kModRange = u"求余必须为正整数!";
// Our own wording for the arithmetic series, built like the geometric series' message beside it.
constexpr QStringView kArithmeticSeriesArguments = u"等差数列参数输入有误，项数必须为正整数 !";
constexpr QStringView kGeometricSeriesArguments = u"等比数列参数输入有误，公比不能为1 !";
constexpr QStringView kIncomeTaxNotPaid = u"未交个人所得税时无法反算工资！";
constexpr QStringView kPlanePoints = u"平面两点坐标有误 !";
constexpr QStringView kSpacePoints = u"空间两点坐标有误 !";
constexpr QStringView kDistanceArguments = u"参数输入有误 !";

// ASCII digits only. QChar::isDigit would also accept the digits of other scripts, which
// parseNumber() cannot read.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameStart(QChar c)
{
    return isLetter(c) || c == u'_';
}

bool isIdentifierChar(QChar c)
{
    return isLetter(c) || isDigit(c) || c == u'_';
}

// The power sign is absent because checkExpression() has already turned it into * when the checks
// call this.
bool isOperator(QChar c)
{
    return c == u'*' || c == u'+' || c == u'-' || c == u'/';
}

bool isOneOf(QChar c, QStringView set)
{
    return set.contains(c);
}

bool isWhole(double v)
{
    return v == std::trunc(v);
}

// The error text of one check or evaluation: messages in the order found, each closed by ";".
struct ErrorText
{
    QString text;
    bool raised = false;

    // Once set, raised stays set. The checks test it after each step to stop early, so several
    // messages can still come from one character or one call.
    void add(QStringView message)
    {
        text += message;
        text += u';';
        raised = true;
    }
};

// constantNames and constantValues run in parallel: index k of one belongs to index k of the
// other, and registerInto() appends to both together. functions holds the list's entries as split,
// blanks included, which is why the lookup trims them.
struct Tables
{
    QStringList constantNames;
    QList<double> constantValues;
    QStringList functions;
};

// Stricter than isNameStart(): an underscore may follow but not open a constant's name.
bool isConstantName(const QString &name)
{
    if (name.isEmpty() || !isLetter(name.front()))
        return false;
    for (QChar c : name) {
        if (!isIdentifierChar(c))
            return false;
    }
    return true;
}

int registerInto(Tables &tables, const QStringList &names, const QList<double> &values)
{
    // All names are tested before anything is stored, so one bad name registers nothing and the
    // result is 0.
    for (const QString &name : names) {
        if (!isConstantName(name))
            return 0;
    }
    // Names without a value, or values without a name, are ignored: three names and two values
    // register two constants.
    const int count = int(std::min(names.size(), values.size()));
    for (int i = 0; i < count; ++i) {
        // A known name gets the new value in place, the built-in pi and e included; a name given
        // twice in one call ends up with its later value.
        const qsizetype at = tables.constantNames.indexOf(names.at(i));
        if (at >= 0) {
            tables.constantValues[at] = values.at(i);
        } else {
            tables.constantNames.append(names.at(i));
            tables.constantValues.append(values.at(i));
        }
    }
    return count;
}

// Built on the first call and shared by the whole process afterwards, so a constant registered
// once is known to later calculations. The built-in constants go through registerInto() like those
// a caller adds.
Tables &tables()
{
    static Tables instance = [] {
        Tables t;
        t.functions = QString::fromLatin1(kFunctionListText).split(u',');
        registerInto(t,
                     {QStringLiteral("pi"), QStringLiteral("PI"), QStringLiteral("e"), QStringLiteral("E")},
                     {std::numbers::pi, std::numbers::pi, std::numbers::e, std::numbers::e});
        return t;
    }();
    return instance;
}

// The number of arguments the named function takes (0: any), or -1 for a name not in the list.
// Names are matched exactly: "logN" is known, "logn" is not.
int functionArgumentCount(QStringView name)
{
    for (const QString &entry : tables().functions) {
        const QString trimmed = entry.trimmed();
        // The name is everything before the bracket and must match as a whole, so "log" does not
        // find "log2(1)" or "log10(1)".
        const qsizetype open = trimmed.indexOf(u'(');
        if (open < 0 || QStringView(trimmed).left(open) != name)
            continue;
        const qsizetype close = trimmed.indexOf(u')', open);
        return QStringView(trimmed).mid(open + 1, close - open - 1).toInt();
    }
    return -1;
}

// Reads numeric text back: what calcNumberText writes and the number tokens of an expression
// (".5" and "5." included). Anything else, and a value out of the double range, is no number.
std::optional<double> parseNumber(QStringView text)
{
    // std::from_chars does not depend on the locale, so the decimal sign is always a point. A
    // character outside Latin-1 turns into "?" here and then stops the parse.
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole text must be used up: "1,2" parses as 1 but leaves ptr at the comma, so it is
    // refused. The finite test keeps out "inf" and "nan", which from_chars accepts.
    if (bytes.isEmpty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Replaces each constant standing alone by its 15-digit text, so the later steps see only numbers
// and function names. Names are tried in the order of the table and matched with case.
void substituteConstants(QString &text)
{
    const Tables &t = tables();
    for (qsizetype k = 0; k < t.constantNames.size(); ++k) {
        const QString &name = t.constantNames.at(k);
        const QString valueText = calcNumberText(t.constantValues.at(k));
        qsizetype from = 0;
        qsizetype at;
        while ((at = text.indexOf(name, from)) >= 0) {
            const qsizetype after = at + name.size();
            // A letter, digit or underscore on either side makes the match part of a longer word.
            // The "e" in "exp(1)" is left alone, and "2pi" is not replaced either: there is no
            // implied multiplication.
            const bool joined = (at > 0 && isIdentifierChar(text.at(at - 1))) ||
                                (after < text.size() && isIdentifierChar(text.at(after)));
            if (joined) {
                from = at + 1;
                continue;
            }
            text.replace(at, name.size(), valueText);
            // The search goes on behind the inserted number, so the replacement text is not
            // searched again for the same name.
            from = at + valueText.size();
        }
    }
}

// ---- Syntax check ----

// Every function call becomes a product "(1)*(a*b*…)", so that the later steps test it like any
// other bracketed product; its commas at the top level become "*".
void checkFunctionCalls(QString &text, ErrorText &errors)
{
    // Start of the name being read, or -1 when none is open. It is kept until the next "(", so
    // whatever stands between counts as part of the name: in "a+sin(1)" the name is "a+sin", which
    // the character test below refuses.
    qsizetype nameStart = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (nameStart < 0 && isNameStart(c)) {
            nameStart = i;
            continue;
        }
        if (c != u'(' || nameStart < 0)
            continue;

        const QStringView name = QStringView(text).mid(nameStart, i - nameStart);
        bool bad = false;
        for (QChar n : name)
            bad = bad || !isIdentifierChar(n);
        if (bad)
            errors.add(kBadFunctionName);
        // A bad name is looked up as well, so it can raise both the bad-name and the unknown-name
        // message.
        const int expected = functionArgumentCount(name);
        if (expected < 0) {
            errors.add(kUnknownFunctionName);
        } else {
            int depth = 0;
            int commas = 0;
            // Walks to the bracket that closes this call. Commas of inner calls lie at depth 2 or
            // more and stay until the outer loop reaches those calls: "max(1,min(2,3))" first
            // becomes "(1)*(1*min(2,3))", then "(1)*(1*(1)*(2*3))".
            for (qsizetype j = i; j < text.size(); ++j) {
                const QChar d = text.at(j);
                if (d == u'(') {
                    ++depth;
                } else if (d == u')') {
                    if (--depth == 0)
                        break;
                } else if (d == u',' && depth == 1) {
                    text[j] = u'*';
                    ++commas;
                }
            }
            // A depth other than 0 means the call is never closed. One comma more than none makes
            // two arguments, so "power(2)" gives 0 + 1 against the expected 2 and fails; with an
            // expected 0 the count is not tested.
            if (depth != 0 || (expected != 0 && commas + 1 != expected)) {
                errors.add(kArgumentCountMismatch);
            } else {
                // The name gives way to a factor that keeps a valid operand before the bracket. An
                // empty call such as "max()" turns into "(1)*()", which checkBrackets() refuses.
                text.replace(nameStart, i - nameStart, QStringLiteral("(1)*"));
                i = nameStart + 4; // the call's "(": go on with its arguments
            }
        }
        if (errors.raised)
            return;
        // The call is done; the next letter or underscore opens a new name, which may belong to an
        // argument of this call.
        nameStart = -1;
    }
}

// Runs after the calls were rewritten, so a letter still here belongs to a name without a bracket,
// and a comma still here stands outside a call. Both are invalid characters.
void checkCharacters(const QString &text, ErrorText &errors)
{
    for (QChar c : text) {
        if (!isDigit(c) && !isOneOf(c, u"+-*/().")) {
            errors.add(kInvalidCharacter);
            return;
        }
    }
}

// Follows the bracket depth and looks at the neighbours of each bracket. Before "(" must come an
// operator or another "(", so "2(3)" is refused rather than read as a product; after ")" must come
// an operator or another ")".
void checkBrackets(const QString &text, ErrorText &errors)
{
    const qsizetype size = text.size();
    int depth = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (depth < 0)
            errors.add(kBracketsWrong);
        // A bracket in first place has no character before it, so this block skips it; what
        // follows it is then tested from its neighbour's side, here or in checkOperators().
        if (i > 0 && c == u'(') {
            const QChar before = text.at(i - 1);
            if (!isOperator(before) && before != u'(')
                errors.add(kAroundBracketWrong);
            // A sign may open a bracketed part, * and / may not. A point may not either: "1+(0.5)"
            // passes, "1+(.5)" does not.
            if (i + 1 < size && !isDigit(text.at(i + 1)) && !isOneOf(text.at(i + 1), u"(+-"))
                errors.add(kAroundBracketWrong);
        }
        if (i > 0 && c == u')') {
            const QChar before = text.at(i - 1);
            if (!isDigit(before) && before != u')')
                errors.add(kAroundBracketWrong);
            if (i + 1 < size && !isOperator(text.at(i + 1)) && text.at(i + 1) != u')')
                errors.add(kAroundBracketWrong);
        }
        // A walk cut short leaves the depth unbalanced even where the brackets pair, so the pairing
        // test below is only meaningful after a complete walk.
        if (errors.raised)
            return;
    }
    if (depth != 0)
        errors.add(kBracketsUnpaired);
}

// Works on text in which ^, % and ! have already become products and quotients, so these rules
// cover them too. The ends of the text are tested first, since the neighbour tests need a
// character on both sides.
void checkOperators(const QString &text, ErrorText &errors)
{
    const qsizetype last = text.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = text.at(i);
        const bool multiplicative = c == u'*' || c == u'/';
        // Only * and / are refused in first place; a leading + or - is a sign.
        if (multiplicative && i == 0)
            errors.add(kFirstCharacterWrong);
        if (isOperator(c) && i == last)
            errors.add(kLastCharacterWrong);
        if (i > 0 && i < last) {
            const QChar before = text.at(i - 1);
            const QChar after = text.at(i + 1);
            // A sign may follow another operator or a sign, so "1--2" and "2*-3" pass. What may
            // not follow a sign is a closing bracket, * or /, or a point.
            if ((c == u'+' || c == u'-') && (before == u'.' || isOneOf(after, u")*./")))
                errors.add(kAroundOperatorWrong);
            // Stricter than for the signs: * and / need a complete operand before them, so "(*2)"
            // and "1+*2" are refused, while a sign after them is allowed.
            if (multiplicative &&
                (isOperator(before) || before == u'(' || before == u'.' || isOneOf(after, u")*./")))
                errors.add(kAroundOperatorWrong);
        }
        if (errors.raised)
            return;
    }
}

// Looks for two points in one number. Points at the ends of the text and points side by side get
// messages of their own.
void checkDecimalPoints(const QString &text, ErrorText &errors)
{
    const qsizetype last = text.size() - 1;
    qsizetype previousPoint = -1;
    for (qsizetype i = 0; i <= last; ++i) {
        if (text.at(i) != u'.')
            continue;
        if (i == 0 || i == last)
            errors.add(kPointAtEnd);
        if (i > 0 && text.at(i - 1) == u'.') {
            errors.add(kPointsAdjacent);
        } else if (previousPoint >= 0) {
            // Nothing but digits between two points means that they share a number: "1.2.3" is
            // refused, while in "1.2+3.4" the "+" separates them.
            bool digitsOnly = true;
            for (qsizetype j = previousPoint + 1; j < i; ++j)
                digitsOnly = digitsOnly && isDigit(text.at(j));
            if (digitsOnly)
                errors.add(kPointWrong);
        }
        previousPoint = i;
        if (errors.raised)
            return;
    }
}

// ---- Conversion to postfix order ----

int priority(const QString &entry)
{
    switch (entry.front().unicode()) {
    case u')':
        return 10;
    case u'!':
    case u'%':
    case u'^':
        return 9;
    case u'~':
    case u'@':
        return 7;
    case u'*':
    case u'/':
        return 5;
    case u'+':
    case u'-':
        return 3;
    case u',':
        return 2;
    case u'(':
        return 1;
    case u'#':
        return 0;
    default:
        return -1; // a function name: never popped by an infix operator
    }
}

// Walking backwards, each sign still sees the unmarked character before it: in "1--2" only the
// second minus is unary, and "--2" becomes "~~2".
void markUnarySigns(QString &text)
{
    // Turns the minus signs that have no left operand into "~", so that toPostfix() can tell them
    // from subtraction. "2*-3" becomes "2*~3#".
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c != u'-' && c != u'+')
            continue;
        // A sign is unary at the start of the text or right after one of these characters. After a
        // digit, ")", "!" or "%" it is the infix operator.
        if (i == 0 || isOneOf(text.at(i - 1), u"(*+,-/^"))
            text[i] = c == u'-' ? u'~' : u'@';
    }
    // A unary plus changes nothing, so it is marked only to be dropped.
    text.remove(u'@');
    // The end mark makes toPostfix() close the last number and empty its stack. It is added after
    // the syntax check, which would refuse it.
    text += u'#';
}

// Operands go straight to the output; operators, brackets and function names wait on the stack
// until what they apply to has been written. "1+2*3#" gives 1 2 3 * +, and "power(2,3)#" gives 2 3
// , power. The text must have passed checkExpression() and markUnarySigns().
QStringList toPostfix(const QString &text)
{
    QStringList output;
    QStringList stack{QStringLiteral("#")};
    QString number;
    QString name;
    const auto topIs = [&stack](QStringView entries) {
        return !stack.isEmpty() && stack.last().size() == 1 && entries.contains(stack.last().front());
    };
    const auto topIsName = [&stack] { return !stack.isEmpty() && isNameStart(stack.last().front()); };

    for (QChar c : text) {
        // The first character that is neither digit nor point ends a number. Its signs are written
        // at once, so they bind tighter than any operator after it: "-2^2" gives 2 ~ 2 ^, which is
        // 4.
        if (!number.isEmpty() && c != u'.' && !isDigit(c)) {
            output.append(number);
            while (topIs(u"~@"))
                output.append(stack.takeLast());
            number.clear();
        }
        // A name waits below its opening bracket and is written when that bracket closes, after
        // its arguments.
        if (!name.isEmpty() && !isIdentifierChar(c)) {
            stack.append(name);
            name.clear();
        }
        // These two follow their operand, which is already in the output, so they need not wait on
        // the stack.
        if (c == u'!' || c == u'%') {
            output.append(QString(c));
        } else if (c == u'(' || c == u'~' || c == u'@') {
            stack.append(QString(c));
        } else if (c == u')') {
            // Writes what the brackets still hold, commas included, then drops the "(". A function
            // name or sign uncovered by that applies to the bracketed value: "-sin(0)" gives 0 sin
            // ~.
            while (!stack.isEmpty() && !topIs(u"(#"))
                output.append(stack.takeLast());
            if (topIs(u"("))
                stack.removeLast();
            while (topIs(u"~@") || topIsName())
                output.append(stack.takeLast());
        } else if (isOneOf(c, u"*+-/^")) {
            const int own = priority(QString(c));
            // Entries of equal strength are popped as well, so operators group from the left:
            // "8-3-2" gives 8 3 - 2 -, and "2^3^2" is 64.
            while (!stack.isEmpty() && priority(stack.last()) >= own)
                output.append(stack.takeLast());
            stack.append(QString(c));
        } else if (c == u',') {
            // Finishes the argument before the comma but stops at an earlier comma, which stays on
            // the stack. "max(1,2,3)" therefore gives 1 2 3 , , max, and the evaluation joins the
            // arguments from the right with their order kept.
            while (!stack.isEmpty() && !topIs(u"(,#"))
                output.append(stack.takeLast());
            stack.append(QString(c));
        } else if (c == u'.') {
            number += c;
        } else if (isDigit(c)) {
            (name.isEmpty() ? number : name) += c;
        } else if (isNameStart(c)) {
            // A digit that comes while a name is open was added to the name by the branch above,
            // which keeps "log10" and "s_tria" whole.
            name += c;
        } else if (c == u'#') {
            // Writes the remaining operators, the latest first, but leaves the "#" that was put at
            // the bottom of the stack.
            while (stack.size() > 1)
                output.append(stack.takeLast());
            break;
        }
    }
    return output;
}

// ---- Evaluation ----

// One evaluation. Every step either gives its result or stops the walk: with a message for the
// faults the user can mend, without one for arithmetic faults (overflow, division by zero inside a
// function, an invalid operation) and texts that are no number.
class Evaluation
{
public:
    explicit Evaluation(ErrorText &errors) : m_errors(errors) {}

    // Walks the postfix list once; m_values is the stack, and the result is the text on its top.
    // An empty stack gives no value and no message.
    std::optional<double> run(const QStringList &postfix)
    {
        for (const QString &token : postfix) {
            if (!step(token))
                return std::nullopt;
        }
        if (m_values.isEmpty())
            return std::nullopt;
        return parseNumber(m_values.last());
    }

private:
    using Result = std::optional<double>;

    Result fail(QStringView message)
    {
        m_errors.add(message);
        return std::nullopt;
    }

    bool stop(QStringView message)
    {
        m_errors.add(message);
        return false;
    }

    // Pushes a result as numeric text; a value out of the double range is an arithmetic fault.
    bool push(Result value)
    {
        // The one gate for results: "no value" from a step, an infinity and a NaN all end the walk
        // here. For example (-8)^0.5 makes std::pow return NaN, and no message is added.
        if (!value || !std::isfinite(*value))
            return false;
        m_values.append(calcNumberText(*value));
        return true;
    }

    bool step(const QString &token)
    {
        const QChar c = token.front();
        // A number token goes on the stack as written, and is parsed when something uses it.
        if (isDigit(c) || c == u'.') {
            m_values.append(token);
            return true;
        }
        // An operator that finds fewer values than it needs does nothing.
        if (c == u'!' || c == u'%' || c == u'~') {
            if (m_values.isEmpty())
                return true;
            const Result x = parseNumber(m_values.takeLast());
            if (!x)
                return false;
            if (c == u'%')
                return push(*x * 0.01);
            if (c == u'~')
                return push(-*x);
            return push(factorial(*x));
        }
        if (isOneOf(c, u"+-*/^,")) {
            if (m_values.size() < 2)
                return true;
            // The right operand was pushed last and so comes off first; the order matters for - /
            // ^ and for the comma.
            const QString b = m_values.takeLast();
            const QString a = m_values.takeLast();
            if (c == u',') {
                // The comma joins two texts into an argument list, which takes a single place on
                // the stack: "2" and "3" become "2,3". A function then takes its whole list in one
                // step.
                m_values.append(a + u',' + b);
                return true;
            }
            return push(binary(c, parseNumber(a), parseNumber(b)));
        }
        if (isNameStart(c)) {
            // The name is looked up with its case as typed, before toLower() below, so "SIN" is
            // unknown although function() compares lower-case names.
            if (functionArgumentCount(token) < 0 || m_values.isEmpty())
                return stop(kUnknownFunction);
            const QString arguments = m_values.takeLast();
            // The first argument must be a number for every function, so it is parsed here and
            // handed over as x; function() reads the others from the list.
            const QString first = arguments.section(u',', 0, 0);
            if (first.isEmpty())
                return stop(kFunctionArgumentFault);
            const Result x = parseNumber(first);
            if (!x)
                return false;
            return push(function(token.toLower(), arguments, *x));
        }
        return stop(kInvalidToken);
    }

    Result factorial(double x)
    {
        // The upper limit keeps the product far inside the double range, and also makes the cast
        // to int below harmless. 0 is outside the accepted range.
        if (!isWhole(x) || x < 1 || x > 150)
            return fail(kFactorialRange);
        double product = 1;
        for (int i = 2; i <= int(x); ++i)
            product *= i;
        return product;
    }

    Result binary(QChar op, Result a, Result b)
    {
        if (!a || !b)
            return std::nullopt;
        switch (op.unicode()) {
        case u'+':
            return *a + *b;
        case u'-':
            return *a - *b;
        case u'*':
            return *a * *b;
        case u'/':
            // Compares equal for negative zero too. Only the "/" operator reports this; a zero
            // divisor inside a function ends in push() without a message.
            if (*b == 0)
                return fail(kDivisionByZero);
            return *a / *b;
        // What remains is "^", since step() has handled the comma itself.
        default:
            return std::pow(*a, *b);
        }
    }

    static std::optional<QList<double>> numberList(const QString &arguments)
    {
        QList<double> values;
        for (const QString &piece : arguments.split(u',')) {
            const Result v = parseNumber(piece);
            if (!v)
                return std::nullopt;
            values.append(*v);
        }
        return values;
    }

    // Whole-number conversions that go through a signed 64-bit integer: a value outside its range
    // is an invalid operation.
    static std::optional<std::int64_t> toInt64(double v)
    {
        // Converting a double outside the range to an integer is undefined in C++, so it is tested
        // first. The lower bound is a valid 64-bit value and the upper is one past the last; NaN
        // fails both comparisons.
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
            return std::nullopt;
        return std::int64_t(v);
    }

    static Result throughInt64(double v)
    {
        const auto i = toInt64(v);
        if (!i)
            return std::nullopt;
        return double(*i);
    }

    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    static double roundHalfEven(double v)
    {
        const double below = std::floor(v);
        const double rest = v - below;
        if (rest < 0.5)
            return below;
        if (rest > 0.5)
            return below + 1;
        // Exactly a half: take whichever neighbour is even. For -2.5, below is -3, which is odd,
        // so the result is -2.
        return std::fmod(below, 2) == 0 ? below : below + 1;
    }

    // The comparisons are strict, so three sides that collapse into a line, such as 1, 2, 3, are
    // refused.
    static bool isTriangle(double a, double b, double c)
    {
        return a > 0 && b > 0 && c > 0 && a < b + c && b < a + c && c < a + b;
    }

    static double incomeTax(double income)
    {
        // The part of the income above 3500 selects the rate. The amount subtracted in each band
        // makes it meet the band before: at 1500 both 1500 * 0.03 and 1500 * 0.1 - 105 give 45. An
        // income of 10000 leaves 6500, and 6500 * 0.2 - 555 is 745.
        const double a = income - 3500;
        if (a <= 0)
            return 0;
        if (a <= 1500)
            return a * 0.03;
        if (a <= 4500)
            return a * 0.1 - 105;
        if (a <= 9000)
            return a * 0.2 - 555;
        if (a <= 35000)
            return a * 0.25 - 1005;
        if (a <= 55000)
            return a * 0.3 - 2755;
        if (a <= 80000)
            return a * 0.35 - 5505;
        return a * 0.45 - 13505;
    }

    // The inverse of incomeTax(), band by band. The limits are the tax at the top of each band
    // there (4500 * 0.1 - 105 is 345), so a changed rate or band must be changed in both. A tax of
    // 745 gives (745 + 555) / 0.2 + 3500, which is 10000.
    static double incomeForTax(double t)
    {
        if (t <= 45)
            return t / 0.03 + 3500;
        if (t <= 345)
            return (t + 105) / 0.1 + 3500;
        if (t <= 1245)
            return (t + 555) / 0.2 + 3500;
        if (t <= 7745)
            return (t + 1005) / 0.25 + 3500;
        if (t <= 13745)
            return (t + 2755) / 0.3 + 3500;
        if (t <= 22495)
            return (t + 5505) / 0.35 + 3500;
        return (t + 13505) / 0.45 + 3500;
    }

    // Computes one function from its lower-case name, its argument list as text and the first
    // argument x. The one- and two-argument functions come first; the rest need the whole list as
    // numbers. A name in kFunctionListText needs a branch here, written in lower case.
    Result function(const QString &name, const QString &arguments, double x)
    {
        constexpr double pi = std::numbers::pi;
        const QStringList pieces = arguments.split(u',');
        // The second argument of the two-argument functions; a text that is no number is a fault.
        const bool hasSecond = pieces.size() >= 2;
        // A missing second argument reads as 0 and is no fault yet: the one-argument functions
        // ignore it, and the others test hasSecond to give their own message.
        const Result second = hasSecond ? parseNumber(pieces.at(1)) : Result(0.0);
        if (!second)
            return std::nullopt;
        const double y = *second;

        if (name == u"sqrt")
            return x < 0 ? fail(kSqrtNegative) : Result(std::sqrt(x));
        if (name == u"abs")
            return std::fabs(x);
        if (name == u"exp")
            return std::exp(x);
        // An undefined power, such as a negative base with a fractional exponent, gives NaN and is
        // stopped in push().
        if (name == u"power")
            return hasSecond ? Result(std::pow(x, y)) : fail(kPowerArguments);
        if (name == u"sin")
            return std::sin(x);
        if (name == u"cos")
            return std::cos(x);
        if (name == u"tan")
            return std::tan(x);
        if (name == u"arcsin")
            return x < -1 || x > 1 ? fail(kArcsinRange) : Result(std::asin(x));
        if (name == u"arccos")
            return x < -1 || x > 1 ? fail(kArccosRange) : Result(std::acos(x));
        if (name == u"arctan")
            return std::atan(x);
        if (name == u"degrad")
            return x * kPi15 / 180;
        if (name == u"raddeg")
            return x * 180 / kPi15;
        if (name == u"s_circ")
            return x <= 0 ? fail(kCircleRadius) : Result(pi * x * x);
        if (name == u"s_ellip") {
            if (!hasSecond)
                return fail(kEllipseArguments);
            return x <= 0 || y <= 0 ? fail(kEllipseAxes) : Result(pi * x * y);
        }
        if (name == u"s_rect") {
            if (!hasSecond)
                return fail(kRectangleArguments);
            return x <= 0 || y <= 0 ? fail(kRectangleSides) : Result(x * y);
        }
        if (name == u"s_poly") {
            if (!hasSecond || x <= 0 || y < 3 || !isWhole(y))
                return fail(kPolygonArguments);
            // The area of a regular polygon with y sides of length x. For x = 2 and y = 4 this is
            // 4 * 4 / (4 * tan(pi / 4)), about 4.
            return y * x * x / (4 * std::tan(pi / y));
        }
        if (name == u"log2" || name == u"log10" || name == u"ln") {
            if (x <= 0)
                return fail(kLogarithmArgument);
            return name == u"log2" ? std::log2(x) : name == u"log10" ? std::log10(x) : std::log(x);
        }
        // The list spells it "logN"; step() lowered the name. The second argument is the base, so
        // logN(8,2) is 3. Base 1 is refused because its logarithm, the divisor, is 0.
        if (name == u"logn") {
            if (!hasSecond)
                return fail(kLogNArguments);
            if (x <= 0 || y <= 0 || y == 1)
                return fail(kLogNRange);
            return std::log(x) / std::log(y);
        }
        if (name == u"int")
            return std::trunc(x);
        // Unlike "int" above, this fails for a value beyond the signed 64-bit range: int(10^19)
        // has a result, trunc(10^19) has none.
        if (name == u"trunc")
            return throughInt64(std::trunc(x));
        if (name == u"round")
            return throughInt64(roundHalfEven(x));
        if (name == u"roundto") {
            // y is a power of ten, not a number of decimals: roundto(1234,2) gives 1200 and
            // roundto(1.234,-2) gives 1.23. The limits keep it from -14 to 14.
            if (!hasSecond || !isWhole(y) || y >= 15 || y <= -15)
                return fail(kRoundToDigits);
            // Scale by an exact power of ten, multiplying for decimals: 0.01 is not exact in binary.
            const double scale = std::pow(10.0, std::fabs(y));
            // The scaled value is rounded half to even, so roundto(25,1) gives 2.5, then 2, and so
            // 20.
            return y >= 0 ? roundHalfEven(x / scale) * scale : roundHalfEven(x * scale) / scale;
        }
        if (name == u"frac")
            return x - std::trunc(x);
        if (name == u"mod") {
            if (!hasSecond)
                return fail(kModArguments);
            // The dividend may be negative or zero, the divisor may not: mod(-7,3) is -1.
            if (!isWhole(x) || !isWhole(y) || y <= 0)
                return fail(kModRange);
            const auto a = toInt64(x);
            const auto b = toInt64(y);
            if (!a || !b)
                return std::nullopt;
            return double(*a % *b); // C++ keeps the sign of the dividend
        }

        // The list functions read every comma-separated piece.
        const std::optional<QList<double>> list = numberList(arguments);
        if (!list)
            return std::nullopt;
        const QList<double> &v = *list;
        // At least 1, because splitting a text gives at least one piece. The maximum, the minimum
        // and the average below rely on that.
        const auto count = v.size();
        double sum = 0;
        for (double value : v)
            sum += value;

        if (name == u"max")
            return *std::max_element(v.begin(), v.end());
        if (name == u"min")
            return *std::min_element(v.begin(), v.end());
        if (name == u"sum")
            return sum;
        if (name == u"avg")
            return sum / double(count);
        if (name == u"stddev") {
            // One value divides 0 by 0: an invalid operation, like any other.
            const double mean = sum / double(count);
            double squares = 0;
            for (double value : v)
                squares += (value - mean) * (value - mean);
            // Divides by one less than the count, as for a sample: 2, 4 and 6 have the mean 4 and
            // squares of 8 in all, so the result is sqrt(8 / 2) = 2.
            return std::sqrt(squares / double(count - 1));
        }
        if (name == u"costh") {
            if (count != 3 || !isTriangle(v[0], v[1], v[2]))
                return fail(kNotATriangle);
            // The law of cosines for the angle between the first two sides, opposite the third:
            // costh(3,4,5) is (9 + 16 - 25) / 24 = 0.
            const double cosine = (v[0] * v[0] + v[1] * v[1] - v[2] * v[2]) / (2 * v[0] * v[1]);
            // No true triangle reaches 1 or -1, but rounding can bring a very flat one there.
            return cosine >= 1 || cosine <= -1 ? fail(kNotATriangleCosine) : Result(cosine);
        }
        if (name == u"s_tria") {
            if (count != 3 || !isTriangle(v[0], v[1], v[2]))
                return fail(kNotATriangle);
            const double s = (v[0] + v[1] + v[2]) / 2;
            // Heron's formula, with s as half the perimeter: sides 3, 4 and 5 give s = 6 and
            // sqrt(6 * 3 * 2 * 1) = 6.
            return std::sqrt(s * (s - v[0]) * (s - v[1]) * (s - v[2]));
        }
        if (name == u"sn") {
            if (count != 3 || v[2] <= 0 || !isWhole(v[2]))
                return fail(kArithmeticSeriesArguments);
            const double a = v[0], d = v[1], n = v[2];
            // The sum of n terms that start at a and grow by d: sn(1,2,3) is 1 + 3 + 5 = 9.
            return n * (n - 1) * d / 2 + n * a;
        }
        if (name == u"sqn") {
            // A ratio of 1 would make the divisor 1 - q zero, so it is refused here with a
            // message.
            if (count != 3 || v[1] == 1 || v[2] <= 0 || !isWhole(v[2]))
                return fail(kGeometricSeriesArguments);
            const double a = v[0], q = v[1], n = v[2];
            // The sum of n terms that start at a, each q times the one before: sqn(1,2,3) is (1 -
            // 8) * 1 / (1 - 2) = 7.
            return (1 - std::pow(q, n)) * a / (1 - q);
        }
        if (name == u"intax")
            return incomeTax(x);
        // Every income up to 3500 has the tax 0, so a tax of 0 cannot be traced back to one
        // income.
        if (name == u"arcintax")
            return x <= 0 ? fail(kIncomeTaxNotPaid) : Result(incomeForTax(x));
        if (name == u"pdisplanes") {
            if (count != 4)
                return fail(kPlanePoints);
            // The first point comes as the first two values, the second as the next two:
            // pdisplanes(0,0,3,4) is 5.
            const double dx = v[2] - v[0], dy = v[3] - v[1];
            return std::sqrt(dx * dx + dy * dy);
        }
        if (name == u"pdisspace") {
            if (count != 6)
                return fail(kSpacePoints);
            const double dx = v[3] - v[0], dy = v[4] - v[1], dz = v[5] - v[2];
            return std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        if (name == u"p_line") {
            if (count != 5)
                return fail(kDistanceArguments);
            const double px = v[0], py = v[1], a = v[2], b = v[3], c = v[4];
            // The distance from the point (px, py) to the line ax + by + c = 0: p_line(0,0,3,4,10)
            // is 10 / 5 = 2. With a and b both 0 there is no line; the division gives no finite
            // value, and push() stops it.
            return std::fabs(a * px + b * py + c) / std::sqrt(a * a + b * b);
        }
        if (name == u"p_planes") {
            if (count != 7)
                return fail(kDistanceArguments);
            const double px = v[0], py = v[1], pz = v[2], a = v[3], b = v[4], c = v[5], d = v[6];
            // The same in space, for the plane ax + by + cz + d = 0: p_planes(0,0,0,1,2,2,9) is 9
            // / 3 = 3.
            return std::fabs(a * px + b * py + c * pz + d) / std::sqrt(a * a + b * b + c * c);
        }
        // Reached by a name that is in the function list but has no branch above.
        return fail(kUnknownFunction);
    }

    // Owned by the caller, which reads the messages after run() and must keep the object alive
    // until then.
    ErrorText &m_errors;
    // The value stack. An entry is one number as text, or several joined by commas while a
    // function waits for them.
    QStringList m_values;
};

} // namespace

// Each intermediate result passes through this text and back through parseNumber(), so what lies
// beyond the 15 digits is lost at every step, not just at the end.
QString calcNumberText(double value)
{
    return numberText(value);
}

int registerConstants(const QStringList &names, const QList<double> &values)
{
    return registerInto(tables(), names, values);
}

// Tests a rewritten copy and computes nothing. Constants are not replaced here, so "pi*2" given
// directly is refused for its letters; calcExpression() replaces them first.
CheckResult checkExpression(const QString &expression)
{
    // Postfix and power operators are tested like the products and quotients they resemble.
    QString text = expression;
    text.remove(u' ');
    // The rewritten signs keep a following operand from passing: "5%3" becomes "5/(100)3" and
    // fails at the bracket, while "5%*3" is fine.
    text.replace(u'%', QStringLiteral("/(100)"));
    text.replace(u'^', u'*');
    text.replace(u'!', QStringLiteral("*(1*1)"));

    CheckResult result;
    if (text.isEmpty())
        return result;

    ErrorText errors;
    checkFunctionCalls(text, errors);
    // The order matters: the calls must be rewritten before letters and commas count as invalid,
    // and the later checks expect only digits, operators, brackets and points. The first check
    // that finds a fault ends the series.
    for (auto check : {checkCharacters, checkBrackets, checkOperators, checkDecimalPoints}) {
        if (errors.raised)
            break;
        check(text, errors);
    }
    result.ok = !errors.raised;
    result.errors = errors.text;
    return result;
}

CalcResult calcExpression(const QString &expression, double initialValue)
{
    CalcResult result;
    // The caller's value stands on every path that gives no result: an empty expression, a failed
    // check or a stopped evaluation.
    result.value = initialValue;

    QString text = expression;
    text.remove(u' ');
    if (text.isEmpty())
        return result;
    substituteConstants(text);

    // The check works on its own copy, so text still has its function names, commas and the ^, %
    // and ! signs for the evaluation.
    const CheckResult check = checkExpression(text);
    if (!check.ok) {
        result.errors = check.errors;
        return result;
    }

    // Comes after the check because "~" and "#" are no valid characters there; this also means
    // that such marks in the evaluated text come from here and not from the user.
    markUnarySigns(text);
    ErrorText errors;
    const std::optional<double> value = Evaluation(errors).run(toPostfix(text));
    // Can be empty although no value came out, since arithmetic faults stop the evaluation without
    // a message.
    result.errors = errors.text;
    if (value) {
        result.ok = true;
        result.value = *value;
    }
    return result;
}

} // namespace vellora
