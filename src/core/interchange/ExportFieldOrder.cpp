// The field order of another database's table of the same kind, for exporting rows in that order.
#include "interchange/ExportFieldOrder.h"

#include "common/Error.h"
#include "interchange/SourceOpener.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteConnection.h"
#include "store/SqliteTableStore.h"

#include <memory>
#include <QDir>
#include <QFileInfo>

namespace vellora {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Drops the row keys and keeps the rest in table order. A table left with no names is an Error
// rather than an empty list, so inside firstTableOf it counts as a failed candidate and the next
// name is tried.
QStringList namesOf(const FieldList &fields, const QString &path)
{
    QStringList names;
    for (const FieldDef &field : fields) {
        if (!field.isRowKey)
            names << field.name;
    }
    if (names.isEmpty())
        throw Error(QStringLiteral("%1 的数据表没有字段").arg(shown(path)));
    return names;
}

// The Paradox file of the table in `folder`, found in any letter case; empty when there is none.
QString paradoxFileIn(const QString &folder, const QStringList &tableNames)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    // The candidates form the outer loop, so their order decides which file wins when the folder
    // holds several matches, not the order of the directory listing.
    for (const QString &table : tableNames) {
        const QString wanted = table + QStringLiteral(".DB");
        for (const QString &entry : entries) {
            // The entry is returned as spelled on disk, since a case-sensitive file system would
            // not find the wanted spelling.
            if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
                return QDir(folder).filePath(entry);
        }
    }
    return {};
}

// Tries the candidates in order, `open` giving the field list of one name, and returns the first
// that yields names. Only Error moves on to the next name; any other exception leaves at once.
template <typename Open>
QStringList firstTableOf(const QStringList &candidates, const QString &path, Open open)
{
    QString firstFailure;
    for (const QString &candidate : candidates) {
        try {
            return namesOf(open(candidate), path);
        } catch (const Error &e) {
            // The first candidate's reason is the one reported; later failures do not overwrite
            // it.
            if (firstFailure.isEmpty())
                firstFailure = e.text();
        }
    }
    throw Error(
        QStringLiteral("无法读取 %1 中的表 %2：%3").arg(shown(path), candidates.join(u'/'), firstFailure));
}

} // namespace

QStringList readFieldOrder(const QString &path, int table, const AppSettings &settings)
{
    const QStringList candidates = tableNamesOfKind(table, settings);
    // Checked before the switch because the Paradox branch takes candidates.first() for its
    // message.
    if (candidates.isEmpty())
        throw Error(QStringLiteral("没有第 %1 个数据表").arg(table));
    switch (sourceKindOf(path)) {
    case SourceKind::ParadoxTable: {
        const QString folder = QFileInfo(path).absolutePath();
        const QString file = paradoxFileIn(folder, candidates);
        if (file.isEmpty())
            throw Error(QStringLiteral("%1 中没有数据表 %2")
                            .arg(shown(folder), candidates.first() + QStringLiteral(".DB")));
        ParadoxTableStore store(file);
        return namesOf(store.fields(), file);
    }
    case SourceKind::SqliteDatabase: {
        // One connection serves every candidate: each try makes a temporary store on it, gone once
        // its fields are read.
        auto connection = std::make_shared<SqliteConnection>(path);
        return firstTableOf(candidates, path,
                            [&](const QString &name) { return SqliteTableStore(connection, name).fields(); });
    }
    case SourceKind::AccessDatabase:
        return readFieldOrderOdbc(OdbcTableStore::accessConnectionString(path), table, settings);
    case SourceKind::VersionDirectory:
        // Leaves the switch for the throw below, the only way to reach it.
        break;
    }
    throw Error(QStringLiteral("%1 是文件夹，不是数据库文件").arg(shown(path)));
}

QStringList readFieldOrderOdbc(const QString &connectionString, int table, const AppSettings &settings)
{
    return firstTableOf(tableNamesOfKind(table, settings), connectionString,
                        [&](const QString &name) { return OdbcTableStore(connectionString, name).fields(); });
}

} // namespace vellora
