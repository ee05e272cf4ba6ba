// The main window's finding: the item category pages, the search group of each tab and the
// duplicate strip under each grid.
#include "common/Error.h"
#include "common/Prompter.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "MainWindow.h"
#include "table/DuplicateFinder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace vellora {

namespace {

enum SearchMode
{
    Fuzzy = 0, // 模糊
    Field = 1, // 字段
    Custom = 2 // 自定义
};

// Typing waits this long for the next key before the grid is searched, so that the grid updates
// once per settled text and no key waits for a search.
constexpr int kSearchSettleMs = 150;

const QString kFilterOff = QStringLiteral("开始过滤");
const QString kFilterOn = QStringLiteral("取消过滤");

NamedList categoriesOf(int engineType)
{
    return categoryList(static_cast<EngineType>(qBound(0, engineType, 2)));
}

} // namespace

// ---- categories

void MainWindow::buildCategoryPages()
{
    const QList<CategoryAction> &actions = categoryActions();
    QGridLayout *grids[3];
    int placed[3] = {0, 0, 0};
    for (int page = 0; page < 3; ++page) {
        QWidget *sheet = m_categoryTabs->widget(page);
        grids[page] = new QGridLayout(sheet);
        grids[page]->setContentsMargins(6, 6, 6, 6);
        grids[page]->setHorizontalSpacing(8);
        grids[page]->setVerticalSpacing(4);
    }
    for (int i = 0; i < actions.size(); ++i) {
        const CategoryAction &a = actions[i];
        auto *action = new QAction(a.caption, this);
        action->setObjectName(a.objectName);
        action->setCheckable(true);
        action->setEnabled(a.enabled);
        action->setVisible(!a.reserved);
        m_categoryActions.append(action);
        auto *box = new QCheckBox(a.caption, m_categoryTabs->widget(a.page));
        box->setObjectName(QStringLiteral("CheckBox_") + a.objectName);
        box->setEnabled(a.enabled);
        box->setVisible(!a.reserved);
        m_categoryBoxes.append(box);
        if (!a.reserved) {
            // Visible boxes three to a row, in action order.
            grids[a.page]->addWidget(box, placed[a.page] / 3, placed[a.page] % 3);
            ++placed[a.page];
        }
        // The box and its action show the selection; a click on either ticks or unticks the category.
        connect(box, &QCheckBox::clicked, this, [this, i] { guarded([&] { checkExecute(i); }); });
        connect(action, &QAction::triggered, this, [this, i] { guarded([&] { checkExecute(i); }); });
    }
    for (int page = 0; page < 3; ++page)
        grids[page]->setRowStretch(grids[page]->rowCount(), 1);
}

void MainWindow::syncCategoryControls()
{
    for (int i = 0; i < m_categoryActions.size(); ++i) {
        const bool ticked = m_categories.isTicked(i);
        QSignalBlocker blockAction(m_categoryActions[i]);
        QSignalBlocker blockBox(m_categoryBoxes[i]);
        m_categoryActions[i]->setChecked(ticked);
        m_categoryBoxes[i]->setChecked(ticked);
    }
}

void MainWindow::checkExecute(int action)
{
    if (action < 0 || action >= m_categoryActions.size() || !commitOpenEditors()) {
        syncCategoryControls();
        return;
    }
    m_categories.toggle(action, categoriesOf(m_settings.engineType));
    fieldSearch();
}

void MainWindow::fieldSearch()
{
    Dataset &items = m_database.table(ItemsTable);
    if (items.isOpen()) {
        try {
            applyCategoryFilter(items, m_categories.filterText());
        } catch (const Error &) {
            // A category the table cannot evaluate (a field it lacks) is unticked; the others keep
            // filtering, and the user learns that one failed.
            for (int action : m_categories.unusableFor(items.fields()))
                m_categories.untick(action);
            try {
                applyCategoryFilter(items, m_categories.filterText());
            } catch (const Error &) {
                m_categories.clear();
                items.setFilter(QString(), false);
            }
            syncCategoryControls();
            resetDuplicateButton(ItemsTable);
            m_prompter.inform(categoryFailedMessage(), QStringLiteral("提示"), PromptIcon::Warning);
            return;
        }
        // The category filter took the place of a duplicate filter.
        resetDuplicateButton(ItemsTable);
    }
    syncCategoryControls();
}

void MainWindow::showAllCategories()
{
    m_categories.clear();
    syncCategoryControls();
    m_showAllCategories->setEnabled(true);
    Dataset &items = m_database.table(ItemsTable);
    if (items.isOpen() && items.isFiltered()) {
        items.setFiltered(false);
        resetDuplicateButton(ItemsTable);
    }
    // The fuzzy search is applied anew to the rows now shown.
    if (m_searchModes[ItemsTable] == Fuzzy && !m_pages[ItemsTable].searchText->text().isEmpty())
        applySearchNow(ItemsTable);
}

int MainWindow::setCheckBox()
{
    return m_categories.save();
}

void MainWindow::unSetCheckBox()
{
    m_categories.restore(categoriesOf(m_settings.engineType));
    syncCategoryControls();
}

void MainWindow::engineTypeChanged()
{
    // The ticked names stay; their expressions are the new engine's.
    m_categories.rebuildFor(categoriesOf(m_settings.engineType));
    fieldSearch();
}

// ---- search

void MainWindow::connectFinding(int table)
{
    TablePage &p = m_pages[table];
    m_searchTimers[table] = new QTimer(this);
    m_searchTimers[table]->setSingleShot(true);
    m_searchTimers[table]->setInterval(kSearchSettleMs);
    connect(m_searchTimers[table], &QTimer::timeout, this,
            [this, table] { guarded([&] { applySearch(table); }); });
    connect(p.searchText, &QLineEdit::textChanged, this, [this, table] {
        if (m_settingSearchText)
            return;
        m_searchTimers[table]->start(); // typing: search once the text has settled
    });
    // Enter searches at once.
    connect(p.searchText, &QLineEdit::returnPressed, this,
            [this, table] { guarded([&] { applySearchNow(table); }); });
    connect(p.searchMode, &QComboBox::currentIndexChanged, this,
            [this, table](int mode) { guarded([&] { onSearchModeChanged(table, mode); }); });
    connect(p.fieldChoice, &QComboBox::currentIndexChanged, this,
            [this, table] { guarded([&] { onFieldChosen(table); }); });
    connect(p.clearButton, &QPushButton::clicked, this,
            [this, table] { guarded([&] { onClearSearch(table); }); });
    connect(p.duplicateButton, &QPushButton::clicked, this,
            [this, table] { guarded([&] { clickDuplicateButton(table); }); });
    p.duplicateButton->setProperty("filtering", 0);
    if (table == ItemsTable)
        connect(m_showAllCategories, &QPushButton::clicked, this,
                [this] { guarded([&] { showAllCategories(); }); });
}

QString MainWindow::setSearchBoxText(int table, const QString &text)
{
    QLineEdit *box = m_pages[table].searchText;
    const QString before = box->text();
    m_settingSearchText = true;
    box->setText(text);
    m_settingSearchText = false;
    applySearchNow(table);
    return before;
}

void MainWindow::applySearchNow(int table)
{
    m_searchTimers[table]->stop();
    applySearch(table);
}

QList<int> MainWindow::searchedFields(int table) const
{
    const TablePage &p = m_pages[table];
    const Dataset &dataset = m_database.table(table);
    QList<int> fields;
    if (m_searchModes[table] == Field) {
        const QVariant bound = p.fieldChoice->currentData();
        if (bound.isValid())
            fields << bound.toInt();
        else if (p.grid->currentIndex().isValid())
            fields << p.grid->currentIndex().column();
        return fields;
    }
    // Every column the grid shows: not the hidden key columns, nor those the user hid.
    for (int field = 0; field < dataset.fieldCount(); ++field) {
        if (!dataset.fields()[field].isRowKey && !p.grid->isColumnHidden(field))
            fields << field;
    }
    return fields;
}

void MainWindow::applySearch(int table)
{
    m_searchTimers[table]->stop();
    Dataset &dataset = m_database.table(table);
    if (m_searchModes[table] == Custom || !dataset.isOpen())
        return;
    const QString text = m_pages[table].searchText->text();
    if (text.isEmpty()) {
        if (dataset.isSearching())
            dataset.clearSearch();
        return;
    }
    dataset.setSearch(text, searchedFields(table));
    if (!dataset.isEmpty())
        dataset.setCurrentRow(0); // the grid moves to the first matching row
}

void MainWindow::onSearchModeChanged(int table, int mode)
{
    TablePage &p = m_pages[table];
    const int previous = m_searchModes[table];
    if (mode == previous)
        return;
    m_searchModes[table] = mode;
    Dataset &dataset = m_database.table(table);
    const QString text = p.searchText->text();
    if (mode == Fuzzy || mode == Field) {
        p.fieldChoice->setVisible(mode == Field);
        p.fieldChoice->setEnabled(true);
        p.searchText->setEnabled(true);
        p.clearButton->setEnabled(true);
        // The text of the mode left is kept for it; this mode's kept text comes back.
        QString &keepLeft = mode == Fuzzy ? m_fieldKept[table] : m_fuzzyKept[table];
        QString &keptHere = mode == Fuzzy ? m_fuzzyKept[table] : m_fieldKept[table];
        if (previous != Custom && !text.isEmpty())
            keepLeft = text;
        const QString back = keptHere;
        keptHere.clear();
        setSearchBoxText(table, back);
        if (table == ItemsTable && previous == Custom) {
            m_categoryTabs->setEnabled(true);
            unSetCheckBox();
            fieldSearch();
        }
        return;
    }
    // 自定义: the tab's own box rests; the grid's find dialog (Ctrl+F) takes over.
    if (table == ItemsTable) {
        setCheckBox();
        // The categories are put aside while the filter is off, so no box shows a filter not in force.
        m_categories.clear();
        syncCategoryControls();
        if (dataset.isOpen() && dataset.isFiltered()) {
            dataset.setFiltered(false);
            resetDuplicateButton(ItemsTable);
        }
        m_categoryTabs->setEnabled(false);
    }
    p.fieldChoice->setEnabled(false);
    p.searchText->setEnabled(false);
    p.clearButton->setEnabled(false);
    if (!text.isEmpty())
        m_fuzzyKept[table] = text;
    m_settingSearchText = true;
    p.searchText->clear();
    m_settingSearchText = false;
    m_searchTimers[table]->stop();
    if (dataset.isOpen() && dataset.isSearching())
        dataset.clearSearch();
}

void MainWindow::onFieldChosen(int table)
{
    if (m_searchModes[table] == Field && !m_pages[table].searchText->text().isEmpty())
        applySearchNow(table);
}

void MainWindow::onClearSearch(int table)
{
    const int mode = m_searchModes[table];
    if (mode == Custom)
        return;
    (mode == Fuzzy ? m_fuzzyKept : m_fieldKept)[table].clear();
    Dataset &dataset = m_database.table(table);
    // The table's own filter goes too; the controls that stood for it say so.
    if (dataset.isOpen())
        dataset.setFilter(QString(), false);
    if (table == ItemsTable) {
        m_categories.clear();
        syncCategoryControls();
    }
    resetDuplicateButton(table);
    setSearchBoxText(table, QString());
}

// ---- duplicates

void MainWindow::resetDuplicateButton(int table)
{
    m_pages[table].duplicateButton->setText(kFilterOff);
    m_pages[table].duplicateButton->setProperty("filtering", 0);
}

void MainWindow::clickDuplicateButton(int table)
{
    TablePage &p = m_pages[table];
    Dataset &dataset = m_database.table(table);
    if (!commitOpenEditors())
        return;
    if (p.duplicateButton->property("filtering").toInt() == 1) {
        resetDuplicateButton(table);
        if (dataset.isOpen())
            dataset.setFilter(QString(), false);
        return;
    }
    if (!dataset.isOpen())
        return;
    setSearchBoxText(table, QString());
    if (table == ItemsTable)
        showAllCategories();
    QString text;
    try {
        text = duplicateFilterText(dataset, table, p.duplicateChoice->currentIndex(),
                                   duplicateShapeFor(m_settings.connectionMode));
        if (!text.isEmpty())
            dataset.setFilter(text, true);
    } catch (const Error &e) {
        // The button stays true to the grid: no filter, so it reads 开始过滤.
        resetDuplicateButton(table);
        handleUnhandledError(e.text());
        return;
    }
    if (text.isEmpty()) {
        resetDuplicateButton(table);
        m_prompter.inform(QStringLiteral("暂无重复数据！"), QStringLiteral("提示"), PromptIcon::Information);
        return;
    }
    p.duplicateButton->setText(kFilterOn);
    p.duplicateButton->setProperty("filtering", 1);
}

// ---- opening and closing

void MainWindow::resetFindingAfterOpen()
{
    // The new tables start unfiltered: no category ticked, no duplicate filter; a search still in a
    // box is applied to the new rows, so the boxes never show a search that is not in force.
    m_categories.clear();
    syncCategoryControls();
    resetDuplicateButtons();
    for (int table = 0; table < 3; ++table) {
        if (m_searchModes[table] != Custom && !m_pages[table].searchText->text().isEmpty())
            applySearchNow(table);
    }
}

void MainWindow::resetFindingAfterClose()
{
    m_categories.clear();
    syncCategoryControls();
    resetDuplicateButtons();
}

} // namespace vellora
