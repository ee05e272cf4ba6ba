// What the editor knows about table columns: type words, declared SQLite text lengths, reference layouts.
#include "values/FieldCatalogue.h"

#include "common/Error.h"
#include "common/ErrorClassifier.h"
#include "common/NamedList.h"
#include "resources/Resources.h"

#include <algorithm>
#include <iterator>
#include <sqlite3.h>

namespace vellora {

namespace {

char16_t upperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? char16_t(u - u'a' + u'A') : u;
}

// `word` (upper-case ASCII) at `at` in `text`, ASCII letters of any case.
bool wordAt(QStringView text, qsizetype at, QLatin1String word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (upperAscii(text[at + i]) != word[i].unicode())
            return false;
    }
    return true;
}

// The integer width a declared type names: BIGINT or INT8 64, SMALLINT or INT2 16, else 0. Every
// written value asks, so it is one pass over the text without Qt's Unicode case folding.
int declaredIntegerWidth(QStringView declared)
{
    bool wide = false;
    bool small = false;
    for (qsizetype at = 0; at + 3 <= declared.size(); ++at) {
        if (!wordAt(declared, at, QLatin1String("INT")))
            continue;
        wide = wide || wordAt(declared, at - 3, QLatin1String("BIG")) ||
               wordAt(declared, at + 3, QLatin1String("8"));
        small = small || wordAt(declared, at - 5, QLatin1String("SMALL")) ||
                wordAt(declared, at + 3, QLatin1String("2"));
    }
    return wide ? 64 : small ? 16 : 0;
}

} // namespace

FieldType mappedIntegerType(const FieldDef &field)
{
    if (field.type != FieldType::Int64 || field.isRowKey || field.isKeyAlias)
        return field.type;
    // Every write of a value asks this: no copies, no Unicode case folding.
    static const QLatin1String wide[] = {QLatin1String("HP"),  QLatin1String("AC"),  QLatin1String("MAC"),
                                         QLatin1String("DC"),  QLatin1String("DC2"), QLatin1String("MC"),
                                         QLatin1String("MC2"), QLatin1String("SC"),  QLatin1String("SC2")};
    const QStringView name(field.name);
    const bool wideName =
        name.size() <= 3 && std::any_of(std::begin(wide), std::end(wide), [&](QLatin1String w) {
            return name.size() == w.size() && wordAt(name, 0, w);
        });
    const int width = declaredIntegerWidth(field.declaredType);
    if (wideName || width == 64)
        return FieldType::Int64;
    if (width == 16)
        return FieldType::Int16;
    return FieldType::Int32;
}

QString fieldTypeWord(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return QStringLiteral("文本型");
    case FieldType::Int16:
        return QStringLiteral("短整型");
    case FieldType::Int32:
        return QStringLiteral("长整型");
    case FieldType::Bool:
        return QStringLiteral("布尔型");
    case FieldType::Float:
        return QStringLiteral("浮点型");
    case FieldType::Byte:
        return QStringLiteral("字节型");
    case FieldType::AutoInc:
        return QStringLiteral("ftAutoInc");
    case FieldType::Int64:
        return QStringLiteral("ftLargeint");
    case FieldType::Currency:
        return QStringLiteral("ftCurrency");
    case FieldType::Date:
        return QStringLiteral("ftDate");
    case FieldType::Time:
        return QStringLiteral("ftTime");
    case FieldType::DateTime:
        return QStringLiteral("ftDateTime");
    case FieldType::Blob:
        return QStringLiteral("ftBlob");
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("ftUnknown");
}

namespace {

// Only these fixed statements ever reach SQLite here; nothing from outside is put into the SQL.
const char *tableInfoStatement(int tableIndex, EngineType engine)
{
    const bool blue = engine == EngineType::Blue;
    switch (tableIndex) {
    case ItemsTable:
        return blue ? "PRAGMA table_info(Item)" : "PRAGMA table_info(StdItems)";
    case MonstersTable:
        return "PRAGMA table_info(Monster)";
    case SkillsTable:
        return blue ? "PRAGMA table_info(Skill)" : "PRAGMA table_info(Magic)";
    default:
        return nullptr;
    }
}

// The declared type of a column, empty when the table has no such column.
QString declaredType(sqlite3 *db, const char *statement, const QString &fieldName)
{
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, statement, -1, &query, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(query);
        throw Error(message);
    }
    // table_info columns: cid, name, type, notnull, dflt_value, pk.
    QString type;
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        const auto name = reinterpret_cast<const char *>(sqlite3_column_text(query, 1));
        if (QString::fromUtf8(name) == fieldName) {
            type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 2)));
            break;
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(query);
        throw Error(message);
    }
    sqlite3_finalize(query);
    return type;
}

} // namespace

int declaredTextLength(QString declaredType)
{
    const qsizetype open = declaredType.indexOf(QLatin1String("text("), 0, Qt::CaseInsensitive);
    if (open < 0)
        return 0;
    declaredType.remove(open, 5);
    declaredType.remove(QLatin1Char(')'));
    // A declaration such as TEXT(10,2) leaves no plain number behind: no length can be read from it.
    bool ok = false;
    const int size = declaredType.trimmed().toInt(&ok);
    return ok ? size : 0;
}

int sqliteDeclaredSize(sqlite3 *db, int tableIndex, const QString &fieldName, EngineType engine)
{
    const char *statement = tableInfoStatement(tableIndex, engine);
    if (statement == nullptr)
        return 0;
    if (db == nullptr)
        throw Error(kClosedDatasetMessage);
    return declaredTextLength(declaredType(db, statement, fieldName));
}

QList<LayoutColumn> referenceLayout(const QString &resourceName)
{
    QList<LayoutColumn> columns;
    for (const QString &line : splitTextLines(readResourceText(resourceName))) {
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        LayoutColumn column;
        column.selected = parts.value(0).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        column.name = parts.value(1);
        column.typeWord = parts.value(2);
        column.length = parts.value(3).toInt();
        columns.append(column);
    }
    return columns;
}

QString referenceLayoutName(int family, int tableIndex)
{
    static const char *const families[] = {"GOM", "GEE", "LZ"};
    static const char *const tables[] = {"STDITEMS", "MONSTER", "MAGIC"};
    if (family < 0 || family > 2 || tableIndex < 0 || tableIndex > 2)
        return {};
    return QStringLiteral("%1_%2_FIELDS")
        .arg(QLatin1String(families[family]), QLatin1String(tables[tableIndex]));
}

} // namespace vellora
