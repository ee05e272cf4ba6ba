// The change journal's recording: the entry of a change of a table's rows, of files or of a structure.
#include "journal/ChangeJournal.h"

#include "common/Error.h"
#include "journal/JournalInternal.h"
#include "journal/JournalPacked.h"
#include "store/CommitHook.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "store/StoreStructure.h"
#include "text/FileWrite.h"
#include "text/WriteLock.h"
#include "values/PackedRowsVisit.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace vellora {

using namespace journal;

namespace {

QString defaultSummary(const ChangeSet &changes, const FieldList &fields)
{
    if (changes.added.isEmpty() && changes.deleted.isEmpty() && changes.changed.size() == 1) {
        const QHash<int, QVariant> &cells = changes.changed.cbegin().value();
        if (cells.size() == 1 && cells.cbegin().key() < fields.size())
            return QStringLiteral("修改 %1：%2")
                .arg(fields[cells.cbegin().key()].name, cells.cbegin().value().toString());
    }
    QStringList parts;
    if (!changes.changed.isEmpty())
        parts.append(QStringLiteral("修改 %1 行").arg(changes.changed.size()));
    if (!changes.added.isEmpty())
        parts.append(QStringLiteral("增加 %1 行").arg(changes.added.size()));
    if (!changes.deleted.isEmpty())
        parts.append(QStringLiteral("删除 %1 行").arg(changes.deleted.size()));
    return parts.join(QStringLiteral("，"));
}

qint64 sqliteMaxRowid(SqliteTableStore &store)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = QStringLiteral("SELECT max(_rowid_) FROM %1")
                               .arg(SqliteTableStore::quoteIdentifier(store.tableName()))
                               .toUtf8();
    qint64 result = -1;
    if (sqlite3_prepare_v2(store.connection()->handle(), sql.constData(), -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        result = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return result;
}

// The packed rows before of the entry this thread is writing (see recordAndApply), for writeNewEntry.
thread_local const QVector<QByteArray> *t_packedBefore = nullptr;

} // namespace

void recordFileSave(const QString &dbFolder, const QString &path, const QString &summary,
                    const std::function<void()> &write)
{
    recordFilesSave(dbFolder, {path}, summary, write);
}

void recordFilesSave(const QString &dbFolder, const QStringList &paths, const QString &summary,
                     const std::function<void()> &write)
{
    if (dbFolder.isEmpty()) {
        // No database: no journal, but another process of ours saving the same file still waits.
        const WriteLock lock(paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath());
        write();
        return;
    }
    std::make_shared<ChangeJournal>(fileSaveJournalOf(dbFolder))->recordFiles(paths, summary, write);
}

qint64 ChangeJournal::writeNewEntry(JournalEntry &entry)
{
    if (!QDir().mkpath(m_folder))
        throw Error(QStringLiteral("无法建立修改历史文件夹 %1").arg(nativePath(m_folder)));
    const QList<qint64> existing = numbers();
    qint64 number = existing.isEmpty() ? 1 : existing.last() + 1;
    // Another program (the window and the command line) may take the same number: the file is made
    // only where none is, and the next number is tried.
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
        QFile file(entryPath(number));
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            throw Error(QStringLiteral("无法写入修改历史 %1：%2")
                            .arg(nativePath(file.fileName()), file.errorString()));
        }
        entry.number = number;
        const QByteArray bytes =
            t_packedBefore ? encodeJournalEntry(entry, *t_packedBefore) : encodeJournalEntry(entry);
        if (file.write(bytes) != bytes.size() || !syncToDisk(file)) {
            // The system's reason (a full disk says so); Qt says nothing of a write cut short.
            const QString why = errno ? fileWriteReason(errno) : file.errorString();
            file.close();
            file.remove();
            throw Error(QStringLiteral("无法写入修改历史 %1：%2").arg(nativePath(file.fileName()), why));
        }
        file.close();
        syncFolder(m_folder);
        return number;
    }
    throw Error(QStringLiteral("无法写入修改历史 %1：找不到空闲的编号").arg(nativePath(m_folder)));
}

namespace {

// An entry's header, made now by this process.
JournalEntry newEntry(JournalKind kind, int table, const QString &tableName, const QString &summary)
{
    JournalEntry entry;
    entry.kind = kind;
    entry.time = QDateTime::currentDateTime();
    entry.table = table;
    entry.tableName = tableName;
    entry.origin = journalOrigin();
    entry.summary = summary;
    return entry;
}

} // namespace

QHash<qint64, qint64> ChangeJournal::recordAndApply(int table, TableStore &inner, const ChangeSet &changes,
                                                   LockWait wait)
{
    if (changes.isEmpty())
        return inner.applyChanges(changes);
    // From the entry's number to the status: no other writer of ours meets this change half made.
    const WriteLock lock(lockFolder(), wait == LockWait::Brief ? WriteLock::kBriefWaitMs : -1);
    const FieldList fields = inner.fields();
    JournalEntry entry = newEntry(
        JournalKind::Table, table, inner.tableName(),
        JournalNote::current().isEmpty() ? defaultSummary(changes, fields) : JournalNote::current());
    for (int f = 0; f < fields.size(); ++f) {
        entry.fieldNames.append(fields[f].name);
        entry.fieldTypes.append(fields[f].type);
        if (fields[f].isRowKey)
            entry.keyField = f;
    }
    int aliasField = -1;
    for (int f = 0; f < fields.size(); ++f) {
        if (fields[f].isKeyAlias)
            aliasField = f;
    }
    // The rows before stay packed as the change kept them: the entry file is written from those bytes.
    QVector<QByteArray> packedBefore;
    const auto originalOf = [&](qint64 key) {
        const QByteArray packed = changes.original.packed(key);
        if (packed.isEmpty() || packedRowSize(packed) != fields.size())
            throw Error(QStringLiteral("无法记录修改历史：缺少第 %1 行修改前的值。修改没有写入").arg(key));
        packedBefore.resize(entry.rows.size() + 1);
        packedBefore[entry.rows.size()] = packed;
        return RowValues();
    };

    auto *paradox = dynamic_cast<ParadoxTableStore *>(&inner);
    auto *sqlite = dynamic_cast<SqliteTableStore *>(&inner);
    // What only this thread may ask the store, before the store changes it.
    // The rows' places as the write will find them: another writer may have moved them since the read.
    if (paradox)
        paradox->syncWithFile(changes);
    const QVector<qint64> paradoxKeys = paradox ? paradox->keysInFileOrder() : QVector<qint64>();
    if (sqlite) {
        entry.maxKeyBefore = sqliteMaxRowid(*sqlite);
        entry.countBefore = inner.rowCountHint();
    }
    QHash<qint64, int> addedRowOf; // temp key -> entry row
    bool entryWritten = false;
    // The entry's rows and its bytes on disk: the longest part of recording a large change.
    const auto writeEntry = [&] {
        // Sized once: a JournalRow moved on each growth of a large change's list costs a copy.
        entry.rows.reserve(changes.deleted.size() + changes.changed.size() + changes.added.size());
        if (paradox) {
            // Rows are found by place: where each stored row stands before and after, laid out as the store
            // lays them (added rows before the row their beforeKey names, or before an earlier added row).
            entry.positional = true;
            const QVector<qint64> &keys = paradoxKeys;
            entry.countBefore = keys.size();
            const ParadoxKeyPlaces placeOf(keys);
            QVector<bool> deleted(keys.size(), false);
            for (qint64 key : changes.deleted) {
                if (placeOf(key) >= 0)
                    deleted[placeOf(key)] = true;
            }
            QHash<qint64, QVector<int>> groups; // stored key or -1 -> added rows in order
            QHash<qint64, int> addedByTemp;
            QVector<qint64> anchorKey(changes.added.size(), -1);
            for (int i = 0; i < changes.added.size(); ++i) {
                const ChangeSet::AddedRow &row = changes.added[i];
                qint64 anchor = -1;
                if (row.beforeKey != -1) {
                    if (const auto earlier = addedByTemp.constFind(row.beforeKey);
                        earlier != addedByTemp.cend()) {
                        anchor = anchorKey[earlier.value()];
                        QVector<int> &group = groups[anchor];
                        group.insert(group.indexOf(earlier.value()), i);
                        anchorKey[i] = anchor;
                        addedByTemp.insert(row.tempKey, i);
                        continue;
                    }
                    if (placeOf(row.beforeKey) >= 0)
                        anchor = row.beforeKey;
                }
                groups[anchor].append(i);
                anchorKey[i] = anchor;
                addedByTemp.insert(row.tempKey, i);
            }
            // The order after: >= 0 a place before, < 0 the added row -(i + 1).
            QVector<qint64> order;
            order.reserve(keys.size() + changes.added.size());
            QVector<qint64> afterOfStored(keys.size(), -1);
            QVector<qint64> afterOfAdded(changes.added.size(), -1);
            const auto place = [&](const QVector<int> &group) {
                for (int i : group) {
                    afterOfAdded[i] = order.size();
                    order.append(-(i + 1));
                }
            };
            for (int p = 0; p < keys.size(); ++p) {
                if (const auto group = groups.constFind(keys[p]); group != groups.cend())
                    place(group.value());
                if (deleted[p])
                    continue;
                afterOfStored[p] = order.size();
                order.append(p);
            }
            place(groups.value(-1));

            QVector<int> sortedDeleted;
            for (qint64 key : changes.deleted) {
                if (placeOf(key) >= 0)
                    sortedDeleted.append(placeOf(key));
            }
            std::sort(sortedDeleted.begin(), sortedDeleted.end());
            for (int p : sortedDeleted) {
                JournalRow row;
                row.hasBefore = true;
                row.beforeLoc = p;
                row.before = originalOf(keys[p]);
                int q = p + 1;
                while (q < keys.size() && deleted[q])
                    ++q;
                row.anchor = q < keys.size() ? afterOfStored[q] : -1;
                entry.rows.append(std::move(row));
            }
            for (auto it = changes.changed.cbegin(); it != changes.changed.cend(); ++it) {
                const int p = placeOf(it.key());
                if (p < 0 || deleted[p] || it.value().isEmpty())
                    continue;
                JournalRow row;
                row.hasBefore = row.hasAfter = true;
                row.beforeLoc = p;
                row.afterLoc = afterOfStored[p];
                row.before = originalOf(keys[p]);
                row.written.reserve(it.value().size());
                for (auto cell = it.value().cbegin(); cell != it.value().cend(); ++cell)
                    row.written.append({cell.key(), cell.value()});
                entry.rows.append(std::move(row));
            }
            for (int i = 0; i < changes.added.size(); ++i) {
                JournalRow row;
                row.hasAfter = true;
                row.afterLoc = afterOfAdded[i];
                row.after = changes.valuesOf(changes.added[i], row.after); // made in place from columns
                row.after.resize(fields.size());
                qint64 a = afterOfAdded[i] + 1;
                while (a < order.size() && order[a] < 0)
                    ++a;
                row.anchor = a < order.size() ? order[a] : -1;
                entry.rows.append(std::move(row));
            }
        } else {
            std::vector<qint64> deletedKeys(changes.deleted.cbegin(), changes.deleted.cend());
            std::sort(deletedKeys.begin(), deletedKeys.end());
            for (qint64 key : deletedKeys) {
                JournalRow row;
                row.hasBefore = true;
                row.beforeLoc = key;
                row.before = originalOf(key);
                entry.rows.append(std::move(row));
            }
            std::vector<qint64> changedKeys(changes.changed.keyBegin(), changes.changed.keyEnd());
            std::sort(changedKeys.begin(), changedKeys.end());
            const QSet<qint64> gone(changes.deleted.cbegin(), changes.deleted.cend());
            for (qint64 key : changedKeys) {
                const QHash<int, QVariant> &cells = changes.changed[key];
                if (cells.isEmpty() || gone.contains(key))
                    continue;
                JournalRow row;
                row.hasBefore = row.hasAfter = true;
                row.beforeLoc = key;
                row.afterLoc = key;
                row.before = originalOf(key);
                row.written.reserve(cells.size());
                for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell)
                    row.written.append({cell.key(), cell.value()});
                if (aliasField >= 0 && cells.contains(aliasField) && !cells.value(aliasField).isNull())
                    row.afterLoc = cells.value(aliasField).toLongLong();
                entry.rows.append(std::move(row));
            }
            for (int i = 0; i < changes.added.size(); ++i) {
                JournalRow row;
                row.hasAfter = true;
                row.after = changes.valuesOf(changes.added[i], row.after); // made in place from columns
                row.after.resize(fields.size());
                addedRowOf.insert(changes.added[i].tempKey, int(entry.rows.size()));
                entry.rows.append(std::move(row));
            }
        }

        t_packedBefore = &packedBefore;
        try {
            writeNewEntry(entry);
        } catch (const Error &e) {
            t_packedBefore = nullptr;
            throw Error(e.text() + QStringLiteral("。修改没有写入"));
        }
        t_packedBefore = nullptr;
        entryWritten = true;
    };

    // What the housekeeping after the change needs, looked up beside the store's commit when the entry
    // is written on another thread: the redo entries a new change drops, and the entries and bytes the
    // limits count (without this entry's files, counted once they are complete).
    std::optional<QList<qint64>> undoneAhead;
    QList<qint64> numbersAhead;
    qint64 bytesAhead = 0;
    const auto lookAhead = [&] {
        try {
            undoneAhead = undoneEntries(table, entry.tableName);
            numbersAhead = numbers();
            bytesAhead = totalBytes(entry.number);
        } catch (...) {
            undoneAhead.reset(); // looked up again afterwards
        }
    };

    QHash<qint64, qint64> newKeys;
    if (!paradox && !sqlite) {
        writeEntry();
        step("entry-written");
        try {
            newKeys = inner.applyChanges(changes);
        } catch (...) {
            // The store changed nothing: neither does the journal.
            removeEntry(entry.number);
            throw;
        }
    } else {
        // The entry is made and written on another thread while the store gets the change ready; the
        // store commits only once the entry is on disk, so the entry still comes before the change.
        // Once the entry is on disk, the same thread looks up what the housekeeping after the change
        // needs while the store commits and syncs.
        std::promise<void> onDisk;
        std::future<void> entryOnDiskNow = onDisk.get_future();
        std::future<void> written = std::async(std::launch::async, [&] {
            try {
                writeEntry();
            } catch (...) {
                onDisk.set_exception(std::current_exception());
                throw;
            }
            onDisk.set_value();
            lookAhead();
        });
        bool stopped = false; // the step hook stopped the change, as a crash would: the entry stays
        BeforeCommit entryOnDisk([&] {
            entryOnDiskNow.get();
            try {
                step("entry-written");
            } catch (...) {
                stopped = true;
                throw;
            }
        });
        try {
            newKeys = inner.applyChanges(changes);
            written.get(); // a store that made no commit: nothing may stay unrecorded
        } catch (...) {
            if (written.valid()) {
                try {
                    written.get();
                } catch (...) {
                }
            }
            // The store changed nothing: neither does the journal.
            if (entryWritten && !stopped)
                removeEntry(entry.number);
            throw;
        }
    }
    step("change-made");
    for (auto it = addedRowOf.cbegin(); it != addedRowOf.cend(); ++it) {
        JournalRow &row = entry.rows[it.value()];
        row.afterLoc = newKeys.value(it.key(), -1);
        if (entry.keyField >= 0)
            row.after[entry.keyField] = row.afterLoc;
    }
    try {
        // Only the added rows' keys are new; the entry file holds the others.
        JournalStatus status;
        status.state = JournalState::Done;
        for (int row : std::as_const(addedRowOf))
            status.locators.append({row, {entry.rows[row].beforeLoc, entry.rows[row].afterLoc}});
        if (paradox)
            status.fingerprints = fingerprintsAt(inner, inPlacePlaces(entry));
        writeStatus(entry.number, status, false);
        if (undoneAhead) {
            dropUndone(*undoneAhead);
            prune(entry.number, numbersAhead,
                  bytesAhead + QFileInfo(entryPath(entry.number)).size() + QFileInfo(statusPath(entry.number)).size());
        } else {
            dropRedo(table, entry.tableName);
            prune(entry.number);
        }
    } catch (const Error &) {
        // The change is made; the entry stays pending and is resolved by the table at the next open.
    }
    return newKeys;
}

void ChangeJournal::recordFile(const QString &path, const QString &summary,
                               const std::function<void()> &write)
{
    recordFiles({path}, summary, write);
}

void ChangeJournal::recordFiles(const QStringList &paths, const QString &summary,
                                const std::function<void()> &write)
{
    // From the read of the files' bytes before to the status: the bytes the write starts from are the
    // ones on disk, and no other writer of ours changes a file in between.
    const WriteLock lock(lockFolder());
    if (paths.isEmpty()) {
        write();
        return;
    }
    JournalEntry entry = newEntry(JournalKind::File, -1, QString(), summary);
    const QString untouchedNote = paths.size() == 1
                                      ? QStringLiteral("%1 没有改动").arg(nativePath(paths.first()))
                                      : QStringLiteral("文件都没有改动");
    for (const QString &path : paths) {
        // Only regular files are read: a pipe or device would block the read, and the writers refuse
        // every target that is no regular file (or a link) anyway.
        const QFileInfo info(path);
        if (info.isSymLink() || (info.exists() && !info.isFile()))
            continue;
        JournalFile file;
        file.path = info.absoluteFilePath();
        QFile before(path);
        file.existedBefore = before.exists();
        if (file.existedBefore) {
            if (!before.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("无法读取 %1 以记入修改历史：%2。%3")
                                .arg(nativePath(path), before.errorString(),
                                     paths.size() == 1 ? QStringLiteral("文件没有改动")
                                                       : QStringLiteral("文件都没有改动")));
            file.bytesBefore = before.readAll();
        }
        entry.files.append(file);
    }
    if (entry.files.isEmpty()) {
        write();
        return;
    }
    entry.tableName = entry.files.first().path; // what the history lists as the entry's file
    try {
        writeNewEntry(entry);
    } catch (const Error &e) {
        throw Error(e.text() + QStringLiteral("。") + untouchedNote);
    }
    step("entry-written");
    const auto settle = [&] {
        bool anyChanged = false;
        for (JournalFile &file : entry.files) {
            noteAfter(file);
            anyChanged = anyChanged || !file.untouched;
        }
        if (!anyChanged) {
            removeEntry(entry.number); // nothing changed: nothing to take back
            return;
        }
        try {
            writeStatus(entry.number, statusOf(entry, JournalState::Done));
        } catch (const Error &e) {
            // The files are saved; the entry stays pending and is settled at the next open by what the
            // files hold.
            m_notices.append(QStringLiteral("文件已保存，但修改历史第 %1 条的完成标记没有写入（%2），下次打开时按文件补记")
                                 .arg(entry.number)
                                 .arg(e.text()));
            return;
        }
        try {
            dropRedo(-1, entry.tableName);
            prune(entry.number);
        } catch (const Error &) {
        }
    };
    try {
        write();
    } catch (...) {
        // What the failed save did change (a batch may have written some files) stays undoable.
        settle();
        throw;
    }
    step("change-made");
    settle();
}

void ChangeJournal::recordStructure(int table, TableStore &inner, StructureChange kind,
                                    const FieldList &after, const QString &summary,
                                    const std::function<void()> &change)
{
    const WriteLock lock(lockFolder());
    JournalEntry entry = newEntry(JournalKind::Field, table, inner.tableName(), summary);
    entry.structure = kind;
    entry.positional = dynamic_cast<ParadoxTableStore *>(&inner) != nullptr; // which kind of table it was
    entry.fieldsBefore = storedFields(inner);
    entry.fieldsAfter = after;
    try {
        writeNewEntry(entry);
    } catch (const Error &e) {
        throw Error(e.text() + QStringLiteral("。数据表的结构没有改动"));
    }
    step("entry-written");
    try {
        change();
    } catch (...) {
        // The change is all or nothing (one transaction, one file replaced): the table's fields say
        // whether it was made.
        try {
            const FieldList now = storedFields(inner);
            if (sameFieldLayout(now, entry.fieldsBefore))
                removeEntry(entry.number);
            else if (sameFieldLayout(now, entry.fieldsAfter))
                writeStatus(entry.number, statusOf(entry, JournalState::Done));
        } catch (const Error &) {
            // Left pending: the next open settles it by what the table holds.
        }
        throw;
    }
    step("change-made");
    try {
        writeStatus(entry.number, statusOf(entry, JournalState::Done));
        dropRedo(table, entry.tableName);
        prune(entry.number);
    } catch (const Error &) {
        // The change is made; the entry stays pending and is resolved by the table at the next open.
    }
}

void ChangeJournal::recordField(int table, const QString &tableName, const QString &summary)
{
    const WriteLock lock(lockFolder());
    JournalEntry entry = newEntry(JournalKind::Field, table, tableName, summary);
    try {
        writeNewEntry(entry);
        writeStatus(entry.number, statusOf(entry, JournalState::Done));
        prune(entry.number);
    } catch (const Error &) {
        // The field is added already; only its line in the history is missing.
    }
}

} // namespace vellora
