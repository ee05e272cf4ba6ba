// The record navigator: which buttons are enabled, what a click does and hands to the host, the keys.
#include "RecordNavigator.h"
#include "support/ScriptedPrompter.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vellora;
using vellora::test::ScriptedPrompter;
using Nav = RecordNavigator;

namespace {

// Drives the navigator without a real dataset: the tests hand it a state and read back which
// buttons are on, what it calls and which signals it sends. This target takes the dataset's place
// and notes the name of each call in order, so comparing the exact list also proves that nothing
// else was called. Moves and refresh go straight to the target, while a delete is asked about
// first and then passed to the host by signal.
struct RecordingTarget : Nav::Target
{
    QStringList calls;
    void first() override { calls << QStringLiteral("first"); }
    void prior() override { calls << QStringLiteral("prior"); }
    void next() override { calls << QStringLiteral("next"); }
    void last() override { calls << QStringLiteral("last"); }
    void edit() override { calls << QStringLiteral("edit"); }
    void post() override { calls << QStringLiteral("post"); }
    void cancel() override { calls << QStringLiteral("cancel"); }
    void refresh() override { calls << QStringLiteral("refresh"); }
};

// Button values must run from 0 to ButtonCount - 1 without gaps. Digit i belongs to button i, so
// 0011111001 means that First, Prior, Post and Cancel are off.
QString enabledPattern(const Nav &nav)
{
    QString out;
    for (int i = 0; i < Nav::ButtonCount; ++i)
        out += nav.button(static_cast<Nav::Button>(i))->isEnabled() ? u'1' : u'0';
    return out;
}

} // namespace

TEST(RecordNavigatorTest, EnablingFollowsTheDatasetState)
{
    struct Case
    {
        const char *name;
        // Six flags, in the order the cases fill them: open, on the first row, on the last row,
        // changeable, empty, being edited.
        Nav::DatasetState state;
        Nav::EnablementStyle style;
        const char *expected; // First Prior Next Last Insert Delete Edit Post Cancel Refresh
    };
    const Case cases[] = {
        {"inactive", {false, true, true, true, true, false}, Nav::EnablementStyle::Traditional, "0000000000"},
        {"empty", {true, true, true, true, true, false}, Nav::EnablementStyle::Traditional, "0000101001"},
        {"middle row", {true, false, false, true, false, false}, Nav::EnablementStyle::Traditional, "1111111001"},
        {"first row", {true, true, false, true, false, false}, Nav::EnablementStyle::Traditional, "0011111001"},
        {"last row editing", {true, false, true, true, false, true}, Nav::EnablementStyle::Traditional, "1100110111"},
        {"read-only", {true, false, false, false, false, false}, Nav::EnablementStyle::Traditional, "1111000000"},
        {"no browse on edit", {true, false, false, true, false, true}, Nav::EnablementStyle::NoBrowseOnEdit, "0000000111"},
    };
    RecordingTarget target;
    for (const Case &c : cases) {
        // A new navigator per case keeps one case's state and style out of the next.
        Nav nav;
        nav.setTarget(&target);
        nav.setEnablementStyle(c.style);
        nav.setDatasetState(c.state);
        EXPECT_EQ(enabledPattern(nav), QString::fromLatin1(c.expected)) << c.name;
    }
    // The state is that of the middle row case, which gives 1111111001 once a target is set.
    Nav detached;
    detached.setDatasetState({true, false, false, true, false, false});
    EXPECT_EQ(enabledPattern(detached), QStringLiteral("0000000000")); // no data source: inert
}

TEST(RecordNavigatorTest, DeleteAsksFirstAndHandsTheRestToTheHost)
{
    RecordingTarget target;
    ScriptedPrompter prompter;
    Nav nav;
    nav.setTarget(&target);
    nav.setPrompter(&prompter);
    nav.setSaveDate(true);
    nav.setDatasetState({true, false, false, true, false, false});
    // A spy records only what is sent after it is made, so both come before the clicks.
    QSignalSpy hostCalls(&nav, &Nav::afterSaveDBDate);
    QSignalSpy clicks(&nav, &Nav::buttonClicked);

    prompter.answers = {PromptAnswer::No};
    nav.clickButton(Nav::Delete);
    EXPECT_EQ(hostCalls.count(), 0);
    EXPECT_EQ(clicks.count(), 1); // OnClick comes in any case
    // Ends the test unless exactly one question was asked, as asked[0] is read next.
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("批量删除需整行选择，否则仅删除单行数据\r\n是否继续删除选中的数据? "));
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral(" 删除数据"));

    prompter.answers = {PromptAnswer::Yes};
    nav.clickButton(Nav::Delete);
    ASSERT_EQ(hostCalls.count(), 1);
    EXPECT_EQ(hostCalls[0][0].value<Nav::Button>(), Nav::Delete);
    EXPECT_TRUE(target.calls.isEmpty()); // the dataset itself is left to the host

    nav.clickButton(Nav::Next);
    nav.clickButton(Nav::Refresh);
    EXPECT_EQ(target.calls, (QStringList{QStringLiteral("next"), QStringLiteral("refresh")}));
    // One for the confirmed delete and one each for next and refresh; the refused delete added
    // none.
    EXPECT_EQ(hostCalls.count(), 3);
}

TEST(RecordNavigatorTest, KeysMoveTheFocusAndSpaceClicks)
{
    RecordingTarget target;
    Nav nav;
    nav.setTarget(&target);
    nav.setDatasetState({true, false, false, true, false, false});
    nav.show();
    nav.setFocus();
    QTest::keyClick(&nav, Qt::Key_Left); // stops at the first button
    EXPECT_EQ(nav.focusedButton(), Nav::First);
    QTest::keyClick(&nav, Qt::Key_Right);
    QTest::keyClick(&nav, Qt::Key_Right);
    EXPECT_EQ(nav.focusedButton(), Nav::Next);
    QTest::keyClick(&nav, Qt::Key_Space);
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("next")});
    // Refresh is at most seven steps from Next (position 2 to 9), so twelve presses also cover
    // running past the end.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(&nav, Qt::Key_Right);
    EXPECT_EQ(nav.focusedButton(), Nav::Refresh); // stops at the last
}

TEST(RecordNavigatorTest, PreviousAndNextRepeatWhileHeld)
{
    Nav nav;
    EXPECT_TRUE(nav.button(Nav::Prior)->autoRepeat());
    EXPECT_EQ(nav.button(Nav::Next)->autoRepeatDelay(), 400);
    // Held for a second, the button repeats at 400 ms and then at 100 ms steps, about seven times
    // in all.
    EXPECT_EQ(nav.button(Nav::Next)->autoRepeatInterval(), 100);
    EXPECT_FALSE(nav.button(Nav::First)->autoRepeat());
}
