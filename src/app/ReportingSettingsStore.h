// The window's settings store: a store whose failed writes are shown to the operator in a box.
#pragma once

#include "common/Error.h"
#include "common/Prompter.h"
#include "settings/SettingsStore.h"

namespace vellora {

// The window writes settings from many places (a tick, a column width, the window size); none of them
// can go on differently when the write fails, but the operator must learn that the setting was not
// kept (a full disk, a folder that cannot be written). Reads and writes go to `store`; a write that
// throws Error is shown once in a warning box and goes no further.
class ReportingSettingsStore : public SettingsStore
{
public:
    ReportingSettingsStore(SettingsStore &store, Prompter &prompter) : m_store(store), m_prompter(prompter) {}

    bool valueExists(const QString &key, const QString &name) override { return m_store.valueExists(key, name); }
    bool valueStored(const QString &key, const QString &name) override { return m_store.valueStored(key, name); }
    QString readString(const QString &key, const QString &name) override { return m_store.readString(key, name); }
    qint32 readInteger(const QString &key, const QString &name) override { return m_store.readInteger(key, name); }
    void writeString(const QString &key, const QString &name, const QString &text) override
    {
        reported([&] { m_store.writeString(key, name, text); });
    }
    void writeInteger(const QString &key, const QString &name, qint32 number) override
    {
        reported([&] { m_store.writeInteger(key, name, number); });
    }
    void deleteKey(const QString &key) override
    {
        reported([&] { m_store.deleteKey(key); });
    }
    // Passed on as it is: its callers decide what a refused change means.
    void updateString(const QString &key, const QString &name,
                      const std::function<QString(const QString &)> &change) override
    {
        m_store.updateString(key, name, change);
    }

private:
    template<typename Write>
    void reported(Write write)
    {
        try {
            write();
        } catch (const Error &e) {
            m_prompter.inform(e.text(), QStringLiteral("设置未保存"), PromptIcon::Warning);
        }
    }

    SettingsStore &m_store;
    Prompter &m_prompter;
};

} // namespace vellora
