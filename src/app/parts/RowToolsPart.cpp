// The window's row tools: the three grids' context menus with the per-table row buffers (copying,
// cutting, pasting, appending, deleting and adding blank rows), the column locks and the lock dialog,
// the one-column fill, and item renumbering behind "物品排序".
#include "parts/RowToolsPart.h"

#include "BackgroundRun.h"
#include "backup/Backup.h"
#include "ColumnFillDialog.h"
#include "ColumnLockDialog.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "journal/ChangeJournal.h"
#include "parts/BackupsPart.h"
#include "parts/FindingPart.h"
#include "parts/WindowContext.h"
#include "RecordNavigator.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"
#include "table/BulkChange.h"
#include "table/ColumnFill.h"
#include "table/ItemRenumbering.h"
#include "table/RowPaste.h"
#include "table/RowText.h"
#include "text/NumberText.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>

namespace vellora {

namespace {

// The letter of a table's entries: A items, B monsters, C skills.
QString entryName(int table, const char *suffix)
{
    return QString(QChar(u'A' + table)) + QLatin1String(suffix);
}

// The search modes whose text the append sets aside ("模糊" and "字段"); "自定义" keeps its filter.
bool searchTextSetAside(int mode)
{
    return mode == 0 || mode == 1;
}

// The context menu entries of each table, by the names the menus give them.
const char *const kUnlockEntries[3] = {"A8", "B8", "C8"};     // "解 除 锁 定"
const char *const kLockEntries[3] = {"A9", "B9", "C9"};       // "锁定列数据"
const char *const kFillEntries[3] = {"A101", "B101", "C101"}; // "单列数据"

const QString kLockFlagNames[3] = {QStringLiteral("物品表左侧锁定"), QStringLiteral("怪物表左侧锁定"),
                                   QStringLiteral("技能表左侧锁定")};
const QString kLockCountNames[3] = {QStringLiteral("物品左侧锁定数量"), QStringLiteral("怪物左侧锁定数量"),
                                    QStringLiteral("技能左侧锁定数量")};

const QString kSortCaption = QStringLiteral("物品排序");
const QString kSortingCaption = QStringLiteral("正在排序请稍后");
const QString kLockFailedMessage = QStringLiteral("锁定字段失败，请减少锁定数");

// The check picture a locked table's "锁定列数据" carries.
QIcon checkPicture()
{
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 128, 0), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        return QIcon(pixmap);
    }();
    return icon;
}

} // namespace

RowToolsPart::RowToolsPart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window) {}

QPushButton *RowToolsPart::buildSortButton()
{
    m_sortButton = new QPushButton(QStringLiteral("物品排序"));
    m_sortButton->setObjectName(QStringLiteral("Button1"));
    return m_sortButton;
}

bool RowToolsPart::sortIdle() const
{
    // The button is disabled for as long as a renumbering runs.
    return m_sortButton->isEnabled();
}

// ---- the row menus

QAction *RowToolsPart::rowAction(int table, const char *suffix) const
{
    return m_rowMenus[table] ? m_rowMenus[table]->findChild<QAction *>(entryName(table, suffix)) : nullptr;
}

void RowToolsPart::buildRowMenus(QMenu *monsterMenu)
{
    for (int table = 0; table < 3; ++table) {
        QMenu *menu = table == MonstersTable ? monsterMenu : new QMenu(m_window.windowWidget());
        if (table != MonstersTable)
            menu->setObjectName(QStringLiteral("PopupMenu%1").arg(table + 1));
        m_rowMenus[table] = menu;
        // The monster menu already holds its batch submenu with "相同爆率": the entries go before it.
        QAction *before = table == MonstersTable ? menu->actions().value(0) : nullptr;
        auto add = [&](const char *suffix, const QString &text) {
            auto *action = new QAction(text, menu);
            action->setObjectName(entryName(table, suffix));
            action->setEnabled(false);
            menu->insertAction(before, action);
            return action;
        };
        auto separator = [&] { menu->insertSeparator(before); };

        auto *clipboard = new QMenu(QStringLiteral("剪切板操作"), menu);
        clipboard->setObjectName(entryName(table, "0Menu"));
        clipboard->menuAction()->setObjectName(entryName(table, "0"));
        clipboard->menuAction()->setEnabled(false);
        menu->insertMenu(before, clipboard);
        QAction *copyCells =
            clipboard->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QStringLiteral("复制(&C)"));
        copyCells->setObjectName(entryName(table, "01"));
        copyCells->setShortcut(QKeySequence::Copy);
        QAction *pasteCells =
            clipboard->addAction(QIcon::fromTheme(QStringLiteral("edit-paste")), QStringLiteral("粘贴(&V)"));
        pasteCells->setObjectName(entryName(table, "02"));
        pasteCells->setShortcut(QKeySequence::Paste);
        // The shortcuts are the grid's own keys; here they are only shown.
        copyCells->setShortcutContext(Qt::WidgetShortcut);
        pasteCells->setShortcutContext(Qt::WidgetShortcut);
        separator();
        QAction *copy = add("1", QStringLiteral("复制选中行"));
        QAction *cut = add("2", QStringLiteral("剪切选中行"));
        QAction *paste = add("3", QStringLiteral("粘贴行数据"));
        QAction *append = add("4", QStringLiteral("追加行数据"));
        separator();
        QAction *remove = add("5", QStringLiteral("删除选中行"));
        separator();
        QAction *insertBlank = add("6", QStringLiteral("插入空白行"));
        QAction *appendBlank = add("7", QStringLiteral("追加空白行"));
        separator();
        add("8", QStringLiteral("解 除 锁 定"));
        add("9", QStringLiteral("锁定列数据"));
        separator();

        // "批 量 修 改": the monsters' exists already (with "相同爆率" last); the others are made here.
        QMenu *batch = nullptr;
        if (table == MonstersTable) {
            batch = before->menu();
            batch->setObjectName(entryName(table, "10Menu"));
        } else {
            batch = new QMenu(QStringLiteral("批 量 修 改"), menu);
            batch->setObjectName(entryName(table, "10Menu"));
            batch->menuAction()->setObjectName(entryName(table, "10"));
            menu->addMenu(batch);
        }
        QAction *batchFirst = batch->actions().value(0);
        auto *single = new QAction(QStringLiteral("单列数据"), batch);
        single->setObjectName(entryName(table, "101"));
        batch->insertAction(batchFirst, single);
        auto *several = new QAction(QStringLiteral("多列修改"), batch);
        several->setObjectName(entryName(table, "102"));
        several->setEnabled(false); // no handler: several columns at once is not offered
        batch->insertAction(batchFirst, several);

        DataGrid *grid = m_window.grid(table);
        connect(copyCells, &QAction::triggered, grid, [grid] { grid->copyCells(); });
        connect(pasteCells, &QAction::triggered, grid, [grid] { grid->pasteCells(); });
        connect(copy, &QAction::triggered, this,
                [this, table] { m_window.guarded([&] { copyRow(table); }, ErrorOrigin::Write); });
        connect(cut, &QAction::triggered, this,
                [this, table] { m_window.guarded([&] { cutRow(table); }, ErrorOrigin::Write); });
        connect(paste, &QAction::triggered, this,
                [this, table] { m_window.guarded([&] { pasteRow(table); }, ErrorOrigin::Write); });
        connect(append, &QAction::triggered, this,
                [this, table] { m_window.guarded([&] { appendRow(table); }, ErrorOrigin::Write); });
        connect(remove, &QAction::triggered, this,
                [this, table] { m_window.guarded([&] { deleteRows(table); }, ErrorOrigin::Write); });
        connect(insertBlank, &QAction::triggered, this,
                [this, table] { m_window.guarded([&] { addBlankRow(table, false); }, ErrorOrigin::Write); });
        connect(appendBlank, &QAction::triggered, this,
                [this, table] { m_window.guarded([&] { addBlankRow(table, true); }, ErrorOrigin::Write); });
        connect(menu, &QMenu::aboutToShow, this, [this, table] { onRowMenuPopup(table); });
        connect(grid, &QWidget::customContextMenuRequested, this, [this, table, grid](const QPoint &at) {
            m_rowMenus[table]->popup(grid->viewport()->mapToGlobal(at));
        });
    }
    // The menus belong to an open database: attached when one opens, detached when it closes.
    attachRowMenus(false);
    connect(&m_window.database(), &Database::opened, this, [this] { attachRowMenus(true); });
    connect(&m_window.database(), &Database::closed, this, [this] { attachRowMenus(false); });
}

void RowToolsPart::attachRowMenus(bool open)
{
    for (int table = 0; table < 3; ++table)
        m_window.grid(table)->setContextMenuPolicy(open ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void RowToolsPart::onRowMenuPopup(int table)
{
    // Entries enabled once stay enabled for the run; the handlers check the table themselves.
    const DatasetModel *model = m_window.grid(table)->datasetModel();
    if (!model || model->rowCount() < 1)
        return;
    for (const char *suffix : {"0", "1", "2", "5", "6", "7", "9"}) {
        if (QAction *action = rowAction(table, suffix))
            action->setEnabled(true);
    }
}

void RowToolsPart::setPasteEntries(int table)
{
    const bool filled = !m_rowBuffers[table].isEmpty();
    rowAction(table, "3")->setEnabled(filled);
    rowAction(table, "4")->setEnabled(filled);
}

QString RowToolsPart::currentRowText(int table) const
{
    const Dataset &dataset = m_window.database().table(table);
    if (!dataset.isOpen() || dataset.currentRow() < 0 || m_window.grid(table)->selectedRowCount() > 1)
        return QString();
    return rowText(dataset, dataset.currentRow());
}

void RowToolsPart::copyRow(int table)
{
    Dataset &dataset = m_window.database().table(table);
    if (!dataset.isOpen() || dataset.isEmpty())
        return;
    // What is typed into the row belongs to the copy.
    if (!m_window.commitOpenEditors())
        return;
    m_rowBuffers[table] = currentRowText(table);
    setPasteEntries(table);
}

void RowToolsPart::cutRow(int table)
{
    Dataset &dataset = m_window.database().table(table);
    if (!dataset.isOpen() || dataset.isEmpty())
        return;
    if (!m_window.commitOpenEditors())
        return;
    m_rowBuffers[table] = currentRowText(table);
    setPasteEntries(table);
    if (m_rowBuffers[table].isEmpty())
        return;
    dataset.deleteCurrent();
    m_window.applyPendingOf(table, LockWait::Brief);
}

bool RowToolsPart::pasteRowsText(int table, const QString &text, bool append)
{
    Dataset &dataset = m_window.database().table(table);
    if (!dataset.isOpen() || text.trimmed().isEmpty())
        return false;
    if (!m_window.commitOpenEditors())
        return false;
    const PasteTarget target{m_window.database().connectionMode(), table == ItemsTable};
    const PastePlace place = append ? PastePlace::Append : PastePlace::BeforeCurrent;
    // Players' items refer to item numbers: renumbering existing items is said first, default No.
    const int renumbered = pasteRenumberCount(dataset, int(parseRowTexts(text).size()), place, target);
    if (renumbered > 0 &&
        m_window.prompter().ask(
            QStringLiteral("粘贴后物品将重新编号，%1 个现有物品的编号（Idx）会改变。\r\n"
                           "玩家身上的物品按编号对应，编号改变后会变成别的物品。\r\n是否继续粘贴?")
                .arg(renumbered),
            QStringLiteral("提示"), PromptIcon::Warning, PromptButtons::YesNo,
            PromptAnswer::No) != PromptAnswer::Yes)
        return false;
    if (pasteRenumbersItems(target, place) && !sortBackupFirst())
        return false;
    const QString summary = QStringLiteral("粘贴 %1 行").arg(text.split(u'\n', Qt::SkipEmptyParts).size());
    return writeNewRows(dataset, QStringLiteral("粘贴"), summary,
                        QStringLiteral("粘贴的数据未能保存，是否撤销粘贴的行?"),
                        [&] { pasteRows(dataset, text, place, target); });
}

bool RowToolsPart::sortBackupFirst()
{
    if (!m_window.settings().backupBeforeSort)
        return true;
    // The renumbering changes the items' numbers: a backup comes first.
    QString failure;
    try {
        const BackupResult result = makeBackup(BackupKind::Sort, m_window.backups().backupSource());
        if (!result.ok())
            failure = result.failures().join(QStringLiteral("\r\n"));
    } catch (const Error &e) {
        failure = e.text();
    }
    return failure.isEmpty() ||
           m_window.prompter().ask(QStringLiteral("以下文件备份失败：\r\n%1\r\n是否继续?").arg(failure),
                                   QStringLiteral("提示"), PromptIcon::Warning, PromptButtons::YesNo,
                                   PromptAnswer::No) == PromptAnswer::Yes;
}

bool RowToolsPart::writeNewRows(Dataset &dataset, const QString &title, const QString &summary,
                                const QString &takeBackQuestion, const std::function<void()> &add)
{
    const int startRow = dataset.currentRow();
    // The rows are in the grid but could not be written: they stay pending only if the user wants to try
    // again later; otherwise they are taken back and the table is as it was.
    // Rows cancelled before their write are taken back without a question.
    const auto writeFailed = [this, &dataset, startRow, takeBackQuestion](const QString &message,
                                                                          bool cancelled = false) {
        if (!cancelled) {
            m_window.showWriteError(message);
            const PromptAnswer answer = m_window.prompter().ask(
                message + QStringLiteral("\r\n") + takeBackQuestion, QStringLiteral("提示"),
                PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::Yes);
            if (answer != PromptAnswer::Yes)
                return;
        }
        try {
            dataset.cancelUpdates();
        } catch (const Error &again) {
            // The table cannot even be read again (still locked): the rows stay pending, and the user
            // learns why; the next save or refresh tries again.
            m_window.showWriteError(again.text());
            m_window.prompter().inform(again.text(), QStringLiteral("提示"), PromptIcon::Warning);
            return;
        }
        if (startRow >= 0)
            dataset.setCurrentRow(qMin(startRow, dataset.recordCount() - 1));
    };
    try {
        // Edits waiting before are written first, so that new rows that fail take back only themselves.
        beginBulkChange(dataset);
        writeChange(
            m_window.windowWidget(), dataset, title, summary,
            [&] {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
                add();
            },
            [this, writeFailed](const RunOutcome &outcome) {
                if (!outcome.ok())
                    m_window.guarded([&] { writeFailed(runFailureText(outcome), outcome.cancelled); });
            });
        return true;
    } catch (const Error &e) {
        if (dataset.hasPendingChanges()) {
            writeFailed(e.text());
            return false;
        }
        // A line that does not fit: nothing was added.
        m_window.prompter().inform(e.text(), QStringLiteral("提示"), PromptIcon::Warning);
        return false;
    }
}

void RowToolsPart::pasteRow(int table)
{
    const QString text = m_rowBuffers[table].trimmed();
    if (text.isEmpty())
        return;
    pasteRowsText(table, text, false);
}

void RowToolsPart::appendRow(int table)
{
    const QString text = m_rowBuffers[table].trimmed();
    Dataset &dataset = m_window.database().table(table);
    if (text.isEmpty() || !dataset.isOpen())
        return;
    if (!m_window.commitOpenEditors())
        return;
    const int keptRecNo = dataset.recNo();
    const bool hadRow = dataset.currentRow() >= 0;
    const qint64 keptKey = hadRow ? dataset.rowKey(dataset.currentRow()) : 0;
    // The new rows go to the end of the whole table: the categories and the search are set aside while
    // they are added, and put back afterwards, whatever happened.
    const int searchMode = m_window.finding().searchMode(table);
    const bool setAside =
        searchTextSetAside(searchMode) && !m_window.finding().searchBoxText(table).isEmpty();
    const bool items = table == ItemsTable;
    const int ticked = items ? m_window.finding().setCheckBox() : 0;
    QString keptSearch;
    if (setAside)
        keptSearch = m_window.finding().setSearchBoxText(table, QString());
    if (ticked > 0)
        m_window.finding().showAllCategories();
    const auto restore = qScopeGuard([&] {
        if (items) {
            m_window.finding().unSetCheckBox();
            m_window.finding().fieldSearch();
        }
        if (setAside)
            m_window.finding().setSearchBoxText(table, keptSearch);
        const int row = hadRow ? dataset.rowOfKey(keptKey) : -1;
        if (row >= 0)
            dataset.setCurrentRow(row);
        else if (keptRecNo > 0)
            dataset.setRecNo(qMin(keptRecNo, dataset.recordCount()));
    });
    pasteRowsText(table, text, true);
}

void RowToolsPart::deleteRows(int table)
{
    // The navigator asks, deletes the selected rows (or the current one) and writes the deletion.
    m_window.navigator(table)->clickButton(RecordNavigator::Delete);
}

void RowToolsPart::addBlankRow(int table, bool append)
{
    Dataset &dataset = m_window.database().table(table);
    if (!dataset.isOpen() || !m_window.commitOpenEditors())
        return;
    const PasteTarget target{m_window.database().connectionMode(), table == ItemsTable};
    if (!append && dataset.currentRow() >= 0 && pasteRenumbersItems(target, PastePlace::BeforeCurrent)) {
        // In the Paradox item table an item's number is its place: a row put before others renumbers the
        // items after it. Players' items refer to item numbers, so that is said first, as for a paste; No
        // adds the row at the end with the next number and changes no existing one.
        const int renumbered = pasteRenumberCount(dataset, 1, PastePlace::BeforeCurrent, target);
        if (renumbered == 0 ||
            m_window.prompter().ask(
                QStringLiteral(
                    "在此插入空白行后物品将重新编号，%1 个现有物品的编号（Idx）会改变。\r\n"
                    "玩家身上的物品按编号对应，编号改变后会变成别的物品。\r\n"
                    "选“是”在此插入并重新编号；选“否”把空白行追加到末尾（编号 %2），现有编号不变。")
                    .arg(renumbered)
                    .arg(nextItemNumber(dataset)),
                QStringLiteral("提示"), PromptIcon::Warning, PromptButtons::YesNo,
                PromptAnswer::No) == PromptAnswer::Yes) {
            if (renumbered > 0 && !sortBackupFirst())
                return;
            if (writeNewRows(dataset, QStringLiteral("插入空白行"), QStringLiteral("插入空白行"),
                             QStringLiteral("插入的空白行未能保存，是否撤销插入的行?"),
                             [&] { insertBlankItem(dataset, target); }))
                m_window.grid(table)->setFocus();
            return;
        }
        append = true;
    }
    // The new item's number follows the whole table, not the rows a search or the categories show, and
    // is never one the table holds.
    const qint64 number = table == ItemsTable ? nextItemNumber(dataset) : 0;
    if (append) {
        dataset.last();
        dataset.append();
    } else {
        dataset.insert();
    }
    if (table == ItemsTable) {
        const int field = newItemNumberField(dataset);
        if (field >= 0)
            dataset.setText(field, QString::number(number));
    }
    m_window.grid(table)->setFocus();
}

// ---- column locks, the fill and renumbering

void RowToolsPart::setUp()
{
    // The grids' context menus are made by the row tools; their entries are found by name, and each is
    // connected once however often this runs.
    for (int table = 0; table < 3; ++table) {
        const std::pair<const char *, std::function<void()>> entries[3] = {
            {kLockEntries[table], [this, table] { m_window.guarded([&] { lockColumns(table); }); }},
            {kUnlockEntries[table], [this, table] { m_window.guarded([&] { unlockColumns(table); }); }},
            {kFillEntries[table],
             [this, table] { m_window.guarded([&] { fillSelectedColumn(table); }, ErrorOrigin::Write); }},
        };
        for (const auto &[name, handler] : entries) {
            QAction *action = m_window.windowWidget()->findChild<QAction *>(QString::fromLatin1(name));
            if (!action || action->property("velloraLockFill").toBool())
                continue;
            action->setProperty("velloraLockFill", true);
            connect(action, &QAction::triggered, this, handler);
        }
    }
    if (QAction *settings = m_window.windowWidget()->findChild<QAction *>(QStringLiteral("N19"));
        settings && !settings->property("velloraLockFill").toBool()) {
        settings->setProperty("velloraLockFill", true);
        connect(settings, &QAction::triggered, this,
                [this] { m_window.guarded([this] { showColumnLockDialog(); }); });
    }
    if (!m_sortButton->property("velloraLockFill").toBool()) {
        m_sortButton->setProperty("velloraLockFill", true);
        m_sortButton->setToolTip(
            QStringLiteral("排序说明：\nAccess排序时如有大量重复数据时\n重复数量越多可能排序速度会变慢\n"
                           "之后再次排序将大大提升排序速度\n理论排序速度：20000行数据大约在1.2秒左右！"));
        connect(m_sortButton, &QPushButton::clicked, this,
                [this] { m_window.guarded([this] { sortItemsClicked(); }); });
    }
    syncColumnLockEntries();
}

void RowToolsPart::syncColumnLockEntries()
{
    for (int table = 0; table < 3; ++table)
        setLockEntries(table, m_window.settings().leftLocked[table]);
}

void RowToolsPart::setLockEntries(int table, bool locked)
{
    // "锁定列数据" itself is enabled by the menu's pop-up rule (and by unlocking).
    if (QAction *lock =
            m_window.windowWidget()->findChild<QAction *>(QString::fromLatin1(kLockEntries[table])))
        lock->setIcon(locked ? checkPicture() : QIcon());
    if (QAction *unlock =
            m_window.windowWidget()->findChild<QAction *>(QString::fromLatin1(kUnlockEntries[table])))
        unlock->setEnabled(locked);
}

void RowToolsPart::setLockFlag(int table, bool locked)
{
    m_window.editableSettings().leftLocked[table] = locked;
    m_window.settingsStore().writeBool(keys::mainKey, kLockFlagNames[table], locked);
}

void RowToolsPart::setLockCount(int table, int count)
{
    m_window.editableSettings().leftLockCount[table] = count;
    m_window.settingsStore().writeInteger(keys::mainKey, kLockCountNames[table], count);
}

bool RowToolsPart::freezeColumns(int table, int count)
{
    DataGrid *grid = m_window.grid(table);
    const int columns = grid->model() ? grid->model()->columnCount() : 0;
    // At least one column has to stay free to scroll, and the locked ones have to leave it room.
    int width = 0;
    for (int column = 0; column < qMin(count, columns); ++column) {
        if (!grid->isColumnHidden(column))
            width += grid->columnWidth(column);
    }
    if (count >= columns || (grid->isVisible() && width >= grid->viewport()->width())) {
        grid->setFrozenColumnCount(0);
        return false;
    }
    grid->setFrozenColumnCount(count);
    return true;
}

void RowToolsPart::lockColumns(int table)
{
    if (m_window.state().suppressEvents || m_window.settings().leftLocked[table])
        return;
    DataGrid *grid = m_window.grid(table);
    if (!grid->model() || grid->model()->columnCount() == 0)
        return;
    // Every column up to and including the one the cursor is in stays in place.
    const QModelIndex current = grid->currentIndex();
    const int count = (current.isValid() ? current.column() : 0) + 1;
    if (!freezeColumns(table, count)) {
        setLockEntries(table, false);
        m_window.prompter().inform(kLockFailedMessage, QStringLiteral("提示"), PromptIcon::Warning);
        return;
    }
    setLockEntries(table, true);
    setLockCount(table, count);
    setLockFlag(table, true);
}

void RowToolsPart::unlockColumns(int table)
{
    if (m_window.state().suppressEvents)
        return;
    setLockEntries(table, false);
    if (QAction *lock =
            m_window.windowWidget()->findChild<QAction *>(QString::fromLatin1(kLockEntries[table])))
        lock->setEnabled(true);
    setLockFlag(table, false); // the count stays for the next lock
    m_window.grid(table)->setFrozenColumnCount(0);
}

void RowToolsPart::showColumnLockDialog()
{
    ColumnLockDialog dialog(m_window.windowWidget());
    ++m_window.state().suppressEvents;
    for (int table = 0; table < 3; ++table) {
        dialog.setRow(table, m_window.database().table(table).fieldCount() - 1,
                      m_window.settings().leftLockCount[table], m_window.settings().leftLocked[table]);
    }
    --m_window.state().suppressEvents;
    connect(&dialog, &ColumnLockDialog::countChanged, this, [this](int table, int count) {
        if (!m_window.state().suppressEvents)
            setLockCount(table, count); // the grid follows when the lock is switched on next
    });
    connect(&dialog, &ColumnLockDialog::lockSwitched, this, [this, &dialog](int table, bool on) {
        if (m_window.state().suppressEvents)
            return;
        if (on && !freezeColumns(table, m_window.settings().leftLockCount[table])) {
            m_window.prompter().inform(kLockFailedMessage, QStringLiteral("提示"), PromptIcon::Warning);
            dialog.setRow(table, m_window.database().table(table).fieldCount() - 1,
                          m_window.settings().leftLockCount[table], false);
            on = false;
        }
        if (!on)
            m_window.grid(table)->setFrozenColumnCount(0);
        setLockFlag(table, on);
        setLockEntries(table, on);
    });
    dialog.exec();
}

void RowToolsPart::fillSelectedColumn(int table)
{
    Dataset &dataset = m_window.database().table(table);
    DataGrid *grid = m_window.grid(table);
    if (!dataset.isOpen() || dataset.isEmpty() || !m_window.commitOpenEditors())
        return;
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    const int field = current.column();
    if (field >= dataset.fieldCount() || !fillAcceptsField(dataset.fields()[field])) {
        m_window.prompter().inform(kFillNumbersOnlyMessage, QStringLiteral("提示"), PromptIcon::Warning);
        return;
    }
    QModelIndexList cells = grid->selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        cells << current;
    QList<int> rows;
    for (const QModelIndex &cell : cells) {
        if (cell.column() != field) {
            m_window.prompter().inform(kFillSingleColumnMessage, QStringLiteral("提示"), PromptIcon::Warning);
            return;
        }
        rows << cell.row();
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    ColumnFillDialog dialog(dataset.fields()[field].name, m_window.windowWidget());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto failed = [this, &dataset](const QString &message) {
        // Nothing of the fill stays half-done: the values not written are taken back.
        if (dataset.hasPendingChanges())
            dataset.cancelUpdates();
        m_window.prompter().inform(message, QStringLiteral("提示"), PromptIcon::Warning);
    };
    try {
        // Edits waiting before the fill are written first, so that a fill that fails takes back only itself.
        beginBulkChange(dataset);
        const QString summary =
            QStringLiteral("单列数据 %1：%2 行").arg(dataset.fields()[field].name).arg(rows.size());
        writeChange(
            m_window.windowWidget(), dataset, QStringLiteral("单列数据"), summary,
            [&] { fillColumn(dataset, field, rows, dialog.base(), dialog.step()); },
            [this, failed](const RunOutcome &outcome) {
                if (!outcome.ok())
                    m_window.guarded([&] { failed(runFailureText(outcome)); });
            });
    } catch (const Error &e) {
        failed(e.text());
    }
}

void RowToolsPart::renumberItemRows(std::function<void(bool done)> then)
{
    Dataset &items = m_window.database().table(ItemsTable);
    DataGrid *grid = m_window.grid(ItemsTable);
    if (!items.isOpen() || !m_window.commitOpenEditors())
        return then(false);
    // The categories and the search are put aside, so that every item gets its number, and come back
    // afterwards.
    const int ticked = m_window.finding().setCheckBox();
    const int searchMode = m_window.finding().searchMode(ItemsTable);
    const bool keepSearch = searchMode == 0 || searchMode == 1; // 模糊, 字段
    const QString keptSearch =
        keepSearch ? m_window.finding().setSearchBoxText(ItemsTable, QString()) : QString();
    if (ticked > 0)
        m_window.finding().showAllCategories();

    // What comes after, however the renumbering ends: the window as it was, the failure said.
    const auto finished = [this, grid, keepSearch, keptSearch, then](bool done, const QString &failure) {
        grid->setEnabled(true);
        m_sortButton->setText(kSortCaption);
        m_sortButton->setEnabled(true);
        m_window.state().sortIdle = 1;
        m_window.finding().unSetCheckBox();
        m_window.finding().fieldSearch();
        if (keepSearch)
            m_window.finding().setSearchBoxText(ItemsTable, keptSearch);
        if (!failure.isEmpty())
            m_window.showWriteError(failure);
        then(done);
    };
    // Nothing of the renumbering stays half-done: the numbers not written are taken back.
    const auto takeBack = [&items] {
        if (items.hasPendingChanges())
            items.cancelUpdates();
    };
    try {
        // Edits waiting before the sort are written first, so that a sort that fails takes back only itself.
        beginBulkChange(items);
        if (m_window.settings().backupBeforeSort) {
            QString backupFailure;
            try {
                const BackupResult backup = makeBackup(BackupKind::Sort, m_window.backups().backupSource());
                if (!backup.ok())
                    backupFailure = backup.failures().join(QStringLiteral("\r\n"));
            } catch (const Error &e) {
                backupFailure = e.text();
            }
            // Renumbering without the backup the user counts on is the user's decision.
            if (!backupFailure.isEmpty() &&
                m_window.prompter().ask(
                    QStringLiteral("排序前的备份失败：\r\n%1\r\n是否继续排序？").arg(backupFailure), kSortCaption,
                    PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::No) != PromptAnswer::Yes)
                return finished(false, QString());
        }
        m_window.state().sortIdle = 0;
        m_sortButton->setEnabled(false);
        m_sortButton->setText(kSortingCaption);
        grid->setEnabled(false);
        writeChange(
            m_window.windowWidget(), items, kSortCaption,
            QStringLiteral("物品重新编号：%1 行").arg(items.recordCount()), [&] { renumberItems(items); },
            [this, finished, takeBack](const RunOutcome &outcome) {
                QString failure = runFailureText(outcome);
                if (!outcome.ok()) {
                    try {
                        takeBack();
                    } catch (const Error &e) {
                        failure += QStringLiteral("\r\n") + e.text();
                    }
                }
                finished(outcome.ok(), failure);
            });
    } catch (const Error &e) {
        QString failure = e.text();
        try {
            takeBack();
        } catch (const Error &again) {
            failure += QStringLiteral("\r\n") + again.text();
        }
        finished(false, failure);
    }
}

void RowToolsPart::sortItemsClicked()
{
    if (m_window.state().sortIdle == 0)
        return;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    renumberItemRows([this, clock](bool done) {
        if (!done)
            return;
        const double seconds = double(clock->elapsed()) / 1000.0;
        m_window.prompter().inform(QStringLiteral("排序完成！！耗时：") + numberText(seconds) +
                                       QStringLiteral("秒"),
                                   kSortCaption, PromptIcon::Information);
    });
}

} // namespace vellora
