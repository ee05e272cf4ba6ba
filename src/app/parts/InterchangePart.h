// The window's interchange: import ("导入数据") and export ("导出数据"), each dialog made on first use
// and kept for the run.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace vellora {

class ExportDialog;
class ImportDialog;
class WindowContext;

class InterchangePart : public QObject
{
    Q_OBJECT
public:
    // Connects the top bar's "ImportDB" and "ExportDB" by name.
    explicit InterchangePart(WindowContext &window, QObject *parent = nullptr);

    // The import dialog, shown over the window without a nested event loop; null until first shown.
    void showImportDialog();
    ImportDialog *importDialog() const;
    // The export dialog: made on first use, kept for the run; modal.
    ExportDialog *exportDialog();
    void showExportDialog();

private:
    WindowContext &m_window;
    QPointer<ImportDialog> m_importDialog;
    bool m_importHeldBackup = false; // the automatic backup's countdown was running when an import began
    QString m_importKeptSearch;      // the search text an import set aside
    bool m_importSearchSetAside = false;
    QPointer<ExportDialog> m_exportDialog;
};

} // namespace vellora
