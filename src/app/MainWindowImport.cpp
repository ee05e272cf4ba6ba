// The main window's import: the "导入数据" button, and what the import dialog needs of the window — the
// tables, the categories and the search set aside during a run, the backups and the error log's names.
#include "common/Prompter.h"
#include "data/Database.h"
#include "ImportDialog.h"
#include "MainWindow.h"
#include "parts/BackupsPart.h"
#include "server/DatabaseLocator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace vellora {

void MainWindow::setUpImport()
{
    connect(m_importButton, &QPushButton::clicked, this, [this] { guarded([this] { showImportDialog(); }); });
}

ImportDialog *MainWindow::importDialog() const
{
    return m_importDialog;
}

void MainWindow::showImportDialog()
{
    if (!m_importDialog) {
        ImportDialog::Host host;
        host.dataset = [this](int table) -> Dataset * {
            return m_database.isOpen() ? &m_database.table(table) : nullptr;
        };
        host.commitEdits = [this] { return commitOpenEditors(); };
        host.setAside = [this](int table) {
            // A backup copied in the middle of the run would hold half of it.
            m_importHeldBackup = m_backups->countdown()->isActive();
            m_backups->countdown()->stop();
            // The run looks at the whole table: the categories and the search ("模糊", "字段") are put
            // aside and come back afterwards.
            const int searchMode = m_pages[table].searchMode->currentIndex();
            m_importSearchSetAside =
                (searchMode == 0 || searchMode == 1) && !m_pages[table].searchText->text().isEmpty();
            if (table == ItemsTable && setCheckBox() > 0)
                showAllCategories();
            if (m_importSearchSetAside)
                m_importKeptSearch = setSearchBoxText(table, QString());
        };
        host.restore = [this](int table) {
            if (table == ItemsTable) {
                unSetCheckBox();
                fieldSearch();
            }
            if (m_importSearchSetAside)
                setSearchBoxText(table, m_importKeptSearch);
            m_importSearchSetAside = false;
            if (m_importHeldBackup)
                m_backups->countdown()->start();
            m_importHeldBackup = false;
        };
        host.backupWanted = [this](ImportMode mode) {
            return mode == ImportMode::Replace ? m_settings.backupBeforeReplace
                                               : m_settings.backupBeforeImport;
        };
        host.makeBackup = [this](BackupKind kind) { return makeBackup(kind, m_backups->backupSource()); };
        host.logHeader = [this](const QDateTime &moment) {
            const ServerNames names = serverNames(m_settings.versionDir, m_database.connectionMode());
            return importLogHeader(names.gameName, names.dbName, moment);
        };
        m_importDialog = new ImportDialog(m_prompter, host, this);
    }
    m_importDialog->prepare(m_tabs->currentIndex());
    // Modal over the window, without a nested event loop of our own: the run keeps the window painted.
    m_importDialog->open();
}

} // namespace vellora
