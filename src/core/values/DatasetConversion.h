// Turning a value typed by the user, pasted or imported into the value a field holds, and back to text.
#pragma once

#include "values/Field.h"

#include <QString>
#include <QStringView>
#include <QVariant>

namespace vellora {

// One field's conversion made ready for many values: the range of the field's integer type is worked
// out once, not per value. Holds the field by reference: it must outlive the conversion.
class FieldConversion
{
public:
    explicit FieldConversion(const FieldDef &field);

    // See fieldValueFromText and fieldValueFromVariant below.
    QVariant fromText(const QString &text) const;
    QVariant fromText(QStringView text) const;
    QVariant fromVariant(const QVariant &value) const;
    // For a field of whole numbers (isInteger): the number `text` stands for, checked as fromText
    // checks it, without making a QVariant. False for blank text (null); throws as fromText.
    bool isInteger() const { return m_integer; }
    bool integerFromText(QStringView text, qint64 &value) const;

private:
    [[noreturn]] void refuse(QStringView value, const QString &reason) const;
    [[noreturn]] void refuseRange(QStringView value) const;
    QVariant checkedInteger(qint64 value, const QVariant &shown) const;
    QVariant integerFromText(QStringView text) const;
    QVariant numberFromText(QStringView text) const;
    QVariant boolFromText(QStringView text) const;
    QVariant checkedText(const QString &text) const;

    const FieldDef *m_field;
    bool m_integer = false;
    qint64 m_low = 0;
    qint64 m_high = 0;
};

// The value `text` stands for in `field`: blank text is null for every field but text fields, where
// it is the empty text. Throws Error naming the field and the value when the text does not suit the
// field (not a number, out of the field's range, longer than the field).
QVariant fieldValueFromText(const FieldDef &field, const QString &text);

// The same for a value of any type; a null QVariant stays null.
QVariant fieldValueFromVariant(const FieldDef &field, const QVariant &value);

// The text a cell shows: empty for null, numbers by numberText (text/NumberText.h), dates in ISO form.
QString fieldValueText(const QVariant &value);

} // namespace vellora
