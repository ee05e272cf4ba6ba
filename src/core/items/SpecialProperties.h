// The reference list of item special properties: each code with its function name and explanation.
#pragma once

#include <QList>
#include <QString>

namespace vellora {

struct SpecialProperty
{
    QString code;
    QString function;
    QString explanation; // may be empty

    friend bool operator==(const SpecialProperty &, const SpecialProperty &) = default;
};

// One entry per line, in the order of the text. A line splits into at most three fields at its first
// two commas, so an explanation keeps any comma of its own.
QList<SpecialProperty> parseSpecialProperties(const QString &text);
// The built-in list. Throws Error "Resource … not found" when its resource is missing.
QList<SpecialProperty> readSpecialProperties();

} // namespace vellora
