// The window's finding: the item category pages and "分类全显", the search group of each tab (模糊, 字段,
// 自定义) and the duplicate strip under each grid.
#pragma once

#include "table/Categories.h"

#include <array>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace vellora {

class WindowContext;

class FindingPart : public QObject
{
    Q_OBJECT
public:
    explicit FindingPart(WindowContext &window, QObject *parent = nullptr);

    // While the window builds its pages: the item tab's "分类全显", a tab's search group, the
    // duplicate strip under a grid and the item side panel's category pages; each connected here.
    QPushButton *buildShowAllButton();
    QGroupBox *buildSearchGroup(int table, const QString &caption);
    void buildDuplicateStrip(int table, QHBoxLayout *strip);
    QTabWidget *buildCategoryTabs();

    // The category pair around bulk work: saves the ticked categories and returns how many; restores
    // the most recent saved selection. The caller then runs fieldSearch().
    int setCheckBox();
    void unSetCheckBox();
    // Applies the ticked categories to the item table ("分类全显" clears them).
    void fieldSearch();
    void showAllCategories();
    // Ticks or unticks one category action (by its place among the 61), as a click on its box does.
    void checkExecute(int action);
    QAction *categoryAction(int action) const { return m_categoryActions.value(action); }
    const CategorySelection &categorySelection() const { return m_categories; }
    // The engine type changed: the ticked categories filter with the new engine's expressions.
    void engineTypeChanged();

    // A tab's search mode (0 模糊, 1 字段, 2 自定义) and the text in its search box.
    int searchMode(int table) const;
    QString searchBoxText(int table) const;
    // Sets a tab's search box text and applies it at once (bulk work suspends and restores the search
    // this way); returns the text it held.
    QString setSearchBoxText(int table, const QString &text);
    // Applies a search typed into the box now, instead of when typing has settled.
    void applySearchNow(int table);
    // Empties the item tab's search box when it searches by itself (模糊, 字段), as leaving a database does.
    void clearItemSearchBox();
    void setSearchBoxHeight(int height);
    void clickDuplicateButton(int table);
    void resetDuplicateButtons();
    // The 字段 mode's choice of fields, filled with the open table's fields.
    void refreshFieldChoices();

    // After every open and close: the ticked categories filter the new item table again, no duplicate
    // filter, the search boxes in force again.
    void resetAfterOpen();
    void resetAfterClose();

private:
    // Filters the item table by the ticked categories. A category the table cannot evaluate (a field it
    // lacks) is unticked and the others filter; false when one was.
    bool filterByTickedCategories(Dataset &items);
    struct TableControls
    {
        QComboBox *mode = nullptr;
        QComboBox *fieldChoice = nullptr;
        QLineEdit *text = nullptr;
        QPushButton *clear = nullptr;
        QComboBox *duplicateChoice = nullptr;
        QPushButton *duplicateButton = nullptr;
        QTimer *timer = nullptr;
        QString fuzzyKept;
        QString fieldKept;
        int searchMode = 0;
    };

    void buildCategoryPages();
    void syncCategoryControls();
    void applySearch(int table);
    void onSearchModeChanged(int table, int mode);
    void onFieldChosen(int table);
    void onClearSearch(int table);
    void resetDuplicateButton(int table);
    QList<int> searchedFields(int table) const;

    WindowContext &m_window;
    std::array<TableControls, 3> m_tables;
    QPushButton *m_showAllCategories = nullptr;
    QTabWidget *m_categoryTabs = nullptr;
    CategorySelection m_categories;
    QList<QAction *> m_categoryActions;
    QList<QCheckBox *> m_categoryBoxes;
    bool m_settingSearchText = false;
};

} // namespace vellora
