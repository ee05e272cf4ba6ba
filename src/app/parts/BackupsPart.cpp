// The window's backups: the manual backup of the menu, and the automatic backup's countdown in the
// status bar.
#include "parts/BackupsPart.h"

#include "BackgroundRun.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "parts/WindowContext.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <memory>
#include <QAction>
#include <QDir>
#include <QTimer>
#include <QWidget>

namespace vellora {

namespace {

QString countdownText(int seconds)
{
    return QStringLiteral("%1分 %2秒").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

BackupsPart::BackupsPart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window)
{
    m_backupTimer = new QTimer(this);
    m_backupTimer->setObjectName(QStringLiteral("BackupTimer"));
    m_backupTimer->setInterval(1000);
    connect(m_backupTimer, &QTimer::timeout, this, [this] { m_window.guarded([this] { onBackupTick(); }); });

    QWidget *w = m_window.windowWidget();
    if (QAction *manual = w->findChild<QAction *>(QStringLiteral("N61")))
        connect(manual, &QAction::triggered, this, [this] { m_window.guarded([this] { makeManualBackup(); }); });
    m_autoBackupAction = w->findChild<QAction *>(QStringLiteral("N63"));
    m_autoBackupAction->setCheckable(true);
    connect(m_autoBackupAction, &QAction::triggered, this,
            [this](bool on) { m_window.guarded([this, on] { setAutomaticBackup(on); }); });
}

BackupSource BackupsPart::backupSource() const
{
    const Database &database = m_window.database();
    const AppSettings &settings = m_window.settings();
    BackupSource source;
    source.connectionMode = database.isOpen() ? database.connectionMode() : settings.connectionMode;
    source.dbFolder = database.isOpen() ? m_window.dbFolder() : QString();
    source.paradoxTables = {settings.itemTable, settings.monsterTable, settings.magicTable};
    source.accessDbName = settings.accessDbName;
    source.sqliteDbName = settings.sqliteDbName;
    return source;
}

void BackupsPart::makeManualBackup()
{
    // The copies are made on a worker thread; the box keeps the tables from changing under them.
    const BackupSource source = backupSource();
    auto *box = new BackgroundRun(m_window.windowWidget(), QStringLiteral("手动备份"),
                                  QStringLiteral("正在备份数据库……"));
    auto result = std::make_shared<BackupResult>();
    box->run(
        [source, result](const ProgressCallback &, CancelToken &cancel) {
            cancel.beginWriting(); // the backup folder is the first thing made
            *result = makeBackup(BackupKind::Manual, source);
        },
        [this, box, result](const RunOutcome &outcome) {
            box->finish();
            reportManualBackup(outcome, *result);
        });
}

void BackupsPart::reportManualBackup(const RunOutcome &outcome, const BackupResult &result)
{
    Prompter &prompter = m_window.prompter();
    if (!outcome.ok()) {
        prompter.ask(runFailureText(outcome), QStringLiteral("手动备份"), PromptIcon::Warning,
                     PromptButtons::Ok, PromptAnswer::Ok);
        return;
    }
    // A copy that failed is said, file by file: a backup the user counts on must not be half of one.
    if (!result.ok()) {
        prompter.ask(QStringLiteral("以下文件备份失败：\r\n%1").arg(result.failures().join(QStringLiteral("\r\n"))),
                     QStringLiteral("手动备份"), PromptIcon::Warning, PromptButtons::Ok, PromptAnswer::Ok);
        return;
    }
    prompter.ask(QStringLiteral("手动备份成功"), QStringLiteral("手动备份"), PromptIcon::Information,
                 PromptButtons::Ok, PromptAnswer::Ok);
}

void BackupsPart::setAutomaticBackup(bool on)
{
    StartupState &state = m_window.state();
    if (state.suppressEvents)
        return;
    ++state.suppressEvents;
    if (m_window.database().isOpen() && !m_window.dbFolder().isEmpty())
        QDir(m_window.dbFolder()).mkpath(QStringLiteral("Back"));
    m_window.editableSettings().autoBackup = on;
    m_window.settingsStore().writeBool(keys::mainKey, keys::autoBackup, on);
    m_autoBackupAction->setChecked(on);
    applyAutomaticBackupState();
    --state.suppressEvents;
}

void BackupsPart::applyAutomaticBackupState()
{
    const AppSettings &settings = m_window.settings();
    const int period = settings.backupSeconds;
    if (settings.autoBackup && period > 0) {
        // Switched off and on again, a countdown goes on where it stopped.
        if (m_backupRemaining == 0)
            m_backupRemaining = period;
        m_window.setStatus(5, countdownText(m_backupRemaining));
        m_window.setStatus(3, QStringLiteral("自动模式"));
        m_backupTimer->start();
    } else {
        m_backupTimer->stop();
        m_window.setStatus(3, QStringLiteral("手动模式"));
        m_window.setStatus(5, QStringLiteral("尚未开启"));
    }
}

void BackupsPart::applySettings()
{
    m_autoBackupAction->setChecked(m_window.settings().autoBackup);
    applyAutomaticBackupState();
}

bool BackupsPart::applyBackupPeriod()
{
    const AppSettings &settings = m_window.settings();
    if (!m_backupTimer->isActive())
        m_backupRemaining = settings.backupSeconds;
    if (settings.backupSeconds > 0 && settings.autoBackup) {
        applyAutomaticBackupState();
        return true;
    }
    return false;
}

void BackupsPart::onBackupTick()
{
    // A long run is writing: the backup waits at its last second for the run's end, so that it never
    // copies a change half made. It is quick enough to stay on the window's thread otherwise.
    if (BackgroundRun::activeCount() > 0 && m_backupRemaining <= 1)
        return;
    if (--m_backupRemaining > 0) {
        m_window.setStatus(5, countdownText(m_backupRemaining));
        return;
    }
    m_window.setStatus(5, QStringLiteral("正在备份中.."));
    m_backupRemaining = m_window.settings().backupSeconds;
    if (!m_window.database().isOpen())
        return;
    try {
        const BackupResult result = makeBackup(BackupKind::Automatic, backupSource(), QDateTime::currentDateTime(),
                                               &m_backupStamps);
        if (!result.ok())
            m_window.showWriteError(QStringLiteral("自动备份失败：%1").arg(result.failures().join(QStringLiteral("；"))));
    } catch (const Error &e) {
        m_window.showWriteError(QStringLiteral("自动备份失败：%1").arg(e.text()));
    }
}

} // namespace vellora
