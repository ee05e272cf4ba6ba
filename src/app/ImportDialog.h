// The import dialog "数据导入": the text box (paste, a dropped file, the file chooser), the options, the
// table choice, the progress of a run and its messages.
#pragma once

#include "backup/Backup.h"
#include "interchange/Import.h"

#include <functional>
#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vellora {

class Dataset;
class Prompter;

class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    // What the dialog needs of the window around it.
    struct Host
    {
        std::function<Dataset *(int table)> dataset; // the open table behind a grid; null when closed
        std::function<bool()> commitEdits;           // writes open cell editors; false when one refused
        // Before and after a run: the categories and the search set aside and put back, the automatic
        // backup held.
        std::function<void(int table)> setAside;
        std::function<void(int table)> restore;
        std::function<bool(ImportMode mode)> backupWanted; // the settings' backup before import / replace
        std::function<BackupResult(BackupKind kind)> makeBackup;
        std::function<QStringList(const QDateTime &moment)> logHeader; // the error log's two lines
    };

    ImportDialog(Prompter &prompter, Host host, QWidget *parent = nullptr);

    // Readies the dialog as it is shown: idle, the table of `currentTab` chosen, the controls enabled.
    void prepare(int currentTab);
    bool isBusy() const { return m_busy; }
    int targetTable() const { return m_table; }

    // Fills the text box with a file's lines (the file chooser, a file dropped on the dialog).
    void loadFile(const QString &path);
    // "导入数据": checks, asks, runs and reports.
    void startImport();

    // The folder the error logs go under (tests); empty: the program's folder or the user's.
    void setLogBaseFolder(const QString &folder) { m_logBase = folder; }
    // Opening the written error log (the system's program for text by default).
    void setLogOpener(std::function<void(const QString &)> opener) { m_openLog = std::move(opener); }
    // The file chooser (a file dialog by default); returns an empty text when cancelled.
    void setFileChooser(std::function<QString()> chooser) { m_chooseFile = std::move(chooser); }
    QString lastLogPath() const { return m_lastLog; }
    const ImportResult &lastResult() const { return m_lastResult; }

signals:
    void runFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void onTextChanged();
    void browse();
    void setBusy(bool busy);
    void setControlsEnabled(bool on);
    bool refuseWhileBusy();
    void finishRun(const ImportResult &result, ImportMode mode, const QStringList &lines, bool backedUp,
                   const QDateTime &moment);

    Prompter &m_prompter;
    Host m_host;
    bool m_busy = false;
    int m_table = 0;
    QString m_logBase;
    QString m_lastLog;
    ImportResult m_lastResult;
    std::function<void(const QString &)> m_openLog;
    std::function<QString()> m_chooseFile;

    QPlainTextEdit *m_text = nullptr;
    QLineEdit *m_path = nullptr;
    QCheckBox *m_zeroFill = nullptr;
    QCheckBox *m_clearFirst = nullptr;
    QCheckBox *m_replace = nullptr;
    QRadioButton *m_tables[3] = {};
    QPushButton *m_clearText = nullptr;
    QPushButton *m_import = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace vellora
