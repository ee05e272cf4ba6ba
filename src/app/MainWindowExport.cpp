// The main window's "导出数据" button: the export dialog over the window, fed with its grids and tabs.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "ExportDialog.h"
#include "MainWindow.h"
#include "settings/SettingsStore.h"

#include <QPushButton>
#include <QTabWidget>

namespace vellora {

// Opens the export dialog from the window's button and brings the options chosen there back into
// m_settings. One dialog is built on first use and kept for later openings. It works on the window
// through the Host callbacks, which look up tabs, grids and tables at each call, so a database
// opened later needs no new dialog.
void MainWindow::setUpExport()
{
    connect(m_exportButton, &QPushButton::clicked, this, [this] { guarded([this] { showExportDialog(); }); });
}

ExportDialog *MainWindow::exportDialog()
{
    if (m_exportDialog)
        return m_exportDialog;
    ExportDialog::Host host;
    host.currentTable = [this] { return m_tabs->currentIndex(); };
    host.showTable = [this](int table) { m_tabs->setCurrentIndex(table); };
    // Null means a table number outside 0 to 2, a closed database or a closed table.
    host.dataset = [this](int table) -> Dataset * {
        if (table < 0 || table > 2 || !m_database.isOpen())
            return nullptr;
        Dataset &dataset = m_database.table(table);
        return dataset.isOpen() ? &dataset : nullptr;
    };
    // The table number indexes m_pages directly, so it must be valid. Field indexes double as grid
    // columns: of fields 0 to 3, with 0 a row key and 2 hidden, the result is 1 and 3.
    host.shownColumns = [this](int table) {
        // The grid's shown columns, in the table's order; the hidden keys never.
        QList<int> columns;
        const DataGrid *grid = m_pages[table].grid;
        const FieldList &fields = m_database.table(table).fields();
        for (int field = 0; field < fields.size(); ++field) {
            if (!fields[field].isRowKey && !grid->isColumnHidden(field))
                columns << field;
        }
        return columns;
    };
    host.showColumnChooser = [this] { showColumnChooser(); };
    host.commitEdits = [this] { return commitOpenEditors(); };
    host.settings = [this] { return m_settings; };
    m_exportDialog = new ExportDialog(m_store, m_prompter, std::move(host), this);
    return m_exportDialog;
}

void MainWindow::showExportDialog()
{
    ExportDialog *dialog = exportDialog();
    // Blocks until the dialog closes, so the reads below see its final options.
    dialog->exec();
    // The dialog stores each option the moment it changes; the window's copy follows.
    const auto stored = [this](const QString &name, int fallback) {
        // An option absent from the store takes the fallback, not the window's earlier value.
        return m_store.valueExists(keys::mainKey, name) ? m_store.readInteger(keys::mainKey, name) : fallback;
    };
    m_settings.exportMode = stored(QStringLiteral("导出的模式"), 0);
    m_settings.openAfterExport = stored(QStringLiteral("导出后打开文本"), 0) != 0;
    m_settings.closeAfterExport = stored(QStringLiteral("导出后关闭窗口"), 0) != 0;
    m_settings.exportFileFormat = stored(QStringLiteral("导出文件格式"), 0);
    m_settings.separatorMode = stored(QStringLiteral("分隔符模式"), 0);
    m_settings.replacementMode = stored(QStringLiteral("替换符模式"), 0);
    m_settings.firstReplacement = m_store.readString(keys::mainKey, QStringLiteral("前替换符"));
    m_settings.secondReplacement = m_store.readString(keys::mainKey, QStringLiteral("后替换符"));
}

} // namespace vellora
