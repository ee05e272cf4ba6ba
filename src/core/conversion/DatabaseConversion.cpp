// Converting a server's database into another storage mode (Paradox ⇄ SQLite): every value checked before a
// byte is written, the target written beside its place, read back and compared, and only then put in place.
#include "conversion/DatabaseConversion.h"

#include "common/Error.h"
#include "database/Database.h"
#include "database/TableDescriptor.h"
#include "dataset/LongRun.h"
#include "journal/ChangeJournal.h"
#include "server/ConfigIni.h"
#include "server/ServerPaths.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "text/CodePage.h"
#include "text/FileWrite.h"
#include "values/FieldCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vellora {

namespace {

constexpr int kParadoxNameLimit = 25;
constexpr int kAlphaLimit = 255;
constexpr qint64 kExactInDouble = qint64(1) << 53; // whole numbers a double holds exactly
constexpr int kDifferencesShown = 10;

const QString kStepRead = QStringLiteral("读取");
const QString kStepCheck = QStringLiteral("检查");
const QString kStepWrite = QStringLiteral("写入");
const QString kStepVerify = QStringLiteral("校验");

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool isWholeNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isNumberValue(const QVariant &value)
{
    return isWholeNumberValue(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isWideSqliteColumn(const QString &name)
{
    static const QStringList wide = {QStringLiteral("HP"),  QStringLiteral("AC"),  QStringLiteral("MAC"),
                                     QStringLiteral("DC"),  QStringLiteral("DC2"), QStringLiteral("MC"),
                                     QStringLiteral("MC2"), QStringLiteral("SC"),  QStringLiteral("SC2")};
    return wide.contains(name, Qt::CaseInsensitive);
}

// What a target field holds, and so how each value is checked and compared.
enum class Holds
{
    Text,
    Integer, // whole numbers in [low, high]
    Number,  // 8-byte floating point
    Logical,
};

struct PlannedField
{
    int sourceIndex = 0; // in the source store's field list
    FieldDef target;
    Holds holds = Holds::Text;
    qint64 low = 0;
    qint64 high = 0;
    int byteLimit = 0; // Paradox text: bytes in the ANSI code page; 0 for no limit
};

struct SourceTable
{
    QString name;
    FieldList fields; // the store's, the row key included
    QList<RowValues> rows;
};

struct TargetTable
{
    int table = 0;
    QString name; // Paradox file name or SQLite table name
    QList<PlannedField> fields;
    FieldList targetFields;
    QList<RowValues> rows;              // the values to write
    QHash<qint64, QHash<int, QString>> cuts; // row -> planned field -> the cut text
    qint64 emptyTexts = 0;              // empty texts that Paradox keeps as nulls
};

class ProgressSteps
{
public:
    ProgressSteps(const ConversionProgress &progress, qint64 total) : m_progress(progress), m_total(total) {}
    void report(const QString &step, qint64 done) const
    {
        if (m_progress)
            m_progress(step, done, m_total);
    }

private:
    const ConversionProgress &m_progress;
    qint64 m_total;
};

// ---- Reading the source ----

std::unique_ptr<TableStore> openSourceStore(const ConversionSource &source, int table,
                                            const std::shared_ptr<SqliteConnection> &sqlite)
{
    switch (source.connectionMode) {
    case 0: {
        const QString path = findPathIgnoringCase(source.dbFolder, source.paradoxFiles[table]);
        if (path.isEmpty())
            throw Error(QStringLiteral("找不到 Paradox 数据表 %1")
                            .arg(nativePath(QDir(source.dbFolder).filePath(source.paradoxFiles[table]))));
        return std::make_unique<ParadoxTableStore>(path);
    }
    case 1:
        return std::make_unique<OdbcTableStore>(OdbcTableStore::accessConnectionString(source.databasePath),
                                                source.tableNames[table],
                                                source.orderBy[table].section(u' ', 0, 0));
    case 2:
        return std::make_unique<SqliteTableStore>(sqlite, source.tableNames[table], source.orderBy[table]);
    default:
        throw Error(QStringLiteral("未知的数据库连接模式：%1").arg(source.connectionMode));
    }
}

// The row key columns (SQLite rowid, Access M_ID) are the store's, not the table's data.
bool isDataField(const FieldDef &field, int mode)
{
    if (field.isRowKey)
        return false;
    return !(mode == 1 && field.name.compare(OdbcTableStore::rowKeyName(), Qt::CaseInsensitive) == 0);
}

QString rowLabel(const SourceTable &source, qint64 row, int mode)
{
    // The first data field names the row for the user (Idx, Name or MagID in the server's tables).
    for (int i = 0; i < source.fields.size(); ++i) {
        if (!isDataField(source.fields[i], mode))
            continue;
        const QVariant first = source.rows[row].value(i);
        return QStringLiteral("第 %1 行（%2=%3）")
            .arg(row + 1)
            .arg(source.fields[i].name, isNull(first) ? QStringLiteral("空") : first.toString());
    }
    return QStringLiteral("第 %1 行").arg(row + 1);
}

// ---- Planning the target's fields ----

int longestAnsiText(const SourceTable &source, int column)
{
    int longest = 1;
    for (const RowValues &row : source.rows) {
        const QVariant value = row.value(column);
        if (!isNull(value))
            longest = qMax(longest, int(encodeAnsi(value.toString()).size()));
    }
    return longest;
}

bool holdsOnlyWholeNumbers(const SourceTable &source, int column)
{
    for (const RowValues &row : source.rows) {
        const QVariant value = row.value(column);
        if (isNull(value) || isWholeNumberValue(value))
            continue;
        if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
            return false;
        const double number = value.toDouble();
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > double(kExactInDouble) ||
            (number == 0 && std::signbit(number)))
            return false;
    }
    return true;
}

bool holdsText(const SourceTable &source, int column)
{
    for (const RowValues &row : source.rows) {
        if (row.value(column).typeId() == QMetaType::QString)
            return true;
    }
    return false;
}

const LayoutColumn *layoutColumn(const QList<LayoutColumn> &layout, const QString &name)
{
    for (const LayoutColumn &column : layout) {
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

PlannedField paradoxFieldFor(const FieldDef &source, const SourceTable &table, int column,
                             const QList<LayoutColumn> &layout, const QString &tableName)
{
    PlannedField planned;
    planned.sourceIndex = column;
    FieldDef &target = planned.target;
    target.name = source.name;
    if (source.name.size() > kParadoxNameLimit || decodeAnsi(encodeAnsi(source.name)) != source.name)
        throw Error(QStringLiteral("%1 的字段名“%2”不能用于 Paradox 数据表：最多 %3 个字符，且只能用 %4 编码的字符")
                        .arg(tableName, source.name)
                        .arg(kParadoxNameLimit)
                        .arg(ansiCodePage()));
    const LayoutColumn *reference = layoutColumn(layout, source.name);
    const auto alpha = [&](int length) {
        planned.holds = Holds::Text;
        planned.byteLimit = qBound(1, length, kAlphaLimit);
        target.type = FieldType::String;
        target.size = planned.byteLimit;
        target.declaredType = QStringLiteral("A%1").arg(planned.byteLimit);
    };
    const auto number = [&] {
        planned.holds = Holds::Number;
        target.type = FieldType::Float;
        target.declaredType = QStringLiteral("N");
    };
    const auto integer = [&](FieldType type, const char *code, qint64 limit) {
        planned.holds = Holds::Integer;
        planned.low = -limit; // Paradox keeps the lowest value of each integer type for null
        planned.high = limit;
        target.type = type;
        target.declaredType = QString::fromLatin1(code);
    };
    const QString declared = source.declaredType.toUpper();
    switch (source.type) {
    case FieldType::String:
    case FieldType::Memo:
        alpha(source.size > 0                                          ? source.size
              : reference && reference->typeWord == QStringLiteral("文本型") ? reference->length
                                                                        : longestAnsiText(table, column));
        break;
    case FieldType::Int16:
    case FieldType::Byte:
        integer(FieldType::Int16, "S", 32767);
        break;
    case FieldType::Int32:
    case FieldType::AutoInc:
        integer(FieldType::Int32, "I", 2147483647);
        break;
    case FieldType::Int64:
        // The server's layout and the type map decide: the layout's 浮点型 columns and the 64-bit columns
        // are Paradox numbers, SMALLINT a short, other integers a long.
        if ((reference && reference->typeWord == QStringLiteral("浮点型")) || isWideSqliteColumn(source.name) ||
            declared.contains(QLatin1String("BIGINT")) || declared.contains(QLatin1String("INT8")))
            number();
        else if (declared.contains(QLatin1String("SMALLINT")) || declared.contains(QLatin1String("INT2")))
            integer(FieldType::Int16, "S", 32767);
        else
            integer(FieldType::Int32, "I", 2147483647);
        break;
    case FieldType::Float:
    case FieldType::Currency:
        number();
        break;
    case FieldType::Bool:
        planned.holds = Holds::Logical;
        target.type = FieldType::Bool;
        target.declaredType = QStringLiteral("L");
        break;
    case FieldType::Unknown:
        // A column declared without a type holds what it was given.
        if (holdsText(table, column))
            alpha(longestAnsiText(table, column));
        else
            number();
        break;
    default:
        throw Error(QStringLiteral("%1 的字段“%2”的类型（%3）不能转换")
                        .arg(tableName, source.name, fieldTypeWord(source.type)));
    }
    return planned;
}

PlannedField sqliteFieldFor(const FieldDef &source, const SourceTable &table, int column, const QString &tableName,
                            QStringList &notes)
{
    PlannedField planned;
    planned.sourceIndex = column;
    FieldDef &target = planned.target;
    target.name = source.name;
    const auto integer = [&] {
        planned.holds = Holds::Integer;
        planned.low = std::numeric_limits<qint64>::min();
        planned.high = std::numeric_limits<qint64>::max();
        target.type = FieldType::Int64;
        target.declaredType = QStringLiteral("INTEGER");
    };
    switch (source.type) {
    case FieldType::String:
    case FieldType::Memo:
        planned.holds = Holds::Text;
        target.type = FieldType::String;
        target.size = source.size;
        target.declaredType =
            source.size > 0 ? QStringLiteral("TEXT(%1)").arg(source.size) : QStringLiteral("TEXT");
        break;
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Byte:
    case FieldType::AutoInc:
    case FieldType::Bool:
        integer();
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Unknown:
        // The servers declare their numbers INTEGER; a column that holds fractions keeps them as REAL.
        if (source.type != FieldType::Unknown || !holdsText(table, column)) {
            if (holdsOnlyWholeNumbers(table, column)) {
                integer();
            } else {
                planned.holds = Holds::Number;
                target.type = FieldType::Float;
                target.declaredType = QStringLiteral("REAL");
                notes.append(QStringLiteral("%1 的字段 %2 含有小数，在 SQLite 中声明为 REAL").arg(tableName, source.name));
            }
        } else {
            planned.holds = Holds::Text;
            target.type = FieldType::String;
            target.declaredType = QStringLiteral("TEXT");
        }
        break;
    default:
        throw Error(QStringLiteral("%1 的字段“%2”的类型（%3）不能转换")
                        .arg(tableName, source.name, fieldTypeWord(source.type)));
    }
    return planned;
}

// ---- Checking and converting each value ----

// The text of a value in a text field: SQLite may keep a number in a text column.
QString textOf(const QVariant &value)
{
    return value.toString();
}

// The value to write for `value`, or an Error naming where and why the target cannot hold it.
QVariant convertValue(const QVariant &value, const PlannedField &field, int targetMode, bool cutTexts,
                      const QString &where, TargetTable &target, qint64 row, int fieldIndex)
{
    if (isNull(value))
        return {};
    const auto refuse = [&](const QString &why) {
        return Error(QStringLiteral("%1 字段 %2 的值“%3”%4，转换已停止，未写入任何文件")
                         .arg(where, field.target.name, value.toString(), why));
    };
    switch (field.holds) {
    case Holds::Text: {
        QString text = textOf(value);
        if (targetMode != 0)
            return text;
        if (text.isEmpty()) {
            ++target.emptyTexts; // Paradox has no empty text apart from null
            return {};
        }
        QByteArray bytes = encodeAnsi(text);
        if (text.contains(QChar(0)) || decodeAnsi(bytes) != text)
            throw refuse(QStringLiteral("含有 %1 编码无法表示的字符").arg(ansiCodePage()));
        if (bytes.size() > field.byteLimit) {
            if (!cutTexts)
                throw refuse(QStringLiteral("有 %1 字节，超过 Paradox 字段的长度 %2")
                                 .arg(bytes.size())
                                 .arg(field.byteLimit));
            // Whole characters only: a two-byte character split in half would be a different text.
            QString cut = text;
            while (!cut.isEmpty() && encodeAnsi(cut).size() > field.byteLimit)
                cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
            target.cuts[row][fieldIndex] = cut;
            return cut.isEmpty() ? QVariant() : QVariant(cut);
        }
        return text;
    }
    case Holds::Integer: {
        qint64 whole = 0;
        if (isWholeNumberValue(value)) {
            whole = value.toLongLong();
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double number = value.toDouble();
            if (!std::isfinite(number) || number != std::floor(number))
                throw refuse(QStringLiteral("不是整数，目标字段只能保存整数"));
            if (number < -9.2e18 || number > 9.2e18)
                throw refuse(QStringLiteral("超出目标字段的范围"));
            whole = qint64(number);
        } else {
            throw refuse(QStringLiteral("不是数字"));
        }
        if (whole < field.low || whole > field.high)
            throw refuse(QStringLiteral("超出目标字段的范围 %1 到 %2").arg(field.low).arg(field.high));
        return QVariant(qlonglong(whole));
    }
    case Holds::Number: {
        if (isWholeNumberValue(value)) {
            const qint64 whole = value.toLongLong();
            if (whole > kExactInDouble || whole < -kExactInDouble)
                throw refuse(QStringLiteral("超出 8 字节浮点数能精确保存的整数范围（±%1）").arg(kExactInDouble));
            return QVariant(double(whole));
        }
        if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
            throw refuse(QStringLiteral("不是数字"));
        const double number = value.toDouble();
        if (!std::isfinite(number))
            throw refuse(QStringLiteral("不是有限的数字"));
        return number;
    }
    case Holds::Logical:
        if (value.typeId() == QMetaType::Bool)
            return value;
        if (isWholeNumberValue(value) && (value.toLongLong() == 0 || value.toLongLong() == 1))
            return QVariant(value.toLongLong() == 1);
        throw refuse(QStringLiteral("不是逻辑值（0 或 1）"));
    }
    return {};
}

// True when the value read back is the source's value as the target keeps it.
bool sameValue(const QVariant &source, const QVariant &back, const PlannedField &field, int targetMode,
               const QString *cut)
{
    if (field.holds == Holds::Text) {
        QString expected;
        bool expectNull = isNull(source);
        if (!expectNull)
            expected = cut ? *cut : textOf(source);
        if (targetMode == 0 && !expectNull && expected.isEmpty())
            expectNull = true;
        if (expectNull || isNull(back))
            return expectNull && isNull(back);
        return back.typeId() == QMetaType::QString && back.toString() == expected;
    }
    if (isNull(source) || isNull(back))
        return isNull(source) && isNull(back);
    if (!isNumberValue(back))
        return false;
    if (field.holds == Holds::Logical)
        return source.toLongLong() == back.toLongLong() && (source.toBool() == back.toBool());
    if (isWholeNumberValue(source) && isWholeNumberValue(back))
        return source.toLongLong() == back.toLongLong();
    if (isWholeNumberValue(source)) // exact in a double: checked before writing
        return double(source.toLongLong()) == back.toDouble();
    if (isWholeNumberValue(back))
        return source.toDouble() == double(back.toLongLong());
    return source.toDouble() == back.toDouble();
}

// ---- Writing ----

void syncFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw Error(QStringLiteral("无法写入 %1：%2").arg(nativePath(path), file.errorString()));
    if (!syncToDisk(file))
        throw Error(QStringLiteral("无法把 %1 写入磁盘").arg(nativePath(path)));
}

class Sqlite
{
public:
    explicit Sqlite(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
            sqlite3_close(m_db);
            throw Error(QStringLiteral("无法打开 SQLite 数据库 %1：%2").arg(nativePath(path), why));
        }
    }
    ~Sqlite() { sqlite3_close(m_db); }
    Sqlite(const Sqlite &) = delete;
    Sqlite &operator=(const Sqlite &) = delete;
    sqlite3 *handle() const { return m_db; }
    void exec(const QString &sql) const
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const QString why = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            throw Error(QStringLiteral("写入 SQLite 数据库失败：%1").arg(why));
        }
    }

private:
    sqlite3 *m_db = nullptr;
};

// Every write of a conversion goes through this one function per target table: a new Paradox table file
// in the work folder, or a table (dropped first when there) in the work copy of the SQLite database.
void writeTargetTable(const TargetTable &table, int targetMode, const QString &workPath, int paradoxCodePage,
                      sqlite3 *db, const std::function<void(qint64)> &rowsWritten)
{
    if (targetMode == 0) {
        createParadoxTable(workPath, table.targetFields, table.rows, paradoxCodePage);
        rowsWritten(table.rows.size());
        return;
    }
    const QString quoted = SqliteTableStore::quoteIdentifier(table.name);
    QStringList columns;
    QStringList marks;
    for (const FieldDef &field : table.targetFields) {
        columns.append(SqliteTableStore::quoteIdentifier(field.name) + u' ' + field.declaredType);
        marks.append(QStringLiteral("?"));
    }
    const QByteArray create = QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (%2);")
                                  .arg(quoted, columns.join(QStringLiteral(", ")))
                                  .toUtf8();
    const auto failed = [&] {
        return Error(QStringLiteral("写入 SQLite 表 %1 失败：%2").arg(table.name, QString::fromUtf8(sqlite3_errmsg(db))));
    };
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failed();
    const QByteArray insert =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted, marks.join(QStringLiteral(", "))).toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, insert.constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw failed();
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_finalize);
    qint64 done = 0;
    for (const RowValues &row : table.rows) {
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &value = row[i];
            int rc = SQLITE_OK;
            if (isNull(value)) {
                rc = sqlite3_bind_null(statement, i + 1);
            } else if (value.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
            } else if (value.typeId() == QMetaType::QString) {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text64(statement, i + 1, text.constData(), sqlite3_uint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            }
            if (rc != SQLITE_OK)
                throw failed();
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw failed();
        sqlite3_reset(statement);
        if (++done % 4096 == 0)
            rowsWritten(4096);
    }
    rowsWritten(done % 4096);
}

// Moves a finished file over its place in one step (an existing file is replaced as a whole).
void putInPlace(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdWString()), std::filesystem::path(to.toStdWString()),
                            error);
    if (error)
        throw Error(QStringLiteral("无法把转换结果放到 %1：%2").arg(nativePath(to), QString::fromLocal8Bit(error.message())));
}

// An SQLite database that is to be replaced must have nothing left in a journal beside it: a new file
// under an old journal would be "repaired" with the old pages the next time it opens.
void settleSqliteFile(const QString &path)
{
    {
        Sqlite db(path, SQLITE_OPEN_READWRITE);
        sqlite3_exec(db.handle(), "PRAGMA wal_checkpoint(TRUNCATE); SELECT count(*) FROM sqlite_master;", nullptr,
                     nullptr, nullptr);
    }
    for (const char *suffix : {"-wal", "-journal"}) {
        QFileInfo journal(path + QLatin1String(suffix));
        if (journal.exists() && journal.size() > 0)
            throw Error(QStringLiteral("SQLite 数据库 %1 正在被其他程序使用（有未写完的日志 %2），请先关闭服务端再转换")
                            .arg(nativePath(path), journal.fileName()));
    }
}

int paradoxCodePageOf(const QString &folder, const std::array<QString, 3> &names)
{
    // Keep what the folder has: the target tables' own header first, then any other table there.
    QStringList candidates;
    for (const QString &name : names) {
        const QString path = findPathIgnoringCase(folder, name);
        if (!path.isEmpty())
            candidates.append(path);
    }
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files)) {
        if (file.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
            candidates.append(file.absoluteFilePath());
    }
    for (const QString &path : candidates) {
        try {
            const ParadoxTableStore store(path);
            if (store.headerCodePage() > 0)
                return store.headerCodePage();
        } catch (const Error &) {
            // not a Paradox table (an SQLite file named *.db): look on
        }
    }
    return 936;
}

QString targetPathOf(const ConversionRequest &request, int table)
{
    const QString name = request.targetMode == 0 ? request.targetNames[table] : request.sqliteFileName;
    const QString existing = findPathIgnoringCase(request.targetFolder, name);
    return existing.isEmpty() ? QDir(request.targetFolder).filePath(name) : existing;
}

} // namespace

QString storageModeName(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("BDE数据库");
    case 1:
        return QStringLiteral("Access数据库");
    case 2:
        return QStringLiteral("SQLite数据库");
    default:
        return QString();
    }
}

ConversionSource conversionSourceOf(int mode, const QString &dbFolder, const QString &databasePath,
                                    const AppSettings &settings)
{
    ConversionSource source;
    source.connectionMode = mode;
    source.dbFolder = dbFolder;
    source.databasePath = mode == 0 ? QString() : databasePath;
    source.tableNames = {settings.itemTable, settings.monsterTable, settings.magicTable};
    const TableDescriptor descriptor(settings.itemTable, settings.monsterTable, settings.magicTable);
    source.paradoxFiles = {descriptor.paradox().stdItems, descriptor.paradox().monster, descriptor.paradox().magic};
    TableDescriptor sql(settings.itemTable, settings.monsterTable, settings.magicTable);
    if (mode == 2)
        sql.setSQLite(settings.itemTable, settings.monsterTable, settings.magicTable);
    for (int i = 0; i < 3; ++i)
        source.orderBy[i] = orderClauseOf(sql.sql().forTable(i));
    source.engineType = settings.engineType;
    return source;
}

ConversionRequest defaultConversion(const ConversionSource &source, int targetMode, const AppSettings &settings,
                                    const QString &versionDir)
{
    ConversionRequest request;
    request.source = source;
    request.targetMode = targetMode;
    request.targetFolder = source.dbFolder;
    request.versionDir = versionDir;
    const QString named = fileNamePart(ConfigIni::load(versionDir).text(QStringLiteral("SqliteDBName")).trimmed());
    request.sqliteFileName = named.isEmpty() ? settings.sqliteDbName : named;
    if (targetMode == 0) {
        if (settings.engineType == static_cast<int>(EngineType::Blue))
            request.targetNames = {settings.itemTable + QStringLiteral(".DB"), settings.monsterTable + QStringLiteral(".DB"),
                                   settings.magicTable + QStringLiteral(".DB")};
        else
            request.targetNames = source.paradoxFiles;
    } else {
        request.targetNames = {settings.itemTable, settings.monsterTable, settings.magicTable};
    }
    request.backupFirst = settings.backupBeforeConvert;
    request.backup.connectionMode = source.connectionMode;
    request.backup.dbFolder = source.dbFolder;
    request.backup.paradoxTables = {settings.itemTable, settings.monsterTable, settings.magicTable};
    request.backup.accessDbName = settings.accessDbName;
    request.backup.sqliteDbName = settings.sqliteDbName;
    if (source.connectionMode != 0 && !source.databasePath.isEmpty()) {
        const QString name = QFileInfo(source.databasePath).fileName();
        (source.connectionMode == 1 ? request.backup.accessDbName : request.backup.sqliteDbName) = name;
    }
    return request;
}

QString accessTargetRefusal()
{
#ifdef Q_OS_WIN
    return QStringLiteral("本程序还不能建立 Access 数据表：只能转换为 BDE 或 SQLite 数据库");
#else
    return QStringLiteral("本机没有可以建立数据表的 Access 驱动（MDB Tools 只能读取 Access 数据库）");
#endif
}

QStringList existingTargets(const ConversionRequest &request)
{
    QStringList found;
    for (int table = 0; table < 3; ++table) {
        if (!request.selected[table])
            continue;
        const QString path = targetPathOf(request, table);
        if (QFileInfo::exists(path) && !found.contains(path))
            found.append(path);
    }
    return found;
}

QStringList serverConfigLines(const ConversionRequest &request)
{
    const ConfigIni ini = ConfigIni::load(request.versionDir);
    QStringList lines;
    if (ini.integer(QStringLiteral("UseAccessDB"), 0) == 1)
        lines.append(QStringLiteral("UseAccessDB=0"));
    if (request.targetMode != 2) {
        lines.append(QStringLiteral("UseSqliteDB=0"));
        return lines;
    }
    lines.append(QStringLiteral("UseSqliteDB=1"));
    const QString target = QFileInfo(QDir(request.targetFolder).filePath(request.sqliteFileName)).absoluteFilePath();
    const QString targetFolder = QFileInfo(request.targetFolder).absoluteFilePath();
    const QString gameDirectory = ini.text(QStringLiteral("GameDirectory"));
    // The server reads its own paths (a Windows path on the server's machine): keep the folder part of
    // what Config.ini names where it leads to the target's folder, and change only the file name.
    QString written = ini.text(QStringLiteral("SqliteDBName")).trimmed();
    if (!written.isEmpty()) {
        const QString name = fileNamePart(written);
        const QString folderPart = written.left(written.size() - name.size());
        const QString resolved = folderPart.isEmpty() ? QFileInfo(request.versionDir).absoluteFilePath()
                                                      : resolveServerPath(request.versionDir, folderPart, gameDirectory);
        if (!resolved.isEmpty() && QFileInfo(resolved).absoluteFilePath() == targetFolder) {
            lines.append(QStringLiteral("SqliteDBName=") + folderPart + request.sqliteFileName);
            return lines;
        }
    }
    const QString dbFolder = findPathIgnoringCase(request.versionDir, QStringLiteral("Mud2/DB"));
    if (!gameDirectory.trimmed().isEmpty() && !dbFolder.isEmpty() && QFileInfo(dbFolder).absoluteFilePath() == targetFolder) {
        QString prefix = gameDirectory.trimmed();
        if (!prefix.endsWith(u'\\') && !prefix.endsWith(u'/'))
            prefix += u'\\';
        lines.append(QStringLiteral("SqliteDBName=") + prefix + QStringLiteral("Mud2\\DB\\") + request.sqliteFileName);
        return lines;
    }
    lines.append(QStringLiteral("SqliteDBName=") + nativePath(target));
    return lines;
}

ConversionResult convertDatabase(const ConversionRequest &request, const ConversionProgress &progress,
                                 CancelToken *cancel)
{
    const auto checkCancel = [cancel] {
        if (cancel)
            cancel->throwIfCancelled();
    };
    const int sourceMode = request.source.connectionMode;
    const int targetMode = request.targetMode;
    // ---- Refusals: nothing is read or written yet ----
    if (targetMode == 1)
        throw Error(accessTargetRefusal());
    if (targetMode != 0 && targetMode != 2)
        throw Error(QStringLiteral("未知的目标数据库类型：%1").arg(targetMode));
    if (targetMode == sourceMode)
        throw Error(QStringLiteral("目标与当前数据库同为%1，无需转换").arg(storageModeName(targetMode)));
    QList<int> tables;
    for (int table = 0; table < 3; ++table) {
        if (request.selected[table])
            tables.append(table);
    }
    if (tables.isEmpty())
        throw Error(QStringLiteral("请至少选择一个要转换的数据表"));
    if (request.targetFolder.isEmpty() || !QFileInfo(request.targetFolder).isDir())
        throw Error(QStringLiteral("目标文件夹 %1 不存在").arg(nativePath(request.targetFolder)));
    if (targetMode == 2 && request.sqliteFileName.trimmed().isEmpty())
        throw Error(QStringLiteral("请填写目标 SQLite 数据库的文件名"));
    for (int table : tables) {
        if (request.targetNames[table].trimmed().isEmpty())
            throw Error(QStringLiteral("请填写%1的目标名称").arg(Database::tableCaption(table)));
        if (targetMode == 0 && (request.targetNames[table].contains(u'/') || request.targetNames[table].contains(u'\\')))
            throw Error(QStringLiteral("目标名称“%1”不能含有路径").arg(request.targetNames[table]));
    }
    const QStringList existing = existingTargets(request);
    if (!existing.isEmpty() && !request.replace) {
        QStringList shown;
        for (const QString &path : existing)
            shown.append(nativePath(path));
        throw Error(QStringLiteral("目标已存在：%1。未改动任何文件；确认要替换时请选择替换（命令行：--replace）")
                        .arg(shown.join(QStringLiteral("、"))));
    }

    // ---- Reading the source ----
    std::shared_ptr<SqliteConnection> sqliteSource;
    if (sourceMode == 2)
        sqliteSource = std::make_shared<SqliteConnection>(request.source.databasePath);
    QList<SourceTable> sources;
    std::array<qint64, 3> counts{};
    std::array<std::unique_ptr<TableStore>, 3> stores;
    qint64 total = 0;
    for (int table : tables) {
        stores[table] = openSourceStore(request.source, table, sqliteSource);
        counts[table] = qMax<qint64>(0, stores[table]->rowCountHint());
        total += counts[table];
    }
    // Each row goes through four steps: read, check, write, verify.
    const ProgressSteps steps(progress, qMax<qint64>(1, total) * 4);
    qint64 done = 0;
    for (int table : tables) {
        SourceTable source;
        source.name = stores[table]->tableName();
        source.fields = stores[table]->fields();
        if (counts[table] > 0)
            source.rows.reserve(counts[table]);
        stores[table]->loadAll([&](qint64, RowValues &&values) {
            source.rows.append(std::move(values));
            if (++done % 1024 == 0) {
                checkCancel();
                steps.report(kStepRead, done);
            }
        });
        checkCancel();
        sources.append(std::move(source));
    }
    sqliteSource.reset();
    total = 0;
    for (const SourceTable &source : sources)
        total += source.rows.size();
    const ProgressSteps work(progress, qMax<qint64>(1, total) * 4);
    done = total;
    work.report(kStepRead, done);

    // ---- Planning and checking every value ----
    ConversionResult result;
    QList<TargetTable> targets;
    const int family = request.source.engineType == static_cast<int>(EngineType::Gee) ? 1
                       : request.source.engineType == static_cast<int>(EngineType::Blue) ? 2 : 0;
    for (int t = 0; t < tables.size(); ++t) {
        const int table = tables[t];
        const SourceTable &source = sources[t];
        TargetTable target;
        target.table = table;
        target.name = request.targetNames[table].trimmed();
        QList<LayoutColumn> layout;
        try {
            layout = referenceLayout(referenceLayoutName(family, table));
        } catch (const Error &) {
            // no reference layout: the type map alone decides
        }
        for (int i = 0; i < source.fields.size(); ++i) {
            if (!isDataField(source.fields[i], sourceMode))
                continue;
            PlannedField planned = targetMode == 0 ? paradoxFieldFor(source.fields[i], source, i, layout, source.name)
                                                   : sqliteFieldFor(source.fields[i], source, i, source.name, result.notes);
            target.fields.append(planned);
            target.targetFields.append(planned.target);
        }
        if (target.fields.isEmpty())
            throw Error(QStringLiteral("%1 没有可以转换的字段").arg(source.name));
        target.rows.reserve(source.rows.size());
        for (qint64 row = 0; row < source.rows.size(); ++row) {
            const RowValues &values = source.rows[row];
            RowValues converted(target.fields.size());
            for (int f = 0; f < target.fields.size(); ++f) {
                const PlannedField &field = target.fields[f];
                const QVariant &value = values.value(field.sourceIndex);
                if (isNull(value))
                    continue;
                converted[f] = convertValue(value, field, targetMode, request.cutTexts,
                                            QStringLiteral("%1 %2").arg(source.name, rowLabel(source, row, sourceMode)),
                                            target, row, f);
            }
            target.rows.append(std::move(converted));
            if (++done % 1024 == 0) {
                checkCancel();
                work.report(kStepCheck, done);
            }
        }
        QList<TextCut> cuts;
        for (auto cut = target.cuts.cbegin(); cut != target.cuts.cend(); ++cut) {
            for (auto field = cut.value().cbegin(); field != cut.value().cend(); ++field)
                cuts.append({source.name, cut.key() + 1, target.fields[field.key()].target.name,
                             textOf(source.rows[cut.key()].value(target.fields[field.key()].sourceIndex)),
                             field.value()});
        }
        std::stable_sort(cuts.begin(), cuts.end(), [&](const TextCut &a, const TextCut &b) {
            return a.row != b.row ? a.row < b.row
                                  : indexOfField(target.targetFields, a.field) < indexOfField(target.targetFields, b.field);
        });
        result.cuts.append(cuts);
        if (target.emptyTexts > 0)
            result.notes.append(QStringLiteral("%1：Paradox 数据表不区分空文字和空值，%2 个空文字保存为空值")
                                    .arg(source.name)
                                    .arg(target.emptyTexts));
        targets.append(std::move(target));
    }
    work.report(kStepCheck, done);

    // ---- Backups: the source when the setting asks, a target that is replaced always ----
    // From here files are written: a cancel no longer counts, the conversion goes to its end.
    if (cancel)
        cancel->beginWriting();
    if (targetMode == 2 && !existing.isEmpty())
        settleSqliteFile(existing.first());
    if (request.backupFirst) {
        const BackupResult saved = makeBackup(BackupKind::Convert, request.backup);
        if (!saved.ok())
            throw Error(QStringLiteral("备份失败，未转换：%1").arg(saved.failures().join(QStringLiteral("；"))));
        result.backupFolder = saved.folder;
    }
    if (!existing.isEmpty()) {
        BackupSource replaced;
        replaced.connectionMode = targetMode;
        replaced.dbFolder = request.targetFolder;
        for (int table : tables) {
            if (targetMode == 0)
                replaced.paradoxTables.append(QFileInfo(request.targetNames[table]).completeBaseName());
        }
        replaced.sqliteDbName = QFileInfo(existing.first()).fileName();
        const BackupResult saved = makeBackup(BackupKind::Convert, replaced);
        if (!saved.ok())
            throw Error(QStringLiteral("备份原有的目标失败，未转换：%1").arg(saved.failures().join(QStringLiteral("；"))));
        result.replacedBackupFolder = saved.folder;
    }

    // ---- Writing into a hidden folder beside the target ----
    QTemporaryDir work_dir(QDir(request.targetFolder).filePath(QStringLiteral(".vellora-convert-XXXXXX")));
    if (!work_dir.isValid())
        throw Error(QStringLiteral("无法在目标文件夹 %1 里建立临时文件夹：%2")
                        .arg(nativePath(request.targetFolder), work_dir.errorString()));
    const auto written = [&](qint64 rows) {
        done += rows;
        work.report(kStepWrite, done);
    };
    std::array<QString, 3> workPaths;
    const QString workSqlite = work_dir.filePath(request.sqliteFileName.trimmed());
    if (targetMode == 0) {
        const int codePage = paradoxCodePageOf(request.targetFolder, request.targetNames);
        for (const TargetTable &target : targets) {
            workPaths[target.table] = work_dir.filePath(target.name);
            writeTargetTable(target, targetMode, workPaths[target.table], codePage, nullptr, written);
        }
    } else {
        // An existing database keeps its other tables: the work copy starts from it.
        if (!existing.isEmpty()) {
            Sqlite from(existing.first(), SQLITE_OPEN_READONLY);
            Sqlite to(workSqlite);
            sqlite3_backup *copy = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
            const int rc = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
            sqlite3_backup_finish(copy);
            if (rc != SQLITE_DONE)
                throw Error(QStringLiteral("无法复制 SQLite 数据库 %1：%2")
                                .arg(nativePath(existing.first()), QString::fromUtf8(sqlite3_errmsg(to.handle()))));
        }
        {
            Sqlite db(workSqlite);
            // The work copy is nobody else's until it is complete, synced and moved into place.
            db.exec(QStringLiteral("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; BEGIN"));
            for (const TargetTable &target : targets)
                writeTargetTable(target, targetMode, workSqlite, 0, db.handle(), written);
            db.exec(QStringLiteral("COMMIT"));
        }
        syncFile(workSqlite);
    }

    // ---- Verifying with our own readers ----
    QStringList differences;
    for (int t = 0; t < targets.size(); ++t) {
        const TargetTable &target = targets[t];
        const SourceTable &source = sources[t];
        std::unique_ptr<TableStore> back;
        if (targetMode == 0)
            back = std::make_unique<ParadoxTableStore>(workPaths[target.table]);
        else
            back = std::make_unique<SqliteTableStore>(workSqlite, target.name);
        FieldList backFields;
        for (const FieldDef &field : back->fields()) {
            if (!field.isRowKey)
                backFields.append(field);
        }
        const int keyColumns = back->fields().size() - backFields.size();
        bool sameFields = backFields.size() == target.targetFields.size();
        for (int f = 0; sameFields && f < backFields.size(); ++f)
            sameFields = backFields[f].name == target.targetFields[f].name &&
                         backFields[f].declaredType.compare(target.targetFields[f].declaredType, Qt::CaseInsensitive) == 0;
        if (!sameFields) {
            differences.append(QStringLiteral("%1：读回的字段与应写入的字段不同").arg(target.name));
            continue;
        }
        qint64 row = 0;
        back->loadAll([&](qint64, RowValues &&values) {
            if (row < source.rows.size()) {
                const auto cutsOfRow = target.cuts.constFind(row);
                for (int f = 0; f < target.fields.size(); ++f) {
                    const PlannedField &field = target.fields[f];
                    const QString *cut = nullptr;
                    if (cutsOfRow != target.cuts.cend()) {
                        const auto found = cutsOfRow->constFind(f);
                        if (found != cutsOfRow->cend())
                            cut = &found.value();
                    }
                    const QVariant &expected = source.rows[row].value(field.sourceIndex);
                    const QVariant &got = values.value(f + keyColumns);
                    if (sameValue(expected, got, field, targetMode, cut)) {
                        ++result.verifiedValues;
                    } else if (differences.size() < kDifferencesShown) {
                        differences.append(QStringLiteral("%1 %2 字段 %3：源为“%4”，读回“%5”")
                                               .arg(target.name, rowLabel(source, row, sourceMode), field.target.name,
                                                    isNull(expected) ? QStringLiteral("空") : expected.toString(),
                                                    isNull(got) ? QStringLiteral("空") : got.toString()));
                    } else {
                        differences.append(QString()); // counted, not shown
                    }
                }
            }
            ++row;
            if (++done % 1024 == 0)
                work.report(kStepVerify, done);
        });
        if (row != source.rows.size())
            differences.append(QStringLiteral("%1：源有 %2 行，读回 %3 行").arg(target.name).arg(source.rows.size()).arg(row));
        result.tables.append(
            {target.table, targetMode == 0 ? QFileInfo(target.name).completeBaseName() : target.name, row});
    }
    work.report(kStepVerify, done);
    if (!differences.isEmpty()) {
        QStringList shown;
        for (const QString &line : differences) {
            if (!line.isEmpty() && shown.size() < kDifferencesShown)
                shown.append(line);
        }
        throw Error(QStringLiteral("校验失败：读回的目标与源有 %1 处不同，目标未放到位。前几处：\n%2")
                        .arg(differences.size())
                        .arg(shown.join(u'\n')));
    }

    // ---- Into place ----
    if (targetMode == 0) {
        for (const TargetTable &target : targets) {
            const QString finalPath = targetPathOf(request, target.table);
            putInPlace(workPaths[target.table], finalPath);
            result.paths.append(nativePath(QFileInfo(finalPath).absoluteFilePath()));
            // An index or memo file of the replaced table would no longer fit the new one; both are in the backup.
            for (const QString &extension : {QStringLiteral("PX"), QStringLiteral("MB")}) {
                const QString sibling = findPathIgnoringCase(
                    request.targetFolder, QFileInfo(finalPath).completeBaseName() + u'.' + extension);
                if (!sibling.isEmpty() && QFile::remove(sibling))
                    result.notes.append(QStringLiteral("已移走原有的 %1（已备份）").arg(QFileInfo(sibling).fileName()));
            }
        }
    } else {
        const QString finalPath = existing.isEmpty() ? QDir(request.targetFolder).filePath(request.sqliteFileName.trimmed())
                                                     : existing.first();
        putInPlace(workSqlite, finalPath);
        result.paths.append(nativePath(QFileInfo(finalPath).absoluteFilePath()));
    }
    syncFolder(request.targetFolder);
    result.configLines = serverConfigLines(request);
    // The target database's history lists the conversion; its way back is the backup, not an undo.
    const auto journal = std::make_shared<ChangeJournal>(journalFolderOf(request.targetFolder));
    const QString summary =
        QStringLiteral("数据库转换：由%1转为%2").arg(storageModeName(sourceMode), storageModeName(targetMode));
    for (const ConvertedTable &table : std::as_const(result.tables))
        journal->recordField(table.table, table.name, summary);
    return result;
}

} // namespace vellora
