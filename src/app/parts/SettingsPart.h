// The window's quick version list ("版本快速选择", "快速目录设置") and settings dialog ("参数设置"): each
// made on first use and kept for the run; the quick list keeps its rows between showings.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace vellora {

class QuickVersionDialog;
class SettingsDialog;
class WindowContext;

class SettingsPart : public QObject
{
    Q_OBJECT
public:
    // The settings dialog applies each value to the whole window, so the window makes it.
    using SettingsDialogMaker = std::function<SettingsDialog *()>;
    // Connects "快速目录设置" (N29), "参数设置" (N20) and the top bar's "MirChoose" by name.
    SettingsPart(WindowContext &window, SettingsDialogMaker makeSettingsDialog, QObject *parent = nullptr);

    QuickVersionDialog *quickVersionDialog();
    SettingsDialog *settingsDialog();
    // Both modal.
    void showQuickVersions();
    void showSettingsDialog();

private:
    WindowContext &m_window;
    SettingsDialogMaker m_makeSettingsDialog;
    QPointer<QuickVersionDialog> m_quickVersions;
    QPointer<SettingsDialog> m_settingsDialog;
};

} // namespace vellora
