// The reference list of item special properties: each code with its function name and explanation.
#include "items/SpecialProperties.h"

#include "text/TextFile.h"
#include "resources/Resources.h"

namespace vellora {

QList<SpecialProperty> parseSpecialProperties(const QString &text)
{
    QList<SpecialProperty> properties;
    for (const QString &line : textLines(text)) {
        SpecialProperty property;
        const qsizetype first = line.indexOf(QLatin1Char(','));
        // A line without a comma, an empty one included, still yields an entry: the whole line
        // becomes the code and the other fields stay empty.
        if (first < 0) {
            property.code = line;
        } else {
            property.code = line.left(first);
            const qsizetype second = line.indexOf(QLatin1Char(','), first + 1);
            if (second < 0) {
                property.function = line.mid(first + 1);
            } else {
                // The length leaves out both commas. In "12,Fly,a,b" they stand at 2 and 6, so
                // three characters from position 3 give "Fly" and the explanation is "a,b".
                property.function = line.mid(first + 1, second - first - 1);
                property.explanation = line.mid(second + 1);
            }
        }
        properties.append(property);
    }
    return properties;
}

QList<SpecialProperty> readSpecialProperties()
{
    return parseSpecialProperties(readResourceText(QStringLiteral("ITEMSRESERVED")));
}

} // namespace vellora
