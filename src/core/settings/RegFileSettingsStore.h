// The settings store kept in a .reg file, for systems without a registry.
#pragma once

#include "settings/RegFile.h"
#include "settings/SettingsStore.h"

namespace vellora {

class RegFileSettingsStore : public SettingsStore
{
public:
    // Loads the file when it exists. A file that is no .reg file is moved aside (see notice()) and the
    // store starts empty, so the caller writes defaults without losing what the operator had.
    explicit RegFileSettingsStore(const QString &path);

    bool valueExists(const QString &key, const QString &name) override;
    QString readString(const QString &key, const QString &name) override;
    qint32 readInteger(const QString &key, const QString &name) override;
    void writeString(const QString &key, const QString &name, const QString &text) override;
    void writeInteger(const QString &key, const QString &name, qint32 number) override;
    void deleteKey(const QString &key) override;

    const QString &path() const { return m_path; }
    const QString &notice() const { return m_notice; }

private:
    static QString fullPath(const QString &key);
    RegValue &valueForWrite(const QString &key, const QString &name);
    void save();

    QString m_path;
    QString m_notice;
    RegFile m_file;
};

} // namespace vellora
