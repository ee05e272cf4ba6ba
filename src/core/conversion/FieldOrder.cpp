// Writing an open table with its fields in another order: Paradox in one rewrite, SQLite in one transaction.
#include "conversion/FieldOrder.h"

#include "common/Error.h"
#include "data/ChangeJournal.h"
#include "data/FieldStructure.h"
#include "data/OdbcTableStore.h"
#include "data/ParadoxTableStore.h"
#include "data/SqliteTableStore.h"

#include <QSet>
#include <sqlite3.h>

namespace vellora {

namespace {

bool isKeyField(const FieldDef &field, const Dataset &dataset)
{
    return field.isRowKey || (dynamic_cast<OdbcTableStore *>(unjournaled(dataset.store())) &&
                              field.name.compare(OdbcTableStore::rowKeyName(), Qt::CaseInsensitive) == 0);
}

// The statement's rows as texts, column by column.
QList<QStringList> query(sqlite3 *db, const QString &sql, const QString &bound = {})
{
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
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            row.append(value ? QString::fromUtf8(value) : QString());
        }
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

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
        int primaryKey = 0;
    };
    QHash<QString, Column> columns;
    for (const QStringList &row : query(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted)))
        columns.insert(row[1].toLower(), {row[1], row[2], row[4], row[3] == QLatin1String("1"), row[5].toInt()});
    const QString createSql =
        query(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"), table)
            .value(0)
            .value(0);
    if (createSql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive))
        throw Error(QStringLiteral("%1：%2 是没有行号的表，本程序不调整它的字段顺序").arg(context, table));
    QStringList primaryKey;
    for (const Column &column : columns) {
        if (column.primaryKey > 0)
            primaryKey.append(column.name);
    }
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
        if (primaryKey.size() == 1 && column.primaryKey > 0)
            definition += autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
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
        db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index','trigger') AND tbl_name=?1 COLLATE NOCASE "
                           "AND sql IS NOT NULL"),
        table);

    const QString work = SqliteTableStore::quoteIdentifier(table + QStringLiteral("_vellora_order"));
    const QString columnList = names.join(QStringLiteral(", "));
    QString sql = QStringLiteral("BEGIN IMMEDIATE;"
                                 "CREATE TABLE %1 (%2);"
                                 "INSERT INTO %1 (rowid, %3) SELECT rowid, %3 FROM %4 ORDER BY rowid;")
                      .arg(work, definitions.join(QStringLiteral(", ")), columnList, quoted);
    try {
        connection.exec(sql, context);
        const QString before = query(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted)).value(0).value(0);
        const QString after = query(db, QStringLiteral("SELECT count(*) FROM %1").arg(work)).value(0).value(0);
        if (before != after)
            throw Error(QStringLiteral("%1：新表的行数与原表不同").arg(context));
        sql = QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %1;").arg(quoted, work);
        for (const QStringList &extra : extras)
            sql += extra.value(0) + u';';
        connection.exec(sql, context);
        connection.exec(QStringLiteral("COMMIT"), context);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void reorderParadoxTable(ParadoxTableStore &store, const QStringList &order)
{
    // The rows as the file holds them now (every edit was written before).
    ParadoxTableStore current(store.filePath());
    const FieldList fields = current.fields();
    QList<int> positions;
    FieldList reordered;
    for (const QString &name : order) {
        positions.append(indexOfField(fields, name));
        reordered.append(fields[positions.last()]);
    }
    QList<RowValues> rows;
    current.loadAll([&](qint64, RowValues &&values) {
        RowValues row(positions.size());
        for (int i = 0; i < positions.size(); ++i)
            row[i] = values.value(positions[i]);
        rows.append(std::move(row));
    });
    createParadoxTable(store.filePath(), reordered, rows, current.headerCodePage());
}

} // namespace

QStringList orderableFields(const Dataset &dataset)
{
    QStringList names;
    for (const FieldDef &field : dataset.fields()) {
        if (!isKeyField(field, dataset))
            names.append(field.name);
    }
    return names;
}

QString fieldOrderRefusal(const Dataset &dataset, const QStringList &order)
{
    if (!dataset.isOpen())
        return QStringLiteral("当前没有打开的数据表，无法调整字段顺序！");
    const QStringList fields = orderableFields(dataset);
    QSet<QString> named;
    for (const QString &name : order) {
        if (indexOfField(dataset.fields(), name) < 0 || !fields.contains(name, Qt::CaseInsensitive))
            return QStringLiteral("%1 没有字段“%2”").arg(dataset.tableName(), name);
        if (named.contains(name.toLower()))
            return QStringLiteral("字段“%1”出现了不止一次").arg(name);
        named.insert(name.toLower());
    }
    for (const QString &field : fields) {
        if (!named.contains(field.toLower()))
            return QStringLiteral("字段顺序里缺少字段“%1”：每个字段都要列出一次（不能删除字段）").arg(field);
    }
    if (!dataset.store()->canWrite())
        return QStringLiteral("%1 只能读取，无法调整字段顺序：%2").arg(dataset.tableName(), dataset.store()->readOnlyReason());
    if (dynamic_cast<OdbcTableStore *>(unjournaled(dataset.store())))
        return QStringLiteral("暂不支持调整Access数据库的字段顺序，请使用BDE或SQLite数据库");
    if (dynamic_cast<ParadoxTableStore *>(unjournaled(dataset.store()))) {
        for (const FieldDef &field : dataset.fields()) {
            // Their values may live in the .MB file, which this program does not write: a rewrite would lose them.
            if (field.type == FieldType::Memo || field.type == FieldType::Blob)
                return QStringLiteral("%1 有备注字段“%2”，本程序不重写这样的 Paradox 数据表").arg(dataset.tableName(), field.name);
        }
    } else if (!dynamic_cast<SqliteTableStore *>(unjournaled(dataset.store()))) {
        return QStringLiteral("该数据表无法调整字段顺序");
    }
    return {};
}

bool isCurrentFieldOrder(const Dataset &dataset, const QStringList &order)
{
    const QStringList fields = orderableFields(dataset);
    if (fields.size() != order.size())
        return false;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].compare(order[i], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

QString applyFieldOrder(Dataset &dataset, const QStringList &order, const BackupSource &backup)
{
    const QString refusal = fieldOrderRefusal(dataset, order);
    if (!refusal.isEmpty())
        throw Error(refusal);
    const QString folder = saveAndBackUpForStructureChange(dataset, backup, QStringLiteral("未调整字段顺序"));

    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(unjournaled(dataset.store())))
        reorderSqliteTable(*sqlite, order);
    else if (auto *paradox = dynamic_cast<ParadoxTableStore *>(unjournaled(dataset.store())))
        reorderParadoxTable(*paradox, order);
    listStructureChange(dataset, QStringLiteral("调整字段顺序"));
    dataset.close();
    return folder;
}

} // namespace vellora
