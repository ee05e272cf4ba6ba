// The grid's own find dialog (Ctrl+F in a grid): find a text in all columns or the current one.
#pragma once

#include <QDialog>
#include <QModelIndex>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vellora {

class DataGrid;

// Not modal: the user keeps working in the grid while it is open. Each find starts next to the
// grid's current cell, goes round the end, and makes the cell found current. Esc closes it.
class GridFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit GridFindDialog(DataGrid *grid);

    QLineEdit *textEdit() const { return m_text; }
    void setText(const QString &text);
    // True when a cell was found (and made current).
    bool findNext();
    bool findPrevious();
    QString statusText() const;

private:
    bool find(bool forward);
    // Moves the dialog off the row of `cell` when it covers it, below the row or else above it.
    void keepClearOf(const QModelIndex &cell);

    DataGrid *m_grid;
    QLineEdit *m_text;
    QRadioButton *m_allColumns;
    QRadioButton *m_currentColumn;
    QCheckBox *m_matchCase;
    QLabel *m_status;
};

} // namespace vellora
