// The database conversion's shared pieces: the planned target tables, an SQLite handle, common helpers.
#pragma once

#include "common/Error.h"
#include "conversion/DatabaseConversion.h"
#include "values/DatasetColumn.h"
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
#include <vector>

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
    // A Paradox integer field that the engine's layout gave (the folder has no table of its own that
    // says): a value it cannot hold makes it wider (widenToHold). The layout's type word, for the note.
    bool widenable = false;
    QString layoutWord;
};

// A Paradox table the target folder has already: the server's own fields and code page.
struct ServerTable
{
    FieldList fields; // none when the folder has no such table
    int codePage = 0;
};

// Every row of a source table, by column as the editor keeps a table (values as the store read them).
struct SourceTable
{
    QString name;
    FieldList fields;                   // the store's, the row key included
    std::vector<DatasetColumn> columns; // one per field
    qint64 rows = 0;

    QVariant value(qint64 row, int column) const { return columns[size_t(column)].value(int(row)); }
};

struct TargetTable
{
    int table = 0;
    QString name; // Paradox file name or SQLite table name
    QList<PlannedField> fields;
    FieldList targetFields;
    // The values to write, per planned field: the source's column itself while every value goes as it was
    // read (asRead), else the converted values in `columns`.
    std::vector<DatasetColumn> columns;
    std::vector<char> asRead;

    std::vector<const DatasetColumn *> valuesToWrite(const SourceTable &source) const
    {
        std::vector<const DatasetColumn *> values;
        for (size_t f = 0; f < columns.size(); ++f)
            values.push_back(asRead[f] ? &source.columns[size_t(fields[int(f)].sourceIndex)] : &columns[f]);
        return values;
    }
    QHash<qint64, QHash<int, QString>> cuts; // row -> planned field -> the cut text
    qint64 emptyTexts = 0;              // empty texts that Paradox keeps as nulls
    int codePage = 0;                   // the code page a Paradox target's header names
};

// Planning the target's fields, checking each value before writing and comparing it after reading back
// (ConversionFields.cpp).
// A Paradox field keeps the type of the field of the same name in the folder's own table (`server`) where
// it holds the source's kind of value; else the engine's layout decides (widenable), else the type map.
PlannedField paradoxFieldFor(const FieldDef &source, const SourceTable &table, int column,
                             const ServerTable &server, const QList<LayoutColumn> &layout,
                             const QString &tableName, QStringList &notes);
PlannedField sqliteFieldFor(const FieldDef &source, const SourceTable &table, int column, const QString &tableName,
                            QStringList &notes);
// A widenable integer field that cannot hold `value` becomes a long (a whole number beyond a short) or an
// 8-byte number (a fraction, a whole number beyond a long); anything else is left to convertValue.
void widenToHold(PlannedField &field, const QVariant &value);
// `where` names the row for a refusal; it is called only then.
QVariant convertValue(const QVariant &value, const PlannedField &field, int targetMode, bool cutTexts,
                      const std::function<QString()> &where, TargetTable &target, qint64 row, int fieldIndex);
// Checks rows [from, to) of the source column of planned field `fieldIndex` (widenToHold and convertValue
// for each value, without a QVariant where the source keeps typed values that go as they are). The field
// writes the source's column as it was read until a value must change; from there the target's column
// of it holds every value to write. `where` names a row for a refusal.
void convertRows(const SourceTable &source, TargetTable &target, int fieldIndex, qint64 from, qint64 to,
                 int targetMode, bool cutTexts, const std::function<QString(qint64 row)> &where);
// The column type that keeps what convertValue gives for a field.
FieldType columnTypeOf(Holds holds);
bool sameValue(const QVariant &source, const QVariant &back, const PlannedField &field, int targetMode,
               const QString *cut);
// sameValue for the source value in row `row` of `source`.
bool sameAsSource(const DatasetColumn &source, int row, const QVariant &back, const PlannedField &field,
                  int targetMode, const QString *cut);

// The text of a value in a text field: SQLite may keep a number in a text column.
inline QString textOf(const QVariant &value)
{
    return value.toString();
}

// Writing the target and putting it in place (ConversionWrite.cpp).
void syncFile(const QString &path);
void writeTargetTable(const SourceTable &source, const TargetTable &table, int targetMode,
                      const QString &workPath, int paradoxCodePage, sqlite3 *db,
                      const std::function<void(qint64)> &rowsWritten);
void putInPlace(const QString &from, const QString &to);
void settleSqliteFile(const QString &path);
// The folder's own Paradox table `name` (letter case ignored), when there is one that opens as a table.
ServerTable serverTableOf(const QString &folder, const QString &name);
// The code page for a new table where the folder has no table of that name: the other target tables'
// own, then any other Paradox table's there, else 936.
int folderCodePageOf(const QString &folder, const std::array<QString, 3> &names);
// The hidden work folder of each conversion that was killed before it ended. Called under the folder's
// write lock, which every conversion holds while its work folder exists.
void removeLeftWorkFolders(const QString &folder);
QString workFolderPattern();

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
