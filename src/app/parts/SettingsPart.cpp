// The window's quick version list and settings dialog: opening them; the settings dialog applies each
// changed setting to the running window itself.
#include "parts/SettingsPart.h"

#include "parts/WindowContext.h"
#include "QuickVersionDialog.h"
#include "settings/AppSettings.h"
#include "SettingsDialog.h"

#include <QAction>
#include <QPushButton>

namespace vellora {

// Ties two actions and a button, looked up in the window by object name, to two modal dialogs. The
// handlers run inside the window's guarded(), so an error thrown while a dialog is made or runs
// ends there. A folder picked in the quick list comes back through versionChosen and goes to
// chooseVersionDir.
SettingsPart::SettingsPart(WindowContext &window, SettingsDialogMaker makeSettingsDialog, QObject *parent)
    : QObject(parent), m_window(window), m_makeSettingsDialog(std::move(makeSettingsDialog))
{
    QWidget *w = m_window.windowWidget();
    // findChild gives null when the window has no such action, and the entry is then left
    // unconnected.
    if (QAction *quick = w->findChild<QAction *>(QStringLiteral("N29")))
        connect(quick, &QAction::triggered, this, [this] { m_window.guarded([this] { showQuickVersions(); }); });
    if (QAction *setup = w->findChild<QAction *>(QStringLiteral("N20")))
        connect(setup, &QAction::triggered, this, [this] { m_window.guarded([this] { showSettingsDialog(); }); });
    if (QPushButton *quickChoose = w->findChild<QPushButton *>(QStringLiteral("MirChoose")))
        connect(quickChoose, &QPushButton::clicked, this, [this] { m_window.guarded([this] { showQuickVersions(); }); });
}

QuickVersionDialog *SettingsPart::quickVersionDialog()
{
    // The QPointer turns null if the dialog is destroyed, so the next call makes and connects a
    // new one.
    if (!m_quickVersions) {
        m_quickVersions = new QuickVersionDialog(m_window.settingsStore(), m_window.prompter(), m_window.windowWidget());
        connect(m_quickVersions, &QuickVersionDialog::versionChosen, this,
                [this](const QString &dir) { m_window.guarded([&] { m_window.chooseVersionDir(dir); }); });
    }
    // Set on every call, because the version directory may have changed since the dialog was made.
    m_quickVersions->setVersionDir(m_window.settings().versionDir);
    return m_quickVersions;
}

SettingsDialog *SettingsPart::settingsDialog()
{
    if (!m_settingsDialog)
        m_settingsDialog = m_makeSettingsDialog();
    return m_settingsDialog;
}

void SettingsPart::showQuickVersions()
{
    quickVersionDialog()->exec();
}

void SettingsPart::showSettingsDialog()
{
    settingsDialog()->exec();
}

} // namespace vellora
