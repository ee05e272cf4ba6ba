// The window's row tools: the grids' context menus for whole rows (PopupMenu1 … PopupMenu3) with the
// per-table row buffers, the column locks ("锁定列数据", "解 除 锁 定", the lock dialog of "锁定字段"),
// the one-column fill ("单列数据") and item renumbering behind "物品排序".
#pragma once

#include <array>
#include <functional>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPushButton;

namespace vellora {

class Dataset;
class WindowContext;

class RowToolsPart : public QObject
{
    Q_OBJECT
public:
    explicit RowToolsPart(WindowContext &window, QObject *parent = nullptr);

    // While the window builds the item tab: the "物品排序" button.
    QPushButton *buildSortButton();
    // Once the grids exist: the three row menus; the monster grid's menu is the drops' (it already holds
    // the batch submenu), the entries go before it.
    void buildRowMenus(QMenu *monsterMenu);
    // After every menu exists: connects the lock, fill and lock-dialog entries and the sort button by
    // name, each once however often this runs.
    void setUp();

    QMenu *rowMenu(int table) const { return m_rowMenus[table]; }
    // The table's row buffer: the row text "复制选中行" or "剪切选中行" kept, for the run.
    QString rowBuffer(int table) const { return m_rowBuffers[table]; }
    // The current row's row text, or an empty text when more than one row is selected in the grid.
    QString currentRowText(int table) const;
    // Adds the rows of a row text (the row menu's paste and append); false when nothing was added.
    bool pasteRowsText(int table, const QString &text, bool append);

    void lockColumns(int table);
    void unlockColumns(int table);
    void showColumnLockDialog();
    // The lock entries show the stored lock flags.
    void syncColumnLockEntries();
    void fillSelectedColumn(int table);
    // Renumbers every item 0 … N−1 with the categories and the search set aside and restored (and a
    // sort backup first when the settings ask for one); `then` learns, once the write has ended,
    // whether it happened.
    void renumberItemRows(std::function<void(bool done)> then);
    void sortItemsClicked();
    // False while a renumbering runs.
    bool sortIdle() const;

private:
    void attachRowMenus(bool open);
    void onRowMenuPopup(int table);
    void copyRow(int table);
    void cutRow(int table);
    void pasteRow(int table);
    void appendRow(int table);
    void deleteRows(int table);
    void addBlankRow(int table, bool append);
    // The sort backup before existing items are renumbered, when the settings ask for one; false when it
    // failed and the user chose to stop.
    bool sortBackupFirst();
    // Adds new rows to `dataset` through `add` (which throws Error for rows that do not fit) and writes
    // them as one change, behind the progress box for a large table. A write that fails is said, with
    // `takeBackQuestion` asking whether to take the rows back. False when nothing was added.
    bool writeNewRows(Dataset &dataset, const QString &title, const QString &summary,
                      const QString &takeBackQuestion, const std::function<void()> &add);
    void setPasteEntries(int table);
    QAction *rowAction(int table, const char *suffix) const;

    void setLockEntries(int table, bool locked);
    void setLockFlag(int table, bool locked);
    void setLockCount(int table, int count);
    // Freezes `count` columns of the table's grid; false (and nothing frozen) when the grid cannot.
    bool freezeColumns(int table, int count);

    WindowContext &m_window;
    std::array<QMenu *, 3> m_rowMenus{};
    std::array<QString, 3> m_rowBuffers;
    QPushButton *m_sortButton = nullptr;
};

} // namespace vellora
