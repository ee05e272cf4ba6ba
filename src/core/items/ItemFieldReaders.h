// The three readers every description rule reads an item row through, and the line adder they write with.
#pragma once

#include "common/Error.h"
#include "items/ItemRecord.h"

#include <QString>
#include <QStringList>

namespace vellora {

// A field the description needs cannot be read: the row has no such field, or its value is no whole
// number where one is needed. It ends the description; the lines written before it stay.
class ItemFieldError : public Error
{
public:
    ItemFieldError(const QString &text, const QString &field, bool missing)
        : Error(text), m_field(field), m_missing(missing)
    {}
    const QString &field() const noexcept { return m_field; }
    // True when the row has no such field; false when its value is not a whole number.
    bool isMissing() const noexcept { return m_missing; }

private:
    QString m_field;
    bool m_missing;
};

// The field's value as text; empty for a null value. Throws ItemFieldError when the row lacks the field.
QString itemFieldText(const ItemRecord &item, const QString &name);

// The field's value as a signed 32-bit integer; 0 for a null value or a blank text. Throws
// ItemFieldError when the row lacks the field or its value is not a whole number.
qint32 itemFieldInt(const ItemRecord &item, const QString &name);

// Whether the row has a field of that name, in any letter case.
bool itemHasField(const ItemRecord &item, const QString &name);

// Appends label + value as one line of the description.
void addItemInfoLine(QStringList &lines, const QString &label, const QString &value);

} // namespace vellora
