// The built-in column title lists: items per engine type, monsters and skills ("field=title" entries).
#pragma once

#include "common/NamedList.h"
#include "settings/AppSettings.h"

namespace vellora {

// The general item titles of each engine type, used while no item row has been looked at.
NamedList gomItemTitles();  // 42 entries
NamedList geeItemTitles();  // 56 entries
NamedList blueItemTitles(); // 58 entries
NamedList itemTitles(EngineType engine);

// Monster and skill titles, the same for every engine type.
NamedList monsterTitles(); // 26 entries
NamedList skillTitles();   // 51 entries

} // namespace vellora
