// Undo and redo in the main window: Ctrl+Z and Ctrl+Y, the edit menu's entries with the summary of what
// they would take back, the history window, and a "修改历史" button on each table page.
#pragma once

#include <QObject>

class QAction;

namespace vellora {

class WindowContext;
class HistoryWindow;

class UndoController : public QObject
{
    Q_OBJECT
public:
    // Adds its actions to the window's edit menu and its button to each table page.
    explicit UndoController(WindowContext &window, QObject *parent = nullptr);

    // On the table of the current page: an open or unsaved edit is taken back in the dataset first;
    // else the newest saved change of that table is reversed in the table, behind the progress box for
    // a large table; after a change of the table's structure the database is opened again on the same
    // page. False when nothing could start; a refusal of the journal is shown when it comes.
    bool undo();
    bool redo();
    void showHistory();
    // The menu texts for the current table ("撤销：粘贴 3 行").
    void updateTexts();
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    HistoryWindow *historyWindow() const { return m_history; }

private:
    bool reverse(bool undoing);

    WindowContext &m_window;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_historyAction = nullptr;
    HistoryWindow *m_history = nullptr;
};

} // namespace vellora
