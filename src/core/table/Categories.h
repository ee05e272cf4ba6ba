// Item categories: the 61 category actions on their three pages, the ticked selection in click order,
// the saved selections of bulk operations, and the item filter the selection makes.
#pragma once

#include "common/NamedList.h"
#include "settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace vellora {

class Dataset;
struct FieldDef;

// What the user sees when the ticked categories cannot be applied to the item table.
inline QString categoryFailedMessage()
{
    return QStringLiteral("分类失败,请联系作者");
}

// One category action in its fixed place. Reserved actions are never shown; those of the first two
// pages are disabled as well.
struct CategoryAction
{
    QString objectName; // the action's name: the caption, or "预留1", "预留206" for a reserved one
    QString caption;    // the check box text; "预留" for the reserved ones except 预留206
    int page = 0;       // 0 装备类 (FL1), 1 触发类 (FL2), 2 时装生肖类 (FL3)
    bool reserved = false;
    bool enabled = true;
};

// The 61 actions in their fixed order.
const QList<CategoryAction> &categoryActions();
// Page captions and page object names: 装备类/FL1, 触发类/FL2, 时装生肖类/FL3.
QString categoryPageCaption(int page);
QString categoryPageName(int page);
// The position of the visible category with this caption (letter case ignored); -1 for an unknown or
// reserved name.
int visibleCategoryIndex(const QString &caption);

// The expression of an action in an engine's category list; looked up by the action's name, which
// for a reserved action is its own ("预留206"), so that it finds its empty line.
QString categoryExpression(const NamedList &categories, int action);

// The category list of an engine, read from its resource (STDMODE_GOM, STDMODE_GEE, STDMODE_BLUE).
NamedList categoryList(EngineType engine);

// Which categories are ticked, and the expressions of the ticked ones in the order they were ticked
// (the field search list). The joined filter is those expressions joined with " or ", without brackets.
class CategorySelection
{
public:
    CategorySelection();

    bool isTicked(int action) const { return m_ticked[size_t(action)]; }
    int tickedCount() const;
    // Ticked actions in the order they were ticked.
    const std::vector<int> &clickOrder() const { return m_clickOrder; }
    // The field search list: the expressions of the ticked actions in click order.
    const QStringList &fieldSearchList() const { return m_expressions; }
    QString filterText() const { return m_expressions.join(QStringLiteral(" or ")); }

    // Flips one action: unticking removes the first equal expression (letter case ignored), ticking
    // appends the action's expression from `categories`. Returns the new state.
    bool toggle(int action, const NamedList &categories);
    // Unticks every action and empties the list.
    void clear();
    // Takes one ticked action away (a category the table cannot evaluate).
    void untick(int action);

    // Pushes the current selection (ticked and enabled actions) and returns how many there are.
    int save();
    // Pops the most recent saved selection (none saved: nothing ticked) and rebuilds the list in
    // action order from `categories`.
    void restore(const NamedList &categories);
    int savedDepth() const { return int(m_saved.size()); }

    // The engine changed: the same ticked names, in the same order, with the new engine's expressions.
    void rebuildFor(const NamedList &categories);

    // The ticked actions whose expression does not parse against `fields` (a field the table lacks).
    std::vector<int> unusableFor(const QList<FieldDef> &fields) const;

private:
    std::vector<bool> m_ticked;
    std::vector<int> m_clickOrder;
    QStringList m_expressions;
    std::vector<std::vector<bool>> m_saved;
};

// Sets `text` as the item dataset's filter, on exactly when the text is not empty. Throws Error with
// categoryFailedMessage() (and the reason after it) when the dataset refuses it; the filter stays as
// it was then.
void applyCategoryFilter(Dataset &items, const QString &text);

} // namespace vellora
