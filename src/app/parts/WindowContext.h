// What a part of the main window may use of the window: the open database, the grids, the settings,
// the prompter, the status bar and the error panel, and the routes every concern shares.
#pragma once

#include "common/ErrorClassifier.h"
#include "store/TableStore.h"

#include <QString>
#include <functional>

class QCheckBox;
class QWidget;

namespace vellora {

class BackupsPart;
class FindingPart;
class DataGrid;
class Database;
class DatasetModel;
class Prompter;
class RecordNavigator;
class SettingsStore;
struct AppSettings;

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

// The main window implements it; each part holds a reference and reaches nothing else of the window.
// A part that needs another part asks for it here, so the wiring stays in one place.
class WindowContext
{
public:
    enum class OpenHow { Detect, Current };

    virtual ~WindowContext() = default;

    // The window itself: the parent of a part's dialogs and widgets.
    virtual QWidget *windowWidget() = 0;

    // The shared state.
    virtual Database &database() = 0;
    virtual QString dbFolder() const = 0;
    virtual const AppSettings &settings() const = 0;
    virtual AppSettings &editableSettings() = 0;
    virtual SettingsStore &settingsStore() = 0;
    virtual Prompter &prompter() = 0;
    virtual StartupState &state() = 0;

    // The three tables' grids and models, the tab in front, and a tab's "显示…" side panel switch.
    virtual DataGrid *grid(int table) const = 0;
    virtual DatasetModel *model(int table) const = 0;
    virtual int currentTable() const = 0;
    virtual void showTable(int table) = 0;
    virtual QCheckBox *sidePanelBox(int table) const = 0;
    // A tab's record navigator (首行 … 刷新) under its grid.
    virtual RecordNavigator *navigator(int table) const = 0;
    // The text of the directory box, and putting a folder into it (its change handler switches to it).
    virtual QString versionDirText() const = 0;
    virtual void chooseVersionDir(const QString &dir) = 0;

    // Reporting: a status bar panel, a failed write in the error panel, an error no handler caught.
    virtual void setStatus(int panel, const QString &text) = 0;
    virtual void showWriteError(const QString &message) = 0;
    virtual void handleUnhandledError(const QString &message) = 0;
    // Runs a handler; an error it throws goes to the status bar, classified by where it came from.
    virtual void guarded(const std::function<void()> &action, ErrorOrigin origin = ErrorOrigin::Open) = 0;
    // A route that succeeded (an open, a save): the error panel no longer shows an earlier error, which
    // stays in the error list.
    virtual void noteSuccess() = 0;

    // Writes the text of every open cell editor into its dataset; false when a value was refused.
    virtual bool commitOpenEditors() = 0;
    // Writes a table's pending edits; a save the user did not ask for waits briefly for another
    // program's lock, an explicit one (LockWait::Patient) the long time. Throws when it fails.
    virtual void applyPendingOf(int table, LockWait wait) = 0;
    // Closes and opens the database again; false when the user chose to keep editing.
    virtual bool reopenDatabase(OpenHow how) = 0;
    // The folder the database is opened from next (a converted database's), and opening it in `mode`
    // (see MainWindow::switchConnectionMode); returns the mode in force afterwards.
    virtual void setDbFolder(const QString &folder) = 0;
    virtual int switchConnectionMode(int mode) = 0;
    virtual void showColumnChooser() = 0;

    // The other parts.
    virtual BackupsPart &backups() = 0;
    virtual FindingPart &finding() = 0;
};

} // namespace vellora
