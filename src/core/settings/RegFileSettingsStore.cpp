// The settings store kept in a .reg file, for systems without a registry.
#include "settings/RegFileSettingsStore.h"

#include "common/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vellora {

RegFileSettingsStore::RegFileSettingsStore(const QString &path) : m_path(path)
{
    QFile file(path);
    if (!file.exists())
        return;
    QString reason;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        try {
            m_file = RegFile::parse(file.readAll());
            return;
        } catch (const Error &e) {
            reason = e.text();
        }
    }
    file.close();
    // Never overwrite what the operator had: keep it beside under a new name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, aside))
        throw Error(QStringLiteral("设置文件 %1 无法读取（%2），也无法改名保留").arg(path, reason));
    m_notice = QStringLiteral("vellora: settings file %1 could not be read as a .reg file (%2); kept as %3, defaults written")
                   .arg(QDir::toNativeSeparators(path), reason, QDir::toNativeSeparators(aside));
}

QString RegFileSettingsStore::fullPath(const QString &key)
{
    QString path = key;
    if (!path.startsWith(u'\\'))
        path.prepend(u'\\');
    return QStringLiteral("HKEY_LOCAL_MACHINE") + path;
}

bool RegFileSettingsStore::valueExists(const QString &key, const QString &name)
{
    RegKey *regKey = m_file.findKey(fullPath(key));
    if (!regKey) {
        m_file.ensureKey(fullPath(key));
        save();
        return false;
    }
    return RegFile::findValue(*regKey, name) != nullptr;
}

QString RegFileSettingsStore::readString(const QString &key, const QString &name)
{
    RegKey *regKey = m_file.findKey(fullPath(key));
    if (!regKey)
        return {};
    const RegValue *value = RegFile::findValue(*regKey, name);
    if (!value)
        return {};
    if (value->kind != RegValue::Kind::String)
        throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
    return value->text;
}

qint32 RegFileSettingsStore::readInteger(const QString &key, const QString &name)
{
    RegKey *regKey = m_file.findKey(fullPath(key));
    if (!regKey)
        return 0;
    const RegValue *value = RegFile::findValue(*regKey, name);
    if (!value || value->kind != RegValue::Kind::Dword)
        throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
    return static_cast<qint32>(value->dword);
}

RegValue &RegFileSettingsStore::valueForWrite(const QString &key, const QString &name)
{
    RegKey &regKey = m_file.ensureKey(fullPath(key));
    if (RegValue *value = RegFile::findValue(regKey, name))
        return *value;
    regKey.values.append(RegValue{name});
    return regKey.values.last();
}

void RegFileSettingsStore::writeString(const QString &key, const QString &name, const QString &text)
{
    RegValue &value = valueForWrite(key, name);
    value.kind = RegValue::Kind::String;
    value.text = text;
    save();
}

void RegFileSettingsStore::writeInteger(const QString &key, const QString &name, qint32 number)
{
    RegValue &value = valueForWrite(key, name);
    value.kind = RegValue::Kind::Dword;
    value.dword = static_cast<quint32>(number);
    save();
}

void RegFileSettingsStore::deleteKey(const QString &key)
{
    m_file.removeKey(fullPath(key));
    save();
}

void RegFileSettingsStore::save()
{
    // Like a registry write that cannot open its key, a failed write is not reported to the caller;
    // but the old file stays whole, because the new one replaces it only when complete.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(m_file.toBytes());
    file.commit();
}

} // namespace vellora
