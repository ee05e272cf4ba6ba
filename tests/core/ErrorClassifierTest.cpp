// Which status text an error that no handler caught leaves in the error panel.
#include "common/ErrorClassifier.h"

#include <gtest/gtest.h>

using namespace vellora;

// Feeds error messages to the classifier and checks the panel text, whether the panel changes at
// all, and whether the program should switch to Access. A message is searched for known fragments
// and the first match decides; anything unknown gets a general text. The origin of the error
// matters too: an error from a write mostly shows its own message and does not cause a switch,
// while the default origin applies the full set of fragments.
TEST(ErrorClassifierTest, FirstMatchingFragmentDecides)
{
    struct Case
    {
        QString message;
        QString panel;
        bool toAccess;
    };
    // Passed in because the texts for a missing Access or ODBC source begin with this folder.
    const QString folder = QStringLiteral("D:\\MirServer\\Mud2\\DB\\");
    const Case cases[] = {
        {QStringLiteral("Error $2108: engine missing"), QStringLiteral("BDE驱动未安装"), true},
        {QStringLiteral("code $210d net file"), QStringLiteral("请尝试删除C盘下的 PDOXUSRS.NET文件或重启电脑"), false},
        {QStringLiteral("$2501 Insufficient memory"), QStringLiteral("请修改BDE缓存或重启电脑"), false},
        {QStringLiteral("An error occurred in the borland database engine"), QStringLiteral("BDE错误,数据库打开失败！！！"), false},
        {QStringLiteral("Paradox 表 StdItems.DB 已截断"), QStringLiteral("BDE错误,数据库打开失败！！！"), false},
        {QStringLiteral("$3E06 init"), QStringLiteral("BDE初始化失败"), false},
        {QStringLiteral("Cannot perform this operation on a closed dataset"), QStringLiteral("当前数据库为关闭状态，无法执行其他操作"), false},
        {QStringLiteral("Cannot create file \"a.txt\""), QStringLiteral("您导出的文件可能被占用打开，无法导出"), false},
        {QStringLiteral("[Microsoft][ODBC Microsoft Access Driver] Could not find file"), folder + QStringLiteral(" 未找到，打开时失败！"), false},
        {QStringLiteral("[unixODBC][Driver Manager]Data source name not found"), folder + QStringLiteral(" 未找到，打开时失败！"), false},
        {QStringLiteral("something else"), QStringLiteral("其他错误！！！"), false},
        // Order matters: $2108 wins over a later fragment in the same message.
        {QStringLiteral("Borland Database Engine $2108"), QStringLiteral("BDE驱动未安装"), true},
    };
    for (const Case &c : cases) {
        const ErrorClassification result = classifyError(c.message, folder);
        EXPECT_TRUE(result.changesPanel) << c.message.toStdString();
        EXPECT_EQ(result.panelText, c.panel) << c.message.toStdString();
        EXPECT_EQ(result.switchToAccess, c.toAccess) << c.message.toStdString();
    }
}

// With no message there is nothing to show, so the panel keeps its present text.
TEST(ErrorClassifierTest, AnEmptyMessageLeavesThePanel)
{
    EXPECT_FALSE(classifyError(QString(), QString()).changesPanel);
}

// The texts are chosen to contain fragments that would be replaced, or would cause a switch, if
// they came from opening a database.
TEST(ErrorClassifierTest, AWriteErrorShowsItsOwnTextAndNeverSwitchesTheMode)
{
    const QString folder = QStringLiteral("D:\\MirServer\\Mud2\\DB\\");
    const QString changed = QStringLiteral("Paradox 数据表 StdItems.DB 已被其他程序修改，请重新打开后再修改");
    const QString locked = QStringLiteral("写入失败：数据库“GeeM2.db”正被其他程序使用（已锁定），请稍后再试");
    // From an open, $2108 asks for the switch to Access. After a failed write the mode must stay,
    // and the message is shown as it is.
    const QString missing = QStringLiteral("Error $2108 while writing");
    struct Case
    {
        QString message;
        QString panel;
    };
    // Three messages pass through unchanged. The closed-dataset message is still translated, so a
    // write does not skip the fragments altogether.
    const Case cases[] = {
        {changed, changed},
        {locked, locked},
        {missing, missing},
        {QStringLiteral("Cannot perform this operation on a closed dataset"), QStringLiteral("当前数据库为关闭状态，无法执行其他操作")},
    };
    for (const Case &c : cases) {
        const ErrorClassification result = classifyError(c.message, folder, ErrorOrigin::Write);
        EXPECT_TRUE(result.changesPanel) << c.message.toStdString();
        EXPECT_EQ(result.panelText, c.panel) << c.message.toStdString();
        EXPECT_FALSE(result.switchToAccess) << c.message.toStdString();
    }
    // The same Paradox text from an open still gets the open classification.
    EXPECT_EQ(classifyError(changed, folder).panelText, QStringLiteral("BDE错误,数据库打开失败！！！"));
    EXPECT_FALSE(classifyError(QString(), folder, ErrorOrigin::Write).changesPanel);
}
