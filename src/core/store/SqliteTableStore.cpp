// One table of an SQLite database as a TableStore: rows keyed by rowid, changes applied in one transaction.
#include "store/SqliteTableStore.h"

#include "common/Error.h"
#include "store/CommitHook.h"
#include "text/WriteLock.h"
#include "values/PackedRowsVisit.h"

#include <algorithm>
#include <map>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <sqlite3.h>
#include <unordered_map>

namespace vellora {

namespace {

// True for a null value: an invalid QVariant, or a type whose value can be null (QVariant::isNull).
// The common types skip isNull, which asks the type's interface.
bool isNullCell(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QString:
        return false;
    default:
        return value.isNull();
    }
}

// A prepared statement that finalizes itself.
class Statement
{
public:
    Statement(const SqliteConnection &connection, const QString &sql, const QString &context)
        : m_connection(connection)
    {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(connection.handle(), text.constData(), int(text.size()),
                                          &m_statement, nullptr);
        if (rc != SQLITE_OK)
            throw Error(connection.errorText(rc, context));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_statement; }

    // Steps a statement that returns no rows, then makes it ready for the next bindings. Every use
    // binds each of its parameters anew, so the old bindings need no clearing.
    void run(const QString &context) const
    {
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE)
            throw Error(m_connection.errorText(rc, context));
    }

    void bind(int index, const QVariant &value) const
    {
        // The types a table's values come in first, without QVariant's conversions.
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(m_statement, index);
            return;
        case QMetaType::LongLong:
            sqlite3_bind_int64(m_statement, index, *static_cast<const qlonglong *>(value.constData()));
            return;
        case QMetaType::Int:
            sqlite3_bind_int64(m_statement, index, *static_cast<const int *>(value.constData()));
            return;
        case QMetaType::Double:
            sqlite3_bind_double(m_statement, index, *static_cast<const double *>(value.constData()));
            return;
        case QMetaType::Bool:
            sqlite3_bind_int64(m_statement, index, *static_cast<const bool *>(value.constData()) ? 1 : 0);
            return;
        case QMetaType::QString:
            bindText(index, *static_cast<const QString *>(value.constData()));
            return;
        default:
            break;
        }
        if (value.isNull()) {
            sqlite3_bind_null(m_statement, index);
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            sqlite3_bind_int64(m_statement, index, value.toLongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(m_statement, index, value.toDouble());
            return;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            if (bytes.isEmpty()) { // a null pointer would bind NULL, not an empty blob
                sqlite3_bind_zeroblob(m_statement, index, 0);
                return;
            }
            sqlite3_bind_blob64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT);
            return;
        }
        default:
            break;
        }
        // Dates as SQLite's own date functions write them; everything else as its text.
        QString text;
        if (value.typeId() == QMetaType::QDate)
            text = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else if (value.typeId() == QMetaType::QTime)
            text = value.toTime().toString(QStringLiteral("HH:mm:ss"));
        else if (value.typeId() == QMetaType::QDateTime)
            text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else
            text = value.toString();
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    void bindText(int index, const QString &text) const
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    // Binds row `row` of a dataset column as bind() binds its value, without making the QVariant.
    void bindCell(int index, const DatasetColumn &column, int row) const
    {
        struct Binder
        {
            const Statement &statement;
            int index;
            void null() const { sqlite3_bind_null(statement.m_statement, index); }
            void integer(qint64 value) const { sqlite3_bind_int64(statement.m_statement, index, value); }
            void number(double value) const { sqlite3_bind_double(statement.m_statement, index, value); }
            void text(const QString &value) const { statement.bindText(index, value); }
            void variant(const QVariant &value) const { statement.bind(index, value); }
        };
        column.visit(row, Binder{*this, index});
    }

private:
    const SqliteConnection &m_connection;
    sqlite3_stmt *m_statement = nullptr;
};

// Puts a column's value into `cell`. setValue reuses the cell when the previous row left a value of
// the same type there, which spares a QVariant's construction per cell on a long read.
void readColumn(sqlite3_stmt *statement, int column, QVariant &cell)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        cell.setValue(qlonglong(sqlite3_column_int64(statement, column)));
        break;
    case SQLITE_FLOAT:
        cell.setValue(sqlite3_column_double(statement, column));
        break;
    case SQLITE_TEXT:
        cell.setValue(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
        break;
    case SQLITE_BLOB:
        cell.setValue(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                 sqlite3_column_bytes(statement, column)));
        break;
    default:
        cell.clear();
        break;
    }
}

// Compares a row read back by its rowid (the matched columns, in order) with the row's packed loaded
// values. Only values that are plainly the same (same storage class, same value) count as a match;
// anything else leaves the decision to the UPDATE or DELETE that matches every loaded value in SQL.
class ReadBackMatch final : public PackedValueVisitor
{
public:
    explicit ReadBackMatch(const QList<int> &matchedFields) : m_matchedFields(matchedFields) {}

    void start(sqlite3_stmt *row)
    {
        m_row = row;
        m_field = 0;
        m_column = 0;
        m_same = true;
    }
    bool same() const { return m_same && m_column == m_matchedFields.size(); }

    void null() override
    {
        if (next())
            m_same = sqlite3_column_type(m_row, m_column - 1) == SQLITE_NULL;
    }
    void boolean(bool value) override
    {
        if (next()) {
            const int column = m_column - 1;
            m_same = sqlite3_column_type(m_row, column) == SQLITE_INTEGER &&
                     (sqlite3_column_int64(m_row, column) != 0) == value;
        }
    }
    void integer(qint64 value) override
    {
        if (next()) {
            const int column = m_column - 1;
            m_same = sqlite3_column_type(m_row, column) == SQLITE_INTEGER &&
                     sqlite3_column_int64(m_row, column) == value;
        }
    }
    void number(double value) override
    {
        if (next()) {
            const int column = m_column - 1;
            m_same = sqlite3_column_type(m_row, column) == SQLITE_FLOAT &&
                     sqlite3_column_double(m_row, column) == value;
        }
    }
    void text(QStringView value) override
    {
        if (next()) {
            const int column = m_column - 1;
            m_same = sqlite3_column_type(m_row, column) == SQLITE_TEXT &&
                     QAnyStringView::equal(
                         QUtf8StringView(reinterpret_cast<const char *>(sqlite3_column_text(m_row, column)),
                                         sqlite3_column_bytes(m_row, column)),
                         value);
        }
    }
    void other(const QVariant &) override
    {
        if (next())
            m_same = false;
    }

private:
    // True when the value now visited is a matched column (then m_column is one past it).
    bool next()
    {
        const int field = m_field++;
        if (!m_same || m_column >= m_matchedFields.size() || m_matchedFields[m_column] != field)
            return false;
        ++m_column;
        return true;
    }

    const QList<int> &m_matchedFields;
    sqlite3_stmt *m_row = nullptr;
    int m_field = 0;
    int m_column = 0;
    bool m_same = true;
};

} // namespace

SqliteTableStore::SqliteTableStore(std::shared_ptr<SqliteConnection> connection, const QString &tableName,
                                   const QString &orderBy)
    : m_connection(std::move(connection)), m_tableName(tableName), m_orderBy(orderBy.trimmed())
{
    if (!m_connection)
        throw Error(QStringLiteral("没有打开的 SQLite 数据库"));
    readSchema();
}

SqliteTableStore::SqliteTableStore(const QString &databasePath, const QString &tableName,
                                   const QString &orderBy)
    : SqliteTableStore(std::make_shared<SqliteConnection>(databasePath), tableName, orderBy)
{}

QString SqliteTableStore::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

FieldDef SqliteTableStore::fieldForColumn(const QString &name, const QString &declaredType)
{
    FieldDef field;
    field.name = name;
    field.declaredType = declaredType;
    const QString type = declaredType.toUpper();
    // The rules SQLite itself uses to give a column its affinity, in its order.
    if (type.contains(QLatin1String("INT"))) {
        field.type = FieldType::Int64;
    } else if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
               type.contains(QLatin1String("TEXT"))) {
        field.type = FieldType::String;
        static const QRegularExpression length(QStringLiteral("\\(\\s*(\\d+)"));
        const QRegularExpressionMatch match = length.match(type);
        if (match.hasMatch())
            field.size = match.captured(1).toInt();
    } else if (type.contains(QLatin1String("BLOB"))) {
        field.type = FieldType::Blob;
    } else if (type.trimmed().isEmpty()) {
        field.type = FieldType::Unknown; // no declared type: a column that holds whatever it is given
    } else if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
               type.contains(QLatin1String("DOUB"))) {
        field.type = FieldType::Float;
    } else if (type.contains(QLatin1String("BOOL"))) {
        field.type = FieldType::Bool;
    } else if (type.contains(QLatin1String("DATETIME")) || type.contains(QLatin1String("TIMESTAMP"))) {
        field.type = FieldType::DateTime;
    } else if (type.contains(QLatin1String("DATE"))) {
        field.type = FieldType::Date;
    } else if (type.contains(QLatin1String("TIME"))) {
        field.type = FieldType::Time;
    } else {
        field.type = FieldType::Float; // NUMERIC, DECIMAL(10,2) and the like
    }
    return field;
}

void SqliteTableStore::readSchema()
{
    const QString context = QStringLiteral("读取 SQLite 表“%1”的结构失败").arg(m_tableName);
    Statement info(*m_connection, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(m_tableName)),
                   context);
    FieldList columns;
    QList<int> primaryKeyColumns;
    std::vector<bool> hasDefault{false}; // the row id first
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 1)));
        const QString type =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 2)));
        if (sqlite3_column_int(info.get(), 5) > 0)
            primaryKeyColumns.append(int(columns.size()));
        columns.append(fieldForColumn(name, type));
        hasDefault.push_back(sqlite3_column_type(info.get(), 4) != SQLITE_NULL);
    }
    if (rc != SQLITE_DONE)
        throw Error(m_connection->errorText(rc, context));
    if (columns.isEmpty())
        throw Error(QStringLiteral("SQLite 数据库“%1”中没有表“%2”").arg(m_connection->path(), m_tableName));

    // A lone INTEGER PRIMARY KEY column is the rowid under another name.
    if (primaryKeyColumns.size() == 1) {
        FieldDef &key = columns[primaryKeyColumns.front()];
        key.isKeyAlias =
            key.declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    }

    for (const char *candidate : {"rowid", "oid", "_rowid_"}) {
        const QString name = QString::fromLatin1(candidate);
        if (indexOfField(columns, name) < 0) {
            m_rowIdName = name;
            break;
        }
    }
    if (m_rowIdName.isEmpty())
        throw Error(
            QStringLiteral("SQLite 表“%1”的列名占用了 rowid、oid 和 _rowid_，无法识别行").arg(m_tableName));

    FieldDef rowId;
    rowId.name = QStringLiteral("rowid");
    rowId.type = FieldType::Int64;
    rowId.declaredType = QStringLiteral("INTEGER");
    rowId.isRowKey = true;
    m_fields = FieldList{rowId} + columns;
    m_hasDefault = std::move(hasDefault);

    for (int field = 1; field < m_fields.size(); ++field) {
        if (m_fields[field].isKeyAlias)
            continue; // the rowid itself, which every match compares already
        m_matchedFields.append(field);
        if (m_fields[field].type == FieldType::Bool)
            m_logicalFields.append(field);
    }

    // Preparing the SELECT now reports a table without rowid, or a bad order clause, at open.
    Statement check(*m_connection, selectSql(), QStringLiteral("无法读取 SQLite 表“%1”").arg(m_tableName));
}

QString SqliteTableStore::selectSql() const
{
    QStringList columns{m_rowIdName};
    for (int i = 1; i < m_fields.size(); ++i)
        columns.append(quoteIdentifier(m_fields[i].name));
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(m_tableName));
    if (!m_orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_orderBy;
    return sql;
}

bool SqliteTableStore::canWrite() const
{
    return !m_connection->isReadOnly();
}

QString SqliteTableStore::readOnlyReason() const
{
    return canWrite() ? QString() : QStringLiteral("SQLite 数据库“%1”是只读文件").arg(m_connection->path());
}

qint64 SqliteTableStore::rowCountHint()
{
    // Counting walks the table's smallest b-tree: a few percent of reading the rows.
    const QString context = QStringLiteral("读取 SQLite 表“%1”失败").arg(m_tableName);
    Statement count(*m_connection,
                    QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(m_tableName)), context);
    return sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : -1;
}

void SqliteTableStore::loadAll(const std::function<void(qint64, RowValues &&)> &sink,
                               const ProgressCallback &progress)
{
    const QString context = QStringLiteral("读取 SQLite 表“%1”失败").arg(m_tableName);
    qint64 total = 0;
    if (progress) {
        total = std::max<qint64>(rowCountHint(), 0);
        progress(0, total);
    }

    Statement select(*m_connection, selectSql(), context);
    sqlite3_stmt *statement = select.get();
    const int columnCount = int(m_fields.size());
    RowValues row(columnCount);
    qint64 done = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (row.size() != columnCount) // the sink took the previous row's vector
            row = RowValues(columnCount);
        const qint64 key = sqlite3_column_int64(statement, 0);
        QVariant *cells = row.data();
        cells[0].setValue(qlonglong(key));
        for (int column = 1; column < columnCount; ++column)
            readColumn(statement, column, cells[column]);
        sink(key, std::move(row));
        if (progress && (++done & 0x3ff) == 0)
            progress(done, total);
    }
    if (rc != SQLITE_DONE)
        throw Error(m_connection->errorText(rc, context));
    if (progress)
        progress(done, total);
}

void SqliteTableStore::setLockWait(LockWait wait)
{
    m_connection->setLockWait(wait);
}

// How the WHERE clause of an UPDATE or DELETE recognises a row by its loaded values: every column but
// the rowid (and its alias) IS the loaded value, IS so that a null matches a null. A logical field is
// the exception: SQLite keeps any number there and the dataset knows it only as true (non-zero) or
// false, so a value read as true or false is compared as a truth value. The pattern holds one letter
// per logical field, 'b' where its loaded value is true or false and 'v' where it is anything else.
QByteArray SqliteTableStore::matchPattern(const RowValues &original) const
{
    QByteArray pattern;
    for (int field : m_logicalFields)
        pattern.append(original[field].typeId() == QMetaType::Bool ? 'b' : 'v');
    return pattern;
}

QString SqliteTableStore::matchClause(const QByteArray &pattern) const
{
    QString clause = m_rowIdName + QStringLiteral(" = ?");
    int logical = 0;
    for (int field = 1; field < m_fields.size(); ++field) {
        if (m_fields[field].isKeyAlias)
            continue;
        const QString column = quoteIdentifier(m_fields[field].name);
        const bool truth = m_fields[field].type == FieldType::Bool && pattern.at(logical++) == 'b';
        clause += truth ? QStringLiteral(" AND (%1 <> 0) IS ?").arg(column)
                        : QStringLiteral(" AND %1 IS ?").arg(column);
    }
    return clause;
}

QHash<qint64, qint64> SqliteTableStore::applyChanges(const ChangeSet &changes)
{
    QHash<qint64, qint64> newKeys;
    if (changes.isEmpty())
        return newKeys;
    newKeys.reserve(changes.added.size()); // grown once, not rehashed on the way
    // From the check of the rows to the commit, no other writer of ours writes into this folder.
    const WriteLock lock(QFileInfo(m_connection->path()).absolutePath(),
                         m_connection->lockWait() == LockWait::Brief ? WriteLock::kBriefWaitMs : -1);
    const QString context = QStringLiteral("保存 SQLite 表“%1”失败，修改未写入").arg(m_tableName);
    const QString table = quoteIdentifier(m_tableName);
    auto checkField = [&](int field) {
        if (field <= 0 || field >= m_fields.size())
            throw Error(QStringLiteral("%1：没有第 %2 个字段").arg(context).arg(field));
    };
    // A row is written only where it still holds the values it was loaded with: after another
    // program's VACUUM a rowid may name another row, and another program may have changed the row.
    // A row that is not found stops the whole apply, so that no edit lands elsewhere or is lost.
    const QString changedByOthers =
        QStringLiteral("保存 SQLite 表“%1”失败，修改未写入，仍然保留：rowid 为 %2 的行已被其他程序修改或删除"
                       "（或行号已变）。请放弃修改后刷新，或重新打开数据库，再修改");
    // The loaded values of one row at a time, as packed bytes; unpacked into one buffer only for a row
    // the cheap check below cannot settle.
    QByteArray packed;
    auto packedOf = [&](qint64 key) -> const QByteArray * {
        if (!changes.original.contains(key))
            return nullptr; // a caller without loaded values: the row is found by its key alone
        packed = changes.original.packed(key);
        if (packedRowSize(packed) != m_fields.size())
            throw Error(
                QStringLiteral("%1：rowid 为 %2 的行的原值个数不对").arg(context, QString::number(key)));
        return &packed;
    };
    RowValues loaded;
    auto unpacked = [&](const QByteArray &bytes) -> const RowValues * {
        PackedRows::unpack(bytes, loaded);
        return &loaded;
    };
    // Binds the key and the loaded values from `index` on, in the order of matchClause.
    auto bindMatch = [&](const Statement &statement, int index, qint64 key, const RowValues *original) {
        sqlite3_stmt *handle = statement.get();
        sqlite3_bind_int64(handle, index++, key);
        if (!original)
            return;
        for (int field : m_matchedFields)
            statement.bind(index++, (*original)[field]);
    };
    // The cheap check: the row is read once by its rowid inside this transaction and compared here,
    // and the write then finds the row by its rowid alone. Only values that are plainly the same
    // (same storage class, same value) count as a match; anything else goes to the UPDATE or DELETE
    // that matches every loaded value in SQL, which keeps SQLite's own comparison the final word.
    std::unique_ptr<Statement> readBack;
    ReadBackMatch match(m_matchedFields);
    auto stillLoaded = [&](qint64 key, const QByteArray &original) {
        if (!readBack) {
            QStringList columns;
            for (int field : m_matchedFields)
                columns.append(quoteIdentifier(m_fields[field].name));
            readBack = std::make_unique<Statement>(
                *m_connection,
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                    .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QStringLiteral(", ")),
                         table, m_rowIdName),
                context);
        }
        sqlite3_stmt *handle = readBack->get();
        sqlite3_bind_int64(handle, 1, key);
        bool same = sqlite3_step(handle) == SQLITE_ROW;
        if (same) {
            match.start(handle);
            visitPackedRow(original, match);
            same = match.same();
        }
        sqlite3_reset(handle);
        return same;
    };
    auto requireOneRow = [&](qint64 key) {
        if (sqlite3_changes(m_connection->handle()) != 1)
            throw Error(changedByOthers.arg(m_tableName, QString::number(key)));
    };

    // Rows with the same columns to write (and the same way of matching) share one prepared statement.
    std::unordered_map<QString, std::unique_ptr<Statement>> prepared;
    auto statementFor = [&](const QString &sql) -> const Statement & {
        std::unique_ptr<Statement> &statement = prepared[sql];
        if (!statement)
            statement = std::make_unique<Statement>(*m_connection, sql, context);
        return *statement;
    };
    const QString keyOnly = m_rowIdName + QStringLiteral(" = ?");
    const QByteArray keyOnlyPattern("-"); // no pattern of matchPattern: it has only 'b' and 'v'

    m_connection->exec(QStringLiteral("BEGIN IMMEDIATE"), context);
    try {
        std::map<QByteArray, const Statement *> removals;
        for (qint64 key : changes.deleted) {
            const QByteArray *bytes = packedOf(key);
            const RowValues *original =
                bytes && !stillLoaded(key, *bytes) ? unpacked(*bytes) : nullptr; // checked: by rowid alone
            const QByteArray pattern = original ? matchPattern(*original) : keyOnlyPattern;
            const Statement *&remove = removals[pattern];
            if (!remove)
                remove = &statementFor(QStringLiteral("DELETE FROM %1 WHERE %2")
                                           .arg(table, original ? matchClause(pattern) : keyOnly));
            bindMatch(*remove, 1, key, original);
            remove->run(context);
            requireOneRow(key);
        }

        // Rows in key order: SQLite finds neighbouring rowids on pages it already holds, which makes
        // a large apply markedly faster than the hash's order. One statement per set of fields.
        std::vector<qint64> changedKeys(changes.changed.keyBegin(), changes.changed.keyEnd());
        std::sort(changedKeys.begin(), changedKeys.end());
        std::map<std::pair<QList<int>, QByteArray>, const Statement *> updates;
        std::vector<std::pair<int, const QVariant *>> cells;
        QList<int> fields;
        QList<int> lastFields;
        QByteArray lastPattern;
        const Statement *update = nullptr;
        for (const qint64 key : changedKeys) {
            const QHash<int, QVariant> &values = changes.changed[key];
            if (values.isEmpty())
                continue;
            cells.clear();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                cells.emplace_back(it.key(), &it.value());
            std::sort(cells.begin(), cells.end());
            fields.resize(qsizetype(cells.size()));
            for (size_t i = 0; i < cells.size(); ++i)
                fields[qsizetype(i)] = cells[i].first;
            const QByteArray *bytes = packedOf(key);
            const RowValues *original =
                bytes && !stillLoaded(key, *bytes) ? unpacked(*bytes) : nullptr; // checked: by rowid alone
            const QByteArray pattern = original ? matchPattern(*original) : keyOnlyPattern;
            // Neighbouring rows mostly change the same fields: the statement of the row before.
            if (!update || fields != lastFields || pattern != lastPattern) {
                const Statement *&cached = updates[{fields, pattern}];
                if (!cached) {
                    QStringList assignments;
                    for (int field : fields) {
                        checkField(field);
                        assignments.append(quoteIdentifier(m_fields[field].name) + QStringLiteral(" = ?"));
                    }
                    cached = &statementFor(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                               .arg(table, assignments.join(QStringLiteral(", ")),
                                                    original ? matchClause(pattern) : keyOnly));
                }
                update = cached;
                lastFields = fields;
                lastPattern = pattern;
            }
            int index = 1;
            for (const auto &cell : cells)
                update->bind(index++, *cell.second);
            bindMatch(*update, index, key, original);
            update->run(context);
            requireOneRow(key);
        }

        // A null cell of a column with a default is left out, so that the default applies (NOT NULL
        // DEFAULT 0); elsewhere null is bound, which is the same as leaving it out. Rows with their
        // left-out cells in the same places share one statement, made once: most rows share one.
        // A row put back with its old rowid (restoreKey) takes it where no row holds it now; the first
        // flag of `present` says the rowid is given.
        std::map<std::vector<quint8>, const Statement *> inserts;
        std::vector<quint8> present; // bytes, not bits: set and compared for every row
        std::vector<quint8> lastPresent;
        const Statement *insert = nullptr;
        const bool hasKeyAlias = std::any_of(m_fields.cbegin(), m_fields.cend(),
                                             [](const FieldDef &field) { return field.isKeyAlias; });
        // Rows put back with their old rowids go first, each where no row holds it now, so that no
        // row given a new rowid takes the old rowid of a row still to come; the others follow.
        std::unique_ptr<Statement> keyTaken;
        std::vector<quint8> restoring(size_t(changes.added.size()), 0);
        std::vector<int> order;
        order.reserve(size_t(changes.added.size()));
        for (int i = 0; i < changes.added.size(); ++i) {
            const ChangeSet::AddedRow &added = changes.added[i];
            if (added.restoreKey < 0 || hasKeyAlias)
                continue;
            if (!keyTaken)
                keyTaken = std::make_unique<Statement>(
                    *m_connection, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, m_rowIdName), context);
            sqlite3_bind_int64(keyTaken->get(), 1, added.restoreKey);
            const int rc = sqlite3_step(keyTaken->get());
            sqlite3_reset(keyTaken->get());
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                throw Error(m_connection->errorText(rc, context));
            if (rc == SQLITE_DONE) {
                restoring[size_t(i)] = 1;
                order.push_back(i);
            }
        }
        for (int i = 0; i < changes.added.size(); ++i) {
            if (!restoring[size_t(i)])
                order.push_back(i);
        }
        for (int i : order) {
            const ChangeSet::AddedRow &added = changes.added[i];
            // A row kept by column is bound from its columns, without a list of its values.
            const std::vector<DatasetColumn> *columns = added.columnRow >= 0 ? changes.addedColumns.get() : nullptr;
            const int count = int(std::min<qsizetype>(
                m_fields.size(), columns ? qsizetype(columns->size()) : added.values.size()));
            const auto isNull = [&](int field) {
                return columns ? (*columns)[size_t(field)].isNull(added.columnRow) : isNullCell(added.values[field]);
            };
            present.assign(size_t(std::max(count, 1)), 0);
            for (int field = 1; field < count; ++field)
                present[size_t(field)] = !m_hasDefault[size_t(field)] || !isNull(field) ? 1 : 0;
            present[0] = restoring[size_t(i)];
            // Neighbouring rows mostly leave out the same cells: the statement of the row before.
            if (!insert || present != lastPresent) {
                insert = inserts[present];
                lastPresent = present;
            }
            if (!insert) {
                QStringList names;
                if (present[0])
                    names.append(m_rowIdName);
                for (int field = 1; field < count; ++field) {
                    if (present[size_t(field)])
                        names.append(quoteIdentifier(m_fields[field].name));
                }
                const QString sql =
                    names.isEmpty()
                        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")),
                                   QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
                insert = inserts[present] = &statementFor(sql);
            }
            int index = 1;
            if (present[0])
                sqlite3_bind_int64(insert->get(), index++, added.restoreKey);
            for (int field = 1; field < count; ++field) {
                if (!present[size_t(field)])
                    continue;
                if (columns)
                    insert->bindCell(index++, (*columns)[size_t(field)], added.columnRow);
                else
                    insert->bind(index++, added.values[field]);
            }
            insert->run(context);
            newKeys.insert(added.tempKey, sqlite3_last_insert_rowid(m_connection->handle()));
        }

        BeforeCommit::run();
        m_connection->exec(QStringLiteral("COMMIT"), context);
    } catch (...) {
        // Undo every statement of this transaction; the database stays as it was.
        sqlite3_exec(m_connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return newKeys;
}

} // namespace vellora
