// The item kind lists (StdMode codes with their names and notes) of the three list variants, and the
// search over them.
#pragma once

#include <QList>
#include <QString>

namespace vellora {

// The list variants: which family of engines the names follow. Stored as 分类号下拉引擎类型.
enum class KindListVariant
{
    Gom = 0,
    Gee = 1,
    Lz = 2
};

struct ItemKind
{
    int code = 0; // the line's position counted from 0
    QString name;
    QString note; // empty unless the line has exactly three fields

    friend bool operator==(const ItemKind &, const ItemKind &) = default;
};

// The resource of a variant ("Gom_Stdmode", "Gee_Stdmode", "Lz_Stdmode"); a variant outside 0 to 2
// counts as GOM.
QString kindListResource(int variant);
// "gom", "gee" or "lz" (letter case ignored) as a variant; -1 for anything else.
int kindListVariantFromWord(const QString &word);

// One row per line of `text`: the code is the line's position, the name the second comma-separated
// field, the note the third when the line has exactly three.
QList<ItemKind> parseItemKinds(const QString &text);
// The list of a variant. Throws Error "Resource … not found" when its resource is missing.
QList<ItemKind> readItemKinds(int variant);

// Whether a row shows for the search text: every row for an empty text, else the rows whose name or
// note holds the text, letter case ignored. The code is not searched.
bool itemKindMatches(const ItemKind &kind, const QString &search);
QList<ItemKind> searchItemKinds(const QList<ItemKind> &kinds, const QString &search);

} // namespace vellora
