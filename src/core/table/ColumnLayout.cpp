// The widths and hidden columns the three grids get after every open.
#include "table/ColumnLayout.h"

namespace vellora {

namespace {

// Turns a list of column names into one layout per column, in the same order. The table number
// picks a width function whose tests run from the most specific to the general, with -1 leaving
// the default width. Hiding is decided separately, from the connection mode. Name comparisons
// cover the whole name and ignore letter case.
bool isOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *candidate : names) {
        if (name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool is(const QString &name, const char *other)
{
    return name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

int itemWidth(int column, const QString &name, int nameWidth, int attributeWidth)
{
    // Tested before the position, so a Name in column 0 gets nameWidth, not 60.
    if (is(name, "Name"))
        return nameWidth;
    if (column == 0)
        return 60;
    if (isOneOf(name, {"InsuranceCurrency", "InsuranceGold"}))
        return 8 * int(name.size());
    // Whole names only: AC matches, while a name that merely starts with it does not.
    if (isOneOf(name, {"AC", "AC2", "MAC", "MAC2", "DC", "DC2", "MC", "MC2", "SC", "SC2", "HP", "MP", "Text"}))
        return attributeWidth;
    return -1;
}

int monsterWidth(int column, const QString &name, int nameWidth, int attributeWidth)
{
    if (is(name, "Name"))
        return nameWidth;
    // The first two columns keep the default width whatever their length, unless one is Name.
    if (column < 2)
        return -1;
    int width = -1;
    // Eight units per character from the eighth on: an 8-character name gets 64, a 7-character one
    // the default. The names listed below are all shorter, so the two rules never compete.
    if (name.size() > 7)
        width = 8 * int(name.size());
    if (isOneOf(name, {"AC", "MAC", "DC", "DCMAX", "EXP", "MC", "SC", "HP", "MP"}))
        width = attributeWidth;
    return width;
}

int skillWidth(int column, const QString &name, int nameWidth)
{
    if (is(name, "MagName"))
        return nameWidth;
    if (column == 0)
        return 60;
    if (name.size() > 7)
        return 8 * int(name.size());
    return -1;
}

} // namespace

QList<ColumnLayout> columnLayouts(int table, const QStringList &names, int nameWidth, int attributeWidth,
                                  int connectionMode)
{
    QList<ColumnLayout> layouts;
    layouts.reserve(names.size());
    for (int column = 0; column < names.size(); ++column) {
        const QString &name = names[column];
        ColumnLayout layout;
        switch (table) {
        case 0:
            layout.width = itemWidth(column, name, nameWidth, attributeWidth);
            break;
        case 1:
            layout.width = monsterWidth(column, name, nameWidth, attributeWidth);
            break;
        case 2:
            layout.width = skillWidth(column, name, nameWidth);
            break;
        // An unknown table number keeps the default widths, but the hiding below still applies.
        default:
            break;
        }
        // Mode 2 hides column 0 whatever its name; in mode 0 nothing is hidden, not even a column
        // called ID.
        if (connectionMode == 1 || connectionMode == 2)
            layout.hidden = isOneOf(name, {"M_ID", "ID"}) || (connectionMode == 2 && column == 0);
        layouts << layout;
    }
    return layouts;
}

} // namespace vellora
