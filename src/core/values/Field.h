// The columns of a table as the datasets see them: name, data type, size, and how the store declared it.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace vellora {

enum class FieldType {
    String,   // variable-length text (Paradox alpha, SQLite TEXT, Access TEXT)
    Memo,     // long text
    Int16,    // Paradox short
    Int32,    // Paradox long, Access LONG
    Int64,    // SQLite INTEGER, the SQLite row id
    Byte,     // 8-bit unsigned
    Float,    // Paradox number, SQLite REAL, Access DOUBLE
    Bool,     // Paradox logical, Access YESNO
    AutoInc,  // Paradox autoincrement, the Access counter M_ID
    Currency,
    Date,
    Time,
    DateTime,
    Blob,
    Unknown,
};

// Fields whose values are whole numbers: the integer types, the counter, and logicals kept as 0 and 1.
inline bool holdsWholeNumbers(FieldType type)
{
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Byte:
    case FieldType::Bool:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

// Fields whose values are floating-point numbers.
inline bool holdsFractionalNumbers(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency;
}

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;           // text length for String fields, 0 otherwise
    QString declaredType;   // as the store declared it (SQLite "TEXT(30)"), kept for writing back
    bool isRowKey = false;  // the hidden key column: SQLite rowid, Access M_ID
    // A visible column that is the row key under its own name (an SQLite INTEGER PRIMARY KEY):
    // writing a new value into it gives the row that value as its new key.
    bool isKeyAlias = false;
    // The store keeps its type's lowest value as "no value" (Paradox Short and Long): that value
    // cannot be written, so it is outside the field's range.
    bool lowestIsNull = false;
};

using FieldList = QList<FieldDef>;

// Position of a field by name, ignoring letter case; -1 when absent.
inline int indexOfField(const FieldList &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace vellora
