// The window "修改历史": the database's change journal, newest first, the rows of the selected entry
// before and after with the changed cells marked (a file's text before and after), and "撤销到此处".
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace vellora {

class WindowContext;

class HistoryWindow : public QDialog
{
    Q_OBJECT
public:
    HistoryWindow(WindowContext &window, QWidget *parent = nullptr);

    // Shows the entries of one table (0..2), of files (3), or all (-1).
    void showTable(int table);
    // Reads the journal again.
    void refresh();
    // Undoes the selected entry and every later one of its table, newest first, all or nothing (behind
    // the progress box for a large table). False when nothing could start; a refusal is shown when it comes.
    bool undoToSelected();

    QTableWidget *entryList() const { return m_list; }
    QTableWidget *rowGrid() const { return m_rows; }
    QPlainTextEdit *textBefore() const { return m_before; }
    QPlainTextEdit *textAfter() const { return m_after; }

private:
    void showSelected();
    qint64 selectedNumber() const;

    WindowContext &m_window;
    QComboBox *m_filter = nullptr;
    QTableWidget *m_list = nullptr;
    QStackedWidget *m_detail = nullptr;
    QTableWidget *m_rows = nullptr;
    QPlainTextEdit *m_before = nullptr;
    QPlainTextEdit *m_after = nullptr;
    QPushButton *m_undoTo = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace vellora
