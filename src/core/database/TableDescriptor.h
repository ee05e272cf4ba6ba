// The table descriptor: Paradox file names, the SELECT texts of the SQL back-end, the item categories
// of each engine type, the active category filters and the item title list.
#pragma once

#include "common/NamedList.h"
#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

namespace vellora {

struct ParadoxFiles
{
    QString stdItems = QStringLiteral("StdItems.DB");
    QString monster = QStringLiteral("Monster.DB");
    QString magic = QStringLiteral("Magic.DB");
};

// The SQL back-end in use ("Access" or "SQLite") and the SELECT text of each table.
struct SqlTexts
{
    QString name;
    QString stdItemsSql;
    QString monsterSql;
    QString magicSql;

    // The text for a table index (0 items, 1 monsters, 2 skills); empty for any other index.
    QString forTable(int tableIndex) const;
};

class TableDescriptor
{
public:
    // Sets the Access texts for the given table names and reads the three category lists.
    // Throws Error when a category resource is missing.
    explicit TableDescriptor(const QString &itemTable = QStringLiteral("StdItems"),
                             const QString &monsterTable = QStringLiteral("Monster"),
                             const QString &magicTable = QStringLiteral("Magic"));

    const ParadoxFiles &paradox() const { return m_paradox; }
    const SqlTexts &sql() const { return m_sql; }

    // Every Access or SQLite open sets the texts again for the table names of the engine in force.
    void setAccess(const QString &itemTable, const QString &monsterTable, const QString &magicTable);
    void setSQLite(const QString &itemTable, const QString &monsterTable, const QString &magicTable);

    // The expressions of the ticked item categories, in the order they were ticked.
    QStringList &fieldSearchList() { return m_fieldSearchList; }
    const QStringList &fieldSearchList() const { return m_fieldSearchList; }

    // Item categories as "caption=filter expression" lines, in check-box order.
    const NamedList &gomCategories() const { return m_gomCategories; }
    const NamedList &geeCategories() const { return m_geeCategories; }
    const NamedList &blueCategories() const { return m_blueCategories; }
    const NamedList &categories(EngineType engine) const;

    // The item columns' "field=title" list of the engine in force; filled when the window first shows.
    NamedList &itemFieldNames() { return m_itemFieldNames; }
    const NamedList &itemFieldNames() const { return m_itemFieldNames; }

private:
    ParadoxFiles m_paradox;
    SqlTexts m_sql;
    QStringList m_fieldSearchList;
    NamedList m_gomCategories;
    NamedList m_geeCategories;
    NamedList m_blueCategories;
    NamedList m_itemFieldNames;
};

} // namespace vellora
