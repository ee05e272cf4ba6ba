// The dataset filter syntax: tokenizer, recursive-descent parser and the evaluator of the parsed tree.
#include "dataset/FilterExpression.h"

#include "common/Error.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <QSet>
#include <vector>

namespace vellora {

// Turns a filter text into a tree and tests rows against it. Blank text gives no tree; otherwise
// parse first tries textSetChain, then has Parser cut the text into tokens and descend from "or"
// through "and" and "not" to single comparisons. Types are settled while parsing: comparison picks
// a mode from the field types and operandFor converts the literals, so evaluate merely follows the
// mode. The tree keeps fields as indexes into the list given to parse, so the rows passed to
// matches must number their fields in the same way. Errors in the text leave parse as exceptions.
struct FilterExpression::Node
{
    enum class Op
    {
        Equal,
        NotEqual,
        Less,
        Greater,
        LessOrEqual,
        GreaterOrEqual
    };
    // How both sides of a comparison are read: chosen once at parse time from the field types.
    enum class Mode
    {
        Integer,
        Number,
        Text
    };
    // One side of a comparison: a field, or a literal in every form a mode may ask for.
    struct Operand
    {
        // The index is the one thing that tells a field from a literal: integerOf, numberOf and
        // textOf read the row when it is 0 or more and the stored value below when it is negative.
        int field = -1; // -1: a literal
        qint64 integer = 0;
        double number = 0;
        QString text;
    };

    enum class Kind
    {
        Or,
        And,
        Not,
        Compare,
        IsNull,
        InSet,
        Constant
    };
    Kind kind = Kind::Constant;
    // The vector holds the very type being defined, which std::vector allows as long as the type
    // is complete before the vector's members are used. Not has exactly one child.
    std::vector<Node> children; // Or, And, Not

    Op op = Op::Equal; // Compare
    Mode mode = Mode::Integer;
    Operand left;
    Operand right;

    int field = -1;       // IsNull, InSet
    // For a Constant the flag is inverted, so a default-made node is a Constant that holds. Use
    // constant() to build one rather than setting the flag by hand.
    bool negated = false; // IsNull: "is not null"; Constant: the value is !negated

    // InSet: "F = a or F = b or ..." turned into one sorted look-up, so that a filter of thousands
    // of names (the duplicate finder makes them) costs a binary search per row.
    std::vector<qint64> integers;
    // Which of the containers is meaningful depends on mode. A literal 5.5 leaves 0 in integers,
    // so reading that list for a Number set would match rows holding 0. integers and numbers must
    // stay sorted, because evaluate searches them by halving.
    std::vector<double> numbers;
    std::vector<QString> texts;
    QSet<QString> textSet; // the texts again, for a look-up by hash rather than by comparing
};

namespace {

using Node = FilterExpression::Node;
using CompareOp = Node::Op;
using CompareMode = Node::Mode;
using Operand = Node::Operand;

// What a field's values are, as far as comparing goes.
enum class ValueClass
{
    Integer,
    Number,
    Text
};

// Whole numbers are asked about first, then fractional ones; a type that is neither is compared as
// text.
ValueClass valueClassOf(FieldType type)
{
    if (holdsWholeNumbers(type))
        return ValueClass::Integer;
    if (holdsFractionalNumbers(type))
        return ValueClass::Number;
    return ValueClass::Text;
}

enum class TokenKind
{
    End,
    Name,
    Number,
    String,
    Compare,
    Sign,
    LeftParen,
    RightParen
};

struct Token
{
    TokenKind kind = TokenKind::End;
    // Also quoted back to the user in error messages. For the End token it stays empty, which is
    // why parseOperand words that case separately.
    QString text;           // a name without its brackets; a string without quotes, quotes undoubled
    int position = 0;       // 1-based character position in the expression
    // Lets a field whose name is a word of the syntax be used: [and] = 3 reads a field called
    // "and", while a bare and is the operator.
    bool bracketed = false; // [Name]: never a keyword
    CompareOp op = CompareOp::Equal;
};

// The deepest nesting of brackets and "not" we follow; the parser recurses once per level.
constexpr int kMaxDepth = 200;

// Declared noreturn so that callers such as parseOperand may end in this call without returning a
// value afterwards. The position is 1-based, as stored in the tokens.
[[noreturn]] void syntaxError(int position, const QString &what)
{
    throw Error(QStringLiteral("过滤条件第 %1 个字符处有误：%2").arg(position).arg(what));
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Cuts the whole text before any parsing starts, so an unclosed quote or an unknown character near
// the end is reported ahead of a grammar error near the beginning. The result has an End token
// last, even for a text of nothing but spaces.
std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        token.position = int(i + 1);
        if (c == u'(' || c == u')') {
            token.kind = c == u'(' ? TokenKind::LeftParen : TokenKind::RightParen;
            token.text = c;
            ++i;
        } else if (c == u'-' || c == u'+') {
            token.kind = TokenKind::Sign;
            token.text = c;
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            token.kind = TokenKind::Compare;
            // At the end of the text this is a null character, which equals none of the second
            // characters tested below, so a final "<" becomes Less.
            const QChar next = i + 1 < n ? text[i + 1] : QChar();
            if (c == u'<' && next == u'>') {
                token.op = CompareOp::NotEqual;
                i += 2;
            } else if (c == u'<' && next == u'=') {
                token.op = CompareOp::LessOrEqual;
                i += 2;
            } else if (c == u'>' && next == u'=') {
                token.op = CompareOp::GreaterOrEqual;
                i += 2;
            } else {
                token.op = c == u'=' ? CompareOp::Equal : c == u'<' ? CompareOp::Less : CompareOp::Greater;
                ++i;
            }
            // Position is 1-based, so position - 1 is where the symbol starts. For "<=" at
            // position 4, i has moved from 3 to 5 and mid(3, 2) gives both characters.
            token.text = text.mid(token.position - 1, i - (token.position - 1));
        } else if (c == u'\'') {
            token.kind = TokenKind::String;
            ++i;
            for (;;) {
                if (i >= n)
                    syntaxError(token.position, QStringLiteral("引号没有闭合"));
                if (text[i] == u'\'') {
                    // The pair must be looked for before the quote is taken as the end. In 'a''b'
                    // the second quote is followed by a third, so one quote is added and reading
                    // goes on, giving a'b.
                    if (i + 1 < n && text[i + 1] == u'\'') { // a doubled quote stands for one quote
                        token.text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += text[i++];
            }
        } else if (c == u'[') {
            token.kind = TokenKind::Name;
            token.bracketed = true;
            // The name runs to the first closing bracket, with no way to escape one, so a name
            // that contains "]" cannot be written. Spaces just inside the brackets are dropped,
            // and those within the name are kept.
            const qsizetype close = text.indexOf(u']', i + 1);
            if (close < 0)
                syntaxError(token.position, QStringLiteral("方括号没有闭合"));
            token.text = text.mid(i + 1, close - i - 1).trimmed();
            if (token.text.isEmpty())
                syntaxError(token.position, QStringLiteral("方括号中缺少字段名"));
            i = close + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && text[i + 1].isDigit())) {
            token.kind = TokenKind::Number;
            // Collects digits and points without counting the points: 1.2.3 becomes one token here
            // and is turned down in numberOperand, where the conversion fails.
            while (i < n && (text[i].isDigit() || text[i] == u'.'))
                token.text += text[i++];
            // A letter or underscore directly after the digits is an error instead of the start of
            // a name, so 5abc is refused, and so is 1e5 written without quotes.
            if (i < n && isNamePart(text[i]))
                syntaxError(token.position, QStringLiteral("“%1”不是数字").arg(token.text + text[i]));
        } else if (isNameStart(c)) {
            token.kind = TokenKind::Name;
            while (i < n && isNamePart(text[i]))
                token.text += text[i++];
        } else {
            syntaxError(token.position, QStringLiteral("无法识别的字符“%1”").arg(c));
        }
        tokens.push_back(token);
    }
    Token end;
    // One past the last character, so that an error about an incomplete condition points just
    // behind the text.
    end.position = int(n + 1);
    tokens.push_back(end);
    return tokens;
}

bool isKeyword(const Token &token, QLatin1StringView word)
{
    return token.kind == TokenKind::Name && !token.bracketed &&
           token.text.compare(word, Qt::CaseInsensitive) == 0;
}

// A side of a comparison as written, before its type is settled.
struct RawOperand
{
    enum class Kind
    {
        Field,
        Null,
        Integer,
        Number,
        Text
    };
    Kind kind = Kind::Null;
    int field = -1;
    qint64 integer = 0;
    double number = 0;
    QString text;
    int position = 0;
};

// Recursive descent over the token list, with one method per level of binding. A Parser serves for
// a single parseAll and keeps a reference to the field list, which must outlive it; the nodes it
// returns hold indexes and do not refer back to it.
class Parser
{
public:
    Parser(const QString &text, const FieldList &fields) : m_tokens(tokenize(text)), m_fields(fields) {}

    Node parseAll()
    {
        Node root = parseOr();
        // parseOr stops at the first token it cannot use. In "F=1 F=2" that is the second F, and
        // without this test the rest of the filter would be dropped silently.
        if (peek().kind != TokenKind::End)
            syntaxError(peek().position, QStringLiteral("多余的内容“%1”").arg(peek().text));
        return root;
    }

private:
    // Needs no bounds check because the End token closes the list. The one place that may take End
    // is parseOperand, which throws at once; new code that takes a token without looking at its
    // kind has to do likewise.
    const Token &peek() const { return m_tokens[m_pos]; }
    const Token &take() { return m_tokens[m_pos++]; }

    // The looser operator is the outer call, which gives "and" the tighter binding: "a or b and c"
    // becomes Or with the children a and And(b, c).
    Node parseOr() { return parseChain(Node::Kind::Or, QLatin1StringView("or")); }

    Node parseAnd() { return parseChain(Node::Kind::And, QLatin1StringView("and")); }

    // "a or b or c" becomes one node with three children, so that a long chain costs no recursion.
    Node parseChain(Node::Kind kind, QLatin1StringView word)
    {
        Node chain;
        chain.kind = kind;
        for (;;) {
            // Goes one level down. An "or" chain gathers "and" chains, and an "and" chain gathers
            // what parseNot returns, which may be a whole bracketed "or".
            Node child = kind == Node::Kind::Or ? parseAnd() : parseNot();
            if (child.kind == kind) { // "(a or b) or c" is one chain too
                // The bracketed chain's children move up in their written order, so the
                // left-to-right order of evaluation is kept and the tree gets no deeper.
                for (Node &grandChild : child.children)
                    chain.children.push_back(std::move(grandChild));
            } else {
                chain.children.push_back(std::move(child));
            }
            if (!isKeyword(peek(), word))
                break;
            take();
        }
        // Without an operator there is nothing to chain, so the child itself is returned. A lone
        // comparison therefore reaches the root as a Compare, not wrapped in an Or around an And.
        if (chain.children.size() == 1)
            return std::move(chain.children.front());
        // Done once the chain is complete, so that equalities lifted out of inner brackets are
        // grouped too. "and" chains are left alone: equalities joined by "and" must all hold,
        // which a set look-up cannot express.
        if (kind == Node::Kind::Or)
            groupEqualities(chain);
        return chain;
    }

    // "not" takes the next "not", bracket or whole comparison and no more: "not F = 3 and G = 4"
    // is And(Not(F = 3), G = 4).
    Node parseNot()
    {
        if (isKeyword(peek(), QLatin1StringView("not"))) {
            take();
            // Counts this level until the method returns. A long run of "not" recurses right here,
            // and both the parser and evaluate would go as deep as the text asked without a limit.
            DepthGuard guard(*this);
            Node node;
            node.kind = Node::Kind::Not;
            node.children.push_back(parseNot());
            return node;
        }
        if (peek().kind == TokenKind::LeftParen) {
            // Kept for the error message, which names the bracket left open as well as the place
            // where its partner was expected.
            const int open = take().position;
            DepthGuard guard(*this);
            // Brackets hold conditions, not values: "(5) = F" fails, because after the 5 a
            // comparison sign is expected and a right bracket is found.
            Node inner = parseOr();
            if (peek().kind != TokenKind::RightParen)
                syntaxError(peek().position,
                            QStringLiteral("缺少与第 %1 个字符处的左括号对应的右括号").arg(open));
            take();
            return inner;
        }
        return parseComparison();
    }

    // Reads a value followed by a null test or by a comparison sign and a second value. A field
    // alone is not a condition, so a yes/no field has to be written as "Flag = true".
    Node parseComparison()
    {
        const RawOperand left = parseOperand();
        if (isKeyword(peek(), QLatin1StringView("is"))) {
            take();
            Node node;
            node.kind = Node::Kind::IsNull;
            // This "not" belongs to "is not null" and is taken here, apart from the prefix "not"
            // that parseNot handles.
            if (isKeyword(peek(), QLatin1StringView("not"))) {
                take();
                node.negated = true;
            }
            if (!isKeyword(peek(), QLatin1StringView("null")))
                syntaxError(peek().position, QStringLiteral("“is”之后应为“null”或“not null”"));
            take();
            return nullTest(left, node.negated);
        }
        if (peek().kind != TokenKind::Compare)
            syntaxError(peek().position, QStringLiteral("应为比较符号（= <> < > <= >=）"));
        const Token opToken = take();
        const RawOperand right = parseOperand();
        return comparison(left, opToken, right);
    }

    // Reads one value with its sign and leaves its type as written; comparison adapts it to the
    // other side later. It consumes at least one token or throws.
    RawOperand parseOperand()
    {
        RawOperand operand;
        operand.position = peek().position;
        bool negative = false;
        if (peek().kind == TokenKind::Sign) {
            // The sign is a token of its own, and just one is accepted in front of a number: -5
            // and +5 pass, while --5 and -'5' are errors.
            negative = take().text == u"-";
            if (peek().kind != TokenKind::Number)
                syntaxError(peek().position, QStringLiteral("符号之后应为数字"));
        }
        const Token &token = take();
        switch (token.kind) {
        case TokenKind::String:
            operand.kind = RawOperand::Kind::Text;
            operand.text = token.text;
            return operand;
        case TokenKind::Number:
            return numberOperand(token, negative);
        case TokenKind::Name:
            if (!token.bracketed) {
                if (isKeyword(token, QLatin1StringView("null"))) {
                    operand.kind = RawOperand::Kind::Null;
                    return operand;
                }
                // Truth values are plain whole numbers, so "F = true" is the same test as "F = 1"
                // and does not match a row holding 2.
                if (isKeyword(token, QLatin1StringView("true")) ||
                    isKeyword(token, QLatin1StringView("false"))) {
                    operand.kind = RawOperand::Kind::Integer;
                    operand.integer = isKeyword(token, QLatin1StringView("true")) ? 1 : 0;
                    return operand;
                }
                // Reached by unbracketed names alone. It reports a misplaced operator, as in "F =
                // and", with its position instead of as an unknown field.
                for (const char *word : {"and", "or", "not", "is"}) {
                    if (isKeyword(token, QLatin1StringView(word)))
                        syntaxError(token.position,
                                    QStringLiteral("应为字段名或值，却是“%1”").arg(token.text));
                }
            }
            operand.kind = RawOperand::Kind::Field;
            operand.field = indexOfField(m_fields, token.text);
            if (operand.field < 0)
                throw Error(QStringLiteral("过滤条件中的字段“%1”不存在").arg(token.text));
            return operand;
        default:
            break;
        }
        if (token.kind == TokenKind::End)
            syntaxError(token.position, QStringLiteral("条件不完整，应为字段名或值"));
        syntaxError(token.position, QStringLiteral("应为字段名或值，却是“%1”").arg(token.text));
    }

    // Whole numbers stay exact as 64-bit integers where they fit. A decimal point decides for
    // Number even when the fraction is zero, so 5 is an Integer and 5.0 a Number.
    RawOperand numberOperand(const Token &token, bool negative)
    {
        RawOperand operand;
        operand.position = token.position;
        bool ok = false;
        if (!token.text.contains(u'.')) {
            // Fails when the digits exceed the 64-bit range; such a number goes on as a double
            // below. The token has no sign, so a value that passes is at most 9223372036854775807
            // and can be negated without overflow.
            operand.integer = token.text.toLongLong(&ok);
            if (ok) {
                operand.kind = RawOperand::Kind::Integer;
                if (negative)
                    operand.integer = -operand.integer;
                return operand;
            }
        }
        operand.number = token.text.toDouble(&ok);
        if (!ok)
            syntaxError(token.position, QStringLiteral("“%1”不是数字").arg(token.text));
        operand.kind = RawOperand::Kind::Number;
        if (negative)
            operand.number = -operand.number;
        return operand;
    }

    // A field needs a look at the row, whereas for a literal the answer is known now and becomes a
    // Constant. Also serves "= null" and "<> null".
    Node nullTest(const RawOperand &operand, bool negated)
    {
        Node node;
        if (operand.kind == RawOperand::Kind::Field) {
            node.kind = Node::Kind::IsNull;
            node.field = operand.field;
            node.negated = negated;
        } else {
            node.kind = Node::Kind::Constant;
            // The condition holds when "is a null" differs from negated, and the flag stores the
            // opposite. For "5 is null" both are false, so they are equal, the flag becomes true
            // and the node never holds. "null = null" gives true against false, so it holds.
            node.negated = (operand.kind == RawOperand::Kind::Null) == negated;
        }
        return node;
    }

    static Node constant(bool value)
    {
        Node node;
        node.kind = Node::Kind::Constant;
        node.negated = !value;
        return node;
    }

    ValueClass classOf(const RawOperand &operand) const
    {
        switch (operand.kind) {
        case RawOperand::Kind::Field:
            return valueClassOf(m_fields[operand.field].type);
        case RawOperand::Kind::Integer:
            return ValueClass::Integer;
        case RawOperand::Kind::Number:
            return ValueClass::Number;
        default:
            return ValueClass::Text;
        }
    }

    // Takes the operands by value because text literals may be rewritten as numbers below. The
    // order matters: nulls go first, then text is converted, and only then are the classes
    // compared to choose the mode.
    Node comparison(RawOperand left, const Token &opToken, RawOperand right)
    {
        const CompareOp op = opToken.op;
        const bool leftNull = left.kind == RawOperand::Kind::Null;
        const bool rightNull = right.kind == RawOperand::Kind::Null;
        if (leftNull || rightNull) {
            if (op != CompareOp::Equal && op != CompareOp::NotEqual)
                syntaxError(opToken.position, QStringLiteral("null 只能用 = 或 <> 比较"));
            // Passes on the side that is not the null, so "null = F" and "F = null" give the same
            // node. With null on both sides, the right one is tested and counts as null.
            return nullTest(leftNull ? right : left, op == CompareOp::NotEqual);
        }

        // Text written against a numeric field is read as a number ('201' against MagID); blank text
        // there is like a null and matches nothing.
        for (auto [text, other] : {std::pair{&left, &right}, std::pair{&right, &left}}) {
            // The pair is tried both ways round, so '201' = MagID is treated like MagID = '201'.
            // Once converted, a side is no longer Text and the later pass leaves it alone.
            if (text->kind != RawOperand::Kind::Text || other->kind != RawOperand::Kind::Field ||
                classOf(*other) == ValueClass::Text)
                continue;
            const QString trimmed = text->text.trimmed();
            if (trimmed.isEmpty())
                return constant(false);
            bool ok = false;
            // The integer reading is tried first to keep a whole-number field in Integer mode.
            // '201' becomes an Integer; '5.5' fails here and becomes a Number, which moves the
            // comparison to doubles. Quoted text may also use an exponent, since '1e3' converts to
            // 1000.
            text->integer = trimmed.toLongLong(&ok);
            if (ok) {
                text->kind = RawOperand::Kind::Integer;
                continue;
            }
            text->number = trimmed.toDouble(&ok);
            if (!ok)
                throw Error(QStringLiteral("过滤条件中的值“%1”不是数字，不能与数值字段“%2”比较")
                                .arg(text->text, m_fields[other->field].name));
            text->kind = RawOperand::Kind::Number;
        }

        const ValueClass a = classOf(left);
        const ValueClass b = classOf(right);
        Node node;
        node.kind = Node::Kind::Compare;
        node.op = op;
        if (a == ValueClass::Integer && b == ValueClass::Integer)
            node.mode = CompareMode::Integer;
        else if (a == ValueClass::Text && b == ValueClass::Text)
            node.mode = CompareMode::Text;
        else
            node.mode = CompareMode::Number; // a text side is read as a number, row by row
        // Text written against a number without a field to read ('abc' = 5) can never hold.
        for (const RawOperand *side : {&left, &right}) {
            bool ok = true;
            if (node.mode == CompareMode::Number && side->kind == RawOperand::Kind::Text)
                side->text.trimmed().toDouble(&ok);
            if (!ok)
                return constant(false);
        }
        // After the conversions above, so that the stored operand carries the value in the form
        // the chosen mode reads.
        node.left = operandFor(left);
        node.right = operandFor(right);
        return node;
    }

    // Fills several forms of a literal at once. A whole 5 compared with a fractional field is read
    // through number as 5.0, so leaving that form unset would compare the field with 0.
    static Operand operandFor(const RawOperand &raw)
    {
        Operand operand;
        if (raw.kind == RawOperand::Kind::Field) {
            operand.field = raw.field;
            return operand;
        }
        switch (raw.kind) {
        case RawOperand::Kind::Integer:
            // Both numeric forms are needed: Integer mode reads the exact value, and Number mode
            // reads the double next to it.
            operand.integer = raw.integer;
            operand.number = double(raw.integer);
            operand.text = QString::number(raw.integer);
            break;
        case RawOperand::Kind::Number:
            operand.number = raw.number;
            operand.text = QString::number(raw.number, 'g', 17);
            break;
        default:
            operand.text = raw.text;
            operand.number = raw.text.trimmed().toDouble(); // a literal against a literal only
            break;
        }
        return operand;
    }

    // Turns the equalities of an "or" chain that test one field against literals into InSet nodes.
    static void groupEqualities(Node &chain)
    {
        // Exactly one side must be a field. "F = G" depends on the row on both sides and "1 = 1"
        // on neither, so both stay as they are.
        auto isEquality = [](const Node &n) {
            return n.kind == Node::Kind::Compare && n.op == CompareOp::Equal &&
                   ((n.left.field >= 0) != (n.right.field >= 0));
        };
        auto fieldOf = [](const Node &n) { return n.left.field >= 0 ? n.left.field : n.right.field; };
        auto literalOf = [](const Node &n) -> const Operand & {
            return n.left.field >= 0 ? n.right : n.left;
        };

        // One pass sorts the equalities into groups by field and mode; a group of two or more
        // becomes one InSet node where its first member stood.
        std::map<std::pair<int, CompareMode>, std::vector<size_t>> groups;
        // Mode is part of the key because the sets are searched by mode. For a whole-number field,
        // "F=1 or F=2 or F=2.5" puts 1 and 2 in an Integer group and leaves 2.5 alone in a Number
        // group.
        for (size_t i = 0; i < chain.children.size(); ++i) {
            const Node &child = chain.children[i];
            if (isEquality(child))
                groups[{fieldOf(child), child.mode}].push_back(i);
        }
        std::vector<Node> kept;
        for (size_t i = 0; i < chain.children.size(); ++i) {
            Node &child = chain.children[i];
            if (!isEquality(child)) {
                kept.push_back(std::move(child));
                continue;
            }
            // Read before the child may be moved away. Members of larger groups are not moved at
            // all, so the indexes still lead to intact literals when the set is built.
            const std::vector<size_t> &members = groups[{fieldOf(child), child.mode}];
            if (members.size() < 2) {
                kept.push_back(std::move(child));
                continue;
            }
            // For "F=1 or G=2 or F=3" the group of F is {0, 2}. The set is built at 0, index 2 is
            // skipped here, and G=2 keeps its place, which gives InSet, G=2.
            if (members.front() != i)
                continue; // already in the InSet of its group
            Node set;
            set.kind = Node::Kind::InSet;
            set.field = fieldOf(child);
            set.mode = child.mode;
            for (size_t m : members) {
                const Operand &literal = literalOf(chain.children[m]);
                set.integers.push_back(literal.integer);
                set.numbers.push_back(literal.number);
                set.texts.push_back(literal.text);
            }
            // binary_search in evaluate relies on this order. Duplicates may stay, as they do not
            // change whether a value is found.
            std::sort(set.integers.begin(), set.integers.end());
            std::sort(set.numbers.begin(), set.numbers.end());
            std::sort(set.texts.begin(), set.texts.end());
            if (set.mode == CompareMode::Text)
                set.textSet = QSet<QString>(set.texts.begin(), set.texts.end());
            kept.push_back(std::move(set));
        }
        chain.children = std::move(kept);
    }

    // Raises the nesting count for the length of a scope and lowers it again on leaving, so
    // brackets side by side do not add up: "(a) or (b)" reaches depth 1, "((a))" depth 2.
    struct DepthGuard
    {
        explicit DepthGuard(Parser &parser) : m_parser(parser)
        {
            // With the limit at 200, the 201st open level throws. The destructor does not run for
            // a guard whose constructor threw, but the exception ends the whole parse, so the
            // count is not used again.
            if (++m_parser.m_depth > kMaxDepth)
                syntaxError(m_parser.peek().position, QStringLiteral("括号或“not”嵌套过深"));
        }
        ~DepthGuard() { --m_parser.m_depth; }
        Parser &m_parser;
    };

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
    const FieldList &m_fields;
};

// The three readers share one contract: a literal always succeeds, a field succeeds when the
// source can deliver it in the form asked for, and after false the value must not be used.
bool integerOf(const Operand &operand, const FilterRowSource &source, int row, qint64 &value)
{
    if (operand.field < 0) {
        value = operand.integer;
        return true;
    }
    return source.integerAt(row, operand.field, value);
}

bool numberOf(const Operand &operand, const FilterRowSource &source, int row, double &value)
{
    if (operand.field < 0) {
        value = operand.number;
        return true;
    }
    return source.numberAt(row, operand.field, value);
}

// Texts are compared through views, so that no row's text is copied to be compared.
bool textOf(const Operand &operand, const FilterRowSource &source, int row, QStringView &value,
            QString &scratch)
{
    if (operand.field < 0) {
        // A view into the tree's own string, valid for as long as the tree is; scratch is not
        // touched.
        value = operand.text;
        return true;
    }
    return source.textAt(row, operand.field, value, scratch);
}

// Texts are compared as Qt does by default, by character code and with regard to letter case: 'a'
// differs from 'A', and '10' is less than '9'. The hash look-up of a text set tells letter case
// apart too.
template <typename T> bool holds(CompareOp op, const T &a, const T &b)
{
    switch (op) {
    case CompareOp::Equal:
        return a == b;
    case CompareOp::NotEqual:
        return a != b;
    case CompareOp::Less:
        return a < b;
    case CompareOp::Greater:
        return b < a;
    case CompareOp::LessOrEqual:
        return !(b < a);
    case CompareOp::GreaterOrEqual:
        return !(a < b);
    }
    return false;
}

// Tests one row without changing the tree. A value the source cannot deliver makes the comparison
// false rather than unknown, so "F <= 3" fails on a null F, while "not F > 3" holds there because
// Not simply inverts the false.
bool evaluate(const Node &node, const FilterRowSource &source, int row)
{
    switch (node.kind) {
    case Node::Kind::Or:
        // Stops at the first child that holds, and "and" stops at the first that fails, so later
        // conditions may not read the row at all.
        return std::any_of(node.children.begin(), node.children.end(),
                           [&](const Node &child) { return evaluate(child, source, row); });
    case Node::Kind::And:
        return std::all_of(node.children.begin(), node.children.end(),
                           [&](const Node &child) { return evaluate(child, source, row); });
    case Node::Kind::Not:
        return !evaluate(node.children.front(), source, row);
    case Node::Kind::Constant:
        return !node.negated;
    case Node::Kind::IsNull:
        // For "is not null" negated is true, so the node holds exactly when isNull answers false.
        return source.isNull(row, node.field) != node.negated;
    case Node::Kind::Compare:
        switch (node.mode) {
        case CompareMode::Integer: {
            qint64 a = 0, b = 0;
            // The values are compared only after both reads have succeeded; otherwise the zeros
            // they start with would pass for data.
            return integerOf(node.left, source, row, a) && integerOf(node.right, source, row, b) &&
                   holds(node.op, a, b);
        }
        case CompareMode::Number: {
            double a = 0, b = 0;
            return numberOf(node.left, source, row, a) && numberOf(node.right, source, row, b) &&
                   holds(node.op, a, b);
        }
        case CompareMode::Text: {
            QStringView a, b;
            // Each side needs its own buffer. When the source builds both texts for the purpose, a
            // shared one would be overwritten by the second read while the first view still points
            // at it. The buffers must also live until holds has returned.
            QString scratchA, scratchB;
            return textOf(node.left, source, row, a, scratchA) &&
                   textOf(node.right, source, row, b, scratchB) && holds(node.op, a, b);
        }
        }
        return false;
    case Node::Kind::InSet:
        switch (node.mode) {
        case CompareMode::Integer: {
            qint64 value = 0;
            return source.integerAt(row, node.field, value) &&
                   std::binary_search(node.integers.begin(), node.integers.end(), value);
        }
        case CompareMode::Number: {
            double value = 0;
            // NaN is neither less nor greater than any number, which a search by "less than" takes
            // for equality, so without the isnan test it would be found in a set it is not in.
            return source.numberAt(row, node.field, value) && !std::isnan(value) &&
                   std::binary_search(node.numbers.begin(), node.numbers.end(), value);
        }
        case CompareMode::Text: {
            // The view may point into scratch, so both have to stay in scope until the look-up is
            // over.
            QStringView value;
            QString scratch;
            if (!source.textAt(row, node.field, value, scratch))
                return false;
            // A string over the row's own characters, without a copy, for the hash look-up.
            return node.textSet.contains(QString::fromRawData(value.data(), value.size()));
        }
        }
        return false;
    }
    return false;
}

// "F='a' or F='b' or ..." over one text field, as the duplicate finder writes it with a term per
// duplicated row (a hundred thousand terms, say): read straight into the one InSet node the parser
// would make of it after grouping, without a token or node per term. Anything else, or anything
// unusual in it, is left to the parser (nullopt).
std::optional<Node> textSetChain(const QString &text, const FieldList &fields)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Moves the shared position i past white space; it may stop at n, so the reads that follow
    // check the bound first.
    auto skipSpaces = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    int field = -1;
    QStringView fieldName;
    // Views rely on the text staying unchanged until the function returns. A value repeated in
    // thousands of terms costs no string of its own; strings are made at the end from the distinct
    // values.
    QSet<QStringView> plain; // values without a doubled quote, as views into the text
    QSet<QString> quoted;    // the others, undoubled
    int terms = 0;
    for (;;) {
        skipSpaces();
        const qsizetype nameStart = i;
        if (i >= n || !isNameStart(text[i]))
            return std::nullopt;
        while (i < n && isNamePart(text[i]))
            ++i;
        const QStringView name = QStringView(text).mid(nameStart, i - nameStart);
        if (field < 0) {
            // The parser gives these bare words a meaning of their own, so the fast path must not
            // take them for a field even when one has that name.
            for (const char *word : {"and", "or", "not", "is", "null", "true", "false"}) {
                if (name.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0)
                    return std::nullopt;
            }
            field = indexOfField(fields, name.toString());
            // An unknown field is left for the parser to report. A numeric field is left to it as
            // well, because there the quoted values have to be converted to numbers.
            if (field < 0 || valueClassOf(fields[field].type) != ValueClass::Text)
                return std::nullopt;
            fieldName = name;
        } else if (name.compare(fieldName, Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        skipSpaces();
        if (i >= n || text[i] != u'=')
            return std::nullopt;
        ++i;
        skipSpaces();
        if (i >= n || text[i] != u'\'')
            return std::nullopt;
        const qsizetype valueStart = ++i;
        // Remembers that the raw text between the quotes still contains pairs: 'it''s' is cut out
        // as it''s and stored as it's.
        bool doubled = false;
        for (;;) {
            // An unclosed quote is not reported here; the parser reads the text again and throws
            // with the position.
            if (i >= n)
                return std::nullopt;
            if (text[i] == u'\'') {
                if (i + 1 < n && text[i + 1] == u'\'') {
                    doubled = true;
                    i += 2;
                    continue;
                }
                break;
            }
            ++i;
        }
        const QStringView value = QStringView(text).mid(valueStart, i - valueStart);
        ++i;
        if (doubled)
            quoted.insert(value.toString().replace(QStringLiteral("''"), QStringLiteral("'")));
        else
            plain.insert(value);
        // Counts terms, not distinct values: "F='a' or F='a'" has two and becomes a set holding a
        // single text.
        ++terms;
        skipSpaces();
        if (i >= n)
            break;
        // Needs "or" and then a space, so "order" is not read as the operator. The bound check
        // comes first because it covers the character at i + 2, and a text that ends in "or" goes
        // to the parser for its error.
        if (i + 2 >= n ||
            QStringView(text).mid(i, 2).compare(QLatin1StringView("or"), Qt::CaseInsensitive) != 0 ||
            !text[i + 2].isSpace())
            return std::nullopt;
        i += 2;
    }
    // A single equality is no chain; the parser turns it into an ordinary Compare node.
    if (terms < 2)
        return std::nullopt;
    Node set;
    // integers and numbers stay empty, since a set in Text mode is searched through textSet.
    set.kind = Node::Kind::InSet;
    set.field = field;
    set.mode = CompareMode::Text;
    set.texts.reserve(size_t(plain.size() + quoted.size()));
    for (QStringView value : plain)
        set.texts.push_back(value.toString());
    for (const QString &value : quoted)
        set.texts.push_back(value);
    std::sort(set.texts.begin(), set.texts.end());
    set.texts.erase(std::unique(set.texts.begin(), set.texts.end()), set.texts.end());
    set.textSet = QSet<QString>(set.texts.begin(), set.texts.end());
    return set;
}

} // namespace

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(const FilterExpression &) = default;
FilterExpression &FilterExpression::operator=(const FilterExpression &) = default;

// Either returns a usable expression or throws; a half-built tree is not handed out. The field
// list is needed during the call alone, but a change in its order afterwards calls for a new
// parse, as the tree stores positions in it.
FilterExpression FilterExpression::parse(const QString &text, const FieldList &fields)
{
    FilterExpression expression;
    expression.m_text = text;
    // Leaves the root null, which isEmpty and matches take as "no condition". The text is kept as
    // given, spaces included.
    if (text.trimmed().isEmpty())
        return expression;
    // Must come before the Parser is made, because its constructor already cuts the whole text
    // into tokens, which is the cost this path avoids.
    if (std::optional<Node> set = textSetChain(text, fields)) {
        expression.m_root = std::make_shared<const Node>(std::move(*set));
        return expression;
    }
    Parser parser(text, fields);
    expression.m_root = std::make_shared<const Node>(parser.parseAll());
    return expression;
}

bool FilterExpression::isEmpty() const
{
    return !m_root;
}

bool FilterExpression::matches(const FilterRowSource &source, int row) const
{
    // The null test has to come first: a blank filter has no tree to follow and lets the row
    // through.
    return !m_root || evaluate(*m_root, source, row);
}

} // namespace vellora
