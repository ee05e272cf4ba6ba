// The database conversion's run: the source read and checked, the target written, read back and put in place.
#include "conversion/DatabaseConversion.h"

#include "common/Error.h"
#include "common/PathCase.h"
#include "conversion/ConversionInternal.h"
#include "database/Database.h"
#include "dataset/LongRun.h"
#include "journal/ChangeJournal.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteConnection.h"
#include "store/SqliteTableStore.h"
#include "text/FileWrite.h"
#include "text/WriteLock.h"
#include "values/Field.h"
#include "values/FieldCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace vellora {

using namespace conversion;

namespace {

// Differences beyond this count are still appended, but as empty strings, so the total in the
// failure message stays right while the texts stay few.
constexpr int kDifferencesShown = 10;
// Stands in for a field that a row does not carry, both when the source is read and when the
// target is read back.
const QVariant kNull;

const QString kStepRead = QStringLiteral("读取");
const QString kStepCheck = QStringLiteral("检查");
const QString kStepWrite = QStringLiteral("写入");
const QString kStepVerify = QStringLiteral("校验");

// Keeps a reference to the caller's callback, so an instance must not outlive it. An empty
// callback is allowed and makes report do nothing.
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
    // Only mode 2 uses the shared connection; for the other modes the caller passes a null
    // pointer.
    switch (source.connectionMode) {
    case 0: {
        const QString path = findPathIgnoringCase(source.dbFolder, source.paradoxFiles[table]);
        if (path.isEmpty())
            throw Error(QStringLiteral("找不到 Paradox 数据表 %1")
                            .arg(nativePath(QDir(source.dbFolder).filePath(source.paradoxFiles[table]))));
        return std::make_unique<ParadoxTableStore>(path);
    }
    case 1:
        // Only the first word of the order goes to the ODBC store: "Idx DESC" would be passed as
        // "Idx".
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
    // In mode 1 the key column is also known by its name, whatever its isRowKey flag says. In the
    // other modes a column of that name counts as data.
    return !(mode == 1 && field.name.compare(OdbcTableStore::rowKeyName(), Qt::CaseInsensitive) == 0);
}

// Rows are counted from 0 inside and from 1 in the text: row 4 whose Idx is 17 becomes "第 5
// 行（Idx=17）". Used both while checking and while verifying, so a row has the same label in either
// message.
QString rowLabel(const SourceTable &source, qint64 row, int mode)
{
    // The first data field names the row for the user (Idx, Name or MagID in the server's tables).
    for (int i = 0; i < source.fields.size(); ++i) {
        if (!isDataField(source.fields[i], mode))
            continue;
        const QVariant first = source.value(row, i);
        // Name and value are filled in by one call, so a percent sign inside the name is not taken
        // for the placeholder of the value.
        return QStringLiteral("第 %1 行（%2=%3）")
            .arg(row + 1)
            .arg(source.fields[i].name, isNull(first) ? QStringLiteral("空") : first.toString());
    }
    return QStringLiteral("第 %1 行").arg(row + 1);
}

} // namespace

// Runs the whole conversion in a fixed order: refuse, read all source tables into memory, plan and
// check each value, back up, write into a work folder, read that back, and only then move it into
// place. Every failure is thrown as an Error, and up to the last stage the converted tables exist
// only in the work folder.
ConversionResult convertDatabase(const ConversionRequest &request, const ConversionProgress &progress,
                                 CancelToken *cancel)
{
    // Used while reading and checking only. Once beginWriting has been called below, nothing asks
    // for a cancel any more.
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
    // Holds table numbers in rising order. sources and targets follow the positions in this list,
    // while counts, stores and workPaths are indexed by the table number itself: with tables 0 and
    // 2 selected, sources[1] belongs to table 2 and its store is stores[2].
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
        // A Paradox target name becomes a file name in the work folder, so a separator would lead
        // out of it. For SQLite the name is only a quoted identifier and may hold one.
        if (targetMode == 0 && (request.targetNames[table].contains(u'/') || request.targetNames[table].contains(u'\\')))
            throw Error(QStringLiteral("目标名称“%1”不能含有路径").arg(request.targetNames[table]));
    }
    // Without replace a non-empty list ends the run here. With it, the list later decides whether
    // a backup of the target is made, whether the SQLite work copy starts from the old database,
    // and which path is written over.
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
    // One connection serves all the source tables of an SQLite database.
    if (sourceMode == 2)
        sqliteSource = std::make_shared<SqliteConnection>(request.source.databasePath);
    QList<SourceTable> sources;
    std::array<qint64, 3> counts{};
    // All stores are opened before the first row is read, so a missing table is reported early and
    // the progress total covers every table.
    std::array<std::unique_ptr<TableStore>, 3> stores;
    qint64 total = 0;
    for (int table : tables) {
        stores[table] = openSourceStore(request.source, table, sqliteSource);
        // A negative hint counts as 0 rows. The hint only sizes the progress and the reserved
        // memory; the true number comes from the rows that arrive.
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
        // The source is kept by column, one per field in field order, because checking and writing
        // work on whole columns.
        for (const FieldDef &field : std::as_const(source.fields)) {
            source.columns.emplace_back(field.type);
            source.columns.back().reserve(int(counts[table]));
        }
        stores[table]->loadAll([&](qint64, RowValues &&values) {
            // The loop runs over the columns and not over the row's values, so a short row is
            // filled up with nulls and all columns stay equally long.
            for (size_t i = 0; i < source.columns.size(); ++i)
                source.columns[i].append(int(i) < values.size() ? values.at(int(i)) : kNull);
            ++source.rows;
            // done runs on across the tables, so small tables may pass without reaching a multiple
            // of 1024; the check after each table covers them.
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
        total += source.rows;
    // The hints are replaced by the rows really read. With 5000 rows the total is 20000, and done
    // starts at 5000 because the reading quarter is complete. The minimum of 1 keeps the total
    // above zero when all tables are empty.
    const ProgressSteps work(progress, qMax<qint64>(1, total) * 4);
    done = total;
    work.report(kStepRead, done);

    // ---- Planning and checking every value ----
    ConversionResult result;
    QList<TargetTable> targets;
    // Picks the family of reference layouts; every engine type other than Gee and Blue falls to 0.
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
        // A Paradox target keeps the field types and the code page of the folder's own table of its name.
        ServerTable server;
        if (targetMode == 0) {
            server = serverTableOf(request.targetFolder, target.name);
            // The code page in the header of the table being replaced wins. Without one,
            // folderCodePageOf looks at all three target names, selected or not, then at the other
            // .db files of the folder, and ends at 936.
            target.codePage = server.codePage > 0
                                  ? server.codePage
                                  : folderCodePageOf(request.targetFolder, request.targetNames);
        }
        // Leaving out key columns shifts the numbering: with a row key as source field 0, source
        // field 1 becomes target field 0. From here on f counts target fields, and sourceIndex
        // leads back to the source column.
        for (int i = 0; i < source.fields.size(); ++i) {
            if (!isDataField(source.fields[i], sourceMode))
                continue;
            target.fields.append(
                targetMode == 0
                    ? paradoxFieldFor(source.fields[i], source, i, server, layout, source.name, result.notes)
                    : sqliteFieldFor(source.fields[i], source, i, source.name, result.notes));
        }
        // Reached when the source table has key columns only, or no columns.
        if (target.fields.isEmpty())
            throw Error(QStringLiteral("%1 没有可以转换的字段").arg(source.name));
        // Columns and flags get one entry per planned field, in the same order, since convertRows
        // is told only the field's index.
        for (const PlannedField &field : std::as_const(target.fields)) {
            target.columns.emplace_back(columnTypeOf(field.holds));
            target.asRead.push_back(true);
        }
        const auto where = [&](qint64 row) {
            return QStringLiteral("%1 %2").arg(source.name, rowLabel(source, row, sourceMode));
        };
        // A block of rows at a time, field by field: each column is read in one run.
        constexpr qint64 kBlockRows = 4096;
        // The upper end is exclusive: 10000 rows are handled as 0 to 4096, 4096 to 8192 and 8192
        // to 10000. Cancel and progress are looked at once per block.
        for (qint64 from = 0; from < source.rows; from += kBlockRows) {
            const qint64 to = qMin(source.rows, from + kBlockRows);
            for (int f = 0; f < target.fields.size(); ++f)
                convertRows(source, target, f, from, to, targetMode, request.cutTexts, where);
            done += to - from;
            checkCancel();
            work.report(kStepCheck, done);
        }
        // The definitions are taken over only after every row has passed convertRows, so the type
        // compared with the layout's word is the final one, after any widening.
        for (const PlannedField &field : std::as_const(target.fields)) {
            target.targetFields.append(field.target);
            if (field.widenable && field.layoutWord != fieldTypeWord(field.target.type))
                result.notes.append(
                    QStringLiteral("%1 的字段 %2 在引擎的字段表里是%3，有的值%3保存不下，写为%4")
                        .arg(source.name, field.target.name, field.layoutWord,
                             fieldTypeWord(field.target.type)));
        }
        // The cuts are kept by row and then by target field, both from 0. The list for the user
        // gives the row from 1, the full source text and the text it was cut to.
        QList<TextCut> cuts;
        for (auto cut = target.cuts.cbegin(); cut != target.cuts.cend(); ++cut) {
            for (auto field = cut.value().cbegin(); field != cut.value().cend(); ++field)
                cuts.append({source.name, cut.key() + 1, target.fields[field.key()].target.name,
                             textOf(source.value(cut.key(), target.fields[field.key()].sourceIndex)),
                             field.value()});
        }
        // Orders by row, then by the field's position in the target table and not by its name.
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
    // Two of the four quarters are done here: 10000 of 20000 for 5000 rows.
    work.report(kStepCheck, done);

    // ---- Backups: the source when the setting asks, a target that is replaced always ----
    // From here files are written: a cancel no longer counts, the conversion goes to its end.
    if (cancel)
        cancel->beginWriting();
    // No other writer of ours writes into the target folder until the converted tables are in place.
    const WriteLock targetLock(request.targetFolder);
    // Comes before the backups and the work folder, so a database whose journal cannot be emptied
    // stops the run before any of them is made.
    if (targetMode == 2 && !existing.isEmpty())
        settleSqliteFile(existing.first());
    // This backup follows the caller's setting. If it fails, the run ends before any target table
    // is written.
    if (request.backupFirst) {
        const BackupResult saved = makeBackup(BackupKind::Convert, request.backup);
        if (!saved.ok())
            throw Error(QStringLiteral("备份失败，未转换：%1").arg(saved.failures().join(QStringLiteral("；"))));
        result.backupFolder = saved.folder;
    }
    // Does not depend on backupFirst: whatever is about to be replaced is saved first, and without
    // that backup nothing is replaced.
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
    // A work folder left by a conversion that was killed is no one's any more: this one holds the lock.
    removeLeftWorkFolders(request.targetFolder);
    // The work folder lies inside the target folder so that the final rename stays on one file
    // system, where it can replace a file in one step. It removes itself on leaving the function,
    // also after an error, and as it is declared after the lock this happens while the lock is
    // still held.
    QTemporaryDir work_dir(QDir(request.targetFolder).filePath(workFolderPattern()));
    if (!work_dir.isValid())
        throw Error(QStringLiteral("无法在目标文件夹 %1 里建立临时文件夹：%2")
                        .arg(nativePath(request.targetFolder), work_dir.errorString()));
    const auto written = [&](qint64 rows) {
        done += rows;
        work.report(kStepWrite, done);
    };
    // Filled for Paradox targets only, where each table is a file of its own. All SQLite tables
    // share workSqlite.
    std::array<QString, 3> workPaths;
    const QString workSqlite = work_dir.filePath(request.sqliteFileName.trimmed());
    if (targetMode == 0) {
        for (int t = 0; t < targets.size(); ++t) {
            const TargetTable &target = targets[t];
            workPaths[target.table] = work_dir.filePath(target.name);
            writeTargetTable(sources[t], target, targetMode, workPaths[target.table], target.codePage,
                             nullptr, written);
        }
    } else {
        // An existing database keeps its other tables: the work copy starts from it.
        if (!existing.isEmpty()) {
            // The copy is made through SQLite's backup interface from a read-only connection, so
            // the old database is only read.
            Sqlite from(existing.first(), SQLITE_OPEN_READONLY);
            Sqlite to(workSqlite);
            sqlite3_backup *copy = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
            // A step of -1 copies all pages in one call, and SQLITE_DONE is the only result that
            // means a complete copy. The init call returns null on failure, which finish accepts.
            // Errors are kept on the destination connection, hence the message from that handle.
            const int rc = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
            sqlite3_backup_finish(copy);
            if (rc != SQLITE_DONE)
                throw Error(QStringLiteral("无法复制 SQLite 数据库 %1：%2")
                                .arg(nativePath(existing.first()), QString::fromUtf8(sqlite3_errmsg(to.handle()))));
        }
        {
            // The inner block closes the connection before the file is synced, read back and
            // moved.
            Sqlite db(workSqlite);
            // The work copy is nobody else's until it is complete, synced and moved into place.
            db.exec(QStringLiteral("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; BEGIN"));
            // All tables are written in one transaction. If one of them throws, COMMIT is not
            // reached and the work folder goes away with the copy. The code page of 0 is not used
            // for SQLite.
            for (int t = 0; t < targets.size(); ++t)
                writeTargetTable(sources[t], targets[t], targetMode, workSqlite, 0, db.handle(), written);
            db.exec(QStringLiteral("COMMIT"));
        }
        // Needed because synchronous=OFF left the writing to disk to the operating system.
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
        // Row keys that the store adds are set aside, since they were never among the fields
        // planned for the target.
        FieldList backFields;
        for (const FieldDef &field : back->fields()) {
            if (!field.isRowKey)
                backFields.append(field);
        }
        // The values of a row still include the keys, so data field f is read at f + keyColumns.
        // This relies on the keys standing before the data: with one key, field 0 is value 1.
        const int keyColumns = back->fields().size() - backFields.size();
        // Number, order and names of the fields must match exactly; declared types may differ in
        // case only.
        bool sameFields = backFields.size() == target.targetFields.size();
        for (int f = 0; sameFields && f < backFields.size(); ++f)
            sameFields = backFields[f].name == target.targetFields[f].name &&
                         backFields[f].declaredType.compare(target.targetFields[f].declaredType, Qt::CaseInsensitive) == 0;
        if (!sameFields) {
            differences.append(QStringLiteral("%1：读回的字段与应写入的字段不同").arg(target.name));
            // The rows are not compared when the fields differ, as the positions could not be
            // trusted. The entry just added makes the run fail after the loop.
            continue;
        }
        qint64 row = 0;
        back->loadAll([&](qint64, RowValues &&values) {
            // Rows are matched by position, so the target must give them back in the order they
            // were written. Surplus rows are only counted here and reported by the comparison of
            // row counts below.
            if (row < source.rows) {
                const auto cutsOfRow = target.cuts.constFind(row);
                for (int f = 0; f < target.fields.size(); ++f) {
                    const PlannedField &field = target.fields[f];
                    // Stays null unless this value was cut; then it points to the shortened text,
                    // so that a permitted cut can be told from a wrong value.
                    const QString *cut = nullptr;
                    if (cutsOfRow != target.cuts.cend()) {
                        const auto found = cutsOfRow->constFind(f);
                        if (found != cutsOfRow->cend())
                            cut = &found.value();
                    }
                    const QVariant &got = f + keyColumns < values.size() ? values.at(f + keyColumns) : kNull;
                    // Compares with the source column and not with the converted one, so a mistake
                    // in the conversion shows up as well as one in the writing.
                    if (sameAsSource(source.columns[size_t(field.sourceIndex)], int(row), got, field,
                                     targetMode, cut)) {
                        ++result.verifiedValues;
                    } else if (differences.size() < kDifferencesShown) {
                        const QVariant expected = source.value(row, field.sourceIndex);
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
            // Only progress is reported here; the conversion can no longer be cancelled.
            if (++done % 1024 == 0)
                work.report(kStepVerify, done);
        });
        if (row != source.rows)
            differences.append(
                QStringLiteral("%1：源有 %2 行，读回 %3 行").arg(target.name).arg(source.rows).arg(row));
        result.tables.append(
            {target.table, targetMode == 0 ? QFileInfo(target.name).completeBaseName() : target.name, row});
    }
    work.report(kStepVerify, done);
    // Thrown before anything is moved, so the old target tables are still in place and the work
    // folder is removed on the way out.
    if (!differences.isEmpty()) {
        QStringList shown;
        // With 25 differing values the list holds ten texts and fifteen empty strings: the message
        // gives 25 as the number and shows the ten.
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
        // Reached only when all tables have passed, so one bad table holds back the others too.
        for (const TargetTable &target : targets) {
            const QString finalPath = targetPathOf(request, target.table);
            putInPlace(workPaths[target.table], finalPath);
            result.paths.append(nativePath(QFileInfo(finalPath).absoluteFilePath()));
            // An index or memo file of the replaced table would no longer fit the new one; both are in the backup.
            for (const QString &extension : {QStringLiteral("PX"), QStringLiteral("MB")}) {
                // The file is looked up without regard to case, and the note is added only when it
                // was really removed.
                const QString sibling = findPathIgnoringCase(
                    request.targetFolder, QFileInfo(finalPath).completeBaseName() + u'.' + extension);
                if (!sibling.isEmpty() && QFile::remove(sibling))
                    result.notes.append(QStringLiteral("已移走原有的 %1（已备份）").arg(QFileInfo(sibling).fileName()));
            }
        }
    } else {
        // An existing database is replaced at the very path that was backed up and copied from.
        const QString finalPath = existing.isEmpty() ? QDir(request.targetFolder).filePath(request.sqliteFileName.trimmed())
                                                     : existing.first();
        putInPlace(workSqlite, finalPath);
        result.paths.append(nativePath(QFileInfo(finalPath).absoluteFilePath()));
    }
    // The renames changed the folder's own entries, so it is synced after the last of them.
    syncFolder(request.targetFolder);
    result.configLines = serverConfigLines(request);
    // The target database's history lists the conversion; its way back is the backup, not an undo.
    // The target database's own history: the Paradox tables', or the SQLite file's.
    const auto journal = std::make_shared<ChangeJournal>(
        targetMode == 0 ? journalFolderOf(request.targetFolder)
                        : journalFolderOfFile(request.targetFolder, existing.isEmpty() ? request.sqliteFileName.trimmed()
                                                                                       : existing.first()));
    // The history is written last, so a conversion that failed on the way is not listed in it.
    const QString summary =
        QStringLiteral("数据库转换：由%1转为%2").arg(storageModeName(sourceMode), storageModeName(targetMode));
    // One entry per converted table, under the name given to it during verification; for Paradox
    // that is the file name without its extension.
    for (const ConvertedTable &table : std::as_const(result.tables))
        journal->recordField(table.table, table.name, summary);
    return result;
}

} // namespace vellora
