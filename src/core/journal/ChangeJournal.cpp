// The change journal of one database: every change of a table or a server file as an entry on disk,
// written before the change and marked done after it, and undo and redo by writing a change's inverse.
#include "journal/ChangeJournal.h"

#include "common/Error.h"
#include "store/CommitHook.h"
#include "store/StoreStructure.h"
#include "journal/JournalPacked.h"
#include "values/PackedRowsVisit.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "text/FileWrite.h"

#include <algorithm>
#include <future>
#include <optional>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sqlite3.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vellora {

namespace {

QString g_origin = QStringLiteral("窗口");
thread_local QString g_note;
std::function<void(const char *)> g_stepHook;

void step(const char *name)
{
    if (g_stepHook)
        g_stepHook(name);
}

// Replaces `path` with `bytes` in one step, synced before the rename; the rename itself is synced
// with the folder when `syncRename`.
void replaceSynced(const QString &path, const QByteArray &bytes, const QString &what, bool syncRename = true)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !syncToDisk(file) ||
        !file.commit())
        throw Error(QStringLiteral("无法写入%1 %2：%3")
                        .arg(what, QDir::toNativeSeparators(path), file.errorString()));
    if (syncRename)
        syncFolder(QFileInfo(path).absolutePath());
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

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

// Where each entry field is in the store's fields (-1: the store no longer has it).
QVector<int> storeFieldsOf(const JournalEntry &entry, const FieldList &fields)
{
    QVector<int> map(entry.fieldNames.size(), -1);
    for (int f = 0; f < entry.fieldNames.size(); ++f)
        map[f] = indexOfField(fields, entry.fieldNames[f]);
    return map;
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

// Every row of the store by key, and their count.
struct TableNow
{
    QHash<qint64, RowValues> rows;
    qint64 count = 0;
};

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

// Whether the table holds the entry's `after` side (or its before side), by the rows the entry names.
// Rows of that side whose locator is unknown (-1) are found by their values, and their locators filled.
// Rows it names that differ go to `differing`.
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

} // namespace

void setJournalOrigin(const QString &origin)
{
    g_origin = origin;
}

QString journalOrigin()
{
    return g_origin;
}

JournalNote::JournalNote(const QString &summary) : m_previous(g_note)
{
    g_note = summary;
}

JournalNote::~JournalNote()
{
    g_note = m_previous;
}

QString JournalNote::current()
{
    return g_note;
}

QString journalFolderOf(const QString &dbFolder)
{
    return QDir(dbFolder).filePath(QStringLiteral("Back/Journal"));
}

void recordFileSave(const QString &dbFolder, const QString &path, const QString &summary,
                    const std::function<void()> &write)
{
    recordFilesSave(dbFolder, {path}, summary, write);
}

void recordFilesSave(const QString &dbFolder, const QStringList &paths, const QString &summary,
                     const std::function<void()> &write)
{
    if (dbFolder.isEmpty()) {
        write();
        return;
    }
    std::make_shared<ChangeJournal>(journalFolderOf(dbFolder))->recordFiles(paths, summary, write);
}

TableStore *unjournaled(TableStore *store)
{
    if (auto *journaled = dynamic_cast<JournaledStore *>(store))
        return &journaled->inner();
    return store;
}

void ChangeJournal::setStepHook(std::function<void(const char *)> hook)
{
    g_stepHook = std::move(hook);
}

ChangeJournal::ChangeJournal(const QString &folder, JournalLimits limits) : m_folder(folder), m_limits(limits)
{
    openFolder();
}

QStringList ChangeJournal::takeNotices()
{
    QStringList notices;
    notices.swap(m_notices);
    return notices;
}

QString ChangeJournal::entryPath(qint64 number) const
{
    return QDir(m_folder).filePath(QStringLiteral("%1.entry").arg(number, 6, 10, QLatin1Char('0')));
}

QString ChangeJournal::statusPath(qint64 number) const
{
    return QDir(m_folder).filePath(QStringLiteral("%1.state").arg(number, 6, 10, QLatin1Char('0')));
}

QList<qint64> ChangeJournal::numbers() const
{
    // Every change lists the folder: read as it comes, the names checked here, sorted as numbers.
    QList<qint64> list;
    QDirIterator files(m_folder, QDir::Files);
    while (files.hasNext()) {
        const QString name = files.nextFileInfo().fileName();
        if (!name.endsWith(QLatin1String(".entry")))
            continue;
        bool ok = false;
        const qint64 number = QStringView(name).chopped(6).toLongLong(&ok);
        if (ok && number > 0)
            list.append(number);
    }
    std::sort(list.begin(), list.end());
    return list;
}

void ChangeJournal::setAside(const QString &why)
{
    const QString aside = m_folder + QStringLiteral("-damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const bool moved = QDir().rename(m_folder, aside);
    m_notices.append(
        moved ? QStringLiteral("修改历史无法读取（%1），已移到 %2，从头重新记录").arg(why, nativePath(aside))
              : QStringLiteral("修改历史无法读取（%1），也无法移开：%2").arg(why, nativePath(m_folder)));
}

void ChangeJournal::openFolder()
{
    const QFileInfo info(m_folder);
    if (info.exists() && !info.isDir()) {
        setAside(QStringLiteral("它不是文件夹"));
        return;
    }
    if (!info.exists())
        return;
    // Every status must read; an entry without one (or still pending) is resolved when its table opens.
    QList<qint64> unfinished;
    for (qint64 number : numbers()) {
        QFile status(statusPath(number));
        if (!status.exists()) {
            unfinished.append(number);
            continue;
        }
        if (!status.open(QIODevice::ReadOnly)) {
            setAside(status.errorString());
            return;
        }
        try {
            const JournalState state = decodeJournalStatus(status.readAll()).state;
            if (state == JournalState::Pending || state == JournalState::UndoPending ||
                state == JournalState::RedoPending)
                unfinished.append(number);
        } catch (const Error &e) {
            setAside(QStringLiteral("第 %1 条：%2").arg(number).arg(e.text()));
            return;
        }
    }
    m_unfinished = unfinished;
}

JournalEntry ChangeJournal::readEntry(qint64 number, bool headerOnly)
{
    QFile file(entryPath(number));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("修改历史里没有第 %1 条").arg(number));
    const QByteArray bytes = headerOnly ? file.read(64 * 1024) : file.readAll();
    JournalEntry entry;
    try {
        entry = decodeJournalEntry(bytes, headerOnly);
    } catch (const Error &) {
        if (!headerOnly || bytes.size() < 64 * 1024)
            throw Error(QStringLiteral("修改历史第 %1 条已损坏").arg(number));
        file.seek(0);
        entry = decodeJournalEntry(file.readAll(), true);
    }
    entry.number = number;
    QFile statusFile(statusPath(number));
    if (statusFile.open(QIODevice::ReadOnly)) {
        const JournalStatus status = decodeJournalStatus(statusFile.readAll());
        entry.state = status.state;
        for (const auto &locator : status.locators) {
            if (locator.first >= 0 && locator.first < entry.rows.size()) {
                entry.rows[locator.first].beforeLoc = locator.second.first;
                entry.rows[locator.first].afterLoc = locator.second.second;
            }
        }
        if (entry.keyField >= 0) {
            for (JournalRow &row : entry.rows) {
                if (row.hasBefore)
                    row.before[entry.keyField] = row.beforeLoc;
                if (row.hasAfter)
                    row.after[entry.keyField] = row.afterLoc;
            }
        }
        for (qsizetype i = 0; i < status.filesAfter.size() && i < entry.files.size(); ++i) {
            entry.files[i].hasBytesAfter = status.filesAfter[i].hasBytes;
            entry.files[i].bytesAfter = status.filesAfter[i].bytes;
            entry.files[i].untouched = status.filesAfter[i].untouched;
        }
    } else {
        entry.state = JournalState::Pending;
    }
    return entry;
}

void ChangeJournal::writeStatus(qint64 number, const JournalStatus &status, bool syncRename)
{
    replaceSynced(statusPath(number), encodeJournalStatus(status), QStringLiteral("修改历史"), syncRename);
}

namespace {

// The locators of every row, for a status that keeps what the store gave.
JournalStatus statusOf(const JournalEntry &entry, JournalState state)
{
    JournalStatus status;
    status.state = state;
    for (int i = 0; i < entry.rows.size(); ++i)
        status.locators.append({i, {entry.rows[i].beforeLoc, entry.rows[i].afterLoc}});
    for (const JournalFile &file : entry.files)
        status.filesAfter.append({file.hasBytesAfter, file.bytesAfter, file.untouched});
    return status;
}

// Paradox: the fingerprint of the record at each of `places` as the store last read or wrote it; empty
// when the store is no Paradox store or a place is outside the table.
QVector<quint64> fingerprintsAt(TableStore &store, const QVector<qint64> &places)
{
    const auto *paradox = dynamic_cast<const ParadoxTableStore *>(&store);
    if (!paradox)
        return {};
    const QVector<quint64> &all = paradox->fingerprintsInFileOrder();
    QVector<quint64> fingerprints(places.size());
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (places[i] < 0 || places[i] >= all.size())
            return {};
        fingerprints[i] = all[places[i]];
    }
    return fingerprints;
}

// The places of an entry's rows on one side, when every row changed where it stands; empty otherwise.
QVector<qint64> inPlacePlaces(const JournalEntry &entry)
{
    QVector<qint64> places;
    places.reserve(entry.rows.size());
    for (const JournalRow &row : entry.rows) {
        if (!row.hasBefore || !row.hasAfter || row.beforeLoc != row.afterLoc)
            return {};
        places.append(row.afterLoc);
    }
    return places;
}

// The packed rows before of the entry this thread is writing (see recordAndApply), for writeNewEntry.
thread_local const QVector<QByteArray> *t_packedBefore = nullptr;

} // namespace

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
            const QString why = file.errorString();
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

void ChangeJournal::removeEntry(qint64 number)
{
    QFile::remove(statusPath(number));
    QFile::remove(entryPath(number));
}

void ChangeJournal::dropRedo(int table, const QString &tableName)
{
    dropUndone(undoneEntries(table, tableName));
}

QList<qint64> ChangeJournal::undoneEntries(int table, const QString &tableName)
{
    QList<qint64> undone;
    for (qint64 number : numbers()) {
        QFile statusFile(statusPath(number));
        if (!statusFile.open(QIODevice::ReadOnly))
            continue;
        // The state is the byte after the magic: only a status that says undone is read whole and
        // checked, since a status of a large change keeps a fingerprint per row.
        const QByteArray head = statusFile.read(5);
        if (head.size() == 5 && quint8(head[4]) != quint8(JournalState::Undone))
            continue;
        try {
            statusFile.seek(0);
            if (decodeJournalStatus(statusFile.readAll()).state != JournalState::Undone)
                continue;
            const JournalEntry header = readEntry(number, true);
            if (header.table == table && (table >= 0 || header.tableName == tableName))
                undone.append(number);
        } catch (const Error &) {
        }
    }
    return undone;
}

void ChangeJournal::dropUndone(const QList<qint64> &numbers)
{
    for (qint64 number : numbers) {
        QFile statusFile(statusPath(number));
        try {
            // Looked at again: found undone a moment ago, it may have been redone since.
            if (statusFile.open(QIODevice::ReadOnly) &&
                decodeJournalStatus(statusFile.readAll()).state == JournalState::Undone)
                removeEntry(number);
        } catch (const Error &) {
        }
    }
}

qint64 ChangeJournal::totalBytes(qint64 except) const
{
    const QString skipped = except > 0 ? QFileInfo(entryPath(except)).completeBaseName() + u'.' : QString();
    qint64 total = 0;
    QDirIterator files(m_folder, QDir::Files);
    while (files.hasNext()) {
        const QFileInfo file = files.nextFileInfo();
        if (skipped.isEmpty() || !file.fileName().startsWith(skipped))
            total += file.size();
    }
    return total;
}

void ChangeJournal::prune(qint64 keep)
{
    prune(keep, numbers(), totalBytes());
}

void ChangeJournal::prune(qint64 keep, QList<qint64> list, qint64 total)
{
    while (!list.isEmpty() && list.first() != keep &&
           (list.size() > m_limits.maxEntries || total > m_limits.maxBytes)) {
        const qint64 oldest = list.takeFirst();
        total -= QFileInfo(entryPath(oldest)).size() + QFileInfo(statusPath(oldest)).size();
        // A large entry's space is freed beside the change that made room for it.
        const int entryFile = holdFile(entryPath(oldest));
        removeEntry(oldest);
        releaseHeldFile(entryFile);
    }
}

void ChangeJournal::clear()
{
    for (qint64 number : numbers())
        removeEntry(number);
}

std::unique_ptr<TableStore> ChangeJournal::wrap(int table, std::unique_ptr<TableStore> inner)
{
    resolvePending(table, *inner);
    return std::make_unique<JournaledStore>(shared_from_this(), table, std::move(inner));
}

void ChangeJournal::resolvePending(int table, TableStore &inner)
{
    if (!QFileInfo(m_folder).isDir())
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

QHash<qint64, qint64> ChangeJournal::recordAndApply(int table, TableStore &inner, const ChangeSet &changes)
{
    if (changes.isEmpty())
        return inner.applyChanges(changes);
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

namespace {

// Reads what a file holds now into its "after" side; a file the change left as it was is untouched.
void noteAfter(JournalFile &file)
{
    QFile now(file.path);
    const QFileInfo info(file.path);
    file.hasBytesAfter = info.isFile() && !info.isSymLink() && now.open(QIODevice::ReadOnly);
    file.bytesAfter = file.hasBytesAfter ? now.readAll() : QByteArray();
    file.untouched = file.existedBefore ? (file.hasBytesAfter && file.bytesAfter == file.bytesBefore)
                                        : !QFileInfo::exists(file.path);
}

} // namespace

void ChangeJournal::recordFiles(const QStringList &paths, const QString &summary,
                                const std::function<void()> &write)
{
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
    JournalEntry entry = newEntry(JournalKind::Field, table, tableName, summary);
    try {
        writeNewEntry(entry);
        writeStatus(entry.number, statusOf(entry, JournalState::Done));
        prune(entry.number);
    } catch (const Error &) {
        // The field is added already; only its line in the history is missing.
    }
}

QList<JournalEntry> ChangeJournal::entries(int table)
{
    QList<JournalEntry> list;
    if (!QFileInfo(m_folder).isDir())
        return list;
    const QList<qint64> all = numbers();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        JournalEntry entry;
        try {
            entry = readEntry(*it, true);
        } catch (const Error &e) {
            setAside(e.text());
            return {};
        }
        if (table == kJournalAllTables || entry.table == table || (table == kJournalFiles && entry.table < 0))
            list.append(entry);
    }
    return list;
}

JournalEntry ChangeJournal::entry(qint64 number)
{
    return readEntry(number, false);
}

JournalEntry ChangeJournal::nextUndo(int table)
{
    for (const JournalEntry &entry : entries(table)) {
        if (entry.state == JournalState::Done)
            return entry;
    }
    return {};
}

JournalEntry ChangeJournal::nextRedo(int table)
{
    const QList<JournalEntry> list = entries(table);
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (it->state == JournalState::Undone)
            return *it;
    }
    return {};
}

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
    writeStatus(entry.number, statusOf(entry, undoing ? JournalState::Undone : JournalState::Done));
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
    writeStatus(header.number, settled, false);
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
    writeStatus(entry.number, settled, false);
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
    writeStatus(entry.number, statusOf(entry, undoing ? JournalState::Undone : JournalState::Done));
}

QList<JournalEntry> ChangeJournal::undo(const StoreOf &storeOf, int table, qint64 downTo)
{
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
    const JournalEntry next = nextRedo(table);
    if (next.number == 0)
        throw Error(QStringLiteral("没有可重做的修改"));
    reverse(next, false, storeOf);
    return {next};
}

} // namespace vellora
