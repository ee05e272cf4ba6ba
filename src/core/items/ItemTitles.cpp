// The per-kind item title table: for every item kind (StdMode), the title of every item field.
#include "items/ItemTitles.h"

#include "resources/Resources.h"

#include <QRegularExpression>

namespace vellora {

NamedList splitTitleEntries(const QString &entries)
{
    // Some shipped titles end in a blank (GEE kinds 72 and 74); splitting at blanks too drops it.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return NamedList::fromLines(entries.split(separators, Qt::SkipEmptyParts));
}

ItemTitleTable ItemTitleTable::fromText(const QString &text)
{
    ItemTitleTable table;
    table.m_lines = NamedList::fromText(text);
    return table;
}

ItemTitleTable ItemTitleTable::forEngine(EngineType engine)
{
    switch (engine) {
    case EngineType::Gee:
        return fromText(readResourceText(QStringLiteral("Stditem_Gee")));
    case EngineType::Blue:
        return fromText(readResourceText(QStringLiteral("Stditem_Blue")));
    case EngineType::Gom:
        break;
    }
    return fromText(readResourceText(QStringLiteral("Stditem_Gom")));
}

bool ItemTitleTable::hasKind(int stdMode) const
{
    return m_lines.contains(QString::number(stdMode));
}

NamedList ItemTitleTable::titlesForKind(int stdMode) const
{
    const qsizetype index = m_lines.indexOfName(QString::number(stdMode));
    return index < 0 ? NamedList() : splitTitleEntries(m_lines.value(index));
}

QString ItemTitleTable::title(int stdMode, const QString &fieldName) const
{
    return titlesForKind(stdMode).value(fieldName);
}

} // namespace vellora
