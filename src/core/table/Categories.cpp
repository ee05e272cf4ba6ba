// Item categories: the category actions, the ticked selection and its saved copies, the item filter.
#include "table/Categories.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "dataset/FilterExpression.h"
#include "resources/Resources.h"

#include <algorithm>

namespace vellora {

namespace {

// Builds a fixed table of category actions once and lets a selection refer to them by position, so
// an action's index must mean the same thing everywhere. The selection keeps a tick flag per
// index, the indexes in click order, and the expressions looked up for them in an engine's list.
// Those expressions, joined into one text, are what applyCategoryFilter hands to the item dataset.
// Saved selections are stacked as flags only, so restoring one needs a category list again to look
// the expressions up.
QList<CategoryAction> buildActions()
{
    // The order of the calls below fixes every index: page 0 takes 0 to 23, page 1 takes 24 to 38
    // and page 2 takes 39 to 60. Inserting an entry shifts all later ones.
    QList<CategoryAction> actions;
    auto visible = [&](int page, std::initializer_list<const char *> captions) {
        for (const char *caption : captions) {
            const QString text = QString::fromUtf8(caption);
            actions.append({text, text, page, false, true});
        }
    };
    // Reserved actions hold places in the list; those of the first two pages are disabled too.
    auto reserved = [&](int page, int first, int last, bool enabled) {
        for (int number = first; number <= last; ++number) {
            const QString name = QStringLiteral("预留") + QString::number(number);
            // The numbered name stays distinct for the lookup even where the captions are all
            // alike; 206 alone shows its number in the caption too.
            actions.append({name, number == 206 ? name : QStringLiteral("预留"), page, true, enabled});
        }
    };
    visible(0,
            {"武器", "头盔", "斗笠面巾", "男衣服", "女衣服", "勋章蜡烛", "项链", "手镯", "戒指",   "腰带",
             "靴子", "宝石", "马牌",     "盾牌",   "军鼓",   "毒符",     "翅膀", "称号", "气血石", "灵玉"});
    reserved(0, 1, 4, false);
    visible(1, {"双击触发", "普通药品", "快速药品", "卷轴", "技能书", "食物", "镶嵌宝石", "杂物", "聚灵珠"});
    reserved(1, 102, 107, false);
    visible(2, {"时装武器", "时装男", "时装女", "时装头盔", "时装勋章", "时装项链", "时装手镯", "时装戒指",
                "时装腰带", "时装靴子", "时装宝石"});
    reserved(2, 200, 204, true);
    visible(2, {"十二生肖Gom", "十二生肖Gee", "首饰盒Gee"});
    reserved(2, 206, 208, true);
    return actions;
}

} // namespace

const QList<CategoryAction> &categoryActions()
{
    static const QList<CategoryAction> actions = buildActions();
    return actions;
}

QString categoryPageCaption(int page)
{
    static const QString captions[3] = {QStringLiteral("装备类"), QStringLiteral("触发类"),
                                        QStringLiteral("时装生肖类")};
    // A page outside 0 to 2 gives an empty string instead of reading past the array.
    return page >= 0 && page < 3 ? captions[page] : QString();
}

QString categoryPageName(int page)
{
    return page >= 0 && page < 3 ? QStringLiteral("FL") + QString::number(page + 1) : QString();
}

int visibleCategoryIndex(const QString &caption)
{
    const QList<CategoryAction> &actions = categoryActions();
    for (int i = 0; i < actions.size(); ++i) {
        // Reserved entries are skipped because many share one caption, which could not tell them
        // apart. Only the argument is trimmed, not the stored caption.
        if (!actions[i].reserved && actions[i].caption.compare(caption.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString categoryExpression(const NamedList &categories, int action)
{
    // at() does no clamping, so the action must be a valid index, 0 to 60.
    return categories.value(categoryActions().at(action).objectName);
}

NamedList categoryList(EngineType engine)
{
    switch (engine) {
    case EngineType::Gee:
        return NamedList::fromText(readResourceText(QStringLiteral("STDMODE_GEE")));
    case EngineType::Blue:
        return NamedList::fromText(readResourceText(QStringLiteral("STDMODE_BLUE")));
    // Every engine other than Gee and Blue gets the GOM list.
    default:
        return NamedList::fromText(readResourceText(QStringLiteral("STDMODE_GOM")));
    }
}

// One flag per action, so an action's index can be used on the flags directly.
CategorySelection::CategorySelection() : m_ticked(size_t(categoryActions().size()), false) {}

int CategorySelection::tickedCount() const
{
    return int(std::count(m_ticked.begin(), m_ticked.end(), true));
}

bool CategorySelection::toggle(int action, const NamedList &categories)
{
    const size_t at = size_t(action);
    // Looked up afresh on both paths: unticking finds the entry by its text, so `categories` has
    // to be the list the expressions were taken from.
    const QString expression = categoryExpression(categories, action);
    if (m_ticked[at]) {
        m_ticked[at] = false;
        std::erase(m_clickOrder, action);
        for (qsizetype i = 0; i < m_expressions.size(); ++i) {
            if (m_expressions[i].compare(expression, Qt::CaseInsensitive) == 0) {
                m_expressions.removeAt(i);
                break;
            }
        }
        return false;
    }
    m_ticked[at] = true;
    m_clickOrder.push_back(action);
    m_expressions.append(expression);
    return true;
}

void CategorySelection::clear()
{
    std::fill(m_ticked.begin(), m_ticked.end(), false);
    m_clickOrder.clear();
    m_expressions.clear();
}

void CategorySelection::untick(int action)
{
    // An action that is not ticked is not in the click order, and the call then changes nothing.
    const auto at = std::find(m_clickOrder.begin(), m_clickOrder.end(), action);
    if (at == m_clickOrder.end())
        return;
    // The position in the click order serves as the position in the expression list. It is taken
    // before the erase below, which invalidates the iterator.
    m_expressions.removeAt(at - m_clickOrder.begin());
    m_clickOrder.erase(at);
    m_ticked[size_t(action)] = false;
}

int CategorySelection::save()
{
    std::vector<bool> flags(m_ticked.size(), false);
    const QList<CategoryAction> &actions = categoryActions();
    int count = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        // Disabled actions, indexes 20 to 23 and 33 to 38, are left out of both the saved flags
        // and the count.
        flags[i] = m_ticked[i] && actions[qsizetype(i)].enabled;
        count += flags[i] ? 1 : 0;
    }
    m_saved.push_back(std::move(flags));
    return count;
}

void CategorySelection::restore(const NamedList &categories)
{
    std::vector<bool> flags(m_ticked.size(), false);
    // With nothing saved the flags stay all false, so the call amounts to clear().
    if (!m_saved.empty()) {
        flags = std::move(m_saved.back());
        m_saved.pop_back();
    }
    clear();
    for (size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i])
            continue;
        m_ticked[i] = true;
        // Flags carry no click order, so the list comes back in index order: actions ticked as 5,
        // then 2 are restored as 2, then 5.
        m_clickOrder.push_back(int(i));
        m_expressions.append(categoryExpression(categories, int(i)));
    }
}

void CategorySelection::rebuildFor(const NamedList &categories)
{
    m_expressions.clear();
    // Walks the click order rather than the flags, so the joined filter keeps its sequence; ticks
    // and click order are untouched.
    for (int action : m_clickOrder)
        m_expressions.append(categoryExpression(categories, action));
}

std::vector<int> CategorySelection::unusableFor(const QList<FieldDef> &fields) const
{
    std::vector<int> unusable;
    for (size_t i = 0; i < m_clickOrder.size(); ++i) {
        try {
            // Uses the expressions already held, so after an engine change rebuildFor has to run
            // before this check.
            const QString &expression = m_expressions[qsizetype(i)];
            // An empty expression joined with others leaves a dangling "or".
            if (expression.trimmed().isEmpty())
                throw Error(QString());
            // The parsed result is dropped; only whether it throws an Error counts.
            FilterExpression::parse(expression, fields);
        } catch (const Error &) {
            unusable.push_back(m_clickOrder[i]);
        }
    }
    return unusable;
}

void applyCategoryFilter(Dataset &items, const QString &text)
{
    try {
        // An empty text switches the filter off instead of being evaluated as an expression.
        items.setFilter(text, !text.isEmpty());
    } catch (const Error &e) {
        throw Error(categoryFailedMessage() + QStringLiteral("：") + e.text());
    }
}

} // namespace vellora
