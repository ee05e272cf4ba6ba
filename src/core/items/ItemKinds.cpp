// The item kind lists (StdMode codes with their names and notes) of the three list variants, and the
// search over them.
#include "items/ItemKinds.h"

#include "text/TextFile.h"
#include "resources/Resources.h"

#include <QStringList>

namespace vellora {

QString kindListResource(int variant)
{
    switch (variant) {
    case int(KindListVariant::Gee):
        return QStringLiteral("Gee_Stdmode");
    case int(KindListVariant::Lz):
        return QStringLiteral("Lz_Stdmode");
    default:
        return QStringLiteral("Gom_Stdmode");
    }
}

int kindListVariantFromWord(const QString &word)
{
    const QString lower = word.toLower();
    if (lower == QStringLiteral("gom"))
        return int(KindListVariant::Gom);
    if (lower == QStringLiteral("gee"))
        return int(KindListVariant::Gee);
    if (lower == QStringLiteral("lz"))
        return int(KindListVariant::Lz);
    // Check for this value before passing it on: kindListResource would take -1 as GOM and hide
    // the mistyped word.
    return -1;
}

QList<ItemKind> parseItemKinds(const QString &text)
{
    QList<ItemKind> kinds;
    const QStringList lines = textLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        ItemKind kind;
        // The line's first field is never read. A first line "5,Book" gets code 0 and name "Book",
        // so adding or removing a line shifts the code of every line after it.
        kind.code = i;
        // value(1) gives an empty name for a line without a comma, where fields[1] would be out of
        // bounds.
        kind.name = fields.value(1);
        // A note with a comma of its own makes four fields, so the row gets no note at all rather
        // than a cut one.
        if (fields.size() == 3)
            kind.note = fields[2];
        kinds.append(kind);
    }
    return kinds;
}

QList<ItemKind> readItemKinds(int variant)
{
    return parseItemKinds(readResourceText(kindListResource(variant)));
}

bool itemKindMatches(const ItemKind &kind, const QString &search)
{
    // Returning early skips building upper-case copies of the name and note for each row of an
    // unfiltered list.
    if (search.isEmpty())
        return true;
    const QString upper = search.toUpper();
    return kind.name.toUpper().contains(upper) || kind.note.toUpper().contains(upper);
}

QList<ItemKind> searchItemKinds(const QList<ItemKind> &kinds, const QString &search)
{
    QList<ItemKind> shown;
    for (const ItemKind &kind : kinds) {
        if (itemKindMatches(kind, search))
            shown.append(kind);
    }
    return shown;
}

} // namespace vellora
