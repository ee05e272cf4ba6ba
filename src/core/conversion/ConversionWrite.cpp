// The database conversion's writing: each target table written, synced and moved into its place.
#include "conversion/ConversionInternal.h"

#include "common/Error.h"
#include "common/PathCase.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "text/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <system_error>

namespace vellora {

namespace conversion {

void syncFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw Error(QStringLiteral("无法写入 %1：%2").arg(nativePath(path), file.errorString()));
    if (!syncToDisk(file))
        throw Error(QStringLiteral("无法把 %1 写入磁盘").arg(nativePath(path)));
}

// Every write of a conversion goes through this one function per target table: a new Paradox table file
// in the work folder, or a table (dropped first when there) in the work copy of the SQLite database.
void writeTargetTable(const SourceTable &source, const TargetTable &table, int targetMode,
                      const QString &workPath, int paradoxCodePage, sqlite3 *db,
                      const std::function<void(qint64)> &rowsWritten)
{
    const std::vector<const DatasetColumn *> values = table.valuesToWrite(source);
    const int rowCount = int(source.rows);
    if (targetMode == 0) {
        createParadoxTableFromColumns(workPath, table.targetFields, values, paradoxCodePage);
        rowsWritten(rowCount);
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
    // Each value bound as the column keeps it: whole numbers (logicals as 0 and 1) as integers, numbers as
    // doubles, texts as UTF-8.
    struct Bind
    {
        sqlite3_stmt *statement;
        int index;
        int rc = SQLITE_OK;

        void null() { rc = sqlite3_bind_null(statement, index); }
        void integer(qint64 value) { rc = sqlite3_bind_int64(statement, index, value); }
        void number(double value) { rc = sqlite3_bind_double(statement, index, value); }
        void text(const QString &value)
        {
            const QByteArray utf8 = value.toUtf8();
            rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        void variant(const QVariant &value)
        {
            if (isNull(value))
                null();
            else if (value.typeId() == QMetaType::Double)
                number(value.toDouble());
            else if (value.typeId() == QMetaType::QString)
                text(value.toString());
            else
                integer(value.toLongLong());
        }
    };
    for (int row = 0; row < rowCount; ++row) {
        for (size_t i = 0; i < values.size(); ++i) {
            Bind bind{statement, int(i) + 1};
            values[i]->visit(row, bind);
            if (bind.rc != SQLITE_OK)
                throw failed();
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw failed();
        sqlite3_reset(statement);
        if ((row + 1) % 4096 == 0)
            rowsWritten(4096);
    }
    rowsWritten(rowCount % 4096);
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

ServerTable serverTableOf(const QString &folder, const QString &name)
{
    ServerTable table;
    const QString path = findPathIgnoringCase(folder, name);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return table;
    try {
        const ParadoxTableStore store(path);
        table.fields = store.fields();
        table.codePage = store.headerCodePage();
    } catch (const Error &) {
        // not a Paradox table (an SQLite file named *.db), or a damaged one: nothing to keep
    }
    return table;
}

int folderCodePageOf(const QString &folder, const std::array<QString, 3> &names)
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

QString workFolderPattern()
{
    return QStringLiteral(".vellora-convert-XXXXXX");
}

void removeLeftWorkFolders(const QString &folder)
{
    const QDir dir(folder);
    const QString prefix = workFolderPattern().remove(QStringLiteral("XXXXXX"));
    const QStringList left =
        dir.entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : left)
        QDir(dir.filePath(name)).removeRecursively();
}

} // namespace conversion

} // namespace vellora
