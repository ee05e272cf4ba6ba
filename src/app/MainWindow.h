// The main window: the three table tabs, the top bar, the menus, the status bar, start-up and closing.
#pragma once

#include "backup/Backup.h"
#include "common/ErrorClassifier.h"
#include "common/NamedList.h"
#include "data/Database.h"
#include "items/ItemTitles.h"
#include "server/ServerConsole.h"
#include "settings/AppSettings.h"
#include "table/Categories.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QTabWidget;
class QTimer;

namespace vellora {

class DataGrid;
class FieldStructureDialog;
struct NewField;
class DropDownHost;
class DropPanel;
class DatasetModel;
class EditingTableView;
class NavigatorBinding;
class RecordModel;
class Prompter;
class TableDescriptor;
class RecordNavigator;
class SaveNoticeDialog;
class ImportDialog;
class ExportDialog;
class SettingsStore;
class QuickVersionDialog;
class SettingsDialog;

// The run's start-up flags that other parts of the window read and change.
struct StartupState
{
    int sortIdle = 1;            // 0 while a sort runs; answers the close request
    bool noticeShown = false;    // the save notice was shown automatically in this run
    bool saveWindowSize = false; // store the size on every resize (set from the settings dialog)
    int browsingDir = 0;         // the folder dialog of the directory box is running
    int suppressEvents = 0;      // a programmatic fill of controls is running
    int currentStdMode = -1;     // StdMode of the item row last looked at
    int titledStdMode = -1;      // StdMode whose item titles were last applied
    bool loadingDropFile = false;
    bool restartAfterClose = false;
};

class MainWindow : public QMainWindow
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
    void handleUnhandledError(const QString &message);
    // A write that failed (post, apply, delete, a refused value): its own text in the error panel.
    void showWriteError(const QString &message);

    // Backups: the menu's manual backup, and switching the automatic one (menu or settings).
    void makeManualBackup();
    void setAutomaticBackup(bool on);

    // Writes the text of every open cell editor (the three grids and the single-record grid) into its
    // dataset. Every route that closes, reloads, switches or writes calls it first, so typed text is
    // never lost. False when a value was refused: the editor stays open and the route must stop.
    bool commitOpenEditors();

    // Opening and closing the database of the version directory.
    enum class OpenHow { Detect, Current };
    void openDatabase(OpenHow how);
    // Applies the pending edits first; false when the user chose to keep editing (nothing closed).
    bool closeDatabase();
    bool reopenDatabase(OpenHow how);
    // Reopens the database of the current folder and mode (after the engine type changed).
    void reloadDatabase();
    Database &database() { return m_database; }
    QString dbFolder() const { return m_dbFolder; }
    DataGrid *grid(int table) const;
    DatasetModel *model(int table) const { return m_models[table]; }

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

    const AppSettings &settings() const { return m_settings; }
    const StartupState &state() const { return m_state; }
    StartupState &state() { return m_state; }
    QString baseCaption() const { return m_baseCaption; }
    QString statusText(int panel) const;
    // Shows the save notice modally (start-up timer, menu "公告提示").
    void showSaveNotice();
    // Whether the notice is due after start-up (the one-second timer's decision).
    bool saveNoticeDue() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct TablePage
    {
        QWidget *page = nullptr;
        QCheckBox *chineseTitles = nullptr;
        QCheckBox *sidePanelBox = nullptr;
        QComboBox *searchMode = nullptr;
        QLineEdit *searchText = nullptr;
        QPushButton *clearButton = nullptr;
        QComboBox *fieldChoice = nullptr;
        QSplitter *splitter = nullptr;
        QWidget *sidePanel = nullptr;
        DataGrid *grid = nullptr;
        RecordNavigator *navigator = nullptr;
        QComboBox *duplicateChoice = nullptr;
        QPushButton *duplicateButton = nullptr;
    };

    void formCreate();
    void buildTopBar(QWidget *parent);
    void buildTabs(QWidget *parent);
    QWidget *buildPage(int table);
    QWidget *buildItemSidePanel();
    QWidget *buildMonsterSidePanel();
    void buildStatusBar();
    void buildMenus();
    void applySettingsToWindow();
    bool openTables();
    void refreshFieldLists();
    void applyColumnLayouts();
    void updateCaption();
    void applyColumnLocks();
    void loadTitleLists();
    void applyTableTitles(int table, bool twoLevel);
    void clearCaptions(int table);
    void onDirEditChanged(const QString &text);
    void browseVersionDir();
    void onNavigatorSaved(int table, int button);
    void connectGridEvents(int table);
    void showColumnChooser();
    // A save the user did not ask for (moving, leaving the grid) waits briefly for another program's
    // lock and keeps the edits pending when it fails, saying so; an explicit one waits the long time
    // and reports the failure.
    void applyPendingOf(int table, LockWait wait = LockWait::Brief);
    void showReadOnlyTables();
    void resetDuplicateButtons();
    // Runs a handler; an error it throws goes to the status bar, classified when it comes from opening.
    void guarded(const std::function<void()> &action, ErrorOrigin origin = ErrorOrigin::Open);
    void setStatus(int panel, const QString &text);
    QString connectionModeName() const;

    // Finding things (MainWindowFinding.cpp): categories, the search group, the duplicate strip.
public:
    // The category pair around bulk work: saves the ticked categories and returns how many; restores
    // the most recent saved selection. The caller then runs fieldSearch().
    int setCheckBox();
    void unSetCheckBox();
    // Applies the ticked categories to the item table ("分类全显" clears them).
    void fieldSearch();
    void showAllCategories();
    // Ticks or unticks one category action (by its place among the 61), as a click on its box does.
    void checkExecute(int action);
    QAction *categoryAction(int action) const { return m_categoryActions.value(action); }
    const CategorySelection &categorySelection() const { return m_categories; }
    // The engine type changed: the ticked categories filter with the new engine's expressions.
    void engineTypeChanged();
    // Sets a tab's search box text and applies it at once (bulk work suspends and restores the search
    // this way); returns the text it held.
    QString setSearchBoxText(int table, const QString &text);
    // Applies a search typed into the box now, instead of when typing has settled.
    void applySearchNow(int table);
    void clickDuplicateButton(int table);

private:
    void buildCategoryPages();
    void connectFinding(int table);
    void syncCategoryControls();
    void applySearch(int table);
    void onSearchModeChanged(int table, int mode);
    void onFieldChosen(int table);
    void onClearSearch(int table);
    void resetDuplicateButton(int table);
    // After every open and close: no category, no duplicate filter, the search boxes in force again.
    void resetFindingAfterOpen();
    void resetFindingAfterClose();
    QList<int> searchedFields(int table) const;

    CategorySelection m_categories;
    QList<QAction *> m_categoryActions;
    QList<QCheckBox *> m_categoryBoxes;
    std::array<QString, 3> m_fuzzyKept;
    std::array<QString, 3> m_fieldKept;
    std::array<int, 3> m_searchModes{};
    std::array<QTimer *, 3> m_searchTimers{};
    bool m_settingSearchText = false;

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
    QPushButton *m_showAllCategories = nullptr;
    QPushButton *m_sortButton = nullptr;
    QPushButton *m_monsterAdvanced = nullptr;
    QListWidget *m_itemInfoList = nullptr;
    EditingTableView *m_itemRecordGrid = nullptr;
    QTabWidget *m_categoryTabs = nullptr;
    QPushButton *m_dropSaveButton = nullptr;
    QCheckBox *m_dropAutoSave = nullptr;
    QPlainTextEdit *m_dropText = nullptr;
    // Monster drop files (MainWindowDrops.cpp): the panel, the tool-bar check, "相同爆率".
    QGroupBox *m_dropGroup = nullptr;
    QPushButton *m_checkDropsButton = nullptr;
    DropPanel *m_dropPanel = nullptr;
    QMenu *m_monsterMenu = nullptr;
    QAction *m_sameDropsAction = nullptr;

public:
    DropPanel *dropPanel() const { return m_dropPanel; }
    // Loads the current monster's drop file into the panel (asking first about changed text).
    void loadMonsterText();
    // Asks about changed drop text before it is left; false when the user stays.
    bool confirmLeaveDropText();
    void showMonsterSettings();
    void showSameDrops();
    void showDropCheck();
    QMenu *monsterMenu() const { return m_monsterMenu; }

    // The grids' context menus for whole rows (MainWindowRows.cpp): PopupMenu1 … PopupMenu3.
    QMenu *rowMenu(int table) const { return m_rowMenus[table]; }
    // The table's row buffer: the row text "复制选中行" or "剪切选中行" kept, for the run.
    QString rowBuffer(int table) const { return m_rowBuffers[table]; }
    // The current row's row text, or an empty text when more than one row is selected in the grid.
    QString currentRowText(int table) const;
    // Adds the rows of a row text (the row menu's paste and append); false when nothing was added.
    bool pasteRowsText(int table, const QString &text, bool append);

private:
    void buildRowMenus();
    void attachRowMenus(bool open);
    void onRowMenuPopup(int table);
    void copyRow(int table);
    void cutRow(int table);
    void pasteRow(int table);
    void appendRow(int table);
    void deleteRows(int table);
    void addBlankRow(int table, bool append);
    void setPasteEntries(int table);
    QAction *rowAction(int table, const char *suffix) const;
    std::array<QMenu *, 3> m_rowMenus{};
    std::array<QString, 3> m_rowBuffers;

public:

    // Column tools and item renumbering (MainWindowLockFill.cpp): the context menus' "锁定列数据",
    // "解 除 锁 定" and "单列数据", the lock dialog of "锁定字段", and the "物品排序" button.
    void lockColumns(int table);
    void unlockColumns(int table);
    void showColumnLockDialog();
    void fillSelectedColumn(int table);
    // Renumbers every item 0 … N−1 with the categories and the search set aside and restored (and a
    // sort backup first when the settings ask for one); false when it did not happen.
    bool renumberItemRows();
    void sortItemsClicked();

private:
    void setUpLockFill();
    void syncColumnLockEntries();
    void setLockEntries(int table, bool locked);
    void setLockFlag(int table, bool locked);
    void setLockCount(int table, int count);
    // Freezes `count` columns of the table's grid; false (and nothing frozen) when the grid cannot.
    bool freezeColumns(int table, int count);

public:

public:
    // The import dialog of "导入数据" (MainWindowImport.cpp), shown over the window; null until first shown.
    void showImportDialog();
    ImportDialog *importDialog() const;

private:
    void setUpImport();
    QPointer<ImportDialog> m_importDialog;
    bool m_importHeldBackup = false; // the automatic backup's countdown was running when an import began
    QString m_importKeptSearch;      // the search text an import set aside
    bool m_importSearchSetAside = false;

public:
    // The server reload and the conversion dialog (MainWindowReload.cpp): "加载引擎M2数据库" sends the
    // current tab's reload command; "数据库转换" shows the field structure and adds fields.
    void loadInServer();
    void setServerConsole(std::unique_ptr<ServerConsole> console) { m_serverConsole = std::move(console); }
    FieldStructureDialog *fieldStructureDialog();
    void showFieldStructure();
    // Adds a field to a table of the open database, after its edits and a conversion backup, and
    // reopens the database; false when it did not happen (the user was told why).
    bool addFieldToTable(int table, const NewField &field);
    // Writes a table with its fields in the listed order, after its edits and a conversion backup, and
    // reopens the database; false when it did not happen (the user was told why).
    bool applyFieldOrderToTable(int table, const QStringList &order);

private:
    void setUpReload();
    std::unique_ptr<ServerConsole> m_serverConsole;
    FieldStructureDialog *m_fieldStructure = nullptr;

public:
    // The export dialog of "导出数据" (MainWindowExport.cpp): made on first use, kept for the run.
    ExportDialog *exportDialog();
    void showExportDialog();

private:
    void setUpExport();
    QPointer<ExportDialog> m_exportDialog;

private:
    void setUpDrops();
    QStringList selectedMonsterNames() const;
    std::array<QLabel *, 8> m_statusPanels{};
    std::array<QAction *, 3> m_modeActions{};
    QAction *m_autoBackupAction = nullptr;
    QTimer *m_saveNoticeTimer = nullptr;
    QTimer *m_backupTimer = nullptr; // the automatic backup's one-second countdown
    int m_backupRemaining = 0;       // seconds to the next automatic backup; 0: no countdown started
    BackupStamps m_backupStamps;     // what the automatic backup copied last
    BackupSource backupSource() const;
    void applyAutomaticBackupState();
    void onBackupTick();
    QPointer<SaveNoticeDialog> m_saveNotice;
    QString m_lastRefusal;         // why the last cell value was refused
    bool m_itemPanelQueued = false;  // followItemDataset is due once the current changes are through
    bool m_pendingNoticeShown = false; // the error panel says that edits wait to be written

    // The item grid's drop-down cell editors and the special properties reference
    // (MainWindowDropDowns.cpp).
public:
    // (Re)hooks the item grid's coded columns to their editors, each column's button shown always or
    // only while editing as its switch says. Cheap: runs at start-up, after every open and whenever a
    // switch changes.
    void applyDropDownEditors();
    DropDownHost *dropDownHost() const { return m_dropDowns; }
    // "其他工具" → "物品特殊属性": the read-only list of special property codes.
    void showSpecialProperties();

private:
    void setUpDropDowns();
    // Registers every editor with the host by field name, each with its switch; registering again
    // only updates the switch.
    void registerDropDownEditors();
    DropDownHost *m_dropDowns = nullptr;

    // The quick version list and the settings dialog (MainWindowSettings.cpp).
public:
    // Each is made on first use and kept for the run: the quick list keeps its rows between showings.
    QuickVersionDialog *quickVersionDialog();
    SettingsDialog *settingsDialog();
    // "版本快速选择" and "快速目录设置"; "参数设置". Both modal.
    void showQuickVersions();
    void showSettingsDialog();
    // Puts a folder into the directory box, whose change handler switches to it.
    void chooseVersionDir(const QString &dir);
    // The settings dialog stores a value and updates this copy, then applies it with the calls below.
    AppSettings &editableSettings() { return m_settings; }
    SettingsStore &settingsStore() { return m_store; }
    Prompter &prompter() { return m_prompter; }
    // After "保存" of the backup period: a countdown not running starts from the new period; true when
    // the automatic backup runs (the status bar then says "自动模式").
    bool applyBackupPeriod();
    void applyItemInfoMode();
    // After the engine type was stored: table names and item titles of the new engine; when it differs
    // from `previous`, the database is reopened and the categories filter with the new expressions.
    void applyEngineType(int previous);
    // Opens the database in `mode`; where that mode finds nothing to open, the next mode that can be
    // opened (in the order location detection tries them), and last detection in the version directory.
    // Returns the mode that is open afterwards (or in force, when nothing opened).
    int switchConnectionMode(int mode);
    void setDefaultWindowSize();
    void applyColumnWidths();
    void applyTwoLevelTitles(int table);
    // Arrow-down rows, kept cell editors, multi-row selection and record numbers of the three grids.
    void applyGridOptions();

private:
    void setUpSettings();
    // The window in the middle of its screen, as every start shows it.
    void centreOnScreen();
    QPointer<QuickVersionDialog> m_quickVersions;
    QPointer<SettingsDialog> m_settingsDialog;
};

} // namespace vellora
