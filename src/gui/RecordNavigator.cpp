// The record navigator: ten buttons under a grid that move through a dataset and edit it, handing
// insert and delete to the host so it can insert in place and delete a whole selection at once.
#include "RecordNavigator.h"

#include "common/Error.h"
#include "common/Prompter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

namespace vellora {

namespace {
// Built-in pictures: one glyph per button, drawn by the font so they scale with it.
const char *const kGlyphs[RecordNavigator::ButtonCount] = {"|◀", "◀", "▶", "▶|", "+", "−", "✎", "✔", "✘", "⟳"};
// Both tables are indexed by the Button value, so their order has to follow the enum.
const char *const kDefaultHints[RecordNavigator::ButtonCount] = {"首行", "上一行", "下一行", "尾行", "插入/增加",
                                                                 "删除", "修改", "保存", "取消", "刷新"};
} // namespace

RecordNavigator::RecordNavigator(QWidget *parent) : QWidget(parent)
{
    // The navigator itself takes the keyboard focus and its buttons take none, so Space and the
    // arrow keys arrive in keyPressEvent, and m_focused records which button they act on.
    setFocusPolicy(Qt::StrongFocus);
    resize(241, 25);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(kGlyphs[i]));
        button->setToolTip(QString::fromUtf8(kDefaultHints[i]));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(20, 18);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (i == Prior || i == Next) {
            // Held down, previous/next repeat: first after 400 ms, then every 100 ms.
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(400);
            button->setAutoRepeatInterval(100);
        }
        // pressed comes before clicked, so the button is already marked as focused when its action
        // runs.
        connect(button, &QToolButton::pressed, this, [this, i] { setFocusedButton(i); });
        connect(button, &QToolButton::clicked, this, [this, i] { clickButton(static_cast<Button>(i)); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    updateButtons();
}

// Removing the target also drops the last state, which turns every button off. A new target keeps
// the previous state until setDatasetState is called, as NavigatorBinding does right after this
// call.
void RecordNavigator::setTarget(Target *target)
{
    m_target = target;
    if (!target)
        m_state = DatasetState{};
    updateButtons();
}

void RecordNavigator::setDatasetState(const DatasetState &state)
{
    m_state = state;
    updateButtons();
}

void RecordNavigator::setHints(const QStringList &hints)
{
    // A short list or an empty entry falls back to the default hint, so two hints change only the
    // first two buttons.
    for (int i = 0; i < ButtonCount; ++i) {
        const QString hint = i < hints.size() ? hints[i] : QString();
        m_buttons[i]->setToolTip(hint.isEmpty() ? QString::fromUtf8(kDefaultHints[i]) : hint);
    }
}

void RecordNavigator::setEnablementStyle(EnablementStyle style)
{
    m_style = style;
    updateButtons();
}

// Works out every button anew from the target, the dataset state, the style and the widget's own
// enabled flag, so each setter that changes one of these ends here. Example: during an edit in the
// middle of a writable table, NoBrowseOnEdit leaves only Post, Cancel and Refresh enabled; without
// that style the moves, Insert and Delete stay enabled as well.
void RecordNavigator::updateButtons()
{
    const bool live = isEnabled() && m_target && m_state.active;
    const DatasetState &s = m_state;
    const bool browseLocked = m_style == EnablementStyle::NoBrowseOnEdit && s.editing;
    std::array<bool, ButtonCount> on{};
    if (live) {
        on[First] = on[Prior] = !s.atBeginning && !browseLocked;
        on[Next] = on[Last] = !s.atEnd && !browseLocked;
        on[Delete] = s.canModify && !s.empty && !browseLocked;
        on[Insert] = s.canModify && !browseLocked;
        on[Refresh] = s.canModify;
        on[Edit] = s.canModify && !s.editing;
        on[Post] = on[Cancel] = s.canModify && s.editing;
    }
    for (int i = 0; i < ButtonCount; ++i) {
        if (!on[i] && m_buttons[i]->isDown())
            m_buttons[i]->setDown(false); // stops a running repeat at the end of the table
        m_buttons[i]->setEnabled(on[i]);
    }
}

// The caller has to make sure that m_target is set. Insert, Delete and Refresh do nothing here.
void RecordNavigator::runAction(Button which)
{
    switch (which) {
    case First:
        m_target->first();
        break;
    case Prior:
        m_target->prior();
        break;
    case Next:
        m_target->next();
        break;
    case Last:
        m_target->last();
        break;
    case Edit:
        m_target->edit();
        break;
    case Post:
        m_target->post();
        break;
    case Cancel:
        m_target->cancel();
        break;
    case Insert:
    case Delete:
    case Refresh:
        break; // insert and delete belong to the host; refresh runs after the host's turn
    }
}

// The order is prepare, beforeAction, the delete question, the action, the after signals, the
// refresh, and buttonClicked last. An Error thrown at any step skips the remaining ones and ends
// in actionFailed, so a prepare that throws stops the click before the dataset is touched.
void RecordNavigator::clickButton(Button which)
{
    try {
        if (m_target && m_state.active) {
            m_target->prepare(which);
            emit beforeAction(which);
            bool go = true;
            // The question is asked only when confirmation is on and a prompter is set; otherwise
            // the delete goes straight on. Answering no skips the action and its after signals.
            if (which == Delete && m_confirmDelete && m_prompter) {
                go = m_prompter->ask(QStringLiteral("批量删除需整行选择，否则仅删除单行数据\r\n是否继续删除选中的数据? "),
                                     QStringLiteral(" 删除数据"), PromptIcon::Question, PromptButtons::YesNo,
                                     PromptAnswer::Yes)
                     == PromptAnswer::Yes;
            }
            if (go) {
                runAction(which);
                if (m_saveDate)
                    emit afterSaveDBDate(which);
                emit afterAction(which);
                // The target is tested again because a handler of the signals above may have
                // removed it. Refreshing last lets the host finish its own work before the rows
                // are read again.
                if (which == Refresh && m_target)
                    m_target->refresh();
            }
        }
        // This is also sent when the delete was declined or no dataset is active, so it reports
        // the click and not a completed action.
        emit buttonClicked(which);
    } catch (const Error &e) {
        // A failed repeated click stops the repetition; the message goes on to the error handling.
        m_buttons[which]->setDown(false);
        emit actionFailed(e.text());
    }
}

// The focused button is marked by switching its auto-raise off, which keeps its frame drawn.
// Without keyboard focus on the navigator no button is marked, but the index is remembered.
void RecordNavigator::setFocusedButton(int index)
{
    m_focused = index;
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setAutoRaise(!(hasFocus() && i == m_focused));
}

void RecordNavigator::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        if (m_buttons[m_focused]->isEnabled())
            clickButton(static_cast<Button>(m_focused));
        return;
    case Qt::Key_Left:
        // The arrows skip hidden buttons but stop on disabled ones, which Space then ignores. At
        // either end the focus stays where it is instead of wrapping round.
        for (int i = m_focused - 1; i >= 0; --i) {
            if (m_buttons[i]->isVisible()) {
                setFocusedButton(i);
                break;
            }
        }
        return;
    case Qt::Key_Right:
        for (int i = m_focused + 1; i < ButtonCount; ++i) {
            if (m_buttons[i]->isVisible()) {
                setFocusedButton(i);
                break;
            }
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void RecordNavigator::changeEvent(QEvent *event)
{
    // The navigator's enabled flag is part of the rule in updateButtons, so the buttons are
    // recomputed whenever it changes.
    if (event->type() == QEvent::EnabledChange)
        updateButtons();
    QWidget::changeEvent(event);
}

void RecordNavigator::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The index stays the same; the call only redraws the mark now that hasFocus has changed.
    // focusOutEvent removes it in the same way.
    setFocusedButton(m_focused);
}

void RecordNavigator::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    setFocusedButton(m_focused);
}

} // namespace vellora
