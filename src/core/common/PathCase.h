// Finding a path in a folder copied from Windows, where the letter case of a name may differ.
#pragma once

#include <QString>

namespace vellora {

// The existing path of `relative` (separators "/" or "\") below `base`, each part matched without
// regard to letter case when no exact match exists; empty when there is none.
QString findPathIgnoringCase(const QString &base, const QString &relative);

} // namespace vellora
