// Turning a value typed by the user, pasted or imported into the value a field holds, and back to text.
#pragma once

#include "data/Field.h"

#include <QString>
#include <QVariant>

namespace vellora {

// The value `text` stands for in `field`: blank text is null for every field but text fields, where
// it is the empty text. Throws Error naming the field and the value when the text does not suit the
// field (not a number, out of the field's range, longer than the field).
QVariant fieldValueFromText(const FieldDef &field, const QString &text);

// The same for a value of any type; a null QVariant stays null.
QVariant fieldValueFromVariant(const FieldDef &field, const QVariant &value);

// The text a cell shows: empty for null, numbers by numberText (text/NumberText.h), dates in ISO form.
QString fieldValueText(const QVariant &value);

} // namespace vellora
