// The captions the grids give their columns: Chinese titles, one or two levels, per item kind.
#include "items/ColumnTitles.h"

namespace vellora {

namespace {

// With two levels, title "等级" and field "Level" give "等级|Level", and an empty title gives the
// field name alone, so no caption starts with a bare "|".
QString caption(const QString &title, const QString &fieldName, bool twoLevel)
{
    if (!twoLevel)
        return title;
    return title.isEmpty() ? fieldName : title + u'|' + fieldName;
}

} // namespace

QStringList itemColumnCaptions(const QStringList &fieldNames, int currentStdMode, const NamedList &itemFieldNames,
                               const ItemTitleTable &kindTitles, bool twoLevel)
{
    // Only -1 selects the engine's list; another negative kind still goes to kindTitles.
    const NamedList entries = currentStdMode == -1 ? itemFieldNames : kindTitles.titlesForKind(currentStdMode);
    QStringList captions;
    captions.reserve(fieldNames.size());
    // Each field appends exactly one caption, even an empty one, so caption positions keep
    // matching column positions.
    for (const QString &name : fieldNames)
        captions << caption(entries.value(name), name, twoLevel);
    return captions;
}

QStringList tableColumnCaptions(const QStringList &fieldNames, const NamedList &titles, bool twoLevel)
{
    QStringList captions;
    captions.reserve(fieldNames.size());
    for (const QString &name : fieldNames)
        captions << caption(titles.value(name), name, twoLevel);
    return captions;
}

} // namespace vellora
