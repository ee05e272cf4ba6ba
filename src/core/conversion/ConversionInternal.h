// The database conversion's shared pieces: the planned target tables, an SQLite handle, common helpers.
#pragma once

#include "common/Error.h"
#include "conversion/DatabaseConversion.h"
#include "values/Field.h"
#include "values/FieldCatalogue.h"
#include "values/PackedRows.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <sqlite3.h>

namespace vellora {

namespace conversion {

inline QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

inline bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// What a target field holds, and so how each value is checked and compared.
enum class Holds
{
    Text,
    Integer, // whole numbers in [low, high]
    Number,  // 8-byte floating point
    Logical,
};

struct PlannedField
{
    int sourceIndex = 0; // in the source store's field list
    FieldDef target;
    Holds holds = Holds::Text;
    qint64 low = 0;
    qint64 high = 0;
    int byteLimit = 0; // Paradox text: bytes in the ANSI code page; 0 for no limit
};

struct SourceTable
{
    QString name;
    FieldList fields; // the store's, the row key included
    QList<RowValues> rows;
};

struct TargetTable
{
    int table = 0;
    QString name; // Paradox file name or SQLite table name
    QList<PlannedField> fields;
    FieldList targetFields;
    QList<RowValues> rows;              // the values to write
    QHash<qint64, QHash<int, QString>> cuts; // row -> planned field -> the cut text
    qint64 emptyTexts = 0;              // empty texts that Paradox keeps as nulls
};

// Planning the target's fields, checking each value before writing and comparing it after reading back
// (ConversionFields.cpp).
PlannedField paradoxFieldFor(const FieldDef &source, const SourceTable &table, int column,
                             const QList<LayoutColumn> &layout, const QString &tableName);
PlannedField sqliteFieldFor(const FieldDef &source, const SourceTable &table, int column, const QString &tableName,
                            QStringList &notes);
QVariant convertValue(const QVariant &value, const PlannedField &field, int targetMode, bool cutTexts,
                      const QString &where, TargetTable &target, qint64 row, int fieldIndex);
bool sameValue(const QVariant &source, const QVariant &back, const PlannedField &field, int targetMode,
               const QString *cut);

// The text of a value in a text field: SQLite may keep a number in a text column.
inline QString textOf(const QVariant &value)
{
    return value.toString();
}

// Writing the target and putting it in place (ConversionWrite.cpp).
void syncFile(const QString &path);
void writeTargetTable(const TargetTable &table, int targetMode, const QString &workPath, int paradoxCodePage,
                      sqlite3 *db, const std::function<void(qint64)> &rowsWritten);
void putInPlace(const QString &from, const QString &to);
void settleSqliteFile(const QString &path);
int paradoxCodePageOf(const QString &folder, const std::array<QString, 3> &names);

// An SQLite database file opened through sqlite3 itself, closed with this object.
class Sqlite
{
public:
    explicit Sqlite(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
            sqlite3_close(m_db);
            throw Error(QStringLiteral("无法打开 SQLite 数据库 %1：%2").arg(nativePath(path), why));
        }
    }
    ~Sqlite() { sqlite3_close(m_db); }
    Sqlite(const Sqlite &) = delete;
    Sqlite &operator=(const Sqlite &) = delete;
    sqlite3 *handle() const { return m_db; }
    void exec(const QString &sql) const
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const QString why = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            throw Error(QStringLiteral("写入 SQLite 数据库失败：%1").arg(why));
        }
    }

private:
    sqlite3 *m_db = nullptr;
};

// Where a target table's file goes (ConversionRequest.cpp).
QString targetPathOf(const ConversionRequest &request, int table);

} // namespace conversion

} // namespace vellora
