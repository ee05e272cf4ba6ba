// A raw SQLite connection of a test's own, for making fixtures and looking at what was written.
#pragma once

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vellora::test {

class RawDatabase
{
public:
    explicit RawDatabase(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawDatabase() { sqlite3_close(m_db); }

    void exec(const QString &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << message;
            sqlite3_free(message);
        }
    }

    // The rows of a query, each as its values joined with "|", a null shown as "NULL".
    QStringList rows(const QString &sql)
    {
        QStringList result;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                values.append(sqlite3_column_type(statement, i) == SQLITE_NULL
                                  ? QStringLiteral("NULL")
                                  : QString::fromUtf8(
                                        reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
            }
            result.append(values.join(u'|'));
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace vellora::test
