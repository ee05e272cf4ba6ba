// The main window's grids: column titles, following the current row, and the navigators' host part.
#include "MainWindow.h"

#include "BackgroundRun.h"
#include "parts/DropsPart.h"

#include "ColumnChooser.h"
#include "common/Error.h"
#include "database/TableDescriptor.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "items/ColumnTitles.h"
#include "items/DatasetItemRecord.h"
#include "items/ItemDescription.h"
#include "items/ItemFieldReaders.h"
#include "items/TitleLists.h"
#include "RecordNavigator.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <QItemSelectionModel>

namespace vellora {

void MainWindow::loadTitleLists()
{
    const EngineType engine = static_cast<EngineType>(qBound(0, m_settings.engineType, 2));
    m_descriptor->itemFieldNames() = itemTitles(engine);
    m_kindTitles = ItemTitleTable::forEngine(engine);
    m_monsterTitles = monsterTitles();
    m_skillTitles = skillTitles();
}

void MainWindow::clearCaptions(int table)
{
    m_models[table]->clearColumnCaptions();
}

void MainWindow::applyItemTitles()
{
    m_state.titledStdMode = m_state.currentStdMode;
    DatasetModel *model = m_models[ItemsTable];
    QStringList names;
    for (int column = 0; column < model->columnCount(); ++column)
        names << model->fieldName(column);
    const QStringList captions = itemColumnCaptions(names, m_state.currentStdMode, m_descriptor->itemFieldNames(),
                                                    m_kindTitles, m_settings.twoLevelTitles[ItemsTable]);
    for (int column = 0; column < captions.size(); ++column)
        model->setColumnCaption(column, captions[column]);
    m_pages[ItemsTable].grid->widenColumnsToTitles(titleWidthLimit());
}

void MainWindow::applyTableTitles(int table, bool twoLevel)
{
    DatasetModel *model = m_models[table];
    QStringList names;
    for (int column = 0; column < model->columnCount(); ++column)
        names << model->fieldName(column);
    const QStringList captions =
        tableColumnCaptions(names, table == MonstersTable ? m_monsterTitles : m_skillTitles, twoLevel);
    for (int column = 0; column < captions.size(); ++column)
        model->setColumnCaption(column, captions[column]);
    m_pages[table].grid->widenColumnsToTitles(titleWidthLimit());
}

void MainWindow::followItemRow()
{
    Dataset &items = m_database.table(ItemsTable);
    if (!items.isOpen() || items.isEmpty())
        return;
    if (items.fieldIndex(QStringLiteral("StdMode")) < 0)
        return;
    // The kind is read by the same rule the item description reads it with, so the titles and the
    // description never disagree about a row (4.5 is 4 for both; a text is an error for both).
    try {
        m_state.currentStdMode = itemFieldInt(DatasetItemRecord(items), QStringLiteral("StdMode"));
    } catch (const ItemFieldError &e) {
        // Nothing follows a row whose kind cannot be read; the reason names the field and its value.
        showWriteError(e.text());
        return;
    }
    if (m_state.currentStdMode < 0)
        return;
    if (m_settings.itemInfoMode == 0)
        refreshItemDescription();
    if (m_pages[ItemsTable].chineseTitles->isChecked() && m_state.currentStdMode != m_state.titledStdMode)
        applyItemTitles();
    applyPendingOf(ItemsTable);
}

void MainWindow::followItemDataset()
{
    m_itemPanelQueued = false;
    Dataset &items = m_database.table(ItemsTable);
    if (m_settings.itemInfoMode != 0)
        return;
    if (!items.isOpen() || items.isEmpty() || items.fieldIndex(QStringLiteral("StdMode")) < 0) {
        m_itemInfoList->clear();
        return;
    }
    try {
        m_state.currentStdMode = itemFieldInt(DatasetItemRecord(items), QStringLiteral("StdMode"));
    } catch (const ItemFieldError &) {
        m_itemInfoList->clear(); // the kind cannot be read: a click on the row says why
        return;
    }
    if (m_state.currentStdMode >= 0)
        refreshItemDescription();
    else
        m_itemInfoList->clear();
}

void MainWindow::connectGridEvents(int table)
{
    if (table == ItemsTable) {
        Dataset *items = &m_database.table(ItemsTable);
        auto later = [this] {
            if (m_itemPanelQueued)
                return;
            m_itemPanelQueued = true;
            QTimer::singleShot(0, this, [this] { guarded([this] { followItemDataset(); }); });
        };
        connect(items, &Dataset::reset, this, later);
        connect(items, &Dataset::activeChanged, this, later);
        connect(items, &Dataset::currentChanged, this, later);
        connect(items, &Dataset::rowsInserted, this, later);
        connect(items, &Dataset::rowsRemoved, this, later);
        connect(items, &Dataset::valueChanged, this, later);
    }

    DataGrid *grid = m_pages[table].grid;
    // The item grid follows its row; the monster and skill grids write their pending edits.
    auto follow = [this, table] {
        guarded([&] {
            if (table == ItemsTable) {
                followItemRow();
            } else {
                applyPendingOf(table);
                if (table == MonstersTable && m_pages[MonstersTable].sidePanelBox->isChecked())
                    m_drops->loadMonsterText();
            }
        });
    };
    connect(grid, &QAbstractItemView::clicked, this, follow);
    connect(grid, &DataGrid::arrowReleased, this, [this, table, follow](Qt::KeyboardModifiers modifiers) {
        const Qt::KeyboardModifier held = table == ItemsTable ? Qt::ShiftModifier : Qt::ControlModifier;
        if (!(modifiers & held))
            follow();
    });
    if (table != SkillsTable)
        connect(grid, &DataGrid::wheelTurned, this, follow);
    connect(grid, &DataGrid::left, this, [this, table] { applyPendingOf(table); });
}

void MainWindow::showColumnChooser()
{
    const int table = m_tabs->currentIndex();
    if (table < 0 || table > 2)
        return;
    ColumnChooser chooser(m_pages[table].grid, this);
    chooser.exec();
}

QStringList MainWindow::itemDescriptionLines() const
{
    QStringList lines;
    for (int i = 0; i < m_itemInfoList->count(); ++i)
        lines << m_itemInfoList->item(i)->text();
    return lines;
}

void MainWindow::refreshItemDescription()
{
    const DatasetItemRecord record(m_database.table(ItemsTable));
    const std::optional<ItemDescription> description =
        upStdItemsHint(m_settings.itemInfoMode, m_settings.engineType, m_state.currentStdMode, record);
    if (!description)
        return;
    m_itemInfoList->clear();
    m_itemInfoList->addItems(description->lines);
    // A row that lacks a field keeps the lines before it; the reason goes to the status bar.
    if (!description->isComplete())
        handleUnhandledError(description->error);
}

void MainWindow::applyPendingOf(int table, LockWait wait)
{
    // Access and SQLite keep their edits until such a moment. A Paradox table writes each post at
    // once and has something pending only when a deferred write failed: it is retried here too.
    Dataset &dataset = m_database.table(table);
    if (!dataset.isOpen())
        return;
    // While a long run writes, nothing else may: its write is not settled in the dataset yet (the same
    // rows would go twice), and the tables share one journal and, in SQLite and Access, one connection.
    // Focus and activation still come while the box is up; what waits is written at the next moment.
    if (BackgroundRun::activeCount() > 0)
        return;
    // A row still being edited or inserted is not posted here: it is written at the next moment after
    // the grid has posted it (an inserted row the user leaves untouched is taken back, never written).
    if (dataset.state() != Dataset::State::Browse || !dataset.hasPendingChanges())
        return;
    try {
        dataset.applyUpdates(wait);
    } catch (const Error &e) {
        if (wait == LockWait::Patient)
            throw; // an explicit save reports its failure
        // A save the user did not ask for: the edits stay pending for the next moment, and the user
        // learns that they are not in the database yet.
        const QString text = QStringLiteral("%1的修改暂未写入数据库，已保留，稍后再次写入：%2")
                                 .arg(Database::tableCaption(table), e.text());
        setStatus(7, text);
        m_pendingNoticeShown = true;
        return;
    }
    noteSuccess();
}

void MainWindow::onNavigatorSaved(int table, int button)
{
    Dataset &dataset = m_database.table(table);
    DataGrid *grid = m_pages[table].grid;
    switch (static_cast<RecordNavigator::Button>(button)) {
    case RecordNavigator::Insert:
        if (dataset.recNo() == dataset.recordCount()) {
            dataset.last();
            dataset.append();
        } else {
            dataset.insert();
        }
        if (table != SkillsTable)
            applyPendingOf(table);
        break;
    case RecordNavigator::Delete: {
        // The grids select cells (Ctrl+click adds one): every row that holds a selected cell goes.
        QList<int> rows;
        for (const QModelIndex &index : grid->selectionModel()->selectedIndexes()) {
            if (!rows.contains(index.row()))
                rows << index.row();
        }
        if (!rows.isEmpty()) {
            if (m_pages[table].navigator->batchDel())
                dataset.deleteRows(rows);
        } else if (!dataset.isEmpty()) {
            dataset.deleteCurrent();
        }
        applyPendingOf(table, LockWait::Patient);
        break;
    }
    case RecordNavigator::First:
    case RecordNavigator::Prior:
    case RecordNavigator::Next:
    case RecordNavigator::Last:
    case RecordNavigator::Edit:
        applyPendingOf(table);
        break;
    case RecordNavigator::Post:
        applyPendingOf(table, LockWait::Patient); // the user asked to save: wait, and say when it fails
        break;
    case RecordNavigator::Cancel:
    case RecordNavigator::Refresh:
        break;
    }
}

} // namespace vellora
