// The field structure of an open table (name, type word, length), adding a field to an open table, and
// the changes of a table's structure as its store makes them (also for undo and redo).
#include "data/FieldStructure.h"

#include "common/Error.h"
#include "data/ChangeJournal.h"
#include "data/FieldCatalogue.h"
#include "data/OdbcTableStore.h"
#include "data/ParadoxTableStore.h"
#include "data/SqliteTableStore.h"

#include <QDir>
#include <QRegularExpression>
#include <sqlite3.h>

namespace vellora {

namespace {

// Describes the fields of an open table and changes its structure in the store beneath. addField
// checks the request, saves the pending edits, makes a backup and then lets changeStructure run
// the write, recorded in the journal when the dataset has a journaled store. The functions that
// take a TableStore branch on its kind: SQLite is changed by SQL statements, a Paradox table is
// rewritten whole from the rows in its file, and another store throws. They neither save edits nor
// make backups, so both must be done before they are called.
constexpr int kParadoxNameLimit = 25;

// For these columns structureTypeWord reports the 64-bit word whatever type the SQLite column
// declares.
bool isWideSqliteColumn(const QString &name)
{
    static const QStringList wide = {QStringLiteral("HP"),  QStringLiteral("AC"),  QStringLiteral("MAC"),
                                     QStringLiteral("DC"),  QStringLiteral("DC2"), QStringLiteral("MC"),
                                     QStringLiteral("MC2"), QStringLiteral("SC"),  QStringLiteral("SC2")};
    return wide.contains(name, Qt::CaseInsensitive);
}

// AutoInc is left out, so the Access rules in structureTypeWord do not touch auto-increment
// columns.
bool isIntegerType(FieldType type)
{
    return type == FieldType::Int16 || type == FieldType::Int32 || type == FieldType::Int64 ||
           type == FieldType::Byte;
}

QString tableCaptionOf(const Dataset &dataset)
{
    return dataset.tableName();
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

} // namespace

int storeConnectionMode(const Dataset &dataset)
{
    // The journal wrapper is taken off first, since the casts below test for the concrete store. A
    // closed dataset gives a null pointer, which fails each cast and ends in -1. The numbers are
    // those of ConversionSource::connectionMode.
    TableStore *store = dataset.isOpen() ? unjournaled(dataset.store()) : nullptr;
    if (dynamic_cast<ParadoxTableStore *>(store))
        return 0;
    if (dynamic_cast<OdbcTableStore *>(store))
        return 1;
    if (dynamic_cast<SqliteTableStore *>(store))
        return 2;
    return -1;
}

QString structureTypeWord(const FieldDef &field, int mode)
{
    const QString declared = field.declaredType.toUpper();
    // An SQLite integer field of type Int64 says little about the intended width, so the name and
    // the declared type decide. HP declared INTEGER gives the Int64 word, a column declared
    // SMALLINT the Int16 word, and another INTEGER column the Int32 word.
    if (mode == 2 && field.type == FieldType::Int64) {
        if (isWideSqliteColumn(field.name) || declared.contains(QLatin1String("BIGINT")) ||
            declared.contains(QLatin1String("INT8")))
            return fieldTypeWord(FieldType::Int64);
        if (declared.contains(QLatin1String("SMALLINT")) || declared.contains(QLatin1String("INT2")))
            return fieldTypeWord(FieldType::Int16);
        return fieldTypeWord(FieldType::Int32);
    }
    if (mode == 1 && isIntegerType(field.type)) {
        // Tested before the width, so HP is shown as a float whatever integer type the driver
        // reports.
        if (field.name.compare(QLatin1String("HP"), Qt::CaseInsensitive) == 0)
            return fieldTypeWord(FieldType::Float);
        // Drivers that read every integer 64 bits wide still name the column's own width.
        if (field.type == FieldType::Int64 && !declared.contains(QLatin1String("BIGINT")))
            return fieldTypeWord(FieldType::Int32);
    }
    return fieldTypeWord(field.type);
}

int structureLength(const FieldDef &field, int mode)
{
    // Outside SQLite the length is the field's size and applies to String fields only. For SQLite
    // it is read from the declaration, where sqliteDeclarationOf writes it, as in TEXT(20).
    if (mode != 2)
        return field.type == FieldType::String ? field.size : 0;
    return declaredTextLength(field.declaredType);
}

QList<FieldStructureRow> fieldStructure(const Dataset &dataset)
{
    QList<FieldStructureRow> rows;
    const int mode = storeConnectionMode(dataset);
    for (const FieldDef &field : dataset.fields()) {
        // In an Access table the row key does not appear as a field of the structure; it is found
        // by its flag or, where the flag is not set, by its name.
        if (mode == 1 &&
            (field.isRowKey || field.name.compare(OdbcTableStore::rowKeyName(), Qt::CaseInsensitive) == 0))
            continue;
        rows.append({field.name, structureTypeWord(field, mode), structureLength(field, mode)});
    }
    return rows;
}

// The order is part of the contract: paradoxFieldOf and sqliteDeclarationOf switch on a word's
// index, 0 text, 1 float, 2 long, 3 short. Moving or inserting a word changes the type a new field
// gets unless both are changed with it.
QStringList newFieldTypeWords()
{
    return {QStringLiteral("文本型"), QStringLiteral("浮点型"), QStringLiteral("长整型"),
            QStringLiteral("短整型")};
}

// The first check that fails decides the message. All of this runs before addField saves or backs
// up anything, so a refused request leaves the table and its pending edits alone.
QString newFieldRefusal(const Dataset &dataset, const NewField &field)
{
    if (!dataset.isOpen())
        return QStringLiteral("当前没有打开的数据表，无法添加字段！");
    const int mode = storeConnectionMode(dataset);
    // Checked in trimmed form; paradoxFieldOf and newFieldDef trim again, so the name that was
    // checked is the name written.
    const QString name = field.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请输入一个不重复的字段名");
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        return QStringLiteral("字段名“%1”无效：只能由英文字母、数字和下划线组成，且不能以数字开头").arg(name);
    // The pattern above admits ASCII only, so the number of characters is also the number of
    // bytes.
    if (mode == 0 && name.size() > kParadoxNameLimit)
        return QStringLiteral("字段名“%1”过长：BDE数据库的字段名最多%2个字符")
            .arg(name)
            .arg(kParadoxNameLimit);
    // SQLite uses rowid, oid and _rowid_ as names of a table's row number. A column so named would
    // hide it, and reorderSqliteTable copies rows by their rowid.
    if (dataset.fieldIndex(name) >= 0 ||
        (mode == 2 && (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0)))
        return QStringLiteral("字段“%1”已存在，请输入一个不重复的字段名").arg(name);
    // rewriteParadoxTable refuses such a table too, but by then the edits would be saved and the
    // backup made.
    if (mode == 0) {
        if (const QString memo = paradoxMemoField(dataset.fields()); !memo.isEmpty())
            return QStringLiteral("%1 有备注字段“%2”，本程序不重写这样的 Paradox 数据表，无法添加字段")
                .arg(tableCaptionOf(dataset), memo);
    }
    if (!newFieldTypeWords().contains(field.typeWord))
        return QStringLiteral("字段类型“%1”无效：只能是文本型、浮点型、长整型或短整型").arg(field.typeWord);
    // The length is checked for number types as well, although only the text type uses it, so a
    // request for a number field also needs a length from 1 to 255.
    if (field.length < 1 || field.length > 255)
        return QStringLiteral("字段长度 %1 无效：只能是1到255").arg(field.length);
    if (!dataset.store()->canWrite())
        return QStringLiteral("%1 只能读取，无法添加字段：%2")
            .arg(tableCaptionOf(dataset), dataset.store()->readOnlyReason());
    if (mode == 1)
        return QStringLiteral("暂不支持向Access数据库添加字段，请使用BDE或SQLite数据库");
    if (mode < 0)
        return QStringLiteral("该数据表无法添加字段");
    return {};
}

namespace {

FieldDef paradoxFieldOf(const NewField &field)
{
    FieldDef def;
    def.name = field.name.trimmed();
    // A text field of length 30 becomes a String of size 30 declared A30. The default branch would
    // also take a word that is not in the list, index -1; newFieldRefusal rules that out
    // beforehand.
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
    default:
        def.type = FieldType::Int16;
        def.declaredType = QStringLiteral("S");
        break;
    }
    return def;
}

QString sqliteDeclarationOf(const NewField &field)
{
    // Follows the same index order as paradoxFieldOf. A text of length 30 becomes TEXT(30); SQLite
    // does not enforce the number, but structureLength reads the length from the declaration.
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
    // Opens the file a second time, so the rows come from the disk and not from whatever the
    // caller's store holds.
    ParadoxTableStore current(store.filePath());
    if (const QString memo = paradoxMemoField(current.fields()); !memo.isEmpty())
        throw Error(QStringLiteral("%1 有备注字段“%2”，本程序不重写这样的 Paradox 数据表")
                        .arg(store.tableName(), memo));
    QList<RowValues> rows;
    // Every row is collected before anything is written, because the new table goes to the same
    // path the rows are read from.
    current.loadAll([&](qint64, RowValues &&values) {
        // The row starts with one null value for each new field, so a field whose `from` is -1
        // stays null. `from` and `fields` must be equally long and in the same order.
        RowValues row(from.size());
        for (int i = 0; i < from.size(); ++i) {
            if (from[i] >= 0)
                row[i] = values.value(from[i]);
        }
        rows.append(std::move(row));
    });
    createParadoxTable(store.filePath(), fields, rows, current.headerCodePage());
}

// Being noreturn, it can stand at the end of a function that has to return a value, as in
// freshStore and newFieldDef.
[[noreturn]] void unsupportedStore(const TableStore &store)
{
    throw Error(QStringLiteral("%1 的结构只能在 SQLite 或 BDE 数据库中修改").arg(store.tableName()));
}

// The statement's rows as texts, column by column.
QList<QStringList> query(sqlite3 *db, const QString &sql, const QString &bound = {})
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("读取 SQLite 表结构失败：%1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    const QByteArray text = bound.toUtf8();
    // A null `bound` means the statement has no parameter; an empty string that is not null is
    // still bound. SQLITE_TRANSIENT makes SQLite keep its own copy of the text.
    if (!bound.isNull())
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    QList<QStringList> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            // An SQL NULL becomes a null QString and an empty text an empty one.
            // reorderSqliteTable relies on this to tell a column without a default from one that
            // has one.
            row.append(value ? QString::fromUtf8(value) : QString());
        }
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

// SQLite has no statement that moves a column, so the rows are copied into a new table with the
// columns in the wanted order, the old table is dropped and the new one takes its name.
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
    // Keyed by the lower-cased name, since `order` may spell a field in another letter case; the
    // declared spelling is kept in Column::name.
    QHash<QString, Column> columns;
    // table_info returns cid, name, type, notnull, dflt_value and pk in this order. pk is 0 for a
    // column outside the primary key, otherwise its place in the key counted from 1.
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
    // A QHash is walked in no fixed order, so the key columns are put back in key order: a key
    // over (B, A) must not become (A, B).
    std::sort(primaryKey.begin(), primaryKey.end(), [&](const QString &a, const QString &b) {
        return columns[a.toLower()].primaryKey < columns[b.toLower()].primaryKey;
    });
    // table_info does not report AUTOINCREMENT; it is found only in the text of the CREATE
    // statement.
    const bool autoIncrement = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    QStringList definitions;
    QStringList names;
    for (const QString &wanted : order) {
        // operator[] inserts an empty column for an unknown name, and a column that `order` leaves
        // out is not copied. The caller must therefore pass each field exactly once, as
        // fieldOrderRefusal demands.
        const Column &column = columns[wanted.toLower()];
        QString definition = SqliteTableStore::quoteIdentifier(column.name);
        if (!column.type.isEmpty())
            definition += u' ' + column.type;
        // SQLite accepts AUTOINCREMENT only within a column's definition, so a key of one column
        // is written there. A key of several columns follows as a table constraint after the loop.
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

    // If a table of this name exists already, CREATE TABLE fails and the transaction is rolled
    // back.
    const QString work = SqliteTableStore::quoteIdentifier(table + QStringLiteral("_vellora_order"));
    const QString columnList = names.join(QStringLiteral(", "));
    // BEGIN IMMEDIATE takes the write lock at once, so no other connection can change rows between
    // the copy and the drop. The columns are named on both sides, so values follow names and not
    // positions. The four texts are filled in by one arg call, so a percent sign within a default
    // is not taken for a placeholder.
    QString sql = QStringLiteral("BEGIN IMMEDIATE;"
                                 "CREATE TABLE %1 (%2);"
                                 "INSERT INTO %1 (rowid, %3) SELECT rowid, %3 FROM %4 ORDER BY rowid;")
                      .arg(work, definitions.join(QStringLiteral(", ")), columnList, quoted);
    try {
        connection.exec(sql, context);
        // Both counts are taken inside the transaction and before the drop, while the old table
        // can still be kept by rolling back.
        const QString before =
            query(db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted)).value(0).value(0);
        const QString after =
            query(db, QStringLiteral("SELECT count(*) FROM %1").arg(work)).value(0).value(0);
        if (before != after)
            throw Error(QStringLiteral("%1：新表的行数与原表不同").arg(context));
        // The old table must go first to free its name for the rename.
        sql = QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %1;").arg(quoted, work);
        // These run after the rename because their statements name the table by its final name;
        // the names of the old indexes and triggers are free once the drop is done.
        for (const QStringList &extra : extras)
            sql += extra.value(0) + u';';
        connection.exec(sql, context);
        connection.exec(QStringLiteral("COMMIT"), context);
    } catch (...) {
        // The result is ignored, so the error that led here is the one rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void reorderParadoxTable(ParadoxTableStore &store, const QStringList &order)
{
    const FieldList fields = storedFields(store);
    FieldList reordered;
    // from[i] is the old index of the field now at place i: for the fields A, B, C and the order
    // C, A, B it holds 2, 0, 1.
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

QString addField(Dataset &dataset, const NewField &field, const BackupSource &backup)
{
    const QString refusal = newFieldRefusal(dataset, field);
    if (!refusal.isEmpty())
        throw Error(refusal);
    const QString folder = saveAndBackUpForStructureChange(dataset, backup, QStringLiteral("未添加字段"));

    // Taken from beneath the journal, since newFieldDef and addStoredField recognise only the
    // concrete stores.
    TableStore &store = *unjournaled(dataset.store());
    const FieldDef added = newFieldDef(store, field);
    // The expected field list is built from the stored fields before the change runs, with the new
    // field last.
    changeStructure(dataset, StructureChange::FieldAdded, withAddedField(storedFields(store), added),
                    QStringLiteral("增加字段 %1").arg(added.name), [&] { addStoredField(store, added); });
    dataset.close();
    return folder;
}

// The edits are written first because the backup copies the database and the Paradox rewrite reads
// the table file, and neither would see edits held in memory. `notDone` is the phrase both errors
// carry to tell the user that the structure was left as it was.
QString saveAndBackUpForStructureChange(Dataset &dataset, const BackupSource &backup, const QString &notDone)
{
    try {
        // The row being edited is posted first, so it is among the updates applied next.
        if (dataset.state() == Dataset::State::Edit || dataset.state() == Dataset::State::Insert)
            dataset.post();
        if (dataset.hasPendingChanges())
            dataset.applyUpdates(LockWait::Patient);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1 的修改未能保存，%2：%3").arg(dataset.tableName(), notDone, e.text()));
    }
    const BackupResult saved = makeBackup(BackupKind::Convert, backup);
    // A failed backup stops the structure change, but the edits applied above stay written.
    if (!saved.ok())
        throw Error(QStringLiteral("备份失败，%1：%2").arg(notDone, saved.failures().join(QStringLiteral("；"))));
    return saved.folder;
}

// With a journaled store the change is handed to recordStructure with the kind, the resulting
// fields and the summary. With a plain store it simply runs and leaves no entry.
void changeStructure(Dataset &dataset, StructureChange kind, const FieldList &after, const QString &summary,
                     const std::function<void()> &change)
{
    if (auto *journaled = dynamic_cast<JournaledStore *>(dataset.store()))
        journaled->journal().recordStructure(journaled->table(), journaled->inner(), kind, after, summary,
                                             change);
    else
        change();
}

FieldList storedFields(TableStore &store)
{
    // The temporary store lives to the end of the statement, and the list is returned by value.
    return freshStore(store)->fields();
}

// The SQLite copy shares the given store's connection, while the Paradox copy opens the file by
// its path. The caller owns the result.
std::unique_ptr<TableStore> freshStore(TableStore &store)
{
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store))
        return std::make_unique<SqliteTableStore>(sqlite->connection(), sqlite->tableName());
    if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store))
        return std::make_unique<ParadoxTableStore>(paradox->filePath());
    unsupportedStore(store);
}

// The field goes last because ALTER TABLE ADD COLUMN and the Paradox rewrite in addStoredField
// both put it there.
FieldList withAddedField(const FieldList &fields, const FieldDef &added)
{
    FieldList result = fields;
    result.append(added);
    return result;
}

FieldDef newFieldDef(TableStore &store, const NewField &field)
{
    // The SQLite definition is built from the declaration text, which addStoredField later puts
    // into its ALTER TABLE statement as declaredType.
    if (dynamic_cast<SqliteTableStore *>(&store))
        return SqliteTableStore::fieldForColumn(field.name.trimmed(), sqliteDeclarationOf(field));
    if (dynamic_cast<ParadoxTableStore *>(&store))
        return paradoxFieldOf(field);
    unsupportedStore(store);
}

void addStoredField(TableStore &store, const FieldDef &field)
{
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store)) {
        // The names are quoted but declaredType goes into the statement as it is, so it must be a
        // plain column declaration. Existing rows read null in the new column.
        sqlite->connection()->exec(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(SqliteTableStore::quoteIdentifier(sqlite->tableName()),
                     SqliteTableStore::quoteIdentifier(field.name), field.declaredType),
            QStringLiteral("无法向 %1 添加字段 %2").arg(sqlite->tableName(), field.name));
    } else if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store)) {
        FieldList fields = storedFields(store);
        QList<int> from;
        // The old fields keep their places and the new one has no source: three fields give 0, 1,
        // 2, -1.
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
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store)) {
        // SQLite refuses to drop a column that belongs to the primary key or is used by an index.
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
        // An equal count means that no field matched; without this check the file would be
        // rewritten with nothing removed.
        if (kept.size() == fields.size())
            throw Error(QStringLiteral("%1 没有字段“%2”").arg(store.tableName(), name));
        rewriteParadoxTable(*paradox, kept, from);
    } else {
        unsupportedStore(store);
    }
}

FieldList reorderedFields(const FieldList &fields, const QStringList &order)
{
    FieldList result;
    // `order` does not name the row key, so it is put in front here: rowid, A, B with the order B,
    // A gives rowid, B, A. An order that did name it would list it twice.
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

// Whether `order` is complete is not checked here, and a field left out of it would be lost in
// either store. It must be an order that fieldOrderRefusal accepts.
void reorderStoredFields(TableStore &store, const QStringList &order)
{
    if (auto *sqlite = dynamic_cast<SqliteTableStore *>(&store))
        reorderSqliteTable(*sqlite, order);
    else if (auto *paradox = dynamic_cast<ParadoxTableStore *>(&store))
        reorderParadoxTable(*paradox, order);
    else
        unsupportedStore(store);
}

} // namespace vellora
