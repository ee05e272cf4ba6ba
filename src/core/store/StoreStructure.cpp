// A table's structure at its store (SQLite or Paradox): reading it, adding, dropping and reordering
// fields, as a change, its undo and its redo make them.
#include "store/StoreStructure.h"

#include "common/Error.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "text/WriteLock.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace vellora {

namespace {

// The field's type comes from the position of its word in newFieldTypeWords, so these cases, those
// of sqliteDeclarationOf and that list must stay in the same order. A text field of length 30
// becomes a String of size 30 declared "A30".
FieldDef paradoxFieldOf(const NewField &field)
{
    FieldDef def;
    def.name = field.name.trimmed();
    const int kind = int(newFieldTypeWords().indexOf(field.typeWord));
    switch (kind) {
    case 0:
        def.type = FieldType::String;
        def.size = field.length;
        def.declaredType = QStringLiteral("A%1").arg(field.length);
        break;
    case 1:
        def.type = FieldType::Float;
        def.declaredType = QStringLiteral("N");
        break;
    case 2:
        def.type = FieldType::Int32;
        def.declaredType = QStringLiteral("I");
        break;
    // Index 3 lands here, and so does a word that is not in the list (-1).
    default:
        def.type = FieldType::Int16;
        def.declaredType = QStringLiteral("S");
        break;
    }
    return def;
}

// The SQLite counterpart of paradoxFieldOf gives only the declared type as SQL text; newFieldDef
// turns it into a FieldDef through SqliteTableStore::fieldForColumn.
QString sqliteDeclarationOf(const NewField &field)
{
    switch (newFieldTypeWords().indexOf(field.typeWord)) {
    case 0:
        return QStringLiteral("TEXT(%1)").arg(field.length);
    case 1:
        return QStringLiteral("REAL");
    case 2:
        return QStringLiteral("INTEGER");
    default:
        return QStringLiteral("SMALLINT");
    }
}

// Writes a Paradox table anew from the rows its file holds now (every edit was written before): its
// fields are `fields`, each taking the value of the old field at `from` (-1: empty).
void rewriteParadoxTable(ParadoxTableStore &store, const FieldList &fields, const QList<int> &from)
{
    // The indexes in `from` count the fields as the file has them now, so the rows must come from
    // a store opened anew and not from `store`, whose field list may be older.
    ParadoxTableStore current(store.filePath());
    // The check covers the fields before the change, so even dropping the memo field itself is
    // refused, and it comes before anything is written.
    if (const QString memo = paradoxMemoField(current.fields()); !memo.isEmpty())
        throw Error(QStringLiteral("%1 有备注字段“%2”，本程序不重写这样的 Paradox 数据表")
                        .arg(store.tableName(), memo));
    QList<RowValues> rows;
    current.loadAll([&](qint64, RowValues &&values) {
        // With stored fields A, B, C, dropping B gives `from` = [0, 2], adding one gives [0, 1, 2,
        // -1], and the order C, A, B gives [2, 0, 1]. A -1 leaves the value as RowValues made it.
        RowValues row(from.size());
        for (int i = 0; i < from.size(); ++i) {
            if (from[i] >= 0)
                row[i] = values.value(from[i]);
        }
        rows.append(std::move(row));
    });
    // The new table goes to the path the rows were read from, so all of them must be in memory by
    // now. The old header's code page is passed on to the new file.
    createParadoxTable(store.filePath(), fields, rows, current.headerCodePage());
}

// Being noreturn, it can end a function that returns a value without a return statement after it.
[[noreturn]] void unsupportedStore(const TableStore &store)
{
    throw Error(QStringLiteral("%1 的结构只能在 SQLite 或 BDE 数据库中修改").arg(store.tableName()));
}

// The statement's rows as texts, column by column.
QList<QStringList> query(sqlite3 *db, const QString &sql, const QString &bound = {})
{
    // Only the first statement in `sql` is prepared and run. `bound` fills parameter ?1, and a
    // null `bound` means the statement has no parameter.
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("读取 SQLite 表结构失败：%1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    const QByteArray text = bound.toUtf8();
    if (!bound.isNull())
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    QList<QStringList> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // SQLite converts numbers to text here, so callers compare with "1" or call toInt. A
            // NULL becomes a null QString, which stays distinct from an empty text;
            // reorderSqliteTable relies on that to tell whether a column has a default.
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            row.append(value ? QString::fromUtf8(value) : QString());
        }
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

// SQLite cannot move a column, so the table is built again under a working name, filled, and put
// in the old one's place within one transaction. `order` must name every column once: one left out
// would not be copied.
void reorderSqliteTable(SqliteTableStore &store, const QStringList &order)
{
    const SqliteConnection &connection = *store.connection();
    sqlite3 *db = connection.handle();
    const QString table = store.tableName();
    const QString quoted = SqliteTableStore::quoteIdentifier(table);
    const QString context = QStringLiteral("无法调整 %1 的字段顺序").arg(table);

    // The columns as declared: type, NOT NULL, default and primary key go with each column to its new place.
    struct Column
    {
        QString name, type, defaultValue;
        bool notNull = false;
        // Position in the primary key counted from 1, or 0 for a column outside it.
        int primaryKey = 0;
    };
    QHash<QString, Column> columns;
    for (const QStringList &row : query(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted)))
        columns.insert(row[1].toLower(),
                       {row[1], row[2], row[4], row[3] == QLatin1String("1"), row[5].toInt()});
    const QString createSql =
        query(db,
              QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"),
              table)
            .value(0)
            .value(0);
    // The copy below selects rowid, which such a table does not have.
    if (createSql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive))
        throw Error(QStringLiteral("%1：%2 是没有行号的表，本程序不调整它的字段顺序").arg(context, table));
    QStringList primaryKey;
    for (const Column &column : columns) {
        if (column.primaryKey > 0)
            primaryKey.append(column.name);
    }
    // QHash iterates in no fixed order, so the key columns are put back in key order. For PRIMARY
    // KEY (b, a), b has 1 and a has 2, and the key stays (b, a) wherever the columns move.
    std::sort(primaryKey.begin(), primaryKey.end(), [&](const QString &a, const QString &b) {
        return columns[a.toLower()].primaryKey < columns[b.toLower()].primaryKey;
    });
    const bool autoIncrement = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    QStringList definitions;
    QStringList names;
    for (const QString &wanted : order) {
        const Column &column = columns[wanted.toLower()];
        QString definition = SqliteTableStore::quoteIdentifier(column.name);
        if (!column.type.isEmpty())
            definition += u' ' + column.type;
        // A key of one column is declared on the column itself, the only place where SQLite
        // accepts AUTOINCREMENT. A key of several columns must be a table constraint, added after
        // the loop.
        if (primaryKey.size() == 1 && column.primaryKey > 0)
            definition +=
                autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
        if (column.notNull)
            definition += QStringLiteral(" NOT NULL");
        if (!column.defaultValue.isNull())
            definition += QStringLiteral(" DEFAULT ") + column.defaultValue; // its text as declared
        definitions.append(definition);
        names.append(SqliteTableStore::quoteIdentifier(column.name));
    }
    if (primaryKey.size() > 1) {
        QStringList keys;
        for (const QString &key : primaryKey)
            keys.append(SqliteTableStore::quoteIdentifier(key));
        definitions.append(QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", "))));
    }
    // Indexes and triggers go with the old table; they are made again on the new one.
    const QList<QStringList> extras = query(
        db,
        QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE type IN ('index','trigger') AND tbl_name=?1 COLLATE NOCASE "
            "AND sql IS NOT NULL"),
        table);

    // The working table is created inside the transaction, so a rollback removes it. If a table of
    // this name already exists, CREATE TABLE fails and the original stays as it was.
    const QString work = SqliteTableStore::quoteIdentifier(table + QStringLiteral("_vellora_order"));
    const QString columnList = names.join(QStringLiteral(", "));
    // IMMEDIATE takes the write lock at the start, so no other connection can change rows between
    // the copy and the DROP. The rowids are copied explicitly because SqliteTableStore uses them
    // as row keys; without that, gaps left by deleted rows would close and the keys would shift.
    // One arg call fills all places at once, so a "%1" inside a default text is not replaced.
    QString sql = QStringLiteral("BEGIN IMMEDIATE;"
                                 "CREATE TABLE %1 (%2);"
                                 "INSERT INTO %1 (rowid, %3) SELECT rowid, %3 FROM %4 ORDER BY rowid;")
                      .arg(work, definitions.join(QStringLiteral(", ")), columnList, quoted);
    try {
        connection.exec(sql, context);
        // Both counts run on the connection that holds the transaction, so they see the rows just
        // copied. The old table is dropped only when they agree.
        const QString before =
            query(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted)).value(0).value(0);
        const QString after =
            query(db, QStringLiteral("SELECT count(*) FROM %1").arg(work)).value(0).value(0);
        if (before != after)
            throw Error(QStringLiteral("%1：新表的行数与原表不同").arg(context));
        // The order matters: the DROP frees the table's name and those of its indexes and
        // triggers, the RENAME takes the table's name, and only then can the saved statements,
        // which refer to that name, run.
        sql = QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %1;").arg(quoted, work);
        for (const QStringList &extra : extras)
            sql += extra.value(0) + u';';
        connection.exec(sql, context);
        connection.exec(QStringLiteral("COMMIT"), context);
    } catch (...) {
        // The result is ignored so that the error that led here is the one the caller gets.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// `order` must name every stored field once, since a field left out would be missing from the
// rewritten table. An unknown name throws before the file is touched.
void reorderParadoxTable(ParadoxTableStore &store, const QStringList &order)
{
    const FieldList fields = storedFields(store);
    FieldList reordered;
    QList<int> from;
    for (const QString &name : order) {
        const int at = indexOfField(fields, name);
        if (at < 0)
            throw Error(QStringLiteral("%1 没有字段“%2”").arg(store.tableName(), name));
        reordered.append(fields[at]);
        from.append(at);
    }
    rewriteParadoxTable(store, reordered, from);
}

} // namespace

// The positions are the case numbers in paradoxFieldOf and sqliteDeclarationOf, so a new word
// needs a case in both.
QStringList newFieldTypeWords()
{
    return {QStringLiteral("文本型"), QStringLiteral("浮点型"), QStringLiteral("长整型"),
            QStringLiteral("短整型")};
}

// A memo or blob field of a Paradox table, whose values may live in the .MB file, which this program
// does not write: a rewrite of the table would lose them. Empty when there is none.
QString paradoxMemoField(const FieldList &fields)
{
    for (const FieldDef &field : fields) {
        if (field.type == FieldType::Memo || field.type == FieldType::Blob)
            return field.name;
    }
    return {};
}

// Reads the fields from a new store object, because `store` may still hold the list from before a
// structure change.
FieldList storedFields(TableStore &store)
{
    return freshStore(store)->fields();
}

// The SQLite store shares the connection of the old one, while the Paradox store is opened from
// the file path. The ORDER BY clause is not carried over, so rows come in the table's own order.
std::unique_ptr<TableStore> freshStore(TableStore &store)
{
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store))
        return std::make_unique<SqliteTableStore>(sqlite->connection(), sqlite->tableName());
    if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store))
        return std::make_unique<ParadoxTableStore>(paradox->filePath());
    unsupportedStore(store);
}

// The new field goes last, which is also where addStoredField puts it in both kinds of store.
FieldList withAddedField(const FieldList &fields, const FieldDef &added)
{
    FieldList result = fields;
    result.append(added);
    return result;
}

// Only describes the field; the store is not changed until addStoredField gets the result, whose
// declaredType becomes the column type in SQLite.
FieldDef newFieldDef(TableStore &store, const NewField &field)
{
    if (dynamic_cast<SqliteTableStore *>(&store))
        return SqliteTableStore::fieldForColumn(field.name.trimmed(), sqliteDeclarationOf(field));
    if (dynamic_cast<ParadoxTableStore *>(&store))
        return paradoxFieldOf(field);
    unsupportedStore(store);
}

namespace {

// The folder whose write lock a change of the store's structure holds.
QString lockFolderOf(TableStore &store)
{
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store))
        return QFileInfo(sqlite->connection()->path()).absolutePath();
    if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store))
        return QFileInfo(paradox->filePath()).absolutePath();
    unsupportedStore(store);
}

} // namespace

void addStoredField(TableStore &store, const FieldDef &field)
{
    // Held to the end of the function, so for Paradox it covers both reading the old rows and
    // writing the new file.
    const WriteLock lock(lockFolderOf(store));
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store)) {
        // Existing rows read NULL in the new column. The names are quoted, but the declared type
        // goes in as it is, since it is SQL such as TEXT(30).
        sqlite->connection()->exec(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(SqliteTableStore::quoteIdentifier(sqlite->tableName()),
                     SqliteTableStore::quoteIdentifier(field.name), field.declaredType),
            QStringLiteral("无法向 %1 添加字段 %2").arg(sqlite->tableName(), field.name));
    } else if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store)) {
        FieldList fields = storedFields(store);
        QList<int> from;
        for (int i = 0; i < fields.size(); ++i)
            from.append(i);
        fields.append(field);
        from.append(-1);
        rewriteParadoxTable(*paradox, fields, from);
    } else {
        unsupportedStore(store);
    }
}

void dropStoredField(TableStore &store, const QString &name)
{
    const WriteLock lock(lockFolderOf(store));
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store)) {
        // SQLite itself refuses to drop a column that is part of the primary key or used by an
        // index.
        sqlite->connection()->exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                       .arg(SqliteTableStore::quoteIdentifier(sqlite->tableName()),
                                            SqliteTableStore::quoteIdentifier(name)),
                                   QStringLiteral("无法从 %1 去掉字段 %2").arg(sqlite->tableName(), name));
    } else if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store)) {
        const FieldList fields = storedFields(store);
        FieldList kept;
        QList<int> from;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) != 0) {
                kept.append(fields[i]);
                from.append(i);
            }
        }
        // Nothing was left out, so no field has this name; the file is not rewritten.
        if (kept.size() == fields.size())
            throw Error(QStringLiteral("%1 没有字段“%2”").arg(store.tableName(), name));
        rewriteParadoxTable(*paradox, kept, from);
    } else {
        unsupportedStore(store);
    }
}

// Works on the field list alone, without the store. Row key fields go first because `order` names
// only the table's columns: rowid, a, b with the order b, a becomes rowid, b, a.
FieldList reorderedFields(const FieldList &fields, const QStringList &order)
{
    FieldList result;
    for (const FieldDef &field : fields) {
        if (field.isRowKey)
            result.append(field);
    }
    for (const QString &name : order) {
        const int at = indexOfField(fields, name);
        if (at < 0)
            throw Error(QStringLiteral("没有字段“%1”").arg(name));
        result.append(fields[at]);
    }
    return result;
}

// The lock is held through the whole rebuild, from reading the current structure to the finished
// table.
void reorderStoredFields(TableStore &store, const QStringList &order)
{
    const WriteLock lock(lockFolderOf(store));
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store))
        reorderSqliteTable(*sqlite, order);
    else if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store))
        reorderParadoxTable(*paradox, order);
    else
        unsupportedStore(store);
}

} // namespace vellora
