// The change journal's undo and redo: a change's inverse, or the change again, all or nothing.
#include "journal/ChangeJournal.h"

#include "common/Error.h"
#include "journal/JournalInternal.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "store/StoreStructure.h"
#include "text/FileWrite.h"
#include "text/WriteLock.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vellora {

using namespace journal;

void ChangeJournal::reverseFiles(const JournalEntry &entry, bool undoing, const QString &what)
{
    // Every file first: all of them must still hold what the change (or the undo) left, or none is written.
    for (const JournalFile &file : entry.files) {
        if (file.untouched)
            continue;
        const bool fromExists = undoing ? file.hasBytesAfter : file.existedBefore;
        const QByteArray &from = undoing ? file.bytesAfter : file.bytesBefore;
        QFile now(file.path);
        const QFileInfo info(file.path);
        const bool exists = info.exists() || info.isSymLink();
        // Something else in its place (a link, a pipe) is a change since, and is never read.
        const bool holds =
            exists == fromExists && (!exists || (info.isFile() && !info.isSymLink() &&
                                                 now.open(QIODevice::ReadOnly) && now.readAll() == from));
        if (!holds)
            throw Error(QStringLiteral("不能%1%2：文件 %3 之后又被改动过，没有写入")
                            .arg(undoing ? QStringLiteral("撤销") : QStringLiteral("重做"), what,
                                 nativePath(file.path)));
    }
    writeStatus(entry.number,
                statusOf(entry, undoing ? JournalState::UndoPending : JournalState::RedoPending));
    const auto put = [](const QString &path, bool exists, const QByteArray &bytes) {
        if (!exists) {
            if (!QFile::remove(path))
                throw Error(QStringLiteral("无法删除 %1").arg(nativePath(path)));
            return;
        }
        QSaveFile out(path);
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !syncToDisk(out) ||
            !out.commit())
            throw Error(QStringLiteral("无法写入 %1：%2").arg(nativePath(path), out.errorString()));
    };
    qsizetype written = 0;
    try {
        for (; written < entry.files.size(); ++written) {
            const JournalFile &file = entry.files[written];
            if (!file.untouched)
                put(file.path, undoing ? file.existedBefore : file.hasBytesAfter,
                    undoing ? file.bytesBefore : file.bytesAfter);
        }
    } catch (const Error &) {
        // All or nothing: the files already written get back what they held.
        for (qsizetype i = 0; i < written; ++i) {
            const JournalFile &file = entry.files[i];
            if (file.untouched)
                continue;
            try {
                put(file.path, undoing ? file.hasBytesAfter : file.existedBefore,
                    undoing ? file.bytesAfter : file.bytesBefore);
            } catch (const Error &) {
            }
        }
        writeStatus(entry.number, statusOf(entry, undoing ? JournalState::Done : JournalState::Undone));
        throw;
    }
    settleStatus(entry.number, statusOf(entry, undoing ? JournalState::Undone : JournalState::Done));
}

bool ChangeJournal::reverseInPlace(const JournalEntry &header, bool undoing, const StoreOf &storeOf)
{
    // The short way, for a change of rows where they stand (a fill, a paste over rows, renumbering): the
    // rows are read straight into the change that writes them back, and the store's own check before it
    // writes (SQLite: every loaded value; Paradox: the fingerprint of each record) is the check that the
    // table still holds what the change wrote. Whatever this way cannot settle goes the long way, which
    // reads the whole table, compares values and names the rows changed since.
    if (header.kind != JournalKind::Table || header.state != (undoing ? JournalState::Done : JournalState::Undone))
        return false;
    TableStore *found = storeOf ? storeOf(header.table) : nullptr;
    if (!found)
        return false;
    TableStore &store = *unjournaled(found);
    auto *paradox = dynamic_cast<ParadoxTableStore *>(&store);
    auto *sqlite = dynamic_cast<SqliteTableStore *>(&store);
    if ((!paradox && !sqlite) || header.positional != (paradox != nullptr) || !store.canWrite())
        return false;
    const FieldList fields = store.fields();
    if (fields.size() != header.fieldNames.size())
        return false;
    for (int f = 0; f < fields.size(); ++f) {
        if (fields[f].name != header.fieldNames[f])
            return false;
    }
    QFile statusFile(statusPath(header.number));
    QFile entryFile(entryPath(header.number));
    if (!statusFile.open(QIODevice::ReadOnly) || !entryFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray statusBytes = statusFile.readAll();
    JournalStatus status;
    QVector<JournalInPlaceRow> rows;
    try {
        status = decodeJournalStatus(statusBytes);
        if (status.state != header.state || !decodeJournalInPlace(entryFile.readAll(), undoing, sqlite, rows))
            return false;
    } catch (const Error &) {
        return false; // the long way says what is wrong
    }
    for (const auto &locator : std::as_const(status.locators)) {
        if (locator.first >= 0 && locator.first < rows.size()) {
            rows[locator.first].beforeLoc = locator.second.first;
            rows[locator.first].afterLoc = locator.second.second;
        }
    }
    QVector<qint64> places(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row that moved (a new rowid) or whose sides are the same is left to the long way, which
        // checks every row of the entry.
        if (rows[i].beforeLoc != rows[i].afterLoc || rows[i].beforeLoc < 0 || rows[i].cells.isEmpty())
            return false;
        places[i] = rows[i].beforeLoc;
    }

    ChangeSet changes;
    changes.changed.reserve(rows.size());
    if (paradox) {
        // Each record must still be the one the change (or the undo) left: its fingerprint then is in the
        // status, and the store checks the file against the fingerprints it holds as it writes.
        const QVector<qint64> &keys = paradox->keysInFileOrder();
        if (status.fingerprints.size() != rows.size() || keys.size() != header.countBefore ||
            fingerprintsAt(store, places) != status.fingerprints)
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i)
            changes.changed.insert(keys[places[i]], std::move(rows[i].cells));
    } else {
        changes.original.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            changes.changed.insert(places[i], std::move(rows[i].cells));
            changes.original.insertPacked(places[i], rows[i].packedFrom);
        }
    }
    rows.clear();

    JournalStatus pending;
    pending.state = undoing ? JournalState::UndoPending : JournalState::RedoPending;
    pending.locators = status.locators;
    writeStatus(header.number, pending);
    step("entry-written");
    try {
        store.applyChanges(changes);
    } catch (const Error &) {
        // Nothing was written: the status goes back as it was, and the long way decides.
        replaceSynced(statusPath(header.number), statusBytes, QStringLiteral("修改历史"));
        return false;
    } catch (...) {
        replaceSynced(statusPath(header.number), statusBytes, QStringLiteral("修改历史"));
        throw;
    }
    step("change-made");
    JournalStatus settled;
    settled.state = undoing ? JournalState::Undone : JournalState::Done;
    settled.locators = status.locators;
    settled.fingerprints = fingerprintsAt(store, places);
    settleStatus(header.number, settled, false);
    return true;
}

void ChangeJournal::reverse(const JournalEntry &header, bool undoing, const StoreOf &storeOf)
{
    if (reverseInPlace(header, undoing, storeOf))
        return;
    JournalEntry entry = readEntry(header.number, false);
    const QString what = QStringLiteral("第 %1 条（%2）").arg(entry.number).arg(entry.summary);
    if (entry.kind == JournalKind::Field && !entry.isUndoableStructure())
        throw Error(QStringLiteral("%1改变了数据表的结构（增加字段、调整字段顺序或数据库转换），不能撤销；"
                                   "改动前的备份在数据库文件夹的 Back 文件夹中")
                        .arg(what));
    if (entry.state == JournalState::Unresolved)
        throw Error(QStringLiteral("%1在程序中断后无法确定是否写入，不能撤销").arg(what));

    if (entry.kind == JournalKind::Field) {
        reverseStructure(entry, undoing, storeOf, what);
        return;
    }

    if (entry.kind == JournalKind::File) {
        reverseFiles(entry, undoing, what);
        return;
    }

    TableStore &store = writableStoreOf(entry, storeOf, what);
    const FieldList fields = store.fields();
    const QVector<int> map = storeFieldsOf(entry, fields);

    // The rows as the table holds them now, read afresh: a Paradox table's keys are its places from here.
    const bool anyUnknown = std::any_of(entry.rows.cbegin(), entry.rows.cend(), [&](const JournalRow &row) {
        return (undoing ? row.hasAfter && row.afterLoc < 0 : row.hasBefore && row.beforeLoc < 0);
    });
    QSet<qint64> needed;
    for (const JournalRow &row : std::as_const(entry.rows)) {
        needed.insert(row.beforeLoc);
        needed.insert(row.afterLoc);
    }
    const TableNow now = readTable(store, anyUnknown ? nullptr : &needed);
    QStringList differing;
    if (!holdsSide(entry, undoing, now, fields, &differing)) {
        const int shown = 20;
        QString list = QStringList(differing.mid(0, shown)).join(QStringLiteral("；"));
        if (differing.size() > shown)
            list += QStringLiteral(" 等 %1 行").arg(differing.size());
        throw Error(QStringLiteral("不能%1%2：这些行之后已被改动，没有写入：%3")
                        .arg(undoing ? QStringLiteral("撤销") : QStringLiteral("重做"), what, list));
    }

    // The inverse (or the change again) as one ChangeSet, checked by the store against the rows now.
    ChangeSet changes;
    QVector<int> addedRows;
    for (int i = 0; i < entry.rows.size(); ++i) {
        const JournalRow &row = entry.rows[i];
        const bool hasFrom = undoing ? row.hasAfter : row.hasBefore;
        const bool hasTo = undoing ? row.hasBefore : row.hasAfter;
        const qint64 fromLoc = undoing ? row.afterLoc : row.beforeLoc;
        const RowValues &from = undoing ? row.after : row.before;
        const RowValues &to = undoing ? row.before : row.after;
        if (hasFrom && hasTo) {
            QHash<int, QVariant> cells;
            for (int f = 0; f < entry.fieldNames.size(); ++f) {
                if (f == entry.keyField || map[f] < 0)
                    continue;
                if (!sameStoredValue(from.value(f), to.value(f)) ||
                    from.value(f).typeId() != to.value(f).typeId())
                    cells.insert(map[f], to.value(f));
            }
            if (!cells.isEmpty()) {
                changes.changed.insert(fromLoc, cells);
                changes.original.insert(fromLoc, now.rows.value(fromLoc));
            }
        } else if (hasFrom) {
            changes.deleted.append(fromLoc);
            changes.original.insert(fromLoc, now.rows.value(fromLoc));
        } else if (hasTo) {
            addedRows.append(i);
        }
    }
    // Rows put back stand where they stood: in their order, before the row that followed them.
    std::sort(addedRows.begin(), addedRows.end(), [&](int a, int b) {
        return undoing ? entry.rows[a].beforeLoc < entry.rows[b].beforeLoc
                       : entry.rows[a].afterLoc < entry.rows[b].afterLoc;
    });
    for (int i : addedRows) {
        const JournalRow &row = entry.rows[i];
        ChangeSet::AddedRow added;
        added.tempKey = -(i + 1);
        added.restoreKey = undoing ? row.beforeLoc : row.afterLoc;
        added.beforeKey = entry.positional ? row.anchor : -1;
        added.values = RowValues(fields.size());
        const RowValues &to = undoing ? row.before : row.after;
        for (int f = 0; f < entry.fieldNames.size(); ++f) {
            if (map[f] >= 0 && f != entry.keyField)
                added.values[map[f]] = to.value(f);
        }
        changes.added.append(added);
    }

    writeStatus(entry.number,
                statusOf(entry, undoing ? JournalState::UndoPending : JournalState::RedoPending));
    step("entry-written");
    QHash<qint64, qint64> newKeys;
    try {
        newKeys = store.applyChanges(changes);
    } catch (...) {
        writeStatus(entry.number, statusOf(entry, undoing ? JournalState::Done : JournalState::Undone));
        throw;
    }
    step("change-made");
    for (int i : addedRows) {
        if (entry.positional)
            continue; // the places are the ones recorded
        qint64 &loc = undoing ? entry.rows[i].beforeLoc : entry.rows[i].afterLoc;
        loc = newKeys.value(-(i + 1), loc);
    }
    JournalStatus settled = statusOf(entry, undoing ? JournalState::Undone : JournalState::Done);
    // The table was read afresh above, so a Paradox store's keys are the places: the fingerprints of
    // rows changed in place let the next undo or redo of this entry go the short way.
    settled.fingerprints = fingerprintsAt(store, inPlacePlaces(entry));
    settleStatus(entry.number, settled, false);
}

TableStore &ChangeJournal::writableStoreOf(const JournalEntry &entry, const StoreOf &storeOf, const QString &what)
{
    TableStore *found = storeOf ? storeOf(entry.table) : nullptr;
    if (!found)
        throw Error(QStringLiteral("%1的数据表没有打开").arg(what));
    TableStore &store = *unjournaled(found);
    if (!store.canWrite())
        throw Error(store.readOnlyReason());
    return store;
}

void ChangeJournal::reverseStructure(const JournalEntry &entry, bool undoing, const StoreOf &storeOf,
                                     const QString &what)
{
    const QString verb = undoing ? QStringLiteral("撤销") : QStringLiteral("重做");
    TableStore &store = writableStoreOf(entry, storeOf, what);
    const FieldList &from = undoing ? entry.fieldsAfter : entry.fieldsBefore;
    const FieldList &to = undoing ? entry.fieldsBefore : entry.fieldsAfter;
    // The table as it is now, not as the open store read it.
    std::unique_ptr<TableStore> fresh = freshStore(store);
    const FieldList now = fresh->fields();
    if (!sameFieldLayout(now, from)) {
        QStringList names;
        for (const FieldDef &field : now)
            names.append(field.name);
        throw Error(QStringLiteral("不能%1%2：数据表的字段之后已被改动（现在是 %3），没有写入")
                        .arg(verb, what, names.join(QStringLiteral("、"))));
    }
    if (entry.structure == StructureChange::FieldAdded &&
        entry.fieldsAfter.size() != entry.fieldsBefore.size() + 1)
        throw Error(QStringLiteral("修改历史第 %1 条已损坏").arg(entry.number));
    if (entry.structure == StructureChange::FieldAdded && undoing) {
        // Taking the field out loses what it holds: only a field no row has filled goes.
        const int field = int(now.size()) - 1;
        const bool positional = dynamic_cast<ParadoxTableStore *>(&store) != nullptr;
        QStringList holding;
        qint64 place = 0;
        fresh->loadAll([&](qint64 key, RowValues &&values) {
            const qint64 loc = positional ? place++ : key;
            const QVariant &value = values.value(field);
            const bool empty = !value.isValid() || value.isNull() ||
                               (value.typeId() == QMetaType::QString && value.toString().isEmpty());
            if (empty)
                return;
            QString label = positional ? QStringLiteral("第 %1 条记录").arg(loc + 1)
                                       : QStringLiteral("rowid %1").arg(loc);
            QStringList shown;
            for (int f = 0; f < now.size() - 1 && shown.size() < 2; ++f) {
                if (!now[f].isRowKey)
                    shown.append(now[f].name + u'=' + values.value(f).toString());
            }
            shown.append(now[field].name + u'=' + value.toString());
            holding.append(label + QStringLiteral("（") + shown.join(QStringLiteral("，")) +
                           QStringLiteral("）"));
        });
        if (!holding.isEmpty()) {
            const int shownRows = 20;
            QString list = QStringList(holding.mid(0, shownRows)).join(QStringLiteral("；"));
            if (holding.size() > shownRows)
                list += QStringLiteral(" 等 %1 行").arg(holding.size());
            throw Error(QStringLiteral("不能%1%2：这些行的字段 %3 有值，去掉它会丢失这些值，没有写入：%4")
                            .arg(verb, what, now[field].name, list));
        }
    }
    fresh.reset();

    writeStatus(entry.number,
                statusOf(entry, undoing ? JournalState::UndoPending : JournalState::RedoPending));
    step("entry-written");
    try {
        if (entry.structure == StructureChange::FieldAdded) {
            if (undoing)
                dropStoredField(store, from.last().name);
            else
                addStoredField(store, to.last());
        } else {
            QStringList order;
            for (const FieldDef &field : to) {
                if (!field.isRowKey)
                    order.append(field.name);
            }
            reorderStoredFields(store, order);
        }
    } catch (...) {
        // All or nothing: where the table still holds the side it had, the entry stands as before.
        try {
            if (sameFieldLayout(storedFields(store), from))
                writeStatus(entry.number,
                            statusOf(entry, undoing ? JournalState::Done : JournalState::Undone));
        } catch (const Error &) {
        }
        throw;
    }
    step("change-made");
    settleStatus(entry.number, statusOf(entry, undoing ? JournalState::Undone : JournalState::Done));
}

QList<JournalEntry> ChangeJournal::undo(const StoreOf &storeOf, int table, qint64 downTo)
{
    // The entries are read, checked and reversed under the lock: no other writer of ours changes the
    // tables or the history in between.
    const WriteLock lock(lockFolder());
    QList<JournalEntry> targets;
    for (const JournalEntry &entry : entries(table)) {
        if (downTo >= 0 && entry.number < downTo)
            break;
        if (entry.state == JournalState::Undone)
            continue;
        targets.append(entry);
        if (downTo < 0)
            break;
    }
    if (targets.isEmpty())
        throw Error(downTo >= 0 ? QStringLiteral("修改历史里没有第 %1 条或之后可撤销的修改").arg(downTo)
                                : QStringLiteral("没有可撤销的修改"));
    // After a change of a table's structure the open stores list the fields of before: such a change
    // goes alone, checked before anything is written.
    if (targets.size() > 1) {
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const JournalEntry &entry = targets[i];
            if (entry.kind != JournalKind::Field)
                continue;
            const QString what = QStringLiteral("第 %1 条（%2）").arg(entry.number).arg(entry.summary);
            throw Error(
                i > 0 ? QStringLiteral("%1改变了数据表的结构，不能和其他修改一起撤销：请先撤销到第 %2 条，"
                                       "再单独撤销第 %3 条")
                            .arg(what, QString::number(targets[i - 1].number), QString::number(entry.number))
                      : QStringLiteral("%1改变了数据表的结构，不能和其他修改一起撤销：请先单独撤销它，"
                                       "再撤销到第 %2 条")
                            .arg(what, QString::number(downTo)));
        }
    }
    QList<JournalEntry> done;
    for (const JournalEntry &entry : std::as_const(targets)) {
        try {
            reverse(entry, true, storeOf);
            done.append(entry);
        } catch (const Error &e) {
            // All or nothing: what this call undid is done again, newest last.
            QString rollback;
            for (auto it = done.crbegin(); it != done.crend(); ++it) {
                try {
                    reverse(*it, false, storeOf);
                } catch (const Error &again) {
                    rollback += QStringLiteral("\n恢复第 %1 条失败：%2").arg(it->number).arg(again.text());
                }
            }
            throw Error(e.text() + rollback);
        }
    }
    return done;
}

QList<JournalEntry> ChangeJournal::redo(const StoreOf &storeOf, int table)
{
    const WriteLock lock(lockFolder());
    const JournalEntry next = nextRedo(table);
    if (next.number == 0)
        throw Error(QStringLiteral("没有可重做的修改"));
    reverse(next, false, storeOf);
    return {next};
}

} // namespace vellora
