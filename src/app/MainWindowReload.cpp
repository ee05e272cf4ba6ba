// The main window's server reload ("加载引擎M2数据库") and the conversion dialog ("数据库转换").
#include "common/Error.h"
#include "common/Prompter.h"
#include "data/FieldStructure.h"
#include "FieldStructureDialog.h"
#include "MainWindow.h"
#include "parts/BackupsPart.h"
#include "server/ServerReload.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vellora {

void MainWindow::setUpReload()
{
    m_serverConsole = systemServerConsole();
    connect(m_loadInServer, &QPushButton::clicked, this,
            [this] { guarded([this] { loadInServer(); }, ErrorOrigin::Write); });
    if (QAction *conversion = findChild<QAction *>(QStringLiteral("s2"))) {
        connect(conversion, &QAction::triggered, this, [this] { guarded([this] { showFieldStructure(); }); });
    }
}

void MainWindow::loadInServer()
{
    m_loadInServer->setEnabled(false);
    // Text still in a cell editor belongs to the edits the server is to read.
    if (!commitOpenEditors()) {
        m_loadInServer->setEnabled(true);
        return;
    }
    const QString dir = versionFolderOf(m_dirEdit->text());
    const int table = m_tabs->currentIndex();
    ReloadReport report;
    try {
        report = reloadServerTable(&m_database, *m_serverConsole, dir, table, m_settings.m2NoPrompt);
    } catch (...) {
        m_loadInServer->setEnabled(true);
        throw;
    }
    m_loadInServer->setEnabled(true);
    for (const Database::ApplyFailure &failure : report.otherFailures)
        showWriteError(Database::tableCaption(failure.table) + QStringLiteral("：") + failure.message);
    switch (report.outcome) {
    case ReloadOutcome::Sent:
        if (!report.text.isEmpty())
            m_prompter.inform(report.text, QStringLiteral("提示"));
        break;
    case ReloadOutcome::NotFound:
        m_prompter.inform(report.text, reloadFailureCaption());
        break;
    case ReloadOutcome::CannotSend:
        m_prompter.inform(report.text, QStringLiteral("加载M2数据库"));
        break;
    case ReloadOutcome::ApplyFailed:
        showWriteError(report.text);
        m_prompter.inform(report.text, reloadFailureCaption(), PromptIcon::Warning);
        break;
    }
}

FieldStructureDialog *MainWindow::fieldStructureDialog()
{
    if (!m_fieldStructure) {
        m_fieldStructure = new FieldStructureDialog(
            m_database, [this](int table, const NewField &field) { return addFieldToTable(table, field); },
            this);
    }
    return m_fieldStructure;
}

void MainWindow::showFieldStructure()
{
    fieldStructureDialog()->exec();
}

bool MainWindow::addFieldToTable(int table, const NewField &field)
{
    const QString caption = QStringLiteral("添加字段");
    if (!commitOpenEditors())
        return false;
    const QString refusal = newFieldRefusal(m_database.table(table), field);
    if (!refusal.isEmpty()) {
        m_prompter.inform(refusal, caption, PromptIcon::Warning);
        return false;
    }
    QString folder;
    try {
        folder = addField(m_database.table(table), field, m_backups->backupSource());
    } catch (const Error &e) {
        m_prompter.inform(e.text(), QStringLiteral("添加字段失败"), PromptIcon::Warning);
        return false;
    }
    reopenDatabase(OpenHow::Current);
    m_prompter.inform(
        QStringLiteral("字段“%1”已添加到%2。\r\n添加前的备份：%3")
            .arg(field.name.trimmed(), Database::tableCaption(table), QDir::toNativeSeparators(folder)),
        caption);
    return true;
}

} // namespace vellora
