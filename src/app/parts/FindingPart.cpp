// The window's finding: the item category pages and "分类全显", the search group of each tab and the
// duplicate strip under each grid.
#include "parts/FindingPart.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "parts/WindowContext.h"
#include "settings/AppSettings.h"
#include "table/DuplicateFinder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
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

const char *const kDuplicateButtons[3] = {"DRStdItems", "DRMonster", "DRMagic"};
const QStringList kDuplicateChoices[3] = {
    {QStringLiteral("重复物品名字")},
    {QStringLiteral("重复怪物名字"), QStringLiteral("重复自定义怪")},
    {QStringLiteral("重复技能名字"), QStringLiteral("重复自定义技能")},
};

NamedList categoriesOf(int engineType)
{
    return categoryList(static_cast<EngineType>(qBound(0, engineType, 2)));
}

} // namespace

FindingPart::FindingPart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window) {}

// ---- building

QPushButton *FindingPart::buildShowAllButton()
{
    m_showAllCategories = new QPushButton(QStringLiteral("分类全显"));
    m_showAllCategories->setObjectName(QStringLiteral("FLShow"));
    connect(m_showAllCategories, &QPushButton::clicked, this,
            [this] { m_window.guarded([&] { showAllCategories(); }); });
    return m_showAllCategories;
}

QGroupBox *FindingPart::buildSearchGroup(int table, const QString &caption)
{
    TableControls &c = m_tables[table];
    const QString number = QString::number(table + 1);
    auto *search = new QGroupBox(caption);
    search->setObjectName(QStringLiteral("SearchGroup") + number);
    auto *searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(6, 2, 6, 2);
    searchRow->addWidget(new QLabel(QStringLiteral("搜索类型：")));
    c.mode = new QComboBox;
    c.mode->setObjectName(QStringLiteral("ModeComboBox") + number);
    c.mode->addItems({QStringLiteral("模糊"), QStringLiteral("字段"), QStringLiteral("自定义")});
    searchRow->addWidget(c.mode);
    c.fieldChoice = new QComboBox;
    c.fieldChoice->setObjectName(QStringLiteral("FieldComboBox") + number);
    c.fieldChoice->setVisible(false);
    searchRow->addWidget(c.fieldChoice);
    c.text = new QLineEdit;
    c.text->setObjectName(QStringLiteral("Search") + number);
    c.text->setPlaceholderText(QStringLiteral("请输入需要搜索的内容"));
    c.text->setMinimumWidth(260);
    searchRow->addWidget(c.text, 1);
    c.clear = new QPushButton(QStringLiteral("清空"));
    c.clear->setObjectName(QStringLiteral("ClearButton") + number);
    searchRow->addWidget(c.clear);

    c.timer = new QTimer(this);
    c.timer->setSingleShot(true);
    c.timer->setInterval(kSearchSettleMs);
    connect(c.timer, &QTimer::timeout, this,
            [this, table] { m_window.guarded([&] { applySearch(table); }); });
    connect(c.text, &QLineEdit::textChanged, this, [this, table] {
        if (m_settingSearchText)
            return;
        m_tables[table].timer->start(); // typing: search once the text has settled
    });
    // Enter searches at once.
    connect(c.text, &QLineEdit::returnPressed, this,
            [this, table] { m_window.guarded([&] { applySearchNow(table); }); });
    connect(c.mode, &QComboBox::currentIndexChanged, this,
            [this, table](int mode) { m_window.guarded([&] { onSearchModeChanged(table, mode); }); });
    connect(c.fieldChoice, &QComboBox::currentIndexChanged, this,
            [this, table] { m_window.guarded([&] { onFieldChosen(table); }); });
    connect(c.clear, &QPushButton::clicked, this,
            [this, table] { m_window.guarded([&] { onClearSearch(table); }); });
    return search;
}

void FindingPart::buildDuplicateStrip(int table, QHBoxLayout *strip)
{
    TableControls &c = m_tables[table];
    c.duplicateChoice = new QComboBox;
    c.duplicateChoice->setObjectName(QStringLiteral("DRComboBox") + QString::number(table + 1));
    c.duplicateChoice->addItems(kDuplicateChoices[table]);
    c.duplicateChoice->setMinimumWidth(140);
    strip->addWidget(c.duplicateChoice);
    c.duplicateButton = new QPushButton(kFilterOff);
    c.duplicateButton->setObjectName(QString::fromLatin1(kDuplicateButtons[table]));
    strip->addWidget(c.duplicateButton);
    connect(c.duplicateButton, &QPushButton::clicked, this,
            [this, table] { m_window.guarded([&] { clickDuplicateButton(table); }); });
    c.duplicateButton->setProperty("filtering", 0);
}

QTabWidget *FindingPart::buildCategoryTabs()
{
    m_categoryTabs = new QTabWidget;
    m_categoryTabs->setObjectName(QStringLiteral("PageControl2"));
    const char *pages[3][2] = {{"FL1", "装备类"}, {"FL2", "触发类"}, {"FL3", "时装生肖类"}};
    for (const auto &page : pages) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(page[0]));
        m_categoryTabs->addTab(w, QString::fromUtf8(page[1]));
    }
    m_categoryTabs->setMinimumHeight(180);
    buildCategoryPages();
    return m_categoryTabs;
}

// ---- categories

void FindingPart::buildCategoryPages()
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
        auto *action = new QAction(a.caption, m_window.windowWidget());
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
        connect(box, &QCheckBox::clicked, this, [this, i] { m_window.guarded([&] { checkExecute(i); }); });
        connect(action, &QAction::triggered, this, [this, i] { m_window.guarded([&] { checkExecute(i); }); });
    }
    for (int page = 0; page < 3; ++page)
        grids[page]->setRowStretch(grids[page]->rowCount(), 1);
}

void FindingPart::syncCategoryControls()
{
    for (int i = 0; i < m_categoryActions.size(); ++i) {
        const bool ticked = m_categories.isTicked(i);
        QSignalBlocker blockAction(m_categoryActions[i]);
        QSignalBlocker blockBox(m_categoryBoxes[i]);
        m_categoryActions[i]->setChecked(ticked);
        m_categoryBoxes[i]->setChecked(ticked);
    }
}

void FindingPart::checkExecute(int action)
{
    if (action < 0 || action >= m_categoryActions.size() || !m_window.commitOpenEditors()) {
        syncCategoryControls();
        return;
    }
    m_categories.toggle(action, categoriesOf(m_window.settings().engineType));
    fieldSearch();
}

bool FindingPart::filterByTickedCategories(Dataset &items)
{
    try {
        applyCategoryFilter(items, m_categories.filterText());
        return true;
    } catch (const Error &) {
    }
    // A category the table cannot evaluate (a field it lacks) is unticked; the others keep filtering.
    for (int action : m_categories.unusableFor(items.fields()))
        m_categories.untick(action);
    try {
        applyCategoryFilter(items, m_categories.filterText());
    } catch (const Error &) {
        m_categories.clear();
        items.setFilter(QString(), false);
    }
    return false;
}

void FindingPart::fieldSearch()
{
    Dataset &items = m_window.database().table(ItemsTable);
    if (items.isOpen()) {
        if (!filterByTickedCategories(items)) {
            // The user learns that a category failed.
            syncCategoryControls();
            resetDuplicateButton(ItemsTable);
            m_window.prompter().inform(categoryFailedMessage(), QStringLiteral("提示"), PromptIcon::Warning);
            return;
        }
        // The category filter took the place of a duplicate filter.
        resetDuplicateButton(ItemsTable);
    }
    syncCategoryControls();
}

void FindingPart::showAllCategories()
{
    m_categories.clear();
    syncCategoryControls();
    m_showAllCategories->setEnabled(true);
    Dataset &items = m_window.database().table(ItemsTable);
    if (items.isOpen() && items.isFiltered()) {
        items.setFiltered(false);
        resetDuplicateButton(ItemsTable);
    }
    // The fuzzy search is applied anew to the rows now shown.
    if (m_tables[ItemsTable].searchMode == Fuzzy && !m_tables[ItemsTable].text->text().isEmpty())
        applySearchNow(ItemsTable);
}

int FindingPart::setCheckBox()
{
    return m_categories.save();
}

void FindingPart::unSetCheckBox()
{
    m_categories.restore(categoriesOf(m_window.settings().engineType));
    syncCategoryControls();
}

void FindingPart::engineTypeChanged()
{
    // The ticked names stay; their expressions are the new engine's.
    m_categories.rebuildFor(categoriesOf(m_window.settings().engineType));
    fieldSearch();
}

// ---- search

QString FindingPart::setSearchBoxText(int table, const QString &text)
{
    QLineEdit *box = m_tables[table].text;
    const QString before = box->text();
    m_settingSearchText = true;
    box->setText(text);
    m_settingSearchText = false;
    applySearchNow(table);
    return before;
}

void FindingPart::applySearchNow(int table)
{
    m_tables[table].timer->stop();
    applySearch(table);
}

QList<int> FindingPart::searchedFields(int table) const
{
    const TableControls &p = m_tables[table];
    const Dataset &dataset = m_window.database().table(table);
    QList<int> fields;
    if (m_tables[table].searchMode == Field) {
        const QVariant bound = p.fieldChoice->currentData();
        if (bound.isValid())
            fields << bound.toInt();
        else if (m_window.grid(table)->currentIndex().isValid())
            fields << m_window.grid(table)->currentIndex().column();
        return fields;
    }
    // Every column the grid shows: not the hidden key columns, nor those the user hid.
    for (int field = 0; field < dataset.fieldCount(); ++field) {
        if (!dataset.fields()[field].isRowKey && !m_window.grid(table)->isColumnHidden(field))
            fields << field;
    }
    return fields;
}

void FindingPart::applySearch(int table)
{
    m_tables[table].timer->stop();
    Dataset &dataset = m_window.database().table(table);
    if (m_tables[table].searchMode == Custom || !dataset.isOpen())
        return;
    const QString text = m_tables[table].text->text();
    if (text.isEmpty()) {
        if (dataset.isSearching())
            dataset.clearSearch();
        return;
    }
    dataset.setSearch(text, searchedFields(table));
    if (!dataset.isEmpty())
        dataset.setCurrentRow(0); // the grid moves to the first matching row
}

void FindingPart::onSearchModeChanged(int table, int mode)
{
    TableControls &p = m_tables[table];
    const int previous = m_tables[table].searchMode;
    if (mode == previous)
        return;
    m_tables[table].searchMode = mode;
    Dataset &dataset = m_window.database().table(table);
    const QString text = p.text->text();
    if (mode == Fuzzy || mode == Field) {
        p.fieldChoice->setVisible(mode == Field);
        p.fieldChoice->setEnabled(true);
        p.text->setEnabled(true);
        p.clear->setEnabled(true);
        // The text of the mode left is kept for it; this mode's kept text comes back.
        QString &keepLeft = mode == Fuzzy ? m_tables[table].fieldKept : m_tables[table].fuzzyKept;
        QString &keptHere = mode == Fuzzy ? m_tables[table].fuzzyKept : m_tables[table].fieldKept;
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
    p.text->setEnabled(false);
    p.clear->setEnabled(false);
    if (!text.isEmpty())
        m_tables[table].fuzzyKept = text;
    m_settingSearchText = true;
    p.text->clear();
    m_settingSearchText = false;
    m_tables[table].timer->stop();
    if (dataset.isOpen() && dataset.isSearching())
        dataset.clearSearch();
}

void FindingPart::onFieldChosen(int table)
{
    if (m_tables[table].searchMode == Field && !m_tables[table].text->text().isEmpty())
        applySearchNow(table);
}

void FindingPart::onClearSearch(int table)
{
    const int mode = m_tables[table].searchMode;
    if (mode == Custom)
        return;
    (mode == Fuzzy ? m_tables[table].fuzzyKept : m_tables[table].fieldKept).clear();
    Dataset &dataset = m_window.database().table(table);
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

void FindingPart::resetDuplicateButton(int table)
{
    m_tables[table].duplicateButton->setText(kFilterOff);
    m_tables[table].duplicateButton->setProperty("filtering", 0);
}

void FindingPart::clickDuplicateButton(int table)
{
    TableControls &p = m_tables[table];
    Dataset &dataset = m_window.database().table(table);
    if (!m_window.commitOpenEditors())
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
                                   duplicateShapeFor(m_window.settings().connectionMode));
        if (!text.isEmpty())
            dataset.setFilter(text, true);
    } catch (const Error &e) {
        // The button stays true to the grid: no filter, so it reads 开始过滤.
        resetDuplicateButton(table);
        m_window.handleUnhandledError(e.text());
        return;
    }
    if (text.isEmpty()) {
        resetDuplicateButton(table);
        m_window.prompter().inform(QStringLiteral("暂无重复数据！"), QStringLiteral("提示"),
                                   PromptIcon::Information);
        return;
    }
    p.duplicateButton->setText(kFilterOn);
    p.duplicateButton->setProperty("filtering", 1);
}

// ---- the search boxes as the window uses them

int FindingPart::searchMode(int table) const
{
    return m_tables[table].mode->currentIndex();
}

QString FindingPart::searchBoxText(int table) const
{
    return m_tables[table].text->text();
}

void FindingPart::clearItemSearchBox()
{
    const int mode = m_tables[ItemsTable].mode->currentIndex();
    if (mode == Fuzzy || mode == Field)
        m_tables[ItemsTable].text->clear();
}

void FindingPart::setSearchBoxHeight(int height)
{
    for (TableControls &c : m_tables)
        c.text->setFixedHeight(height);
}

void FindingPart::refreshFieldChoices()
{
    for (int table = 0; table < 3; ++table) {
        QComboBox *fields = m_tables[table].fieldChoice;
        fields->clear();
        const FieldList &list = m_window.database().table(table).fields();
        for (const FieldDef &field : list) {
            if (field.isRowKey || field.name.compare(QStringLiteral("M_ID"), Qt::CaseInsensitive) == 0)
                continue;
            fields->addItem(field.name, int(&field - list.data())); // bound to its column
        }
        if (fields->count() > 0)
            fields->setCurrentIndex(0);
    }
}

void FindingPart::resetDuplicateButtons()
{
    for (TableControls &c : m_tables) {
        c.duplicateButton->setText(kFilterOff);
        c.duplicateButton->setProperty("filtering", 0);
    }
}

// ---- opening and closing

void FindingPart::resetAfterOpen()
{
    // The ticked categories filter the new item table, with the expressions of the engine in force; no
    // duplicate filter; a search still in a box is applied to the new rows, so the boxes never show a
    // category or a search that is not in force.
    resetDuplicateButtons();
    m_categories.rebuildFor(categoriesOf(m_window.settings().engineType));
    Dataset &items = m_window.database().table(ItemsTable);
    if (items.isOpen() && m_categories.tickedCount() > 0) {
        // Said in the status bar: an open may come while a path is typed, and a box would take keys.
        if (!filterByTickedCategories(items))
            m_window.setStatus(7, categoryFailedMessage());
    }
    syncCategoryControls();
    for (int table = 0; table < 3; ++table) {
        if (m_tables[table].searchMode != Custom && !m_tables[table].text->text().isEmpty())
            applySearchNow(table);
    }
}

void FindingPart::resetAfterClose()
{
    // The ticked categories stay ticked for the next table; only the duplicate filters end.
    syncCategoryControls();
    resetDuplicateButtons();
}

} // namespace vellora
