// An SQLite database file opened read-write, shared by the table stores of one database.
#pragma once

#include "store/TableStore.h"

#include <QString>

struct sqlite3;

namespace vellora {

// Used by one thread at a time, like everything of a dataset.
class SqliteConnection
{
public:
    // How long a statement waits for another program's lock before it gives up: the long wait of an
    // explicit save, and the short one of a save the user did not ask for (moving between rows), which
    // must not freeze the window while another program holds the file.
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    static constexpr int kBriefBusyTimeoutMs = 200;

    // Opens an existing file; never creates one. Throws Error when the file is missing, is not an
    // SQLite database, or is damaged or shorter than its header says (a truncated copy).
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }
    // The long wait; the brief one never exceeds it.
    void setBusyTimeout(int milliseconds);
    // Which of the two waits the following statements use.
    LockWait lockWait() const { return m_lockWait; }
    void setLockWait(LockWait wait);
    // The wait in force, in milliseconds.
    int busyTimeout() const;
    // True when SQLite could open the file for reading only (a read-only file or folder).
    bool isReadOnly() const;

    // Runs statements that return no rows. Throws Error with `context` in front of SQLite's reason.
    void exec(const QString &sql, const QString &context) const;
    // The error text for SQLite result code `rc`: a lock gets its own plain message.
    QString errorText(int rc, const QString &context) const;

private:
    void checkFile() const;

    QString m_path;
    sqlite3 *m_db = nullptr;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    LockWait m_lockWait = LockWait::Patient;
};

} // namespace vellora
