// Writing an open table with its fields in another order: Paradox in one rewrite, SQLite in one transaction.
#include "conversion/FieldOrder.h"

#include "common/Error.h"
#include "database/FieldStructure.h"
#include "journal/ChangeJournal.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"

#include <QSet>

namespace vellora {

namespace {

// Checks a requested field order against an open table and has the table rewritten in it. The
// request is compared with the list from orderableFields, which leaves the row key out, and then
// with the kind of store; applyFieldOrder throws any refusal before it touches the table. After
// that it saves and backs up, runs the rewrite through changeStructure and closes the dataset.
bool isKeyField(const FieldDef &field, const Dataset &dataset)
{
    return field.isRowKey || (dynamic_cast<OdbcTableStore *>(unjournaled(dataset.store())) &&
                              field.name.compare(OdbcTableStore::rowKeyName(), Qt::CaseInsensitive) == 0);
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
        // The row key is among dataset.fields() but not in `fields`, so naming it is refused like
        // an unknown name.
        if (indexOfField(dataset.fields(), name) < 0 || !fields.contains(name, Qt::CaseInsensitive))
            return QStringLiteral("%1 没有字段“%2”").arg(dataset.tableName(), name);
        if (named.contains(name.toLower()))
            return QStringLiteral("字段“%1”出现了不止一次").arg(name);
        named.insert(name.toLower());
    }
    // With the loop above this makes `order` a permutation of the fields: for A, B, C the order C,
    // A passes the first loop and is refused here for B.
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

// Compares place by place, so two lists of the same names in different places count as different.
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

    // The rewrite works on the store beneath the journal. `after` is computed once the pending
    // edits are saved and before the change runs, from fields read anew by storedFields.
    TableStore &store = *unjournaled(dataset.store());
    const FieldList after = reorderedFields(storedFields(store), order);
    changeStructure(dataset, StructureChange::FieldsReordered, after, QStringLiteral("调整字段顺序"),
                    [&] { reorderStoredFields(store, order); });
    dataset.close();
    return folder;
}

} // namespace vellora
