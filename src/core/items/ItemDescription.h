// The plain-language description of an item row shown beside the item grid, one labelled line each.
#pragma once

#include "items/ItemRecord.h"
#include "settings/AppSettings.h"

#include <optional>
#include <QString>
#include <QStringList>

namespace vellora {

struct ItemDescription
{
    QStringList lines;    // in the order the list shows them
    QString missingField; // the field the row lacks, at which the description stopped; empty otherwise
    QString error;        // why the description stopped early, for the error handler; empty when complete

    bool isComplete() const { return error.isEmpty(); }
};

// The description of a row of kind `stdMode` (the StdMode the grid remembered for the row) in the
// engine's layout. A field the layout needs and the row lacks, or a value that is no whole number where
// one is needed, ends the description there; the lines before it stay.
ItemDescription describeItem(EngineType engine, int stdMode, const ItemRecord &item);

ItemDescription gomItemHint(int stdMode, const ItemRecord &item);
ItemDescription geeItemHint(int stdMode, const ItemRecord &item);
ItemDescription blueItemHint(int stdMode, const ItemRecord &item);

// Refreshes the item information list. With a display mode other than 0 (the record grid stands in
// for the list) nothing is built and the list stays as it is: std::nullopt. Otherwise the list is
// replaced by the description for the engine type (0 GOM, 1 GEE, 2 Blue); any other engine type
// leaves it empty. The grid handlers call it only for rows whose StdMode is 0 or more.
std::optional<ItemDescription> upStdItemsHint(int displayMode, int engineType, int currentStdMode,
                                              const ItemRecord &item);

} // namespace vellora
