// The main window: the three table tabs, the top bar, the menus, the status bar, start-up and closing.
#pragma once

#include "common/ErrorClassifier.h"
#include "common/NamedList.h"
#include "database/Database.h"
#include "items/ItemTitles.h"
#include "parts/WindowContext.h"
#include "settings/AppSettings.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;

namespace vellora {

class DataGrid;
class DiskChangesPart;
class DropDownsPart;
class DropsPart;
class FindingPart;
class InterchangePart;
class ReloadPart;
class RowToolsPart;
class SettingsPart;
class UndoController;
class DatasetModel;
class EditingTableView;
class NavigatorBinding;
class RecordModel;
class Prompter;
class TableDescriptor;
class RecordNavigator;
class SaveNoticeDialog;
class SettingsStore;

// Builds the window, holds the shared state and wires the parts together; each part reaches the window
// through WindowContext.
class MainWindow : public QMainWindow, public WindowContext
{
    Q_OBJECT
public:
    struct Options
    {
        QString programPath;      // the program file whose version is compared with the settings
        QString versionDirOverride; // --version-dir: used as if typed into the directory box
        bool screenshotMode = false;
        // Starts the program again after "程序初始配置"; by default the same program with the same arguments.
        std::function<void()> restart;
    };

    MainWindow(SettingsStore &store, Prompter &prompter, const Options &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence up to the first filled grid; runs once, right after the window is shown.
    void startUp();
    // The application-wide handler for an error that no handler caught: no dialog, a status text.
    void handleUnhandledError(const QString &message) override;
    // A write that failed (post, apply, delete, a refused value): its own text in the error panel.
    void showWriteError(const QString &message) override;

    // Writes the text of every open cell editor (the three grids and the single-record grid) into its
    // dataset. Every route that closes, reloads, switches or writes calls it first, so typed text is
    // never lost. False when a value was refused: the editor stays open and the route must stop.
    bool commitOpenEditors() override;
    // A save the user did not ask for (moving, leaving the grid) waits briefly for another program's
    // lock and keeps the edits pending when it fails, saying so; an explicit one waits the long time
    // and reports the failure.
    void applyPendingOf(int table, LockWait wait = LockWait::Brief) override;

    // Opening and closing the database of the version directory.
    void openDatabase(OpenHow how);
    // Applies the pending edits first; false when the user chose to keep editing (nothing closed).
    bool closeDatabase();
    bool reopenDatabase(OpenHow how) override;
    // Reopens the database of the current folder and mode (after the engine type changed).
    void reloadDatabase();
    Database &database() override { return m_database; }
    QString dbFolder() const override { return m_dbFolder; }
    void setDbFolder(const QString &folder) override { m_dbFolder = folder; }
    DataGrid *grid(int table) const override;
    DatasetModel *model(int table) const override { return m_models[table]; }
    QWidget *windowWidget() override { return this; }
    int currentTable() const override;
    void showTable(int table) override;
    QCheckBox *sidePanelBox(int table) const override { return m_pages[table].sidePanelBox; }
    RecordNavigator *navigator(int table) const override { return m_pages[table].navigator; }
    QString versionDirText() const override;
    void setStatus(int panel, const QString &text) override;
    void guarded(const std::function<void()> &action, ErrorOrigin origin = ErrorOrigin::Open) override;
    void noteSuccess() override;
    void showColumnChooser() override;

    // The parts.
    BackupsPart &backups() override { return *m_backups; }
    ReloadPart &reload() { return *m_reload; }
    SettingsPart &settingsPart() { return *m_settingsPart; }
    DropsPart &drops() { return *m_drops; }
    InterchangePart &interchange() { return *m_interchange; }
    FindingPart &finding() override { return *m_finding; }
    RowToolsPart &rowTools() { return *m_rowTools; }
    DropDownsPart &dropDowns() { return *m_dropDowns; }
    DiskChangesPart &diskChanges() { return *m_diskChanges; }
    UndoController &undo() { return *m_undo; }

    // The item grid follows its current row: kind, description, titles, applying pending edits.
    void followItemRow();
    // Rebuilds the item description list for the current item row.
    void refreshItemDescription();
    // The description panel shows the current item row of the open table, whatever changed it: a
    // connection-mode switch, an engine change, a reload, a paste or an import (the rows changed under
    // the panel) as well as a click. Runs once after the changes of one moment.
    void followItemDataset();
    QStringList itemDescriptionLines() const;
    void applyItemTitles();

    const AppSettings &settings() const override { return m_settings; }
    const StartupState &state() const { return m_state; }
    StartupState &state() override { return m_state; }
    QString baseCaption() const { return m_baseCaption; }
    QString statusText(int panel) const;
    // Every message the error panel showed in this session, oldest first, each with its time; a click
    // on the panel lists them in a window ("错误记录") where they can be read whole and copied.
    const QStringList &errorLog() const { return m_errorLog; }
    void showErrorLog();
    // Shows the save notice modally (start-up timer, menu "公告提示").
    void showSaveNotice();
    // Whether the notice is due after start-up (the one-second timer's decision).
    bool saveNoticeDue() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TablePage
    {
        QWidget *page = nullptr;
        QCheckBox *chineseTitles = nullptr;
        QCheckBox *sidePanelBox = nullptr;
        QSplitter *splitter = nullptr;
        QWidget *sidePanel = nullptr;
        DataGrid *grid = nullptr;
        RecordNavigator *navigator = nullptr;
    };

    void formCreate();
    void buildTopBar(QWidget *parent);
    void buildTabs(QWidget *parent);
    QWidget *buildPage(int table);
    QWidget *buildItemSidePanel();
    void buildStatusBar();
    // Shows a status panel's text in the panel's width: the error panel in up to two lines.
    void fitStatusText(int panel);
    void buildMenus();
    void applySettingsToWindow();
    bool openTables();
    void refreshFieldLists();
    void applyColumnLayouts();
    int titleWidthLimit() const;
    void updateCaption();
    void applyColumnLocks();
    void loadTitleLists();
    void applyTableTitles(int table, bool twoLevel);
    void clearCaptions(int table);
    void onDirEditChanged(const QString &text);
    void browseVersionDir();
    // Puts a folder chosen in a dialog (browsing, the quick version list) into the directory box.
    void setChosenVersionDir(const QString &dir);
    void onNavigatorSaved(int table, int button);
    void connectGridEvents(int table);
    void showReadOnlyTables();
    QString connectionModeName() const;

    // Handlers
    void onSaveNoticeTimer();
    void onPageChanged();
    void onChineseTitlesClicked(int table);
    void onSidePanelBoxClicked(int table);
    void onResetSettings();
    void onConnectionModeChosen(int mode);
    void onOpenCurrentPath();
    void onCloseDatabase();

    SettingsStore &m_store;
    Prompter &m_prompter;
    Options m_options;
    AppSettings m_settings;
    StartupState m_state;
    QString m_baseCaption;
    bool m_startedUp = false;
    Database m_database;
    std::unique_ptr<TableDescriptor> m_descriptor;
    QString m_dbFolder;
    std::array<DatasetModel *, 3> m_models{};
    std::array<NavigatorBinding *, 3> m_navigatorBindings{};
    RecordModel *m_recordModel = nullptr;
    ItemTitleTable m_kindTitles;
    NamedList m_monsterTitles;
    NamedList m_skillTitles;

    QLineEdit *m_dirEdit = nullptr;
    QPushButton *m_quickChoose = nullptr;
    QPushButton *m_loadInServer = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QTabWidget *m_tabs = nullptr;
    std::array<TablePage, 3> m_pages;
    QListWidget *m_itemInfoList = nullptr;
    EditingTableView *m_itemRecordGrid = nullptr;
    std::array<QLabel *, 8> m_statusPanels{};
    QStringList m_errorLog;
    std::array<QAction *, 3> m_modeActions{};
    QTimer *m_saveNoticeTimer = nullptr;
    // The parts, made in the constructor, children of the window.
    BackupsPart *m_backups = nullptr;
    ReloadPart *m_reload = nullptr;
    SettingsPart *m_settingsPart = nullptr;
    DropsPart *m_drops = nullptr;
    InterchangePart *m_interchange = nullptr;
    FindingPart *m_finding = nullptr;
    RowToolsPart *m_rowTools = nullptr;
    DropDownsPart *m_dropDowns = nullptr;
    DiskChangesPart *m_diskChanges = nullptr;
    UndoController *m_undo = nullptr;
    QPointer<SaveNoticeDialog> m_saveNotice;
    QString m_lastRefusal;         // why the last cell value was refused
    bool m_itemPanelQueued = false;  // followItemDataset is due once the current changes are through
    bool m_pendingNoticeShown = false; // the error panel says that edits wait to be written
    bool m_dirChosen = false;        // the directory box is being set by a dialog, not typed into
    bool m_quietOpenFailures = false; // an open that fails says so in the status bar only (typing a path)

    // Applying each changed setting of the settings dialog to the running window
    // (MainWindowSettings.cpp); the dialogs themselves are SettingsPart's.
public:
    // Puts a folder into the directory box, whose change handler switches to it.
    void chooseVersionDir(const QString &dir) override;
    // The settings dialog stores a value and updates this copy, then applies it with the calls below.
    AppSettings &editableSettings() override { return m_settings; }
    SettingsStore &settingsStore() override { return m_store; }
    Prompter &prompter() override { return m_prompter; }
    void applyItemInfoMode();
    // After the engine type was stored: table names and item titles of the new engine; when it differs
    // from `previous`, the database is reopened and the categories filter with the new expressions.
    void applyEngineType(int previous);
    // Opens the database in `mode`; where that mode finds nothing to open, the next mode that can be
    // opened (in the order location detection tries them), and last detection in the version directory.
    // Returns the mode that is open afterwards (or in force, when nothing opened).
    int switchConnectionMode(int mode) override;
    void setDefaultWindowSize();
    void applyColumnWidths();
    void applyTwoLevelTitles(int table);
    // Arrow-down rows, kept cell editors, multi-row selection and record numbers of the three grids.
    void applyGridOptions();

private:
    // The window in the middle of its screen, as every start shows it.
    void centreOnScreen();
};

} // namespace vellora
