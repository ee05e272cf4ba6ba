// What the finding commands share: ticking categories and searching a table as the editor does.
#pragma once

#include "CommandLine.h"

#include <QString>

namespace vellora {
class Dataset;
class OpenedSource;
} // namespace vellora

namespace vellora::cli {

// Checks the names of --categories before anything opens: UsageError for an unknown or empty list.
void checkCategoryNames(const QString &names);

// Ticks the named categories (comma-separated, in that order) on `table` with the engine of `source`.
// Throws UsageError for an unknown name, Error beginning "分类失败,请联系作者" when the table cannot
// evaluate them.
void applyCategories(Dataset &table, const OpenedSource &source, const QString &names);

// The 模糊 search over every shown column, or with a field name the 字段 search over that column.
// Throws Error for a field the table does not show.
void applySearch(Dataset &table, const QString &text, const QString &fieldName);

// Table 0, 1 or 2 of the opened table: by the word given, else by the table's own name.
int tableIndexOf(const Dataset &table, const OpenedSource &source, const QString &word);

} // namespace vellora::cli
