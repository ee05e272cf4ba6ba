// The settings dialog: three tabs of stored settings, each written and applied the moment it changes.
#pragma once

#include <functional>
#include <QDialog>
#include <QList>
#include <QPair>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vellora {

class MainWindow;

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(MainWindow &window);

    // "保存" of the backup period.
    void saveBackupPeriod();
    // A database name box was edited or browsed: the file name is stored, or the box refused.
    void commitDatabaseName(int mode);

    // Sets the controls from the window's settings (every showing does it).
    void fillFromSettings();

protected:
    void showEvent(QShowEvent *event) override;

public:
    // Closing by any route applies the width correction.
    void done(int result) override;

private:
    QWidget *buildBasicTab();
    QWidget *buildDropDownTab();
    QWidget *buildTableTab();
    QCheckBox *storedBox(const char *name, const QString &text, const QString &settingName, bool *setting,
                         const std::function<void()> &after = {});
    void connectionModeChosen(int mode);
    void browseDatabaseName(int mode);

    MainWindow &m_window;
    bool m_filling = false;

    QSpinBox *m_minutes = nullptr;
    QSpinBox *m_seconds = nullptr;
    QCheckBox *m_autoBackup = nullptr;
    QList<QCheckBox *> m_backupBoxes;
    QRadioButton *m_textDisplay = nullptr;
    QRadioButton *m_editDisplay = nullptr;
    QComboBox *m_engine = nullptr;
    QList<QRadioButton *> m_modeButtons;
    QLineEdit *m_accessName = nullptr;
    QLineEdit *m_sqliteName = nullptr;
    QCheckBox *m_saveWindowSize = nullptr;
    QSpinBox *m_nameWidth = nullptr;
    QSpinBox *m_attributeWidth = nullptr;
    QSpinBox *m_journalEntries = nullptr;
    QSpinBox *m_journalMegabytes = nullptr;
    QList<QCheckBox *> m_twoLevelBoxes;
    QCheckBox *m_m2NoPrompt = nullptr;
    QList<QCheckBox *> m_dropDownBoxes;
    QCheckBox *m_arrowDown = nullptr;
    QCheckBox *m_keepEditing = nullptr;
    QCheckBox *m_multiSelect = nullptr;
    QList<QCheckBox *> m_recordNumberBoxes;
    // Each stored box with the setting it mirrors, for filling.
    QList<QPair<QCheckBox *, bool *>> m_mirrors;
};

} // namespace vellora
