// The window and another program writing its folder at once: a change a script made is noticed, said on
// the status bar and read again when the operator says so; the window's own writes are not taken for it.
#include "dataset/Dataset.h"
#include "MainWindow.h"
#include "parts/DiskChangesPart.h"
#include "support/CliProcess.h"
#include "support/EditorWindow.h"

#include <gtest/gtest.h>
#include <QProcess>

using namespace vellora;

namespace {

class DiskChangesWindowTest : public test::EditorWindowTest
{
protected:
    // The item table's Price of the item numbered `idx`, as the window holds it.
    QString priceOf(int idx)
    {
        Dataset &items = window->database().table(0);
        const int idxField = items.requireField(QStringLiteral("Idx"));
        const int priceField = items.requireField(QStringLiteral("Price"));
        for (int row = 0; row < items.recordCount(); ++row) {
            if (items.value(row, idxField).toInt() == idx)
                return items.text(row, priceField);
        }
        return QStringLiteral("<no row>");
    }
    const QString m_offer = QStringLiteral("数据已被其他程序修改，是否重新读取？");
};

} // namespace

TEST_F(DiskChangesWindowTest, AChangeAScriptMadeIsSaidAndReadAgainWhenTheOperatorSaysSo)
{
    startOnDemoServer();
    const test::CliRun run = test::cli({QStringLiteral("set"), server, QStringLiteral("items"), QStringLiteral("--filter"),
                                        QStringLiteral("Idx=1"), QStringLiteral("Price=4321")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_NE(priceOf(1), QStringLiteral("4321"));

    // Said no: the status bar keeps saying so, and the same change is not offered again.
    prompter.answers = {PromptAnswer::No};
    window->diskChanges().look();
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked.first().text, m_offer);
    EXPECT_EQ(window->statusText(7), QStringLiteral("数据已被其他程序修改"));
    EXPECT_NE(priceOf(1), QStringLiteral("4321"));
    window->diskChanges().look();
    EXPECT_EQ(prompter.asked.size(), 1);

    // The next change, said yes to: the tables are read again.
    ASSERT_EQ(test::cli({QStringLiteral("set"), server, QStringLiteral("items"), QStringLiteral("--filter"),
                         QStringLiteral("Idx=2"), QStringLiteral("Price=8765")})
                  .code,
              0);
    prompter.answers = {PromptAnswer::Yes};
    window->diskChanges().look();
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_EQ(priceOf(1), QStringLiteral("4321"));
    EXPECT_EQ(priceOf(2), QStringLiteral("8765"));
}

TEST_F(DiskChangesWindowTest, TheWindowsOwnWritesAndOtherFilesAreNoChangeOfItsTables)
{
    startOnDemoServer();
    Dataset &items = window->database().table(0);
    items.setCurrentRow(0);
    items.setValue(QStringLiteral("Price"), 99);
    items.post();
    items.applyUpdates(LockWait::Patient);
    window->diskChanges().look();

    // Another program saves a drop file: the tables did not change.
    QProcess script;
    script.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '1/1 金币\\n' | \"$0\" drops save \"$1\" 鸡 --create"),
                                        QStringLiteral(VELLORA_CLI_PATH), server});
    ASSERT_TRUE(script.waitForFinished());
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    window->diskChanges().look();
    EXPECT_TRUE(prompter.asked.isEmpty()) << prompter.asked.value(0).text.toStdString();
}
