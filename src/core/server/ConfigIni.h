// The server's Config.ini: the GameConf section as the server reads it (GBK text, Windows paths).
#pragma once

#include <QHash>
#include <QString>

namespace vellora {

class ConfigIni
{
public:
    // Reads `versionDir`/Config.ini (the file name in any letter case). A missing file reads as
    // all keys absent.
    static ConfigIni load(const QString &versionDir);
    // Parses INI text; only the named section is kept. Keys compare without regard to letter case.
    static ConfigIni parse(const QString &text, const QString &section = QStringLiteral("GameConf"));

    bool exists() const { return m_exists; }
    bool has(const QString &key) const;
    QString text(const QString &key, const QString &defaultText = {}) const;
    // An absent key, or one whose text is no number, reads as the default.
    int integer(const QString &key, int defaultValue) const;

private:
    bool m_exists = false;
    QHash<QString, QString> m_values; // lower-case key -> text
};

} // namespace vellora
