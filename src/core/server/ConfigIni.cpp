// The server's Config.ini: the GameConf section as the server reads it (GBK text, Windows paths).
#include "server/ConfigIni.h"

#include "server/ServerPaths.h"
#include "text/CodePage.h"

#include <QFile>
#include <QStringList>

namespace vellora {

// Reads one INI section into a map of lower-case keys to text; the getters lower the asked key the
// same way before the lookup. load finds and decodes the file and hands its text to parse. A file
// that is missing or will not open gives an object without keys, so lookups end in the caller's
// defaults.
ConfigIni ConfigIni::load(const QString &versionDir)
{
    const QString path = findPathIgnoringCase(versionDir, QStringLiteral("Config.ini"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    ConfigIni ini = parse(decodeTextFile(file.readAll()));
    ini.m_exists = true;
    return ini;
}

ConfigIni ConfigIni::parse(const QString &text, const QString &section)
{
    ConfigIni ini;
    ini.m_exists = true;
    bool inSection = false;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const int end = line.indexOf(u']');
            // A header with another name or no closing bracket ends the section; "[ gameconf ]"
            // still matches GameConf.
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (ini.m_values.contains(key))
            continue; // the first occurrence wins, as with the Windows profile functions
        QString value = line.mid(eq + 1).trimmed();
        // The size test keeps a lone quote mark from counting as a pair.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        ini.m_values.insert(key, value);
    }
    return ini;
}

bool ConfigIni::has(const QString &key) const
{
    return m_values.contains(key.toLower());
}

QString ConfigIni::text(const QString &key, const QString &defaultText) const
{
    // A key written without a value is present, so it gives empty text and not the default.
    const auto it = m_values.constFind(key.toLower());
    return it == m_values.cend() ? defaultText : *it;
}

int ConfigIni::integer(const QString &key, int defaultValue) const
{
    bool ok = false;
    // An absent key gives empty text, which toInt rejects just as it does "12abc".
    const int value = text(key).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace vellora
