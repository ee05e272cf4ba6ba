// The captions the grids give their columns: Chinese titles, one or two levels, per item kind.
#pragma once

#include "common/NamedList.h"
#include "items/ItemTitles.h"

#include <QStringList>

namespace vellora {

// The item grid's captions for the kind `currentStdMode` (-1: the engine's item title list), one per
// field in `fieldNames`. An empty caption shows the field name. Two-level captions read "title|field".
QStringList itemColumnCaptions(const QStringList &fieldNames, int currentStdMode, const NamedList &itemFieldNames,
                               const ItemTitleTable &kindTitles, bool twoLevel);

// The monster or skill grid's captions from its title list.
QStringList tableColumnCaptions(const QStringList &fieldNames, const NamedList &titles, bool twoLevel);

} // namespace vellora
