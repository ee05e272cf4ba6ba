// The export dialog "数据导出": its options, stored as they change, and the run with its progress.
#pragma once

#include "interchange/Export.h"
#include "settings/AppSettings.h"

#include <array>
#include <functional>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vellora {

class Dataset;
class Prompter;
class SettingsStore;
struct RunOutcome;

class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    // What the dialog needs of the main window.
    struct Host
    {
        std::function<int()> currentTable;           // the main window's tab: 0 items, 1 monsters, 2 skills
        std::function<void(int)> showTable;          // switches the main window's tab
        std::function<Dataset *(int)> dataset;       // the table's open dataset; null when none is open
        std::function<QList<int>(int)> shownColumns; // the fields whose grid column is shown, table order
        std::function<void()> showColumnChooser;     // "字段隐藏与显示" of the current grid
        std::function<bool()> commitEdits;           // writes open cell editors; false when one was refused
        std::function<AppSettings()> settings;       // the engine's table names, for the field order
    };

    ExportDialog(SettingsStore &store, Prompter &prompter, Host host, QWidget *parent = nullptr);

    // Starts the export as "开始导出" does; the run goes on in a progress box, and its message follows.
    void runExport();
    bool isRunning() const { return m_running; }

    // The file dialog of "指定字段名" and the folder picker of the output folder; tests put their own.
    void setFieldOrderChooser(std::function<QString()> chooser)
    {
        m_chooseFieldOrderFile = std::move(chooser);
    }
    void setFolderChooser(std::function<QString(const QString &start)> chooser)
    {
        m_chooseFolder = std::move(chooser);
    }
    // Opens a written file: an Excel file with the program the system gives it, text in the text editor.
    void setFileOpener(std::function<void(const QString &path, bool excel)> opener)
    {
        m_openFile = std::move(opener);
    }

    // The options as the controls show them (the output path aside).
    ExportOptions options() const;
    QStringList fieldOrder() const { return m_fieldOrder; }
    QString fieldOrderPath() const { return m_fieldOrderPath; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void buildControls();
    void fillFromSettings();
    void fillFieldBox();
    void showReplacementMode(int mode);
    void showExportMode(int mode);
    void onFieldOrderClicked(bool checked);
    void clearFieldOrder(bool tell);
    void finishExport(const RunOutcome &outcome, const ExportOptions &options, const QString &path,
                      const ExportSummary &summary);
    void setControlsEnabled(bool enabled);
    int readStored(const QString &name, int fallback) const;
    QString readStoredText(const QString &name, const QString &fallback) const;
    void store(const QString &name, int value);

    SettingsStore &m_store;
    Prompter &m_prompter;
    Host m_host;
    std::function<QString()> m_chooseFieldOrderFile;
    std::function<QString(const QString &start)> m_chooseFolder;
    std::function<void(const QString &path, bool excel)> m_openFile;

    QLineEdit *m_folder = nullptr;
    std::array<QRadioButton *, 4> m_replaceModes{};
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_suffix = nullptr;
    QPushButton *m_clearPrefix = nullptr;
    QPushButton *m_clearSuffix = nullptr;
    std::array<QRadioButton *, 2> m_separators{};
    std::array<QRadioButton *, 3> m_tables{};
    std::array<QRadioButton *, 3> m_formats{};
    std::array<QRadioButton *, 5> m_modes{}; // by stored number: 默认, 全部, 分类, 字段, 名字
    QComboBox *m_fieldBox = nullptr;
    QPushButton *m_columnsButton = nullptr;
    QCheckBox *m_fieldOrderBox = nullptr;
    QCheckBox *m_closeAfter = nullptr;
    QCheckBox *m_openAfter = nullptr;
    QPushButton *m_startButton = nullptr;
    QProgressBar *m_progress = nullptr;

    bool m_filling = false; // the controls are being filled from the stored values
    bool m_running = false;
    QString m_fieldOrderPath;
    QStringList m_fieldOrder;
};

} // namespace vellora
