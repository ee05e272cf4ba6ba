// What the dataset's source files share: the test for a null cell value.
#pragma once

#include <QVariant>

namespace vellora::detail {

inline bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace vellora::detail
