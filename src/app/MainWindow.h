// The main window: the three table tabs, the top bar, the menus, the status bar, start-up and closing.
#pragma once

#include "backup/Backup.h"
#include "common/ErrorClassifier.h"
#include "common/NamedList.h"
#include "data/Database.h"
#include "items/ItemTitles.h"
#include "settings/AppSettings.h"
#include "parts/WindowContext.h"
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
class DropsPart;
class InterchangePart;
class ReloadPart;
class SettingsPart;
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
class SettingsStore;
class QuickVersionDialog;
class SettingsDialog;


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
    QString versionDirText() const override;
    void setStatus(int panel, const QString &text) override;
    void guarded(const std::function<void()> &action, ErrorOrigin origin = ErrorOrigin::Open) override;
    void showColumnChooser() override;
    int searchMode(int table) const override;
    QString searchBoxText(int table) const override;

    // The parts.
    BackupsPart &backups() override { return *m_backups; }
    ReloadPart &reload() { return *m_reload; }
    SettingsPart &settingsPart() { return *m_settingsPart; }
    DropsPart &drops() { return *m_drops; }
    InterchangePart &interchange() { return *m_interchange; }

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
    void showReadOnlyTables();
    void resetDuplicateButtons();
    QString connectionModeName() const;

    // Finding things (MainWindowFinding.cpp): categories, the search group, the duplicate strip.
public:
    // The category pair around bulk work: saves the ticked categories and returns how many; restores
    // the most recent saved selection. The caller then runs fieldSearch().
    int setCheckBox() override;
    void unSetCheckBox() override;
    // Applies the ticked categories to the item table ("分类全显" clears them).
    void fieldSearch() override;
    void showAllCategories() override;
    // Ticks or unticks one category action (by its place among the 61), as a click on its box does.
    void checkExecute(int action);
    QAction *categoryAction(int action) const { return m_categoryActions.value(action); }
    const CategorySelection &categorySelection() const { return m_categories; }
    // The engine type changed: the ticked categories filter with the new engine's expressions.
    void engineTypeChanged();
    // Sets a tab's search box text and applies it at once (bulk work suspends and restores the search
    // this way); returns the text it held.
    QString setSearchBoxText(int table, const QString &text) override;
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
    QListWidget *m_itemInfoList = nullptr;
    EditingTableView *m_itemRecordGrid = nullptr;
    QTabWidget *m_categoryTabs = nullptr;

public:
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

private:
    std::array<QLabel *, 8> m_statusPanels{};
    std::array<QAction *, 3> m_modeActions{};
    QTimer *m_saveNoticeTimer = nullptr;
    BackupsPart *m_backups = nullptr;
    ReloadPart *m_reload = nullptr;
    SettingsPart *m_settingsPart = nullptr;
    DropsPart *m_drops = nullptr;
    InterchangePart *m_interchange = nullptr;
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
