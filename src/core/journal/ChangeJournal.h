// The change journal of one database: every change of a table or a server file as an entry on disk,
// written before the change and marked done after it, and undo and redo by writing a change's inverse.
#pragma once

#include "journal/JournalEntry.h"

#include <functional>
#include <memory>
#include <QStringList>

namespace vellora {

struct JournalLimits
{
    int maxEntries = 200;
    qint64 maxBytes = 500LL * 1024 * 1024;
};

// Where this process's changes come from: 窗口 unless the command line says otherwise (命令行 set).
void setJournalOrigin(const QString &origin);
QString journalOrigin();

// The summary of the changes written while it lives (innermost note wins): "粘贴 3 行".
class JournalNote
{
public:
    explicit JournalNote(const QString &summary);
    ~JournalNote();
    JournalNote(const JournalNote &) = delete;
    JournalNote &operator=(const JournalNote &) = delete;
    static QString current();

private:
    QString m_previous;
};

// Table filter of a list, an undo or a redo: one of the three tables, every file, or everything.
constexpr int kJournalAllTables = -1;
constexpr int kJournalFiles = 3;

class ChangeJournal : public std::enable_shared_from_this<ChangeJournal>
{
public:
    // Opens (or, on the first change, makes) the journal in `folder`. A journal that cannot be read is
    // moved aside under a new name; takeNotices() says so. Never throws. Made with std::make_shared.
    explicit ChangeJournal(const QString &folder, JournalLimits limits = {});

    QString folder() const { return m_folder; }
    // The folder whose write lock every change recorded here holds: the database folder of a journal in
    // its Back folder, else the journal's own folder.
    QString lockFolder() const;
    void setLimits(JournalLimits limits) { m_limits = limits; }
    // What opening had to tell the user: a journal set aside, entries resolved after a crash.
    QStringList takeNotices();

    // The store of table `table` (0 items, 1 monsters, 2 skills), recording every change it writes.
    // Entries of that table left unfinished by a crash are resolved first, by what the table holds.
    std::unique_ptr<TableStore> wrap(int table, std::unique_ptr<TableStore> inner);
    // Records `changes` and writes them through `inner`: the entry is on disk before the write and
    // marked done after it. Throws Error, and writes nothing, when the entry cannot be written.
    // Holds the database folder's write lock (see WriteLock) from the entry's number to its status,
    // waiting for another writer of ours as `wait` says.
    QHash<qint64, qint64> recordAndApply(int table, TableStore &inner, const ChangeSet &changes,
                                         LockWait wait = LockWait::Patient);

    // Saves a server file through `write` (which replaces it in one step), recording its bytes before
    // and after. `table` is kJournalFiles. Throws what `write` throws; Error when the entry cannot be
    // written (the file is then not touched).
    void recordFile(const QString &path, const QString &summary, const std::function<void()> &write);
    // The same for a change of several files at once (a batch of drop files): one entry, undone and
    // redone for all its files or none. `paths` are the files `write` may make or replace; those it
    // leaves as they were are passed by. When `write` throws, what it changed stays recorded.
    void recordFiles(const QStringList &paths, const QString &summary, const std::function<void()> &write);

    // Makes a change of `table`'s structure through `change` (a field added, the fields reordered) as
    // one entry that undo and redo can take: the fields before (read from `inner`) and `after` are on
    // disk before the change, marked done after it. Throws Error, and changes nothing, when the entry
    // cannot be written; throws what `change` throws (the entry then goes by what the table holds).
    void recordStructure(int table, TableStore &inner, StructureChange kind, const FieldList &after,
                         const QString &summary, const std::function<void()> &change);
    // Lists a table written by a database conversion (after it was made). Listed, never undone: the way
    // back is the backup made before it.
    void recordField(int table, const QString &tableName, const QString &summary);

    // Entries without their rows, newest first, filtered by table (kJournalFiles: files only).
    // An entry that cannot be read is set aside alone (see takeNotices); the others are listed.
    QList<JournalEntry> entries(int table = kJournalAllTables);
    // One entry with its rows and bytes. Throws Error when missing or damaged.
    JournalEntry entry(qint64 number);

    using StoreOf = std::function<TableStore *(int table)>;
    // Undoes the newest entry of `table` not undone yet, or with `downTo` >= 0 every such entry from the
    // newest down to number `downTo`, newest first, all or nothing. Returns the entries undone. Throws
    // Error naming the rows changed since, or why it cannot; then nothing is written. A change of a
    // table's structure is undone only by itself: the open stores' fields are stale after it.
    QList<JournalEntry> undo(const StoreOf &storeOf, int table = kJournalAllTables, qint64 downTo = -1);
    // Redoes the last undone entry of `table`. Same checks.
    QList<JournalEntry> redo(const StoreOf &storeOf, int table = kJournalAllTables);
    // The entry undo or redo would take, for a menu's text; number 0 when none.
    JournalEntry nextUndo(int table);
    JournalEntry nextRedo(int table);

    // Deletes every entry.
    void clear();
    // Bytes on disk, without the files of entry `except` when given.
    qint64 totalBytes(qint64 except = -1) const;

    // For tests: called with a step name ("entry-written", "change-made") between the steps of a
    // change; throwing from it stops the change there, as a crash would.
    static void setStepHook(std::function<void(const char *step)> hook);

private:
    friend void takeSharedEntries(const QString &dbFolder, const QString &journalFolder);
    QString entryPath(qint64 number) const;
    QString statusPath(qint64 number) const;
    void openFolder();
    void setAside(const QString &why);
    // Moves one entry that cannot be read into the folder "damaged" beside the others, with a notice
    // giving the reason; the other entries stay. An entry still being written (its writer holds the
    // lock) is left alone.
    void setEntryAside(qint64 number, const QString &why);
    void resolvePending(int table, TableStore &inner);
    // Settles the saves of files left pending (a crash, a status that could not be written) by what the
    // files hold now, when their writer is gone.
    void resolvePendingFiles();
    // `syncRename` false: the status of a table change settled after it was made, which a crash may
    // lose (its bytes are synced, so it is never found cut short): the pending state before it, or
    // none, is resolved at the next open by what the table holds.
    void writeStatus(qint64 number, const JournalStatus &status, bool syncRename = true);
    // The status of a change that is made already: one that cannot be written is a notice, not a
    // failure (the change stands; the pending state before it is settled at the next open).
    void settleStatus(qint64 number, const JournalStatus &status, bool syncRename = true);
    JournalEntry readEntry(qint64 number, bool headerOnly);
    qint64 writeNewEntry(JournalEntry &entry);
    void removeEntry(qint64 number);
    void dropRedo(int table, const QString &tableName);
    // dropRedo in two steps: the undone entries of the table, then those of them still undone removed.
    QList<qint64> undoneEntries(int table, const QString &tableName);
    void dropUndone(const QList<qint64> &numbers);
    // Removes the oldest entries beyond the limits, never `keep`; `list` and `total` are the entries
    // and the bytes on disk, when the caller knows them.
    void prune(qint64 keep);
    void prune(qint64 keep, QList<qint64> list, qint64 total);
    void reverse(const JournalEntry &entry, bool undoing, const StoreOf &storeOf);
    bool reverseInPlace(const JournalEntry &header, bool undoing, const StoreOf &storeOf);
    // The open store of the entry's table, under the journal, when it can be written; else Error.
    static TableStore &writableStoreOf(const JournalEntry &entry, const StoreOf &storeOf, const QString &what);
    void reverseFiles(const JournalEntry &entry, bool undoing, const QString &what);
    void reverseStructure(const JournalEntry &entry, bool undoing, const StoreOf &storeOf,
                          const QString &what);
    QList<qint64> numbers() const;

    QString m_folder;
    JournalLimits m_limits;
    QStringList m_notices;
    QList<qint64> m_unfinished; // entries pending when the journal was opened
};

// Each database of a folder keeps its own history. The journal folder of a database folder's Paradox
// tables: Back/Journal.
QString journalFolderOf(const QString &dbFolder);
// The journal folder of the database file `databaseFile` (SQLite or Access) in `dbFolder`:
// Back/Journal-<its file name>.
QString journalFolderOfFile(const QString &dbFolder, const QString &databaseFile);
// The journal the saves of server files are recorded in, for the database folder `dbFolder`: the one
// of the database this process opened there last (see Database::open), else journalFolderOf(dbFolder).
void setFileSaveJournal(const QString &dbFolder, const QString &journalFolder);
QString fileSaveJournalOf(const QString &dbFolder);
// Before each database kept its own history, the databases of a folder shared Back/Journal: moves the
// entries of an SQLite or Access database found there (the changes and structure changes of tables
// that are not Paradox tables) into that database's `journalFolder`, oldest first, numbered after its
// own. Only while no other writer holds the folder's lock; never throws.
void takeSharedEntries(const QString &dbFolder, const QString &journalFolder);

// Saves a server file through `write` as one entry of the journal file saves in `dbFolder` go to
// (fileSaveJournalOf; see ChangeJournal::recordFile); without a database folder, just writes.
void recordFileSave(const QString &dbFolder, const QString &path, const QString &summary,
                    const std::function<void()> &write);
// The same for several files saved as one change (see ChangeJournal::recordFiles).
void recordFilesSave(const QString &dbFolder, const QStringList &paths, const QString &summary,
                     const std::function<void()> &write);

// A TableStore that records every change in the journal before writing it through the store it wraps.
class JournaledStore final : public TableStore
{
public:
    JournaledStore(std::shared_ptr<ChangeJournal> journal, int table, std::unique_ptr<TableStore> inner)
        : m_journal(std::move(journal)), m_table(table), m_inner(std::move(inner))
    {}
    TableStore &inner() const { return *m_inner; }
    ChangeJournal &journal() const { return *m_journal; }
    int table() const { return m_table; }

    QString tableName() const override { return m_inner->tableName(); }
    FieldList fields() const override { return m_inner->fields(); }
    void loadAll(const std::function<void(qint64 key, RowValues &&values)> &sink,
                 const ProgressCallback &progress = {}) override
    {
        m_inner->loadAll(sink, progress);
    }
    qint64 rowCountHint() override { return m_inner->rowCountHint(); }
    bool writesThrough() const override { return m_inner->writesThrough(); }
    bool canWrite() const override { return m_inner->canWrite(); }
    QString readOnlyReason() const override { return m_inner->readOnlyReason(); }
    void setLockWait(LockWait wait) override
    {
        m_wait = wait;
        m_inner->setLockWait(wait);
    }
    QHash<qint64, qint64> applyChanges(const ChangeSet &changes) override
    {
        return m_journal->recordAndApply(m_table, *m_inner, changes, m_wait);
    }

private:
    std::shared_ptr<ChangeJournal> m_journal;
    int m_table;
    std::unique_ptr<TableStore> m_inner;
    LockWait m_wait = LockWait::Patient;
};

// The store under a journaled one (or `store` itself).
TableStore *unjournaled(TableStore *store);

} // namespace vellora
