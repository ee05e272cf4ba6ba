// The table descriptor: Paradox file names, the SELECT texts of the SQL back-end, the item categories
// of each engine type, the active category filters and the item title list.
#include "database/TableDescriptor.h"

#include "resources/Resources.h"

namespace vellora {

QString SqlTexts::forTable(int tableIndex) const
{
    switch (tableIndex) {
    case ItemsTable:
        return stdItemsSql;
    case MonstersTable:
        return monsterSql;
    case SkillsTable:
        return magicSql;
    default:
        return {};
    }
}

TableDescriptor::TableDescriptor(const QString &itemTable, const QString &monsterTable,
                                 const QString &magicTable)
{
    setAccess(itemTable, monsterTable, magicTable);
    m_gomCategories = NamedList::fromText(readResourceText(QStringLiteral("stdmode_gom")));
    m_geeCategories = NamedList::fromText(readResourceText(QStringLiteral("stdmode_gee")));
    m_blueCategories = NamedList::fromText(readResourceText(QStringLiteral("stdmode_Blue")));
}

void TableDescriptor::setAccess(const QString &itemTable, const QString &monsterTable,
                                const QString &magicTable)
{
    // M_ID is the counter column every Access open adds; it keeps monsters and skills in entry order.
    m_sql.name = QStringLiteral("Access");
    m_sql.stdItemsSql = QStringLiteral("Select * From %1 Order By idx asc").arg(itemTable);
    m_sql.monsterSql = QStringLiteral("Select * From %1 Order By M_ID asc").arg(monsterTable);
    m_sql.magicSql = QStringLiteral("Select * From %1 Order By M_ID asc").arg(magicTable);
}

void TableDescriptor::setSQLite(const QString &itemTable, const QString &monsterTable,
                                const QString &magicTable)
{
    // The row id comes first in every SQLite result: it is the hidden key column of the grids.
    m_sql.name = QStringLiteral("SQLite");
    if (itemTable.compare(QLatin1String("Item"), Qt::CaseInsensitive) == 0) {
        // The Blue tables are kept in ClassID order.
        const QString select = QStringLiteral("Select rowid,* From %1 Order By ClassID asc");
        m_sql.stdItemsSql = select.arg(itemTable);
        m_sql.monsterSql = select.arg(monsterTable);
        m_sql.magicSql = select.arg(magicTable);
        return;
    }
    m_sql.stdItemsSql = QStringLiteral("Select rowid,* From %1 Order By idx asc").arg(itemTable);
    m_sql.monsterSql = QStringLiteral("Select rowid,* From %1").arg(monsterTable);
    m_sql.magicSql = QStringLiteral("Select rowid,* From %1").arg(magicTable);
}

const NamedList &TableDescriptor::categories(EngineType engine) const
{
    switch (engine) {
    case EngineType::Gee:
        return m_geeCategories;
    case EngineType::Blue:
        return m_blueCategories;
    case EngineType::Gom:
        break;
    }
    return m_gomCategories;
}

} // namespace vellora
