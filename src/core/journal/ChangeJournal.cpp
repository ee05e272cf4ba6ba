// The change journal: opening its folder, its entries and statuses on disk, listing them, and pruning.
#include "journal/ChangeJournal.h"

#include "common/Error.h"
#include "journal/JournalInternal.h"
#include "store/ParadoxTableStore.h"
#include "text/FileWrite.h"
#include "text/WriteLock.h"

#include <algorithm>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vellora {

using namespace journal;

namespace {

QString g_origin = QStringLiteral("窗口");
// One note per thread: a JournalNote made on one thread is not seen by changes recorded on
// another.
thread_local QString g_note;
std::function<void(const char *)> g_stepHook;

} // namespace

namespace journal {

void step(const char *name)
{
    // Calling an empty std::function would throw, so without a hook the step does nothing.
    if (g_stepHook)
        g_stepHook(name);
}

void replaceSynced(const QString &path, const QByteArray &bytes, const QString &what, bool syncRename)
{
    QSaveFile file(path);
    // Without the fallback, a folder that allows no temporary file makes open() fail instead of
    // having the old file overwritten in place, where a crash could leave it cut short.
    file.setDirectWriteFallback(false);
    // The order matters: the bytes are synced before commit() renames the temporary file over the
    // old one, so the name never points at data still on its way to disk. If an earlier step
    // fails, commit() is not reached and the old file stays.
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

} // namespace journal

void setJournalOrigin(const QString &origin)
{
    g_origin = origin;
}

QString journalOrigin()
{
    return g_origin;
}

// The previous note is saved before the body replaces it, which is what makes nesting work: with
// "A" outside and "B" inside, current() gives "B", then "A" again once the inner note ends. Notes
// must end on the thread that made them, in reverse order.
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

// lockFolder() recognises the parent name "Back" to find the database folder, so the two must
// change together.
QString journalFolderOf(const QString &dbFolder)
{
    return QDir(dbFolder).filePath(QStringLiteral("Back/Journal"));
}

// The extension is kept, so a.db and a.mdb in one folder get separate journals, Journal-a.db and
// Journal-a.mdb.
QString journalFolderOfFile(const QString &dbFolder, const QString &databaseFile)
{
    return QDir(dbFolder).filePath(QStringLiteral("Back/Journal-") + QFileInfo(databaseFile).fileName());
}

namespace {

struct FileSaveJournals
{
    QMutex mutex;
    QHash<QString, QString> byFolder; // database folder (clean, absolute) -> journal folder
};

FileSaveJournals &fileSaveJournals()
{
    // Built on first use, which C++ makes safe when several threads arrive at once; after that the
    // mutex guards the map.
    static FileSaveJournals journals;
    return journals;
}

// Makes relative paths, trailing slashes and "." or ".." parts lead to one key. Only the text is
// normalised: links are not resolved.
QString folderKey(const QString &dbFolder)
{
    return QDir::cleanPath(QFileInfo(dbFolder).absoluteFilePath());
}

} // namespace

void setFileSaveJournal(const QString &dbFolder, const QString &journalFolder)
{
    FileSaveJournals &journals = fileSaveJournals();
    const QMutexLocker locker(&journals.mutex);
    // insert() replaces an earlier value, so the last journal set for a folder wins.
    journals.byFolder.insert(folderKey(dbFolder), journalFolder);
}

QString fileSaveJournalOf(const QString &dbFolder)
{
    FileSaveJournals &journals = fileSaveJournals();
    const QMutexLocker locker(&journals.mutex);
    return journals.byFolder.value(folderKey(dbFolder), journalFolderOf(dbFolder));
}

void takeSharedEntries(const QString &dbFolder, const QString &journalFolder)
{
    const QString shared = journalFolderOf(dbFolder);
    // When the journal is the shared folder itself there is nothing to move, and source and target
    // would be the same files.
    if (QDir::cleanPath(shared) == QDir::cleanPath(journalFolder) || !QFileInfo(shared).isDir())
        return;
    std::optional<WriteLock> lock;
    try {
        lock.emplace(dbFolder, 0);
    } catch (const Error &) {
        return; // another writer is at work: the entries move at a later open
    }
    const auto from = std::make_shared<ChangeJournal>(shared);
    QList<qint64> moving;
    // entries() lists newest first, so prepending turns the order round. Positional entries and
    // file saves are not picked and stay in the shared folder.
    for (const JournalEntry &entry : from->entries()) {
        if (!entry.positional && (entry.kind == JournalKind::Table || entry.isUndoableStructure()))
            moving.prepend(entry.number); // oldest first
    }
    // The target folder is made only once there is something to move into it.
    if (moving.isEmpty() || !QDir().mkpath(journalFolder))
        return;
    const auto to = std::make_shared<ChangeJournal>(journalFolder);
    QList<qint64> taken = to->numbers();
    // numbers() is sorted, so the last one is the highest. With own entries up to 4, shared
    // entries 7 and 9 become 5 and 6.
    qint64 next = taken.isEmpty() ? 1 : taken.last() + 1;
    for (qint64 number : moving) {
        const QString entryTarget = to->entryPath(next);
        // The entry moves before its state: if a crash comes between the two, the moved entry has
        // no state and reads as pending. A failed move leaves the entry where it was and does not
        // use up the number.
        if (!QFile::rename(from->entryPath(number), entryTarget))
            continue;
        if (QFileInfo::exists(from->statusPath(number)))
            QFile::rename(from->statusPath(number), to->statusPath(next));
        ++next;
    }
    // Both folders are synced because each rename removes a name from one and adds it to the
    // other.
    syncFolder(shared);
    syncFolder(journalFolder);
}

TableStore *unjournaled(TableStore *store)
{
    // Takes off one layer only, and the result still belongs to the wrapper. A null store fails
    // the cast and comes back as null.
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
    // The scan runs first, so an unreadable folder has been dealt with and m_unfinished is filled
    // before pending file saves are settled.
    openFolder();
    resolvePendingFiles();
}

QString ChangeJournal::lockFolder() const
{
    // The journal of a database folder lives in its Back folder; the database folder's lock is its own.
    const QFileInfo info(m_folder);
    // For db/Back/Journal the parent is db/Back, so the result is db. Journals of other database
    // files in the same Back folder get the same result and so share one lock.
    const QDir parent = info.dir();
    if (parent.dirName().compare(QLatin1String("Back"), Qt::CaseInsensitive) == 0)
        return QFileInfo(parent.absolutePath()).dir().absolutePath();
    return info.absoluteFilePath();
}

QStringList ChangeJournal::takeNotices()
{
    QStringList notices;
    // The swap empties the member, so each notice is handed out once.
    notices.swap(m_notices);
    return notices;
}

QString ChangeJournal::entryPath(qint64 number) const
{
    // Six digits is a minimum width: 7 gives 000007.entry and 1234567 gives 1234567.entry. The
    // state file must keep the same stem, since totalBytes() skips an entry's files by it.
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
        // Six characters is the length of ".entry": 000042.entry gives 42, and a name that is not
        // a number is passed over. Zero is refused because it stands for "no entry" in the results
        // of nextUndo() and nextRedo().
        const qint64 number = QStringView(name).chopped(6).toLongLong(&ok);
        if (ok && number > 0)
            list.append(number);
    }
    // The iterator promises no order, while prune() takes the first number as the oldest and
    // takeSharedEntries() the last as the highest.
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

void ChangeJournal::setEntryAside(qint64 number, const QString &why)
{
    // An entry another process of ours is writing right now reads as cut short: its writer holds the
    // lock, and the entry is left to it.
    std::optional<WriteLock> lock;
    try {
        lock.emplace(lockFolder(), 0);
    } catch (const Error &) {
        return;
    }
    if (!QFileInfo::exists(entryPath(number)))
        return; // settled meanwhile
    // numbers() and totalBytes() look only at files directly in the journal folder, so what lies
    // in this subfolder is neither listed nor counted against the limits.
    const QDir aside(QDir(m_folder).filePath(QStringLiteral("damaged")));
    const QString entryName = QFileInfo(entryPath(number)).fileName();
    const QString statusName = QFileInfo(statusPath(number)).fileName();
    bool moved = QDir().mkpath(aside.path());
    if (moved) {
        // QFile::rename does not overwrite, so an older file of that name would make the move
        // fail.
        QFile::remove(aside.filePath(entryName)); // one set aside before under this number
        moved = QFile::rename(entryPath(number), aside.filePath(entryName));
    }
    // The state follows only after its entry has moved, so a failed move leaves the pair together.
    if (moved && QFileInfo::exists(statusPath(number))) {
        QFile::remove(aside.filePath(statusName));
        QFile::rename(statusPath(number), aside.filePath(statusName));
    }
    // The two texts go in through one arg() call, so a percent sign with a digit inside the reason
    // is not taken for a placeholder.
    m_notices.append(moved ? QStringLiteral("修改历史第 %1 条无法读取（%2），已单独移到 %3，其他记录照常可用")
                                 .arg(number)
                                 .arg(why, nativePath(aside.path()))
                           : QStringLiteral("修改历史第 %1 条无法读取（%2），也无法移开：%3")
                                 .arg(number)
                                 .arg(why, nativePath(entryPath(number))));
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
            // An unreadable state sets the whole journal aside, unlike an unreadable entry, which
            // entries() moves away alone. Returning here leaves m_unfinished empty.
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
    // 64 KiB is read first so that listing does not load the rows of large changes.
    const QByteArray bytes = headerOnly ? file.read(64 * 1024) : file.readAll();
    JournalEntry entry;
    try {
        entry = decodeJournalEntry(bytes, headerOnly);
    } catch (const Error &) {
        // Fewer than 65536 bytes means the whole file was seen, so the failure is real damage. A
        // full block may have cut the header short, so the file is read whole and decoded once
        // more; an Error from that second try goes to the caller.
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
            // A header read has no rows to fill, so the range check passes every locator over.
            if (locator.first >= 0 && locator.first < entry.rows.size()) {
                entry.rows[locator.first].beforeLoc = locator.second.first;
                entry.rows[locator.first].afterLoc = locator.second.second;
            }
        }
        // Must follow the locator loop, whose results it copies: a row whose beforeLoc is 12 gets
        // 12 in the key column of its old values, so that key and locator agree.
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
        // No readable state file counts as pending, the same way openFolder() treats a missing
        // one.
        entry.state = JournalState::Pending;
    }
    return entry;
}

void ChangeJournal::writeStatus(qint64 number, const JournalStatus &status, bool syncRename)
{
    replaceSynced(statusPath(number), encodeJournalStatus(status), QStringLiteral("修改历史"), syncRename);
}

void ChangeJournal::settleStatus(qint64 number, const JournalStatus &status, bool syncRename)
{
    try {
        writeStatus(number, status, syncRename);
    } catch (const Error &e) {
        m_notices.append(QStringLiteral("修改已经写入，但修改历史第 %1 条的状态没有写入（%2）：下次打开时按数据补记")
                             .arg(number)
                             .arg(e.text()));
    }
}

namespace journal {

// The counterpart of readEntry(): locators carry their row index, but files are matched by
// position, so every file needs its item here, in order.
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

// An empty result means the fingerprints are not to be had: the store is not a Paradox store
// itself (a journaling wrapper around one does not count), or a place is out of range. Places {2,
// 0} give the fingerprints of records 2 and 0, in that order.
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

// Gives places only if every row existed before and after at the same locator: 5 to 5 and 8 to 8
// give {5, 8}, while one added, deleted or moved row makes the whole result empty.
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

} // namespace journal

void ChangeJournal::removeEntry(qint64 number)
{
    // The state goes first: an interruption then leaves an entry that numbers() still lists. The
    // other way round, a leftover state would be unlisted and could be picked up by a later entry
    // given the same number.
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
        // A state shorter than five bytes is not skipped here but goes to the full decode, where
        // an Error passes it over.
        if (head.size() == 5 && quint8(head[4]) != quint8(JournalState::Undone))
            continue;
        try {
            statusFile.seek(0);
            if (decodeJournalStatus(statusFile.readAll()).state != JournalState::Undone)
                continue;
            const JournalEntry header = readEntry(number, true);
            // A table number of zero or more is enough to match; negative numbers do not tell
            // targets apart, so the name must match too.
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
    // The stem with its dot covers both files of the entry, and the dot keeps 123456 from also
    // matching 1234567.entry.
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
    // Stops at `keep` even if the limits are still exceeded. With room for 200 entries and 203
    // listed, the three oldest go, and more only while the bytes are over the limit.
    while (!list.isEmpty() && list.first() != keep &&
           (list.size() > m_limits.maxEntries || total > m_limits.maxBytes)) {
        const qint64 oldest = list.takeFirst();
        // The sizes have to be read before the files are removed; a missing state file counts as
        // 0.
        total -= QFileInfo(entryPath(oldest)).size() + QFileInfo(statusPath(oldest)).size();
        // A large entry's space is freed beside the change that made room for it.
        const int entryFile = holdFile(entryPath(oldest));
        removeEntry(oldest);
        releaseHeldFile(entryFile);
    }
}

void ChangeJournal::clear()
{
    // Held over both listing and removal, so a writer using the same lock cannot add an entry in
    // between.
    const WriteLock lock(lockFolder());
    for (qint64 number : numbers())
        removeEntry(number);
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
            setEntryAside(*it, e.text());
            continue;
        }
        // Entries of files carry a negative table number, so the filter kJournalFiles (3) has its
        // own test. The value -1 means everything and cannot select by number.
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
    // The list is newest first, so the first done entry is the newest; pending and undone ones are
    // passed over.
    for (const JournalEntry &entry : entries(table)) {
        if (entry.state == JournalState::Done)
            return entry;
    }
    return {};
}

JournalEntry ChangeJournal::nextRedo(int table)
{
    const QList<JournalEntry> list = entries(table);
    // Walks the list backwards to reach the oldest undone entry: after 5 and then 4 were undone,
    // redo takes 4 while nextUndo() gives 3.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (it->state == JournalState::Undone)
            return *it;
    }
    return {};
}

} // namespace vellora
