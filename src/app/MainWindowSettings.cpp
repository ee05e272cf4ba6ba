// The main window applying each changed setting of the settings dialog to the running window at once.
#include "common/Error.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "EditingTableView.h"
#include "MainWindow.h"
#include "parts/FindingPart.h"
#include "RecordModel.h"
#include "server/DatabaseLocator.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace vellora {

namespace {

// The order location detection tries the modes in, starting with the one chosen.
constexpr int kModeOrder[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};

constexpr int kDefaultWidth = 1160;
constexpr int kDefaultHeight = 720;

} // namespace

void MainWindow::chooseVersionDir(const QString &dir)
{
    // The box's change handler stores the folder and reopens, or closes a folder that is gone; a failed
    // open of a folder chosen here is said in a box.
    setChosenVersionDir(dir);
}

void MainWindow::applyItemInfoMode()
{
    guarded([this] {
        const int mode = m_settings.itemInfoMode;
        m_itemInfoList->setVisible(mode == 0);
        m_itemRecordGrid->setVisible(mode == 1);
        if (mode == 1) {
            // Bound anew, so the grid shows the current item of the data open now.
            m_recordModel->setDataset(nullptr);
            m_recordModel->setDataset(&m_database.table(ItemsTable));
        } else if (m_database.isOpen() && m_state.currentStdMode >= 0) {
            refreshItemDescription();
        }
    });
}

void MainWindow::applyEngineType(int previous)
{
    guarded([&] {
        deriveTableNames(m_settings);
        loadTitleLists();
        if (m_settings.engineType == previous)
            return;
        // Another engine names its tables and item fields differently: open again, then let the
        // ticked categories filter with the new engine's expressions.
        reloadDatabase();
        m_finding->engineTypeChanged();
    });
}

int MainWindow::switchConnectionMode(int mode)
{
    const int inForce = m_database.isOpen() ? m_database.connectionMode() : m_settings.connectionMode;
    if (mode < 0 || mode > 2 || m_state.browsingDir || !commitOpenEditors())
        return inForce;
    m_finding->resetDuplicateButtons();
    const auto hasDatabase = [this](int candidate) {
        if (m_dbFolder.isEmpty())
            return false;
        if (candidate == static_cast<int>(ConnectionMode::Paradox)) {
            for (const QString &table :
                 {m_settings.itemTable, m_settings.monsterTable, m_settings.magicTable}) {
                if (!paradoxTablePath(m_dbFolder, table + QStringLiteral(".DB")).isEmpty())
                    return true;
            }
            return false;
        }
        return !databasePathIn(m_dbFolder, candidate, m_settings).isEmpty();
    };
    const auto keptEditing = [&] {
        // The user chose to go on editing edits that could not be written: the open database stays.
        m_settings.connectionMode = inForce;
        for (int i = 0; i < 3; ++i)
            m_modeActions[i]->setChecked(i == inForce);
        return inForce;
    };
    // The chosen mode first; where its database is not in the folder of the last detection, or does
    // not open, the next mode that has one there.
    for (int candidate : kModeOrder[mode]) {
        if (!hasDatabase(candidate))
            continue;
        m_settings.connectionMode = candidate;
        try {
            if (!reopenDatabase(OpenHow::Current))
                return keptEditing();
        } catch (const Error &e) {
            handleUnhandledError(e.text());
        }
        if (m_database.isOpen())
            return m_database.connectionMode();
    }
    // Nothing opens there: look for the database of the version directory, starting with the chosen mode.
    m_settings.connectionMode = mode;
    try {
        if (!reopenDatabase(OpenHow::Detect))
            return keptEditing();
    } catch (const Error &e) {
        handleUnhandledError(e.text());
    }
    return m_database.isOpen() ? m_database.connectionMode() : m_settings.connectionMode;
}

void MainWindow::setDefaultWindowSize()
{
    m_state.saveWindowSize = false;
    m_settings.windowWidth = kDefaultWidth;
    m_settings.windowHeight = kDefaultHeight;
    m_store.writeInteger(keys::extensionKey, keys::windowWidth, kDefaultWidth);
    m_store.writeInteger(keys::extensionKey, keys::windowHeight, kDefaultHeight);
    resize(kDefaultWidth, kDefaultHeight);
}

void MainWindow::applyColumnWidths()
{
    guarded([this] {
        if (m_database.isOpen())
            applyColumnLayouts();
    });
}

void MainWindow::applyTwoLevelTitles(int table)
{
    guarded([&] {
        if (m_models[table]->columnCount() == 0 || !m_pages[table].chineseTitles->isChecked())
            return;
        if (table == ItemsTable)
            applyItemTitles();
        else
            applyTableTitles(table, m_settings.twoLevelTitles[table]);
    });
}

void MainWindow::applyGridOptions()
{
    for (int table = 0; table < 3; ++table) {
        DataGrid *grid = m_pages[table].grid;
        grid->setAppendOnArrowDown(m_settings.arrowDownAppendsRow);
        grid->setKeepCellEditing(m_settings.keepCellEditing);
        grid->setSelectionMode(m_settings.multiRowSelect ? QAbstractItemView::ExtendedSelection
                                                         : QAbstractItemView::SingleSelection);
        grid->setShowRecordNumbers(m_settings.showRecordNumbers[table]);
    }
}

void MainWindow::centreOnScreen()
{
    const QScreen *shown = screen();
    if (!shown)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(shown->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace vellora
