// What the editor knows about table columns: type words, declared SQLite text lengths, reference layouts.
#pragma once

#include "values/Field.h"
#include "settings/AppSettings.h"

#include <QList>
#include <QString>

struct sqlite3;

namespace vellora {

// The word the field structure lists show for a data type: 文本型, 短整型, 长整型, 布尔型, 浮点型,
// 字节型, or the type's own identifier ("ftAutoInc", "ftLargeint", ...) for the others.
QString fieldTypeWord(FieldType type);

// The width the connections' type map gives an integer field, which is the range every write checks:
// a 64-bit integer column of an SQLite table (every INTEGER column is read as one) is a 32-bit integer,
// as the server reads it, except HP, AC, MAC, DC, DC2, MC, MC2, SC and SC2 (any letter case) and columns
// declared BIGINT or INT8, which stay 64-bit, and columns declared SMALLINT or INT2, which are 16-bit.
// The row key and a column that is the row key under its own name keep 64 bits. Every other field
// gives its own type.
FieldType mappedIntegerType(const FieldDef &field);

// The length a column declaration gives a text column: 30 for TEXT(30) or text(30), 0 for any other
// declaration (INTEGER, TEXT, VARCHAR(30), TEXT(10,2)).
int declaredTextLength(QString declaredType);

// The declared length of a text column of an SQLite table: 30 for TEXT(30) or text(30), 0 for any other
// declaration (INTEGER, TEXT, VARCHAR(30)) and for a field the table does not have. The field name is
// compared exactly. The table is StdItems, Monster or Magic for index 0, 1, 2, or Item, Monster, Skill
// for the Blue engine; any other index gives 0. Throws Error when the database is not open or cannot
// be read.
int sqliteDeclaredSize(sqlite3 *db, int tableIndex, const QString &fieldName,
                       EngineType engine = EngineType::Gom);

// One column of a reference table layout.
struct LayoutColumn
{
    bool selected = false; // the selection flag, "False" in every shipped layout
    QString name;
    QString typeWord; // 文本型 or 浮点型
    int length = 0;   // text length for 文本型 columns, 0 otherwise
};

// The reference layout kept in a layout resource (GOM_STDITEMS_FIELDS and its siblings), in column
// order. Throws Error when the resource is missing.
QList<LayoutColumn> referenceLayout(const QString &resourceName);

// The name of the layout resource of a family (0 GOM, 1 GEE, 2 LZ) and table index (0, 1, 2).
QString referenceLayoutName(int family, int tableIndex);

} // namespace vellora
