// The quick version list: version directories with their game names; a double click switches the
// main window to one.
#include "QuickVersionDialog.h"

#include "DirectoryBox.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "FileDialogs.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Shows the stored list of version directories in a grid where rows can be added, ticked, deleted
// and dragged into a new order, and announces the directory of a double-clicked row. The grid is a
// working copy of the settings store: it is loaded on showing, and adding, deleting or moving rows
// writes the whole list back through saveRows(). Dragging passes from startDrag() through
// dropEvent() and dropCurrentRowAt() to moveRow(), whose rowMoved signal triggers the write. If a
// write fails, the user is told and the grid is loaded afresh from the store. Ticks live in the
// grid alone and are lost on reloading.
enum Column
{
    CheckColumn = 0,
    DirColumn = 1,
    NameColumn = 2
};

} // namespace

QuickVersionGrid::QuickVersionGrid(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("NextGrid1"));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("选择"), QStringLiteral("版本目录"), QStringLiteral("版本名称")});
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    setColumnWidth(CheckColumn, 40);
    setColumnWidth(DirColumn, 270);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

// Moves a row so that it ends up at index `to`, counted after its removal. With rows A B C D,
// moving 0 to 2 gives B C A D. A bad source is ignored, a target out of range is pulled to the
// nearest end, and a move onto itself emits nothing, so it causes no write.
void QuickVersionGrid::moveRow(int from, int to)
{
    if (from < 0 || from >= topLevelItemCount())
        return;
    to = qBound(0, to, topLevelItemCount() - 1);
    if (to == from)
        return;
    // Taking the item out hands its ownership to this method until the insert gives it back to the
    // tree.
    QTreeWidgetItem *item = takeTopLevelItem(from);
    insertTopLevelItem(to, item);
    // Removal shifts the current row elsewhere; this makes the moved row current again.
    setCurrentItem(item);
    emit rowMoved();
}

void QuickVersionGrid::startDrag(Qt::DropActions)
{
    // The row is moved by dropEvent alone: the base class would also remove the dragged rows after a
    // move, which here would delete the entry from its new place.
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(indexes));
    // The result is not needed, since dropEvent() has already moved the row by the time this
    // returns.
    drag->exec(Qt::MoveAction);
}

void QuickVersionGrid::dropEvent(QDropEvent *event)
{
    // Rows come from this grid alone; a drag from another widget, or one without a current row, is
    // turned away.
    if (event->source() != this || !currentItem()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropCurrentRowAt(event->position().toPoint());
}

// Turns a drop point into a target row. In A B C D with A moving, the lower half of C gives 3,
// less one for A itself, so the result is B C A D; the upper half of C gives B A C D. Dropping
// below the last row gives 4, then 3, which is the end.
void QuickVersionGrid::dropCurrentRowAt(const QPoint &position)
{
    QTreeWidgetItem *moving = currentItem();
    if (!moving)
        return;
    const int from = indexOfTopLevelItem(moving);
    int to = topLevelItemCount(); // below the last row
    if (QTreeWidgetItem *over = itemAt(position)) {
        to = indexOfTopLevelItem(over);
        // The pointer's side of the row's middle decides whether the moving row goes before or
        // after it.
        if (position.y() > visualItemRect(over).center().y())
            ++to;
    }
    // `to` counts the moving row where it still stands.
    if (to > from)
        --to;
    moveRow(from, to);
}

QuickVersionDialog::QuickVersionDialog(SettingsStore &store, Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_store(store), m_prompter(prompter)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("版本快速选择（双击选择需切换的版本）"));
    setFixedSize(600, 433);

    auto *column = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("版本添加 （可自由拖动调整位置）"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QStringLiteral("添加版本目录："), group));

    const DirectoryBox box = createDirectoryBox(group);
    m_dirEdit = box.edit;
    m_dirEdit->setObjectName(QStringLiteral("QuickMirDirEdit"));
    m_dirEdit->setToolTip(QStringLiteral("小提示：点击文本框使用按键 ↓ 键或F4可以快速打开"));
    m_dirEdit->setStatusTip(QStringLiteral("点击文本框使用按键 ↓ 键或F4可以快速打开"));
    box.browse->setObjectName(QStringLiteral("QuickMirDirBrowse"));
    connect(box.browse, &QAction::triggered, this, &QuickVersionDialog::browse);
    row->addWidget(m_dirEdit, 1);

    m_addButton = new QPushButton(QStringLiteral("添加"), group);
    m_addButton->setObjectName(QStringLiteral("Button1"));
    connect(m_addButton, &QPushButton::clicked, this, &QuickVersionDialog::addVersion);
    row->addWidget(m_addButton);
    column->addWidget(group);

    m_grid = new QuickVersionGrid(this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(m_grid, 1);
    connect(m_grid, &QuickVersionGrid::rowMoved, this, &QuickVersionDialog::saveRows);
    // The row is passed on by index, so chooseRow() can do the range check for other callers as
    // well.
    connect(m_grid, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { chooseRow(m_grid->indexOfTopLevelItem(item)); });

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    auto entry = [this](const char *name, const QString &text, void (QuickVersionDialog::*slot)()) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(false); // until the menu first opens on a grid with rows
        connect(action, &QAction::triggered, this, slot);
    };
    entry("XX1", QStringLiteral("全选"), &QuickVersionDialog::tickAll);
    entry("XX22", QStringLiteral("反选"), &QuickVersionDialog::invertTicks);
    entry("XX3", QStringLiteral("取消"), &QuickVersionDialog::untickAll);
    m_menu->addSeparator();
    entry("XX5", QStringLiteral("删除"), &QuickVersionDialog::deleteTicked);
    connect(m_menu, &QMenu::aboutToShow, this, &QuickVersionDialog::onMenuAboutToShow);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_grid->viewport()->mapToGlobal(at)); });
}

// Reads the list back from the grid in display order, which is how a dragged order reaches the
// store. Ticks are not part of an entry.
QList<QuickVersion> QuickVersionDialog::entries() const
{
    QList<QuickVersion> list;
    for (int row = 0; row < m_grid->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = m_grid->topLevelItem(row);
        list.append({item->text(DirColumn), item->text(NameColumn)});
    }
    return list;
}

// The rows come out in ascending order; deleteTicked() depends on that.
QList<int> QuickVersionDialog::tickedRows() const
{
    QList<int> rows;
    for (int row = 0; row < m_grid->topLevelItemCount(); ++row) {
        if (m_grid->topLevelItem(row)->checkState(CheckColumn) == Qt::Checked)
            rows << row;
    }
    return rows;
}

void QuickVersionDialog::showEvent(QShowEvent *event)
{
    // Loading comes before the base class handles the event, so the rows are in place for the
    // showing.
    loadRows();
    QDialog::showEvent(event);
}

void QuickVersionDialog::loadRows()
{
    // The stored list is what counts: another editor or vellora-cli may have changed it since the
    // last showing, and the grid follows every change of its own at once.
    m_grid->clear();
    for (const QuickVersion &entry : readQuickVersions(m_store))
        addRow(entry);
}

void QuickVersionDialog::saveRows()
{
    try {
        // The whole list is written, not just the changed row, so new order, additions and
        // deletions share this one path.
        writeQuickVersions(m_store, entries());
    } catch (const Error &e) {
        // Not stored: the grid goes back to the list as stored, so it never shows what is not kept.
        m_prompter.inform(e.text(), QStringLiteral("保存失败"), PromptIcon::Warning);
        // loadRows() fills the grid without emitting rowMoved, so restoring it does not start
        // another save.
        loadRows();
    }
}

void QuickVersionDialog::addRow(const QuickVersion &entry)
{
    auto *item = new QTreeWidgetItem(m_grid);
    // Drop is left out of the flags, so a row is no target for nesting. entries() reads top-level
    // rows only and would miss a nested one.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                   Qt::ItemIsDragEnabled);
    // Qt draws a check box only once a check state is set, so the user can tick the row from here
    // on.
    item->setCheckState(CheckColumn, Qt::Unchecked);
    item->setText(DirColumn, entry.dir);
    item->setText(NameColumn, entry.name);
}

// Adds the directory typed in the box. quickVersionToAdd() gets the present entries too and
// refuses by throwing, in which case the grid and the store stay as they were.
void QuickVersionDialog::addVersion()
{
    QuickVersion entry;
    try {
        entry = quickVersionToAdd(entries(), m_dirEdit->text());
    } catch (const Error &e) {
        m_prompter.inform(e.text(), QStringLiteral("提示"), PromptIcon::Information);
        return;
    }
    // The row goes in first because saveRows() reads the list from the grid. If saving fails, the
    // reload removes it again.
    addRow(entry);
    saveRows();
}

void QuickVersionDialog::tickAll()
{
    for (int row = 0; row < m_grid->topLevelItemCount(); ++row)
        m_grid->topLevelItem(row)->setCheckState(CheckColumn, Qt::Checked);
}

void QuickVersionDialog::untickAll()
{
    for (int row = 0; row < m_grid->topLevelItemCount(); ++row)
        m_grid->topLevelItem(row)->setCheckState(CheckColumn, Qt::Unchecked);
}

void QuickVersionDialog::invertTicks()
{
    for (int row = 0; row < m_grid->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_grid->topLevelItem(row);
        item->setCheckState(CheckColumn,
                            item->checkState(CheckColumn) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void QuickVersionDialog::deleteTicked()
{
    const QList<int> rows = tickedRows();
    if (rows.isEmpty())
        return;
    // Deletes from the bottom up, so the remaining indexes stay valid. With rows 1 and 3 ticked,
    // removing 1 first would turn row 3 into row 2. A taken item belongs to the caller, hence the
    // delete.
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        delete m_grid->takeTopLevelItem(rows[i]);
    // One write for the whole deletion: the list is never stored half deleted.
    saveRows();
}

void QuickVersionDialog::chooseRow(int row)
{
    // An index of -1, which the grid gives for an item it does not hold at top level, is dropped
    // here.
    if (row < 0 || row >= m_grid->topLevelItemCount())
        return;
    emit versionChosen(m_grid->topLevelItem(row)->text(DirColumn));
}

void QuickVersionDialog::browse()
{
    const QString chosen =
        chooseFolder(this, QStringLiteral("请选择版本目录 (如 D:\\Mirserver)"), driveRootOf(m_versionDir));
    // A cancelled choice is empty and keeps the typed text. A chosen folder just fills the box; it
    // joins the list when the add button is pressed.
    if (!chosen.isEmpty())
        m_dirEdit->setText(QDir::toNativeSeparators(chosen));
}

void QuickVersionDialog::onMenuAboutToShow()
{
    // On an empty grid the entries keep their state. Once enabled they stay so, even after the
    // last row is deleted; with no rows the tick loops do nothing and deleteTicked() returns
    // early.
    if (m_grid->topLevelItemCount() == 0)
        return;
    for (QAction *action : m_menu->actions())
        action->setEnabled(true);
}

} // namespace vellora
