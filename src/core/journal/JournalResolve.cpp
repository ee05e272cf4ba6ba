// The change journal's crash resolution: which side of an entry a table holds, and pending entries settled.
#include "journal/ChangeJournal.h"

#include "common/Error.h"
#include "journal/JournalInternal.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "store/StoreStructure.h"
#include "text/WriteLock.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace vellora {

using namespace journal;

namespace {

// A row's values in the entry's field order, from a row of `fields`.
RowValues toEntryOrder(const RowValues &values, const QVector<int> &storeFieldOf)
{
    RowValues row(storeFieldOf.size());
    for (int f = 0; f < storeFieldOf.size(); ++f) {
        if (storeFieldOf[f] >= 0)
            row[f] = values.value(storeFieldOf[f]);
    }
    return row;
}

// The row holds `expected` in every field of the entry, the row key aside. A null autoincrement value
// recorded for an added row matches whatever number the store gave it.
bool rowHolds(const JournalEntry &entry, const RowValues &expected, const RowValues &now,
              const QVector<int> &map, bool added)
{
    for (int f = 0; f < entry.fieldNames.size(); ++f) {
        if (f == entry.keyField || map[f] < 0)
            continue;
        const QVariant &want = expected.value(f);
        if (added && entry.fieldTypes.value(f) == FieldType::AutoInc && want.isNull())
            continue;
        if (!sameStoredValue(want, now.value(map[f])))
            return false;
    }
    return true;
}

QString rowLabel(const JournalEntry &entry, qint64 loc, const RowValues &values)
{
    QString label =
        entry.positional ? QStringLiteral("第 %1 条记录").arg(loc + 1) : QStringLiteral("rowid %1").arg(loc);
    QStringList shown;
    for (int f = 0; f < entry.fieldNames.size() && shown.size() < 2; ++f) {
        if (f != entry.keyField)
            shown.append(entry.fieldNames[f] + u'=' + values.value(f).toString());
    }
    return shown.isEmpty()
               ? label
               : label + QStringLiteral("（") + shown.join(QStringLiteral("，")) + QStringLiteral("）");
}

} // namespace

namespace journal {

QVector<int> storeFieldsOf(const JournalEntry &entry, const FieldList &fields)
{
    QVector<int> map(entry.fieldNames.size(), -1);
    for (int f = 0; f < entry.fieldNames.size(); ++f)
        map[f] = indexOfField(fields, entry.fieldNames[f]);
    return map;
}

TableNow readTable(TableStore &store, const QSet<qint64> *only)
{
    TableNow now;
    store.loadAll([&](qint64 key, RowValues &&values) {
        ++now.count;
        if (!only || only->contains(key))
            now.rows.insert(key, std::move(values));
    });
    return now;
}

bool holdsSide(JournalEntry &entry, bool after, const TableNow &now, const FieldList &fields,
               QStringList *differing)
{
    const QVector<int> map = storeFieldsOf(entry, fields);
    bool holds = true;
    const qint64 count = after ? entry.countAfter() : entry.countBefore;
    if (entry.positional && count >= 0 && count != now.count) {
        holds = false;
        if (differing)
            differing->append(QStringLiteral("数据表的行数已从 %1 变为 %2").arg(count).arg(now.count));
    }
    QSet<qint64> claimed;
    for (const JournalRow &row : std::as_const(entry.rows)) {
        const qint64 loc = after ? row.afterLoc : row.beforeLoc;
        if ((after ? row.hasAfter : row.hasBefore) && loc >= 0)
            claimed.insert(loc);
    }
    // Rows of this side first, so that the keys they hold are claimed before a row of the other side
    // is looked for as gone.
    for (int pass = 0; pass < 2; ++pass)
        for (JournalRow &row : entry.rows) {
            const bool has = after ? row.hasAfter : row.hasBefore;
            if (has != (pass == 0))
                continue;
            qint64 &loc = after ? row.afterLoc : row.beforeLoc;
            const RowValues &values = after ? row.after : row.before;
            const bool added = after ? !row.hasBefore : !row.hasAfter;
            if (has && loc < 0 && !entry.positional) {
                // An added row whose key the store gave after a crash: the first unclaimed row holding it.
                for (auto it = now.rows.cbegin(); it != now.rows.cend(); ++it) {
                    if (!claimed.contains(it.key()) && it.key() > entry.maxKeyBefore &&
                        rowHolds(entry, values, it.value(), map, added)) {
                        loc = it.key();
                        claimed.insert(loc);
                        break;
                    }
                }
            }
            if (has) {
                const auto found = now.rows.constFind(loc);
                if (loc < 0 || found == now.rows.cend() ||
                    !rowHolds(entry, values, found.value(), map, added)) {
                    holds = false;
                    if (differing)
                        differing->append(rowLabel(entry, loc, values));
                }
            } else if (!entry.positional) {
                // The row must be gone (keys last; in a Paradox table the count says it), unless a row of
                // this side took its key again (SQLite gives an emptied table's keys out anew).
                const qint64 other = after ? row.beforeLoc : row.afterLoc;
                const auto found = now.rows.constFind(other);
                if (other >= 0 && !claimed.contains(other) && found != now.rows.cend() &&
                    rowHolds(entry, after ? row.before : row.after, found.value(), map, !added)) {
                    holds = false;
                    if (differing)
                        differing->append(rowLabel(entry, other, after ? row.before : row.after));
                }
            }
        }
    return holds;
}

} // namespace journal

void journal::noteAfter(JournalFile &file)
{
    QFile now(file.path);
    const QFileInfo info(file.path);
    file.hasBytesAfter = info.isFile() && !info.isSymLink() && now.open(QIODevice::ReadOnly);
    file.bytesAfter = file.hasBytesAfter ? now.readAll() : QByteArray();
    file.untouched = file.existedBefore ? (file.hasBytesAfter && file.bytesAfter == file.bytesBefore)
                                        : !QFileInfo::exists(file.path);
}

namespace {

// Whether the writer of the journal's pending entries is gone: the lock is free (a live writer holds it
// from an entry's number to its status). Held by this thread, it tells the same.
bool writerGone(const QString &lockFolder, std::optional<WriteLock> &lock)
{
    try {
        lock.emplace(lockFolder, 0);
        return true;
    } catch (const Error &) {
        return false;
    }
}

} // namespace

void ChangeJournal::resolvePendingFiles()
{
    if (m_unfinished.isEmpty() || !QFileInfo(m_folder).isDir())
        return;
    std::optional<WriteLock> lock;
    if (!writerGone(lockFolder(), lock))
        return; // a save of files is still under way: its writer settles it
    for (qint64 number : std::as_const(m_unfinished)) {
        JournalEntry entry;
        try {
            entry = readEntry(number, false);
        } catch (const Error &) {
            continue; // a table's entry cut short is settled when its table opens
        }
        if (entry.kind != JournalKind::File)
            continue;
        const QString what = QStringLiteral("第 %1 条（%2）").arg(number).arg(entry.summary);
        try {
            if (entry.state == JournalState::Pending) {
                // The files say whether the save was made: all as before, it was not; else it was.
                bool anyChanged = false;
                for (JournalFile &file : entry.files) {
                    noteAfter(file);
                    anyChanged = anyChanged || !file.untouched;
                }
                if (anyChanged) {
                    writeStatus(number, statusOf(entry, JournalState::Done));
                    m_notices.append(QStringLiteral("上次没有记完的文件修改%1已经写入，记为完成").arg(what));
                } else {
                    removeEntry(number);
                    m_notices.append(QStringLiteral("上次中断的文件修改%1没有写入，已从修改历史中去掉").arg(what));
                }
            } else if (entry.state == JournalState::UndoPending || entry.state == JournalState::RedoPending) {
                // An undo or redo of files: which side every file holds now.
                bool before = true;
                bool after = true;
                for (const JournalFile &file : entry.files) {
                    if (file.untouched)
                        continue;
                    JournalFile now = file;
                    noteAfter(now);
                    const bool exists = QFileInfo::exists(file.path);
                    before = before && exists == file.existedBefore && (!exists || now.bytesAfter == file.bytesBefore);
                    after = after && exists == file.hasBytesAfter && (!exists || now.bytesAfter == file.bytesAfter);
                }
                const JournalState state = after ? JournalState::Done
                                           : before ? JournalState::Undone
                                                    : JournalState::Unresolved;
                writeStatus(number, statusOf(entry, state));
                m_notices.append(state == JournalState::Unresolved
                                     ? QStringLiteral("上次中断的撤销或重做%1无法确定，它不能再撤销").arg(what)
                                     : QStringLiteral("上次没有记完的撤销或重做%1已按文件补记").arg(what));
            }
        } catch (const Error &e) {
            m_notices.append(QStringLiteral("无法补记上次的文件修改%1：%2").arg(what, e.text()));
        }
    }
}

std::unique_ptr<TableStore> ChangeJournal::wrap(int table, std::unique_ptr<TableStore> inner)
{
    resolvePending(table, *inner);
    return std::make_unique<JournaledStore>(shared_from_this(), table, std::move(inner));
}

void ChangeJournal::resolvePending(int table, TableStore &inner)
{
    if (m_unfinished.isEmpty() || !QFileInfo(m_folder).isDir())
        return;
    // Only entries whose writer is gone are settled: another process of ours may be writing one now.
    std::optional<WriteLock> lock;
    if (!writerGone(lockFolder(), lock))
        return;
    // Only what was unfinished when the journal was opened: the others were settled then.
    for (qint64 number : std::as_const(m_unfinished)) {
        JournalState state = JournalState::Done;
        QFile statusFile(statusPath(number));
        if (statusFile.open(QIODevice::ReadOnly)) {
            try {
                state = decodeJournalStatus(statusFile.readAll()).state;
            } catch (const Error &) {
                continue; // set aside at open already
            }
        } else {
            state = JournalState::Pending;
        }
        if (state != JournalState::Pending && state != JournalState::UndoPending &&
            state != JournalState::RedoPending)
            continue;
        JournalEntry entry;
        try {
            entry = readEntry(number, false);
        } catch (const Error &) {
            // An entry cut short by a crash while it was written: the change never began.
            if (state == JournalState::Pending) {
                if (QFile file(entryPath(number)); file.open(QIODevice::ReadOnly)) {
                    try {
                        if (decodeJournalEntry(file.read(64 * 1024), true).table != table)
                            continue;
                    } catch (const Error &) {
                    }
                }
                removeEntry(number);
            }
            continue;
        }
        if (entry.table != table || (entry.kind != JournalKind::Table && !entry.isUndoableStructure()))
            continue;
        try {
            JournalEntry asAfter = entry;
            JournalEntry asBefore = entry;
            bool after = false;
            bool before = false;
            if (entry.kind == JournalKind::Field) {
                // Only a table of the kind it was made in (the SQLite and Paradox tables of one folder
                // share the journal) can tell.
                if (entry.positional != (dynamic_cast<ParadoxTableStore *>(&inner) != nullptr) ||
                    (!entry.positional && !dynamic_cast<SqliteTableStore *>(&inner)))
                    continue;
                // A change of the structure is all or nothing: the table's fields tell which side it holds.
                const FieldList fields = storedFields(inner);
                after = sameFieldLayout(fields, entry.fieldsAfter);
                before = !after && sameFieldLayout(fields, entry.fieldsBefore);
            } else {
                const TableNow now = readTable(inner, nullptr);
                const FieldList fields = inner.fields();
                after = holdsSide(asAfter, true, now, fields, nullptr);
                before = !after && holdsSide(asBefore, false, now, fields, nullptr);
            }
            const QString what = QStringLiteral("第 %1 条（%2）").arg(number).arg(entry.summary);
            if (state == JournalState::Pending) {
                if (after) {
                    writeStatus(number, statusOf(asAfter, JournalState::Done));
                    m_notices.append(QStringLiteral("上次中断的修改%1已经写入，记为完成").arg(what));
                } else if (before) {
                    removeEntry(number);
                    m_notices.append(
                        QStringLiteral("上次中断的修改%1没有写入，已从修改历史中去掉").arg(what));
                } else {
                    writeStatus(number, statusOf(entry, JournalState::Unresolved));
                    m_notices.append(
                        QStringLiteral("上次中断的修改%1无法确定是否写入，它不能再撤销").arg(what));
                }
            } else {
                const bool undoing = state == JournalState::UndoPending;
                if (after) {
                    writeStatus(number, statusOf(asAfter, JournalState::Done));
                } else if (before) {
                    writeStatus(number, statusOf(asBefore, JournalState::Undone));
                } else {
                    writeStatus(number, statusOf(entry, JournalState::Unresolved));
                }
                m_notices.append(
                    QStringLiteral("上次中断的%1%2：%3")
                        .arg(undoing ? QStringLiteral("撤销") : QStringLiteral("重做"), what,
                             after ? (undoing ? QStringLiteral("没有写入") : QStringLiteral("已经写入"))
                             : before ? (undoing ? QStringLiteral("已经写入") : QStringLiteral("没有写入"))
                                      : QStringLiteral("无法确定，它不能再撤销")));
            }
        } catch (const Error &e) {
            m_notices.append(QStringLiteral("无法检查上次中断的修改第 %1 条：%2").arg(number).arg(e.text()));
        }
    }
}

} // namespace vellora
