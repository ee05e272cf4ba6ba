// The field structure of an open table (name, type word, length) and adding a field to an open table,
// recorded in its change journal.
#include "database/FieldStructure.h"

#include "common/Error.h"
#include "journal/ChangeJournal.h"
#include "values/FieldCatalogue.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"

#include <QDir>
#include <QRegularExpression>

namespace vellora {

namespace {

// Describes the fields of an open table in the words shown to the user and adds a field to it. The
// kind of storage is read from the store's real class, and the type words, lengths and checks all
// depend on that mode number. Adding a field runs in a fixed order: refusal checks, pending edits
// written, backup made, structure changed through the journal, dataset closed. A failing step
// throws, so the table's structure is not touched before its edits are written and a backup
// exists.
constexpr int kParadoxNameLimit = 25;

bool isWideSqliteColumn(const QString &name)
{
    // Whole names are compared: "hp" is in the list, "MaxHP" is not.
    static const QStringList wide = {QStringLiteral("HP"),  QStringLiteral("AC"),  QStringLiteral("MAC"),
                                     QStringLiteral("DC"),  QStringLiteral("DC2"), QStringLiteral("MC"),
                                     QStringLiteral("MC2"), QStringLiteral("SC"),  QStringLiteral("SC2")};
    return wide.contains(name, Qt::CaseInsensitive);
}

bool isIntegerType(FieldType type)
{
    return type == FieldType::Int16 || type == FieldType::Int32 || type == FieldType::Int64 ||
           type == FieldType::Byte;
}

QString tableCaptionOf(const Dataset &dataset)
{
    return dataset.tableName();
}

} // namespace

int storeConnectionMode(const Dataset &dataset)
{
    // The journal's wrapper is taken off first, because the casts below ask for the concrete store
    // class. A closed dataset gives a null pointer, for which each cast fails, so the result is
    // -1.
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
    // The name is tested before the declaration: HP declared SMALLINT still counts as 64-bit. For
    // another name SMALLINT gives the Int16 word, BIGINT the Int64 word and plain INTEGER the
    // Int32 word.
    if (mode == 2 && field.type == FieldType::Int64) {
        if (isWideSqliteColumn(field.name) || declared.contains(QLatin1String("BIGINT")) ||
            declared.contains(QLatin1String("INT8")))
            return fieldTypeWord(FieldType::Int64);
        if (declared.contains(QLatin1String("SMALLINT")) || declared.contains(QLatin1String("INT2")))
            return fieldTypeWord(FieldType::Int16);
        return fieldTypeWord(FieldType::Int32);
    }
    if (mode == 1 && isIntegerType(field.type)) {
        // Tested before the width, so an integer HP of any size gets the floating point word.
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
    if (mode != 2)
        return field.type == FieldType::String ? field.size : 0;
    return declaredTextLength(field.declaredType);
}

QList<FieldStructureRow> fieldStructure(const Dataset &dataset)
{
    QList<FieldStructureRow> rows;
    const int mode = storeConnectionMode(dataset);
    for (const FieldDef &field : dataset.fields()) {
        // The counter is recognised by its flag or by its name, so it stays out of the list even
        // when just one of the two is present.
        if (mode == 1 &&
            (field.isRowKey || field.name.compare(OdbcTableStore::rowKeyName(), Qt::CaseInsensitive) == 0))
            continue;
        rows.append({field.name, structureTypeWord(field, mode), structureLength(field, mode)});
    }
    return rows;
}


QString newFieldRefusal(const Dataset &dataset, const NewField &field)
{
    // Has to be the first check: the later ones use the store, which a closed dataset lacks.
    if (!dataset.isOpen())
        return QStringLiteral("当前没有打开的数据表，无法添加字段！");
    const int mode = storeConnectionMode(dataset);
    const QString name = field.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请输入一个不重复的字段名");
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        return QStringLiteral("字段名“%1”无效：只能由英文字母、数字和下划线组成，且不能以数字开头").arg(name);
    // A name of 25 characters passes and one of 26 is refused. The pattern above has limited the
    // name to ASCII, so size() counts characters exactly.
    if (mode == 0 && name.size() > kParadoxNameLimit)
        return QStringLiteral("字段名“%1”过长：BDE数据库的字段名最多%2个字符")
            .arg(name)
            .arg(kParadoxNameLimit);
    // SQLite accepts rowid, oid and _rowid_ as names of its built-in row id. A real column of such
    // a name would hide it, and the SELECT texts ask for rowid.
    if (dataset.fieldIndex(name) >= 0 ||
        (mode == 2 && (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0)))
        return QStringLiteral("字段“%1”已存在，请输入一个不重复的字段名").arg(name);
    if (mode == 0) {
        if (const QString memo = paradoxMemoField(dataset.fields()); !memo.isEmpty())
            return QStringLiteral("%1 有备注字段“%2”，本程序不重写这样的 Paradox 数据表，无法添加字段")
                .arg(tableCaptionOf(dataset), memo);
    }
    if (!newFieldTypeWords().contains(field.typeWord))
        return QStringLiteral("字段类型“%1”无效：只能是文本型、浮点型、长整型或短整型").arg(field.typeWord);
    // Tested for every type word, so a numeric field also needs a length from 1 to 255.
    if (field.length < 1 || field.length > 255)
        return QStringLiteral("字段长度 %1 无效：只能是1到255").arg(field.length);
    if (!dataset.store()->canWrite())
        return QStringLiteral("%1 只能读取，无法添加字段：%2")
            .arg(tableCaptionOf(dataset), dataset.store()->readOnlyReason());
    // Comes after the checks of the input, so a wrong name or length is reported first in an
    // Access table too.
    if (mode == 1)
        return QStringLiteral("暂不支持向Access数据库添加字段，请使用BDE或SQLite数据库");
    if (mode < 0)
        return QStringLiteral("该数据表无法添加字段");
    return {};
}

QString addField(Dataset &dataset, const NewField &field, const BackupSource &backup)
{
    // Checked again here even if the caller has already asked, since nothing below repeats these
    // tests.
    const QString refusal = newFieldRefusal(dataset, field);
    if (!refusal.isEmpty())
        throw Error(refusal);
    const QString folder = saveAndBackUpForStructureChange(dataset, backup, QStringLiteral("未添加字段"));

    // The change works on the inner store, while changeStructure() gets the dataset and finds the
    // journal wrapper there. The reference is valid only until the dataset closes.
    TableStore &store = *unjournaled(dataset.store());
    const FieldDef added = newFieldDef(store, field);
    // The list of fields to come is built from the stored fields before the change runs; built
    // afterwards, it would hold the new field twice.
    changeStructure(dataset, StructureChange::FieldAdded, withAddedField(storedFields(store), added),
                    QStringLiteral("增加字段 %1").arg(added.name), [&] { addStoredField(store, added); });
    dataset.close();
    return folder;
}

QString saveAndBackUpForStructureChange(Dataset &dataset, const BackupSource &backup, const QString &notDone)
{
    try {
        // Order matters: the open edit is posted, then the pending changes are written, and the
        // backup follows, so that it contains the user's latest values.
        if (dataset.state() == Dataset::State::Edit || dataset.state() == Dataset::State::Insert)
            dataset.post();
        if (dataset.hasPendingChanges())
            dataset.applyUpdates(LockWait::Patient);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1 的修改未能保存，%2：%3").arg(dataset.tableName(), notDone, e.text()));
    }
    const BackupResult saved = makeBackup(BackupKind::Convert, backup);
    if (!saved.ok())
        throw Error(QStringLiteral("备份失败，%1：%2").arg(notDone, saved.failures().join(QStringLiteral("；"))));
    return saved.folder;
}

void changeStructure(Dataset &dataset, StructureChange kind, const FieldList &after, const QString &summary,
                     const std::function<void()> &change)
{
    // A store without the journal wrapper is changed directly and leaves no entry to undo.
    if (auto *journaled = dynamic_cast<JournaledStore *>(dataset.store()))
        journaled->journal().recordStructure(journaled->table(), journaled->inner(), kind, after, summary,
                                             change);
    else
        change();
}

} // namespace vellora
