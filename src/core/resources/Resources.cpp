// The embedded text resources (categories, table layouts, item titles, code tables), found by name.
#include "resources/Resources.h"

#include "common/Error.h"
#include "text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

// The resources are compiled into the static core library; a static library's resource initialiser is
// only linked in when something calls it, so the first look-up does.
static void initCoreResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace vellora {

namespace {

const QString resourceRoot = QStringLiteral(":/res");

// Upper-case name -> resource path, built once.
const QHash<QString, QString> &resourcePaths()
{
    static const QHash<QString, QString> paths = [] {
        initCoreResources();
        QHash<QString, QString> out;
        const QStringList names = QDir(resourceRoot).entryList(QDir::Files);
        for (const QString &name : names)
            out.insert(name.toUpper(), resourceRoot + QLatin1Char('/') + name);
        return out;
    }();
    return paths;
}

} // namespace

QStringList resourceNames()
{
    QStringList names = resourcePaths().keys();
    names.sort();
    return names;
}

QByteArray resourceBytes(const QString &name)
{
    const QString path = resourcePaths().value(name.toUpper());
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Resource %1 not found").arg(name));
    return file.readAll();
}

QString readResourceText(const QString &name)
{
    const QByteArray bytes = resourceBytes(name);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF"))
        return decodeTextFile(bytes);
    return QStringDecoder("GBK").decode(bytes);
}

} // namespace vellora
