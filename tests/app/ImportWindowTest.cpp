// The import dialog driven through the window: opening on the current tab, asking before emptying a table,
// the busy state during a run, the categories and the search put back, the error log and the text kept.
#include "demo/DemoServer.h"
#include "BackgroundRun.h"
#include "DataGrid.h"
#include "ImportDialog.h"
#include "MainWindow.h"
#include "parts/FindingPart.h"
#include "parts/BackupsPart.h"
#include "parts/InterchangePart.h"
#include "support/EditorWindow.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace vellora;

// Runs the import dialog from the main window and checks the outcome in the table, in the dialog's
// text box, in the recorded prompts and in the database file. A test opens the dialog on a tab,
// puts lines into the box, queues its answers and clicks the import button; clickImport also waits
// until the background work is over. The tests that act during a run click the button themselves
// and wait later. PrintTo stands in the global namespace beside QString, so that GoogleTest finds
// it and prints failed texts readably.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    // The literals hold Chinese text, so they are decoded explicitly as UTF-8 rather than by any
    // locale.
    return QString::fromUtf8(text);
}

class ImportWindowTest : public vellora::test::EditorWindowTest
{
protected:
    void SetUp() override
    {
        // The window must exist before its state can be changed, so the notice is switched off
        // only after the start.
        startOnDemoServer();
        // The save notice comes a second after the start, and would wait for an answer in the middle
        // of a run that takes longer on a busy machine.
        window->state().noticeShown = true;
    }

    Dataset &table(int index) { return window->database().table(index); }
    void showTab(int index)
    {
        window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(index);
    }
    template <typename T> T *control(const char *name)
    {
        // Works only once the dialog has been opened, and returns null after a recorded failure: a
        // function with a return value cannot use ASSERT, so callers would go on with the null
        // pointer.
        T *found = window->interchange().importDialog()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Clicks "导入数据" on the window; the dialog shows over it.
    ImportDialog *openDialog(int tab)
    {
        // The tab is chosen before the click because the dialog takes its target table from the
        // current tab.
        showTab(tab);
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("ImportDB")), Qt::LeftButton);
        ImportDialog *dialog = window->interchange().importDialog();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog && dialog->isVisible());
        // Error logs are sent to the test's own folder; the check keeps a missing dialog from
        // crashing after the failure above was recorded.
        if (dialog)
            dialog->setLogBaseFolder(dir.filePath(QStringLiteral("logs")));
        return dialog;
    }
    void typeText(const QString &text) { control<QPlainTextEdit>("Memo1")->setPlainText(text); }
    void clickImport()
    {
        QPushButton *button = control<QPushButton>("Button2");
        // A click on a disabled button would do nothing, and the wait below would then pass
        // without any run.
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        // The import goes on after the click returns; without this wait the checks would read the
        // table in the middle of it.
        ASSERT_TRUE(test::waitForBackgroundRuns());
    }
    QStringList names(int index)
    {
        // Reads the unfiltered rows, so a category or a search in force cannot hide imported
        // records. Table 2 keeps its names in MagName.
        Dataset &dataset = table(index);
        const int name = dataset.fieldIndex(index == 2 ? u("MagName") : u("Name"));
        QStringList list;
        for (int row = 0; row < dataset.unfilteredCount(); ++row)
            list << dataset.unfilteredText(row, name);
        return list;
    }
};

} // namespace

TEST_F(ImportWindowTest, TheDialogFollowsTheTabAndImportsTheText)
{
    ImportDialog *dialog = openDialog(1);
    EXPECT_EQ(dialog->windowTitle(), u("数据导入"));
    EXPECT_TRUE(control<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_FALSE(control<QPushButton>("Button2")->isEnabled()) << "nothing to import yet";
    const QStringList before = names(1);
    // The first line names the columns and the second is the record, hence the later message of 1
    // imported and 1 skipped.
    typeText(u("Name,Race\n鸡 王,1\n"));
    EXPECT_TRUE(control<QPushButton>("Button1")->isEnabled());
    QCheckBox *zeroFill = control<QCheckBox>("CheckBox3");
    zeroFill->setChecked(true);
    clickImport();

    // The new monster is appended and the existing ones keep their order.
    EXPECT_EQ(names(1), before + QStringList{u("鸡 王")});
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, u("导入成功(数据已备份)\r\n导入 1 条，跳过 1 行"));
    EXPECT_EQ(control<QPlainTextEdit>("Memo1")->toPlainText(), QString());
    EXPECT_FALSE(zeroFill->isChecked()) << "the options are cleared after an insert run";
    EXPECT_FALSE(control<QPushButton>("Button2")->isEnabled());
    // The row is in the database file, not only in the grid.
    EXPECT_EQ(vellora::test::RawDatabase(window->database().databasePath())
                  .rows(QStringLiteral("SELECT count(*) FROM Monster WHERE Name = '鸡 王'")),
              QStringList{u("1")});

    // An empty box says so and starts nothing.
    dialog->startImport();
    // startImport is called directly because the button is disabled while the box is empty, so a
    // click could not reach this message.
    EXPECT_EQ(prompter.asked.last().text, u("无任何可导入数据"));
}

TEST_F(ImportWindowTest, EmptyingTheTableIsAskedFirst)
{
    openDialog(2);
    const QStringList before = names(2);
    typeText(u("90,新技能,1"));
    control<QCheckBox>("CheckBox1")->setChecked(true);
    // The first attempt is refused; the table and the typed line must both survive it, so that the
    // second attempt needs no new text.
    prompter.answers = {PromptAnswer::No};
    clickImport();
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(
        prompter.asked[0].text.startsWith(u("导入前将清空“技能”的全部数据（共 %1 条）").arg(before.size())))
        << prompter.asked[0].text.toStdString();
    // A question about losing the whole table has to default to the harmless answer, so that a
    // careless Enter deletes nothing.
    EXPECT_EQ(prompter.asked[0].defaultAnswer, PromptAnswer::No);
    EXPECT_EQ(names(2), before);
    EXPECT_EQ(control<QPlainTextEdit>("Memo1")->toPlainText(), u("90,新技能,1"));

    prompter.answers = {PromptAnswer::Yes};
    clickImport();
    // Only the imported skill is left, which shows that the old rows were removed before the
    // insert.
    EXPECT_EQ(names(2), QStringList{u("新技能")});
}

TEST_F(ImportWindowTest, ARunIsBusyRefusesToCloseAndHoldsTheAutomaticBackup)
{
    window->backups().setAutomaticBackup(true);
    auto *backupTimer = window->findChild<QTimer *>(QStringLiteral("BackupTimer"));
    // The timer must be running beforehand, or finding it stopped during the run would prove
    // nothing.
    ASSERT_TRUE(backupTimer->isActive());
    ImportDialog *dialog = openDialog(0);
    typeText(u("1,新剑,5\n2,新刀,5\n"));
    // Each flag starts with the opposite of what is expected later, so the test also fails if the
    // callback never runs.
    bool busy = false, textEnabled = true, timerActive = true, stillShown = false;
    // The run lets the window's events through: a close request arrives in the middle of it.
    QTimer::singleShot(0, dialog, [&] {
        // Values are only collected here, while the run is going on; they are checked after it has
        // ended.
        busy = dialog->isBusy();
        textEnabled = control<QPlainTextEdit>("Memo1")->isEnabled();
        timerActive = backupTimer->isActive();
        // The request has to be refused: closing now would take the dialog away from under its own
        // run.
        dialog->close();
        stillShown = dialog->isVisible();
    });
    clickImport();
    EXPECT_TRUE(busy);
    EXPECT_FALSE(textEnabled);
    EXPECT_FALSE(timerActive);
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(prompter.captions().contains(u("导入数据")));
    // The refusal is the first prompt, so it came before the message that reports the result.
    EXPECT_EQ(prompter.asked.first().text, u("正在导入数据，无法关闭！！"));
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(backupTimer->isActive()) << "the countdown goes on after the run";
    EXPECT_TRUE(dialog->isVisible());
    // The same request succeeds once the run is over, so the refusal depended on the busy state
    // alone.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ImportWindowTest, CategoriesAndSearchArePutBackAndNewItemsFollowTheLargestNumber)
{
    Dataset &items = table(0);
    showTab(0);
    auto *side = window->findChild<QCheckBox *>(u("CBL1"));
    if (!side->isChecked())
        QTest::mouseClick(side, Qt::LeftButton, {}, side->rect().center());
    auto *weapons = window->findChild<QCheckBox *>(u("CheckBox_武器"));
    ASSERT_NE(weapons, nullptr);
    QTest::mouseClick(weapons, Qt::LeftButton, {}, weapons->rect().center());
    // Filter text and shown count are kept from before the run and compared with the state after
    // it.
    const QString filter = items.filterText();
    window->finding().setSearchBoxText(0, u("剑"));
    const int shown = items.recordCount();
    const int idx = items.fieldIndex(u("Idx"));
    // The largest number is searched over the unfiltered rows, since the record holding it may be
    // hidden by category and search.
    qint64 largest = 0;
    for (int row = 0; row < items.unfilteredCount(); ++row)
        largest = qMax(largest, items.unfilteredValue(row, idx).toLongLong());
    const int total = items.unfilteredCount();

    openDialog(0);
    // The number 0 in the first column asks for a new one: if the largest is 120, the item must
    // get 121.
    typeText(u("0,金创药 小,0\n"));
    clickImport();

    EXPECT_EQ(items.unfilteredCount(), total + 1);
    // Rows count from 0, so the old total is the index of the appended row; in a table of 50 it is
    // row 50.
    EXPECT_EQ(items.unfilteredText(total, idx), QString::number(largest + 1));
    EXPECT_EQ(items.unfilteredText(total, items.fieldIndex(u("Name"))), u("金创药 小"));
    EXPECT_TRUE(weapons->isChecked());
    EXPECT_EQ(items.filterText(), filter);
    EXPECT_TRUE(items.isFiltered());
    EXPECT_EQ(window->findChild<QLineEdit *>(u("Search1"))->text(), u("剑"));
    // The new item's name lacks the searched character, so the restored search hides it and the
    // shown count stays the same.
    EXPECT_EQ(items.recordCount(), shown);
}

TEST_F(ImportWindowTest, ReplacingKeepsTheLinesNotAppliedAndOffersTheLog)
{
    Dataset &items = table(0);
    const int idx = items.fieldIndex(u("Idx"));
    const int name = items.fieldIndex(u("Name"));
    const QString firstNumber = items.unfilteredText(0, idx);
    ImportDialog *dialog = openDialog(0);
    QStringList opened;
    // Records the path in place of opening the log, so the test can read the file itself.
    dialog->setLogOpener([&](const QString &path) { opened << path; });
    control<QCheckBox>("CheckBox2")->setChecked(true);
    // Two lines: the first carries the number of an existing item and renames it, the second has
    // "abc" where a number belongs and must be left over.
    typeText(firstNumber + u(",新名字\nabc,坏\n"));
    // One answer is for the result message, the other for the offer to show the log.
    prompter.answers = {PromptAnswer::Ok, PromptAnswer::Ok};
    clickImport();

    EXPECT_EQ(items.unfilteredText(0, name), u("新名字"));
    EXPECT_EQ(items.unfilteredText(0, idx), firstNumber);
    // The applied line is gone from the box and the failed one stays, ready to be corrected and
    // run again.
    EXPECT_EQ(control<QPlainTextEdit>("Memo1")->toPlainText(), u("abc,坏"));
    EXPECT_TRUE(control<QCheckBox>("CheckBox2")->isChecked()) << "the replace run keeps the options";
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_EQ(prompter.asked[0].text, u("替换成功(数据已备份),但替换时产生了错误！\r\n替换 1 条，新增 0 "
                                        "条，跳过 1 行，未导入的 1 行留在文本框中"));
    EXPECT_TRUE(prompter.asked[1].text.startsWith(u("替换时，产生了错误，是否查看？")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], dialog->lastLogPath());
    EXPECT_TRUE(opened[0].contains(u("错误日志")));
    QFile log(opened[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log is written in GBK, so reading it as UTF-8 would garble the Chinese lines compared
    // below.
    QStringDecoder gbk("GBK");
    const QString logText = gbk.decode(log.readAll());
    const QStringList logLines = logText.split(u("\r\n"));
    // Guards the access to the first three lines, two of heading and one of error.
    ASSERT_GE(logLines.size(), 3);
    EXPECT_TRUE(logLines[0].startsWith(u("导入版本名称：")));
    EXPECT_TRUE(logLines[1].startsWith(u("导入时间：")));
    EXPECT_EQ(logLines[2], u("第 2 行：编号“abc”不是数字，未替换：abc,坏"));
}

TEST_F(ImportWindowTest, AFileDroppedOnTheTextBoxIsLoaded)
{
    openDialog(1);
    const QString file = dir.filePath(QStringLiteral("monsters.txt"));
    {
        // The inner block closes the file before the drop, so that the dialog finds all of its
        // content on disk.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QStringEncoder gbk("GBK");
        out.write(gbk.encode(u("鸡,1\r\n鹿,2\r\n")));
    }
    auto *text = control<QPlainTextEdit>("Memo1");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The viewport of a scroll area receives its drag events, not the text box itself, and a drag
    // enters before it drops.
    QApplication::sendEvent(text->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text->viewport(), &drop);
    // The line ends of the file become plain newlines, and the final one does not leave an empty
    // line behind.
    EXPECT_EQ(text->toPlainText(), u("鸡,1\n鹿,2"));
    EXPECT_EQ(control<QLineEdit>("JvFilenameEdit1")->text(), QDir::toNativeSeparators(file));
    EXPECT_TRUE(control<QPushButton>("Button2")->isEnabled());
}

namespace {

// Lines of new monsters, enough that reading them keeps the run going while the test acts.
QString manyMonsters(int count)
{
    QStringList lines;
    // The second field cycles through 0 to 6: i = 8 gives "导入怪8,1". The names differ, so no two
    // lines are equal.
    for (int i = 0; i < count; ++i)
        lines << u("导入怪%1,%2").arg(i).arg(i % 7);
    return lines.join(u'\n');
}

} // namespace

TEST_F(ImportWindowTest, ACancelBeforeTheWriteLeavesTheTableAsItWas)
{
    window->editableSettings().backupBeforeImport = true;
    const auto importBackups = [this] {
        // The folder is listed anew on each call, so the same helper serves after the cancelled
        // run and after the complete one.
        return QDir(server + u("/Mud2/DB/Back")).entryList({u("导入_*")}, QDir::Dirs);
    };
    ImportDialog *dialog = openDialog(1);
    const QStringList before = names(1);
    // Reads the stored rows from the file, beside the window's own table, to show that the cancel
    // left both unchanged.
    vellora::test::RawDatabase raw(window->database().databasePath());
    const QStringList storedBefore = raw.rows(QStringLiteral("SELECT count(*) FROM Monster"));
    const QString text = manyMonsters(20000);
    typeText(text);
    // clickImport would wait for the end of the run, which leaves no moment to cancel it.
    QTest::mouseClick(control<QPushButton>("Button2"), Qt::LeftButton);
    // The run goes on off the window's thread behind its box; "取消" is pressed before the window's loop
    // has even seen the end of the reading.
    auto *box = dialog->findChild<BackgroundRun *>();
    // The progress box is a child of the dialog while the run lasts; without it there is nothing
    // to cancel.
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    EXPECT_TRUE(dialog->isBusy());
    QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("runCancelButton")), Qt::LeftButton);
    ASSERT_TRUE(test::waitForBackgroundRuns());

    EXPECT_EQ(names(1), before);
    EXPECT_FALSE(table(1).hasPendingChanges());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM Monster")), storedBefore);
    ASSERT_FALSE(prompter.asked.isEmpty());
    EXPECT_EQ(prompter.asked.last().text, u("已取消，没有写入任何内容"));
    EXPECT_EQ(control<QPlainTextEdit>("Memo1")->toPlainText(), text) << "the lines stay for another try";
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(importBackups().isEmpty()) << "a run that wrote nothing leaves no backup behind";

    // The same lines imported to the end.
    prompter.asked.clear();
    clickImport();
    // The lines left in the box are imported unchanged, so the cancelled attempt must not have
    // added any of its own: exactly 20000 more.
    EXPECT_EQ(names(1).size(), before.size() + 20000);
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT count(*) FROM Monster")),
              QStringList{QString::number(storedBefore.value(0).toInt() + 20000)});
    EXPECT_EQ(prompter.asked.value(0).text.left(4), u("导入成功"));
    EXPECT_TRUE(prompter.asked.value(0).text.startsWith(u("导入成功(数据已备份)"))) << prompter.asked.value(0).text.toStdString();
    // The single backup belongs to the second run, because the folder was found empty after the
    // first.
    EXPECT_EQ(importBackups().size(), 1);
}

TEST_F(ImportWindowTest, ClicksAndKeysOnTheWindowDuringARunNeitherReenterItNorLoseAnEdit)
{
    // A monster's name changed and waiting to be saved.
    Dataset &monsters = table(1);
    const int name = monsters.fieldIndex(u("Name"));
    monsters.setCurrentRow(0);
    monsters.setText(name, u("改过的鸡"));
    monsters.post();
    ASSERT_TRUE(monsters.hasPendingChanges());
    // Taken after the edit, so the changed name is part of what must survive the run.
    const QStringList monstersBefore = names(1);

    ImportDialog *dialog = openDialog(0);
    const int items = table(0).unfilteredCount();
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << u("0,导入物品%1,5").arg(i);
    typeText(lines.join(u'\n'));
    // Clicked directly, as the input below has to arrive before the run is over.
    QTest::mouseClick(control<QPushButton>("Button2"), Qt::LeftButton);
    ASSERT_NE(dialog->findChild<BackgroundRun *>(), nullptr);

    // What an operator does meanwhile, through the window system as real input comes: a click on a cell
    // of the monster grid and typing into it, Ctrl+Z, a second click on "导入数据".
    showTab(1);
    DataGrid *grid = window->grid(1);
    const QRect cell = grid->visualRect(grid->model()->index(1, name));
    // The cell lies in viewport coordinates, while a click sent to the window handle needs
    // coordinates of the whole window.
    const QPoint inWindow = grid->viewport()->mapTo(window.get(), cell.center());
    // Sent to the window handle so that the modal progress box can block it; a click sent straight
    // to the widget would bypass that block.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow);
    QTest::keyClick(window->windowHandle(), Qt::Key_X);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    // An undo that got through would take back the renamed monster that is still waiting to be
    // saved.
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QPushButton *importButton = control<QPushButton>("Button2");
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                      importButton->mapTo(dialog, importButton->rect().center()));
    ASSERT_TRUE(test::waitForBackgroundRuns());

    // A second run started by the click on the import button would have added the 20000 items
    // again.
    EXPECT_EQ(table(0).unfilteredCount(), items + 20000) << "the run ran once";
    EXPECT_EQ(names(1), monstersBefore) << "the monster grid took no input during the run";
    EXPECT_TRUE(monsters.hasPendingChanges());
    // The waiting edit must still be writable after the run, so it is saved now and looked up in
    // the file.
    window->applyPendingOf(1, LockWait::Patient);
    EXPECT_EQ(vellora::test::RawDatabase(window->database().databasePath())
                  .rows(QStringLiteral("SELECT count(*) FROM Monster WHERE Name = '改过的鸡'")),
              QStringList{u("1")});
}
