// An Access table read and written through ODBC, its rows keyed by the counter column M_ID.
#include "store/OdbcTableStore.h"

#include "common/Error.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <sql.h>
#include <sqlext.h>
#include <unordered_map>

namespace vellora {

namespace {

// Text crosses the driver manager as UTF-16 through the W functions on Windows. Elsewhere we use the
// narrow functions with UTF-8: unixODBC turns W text into another encoding for drivers without W
// functions (the SQLite driver has none), which mangles Chinese paths on the way.
#ifdef Q_OS_WIN
SQLWCHAR *sqlText(const QString &text)
{
    // The ODBC functions take non-const text even where they only read it, hence the const_cast.
    // The pointer reaches into `text`, so the string must outlive the call it is passed to.
    return reinterpret_cast<SQLWCHAR *>(const_cast<QChar *>(text.constData()));
}
#else
SQLCHAR *sqlText(QByteArray &utf8)
{
    // Points into the caller's array. The non-const reference keeps a temporary from being passed,
    // so the UTF-8 bytes live in a named variable until the ODBC call has returned.
    return reinterpret_cast<SQLCHAR *>(utf8.data());
}
#endif

// All the driver's messages about the last call on `handle`, each with its "[unixODBC]…" or
// "[Microsoft]…" prefix as the driver gave it.
QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    // ODBC keeps its messages as records numbered from 1, and asking past the last one fails,
    // which ends the loop. The bound of 20 stops after 19 records even if a driver goes on
    // answering.
    QStringList texts;
    for (SQLSMALLINT record = 1; record < 20; ++record) {
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
#ifdef Q_OS_WIN
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        if (!SQL_SUCCEEDED(
                SQLGetDiagRecW(handleType, handle, record, state, &native, message, 1024, &length)))
            break;
        // `length` is the full length of the message, which can exceed the buffer when the text
        // was cut. The clamp to 1023 keeps the read inside the 1024 characters, the last of which
        // is the terminator.
        texts.append(
            QString::fromUtf16(reinterpret_cast<const char16_t *>(message), qBound(0, int(length), 1023)));
#else
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, message, 1024, &length)))
            break;
        texts.append(
            QString::fromUtf8(reinterpret_cast<const char *>(message), qBound(0, int(length), 1023)));
#endif
    }
    return texts.isEmpty() ? QStringLiteral("驱动没有说明原因") : texts.join(QLatin1Char('\n'));
}

// Must be called before another ODBC call on the same handle, since that call would replace the
// messages diagnostics() reads. A failed allocation is reported on the parent handle, because the
// new handle does not exist yet.
[[noreturn]] void fail(const QString &what, SQLSMALLINT handleType, SQLHANDLE handle)
{
    throw Error(what + QStringLiteral("：") + diagnostics(handleType, handle));
}

// Gives an empty string when the driver does not answer. The constructor passes such a result to
// dialectOfDriver, which then falls through to Access.
QString infoText(SQLHDBC dbc, SQLUSMALLINT item)
{
    SQLSMALLINT length = 0;
#ifdef Q_OS_WIN
    SQLWCHAR text[256] = {};
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, item, text, sizeof text, &length)))
        return {};
    // SQLGetInfoW counts in bytes, so the length is halved to get UTF-16 units: 24 bytes are 12
    // characters. The clamp covers an answer longer than the buffer.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), qBound(0, int(length) / 2, 255));
#else
    SQLCHAR text[256] = {};
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, item, text, sizeof text, &length)))
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(text), qBound(0, int(length), 255));
#endif
}

// A statement handle for one statement; freed with it.
class Statement
{
public:
    // When the allocation fails the constructor throws, so the destructor does not run and there
    // is no handle to free.
    explicit Statement(SQLHDBC dbc)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_handle)))
            fail(QStringLiteral("ODBC 无法建立语句"), SQL_HANDLE_DBC, dbc);
    }
    // Freeing the handle also closes an open cursor and drops the bound parameters, so leaving a
    // scope by exception needs no further cleanup.
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_handle); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    SQLHSTMT handle() const { return m_handle; }

    // Runs `sql` at once; false when the driver refused it.
    bool tryExecute(const QString &sql)
    {
#ifdef Q_OS_WIN
        // SQL_NTS tells the driver to find the end of the text by its terminator, which QString's
        // data has.
        const SQLRETURN result = SQLExecDirectW(m_handle, sqlText(sql), SQL_NTS);
#else
        QByteArray text = sql.toUtf8();
        const SQLRETURN result = SQLExecDirect(m_handle, sqlText(text), SQL_NTS);
#endif
        // An UPDATE or DELETE that touched no row answers SQL_NO_DATA.
        return SQL_SUCCEEDED(result) || result == SQL_NO_DATA;
    }
    void execute(const QString &sql, const QString &what)
    {
        // The messages are read from this statement's own handle, so they describe the call that
        // just failed.
        if (!tryExecute(sql))
            fail(what, SQL_HANDLE_STMT, m_handle);
    }
    // Only compiles the text; the values come later through Parameters::bind, and run() executes
    // it. One prepared statement can be run many times with new values.
    void prepare(const QString &sql, const QString &what)
    {
#ifdef Q_OS_WIN
        const SQLRETURN result = SQLPrepareW(m_handle, sqlText(sql), SQL_NTS);
#else
        QByteArray text = sql.toUtf8();
        const SQLRETURN result = SQLPrepare(m_handle, sqlText(text), SQL_NTS);
#endif
        if (!SQL_SUCCEEDED(result))
            fail(what, SQL_HANDLE_STMT, m_handle);
    }
    // Runs the prepared statement; returns the number of rows it touched.
    qint64 run(const QString &what)
    {
        // SQL_NO_DATA is accepted here as in tryExecute: a WHERE clause that matches nothing is a
        // count of 0 for the caller to judge, not a driver error.
        const SQLRETURN result = SQLExecute(m_handle);
        if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA)
            fail(what, SQL_HANDLE_STMT, m_handle);
        SQLLEN rows = 0;
        // -1 stands for a count the driver cannot give. It differs from 0, which applyChanges
        // takes as a row that no longer matches.
        if (!SQL_SUCCEEDED(SQLRowCount(m_handle, &rows)))
            rows = -1;
        return rows;
    }
    // Fetches the next row; false after the last.
    bool fetch(const QString &what)
    {
        // The end of the rows is an ordinary answer, while a failure halfway throws, so a broken
        // read is not mistaken for a shorter table.
        const SQLRETURN result = SQLFetch(m_handle);
        if (result == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(result))
            fail(what, SQL_HANDLE_STMT, m_handle);
        return true;
    }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

// The groups of SQL types that are handled alike. Binding, describing and loading each switch over
// this enum, so a new kind needs a case in bind, describeColumns and loadAll.
enum class Kind
{
    Text,
    Integer,
    Double,
    Bit,
    Date,
    Time,
    Timestamp,
    Binary
};

// Maps the SQL type code a driver reports to the way its values are carried. Dates and times
// appear under two codes because ODBC 2 and ODBC 3 number them differently, and a driver may
// report either.
Kind kindOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return Kind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    // Exact decimals travel as doubles too, so they carry about 15 significant digits. matchRow
    // allows for this by comparing with a margin.
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return Kind::Double;
    case SQL_BIT:
        return Kind::Bit;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return Kind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return Kind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Kind::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Kind::Binary;
    // Character types and type codes not listed above are read and written as text, leaving the
    // conversion to the driver.
    default:
        return Kind::Text;
    }
}

// SQLite's integers are 64 bits, Access's Long 32; the Access driver may not convert to 64 bits.
bool wideIntegers(SQLSMALLINT sqlType, OdbcTableStore::Dialect dialect)
{
    // bind, describeColumns and loadAll ask this same question, so the width a field is declared
    // with is also the width it is read and written with.
    return sqlType == SQL_BIGINT || dialect == OdbcTableStore::Dialect::Sqlite;
}

// The bytes of a column value that can be long, read piece by piece; nullopt for null.
std::optional<QByteArray> readPieces(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT cType,
                                     const QString &what)
{
    QByteArray all;
    char buffer[4096];
    // For character data the driver ends each piece with a terminator inside the buffer, two bytes
    // for UTF-16 and one for narrow text. Binary data has none. The room left for content is thus
    // 4094, 4095 or 4096 bytes.
    const qsizetype terminator = cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0;
    const qsizetype room = qsizetype(sizeof buffer) - terminator;
    for (;;) {
        SQLLEN indicator = 0;
        // Repeated calls for the same column continue where the last one stopped. The indicator
        // gives the bytes that were left before this call, or SQL_NO_TOTAL when the driver cannot
        // tell.
        const SQLRETURN result = SQLGetData(statement, column, cType, buffer, sizeof buffer, &indicator);
        if (result == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(result))
            fail(what, SQL_HANDLE_STMT, statement);
        // A null is reported by the indicator alone and must be told apart from an empty value,
        // which returns an empty array.
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        // A binary value of 10000 bytes is reported as 10000, then 5904, then 1808 left. The first
        // two exceed the room of 4096 and add a full buffer each; the last fits, adds 1808 bytes
        // and ends the loop. SQL_SUCCESS_WITH_INFO alone is not enough, since a driver can also
        // give it for other warnings.
        const bool more = result == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
        all.append(buffer, more ? room : qsizetype(indicator));
        if (!more)
            break;
    }
    return all;
}

// Reads a value of fixed size in one call. T must be the C type that `cType` names, because the
// driver writes that type's layout straight into `value`.
template <typename T>
std::optional<T> readFixed(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT cType, const QString &what)
{
    T value{};
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(statement, column, cType, &value, sizeof value, &indicator)))
        fail(what, SQL_HANDLE_STMT, statement);
    // The driver leaves `value` untouched for a null, so without this test a null would come back
    // as a zero.
    if (indicator == SQL_NULL_DATA)
        return std::nullopt;
    return value;
}

// One value on its way to a statement marker, with the description of the column it is meant for.
// The type, size and decimals go to SQLBindParameter; the field name is only for error messages.
struct Argument
{
    QVariant value;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT decimals = 0;
    QString fieldName;
};

// Values bound to the markers of one statement. Their buffers stay in place until the statement ran.
class Parameters
{
public:
    // One object serves one run of the statement: it numbers markers from 1 in the order of the
    // bind calls and must live until the statement has been executed.
    Parameters(SQLHSTMT statement, OdbcTableStore::Dialect dialect)
        : m_statement(statement), m_dialect(dialect)
    {}

    // Turns the value into the C layout for its column's kind, keeps the bytes in m_buffers and
    // hands the driver a pointer to them. A null keeps an empty buffer and the length
    // SQL_NULL_DATA, yet still gets the C type of its kind.
    void bind(const Argument &argument, const QString &what)
    {
        const QVariant &value = argument.value;
        const Kind kind = kindOf(argument.sqlType);
        const bool isNull = !value.isValid() || value.isNull();
        SQLSMALLINT cType = SQL_C_WCHAR;
        // Memo columns can be described with size 0, which is no usable parameter size, so at
        // least 1 is passed. Text and binary values replace this with their own length below.
        SQLULEN size = qMax<SQLULEN>(argument.size, 1);
        QByteArray buffer;
        SQLLEN length = SQL_NULL_DATA;
        switch (kind) {
        case Kind::Text: {
            cType = SQL_C_WCHAR;
            if (!isNull) {
                const QString text = value.toString();
                // Lengths are in bytes and sizes in characters: “ab” gives a length of 4 and a
                // size of 2. The length is taken before the two terminator bytes are added, so
                // they are not stored as text. Those bytes also keep the buffer of an empty string
                // from being empty, which would bind a null pointer.
                buffer = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
                length = buffer.size();
                buffer.append(2, '\0');
                size = SQLULEN(qMax<qsizetype>(text.size(), 1));
            }
            break;
        }
        case Kind::Integer: {
            // The buffer's width must agree with cType, because the driver reads 8 bytes for
            // SQL_C_SBIGINT and 4 for SQL_C_SLONG.
            const bool wide = wideIntegers(argument.sqlType, m_dialect);
            cType = wide ? SQL_C_SBIGINT : SQL_C_SLONG;
            if (!isNull) {
                const qint64 number =
                    integerOf(argument, wide ? std::numeric_limits<qint64>::max() : 2147483647);
                if (wide)
                    buffer = bytesOf(qint64(number));
                else
                    buffer = bytesOf(qint32(number));
                length = buffer.size();
            }
            break;
        }
        case Kind::Double: {
            cType = SQL_C_DOUBLE;
            if (!isNull) {
                // numberOf throws for a value that is not a finite number, so the bad field is
                // named before the statement is run.
                buffer = bytesOf(numberOf(argument));
                length = buffer.size();
            }
            break;
        }
        case Kind::Bit:
            cType = SQL_C_BIT;
            if (!isNull) {
                buffer = bytesOf(static_cast<unsigned char>(value.toBool() ? 1 : 0));
                length = buffer.size();
            }
            break;
        case Kind::Date: {
            cType = SQL_C_TYPE_DATE;
            if (!isNull) {
                // A value that is present but cannot be read as a date is refused here with the
                // field's name. Without the check the parts of an invalid date would be bound as
                // numbers.
                const QDate date = value.toDate();
                if (!date.isValid())
                    throw Error(QStringLiteral("“%1”字段需要日期，“%2”不是日期")
                                    .arg(argument.fieldName, value.toString()));
                buffer = bytesOf(SQL_DATE_STRUCT{SQLSMALLINT(date.year()), SQLUSMALLINT(date.month()),
                                                 SQLUSMALLINT(date.day())});
                length = buffer.size();
            }
            break;
        }
        case Kind::Time: {
            cType = SQL_C_TYPE_TIME;
            if (!isNull) {
                const QTime time = value.toTime();
                if (!time.isValid())
                    throw Error(QStringLiteral("“%1”字段需要时间，“%2”不是时间")
                                    .arg(argument.fieldName, value.toString()));
                // The ODBC time structure holds whole seconds, so milliseconds are dropped.
                buffer = bytesOf(SQL_TIME_STRUCT{SQLUSMALLINT(time.hour()), SQLUSMALLINT(time.minute()),
                                                 SQLUSMALLINT(time.second())});
                length = buffer.size();
            }
            break;
        }
        case Kind::Timestamp: {
            cType = SQL_C_TYPE_TIMESTAMP;
            if (!isNull) {
                const QDateTime moment = value.toDateTime();
                if (!moment.isValid())
                    throw Error(QStringLiteral("“%1”字段需要日期时间，“%2”不是日期时间")
                                    .arg(argument.fieldName, value.toString()));
                const QDate date = moment.date();
                const QTime time = moment.time();
                // Cleared first so that `fraction` is 0. Milliseconds of the value are therefore
                // not written, and matchRow leaves out of its comparison a loaded time that has
                // them.
                SQL_TIMESTAMP_STRUCT stamp{};
                stamp.year = SQLSMALLINT(date.year());
                stamp.month = SQLUSMALLINT(date.month());
                stamp.day = SQLUSMALLINT(date.day());
                stamp.hour = SQLUSMALLINT(time.hour());
                stamp.minute = SQLUSMALLINT(time.minute());
                stamp.second = SQLUSMALLINT(time.second());
                buffer = bytesOf(stamp);
                length = buffer.size();
            }
            break;
        }
        case Kind::Binary:
            cType = SQL_C_BINARY;
            if (!isNull) {
                buffer = value.toByteArray();
                length = buffer.size();
                // The size follows the value, not the column, as for text; the length was taken
                // before the extra byte is added, so that byte is not stored.
                size = SQLULEN(qMax<qsizetype>(buffer.size(), 1));
                buffer.append('\0'); // never an empty buffer behind the pointer
            }
            break;
        }
        // The driver keeps the addresses given below and reads them only when the statement is
        // executed. A deque leaves its existing elements in place when it grows at the end; a
        // vector would move them and leave earlier markers pointing at freed memory.
        m_buffers.push_back(buffer);
        m_lengths.push_back(length);
        QByteArray &stored = m_buffers.back();
        // The markers are bound in call order, so the arguments must come in the order of the
        // question marks in the SQL text. The last pointer is to the stored length, which is also
        // how a null is announced.
        const SQLRETURN result = SQLBindParameter(
            m_statement, m_next++, SQL_PARAM_INPUT, cType, argument.sqlType, size, argument.decimals,
            stored.isEmpty() ? nullptr : stored.data(), SQLLEN(stored.size()), &m_lengths.back());
        if (!SQL_SUCCEEDED(result))
            fail(what, SQL_HANDLE_STMT, m_statement);
    }

private:
    // Copies the raw bytes of the value, so T must be a plain number or C structure without
    // pointers of its own.
    template <typename T> static QByteArray bytesOf(const T &value)
    {
        return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    }

    static double numberOf(const Argument &argument)
    {
        bool ok = false;
        // Infinity and NaN are refused along with text that is no number, since a numeric column
        // has no dependable way to hold them.
        const double number = argument.value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            throw Error(QStringLiteral("“%1”字段需要数字，“%2”不是数字")
                            .arg(argument.fieldName, argument.value.toString()));
        return number;
    }

    // Gives a whole number within plus or minus `limit`, or throws with the field's name. Callers
    // pass 2147483647 for a 32-bit column, so that the later cast to qint32 cannot cut the number.
    static qint64 integerOf(const Argument &argument, qint64 limit)
    {
        bool ok = false;
        const qint64 number = argument.value.toLongLong(&ok);
        if (ok && number >= -limit && number <= limit)
            return number;
        // Second chance for a whole number that does not parse as an integer: the text “12.0”
        // fails above, is read as 12.0 here and returns 12, while the text “12.5” differs from its
        // floor and is refused.
        const double real = numberOf(argument);
        if (real != std::floor(real) || std::fabs(real) > double(limit))
            throw Error(QStringLiteral("“%1”字段需要整数，%2 不是范围内的整数")
                            .arg(argument.fieldName, argument.value.toString()));
        return qint64(real);
    }

    SQLHSTMT m_statement;
    OdbcTableStore::Dialect m_dialect;
    SQLUSMALLINT m_next = 1;
    // Both deques grow together, one entry per bound marker, and their elements must not be moved
    // or changed until the statement has run.
    std::deque<QByteArray> m_buffers;
    std::deque<SQLLEN> m_lengths;
};

// Autocommit off for the length of one change set; rolled back unless committed.
class Transaction
{
public:
    // From here on the statements of this connection belong to one transaction until commit() or
    // the destructor. If the switch fails the constructor throws, and no rollback is attempted.
    Transaction(SQLHDBC dbc, const QString &what) : m_dbc(dbc), m_what(what)
    {
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(
                dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)))
            fail(what, SQL_HANDLE_DBC, dbc);
    }
    ~Transaction()
    {
        // The rollback has to come before autocommit is turned on again, because ODBC commits an
        // open transaction when autocommit is switched on. In the other order an abandoned change
        // set would be stored.
        if (!m_committed)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                          SQL_IS_UINTEGER);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT)))
            fail(m_what, SQL_HANDLE_DBC, m_dbc);
        // Set only after the driver has accepted the commit. When the commit fails, the exception
        // leaves this false and the destructor rolls back.
        m_committed = true;
    }

private:
    SQLHDBC m_dbc;
    QString m_what;
    bool m_committed = false;
};

// A value for a connection string: in braces when it holds a ';' that would end it early.
QString connectionValue(const QString &value)
{
    // “C:\a;b.mdb” becomes “{C:\a;b.mdb}”. A value that begins with a brace is wrapped as well,
    // since the parser would take that brace for a quote. Inside the braces a closing brace is
    // doubled.
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) +
           QLatin1Char('}');
}

// A driver name in braces unless it is a plain word: "{Microsoft Access Driver (*.mdb, *.accdb)}".
QString driverValue(const QString &driver)
{
    // “MDBTools” passes unchanged. A name with spaces, commas or parentheses gets braces. A slash
    // or a dot also fails the pattern, so a path to a driver library is put in braces too.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(driver).hasMatch() ? driver : QLatin1Char('{') + driver + QLatin1Char('}');
}

// Ascending order as Access gives it: nulls first, numbers by value, text by its characters.
bool lessForOrder(const QVariant &a, const QVariant &b)
{
    // An invalid QVariant and a typed null count the same. Two nulls are not less than each other,
    // so the stable sort keeps them in the order they were read.
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull && !bNull;
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    // Text is excluded even when both sides look like numbers, so text columns sort by characters:
    // “10” comes before “9”, while the numbers 9 and 10 sort by value. Dates do not convert to a
    // double and are compared by their text form.
    if (aNumber && bNumber && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return x < y;
    return a.toString() < b.toString();
}

} // namespace

// Owns the environment and connection handles. They sit in a member of their own so that they are
// released when the store's constructor throws halfway: the store's destructor does not run then,
// but members already built are destroyed.
struct OdbcTableStore::Handles
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    // Released in the reverse of the order they were made: a connection must be disconnected
    // before its handle is freed, and the environment can go only after its connection. Each test
    // lets a partly finished setup be cleaned up.
    ~Handles()
    {
        if (connected)
            SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

// Connects, finds the dialect, adds the row key column where possible and then reads the columns.
// The dialect must be known before the first SQL text, since quoted() depends on it. A failure at
// connecting or describing throws; a table that merely cannot be written still opens, with a
// reason in m_readOnlyReason.
OdbcTableStore::OdbcTableStore(const QString &connectionString, const QString &tableName,
                               const QString &orderBy, std::optional<Dialect> dialect)
    : m_handles(std::make_unique<Handles>()), m_tableName(tableName), m_orderBy(orderBy)
{
    const QString what = QStringLiteral("无法连接 ODBC 数据源（%1）").arg(connectionString);
    Handles &h = *m_handles;
    // Without an environment there is no handle to ask for messages, so this one error has a fixed
    // text.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)))
        throw Error(what + QStringLiteral("：ODBC 驱动管理器不可用"));
    // The version has to be declared before a connection handle is allocated; the driver manager
    // refuses the allocation otherwise. It also selects the ODBC 3 behaviour and type codes.
    SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc)))
        fail(what, SQL_HANDLE_ENV, h.env);
#ifdef Q_OS_WIN
    // SQL_DRIVER_NOPROMPT keeps the driver from opening a dialog, so an incomplete connection
    // string comes back as an error.
    const SQLRETURN connected = SQLDriverConnectW(h.dbc, nullptr, sqlText(connectionString), SQL_NTS, nullptr,
                                                  0, nullptr, SQL_DRIVER_NOPROMPT);
#else
    QByteArray text = connectionString.toUtf8();
    const SQLRETURN connected =
        SQLDriverConnect(h.dbc, nullptr, sqlText(text), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
#endif
    if (!SQL_SUCCEEDED(connected))
        fail(what, SQL_HANDLE_DBC, h.dbc);
    // Set only after success, because Handles must not disconnect a connection that was never
    // opened.
    h.connected = true;

    m_driverName = infoText(h.dbc, SQL_DRIVER_NAME);
    // A dialect given by the caller wins; otherwise it is judged from the driver's file name.
    m_dialect = dialect.value_or(dialectOfDriver(m_driverName));
    // Must run before describeColumns, so that a column added here is among those described and
    // m_keyColumn can point to it.
    ensureRowKeyColumn();
    describeColumns();
    m_readOnlyReason = readOnlyReasonOfDriver(m_dialect);
    // The driver's own reason is kept when there is one, since a missing key column would not be
    // the real obstacle there.
    if (m_readOnlyReason.isEmpty() && m_keyColumn < 0) {
        m_readOnlyReason =
            QStringLiteral("表 %1 没有 %2 列，也无法加上它，修改无法保存").arg(m_tableName, rowKeyName());
    }
}

// Defined here because the unique_ptr needs the complete type Handles to delete it, and the type
// is complete only in this file.
OdbcTableStore::~OdbcTableStore() = default;

QString OdbcTableStore::defaultAccessDriver()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");
#else
    return QStringLiteral("MDBTools");
#endif
}

QString OdbcTableStore::accessConnectionString(const QString &databasePath, const QString &driver)
{
    // The path is given in the platform's separators and quoted where a semicolon in it would end
    // the value. The key is DBQ here and Database for SQLite, as the respective drivers expect.
    return QStringLiteral("Driver=%1;DBQ=%2")
        .arg(driverValue(driver), connectionValue(QDir::toNativeSeparators(databasePath)));
}

QString OdbcTableStore::sqliteConnectionString(const QString &databasePath, const QString &driver)
{
    return QStringLiteral("Driver=%1;Database=%2")
        .arg(driverValue(driver), connectionValue(QDir::toNativeSeparators(databasePath)));
}

// A name such as “libsqlite3odbc.so” gives Sqlite and “libmdbodbc.so” gives MdbTools. Anything
// else, an empty name included, counts as Access.
OdbcTableStore::Dialect OdbcTableStore::dialectOfDriver(const QString &driverFileName)
{
    const QString name = driverFileName.toLower();
    if (name.contains(QLatin1String("mdbodbc")) || name.contains(QLatin1String("mdbtools")))
        return Dialect::MdbTools;
    if (name.contains(QLatin1String("sqlite")))
        return Dialect::Sqlite;
    return Dialect::Access;
}

// An empty result means that the driver raises no objection to writing; the constructor then goes
// on to check for the key column.
QString OdbcTableStore::readOnlyReasonOfDriver(Dialect dialect)
{
    if (dialect == Dialect::MdbTools)
        return QStringLiteral(
            "Access 数据库在此系统上只能读取：MDB Tools 驱动不能写入 Access 数据库，修改无法保存");
    return {};
}

// Names cannot be passed as statement parameters, so table and column names go into the SQL text
// through this function. In the quoted form a double quote is doubled: a"b becomes "a""b".
QString OdbcTableStore::quoted(const QString &identifier) const
{
    // Access takes [names] and cannot hold a ']' in one; MDB Tools and SQLite take "names".
    if (m_dialect == Dialect::Access) {
        if (identifier.contains(QLatin1Char(']')))
            throw Error(QStringLiteral("名称“%1”含有“]”，无法用于 Access 数据库").arg(identifier));
        return QLatin1Char('[') + identifier + QLatin1Char(']');
    }
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Gives the table its M_ID column when it lacks one. Refusals are ignored on purpose, since the
// usual cause is that the column exists already; whether there is a key is settled later by
// describeColumns looking for it.
void OdbcTableStore::ensureRowKeyColumn()
{
    const QString table = quoted(m_tableName);
    const QString key = quoted(rowKeyName());
    Statement statement(m_handles->dbc);
    // A table that has the column already refuses the statement and keeps its columns.
    switch (m_dialect) {
    case Dialect::Access:
        statement.tryExecute(QStringLiteral("ALTER TABLE %1 ADD %2 AUTOINCREMENT").arg(table, key));
        break;
    case Dialect::Sqlite: {
        // SQLite numbers no column but the row id by itself, so M_ID is a plain integer column that
        // we fill: rows without a number (all of them the first time) get one past every number
        // given out, so no two rows share one. New rows get theirs in applyChanges.
        statement.tryExecute(QStringLiteral("ALTER TABLE %1 ADD %2 INTEGER").arg(table, key));
        Statement fill(m_handles->dbc);
        // Runs on every open, so rows that another program inserted without a number get one as
        // well. With rowids 1 to 3 and no numbers yet they become 1, 2 and 3; later a row with
        // rowid 9 beside a highest number of 7 gets 16. Gaps are harmless, as the numbers serve
        // only as keys.
        fill.tryExecute(
            QStringLiteral(
                "UPDATE %1 SET %2 = rowid + (SELECT COALESCE(MAX(%2), 0) FROM %1) WHERE %2 IS NULL")
                .arg(table, key));
        break;
    }
    case Dialect::MdbTools:
        // Writes nothing; a table without M_ID is read keyed by the place of each row.
        break;
    }
}

// Gives the query loadAll runs. Its columns must come in the order describeColumns saw, because
// loadAll pairs them by position.
QString OdbcTableStore::selectText() const
{
    QString sql = QStringLiteral("SELECT * FROM %1").arg(quoted(m_tableName));
    // MDB Tools knows no ORDER BY; loadAll sorts its rows instead.
    if (!m_orderBy.isEmpty() && m_dialect != Dialect::MdbTools)
        sql += QStringLiteral(" ORDER BY %1 ASC").arg(quoted(m_orderBy));
    return sql;
}

// Runs a query over the whole table but fetches no rows: only the description of the result is
// used. It fills m_columns (what ODBC needs) and m_fields (what the program sees) in step, so that
// one index serves both.
void OdbcTableStore::describeColumns()
{
    const QString what = QStringLiteral("读取表 %1 的字段失败").arg(m_tableName);
    Statement statement(m_handles->dbc);
    statement.execute(QStringLiteral("SELECT * FROM %1").arg(quoted(m_tableName)), what);
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement.handle(), &count)))
        fail(what, SQL_HANDLE_STMT, statement.handle());
    // ODBC numbers result columns from 1, whereas m_columns and m_fields count from 0.
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        Column column;
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT nullable = 0;
        SQLULEN size = 0;
        SQLLEN autoUnique = SQL_FALSE;
        SQLSMALLINT typeNameLength = 0;
        FieldDef field;
#ifdef Q_OS_WIN
        SQLWCHAR name[256] = {};
        SQLWCHAR typeName[128] = {};
        // The name's length is given in characters, while the type name's length from
        // SQLColAttributeW is in bytes; that is why only the latter is halved below.
        const SQLRETURN described = SQLDescribeColW(statement.handle(), i, name, 256, &nameLength,
                                                    &column.sqlType, &size, &column.decimals, &nullable);
        SQLColAttributeW(statement.handle(), i, SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                         &typeNameLength, nullptr);
        field.name =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(name), qBound(0, int(nameLength), 255));
        field.declaredType = QString::fromUtf16(reinterpret_cast<const char16_t *>(typeName),
                                                qBound(0, int(typeNameLength) / 2, 127));
#else
        SQLCHAR name[256] = {};
        SQLCHAR typeName[128] = {};
        const SQLRETURN described = SQLDescribeCol(statement.handle(), i, name, 256, &nameLength,
                                                   &column.sqlType, &size, &column.decimals, &nullable);
        SQLColAttribute(statement.handle(), i, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeNameLength,
                        nullptr);
        field.name = QString::fromUtf8(reinterpret_cast<const char *>(name), qBound(0, int(nameLength), 255));
        field.declaredType =
            QString::fromUtf8(reinterpret_cast<const char *>(typeName), qBound(0, int(typeNameLength), 127));
#endif
        // Only the description itself is required. A driver that cannot tell the type name leaves
        // it empty.
        if (!SQL_SUCCEEDED(described))
            fail(what, SQL_HANDLE_STMT, statement.handle());
        // When the driver does not support this question, autoUnique keeps SQL_FALSE and the
        // column is treated as one that the program fills.
        SQLColAttribute(statement.handle(), i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique);
        column.size = size;
        column.autoNumber = autoUnique == SQL_TRUE;

        switch (kindOf(column.sqlType)) {
        case Kind::Text:
            // Short text is a string field; Access memos and SQLite's unbounded TEXT are memos.
            if (size > 0 && size <= 255) {
                // A VARCHAR described with size 50 becomes a string field of 50 with the declared
                // type “VARCHAR(50)”. Size 0 or anything above 255 makes it a memo.
                field.type = FieldType::String;
                field.size = int(size);
                field.declaredType += QStringLiteral("(%1)").arg(size);
            } else {
                field.type = FieldType::Memo;
            }
            break;
        case Kind::Integer:
            if (column.sqlType == SQL_TINYINT)
                field.type = FieldType::Byte;
            else if (column.sqlType == SQL_SMALLINT)
                field.type = FieldType::Int16;
            else
                field.type = wideIntegers(column.sqlType, m_dialect) ? FieldType::Int64 : FieldType::Int32;
            break;
        case Kind::Double:
            // Money arrives under a numeric SQL type like other numbers, so only the driver's type
            // name can tell it apart.
            field.type = field.declaredType.contains(QLatin1String("CURRENCY"), Qt::CaseInsensitive) ||
                                 field.declaredType.contains(QLatin1String("MONEY"), Qt::CaseInsensitive)
                             ? FieldType::Currency
                             : FieldType::Float;
            break;
        case Kind::Bit:
            field.type = FieldType::Bool;
            break;
        case Kind::Date:
            field.type = FieldType::Date;
            break;
        case Kind::Time:
            field.type = FieldType::Time;
            break;
        case Kind::Timestamp:
            field.type = FieldType::DateTime;
            break;
        case Kind::Binary:
            field.type = FieldType::Blob;
            break;
        }
        // Comes after the switch to override the integer type chosen there, since the database
        // assigns these values itself.
        if (column.autoNumber)
            field.type = FieldType::AutoInc;
        // The first column whose name matches, in any letter case, becomes the key. In SQLite M_ID
        // is a plain integer: the field is shown as AutoInc, but column.autoNumber stays false,
        // and applyChanges relies on that to know it must assign the numbers itself.
        if (field.name.compare(rowKeyName(), Qt::CaseInsensitive) == 0 && m_keyColumn < 0) {
            field.type = FieldType::AutoInc;
            field.isRowKey = true;
            m_keyColumn = m_fields.size();
        }
        // Both lists must grow together here, for every later use of a field index looks into
        // both.
        m_columns.append(column);
        m_fields.append(field);
    }
}

// Gives -1 when the count cannot be had, whether the driver refuses the query, answers with no row
// or fails while reading. No error leaves this method.
qint64 OdbcTableStore::rowCountHint()
{
    try {
        const QString what = QStringLiteral("统计表 %1 的行数失败").arg(m_tableName);
        Statement statement(m_handles->dbc);
        if (!statement.tryExecute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(m_tableName))) ||
            !statement.fetch(what))
            return -1;
        return readFixed<SQLINTEGER>(statement.handle(), 1, SQL_C_SLONG, what).value_or(-1);
    } catch (const Error &) {
        return -1; // loadAll will say what is wrong
    }
}

// Reads the rows in display order and hands each to `sink` with its key: the M_ID value, or the
// row's place from 0 when the table has no such column. An error halfway throws after some rows
// may already have been handed on.
void OdbcTableStore::loadAll(const std::function<void(qint64, RowValues &&)> &sink,
                             const ProgressCallback &progress)
{
    const QString what = QStringLiteral("读取表 %1 失败").arg(m_tableName);
    Statement statement(m_handles->dbc);
    statement.execute(selectText(), what);
    SQLSMALLINT count = 0;
    SQLNumResultCols(statement.handle(), &count);
    // Values are paired with columns by position, so a column added or dropped since the store was
    // opened would shift them. Only the number of columns is compared.
    if (count != m_columns.size())
        throw Error(QStringLiteral("表 %1 的结构已被其他程序改动，请重新打开数据库").arg(m_tableName));

    // Rows are handed on as they come, except where they must be sorted here first (MDB Tools).
    const int orderColumn = m_dialect == Dialect::MdbTools ? indexOfField(m_fields, m_orderBy) : -1;
    QVector<RowValues> held;
    qint64 done = 0;
    while (statement.fetch(what)) {
        RowValues values;
        values.reserve(m_columns.size());
        // Columns are read from left to right because many drivers let SQLGetData move only
        // forward within a row.
        for (int i = 0; i < m_columns.size(); ++i) {
            const SQLUSMALLINT number = SQLUSMALLINT(i + 1);
            const Column &column = m_columns[i];
            // Stays invalid for a null; the cases below assign it only when the driver returned a
            // value.
            QVariant value;
            switch (kindOf(column.sqlType)) {
            case Kind::Text: {
                // MDB Tools' narrow driver hands out UTF-8; the others convert to UTF-16 for us.
                const bool narrow = m_dialect == Dialect::MdbTools;
                if (const auto bytes =
                        readPieces(statement.handle(), number, narrow ? SQL_C_CHAR : SQL_C_WCHAR, what)) {
                    // The bytes are a whole number of UTF-16 units, so the length is halved to
                    // count characters.
                    value = narrow
                                ? QString::fromUtf8(*bytes)
                                : QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes->constData()),
                                                     bytes->size() / 2);
                }
                break;
            }
            case Kind::Integer:
                // Has to match the width used by describeColumns and bind. A 64-bit column yields
                // a qint64 and others an int.
                if (wideIntegers(column.sqlType, m_dialect)) {
                    if (const auto number64 =
                            readFixed<SQLBIGINT>(statement.handle(), number, SQL_C_SBIGINT, what))
                        value = qint64(*number64);
                } else if (const auto number32 =
                               readFixed<SQLINTEGER>(statement.handle(), number, SQL_C_SLONG, what)) {
                    value = int(*number32);
                }
                break;
            case Kind::Double:
                if (const auto real = readFixed<SQLDOUBLE>(statement.handle(), number, SQL_C_DOUBLE, what))
                    value = double(*real);
                break;
            case Kind::Bit:
                if (const auto bit = readFixed<unsigned char>(statement.handle(), number, SQL_C_BIT, what))
                    value = *bit != 0;
                break;
            case Kind::Date:
                if (const auto date =
                        readFixed<SQL_DATE_STRUCT>(statement.handle(), number, SQL_C_TYPE_DATE, what))
                    value = QDate(date->year, date->month, date->day);
                break;
            case Kind::Time:
                if (const auto time =
                        readFixed<SQL_TIME_STRUCT>(statement.handle(), number, SQL_C_TYPE_TIME, what))
                    value = QTime(time->hour, time->minute, time->second);
                break;
            case Kind::Timestamp:
                if (const auto stamp = readFixed<SQL_TIMESTAMP_STRUCT>(statement.handle(), number,
                                                                       SQL_C_TYPE_TIMESTAMP, what)) {
                    // ODBC counts the fraction in billionths of a second and QTime in thousandths:
                    // 250000000 becomes 250. Anything finer than a millisecond is lost.
                    value = QDateTime(
                        QDate(stamp->year, stamp->month, stamp->day),
                        QTime(stamp->hour, stamp->minute, stamp->second, int(stamp->fraction / 1000000)));
                }
                break;
            case Kind::Binary:
                if (const auto bytes = readPieces(statement.handle(), number, SQL_C_BINARY, what))
                    value = *bytes;
                break;
            }
            values.append(value);
        }
        ++done;
        // Rows wait in `held` when they are still to be sorted or when their key is their place;
        // all others go to the sink at once, so a large table need not be kept in memory twice.
        if (orderColumn >= 0 || m_keyColumn < 0) {
            held.append(std::move(values));
        } else {
            // The key is taken out before the row is moved, because `values` may be empty
            // afterwards.
            const qint64 key = values[m_keyColumn].toLongLong();
            sink(key, std::move(values));
        }
        // Reports after each 256 rows with 0 as the total, which is not known while reading. The
        // last call below gives the final count as both numbers.
        if (progress && done % 256 == 0)
            progress(done, 0);
    }
    if (orderColumn >= 0) {
        // A stable sort keeps rows with equal values in the order the driver gave them.
        std::stable_sort(held.begin(), held.end(), [orderColumn](const RowValues &a, const RowValues &b) {
            return lessForOrder(a[orderColumn], b[orderColumn]);
        });
    }
    // Empty unless rows were held above. Without a key column the places are counted after
    // sorting, so key 0 is the first row in display order.
    for (qsizetype place = 0; place < held.size(); ++place) {
        const qint64 key = m_keyColumn >= 0 ? held[place][m_keyColumn].toLongLong() : qint64(place);
        sink(key, std::move(held[place]));
    }
    if (progress)
        progress(done, done);
}

// Writes one change set as a unit: deletions, then edits, then new rows. An exception at any step
// unwinds the Transaction and undoes the steps before it. The result maps the temporary key of
// each added row to the key it got in the table.
QHash<qint64, qint64> OdbcTableStore::applyChanges(const ChangeSet &changes)
{
    if (!canWrite())
        throw Error(m_readOnlyReason);
    // Nothing to write, so no transaction is opened.
    if (changes.isEmpty())
        return {};

    const QString what = QStringLiteral("保存表 %1 的修改失败，这一批修改已全部撤销").arg(m_tableName);
    SQLHDBC dbc = m_handles->dbc;
    const QString table = quoted(m_tableName);
    const QString key = quoted(rowKeyName());
    // Needs a valid m_keyColumn; the constructor records a read-only reason for a table without
    // one.
    const Column &keyColumn = m_columns[m_keyColumn];
    // Joins a value with the description of its column, so that bind picks the right conversion.
    // `field` must be a valid index, which the callers check or take from a loop over m_fields.
    const auto argumentFor = [&](int field, const QVariant &value) {
        const Column &column = m_columns[field];
        return Argument{value, column.sqlType, column.size, column.decimals, m_fields[field].name};
    };
    const auto keyArgument = [&](qint64 rowKey) { return argumentFor(m_keyColumn, rowKey); };
    // The first column of a one-row query, as a number.
    const auto scalar = [&](const QString &sql) -> qint64 {
        // Has its own statement, freed on return, so no cursor stays open across the writes that
        // follow. No row and a null both give 0.
        Statement statement(dbc);
        statement.execute(sql, what);
        if (!statement.fetch(what))
            return 0;
        if (m_dialect == Dialect::Sqlite)
            return readFixed<SQLBIGINT>(statement.handle(), 1, SQL_C_SBIGINT, what).value_or(0);
        return readFixed<SQLINTEGER>(statement.handle(), 1, SQL_C_SLONG, what).value_or(0);
    };

    // Declared before the prepared statements, so it is destroyed after them: when something
    // throws, the statements are freed first and the rollback meets no statement still in use.
    Transaction transaction(dbc, what);

    // Statements of the same text are prepared once per apply and run with new values each time.
    std::unordered_map<QString, std::unique_ptr<Statement>> prepared;
    // Binds the arguments in order to the statement and runs it; returns the rows it touched.
    const auto run = [&](const QString &sql, const QVector<Argument> &arguments) {
        // The first use of a text inserts an empty pointer, which marks that the statement still
        // has to be prepared.
        std::unique_ptr<Statement> &statement = prepared[sql];
        if (!statement) {
            statement = std::make_unique<Statement>(dbc);
            statement->prepare(sql, what);
        } else {
            // The markers still point into the buffers of the previous run, which were destroyed
            // with its Parameters object. They are dropped before new ones are bound.
            SQLFreeStmt(statement->handle(), SQL_RESET_PARAMS);
        }
        Parameters parameters(statement->handle(), m_dialect);
        for (const Argument &argument : arguments)
            parameters.bind(argument, what);
        const qint64 touched = statement->run(what);
        // Closes a cursor the driver may have left open but keeps the prepared text, so that the
        // next row can run it again.
        SQLFreeStmt(statement->handle(), SQL_CLOSE);
        return touched;
    };

    // A row is written only where it still holds the values it was loaded with, so that a row another
    // program changed or deleted since stops the whole apply instead of taking an edit blindly. Access
    // SQL compares a null only with IS NULL, so the clause follows the nulls of each row.
    const auto matchRow = [&](qint64 rowKey, QString &clause, QVector<Argument> &arguments) {
        // The arguments are appended in the order of the markers in the clause. A row with a null
        // text A and a number B gives “[M_ID] = ? AND [A] IS NULL AND [B] BETWEEN ? AND ?” with
        // three arguments: the key and the two bounds.
        clause = key + QStringLiteral(" = ?");
        arguments.append(keyArgument(rowKey));
        RowValues original;
        if (!changes.original.find(rowKey, original))
            return; // a caller without loaded values: the row is found by its key alone
        // The original values are looked up by field index below, so a list of another length
        // would compare the wrong columns or run past its end.
        if (original.size() != m_fields.size())
            throw Error(
                what +
                QStringLiteral("：%1 为 %2 的记录的原值个数不对").arg(rowKeyName(), QString::number(rowKey)));
        for (int field = 0; field < m_fields.size(); ++field) {
            if (field == m_keyColumn)
                continue;
            const QVariant &value = original[field];
            const Kind kind = kindOf(m_columns[field].sqlType);
            // Access cannot compare OLE objects, and its driver refuses a time with fractions of a
            // second: such a column is left out of the comparison.
            if (kind == Kind::Binary && m_dialect == Dialect::Access)
                continue;
            const QString column = quoted(m_fields[field].name);
            // A null adds no argument, because IS NULL has no marker.
            if (!value.isValid() || value.isNull()) {
                clause += QStringLiteral(" AND %1 IS NULL").arg(column);
                continue;
            }
            // Parameters writes whole seconds, so comparing a time with milliseconds would fail
            // for an unchanged row and look like another program's edit.
            if (kind == Kind::Timestamp && value.toDateTime().time().msec() != 0)
                continue;
            if (kind == Kind::Double) {
                // A driver may hand a number out through text of 15 digits (the SQLite driver does), so
                // the value read can differ from the stored one in its last bits: a margin far below
                // any change a person or program makes.
                const double number = value.toDouble();
                // For 250 the margin is 2.5e-10; for 0 it is 0 and the test is exact. fabs keeps
                // the margin positive, so for a negative number the lower bound still comes first,
                // as BETWEEN requires.
                const double margin = std::fabs(number) * 1e-12;
                clause += QStringLiteral(" AND %1 BETWEEN ? AND ?").arg(column);
                for (const double bound : {number - margin, number + margin})
                    arguments.append(Argument{bound, SQL_DOUBLE, 15, 0, m_fields[field].name});
                continue;
            }
            clause += QStringLiteral(" AND %1 = ?").arg(column);
            arguments.append(argumentFor(field, value));
        }
    };
    const auto changedByOthers = [&](qint64 rowKey) {
        return Error(what + QStringLiteral("：%1 为 %2 的记录已被其他程序修改或删除。修改仍然保留；"
                                           "请放弃修改后刷新，或重新打开数据库，再修改")
                                .arg(rowKeyName(), QString::number(rowKey)));
    };

    std::vector<qint64> deleted(changes.deleted.cbegin(), changes.deleted.cend());
    std::sort(deleted.begin(), deleted.end());
    // A key listed twice would match no row the second time and be reported as another program's
    // change: {7, 3, 7} becomes {3, 7}. The sorted order also serves the binary search among the
    // edits below.
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    for (qint64 rowKey : deleted) {
        QString clause;
        QVector<Argument> arguments;
        matchRow(rowKey, clause, arguments);
        // The key and the loaded values must both match, so a count of 0 means that the row is
        // gone or differs. The exception ends the whole apply.
        if (run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, clause), arguments) == 0)
            throw changedByOthers(rowKey);
    }

    std::vector<qint64> changedKeys(changes.changed.keyBegin(), changes.changed.keyEnd());
    // The hash gives its keys in no fixed order; sorting makes the rows be written in the same
    // order each time.
    std::sort(changedKeys.begin(), changedKeys.end());
    for (qint64 rowKey : changedKeys) {
        const QHash<int, QVariant> &values = changes.changed[rowKey];
        // A row that was edited and then deleted is already gone, and an update of it would be
        // taken for a conflict. An edit without values would give an UPDATE with nothing to set.
        if (std::binary_search(deleted.begin(), deleted.end(), rowKey) || values.isEmpty())
            continue;
        QList<int> fields = values.keys();
        std::sort(fields.begin(), fields.end()); // the same fields give the same statement text
        QStringList assignments;
        QVector<Argument> arguments;
        for (int field : fields) {
            // Tested before the index is used on m_fields and m_columns. The message counts fields
            // from 1, so index 4 is named as field 5.
            if (field < 0 || field >= m_fields.size())
                throw Error(what + QStringLiteral("：没有第 %1 个字段").arg(field + 1));
            if (field == m_keyColumn || m_columns[field].autoNumber)
                throw Error(what + QStringLiteral("：“%1”由数据库编号，不能修改").arg(m_fields[field].name));
            assignments.append(quoted(m_fields[field].name) + QStringLiteral(" = ?"));
            arguments.append(argumentFor(field, values.value(field)));
        }
        QString clause;
        // Called after the SET values have been appended, because the markers of the WHERE clause
        // follow them in the statement.
        matchRow(rowKey, clause, arguments);
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(table, assignments.join(QStringLiteral(", ")), clause);
        if (run(sql, arguments) == 0)
            throw changedByOthers(rowKey);
    }

    QHash<qint64, qint64> realKeys;
    // Access numbers M_ID itself; in SQLite we give each new row the next number, inside the transaction.
    const bool numberedHere = !keyColumn.autoNumber;
    // Read once and counted up in memory: with a highest number of 12, two new rows get 13 and 14.
    // An empty table starts at 1.
    qint64 nextKey = numberedHere && !changes.added.isEmpty()
                         ? scalar(QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(key, table))
                         : 0;
    RowValues scratch;
    for (const ChangeSet::AddedRow &row : changes.added) {
        const RowValues &values = changes.valuesOf(row, scratch);
        QStringList names;
        QVector<Argument> arguments;
        for (int field = 0; field < m_fields.size(); ++field) {
            // Columns numbered by the database are left out of the INSERT so that it can fill
            // them. The same columns remain for each new row, so one prepared statement serves
            // them all.
            if (field == m_keyColumn || m_columns[field].autoNumber)
                continue;
            names.append(quoted(m_fields[field].name));
            // value() gives an invalid QVariant for an index past the end, so a row with fewer
            // values than fields stores nulls in the rest.
            arguments.append(argumentFor(field, values.value(field)));
        }
        if (numberedHere) {
            // The name and its argument are added last together, which keeps names, markers and
            // arguments in the same order.
            names.append(key);
            arguments.append(keyArgument(++nextKey));
        }
        QStringList markers;
        for (int i = 0; i < names.size(); ++i)
            markers.append(QStringLiteral("?"));
        run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, names.join(QStringLiteral(", ")), markers.join(QStringLiteral(", "))),
            arguments);
        // @@IDENTITY holds the last number given out on this connection, so it has to be asked for
        // right after its own INSERT and before the next one.
        realKeys.insert(row.tempKey, numberedHere ? nextKey : scalar(QStringLiteral("SELECT @@IDENTITY")));
    }

    // The keys are returned only once the commit has succeeded; if it fails the exception leaves
    // the caller without keys for rows that were not stored.
    transaction.commit();
    return realKeys;
}

} // namespace vellora
