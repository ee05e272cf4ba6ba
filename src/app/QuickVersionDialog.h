// The quick version list: version directories with their game names; a double click switches the
// main window to one.
#pragma once

#include "server/QuickVersions.h"

#include <QDialog>
#include <QTreeWidget>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vellora {

class Prompter;
class SettingsStore;

// The list grid: a check column and two text columns; whole rows are dragged to a new place.
class QuickVersionGrid : public QTreeWidget
{
    Q_OBJECT
public:
    explicit QuickVersionGrid(QWidget *parent = nullptr);

    // Moves the row at `from` to stand at `to`, keeping its tick; emits rowMoved.
    void moveRow(int from, int to);
    // A drop of the current row at a point of the viewport: it goes before the row under the upper
    // half of which it was dropped, after one under the lower half, last below the rows.
    void dropCurrentRowAt(const QPoint &position);

signals:
    void rowMoved();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dropEvent(QDropEvent *event) override;
};

class QuickVersionDialog : public QDialog
{
    Q_OBJECT
public:
    QuickVersionDialog(SettingsStore &store, Prompter &prompter, QWidget *parent = nullptr);

    // The entries in grid order, and the rows whose box is ticked.
    QList<QuickVersion> entries() const;
    QList<int> tickedRows() const;

    // Where the folder dialog of the directory box starts: the root of the version directory's drive.
    void setVersionDir(const QString &dir) { m_versionDir = dir; }

    // "添加" with the box text; "全选", "反选", "取消", "删除" of the popup menu.
    void addVersion();
    void tickAll();
    void invertTicks();
    void untickAll();
    void deleteTicked();
    // A double click on a row.
    void chooseRow(int row);

    QLineEdit *dirEdit() const { return m_dirEdit; }
    QPushButton *addButton() const { return m_addButton; }
    QuickVersionGrid *grid() const { return m_grid; }
    QMenu *popupMenu() const { return m_menu; }

signals:
    // A row was double-clicked: the main window switches to its folder; the dialog stays open.
    void versionChosen(const QString &dir);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Fills the grid from the stored list, every box unticked.
    void loadRows();
    // Stores the grid as the list.
    void saveRows();
    void addRow(const QuickVersion &entry);
    void browse();
    void onMenuAboutToShow();

    SettingsStore &m_store;
    Prompter &m_prompter;
    QString m_versionDir;
    QLineEdit *m_dirEdit = nullptr;
    QPushButton *m_addButton = nullptr;
    QuickVersionGrid *m_grid = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace vellora
