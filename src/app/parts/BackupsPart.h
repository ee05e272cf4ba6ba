// The window's backups: the menu's manual backup, the automatic backup's switch and its countdown in the
// status bar, and the backup source every route that backs up hands to the backup layer.
#pragma once

#include "backup/Backup.h"

#include <QObject>

class QAction;
class QTimer;

namespace vellora {

class WindowContext;
struct RunOutcome;

class BackupsPart : public QObject
{
    Q_OBJECT
public:
    // Connects the menu's "手动备份" (N61) and "自动备份" (N63) by name: the menus exist by then.
    explicit BackupsPart(WindowContext &window, QObject *parent = nullptr);

    void makeManualBackup();
    // Switches the automatic backup (menu or settings dialog) and stores the switch.
    void setAutomaticBackup(bool on);
    // The menu's switch and the countdown as the settings say (start-up).
    void applySettings();
    void applyAutomaticBackupState();
    // After "保存" of the backup period: a countdown not running starts from the new period; true when
    // the automatic backup runs (the status bar then says "自动模式").
    bool applyBackupPeriod();
    // The open database's files as a backup sees them.
    BackupSource backupSource() const;
    // The one-second countdown; long work stops it so that no backup copies half of the work.
    QTimer *countdown() const { return m_backupTimer; }

private:
    void reportManualBackup(const RunOutcome &outcome, const BackupResult &result);
    void onBackupTick();

    WindowContext &m_window;
    QAction *m_autoBackupAction = nullptr;
    QTimer *m_backupTimer = nullptr; // the automatic backup's one-second countdown
    int m_backupRemaining = 0;       // seconds to the next automatic backup; 0: no countdown started
    BackupStamps m_backupStamps;     // what the automatic backup copied last
};

} // namespace vellora
