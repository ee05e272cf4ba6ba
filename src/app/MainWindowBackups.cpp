// The main window's backups: the manual backup of the menu, and the automatic backup's countdown in the
// status bar.
#include "MainWindow.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "data/Database.h"

#include <QAction>
#include <QDir>
#include <QTimer>

namespace vellora {

namespace {

// Keeps the automatic backup's countdown in the status bar and runs both kinds of backup from one
// description of the database. The switch stores the setting, then starts or stops the timer; each
// tick takes one from the shared remaining count and copies when it reaches zero. Manual results
// go to a dialog, while automatic failures go to the error panel, so no box interrupts the user.
QString countdownText(int seconds)
{
    return QStringLiteral("%1分 %2秒").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

// While a database is open, its own mode and folder count; with none open, the mode comes from the
// settings and the folder stays empty. The automatic backup checks for an open database before it
// asks, the manual one does not.
BackupSource MainWindow::backupSource() const
{
    BackupSource source;
    source.connectionMode = m_database.isOpen() ? m_database.connectionMode() : m_settings.connectionMode;
    source.dbFolder = m_database.isOpen() ? m_dbFolder : QString();
    source.paradoxTables = {m_settings.itemTable, m_settings.monsterTable, m_settings.magicTable};
    source.accessDbName = m_settings.accessDbName;
    source.sqliteDbName = m_settings.sqliteDbName;
    return source;
}

void MainWindow::makeManualBackup()
{
    BackupResult result;
    try {
        result = makeBackup(BackupKind::Manual, backupSource());
    } catch (const Error &e) {
        m_prompter.ask(e.text(), QStringLiteral("手动备份"), PromptIcon::Warning, PromptButtons::Ok, PromptAnswer::Ok);
        return;
    }
    // A copy that failed is said, file by file: a backup the user counts on must not be half of one.
    if (!result.ok()) {
        m_prompter.ask(QStringLiteral("以下文件备份失败：\r\n%1").arg(result.failures().join(QStringLiteral("\r\n"))),
                       QStringLiteral("手动备份"), PromptIcon::Warning, PromptButtons::Ok, PromptAnswer::Ok);
        return;
    }
    m_prompter.ask(QStringLiteral("手动备份成功"), QStringLiteral("手动备份"), PromptIcon::Information,
                   PromptButtons::Ok, PromptAnswer::Ok);
}

void MainWindow::setAutomaticBackup(bool on)
{
    if (m_state.suppressEvents)
        return;
    // Raised until the end, so that a call arriving meanwhile, for instance through the menu
    // action's check mark, returns at once.
    ++m_state.suppressEvents;
    if (m_database.isOpen() && !m_dbFolder.isEmpty())
        QDir(m_dbFolder).mkpath(QStringLiteral("Back"));
    m_settings.autoBackup = on;
    m_store.writeBool(keys::mainKey, keys::autoBackup, on);
    m_autoBackupAction->setChecked(on);
    applyAutomaticBackupState();
    --m_state.suppressEvents;
}

void MainWindow::applyAutomaticBackupState()
{
    // A period of zero or less counts as switched off, even with the setting on.
    const int period = m_settings.backupSeconds;
    if (m_settings.autoBackup && period > 0) {
        // Switched off and on again, a countdown goes on where it stopped.
        if (m_backupRemaining == 0)
            m_backupRemaining = period;
        setStatus(5, countdownText(m_backupRemaining));
        setStatus(3, QStringLiteral("自动模式"));
        m_backupTimer->start();
    } else {
        m_backupTimer->stop();
        setStatus(3, QStringLiteral("手动模式"));
        setStatus(5, QStringLiteral("尚未开启"));
    }
}

void MainWindow::onBackupTick()
{
    // With a period of 90, the display starts at "1分 30秒", 89 ticks count down to "0分 1秒", and the
    // 90th makes the backup.
    if (--m_backupRemaining > 0) {
        setStatus(5, countdownText(m_backupRemaining));
        return;
    }
    setStatus(5, QStringLiteral("正在备份中.."));
    // Refilled before the copy, so a closed database or a failed backup still waits a full period
    // for the next attempt.
    m_backupRemaining = m_settings.backupSeconds;
    if (!m_database.isOpen())
        return;
    try {
        const BackupResult result = makeBackup(BackupKind::Automatic, backupSource(), QDateTime::currentDateTime(),
                                               &m_backupStamps);
        if (!result.ok())
            showWriteError(QStringLiteral("自动备份失败：%1").arg(result.failures().join(QStringLiteral("；"))));
    } catch (const Error &e) {
        showWriteError(QStringLiteral("自动备份失败：%1").arg(e.text()));
    }
}

} // namespace vellora
