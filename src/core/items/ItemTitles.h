// The per-kind item title table: for every item kind (StdMode), the title of every item field.
#pragma once

#include "common/NamedList.h"
#include "settings/AppSettings.h"

#include <QString>

namespace vellora {

// Splits the entries of one kind line ("Idx=序号,Name=名称,...") into a "field=title" list. Commas and
// blanks both end an entry and empty pieces are dropped, so no title keeps a leading or trailing blank.
NamedList splitTitleEntries(const QString &entries);

class ItemTitleTable
{
public:
    ItemTitleTable() = default;

    // One line per kind: the decimal StdMode, "=", then the line's entries.
    static ItemTitleTable fromText(const QString &text);
    // The table shipped for an engine type (resource STDITEM_GOM, STDITEM_GEE or STDITEM_BLUE).
    // Throws Error when the resource is missing.
    static ItemTitleTable forEngine(EngineType engine);

    qsizetype lineCount() const { return m_lines.size(); }
    bool hasKind(int stdMode) const;
    // The "field=title" entries of a kind; empty when the table has no line for it.
    NamedList titlesForKind(int stdMode) const;
    // The title of a field for a kind, field name letter case ignored; empty when there is none.
    QString title(int stdMode, const QString &fieldName) const;

private:
    NamedList m_lines; // kind -> the rest of its line
};

} // namespace vellora
