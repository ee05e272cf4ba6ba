// Tests of the expression calculator: outcomes of whole expressions, the syntax check's messages and
// stopping rules, each function, arithmetic faults, constants and the numeric text.
#include "items/Calculator.h"

#include <gtest/gtest.h>
#include <vector>

namespace vellora {
namespace {

// One expression and what it gives: the value as numeric text when ok, else the whole error text.
struct Case
{
    const char *expression;
    bool ok;
    // Messages each end in ";" and are joined in order. An empty text with ok false is an outcome
    // of its own: failure without a message.
    const char *expected;
};

// A failed evaluation must leave the caller's value alone; this one is unlikely by accident.
constexpr double kCallerValue = -4242.5;

// Evaluates each row and compares the result as text, so values need to agree only to the 15
// digits that calcNumberText shows. A success must carry no message, and a failure must hand back
// the caller's value.
void expectCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        // All rows fail on the same source lines, so the trace is what tells which expression went
        // wrong.
        SCOPED_TRACE(c.expression);
        const CalcResult result = calcExpression(QString::fromUtf8(c.expression), kCallerValue);
        EXPECT_EQ(result.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(calcNumberText(result.value).toStdString(), c.expected);
            EXPECT_EQ(result.errors.toStdString(), "");
        } else {
            EXPECT_EQ(result.errors.toStdString(), c.expected);
            // Exact comparison of doubles is right here, since the value is expected back
            // unchanged and not computed.
            EXPECT_EQ(result.value, kCallerValue);
        }
    }
}

// Runs the syntax check alone, without evaluating. The whole message text is compared, so an extra
// or missing message fails as well.
void expectCheck(const char *expression, bool ok, const char *errors)
{
    SCOPED_TRACE(expression);
    const CheckResult result = checkExpression(QString::fromUtf8(expression));
    EXPECT_EQ(result.ok, ok);
    EXPECT_EQ(result.errors.toStdString(), errors);
}

// Powers group from the left, so 2^3^2 is 8^2 = 64 and not 2^9 = 512. A leading sign binds tighter
// than the power, so -2^2 is (-2)^2 = 4. 1/3*3 gives 0.999999999999999, which is three times
// 0.333333333333333; plain double arithmetic would print 1.
TEST(Calculator, EvaluatesTheReferenceCases)
{
    // stddev divides by n - 1: the squared deviations from the mean 5 add up to 32, and the root
    // of 32/7 is 2.138..., where dividing by 8 would give 2. Function names depend on letter case,
    // so logN is known and logn is not. There is no implied multiplication: 2pi is an error.
    expectCases({
        {"", false, ""},
        {"   ", false, ""},
        {"1/3*3", true, "0.999999999999999"},
        {"2^3^2", true, "64"},
        {"-2^2", true, "4"},
        {"1--2", true, "3"},
        {"--2", true, "2"},
        {"+5", true, "5"},
        {"50%", true, "0.5"},
        {"3!", true, "6"},
        {"0!", false, "阶乘计算只能为整数，范围1至150!;"},
        {"151!", false, "阶乘计算只能为整数，范围1至150!;"},
        {"2.5!", false, "阶乘计算只能为整数，范围1至150!;"},
        {"power(2,3)", true, "8"},
        {"max(1,power(2,3),5)", true, "8"},
        {"max(4)", true, "4"},
        {"power(2)", false, "函数参数个数不符！;"},
        {"SQRT(4)", false, "无法识别的函数名！;"},
        {"logn(8,2)", false, "无法识别的函数名！;"},
        {"logN(8,2)", true, "3"},
        {"pi*2", true, "6.28318530717958"},
        {"2pi", false, "表达式中有无效字符;"},
        {"1/0", false, "除数不能为零!;"},
        {"sqrt(-4)", false, "根号内必须为正数!;"},
        {"sqrt(0)", true, "0"},
        {"1.2.3", false, "表达式中小数点有误！;"},
        {".5", false, "表达式中小数点出现在首尾！;"},
        {"1..2", false, "表达式中小数点相邻有误！;"},
        {"*2", false, "表达式中首字符有误！;"},
        {"2+", false, "表达式中尾字符有误！;"},
        {"stddev(2,4,4,4,5,5,7,9)", true, "2.1380899352994"},
        {"p_planes(0,0,0,1,2,2,-6)", true, "2"},
        {"intax(5000)", true, "45"},
        {"arcintax(45)", true, "5000"},
    });
}

TEST(Calculator, AppliesPrioritiesSignsAndPostfixOperators)
{
    // Postfix operators bind before the power and can be stacked: 2^3% is 2^0.03, and 3!! is (3!)!
    // = 6! = 720. Signs may follow another operator, as in 2*-3 and 2^-1. The sign also goes
    // before the power on a function's result: -sqrt(4)^2 is (-2)^2 = 4.
    expectCases({
        {"2+3*4", true, "14"},
        {"2*3^2", true, "18"},
        {"10-2-3", true, "5"},
        {"48/4/2", true, "6"},
        {"2^-1", true, "0.5"},
        {"2*-3", true, "-6"},
        {"-(1+2)*2", true, "-6"},
        {"-sqrt(4)^2", true, "4"},
        {"-+5", true, "-5"},
        {"2+3!", true, "8"},
        {"(1+2)!", true, "6"},
        {"3!!", true, "720"},
        {"2^3%", true, "1.02101212570719"},
        {" 1 + 2 * ( 3 - 1 ) ", true, "5"},
        {"sqrt(sqrt(16))+max(1,max(2,3))", true, "5"},
        {"sum(1+2,3*4,-5)", true, "10"},
    });
}

TEST(Calculator, SubstitutesOnlyStandaloneCaseSensitiveConstants)
{
    // All lower case and all upper case both name the constants, but the mixed "Pi" does not. An
    // "e" touching digits is no constant either, so scientific notation such as 1e5 is refused as
    // input.
    expectCases({
        {"e", true, "2.71828182845905"},
        {"E+PI-pi", true, "2.71828182845905"},
        {"exp(1)", true, "2.71828182845905"}, // the "e" inside "exp" stays a letter
        {"degrad(180)", true, "3.14159265358979"},
        {"Pi", false, "表达式中有无效字符;"},
        {"1e5", false, "表达式中有无效字符;"},
    });
}

TEST(Calculator, RegistersConstantsWithValidNamesOnly)
{
    // The return value is the number of constants registered. They stay known to later evaluations
    // without being passed along, and this test does not remove them, so other tests should avoid
    // the name tax_rate2.
    EXPECT_EQ(registerConstants({QStringLiteral("tax_rate2")}, {0.25}), 1);
    expectCases({{"tax_rate2*8", true, "2"}});

    // Updating keeps one entry; the extra name without a value is not registered.
    EXPECT_EQ(registerConstants({QStringLiteral("tax_rate2"), QStringLiteral("unpaired")}, {0.5}), 1);
    expectCases({{"tax_rate2*8", true, "4"}, {"unpaired", false, "表达式中有无效字符;"}});

    // One bad name rejects the whole batch.
    EXPECT_EQ(registerConstants({QStringLiteral("bonus"), QStringLiteral("2nd")}, {1, 2}), 0);
    // Further bad names: one starting with an underscore, though tax_rate2 may hold one inside,
    // and below it one with a hyphen.
    EXPECT_EQ(registerConstants({QStringLiteral("_x")}, {1}), 0);
    EXPECT_EQ(registerConstants({QStringLiteral("a-b")}, {1}), 0);
    // "bonus" was a valid name ahead of the bad one, so its absence shows that nothing is
    // registered before the batch has passed.
    expectCases({{"bonus", false, "表达式中有无效字符;"}});
}

// Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. roundto takes a power of ten as
// its second argument and rounds the same way: 1250 to hundreds is 12.5, then 12, so 1200. int and
// trunc cut toward zero, and mod takes the sign of its first argument.
TEST(Calculator, ComputesEveryFunctionAndReportsItsChecks)
{
    // costh gives the cosine of the angle opposite the third side: (9 + 16 - 25) / 24 = 0 for
    // sides 3, 4, 5. Sides 1, 2, 3 are refused because 1 + 2 only equals 3. The inverse tax has no
    // answer for 0, since wages up to at least 3500 share it.
    expectCases({
        {"sqrt(16)", true, "4"},
        {"abs(-3.5)", true, "3.5"},
        {"power(2,0.5)", true, "1.4142135623731"},
        {"sin(1)", true, "0.841470984807897"},
        {"cos(1)", true, "0.54030230586814"},
        {"tan(1)", true, "1.5574077246549"},
        {"arcsin(1)", true, "1.5707963267949"},
        {"arcsin(2)", false, "反正弦函数值必须在-1到1之间!;"},
        {"arccos(-1)", true, "3.14159265358979"},
        {"arccos(-2)", false, "反余弦函数值必须在-1到1之间!;"},
        {"arctan(1)", true, "0.785398163397448"},
        {"raddeg(3.14159265358979)", true, "180"},
        {"costh(3,4,5)", true, "0"},
        {"costh(1,1,1)", true, "0.5"},
        {"costh(1,2,3)", false, "三边不能构成一个三角形 !;"},
        {"s_tria(3,4,5)", true, "6"},
        {"s_tria(1,1,3)", false, "三边不能构成一个三角形 !;"},
        {"s_circ(2)", true, "12.5663706143592"},
        {"s_circ(0)", false, "圆半径必须为正数！;"},
        {"s_ellip(1,2)", true, "6.28318530717959"}, // full-precision pi, unlike pi*2
        {"s_ellip(1,0)", false, "椭圆长短半轴值必须为正数！;"},
        {"s_rect(2,3)", true, "6"},
        {"s_rect(-2,3)", false, "矩形长宽必须为正数！;"},
        {"s_poly(1,6)", true, "2.59807621135332"},
        {"s_poly(1,2)", false, "正多边形参数有误！;"},
        {"s_poly(1,4.5)", false, "正多边形参数有误！;"},
        {"log2(8)", true, "3"},
        {"log10(1000)", true, "3"},
        {"ln(1)", true, "0"},
        {"ln(0)", false, "对数函数值必须大于0!;"},
        {"log10(-1)", false, "对数函数值必须大于0!;"},
        {"logN(8,1)", false, "对数函数值与底数必须大于0，且底数不能等于1!;"},
        {"logN(8,-2)", false, "对数函数值与底数必须大于0，且底数不能等于1!;"},
        {"int(-2.7)", true, "-2"},
        {"trunc(2.7)", true, "2"},
        {"round(2.5)", true, "2"},
        {"round(3.5)", true, "4"},
        {"round(-2.5)", true, "-2"},
        {"round(2.6)", true, "3"},
        {"roundto(1234,2)", true, "1200"},
        {"roundto(1250,2)", true, "1200"},
        {"roundto(1.2345,-2)", true, "1.23"},
        {"roundto(0.125,-2)", true, "0.12"},
        {"roundto(1,15)", false, "数据约位数有误!;"},
        {"roundto(1,-15)", false, "数据约位数有误!;"},
        {"roundto(1,0.5)", false, "数据约位数有误!;"},
        {"frac(-2.75)", true, "-0.75"},
        {"mod(7,3)", true, "1"},
        {"mod(-7,3)", true, "-1"},
        {"mod(7,0)", false, "求余必须为正整数!;"},
        {"mod(7.5,2)", false, "求余必须为正整数!;"},
        {"max(3,9,2)", true, "9"},
        {"min(3,-1,2)", true, "-1"},
        {"sum(1,2,3.5)", true, "6.5"},
        {"avg(1,2,4)", true, "2.33333333333333"},
        {"sn(1,1,10)", true, "55"},
        {"sn(1,1,0)", false, "等差数列参数输入有误，项数必须为正整数 !;"},
        {"sn(1,1,2.5)", false, "等差数列参数输入有误，项数必须为正整数 !;"},
        {"sqn(1,2,10)", true, "1023"},
        {"sqn(1,1,3)", false, "等比数列参数输入有误，公比不能为1 !;"},
        {"intax(3500)", true, "0"},
        {"intax(12500)", true, "1245"},
        {"intax(100000)", true, "29920"},
        {"arcintax(1245)", true, "12500"},
        {"arcintax(29920)", true, "100000"},
        {"arcintax(0)", false, "未交个人所得税时无法反算工资！;"},
        {"pdisplanes(0,0,3,4)", true, "5"},
        {"pdisspace(0,0,0,1,2,2)", true, "3"},
        {"p_line(0,0,3,4,-10)", true, "2"},
        // The syntax check counts arguments before any function sees them.
        {"pdisplanes(0,0,3)", false, "函数参数个数不符！;"},
    });
}

TEST(Calculator, EndsWithoutMessageOnArithmeticFaults)
{
    // The empty error text makes ok the only sign of failure here, so callers cannot take "no
    // message" for success. The first two overflow a double, whose limit is about 1.8E308; the
    // 10^19 cases pass the 64-bit limit of about 9.2E18.
    expectCases({
        {"exp(1000)", false, ""},
        {"10^400", false, ""},
        {"power(-8,0.5)", false, ""},
        {"p_line(1,1,0,0,1)", false, ""}, // division by zero inside a function
        {"stddev(5)", false, ""},         // 0/0
        {"trunc(10^19)", false, ""},      // beyond a signed 64-bit integer
        {"round(-10^19)", false, ""},
        {"mod(10^19,3)", false, ""},
    });
}

TEST(Calculator, StopsEvaluatingAtTheFirstError)
{
    // Just one message comes out although each of the first two rows holds two faults. In the
    // second the division on the left is reached before the factorial on the right.
    expectCases({
        {"sqrt(-4)+1/0", false, "根号内必须为正数!;"},
        {"1/0+151!", false, "除数不能为零!;"},
        {"1/(1-1)", false, "除数不能为零!;"},
    });
}

TEST(CalculatorCheck, ReportsEachMessage)
{
    expectCheck("power(2,3)", true, "");
    expectCheck("3!+50%-2^3", true, "");
    expectCheck("", false, "");
    expectCheck("   ", false, "");
    // A name joined to other characters before its bracket is both malformed and unknown.
    expectCheck("a+sqrt(4)", false, "函数名有误;无法识别的函数名！;");
    // Rejected for its letter case alone; logN with the same arguments is valid.
    expectCheck("logn(8,2)", false, "无法识别的函数名！;");
    // The functions are checked before the bracket pairing, so a call left open is reported as a
    // wrong argument count.
    expectCheck("sqrt(4", false, "函数参数个数不符！;");
    expectCheck("power(2,3,4)", false, "函数参数个数不符！;");
    // One argument is enough for max, so the count passes; the comma within the inner brackets is
    // what gets refused, as an invalid character.
    expectCheck("max((1,2))", false, "表达式中有无效字符;");
    expectCheck("x+1", false, "表达式中有无效字符;");
    expectCheck("1+2#", false, "表达式中有无效字符;");
    // A surplus closing bracket has a message of its own, apart from the one for an opening
    // bracket never closed, as in "((1+2)" below.
    expectCheck("(1+2))", false, "表达式中括弧有误！;");
    expectCheck("2(3)", false, "表达式中括弧前后有误！;");
    expectCheck("(1)2", false, "表达式中括弧前后有误！;");
    expectCheck("(+)", false, "表达式中括弧前后有误！;");
    expectCheck("((1+2)", false, "表达式中括弧配对有误！;");
    expectCheck("/2", false, "表达式中首字符有误！;");
    expectCheck("2-", false, "表达式中尾字符有误！;");
    expectCheck("1+*2", false, "表达式中运算符前后有误！;");
    // A point beside an operator counts as an operator fault, while a point at the very end, as in
    // "1." below, is a decimal point fault.
    expectCheck("1.+2", false, "表达式中运算符前后有误！;");
    expectCheck("2*/3", false, "表达式中运算符前后有误！;");
    expectCheck("1+.5", false, "表达式中运算符前后有误！;");
    expectCheck("1.", false, "表达式中小数点出现在首尾！;");
    // Two points are fine when an operator separates them; "1.2.3" fails because both sit in one
    // number.
    expectCheck("1.5+2.5", true, "");
}

TEST(CalculatorCheck, StopsAtTheFirstFaultyPlace)
{
    // The function walk stops after the first call in error.
    expectCheck("power(2)+sqrt(1,2)", false, "函数参数个数不符！;");
    // A step finding an error keeps the later steps from running: "2x+" also ends in an operator.
    expectCheck("2x+", false, "表达式中有无效字符;");
    // Both brackets are faulty, yet the message appears once: the walk ends at the first. The next
    // two lines show the same for operators and decimal points.
    expectCheck("(1+)*(2+)", false, "表达式中括弧前后有误！;");
    expectCheck("1+*2-*3", false, "表达式中运算符前后有误！;");
    expectCheck("1.2.3.4", false, "表达式中小数点有误！;");
    // Every rule of the character where the walk stops is still reported.
    expectCheck("*", false, "表达式中首字符有误！;表达式中尾字符有误！;");
    // The bracket breaks two rules at once, having no opening partner and following an operator,
    // so both messages are expected.
    expectCheck("1+)", false, "表达式中括弧有误！;表达式中括弧前后有误！;");
}

TEST(CalculatorCheck, LeavesItsInputAlone)
{
    // A named string, not a temporary, so that its text can be compared after the check.
    const QString expression = QStringLiteral("power(2,3)+5%");
    EXPECT_TRUE(checkExpression(expression).ok);
    EXPECT_EQ(expression, QStringLiteral("power(2,3)+5%"));
}

TEST(CalculatorNumberText, Uses15SignificantDigitsAndSwitchesToScientific)
{
    // Plain notation holds up to 15 integer digits and down to 0.0001; 1e15 and 5e-5 are already
    // scientific, with no plus sign or padding zeros in the exponent. Rounding comes before the
    // choice of notation, as the last row shows. Negative zero loses its sign.
    const std::vector<std::pair<double, const char *>> cases = {
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {-3, "-3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.5e20, "-1.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {5e-5, "5E-5"},
        {1.25e-7, "1.25E-7"},
        {0.9999999999999996, "1"},
        {999999999999999.6, "1E15"}, // rounding to 15 digits reaches 16 integer digits
    };
    for (const auto &[value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(calcNumberText(value).toStdString(), text);
    }
}

} // namespace
} // namespace vellora
