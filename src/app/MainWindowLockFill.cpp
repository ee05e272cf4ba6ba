// The main window's column tools and item renumbering: the column locks of the grids' context menus and
// the lock dialog, the one-column fill, and the "物品排序" button.
#include "ColumnFillDialog.h"
#include "data/ChangeJournal.h"
#include "ColumnLockDialog.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "MainWindow.h"
#include "settings/SettingsStore.h"
#include "table/BulkChange.h"
#include "table/ColumnFill.h"
#include "table/ItemRenumbering.h"
#include "text/NumberText.h"

#include <algorithm>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

namespace vellora {

namespace {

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

void MainWindow::setUpLockFill()
{
    // The grids' context menus are made by the row tools; their entries are found by name, and each is
    // connected once however often this runs.
    for (int table = 0; table < 3; ++table) {
        const std::pair<const char *, std::function<void()>> entries[3] = {
            {kLockEntries[table], [this, table] { guarded([&] { lockColumns(table); }); }},
            {kUnlockEntries[table], [this, table] { guarded([&] { unlockColumns(table); }); }},
            {kFillEntries[table],
             [this, table] { guarded([&] { fillSelectedColumn(table); }, ErrorOrigin::Write); }},
        };
        for (const auto &[name, handler] : entries) {
            QAction *action = findChild<QAction *>(QString::fromLatin1(name));
            if (!action || action->property("velloraLockFill").toBool())
                continue;
            action->setProperty("velloraLockFill", true);
            connect(action, &QAction::triggered, this, handler);
        }
    }
    if (QAction *settings = findChild<QAction *>(QStringLiteral("N19"));
        settings && !settings->property("velloraLockFill").toBool()) {
        settings->setProperty("velloraLockFill", true);
        connect(settings, &QAction::triggered, this, [this] { guarded([this] { showColumnLockDialog(); }); });
    }
    if (!m_sortButton->property("velloraLockFill").toBool()) {
        m_sortButton->setProperty("velloraLockFill", true);
        m_sortButton->setToolTip(
            QStringLiteral("排序说明：\nAccess排序时如有大量重复数据时\n重复数量越多可能排序速度会变慢\n"
                           "之后再次排序将大大提升排序速度\n理论排序速度：20000行数据大约在1.2秒左右！"));
        connect(m_sortButton, &QPushButton::clicked, this,
                [this] { guarded([this] { sortItemsClicked(); }); });
    }
    syncColumnLockEntries();
}

void MainWindow::syncColumnLockEntries()
{
    for (int table = 0; table < 3; ++table)
        setLockEntries(table, m_settings.leftLocked[table]);
}

void MainWindow::setLockEntries(int table, bool locked)
{
    // "锁定列数据" itself is enabled by the menu's pop-up rule (and by unlocking).
    if (QAction *lock = findChild<QAction *>(QString::fromLatin1(kLockEntries[table])))
        lock->setIcon(locked ? checkPicture() : QIcon());
    if (QAction *unlock = findChild<QAction *>(QString::fromLatin1(kUnlockEntries[table])))
        unlock->setEnabled(locked);
}

void MainWindow::setLockFlag(int table, bool locked)
{
    m_settings.leftLocked[table] = locked;
    m_store.writeBool(keys::mainKey, kLockFlagNames[table], locked);
}

void MainWindow::setLockCount(int table, int count)
{
    m_settings.leftLockCount[table] = count;
    m_store.writeInteger(keys::mainKey, kLockCountNames[table], count);
}

bool MainWindow::freezeColumns(int table, int count)
{
    DataGrid *grid = m_pages[table].grid;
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

void MainWindow::lockColumns(int table)
{
    if (m_state.suppressEvents || m_settings.leftLocked[table])
        return;
    DataGrid *grid = m_pages[table].grid;
    if (!grid->model() || grid->model()->columnCount() == 0)
        return;
    // Every column up to and including the one the cursor is in stays in place.
    const QModelIndex current = grid->currentIndex();
    const int count = (current.isValid() ? current.column() : 0) + 1;
    if (!freezeColumns(table, count)) {
        setLockEntries(table, false);
        m_prompter.inform(kLockFailedMessage, QStringLiteral("提示"), PromptIcon::Warning);
        return;
    }
    setLockEntries(table, true);
    setLockCount(table, count);
    setLockFlag(table, true);
}

void MainWindow::unlockColumns(int table)
{
    if (m_state.suppressEvents)
        return;
    setLockEntries(table, false);
    if (QAction *lock = findChild<QAction *>(QString::fromLatin1(kLockEntries[table])))
        lock->setEnabled(true);
    setLockFlag(table, false); // the count stays for the next lock
    m_pages[table].grid->setFrozenColumnCount(0);
}

void MainWindow::showColumnLockDialog()
{
    ColumnLockDialog dialog(this);
    ++m_state.suppressEvents;
    for (int table = 0; table < 3; ++table) {
        dialog.setRow(table, m_database.table(table).fieldCount() - 1, m_settings.leftLockCount[table],
                      m_settings.leftLocked[table]);
    }
    --m_state.suppressEvents;
    connect(&dialog, &ColumnLockDialog::countChanged, this, [this](int table, int count) {
        if (!m_state.suppressEvents)
            setLockCount(table, count); // the grid follows when the lock is switched on next
    });
    connect(&dialog, &ColumnLockDialog::lockSwitched, this, [this, &dialog](int table, bool on) {
        if (m_state.suppressEvents)
            return;
        if (on && !freezeColumns(table, m_settings.leftLockCount[table])) {
            m_prompter.inform(kLockFailedMessage, QStringLiteral("提示"), PromptIcon::Warning);
            dialog.setRow(table, m_database.table(table).fieldCount() - 1, m_settings.leftLockCount[table],
                          false);
            on = false;
        }
        if (!on)
            m_pages[table].grid->setFrozenColumnCount(0);
        setLockFlag(table, on);
        setLockEntries(table, on);
    });
    dialog.exec();
}

void MainWindow::fillSelectedColumn(int table)
{
    Dataset &dataset = m_database.table(table);
    DataGrid *grid = m_pages[table].grid;
    if (!dataset.isOpen() || dataset.isEmpty() || !commitOpenEditors())
        return;
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    const int field = current.column();
    if (field >= dataset.fieldCount() || !fillAcceptsField(dataset.fields()[field])) {
        m_prompter.inform(kFillNumbersOnlyMessage, QStringLiteral("提示"), PromptIcon::Warning);
        return;
    }
    QModelIndexList cells = grid->selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        cells << current;
    QList<int> rows;
    for (const QModelIndex &cell : cells) {
        if (cell.column() != field) {
            m_prompter.inform(kFillSingleColumnMessage, QStringLiteral("提示"), PromptIcon::Warning);
            return;
        }
        rows << cell.row();
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    ColumnFillDialog dialog(dataset.fields()[field].name, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Edits waiting before the fill are written first, so that a fill that fails takes back only itself.
    beginBulkChange(dataset);
    try {
        const JournalNote note(QStringLiteral("单列数据 %1：%2 行").arg(dataset.fields()[field].name).arg(rows.size()));
        fillColumn(dataset, field, rows, dialog.base(), dialog.step());
    } catch (const Error &e) {
        if (dataset.hasPendingChanges())
            dataset.cancelUpdates();
        m_prompter.inform(e.text(), QStringLiteral("提示"), PromptIcon::Warning);
    }
}

bool MainWindow::renumberItemRows()
{
    Dataset &items = m_database.table(ItemsTable);
    TablePage &page = m_pages[ItemsTable];
    if (!items.isOpen() || !commitOpenEditors())
        return false;
    // The categories and the search are put aside, so that every item gets its number, and come back
    // afterwards.
    const int ticked = setCheckBox();
    const int searchMode = page.searchMode->currentIndex();
    const bool keepSearch = searchMode == 0 || searchMode == 1; // 模糊, 字段
    const QString keptSearch = keepSearch ? setSearchBoxText(ItemsTable, QString()) : QString();
    if (ticked > 0)
        showAllCategories();

    bool done = false;
    QString failure;
    try {
        // Edits waiting before the sort are written first, so that a sort that fails takes back only itself.
        beginBulkChange(items);
        bool goOn = true;
        if (m_settings.backupBeforeSort) {
            QString backupFailure;
            try {
                const BackupResult backup = makeBackup(BackupKind::Sort, backupSource());
                if (!backup.ok())
                    backupFailure = backup.failures().join(QStringLiteral("\r\n"));
            } catch (const Error &e) {
                backupFailure = e.text();
            }
            // Renumbering without the backup the user counts on is the user's decision.
            if (!backupFailure.isEmpty()) {
                goOn = m_prompter.ask(
                           QStringLiteral("排序前的备份失败：\r\n%1\r\n是否继续排序？").arg(backupFailure),
                           kSortCaption, PromptIcon::Warning, PromptButtons::YesNo,
                           PromptAnswer::No) == PromptAnswer::Yes;
            }
        }
        if (goOn) {
            m_state.sortIdle = 0;
            m_sortButton->setEnabled(false);
            m_sortButton->setText(kSortingCaption);
            page.grid->setEnabled(false);
            RenumberOptions options;
            // The window stays responsive (a close request is answered) but takes no input meanwhile.
            options.progress = [](qint64, qint64) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            };
            try {
                const JournalNote note(QStringLiteral("物品重新编号：%1 行").arg(items.recordCount()));
                renumberItems(items, options);
                done = true;
            } catch (const Error &) {
                // Nothing of the renumbering stays half-done: the numbers not written are taken back.
                if (items.hasPendingChanges())
                    items.cancelUpdates();
                throw;
            }
        }
    } catch (const Error &e) {
        failure = e.text();
    }
    page.grid->setEnabled(true);
    m_sortButton->setText(kSortCaption);
    m_sortButton->setEnabled(true);
    m_state.sortIdle = 1;

    unSetCheckBox();
    fieldSearch();
    if (keepSearch)
        setSearchBoxText(ItemsTable, keptSearch);
    if (!failure.isEmpty())
        showWriteError(failure);
    return done;
}

void MainWindow::sortItemsClicked()
{
    if (m_state.sortIdle == 0)
        return;
    QElapsedTimer clock;
    clock.start();
    if (!renumberItemRows())
        return;
    const double seconds = double(clock.elapsed()) / 1000.0;
    m_prompter.inform(QStringLiteral("排序完成！！耗时：") + numberText(seconds) + QStringLiteral("秒"),
                      kSortCaption, PromptIcon::Information);
}

} // namespace vellora
