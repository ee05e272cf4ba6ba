// What the finding commands share: ticking categories and searching a table as the editor does.
#include "Finding.h"

#include "dataset/Dataset.h"
#include "interchange/SourceOpener.h"
#include "interchange/TableText.h"
#include "table/Categories.h"

namespace vellora::cli {

// Turns the words of a command line into a category filter, a search or a table number for an
// opened table. checkCategoryNames needs no table, so a command can call it before opening one;
// applyCategories and applySearch then change which rows the table shows.
void checkCategoryNames(const QString &names)
{
    const QStringList list = names.split(u',', Qt::SkipEmptyParts);
    // Empty parts are skipped, so "a,,b" counts as two names, while "" and "," leave none and are
    // refused.
    if (list.isEmpty())
        throw UsageError(QStringLiteral("--categories needs at least one category name"));
    for (const QString &name : list) {
        if (visibleCategoryIndex(name) < 0)
            throw UsageError(
                QStringLiteral("unknown category \"%1\"; see vellora-cli categories").arg(name.trimmed()));
    }
}

void applyCategories(Dataset &table, const OpenedSource &source, const QString &names)
{
    // The setting is a plain number. It is held to 0 to 2 before the cast, so a stored 7 is taken
    // as 2.
    const NamedList list = categoryList(static_cast<EngineType>(qBound(0, source.settings().engineType, 2)));
    checkCategoryNames(names);
    CategorySelection selection;
    for (const QString &name : names.split(u',', Qt::SkipEmptyParts)) {
        const int action = visibleCategoryIndex(name);
        if (action < 0)
            throw UsageError(
                QStringLiteral("unknown category \"%1\"; see vellora-cli categories").arg(name.trimmed()));
        // toggle would take the tick off again when a name is given twice, hence the test.
        if (!selection.isTicked(action))
            selection.toggle(action, list);
    }
    if (selection.tickedCount() == 0)
        throw UsageError(QStringLiteral("--categories needs at least one category name"));
    applyCategoryFilter(table, selection.filterText());
}

void applySearch(Dataset &table, const QString &text, const QString &fieldName)
{
    const QList<int> shown = shownFields(table.fields());
    // Starts from the shown fields and shrinks to one when a name is given. A field that exists
    // but is not shown gets the same error as an unknown one, so a search cannot match on a column
    // the user does not see.
    QList<int> fields = shown;
    if (!fieldName.isEmpty()) {
        const int field = table.fieldIndex(fieldName);
        if (field < 0 || !shown.contains(field))
            throw Error(QStringLiteral("表“%1”中没有字段“%2”").arg(table.tableName(), fieldName));
        fields = {field};
    }
    table.setSearch(text, fields);
}

int tableIndexOf(const Dataset &table, const OpenedSource &source, const QString &word)
{
    // The word wins over the table's own name, which is consulted when the word says nothing.
    const int byWord = tableIndexFromWord(word);
    if (byWord >= 0)
        return byWord;
    const AppSettings &settings = source.settings();
    // The position of a list is the table number returned. The configured name stands beside the
    // usual ones, and case is ignored: a table called "monster" gives 1.
    const QStringList names[3] = {{settings.itemTable, QStringLiteral("StdItems"), QStringLiteral("Item")},
                                  {settings.monsterTable, QStringLiteral("Monster")},
                                  {settings.magicTable, QStringLiteral("Magic"), QStringLiteral("Skill")}};
    for (int i = 0; i < 3; ++i) {
        if (names[i].contains(table.tableName(), Qt::CaseInsensitive))
            return i;
    }
    throw UsageError(QStringLiteral("\"%1\" is none of the item, monster and skill tables").arg(word));
}

} // namespace vellora::cli
