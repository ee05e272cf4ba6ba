// An SQLite database file opened read-write, shared by the table stores of one database.
#include "store/SqliteConnection.h"

#include "common/Error.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace vellora {

SqliteConnection::SqliteConnection(const QString &path) : m_path(path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw Error(QStringLiteral("SQLite 数据库“%1”不存在").arg(QDir::toNativeSeparators(path)));
    // One thread uses a connection, so SQLite need not lock it around every column it hands out.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(
            QStringLiteral("无法打开 SQLite 数据库“%1”：%2").arg(QDir::toNativeSeparators(path), reason));
    }
    sqlite3_busy_timeout(m_db, kDefaultBusyTimeoutMs);
    try {
        checkFile();
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close(m_db);
}

// SQLite opens lazily: reading the schema here makes a file that is no database fail now, not at the
// first query. SQLite also compares the page count in the header with the file's size at this first
// read, so a truncated copy is caught here as "malformed".
void SqliteConnection::checkFile() const
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    const QString native = QDir::toNativeSeparators(m_path);
    switch (rc & 0xff) {
    case SQLITE_OK:
        return;
    case SQLITE_NOTADB:
        throw Error(QStringLiteral("“%1”不是 SQLite 数据库").arg(native));
    case SQLITE_CORRUPT:
        throw Error(QStringLiteral("SQLite 数据库“%1”已损坏或不完整（%2）")
                        .arg(native, QString::fromUtf8(sqlite3_errmsg(m_db))));
    default:
        throw Error(errorText(rc, QStringLiteral("无法打开 SQLite 数据库“%1”").arg(native)));
    }
}

void SqliteConnection::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    setLockWait(m_lockWait);
}

void SqliteConnection::setLockWait(LockWait wait)
{
    m_lockWait = wait;
    sqlite3_busy_timeout(m_db, busyTimeout());
}

int SqliteConnection::busyTimeout() const
{
    return m_lockWait == LockWait::Brief ? std::min(m_busyTimeoutMs, kBriefBusyTimeoutMs) : m_busyTimeoutMs;
}

bool SqliteConnection::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

void SqliteConnection::exec(const QString &sql, const QString &context) const
{
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Error(errorText(rc, context));
}

QString SqliteConnection::errorText(int rc, const QString &context) const
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return QStringLiteral("%1：数据库“%2”正被其他程序使用（已锁定），请稍后再试")
            .arg(context, QDir::toNativeSeparators(m_path));
    if (primary == SQLITE_READONLY)
        return QStringLiteral("%1：数据库“%2”是只读的").arg(context, QDir::toNativeSeparators(m_path));
    return QStringLiteral("%1：%2").arg(context, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

} // namespace vellora
