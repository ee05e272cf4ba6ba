// The main window's row menus: the three grids' context menus, the per-table row buffers, and copying,
// cutting, pasting, appending, deleting and adding blank rows through them.
#include "backup/Backup.h"
#include "common/Error.h"
#include "data/ChangeJournal.h"
#include "common/Prompter.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "MainWindow.h"
#include "RecordNavigator.h"
#include "table/RowPaste.h"
#include "table/RowText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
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

} // namespace

QAction *MainWindow::rowAction(int table, const char *suffix) const
{
    return m_rowMenus[table] ? m_rowMenus[table]->findChild<QAction *>(entryName(table, suffix)) : nullptr;
}

void MainWindow::buildRowMenus()
{
    for (int table = 0; table < 3; ++table) {
        QMenu *menu = table == MonstersTable ? m_monsterMenu : new QMenu(this);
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

        DataGrid *grid = m_pages[table].grid;
        connect(copyCells, &QAction::triggered, grid, [grid] { grid->copyCells(); });
        connect(pasteCells, &QAction::triggered, grid, [grid] { grid->pasteCells(); });
        connect(copy, &QAction::triggered, this,
                [this, table] { guarded([&] { copyRow(table); }, ErrorOrigin::Write); });
        connect(cut, &QAction::triggered, this,
                [this, table] { guarded([&] { cutRow(table); }, ErrorOrigin::Write); });
        connect(paste, &QAction::triggered, this,
                [this, table] { guarded([&] { pasteRow(table); }, ErrorOrigin::Write); });
        connect(append, &QAction::triggered, this,
                [this, table] { guarded([&] { appendRow(table); }, ErrorOrigin::Write); });
        connect(remove, &QAction::triggered, this,
                [this, table] { guarded([&] { deleteRows(table); }, ErrorOrigin::Write); });
        connect(insertBlank, &QAction::triggered, this,
                [this, table] { guarded([&] { addBlankRow(table, false); }, ErrorOrigin::Write); });
        connect(appendBlank, &QAction::triggered, this,
                [this, table] { guarded([&] { addBlankRow(table, true); }, ErrorOrigin::Write); });
        connect(menu, &QMenu::aboutToShow, this, [this, table] { onRowMenuPopup(table); });
        connect(grid, &QWidget::customContextMenuRequested, this, [this, table, grid](const QPoint &at) {
            m_rowMenus[table]->popup(grid->viewport()->mapToGlobal(at));
        });
    }
    // The menus belong to an open database: attached when one opens, detached when it closes.
    attachRowMenus(false);
    connect(&m_database, &Database::opened, this, [this] { attachRowMenus(true); });
    connect(&m_database, &Database::closed, this, [this] { attachRowMenus(false); });
}

void MainWindow::attachRowMenus(bool open)
{
    for (int table = 0; table < 3; ++table)
        m_pages[table].grid->setContextMenuPolicy(open ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void MainWindow::onRowMenuPopup(int table)
{
    // Entries enabled once stay enabled for the run; the handlers check the table themselves.
    const DatasetModel *model = m_pages[table].grid->datasetModel();
    if (!model || model->rowCount() < 1)
        return;
    for (const char *suffix : {"0", "1", "2", "5", "6", "7", "9"}) {
        if (QAction *action = rowAction(table, suffix))
            action->setEnabled(true);
    }
}

void MainWindow::setPasteEntries(int table)
{
    const bool filled = !m_rowBuffers[table].isEmpty();
    rowAction(table, "3")->setEnabled(filled);
    rowAction(table, "4")->setEnabled(filled);
}

QString MainWindow::currentRowText(int table) const
{
    const Dataset &dataset = m_database.table(table);
    if (!dataset.isOpen() || dataset.currentRow() < 0 || m_pages[table].grid->selectedRowCount() > 1)
        return QString();
    return rowText(dataset, dataset.currentRow());
}

void MainWindow::copyRow(int table)
{
    Dataset &dataset = m_database.table(table);
    if (!dataset.isOpen() || dataset.isEmpty())
        return;
    // What is typed into the row belongs to the copy.
    if (!commitOpenEditors())
        return;
    m_rowBuffers[table] = currentRowText(table);
    setPasteEntries(table);
}

void MainWindow::cutRow(int table)
{
    Dataset &dataset = m_database.table(table);
    if (!dataset.isOpen() || dataset.isEmpty())
        return;
    if (!commitOpenEditors())
        return;
    m_rowBuffers[table] = currentRowText(table);
    setPasteEntries(table);
    if (m_rowBuffers[table].isEmpty())
        return;
    dataset.deleteCurrent();
    applyPendingOf(table);
}

bool MainWindow::pasteRowsText(int table, const QString &text, bool append)
{
    Dataset &dataset = m_database.table(table);
    if (!dataset.isOpen() || text.trimmed().isEmpty())
        return false;
    if (!commitOpenEditors())
        return false;
    const PasteTarget target{m_database.connectionMode(), table == ItemsTable};
    const PastePlace place = append ? PastePlace::Append : PastePlace::BeforeCurrent;
    // Players' items refer to item numbers: renumbering existing items is said first, default No.
    const int renumbered = pasteRenumberCount(dataset, int(parseRowTexts(text).size()), place, target);
    if (renumbered > 0 &&
        m_prompter.ask(QStringLiteral("粘贴后物品将重新编号，%1 个现有物品的编号（Idx）会改变。\r\n"
                                      "玩家身上的物品按编号对应，编号改变后会变成别的物品。\r\n是否继续粘贴?")
                           .arg(renumbered),
                       QStringLiteral("提示"), PromptIcon::Warning, PromptButtons::YesNo,
                       PromptAnswer::No) != PromptAnswer::Yes)
        return false;
    if (pasteRenumbersItems(target) && m_settings.backupBeforeSort) {
        // The renumbering after the paste changes every item's number: a backup comes first.
        QString failure;
        try {
            const BackupResult result = makeBackup(BackupKind::Sort, backupSource());
            if (!result.ok())
                failure = result.failures().join(QStringLiteral("\r\n"));
        } catch (const Error &e) {
            failure = e.text();
        }
        if (!failure.isEmpty() &&
            m_prompter.ask(QStringLiteral("以下文件备份失败：\r\n%1\r\n是否继续?").arg(failure),
                           QStringLiteral("提示"), PromptIcon::Warning, PromptButtons::YesNo,
                           PromptAnswer::No) != PromptAnswer::Yes)
            return false;
    }
    const int startRow = dataset.currentRow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        const JournalNote note(QStringLiteral("粘贴 %1 行").arg(text.split(u'\n', Qt::SkipEmptyParts).size()));
        pasteRows(dataset, text, place, target);
        return true;
    } catch (const Error &e) {
        QApplication::restoreOverrideCursor();
        if (!dataset.hasPendingChanges()) {
            // A line that does not fit: nothing was added.
            m_prompter.inform(e.text(), QStringLiteral("提示"), PromptIcon::Warning);
            return false;
        }
        // The rows are in the grid but could not be written: they stay pending only if the user wants
        // to try again later; otherwise they are taken back and the table is as it was.
        showWriteError(e.text());
        const PromptAnswer answer = m_prompter.ask(
            QStringLiteral("%1\r\n粘贴的数据未能保存，是否撤销粘贴的行?").arg(e.text()),
            QStringLiteral("提示"), PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::Yes);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (answer == PromptAnswer::Yes) {
            try {
                dataset.cancelUpdates();
            } catch (const Error &again) {
                // The table cannot even be read again (still locked): the rows stay pending, and the
                // user learns why; the next save or refresh tries again.
                showWriteError(again.text());
                m_prompter.inform(again.text(), QStringLiteral("提示"), PromptIcon::Warning);
                return false;
            }
            if (startRow >= 0)
                dataset.setCurrentRow(qMin(startRow, dataset.recordCount() - 1));
        }
        return false;
    }
}

void MainWindow::pasteRow(int table)
{
    const QString text = m_rowBuffers[table].trimmed();
    if (text.isEmpty())
        return;
    pasteRowsText(table, text, false);
}

void MainWindow::appendRow(int table)
{
    const QString text = m_rowBuffers[table].trimmed();
    Dataset &dataset = m_database.table(table);
    if (text.isEmpty() || !dataset.isOpen())
        return;
    if (!commitOpenEditors())
        return;
    const int keptRecNo = dataset.recNo();
    const bool hadRow = dataset.currentRow() >= 0;
    const qint64 keptKey = hadRow ? dataset.rowKey(dataset.currentRow()) : 0;
    // The new rows go to the end of the whole table: the categories and the search are set aside while
    // they are added, and put back afterwards, whatever happened.
    const int searchMode = m_pages[table].searchMode->currentIndex();
    const bool setAside = searchTextSetAside(searchMode) && !m_pages[table].searchText->text().isEmpty();
    const bool items = table == ItemsTable;
    const int ticked = items ? setCheckBox() : 0;
    QString keptSearch;
    if (setAside)
        keptSearch = setSearchBoxText(table, QString());
    if (ticked > 0)
        showAllCategories();
    const auto restore = qScopeGuard([&] {
        if (items) {
            unSetCheckBox();
            fieldSearch();
        }
        if (setAside)
            setSearchBoxText(table, keptSearch);
        const int row = hadRow ? dataset.rowOfKey(keptKey) : -1;
        if (row >= 0)
            dataset.setCurrentRow(row);
        else if (keptRecNo > 0)
            dataset.setRecNo(qMin(keptRecNo, dataset.recordCount()));
    });
    pasteRowsText(table, text, true);
}

void MainWindow::deleteRows(int table)
{
    // The navigator asks, deletes the selected rows (or the current one) and writes the deletion.
    m_pages[table].navigator->clickButton(RecordNavigator::Delete);
}

void MainWindow::addBlankRow(int table, bool append)
{
    Dataset &dataset = m_database.table(table);
    if (!dataset.isOpen() || !commitOpenEditors())
        return;
    // The new item's number follows the whole table, not the rows a search or the categories show.
    const int count = dataset.unfilteredCount();
    if (append) {
        dataset.last();
        dataset.append();
    } else {
        dataset.insert();
    }
    if (table == ItemsTable) {
        // The item number field is the first field of the row text (after the SQLite rowid).
        const QList<int> fields = rowTextFields(dataset.fields());
        if (!fields.isEmpty())
            dataset.setText(fields.first(), QString::number(count + 1));
    }
    m_pages[table].grid->setFocus();
}

} // namespace vellora
