// The window's interchange: the "导入数据" and "导出数据" buttons, and what the import and export dialogs
// need of the window — the tables and grids, the categories and the search set aside during an import, the
// backups and the error log's names.
#include "parts/InterchangePart.h"

#include "common/Prompter.h"
#include "database/Database.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "ExportDialog.h"
#include "ImportDialog.h"
#include "parts/BackupsPart.h"
#include "parts/FindingPart.h"
#include "parts/WindowContext.h"
#include "server/DatabaseLocator.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <QPushButton>
#include <QTimer>

namespace vellora {

InterchangePart::InterchangePart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window)
{
    QWidget *w = m_window.windowWidget();
    if (QPushButton *importButton = w->findChild<QPushButton *>(QStringLiteral("ImportDB")))
        connect(importButton, &QPushButton::clicked, this, [this] { m_window.guarded([this] { showImportDialog(); }); });
    if (QPushButton *exportButton = w->findChild<QPushButton *>(QStringLiteral("ExportDB")))
        connect(exportButton, &QPushButton::clicked, this, [this] { m_window.guarded([this] { showExportDialog(); }); });
}

ImportDialog *InterchangePart::importDialog() const
{
    return m_importDialog;
}

void InterchangePart::showImportDialog()
{
    if (!m_importDialog) {
        ImportDialog::Host host;
        host.dataset = [this](int table) -> Dataset * {
            return m_window.database().isOpen() ? &m_window.database().table(table) : nullptr;
        };
        host.commitEdits = [this] { return m_window.commitOpenEditors(); };
        host.setAside = [this](int table) {
            // A backup copied in the middle of the run would hold half of it.
            m_importHeldBackup = m_window.backups().countdown()->isActive();
            m_window.backups().countdown()->stop();
            // The run looks at the whole table: the categories and the search ("模糊", "字段") are put
            // aside and come back afterwards.
            const int searchMode = m_window.finding().searchMode(table);
            m_importSearchSetAside =
                (searchMode == 0 || searchMode == 1) && !m_window.finding().searchBoxText(table).isEmpty();
            if (table == ItemsTable && m_window.finding().setCheckBox() > 0)
                m_window.finding().showAllCategories();
            if (m_importSearchSetAside)
                m_importKeptSearch = m_window.finding().setSearchBoxText(table, QString());
        };
        host.restore = [this](int table) {
            if (table == ItemsTable) {
                m_window.finding().unSetCheckBox();
                m_window.finding().fieldSearch();
            }
            if (m_importSearchSetAside)
                m_window.finding().setSearchBoxText(table, m_importKeptSearch);
            m_importSearchSetAside = false;
            if (m_importHeldBackup)
                m_window.backups().countdown()->start();
            m_importHeldBackup = false;
        };
        host.backupWanted = [this](ImportMode mode) {
            return mode == ImportMode::Replace ? m_window.settings().backupBeforeReplace
                                               : m_window.settings().backupBeforeImport;
        };
        host.makeBackup = [this](BackupKind kind) { return makeBackup(kind, m_window.backups().backupSource()); };
        host.logHeader = [this](const QDateTime &moment) {
            const ServerNames names = serverNames(m_window.settings().versionDir, m_window.database().connectionMode());
            return importLogHeader(names.gameName, names.dbName, moment);
        };
        m_importDialog = new ImportDialog(m_window.prompter(), host, m_window.windowWidget());
    }
    m_importDialog->prepare(m_window.currentTable());
    // Modal over the window, without a nested event loop of our own: the run keeps the window painted.
    m_importDialog->open();
}

ExportDialog *InterchangePart::exportDialog()
{
    if (m_exportDialog)
        return m_exportDialog;
    ExportDialog::Host host;
    host.currentTable = [this] { return m_window.currentTable(); };
    host.showTable = [this](int table) { m_window.showTable(table); };
    host.dataset = [this](int table) -> Dataset * {
        if (table < 0 || table > 2 || !m_window.database().isOpen())
            return nullptr;
        Dataset &dataset = m_window.database().table(table);
        return dataset.isOpen() ? &dataset : nullptr;
    };
    host.shownColumns = [this](int table) {
        // The grid's shown columns, in the table's order; the hidden keys never.
        QList<int> columns;
        const DataGrid *grid = m_window.grid(table);
        const FieldList &fields = m_window.database().table(table).fields();
        for (int field = 0; field < fields.size(); ++field) {
            if (!fields[field].isRowKey && !grid->isColumnHidden(field))
                columns << field;
        }
        return columns;
    };
    host.showColumnChooser = [this] { m_window.showColumnChooser(); };
    host.commitEdits = [this] { return m_window.commitOpenEditors(); };
    host.settings = [this] { return m_window.settings(); };
    m_exportDialog = new ExportDialog(m_window.settingsStore(), m_window.prompter(), std::move(host), m_window.windowWidget());
    return m_exportDialog;
}

void InterchangePart::showExportDialog()
{
    ExportDialog *dialog = exportDialog();
    dialog->exec();
    // The dialog stores each option the moment it changes; the window's copy follows.
    SettingsStore &store = m_window.settingsStore();
    AppSettings &settings = m_window.editableSettings();
    const auto stored = [&store](const QString &name, int fallback) {
        return store.valueExists(keys::mainKey, name) ? store.readInteger(keys::mainKey, name) : fallback;
    };
    settings.exportMode = stored(QStringLiteral("导出的模式"), 0);
    settings.openAfterExport = stored(QStringLiteral("导出后打开文本"), 0) != 0;
    settings.closeAfterExport = stored(QStringLiteral("导出后关闭窗口"), 0) != 0;
    settings.exportFileFormat = stored(QStringLiteral("导出文件格式"), 0);
    settings.separatorMode = stored(QStringLiteral("分隔符模式"), 0);
    settings.replacementMode = stored(QStringLiteral("替换符模式"), 0);
    settings.firstReplacement = store.readString(keys::mainKey, QStringLiteral("前替换符"));
    settings.secondReplacement = store.readString(keys::mainKey, QStringLiteral("后替换符"));
}

} // namespace vellora
