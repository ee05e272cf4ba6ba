// The duplicate finder: the filter text that narrows a table to the rows taking part in a duplicate
// name, or a duplicate look or number of custom monsters and skills.
#pragma once

#include <QString>

namespace vellora {

class Dataset;

// How the filter text is shaped. Walk (the Paradox mode): one term per repeat, as a walk over the
// table finds them, so a name met three times stands twice. Grouping (the Access and SQLite modes):
// one term per duplicated value or group, in the order the table first shows it.
enum class DuplicateShape
{
    Walk,
    Grouping
};

DuplicateShape duplicateShapeFor(int connectionMode);

// The choices under each grid: items 重复物品名字 (0); monsters 重复怪物名字 (0), 重复自定义怪 (1);
// skills 重复技能名字 (0), 重复自定义技能 (1).
int duplicateChoiceCount(int table);

// The filter text for table 0 items, 1 monsters, 2 skills and a choice, made of terms such as
// Name='O''Neil' joined with " or "; empty when there is no duplicate. The rows looked at are all rows
// of the dataset in its order, whatever its filter or search shows, with the edits not yet written.
// A null value is no name (it never forms a duplicate, not even with an empty one); in the Paradox
// shape an empty name is none either. Throws Error when the table lacks a field the choice needs, or
// for a table or choice out of range.
QString duplicateFilterText(const Dataset &dataset, int table, int choice, DuplicateShape shape);

// A value in single quotes, each quote inside doubled.
QString quotedFilterValue(const QString &value);

} // namespace vellora
