// The tab "数据库转换": the open database converted into another storage mode, with progress and a summary.
#pragma once

#include "conversion/DatabaseConversion.h"

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vellora {

class Prompter;

class ConversionPage : public QWidget
{
    Q_OBJECT
public:
    struct Host
    {
        // The open database as a conversion source, with its pending edits written first when asked; empty
        // when there is no open database or its edits could not be written (the user was told).
        std::function<std::optional<ConversionSource>(bool writeEditsFirst)> source;
        // The settings and version directory in force.
        std::function<AppSettings()> settings;
        // Opens the converted database in the window, switching the connection mode.
        std::function<void(int mode, const QString &folder, const QString &sqliteFileName)> openConverted;
    };

    ConversionPage(Prompter &prompter, QWidget *parent = nullptr);
    ~ConversionPage() override;

    void setHost(Host host);
    // Shows the open database and fills the target with the defaults for it.
    void refresh();
    bool isRunning() const { return m_running; }

    QComboBox *targetChoice() const { return m_target; }
    QLabel *accessReason() const { return m_accessReason; }
    QLineEdit *folderEdit() const { return m_folder; }
    QLineEdit *sqliteNameEdit() const { return m_sqliteName; }
    QCheckBox *tableBox(int table) const { return m_tableBoxes[table]; }
    QLineEdit *tableNameEdit(int table) const { return m_tableNames[table]; }
    QCheckBox *cutTextsBox() const { return m_cutTexts; }
    QPushButton *startButton() const { return m_start; }
    QProgressBar *progressBar() const { return m_progress; }
    QPlainTextEdit *summary() const { return m_summary; }
    QLabel *sourceLabel() const { return m_sourceLabel; }
    // The target mode chosen: 0 Paradox, 1 Access, 2 SQLite.
    int targetMode() const;

signals:
    void conversionFinished(bool ok);

private:
    void start();
    void finish(const std::optional<ConversionResult> &result, const QString &error,
                const ConversionRequest &request, bool cancelled);
    void targetChanged();
    void setControlsEnabled(bool on);

    Prompter &m_prompter;
    Host m_host;
    std::optional<ConversionSource> m_source;
    AppSettings m_settings;
    QLabel *m_sourceLabel = nullptr;
    QComboBox *m_target = nullptr;
    QLabel *m_accessReason = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_browse = nullptr;
    QLineEdit *m_sqliteName = nullptr;
    QLabel *m_backupLabel = nullptr;
    std::array<QCheckBox *, 3> m_tableBoxes{};
    std::array<QLineEdit *, 3> m_tableNames{};
    QCheckBox *m_cutTexts = nullptr;
    QPushButton *m_start = nullptr;
    QProgressBar *m_progress = nullptr;
    QPlainTextEdit *m_summary = nullptr;
    bool m_running = false;
};

} // namespace vellora
