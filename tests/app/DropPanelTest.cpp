// The drop panel and the two drop dialogs, driven as a user drives them: rows clicked, keys, typing, buttons.
#include "DropPanel.h"

#include "DataGrid.h"
#include "DatasetModel.h"
#include "DropCheckDialog.h"
#include "MainWindow.h"
#include "MonsterSettingsDialog.h"
#include "parts/DropsPart.h"
#include "SameDropsDialog.h"
#include "settings/RegFileSettingsStore.h"
#include "support/BackgroundRuns.h"
#include "support/EditorWindow.h"
#include "support/FolderSnapshot.h"
#include "support/ScriptedPrompter.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <sqlite3.h>

using namespace vellora;
using vellora::test::ScriptedPrompter;

namespace {

// Turns a UTF-8 literal into the bytes an ANSI drop file holds, for writing fixtures and for
// comparing files byte by byte.
QByteArray gbk(const char *utf8)
{
    return encodeAnsi(QString::fromUtf8(utf8));
}

// A file that cannot be opened gives "<missing>" and not an empty array, so comparing with
// QByteArray() proves that the file exists and is empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the parent folders and replaces earlier content. A failed ASSERT leaves only this helper:
// the test is marked failed, but its caller runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Monsters 鸡 (GBK file), 狼 (UTF-8 file with a mark), 鹿 (no file), a/b (no usable name), Wolf (file
// wolf.TXT).
class DropPanelTest : public vellora::test::EditorWindowTest
{
protected:
    // Built from the base class's server, which is initialised before this member. The closing
    // slash lets tests append a file name directly.
    QString drops = server + QStringLiteral("/Mir200/Envir/MonItems/");

    // The database and the drop files are written before startEditor(), so the window opens on a
    // finished server folder. It ends on the monster tab with CBL2 ticked, which the tests below
    // take as given.
    void SetUp() override
    {
        const QString dbPath = server + QStringLiteral("/Mud2/DB/GeeM2.db");
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
        sqlite3 *db = nullptr;
        // SQLite creates a missing database file but not its folders, hence the mkpath above.
        ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
        // The insert order of the monsters sets the row numbers used with clickRow(): 鸡 is 0, 狼 1,
        // 鹿 2, a/b 3 and Wolf 4.
        const char *sql = "CREATE TABLE StdItems(\"Idx\" INTEGER, \"Name\" TEXT(30), \"StdMode\" INTEGER);"
                          "INSERT INTO StdItems VALUES(0,'木剑',5);"
                          "CREATE TABLE Monster(\"Name\" TEXT(30), \"Lvl\" INTEGER);"
                          "INSERT INTO Monster VALUES('鸡',1),('狼',2),('鹿',3),('a/b',4),('Wolf',5);"
                          "CREATE TABLE Magic(\"MagID\" INTEGER, \"MagName\" TEXT(30)); INSERT INTO Magic "
                          "VALUES(1,'火球术');";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the editor opens the same file, so that this connection holds nothing on
        // it.
        sqlite3_close(db);
        writeAll(drops + QStringLiteral("鸡.txt"), gbk("1/2 木剑\r\n1/3 金币 10\r\n"));
        writeAll(drops + QStringLiteral("狼.txt"),
                 QByteArray("\xEF\xBB\xBF") + QStringLiteral("1/5 木剑\r\n").toUtf8());
        writeAll(drops + QStringLiteral("wolf.TXT"), gbk("1/9 木剑\r\n"));

        startEditor();
        tabs()->setCurrentIndex(1);
        QCheckBox *box = window->findChild<QCheckBox *>(QStringLiteral("CBL2"));
        // Clicked only when clear, since a click on a ticked box would untick it. The point lies 5
        // pixels from the left edge because a check box reacts on its mark and label, and the
        // centre of a wide one may miss both.
        if (!box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        ASSERT_TRUE(box->isChecked());
    }

    // These accessors find widgets by object name at each call. A renamed widget gives null here,
    // and the test then fails where it uses the pointer.
    QTabWidget *tabs() { return window->findChild<QTabWidget *>(QStringLiteral("PageControl1")); }
    DataGrid *grid() { return window->grid(1); }
    QGroupBox *group() { return window->findChild<QGroupBox *>(QStringLiteral("GroupBox13")); }
    QPushButton *button() { return window->findChild<QPushButton *>(QStringLiteral("Button2")); }
    QCheckBox *autoSave() { return window->findChild<QCheckBox *>(QStringLiteral("AutoSave1")); }
    QPlainTextEdit *memo() { return window->findChild<QPlainTextEdit *>(QStringLiteral("Memo1")); }

    // Clicks through the viewport, which is where an item view receives its mouse events and whose
    // coordinates visualRect() uses. A hidden column has no usable rectangle, so the first visible
    // one is sought. The row has to be in view, as nothing scrolls to it.
    void clickRow(int row)
    {
        int column = 0; // the first column shown (the SQLite rowid is hidden)
        while (grid()->isColumnHidden(column))
            ++column;
        const QRect cell = grid()->visualRect(window->model(1)->index(row, column));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Sends the text one character at a time, so the memo changes once per character, as it would
    // under a user's hands. The cursor is moved to the end first, so a leading '\n' in the text
    // starts a new line after the loaded ones.
    void typeAtEnd(const QString &text)
    {
        memo()->setFocus();
        memo()->moveCursor(QTextCursor::End);
        for (const QChar c : text) {
            if (c == u'\n') {
                QTest::keyClick(memo(), Qt::Key_Return);
            } else if (c.unicode() < 0x80) {
                QTest::keyClicks(memo(), QString(c));
            } else {
                // Chinese comes from the input method, committed as text.
                QInputMethodEvent event;
                event.setCommitString(QString(c));
                QCoreApplication::sendEvent(memo(), &event);
            }
        }
    }
};

} // namespace

TEST_F(DropPanelTest, FollowsTheMonsterByClickArrowsWithoutCtrlAndWheel)
{
    clickRow(0);
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：鸡"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("1/2 木剑\n1/3 金币 10"));
    EXPECT_TRUE(memo()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("保存"));
    EXPECT_TRUE(button()->isEnabled());

    grid()->setFocus();
    // From row 0 to row 1. The UTF-8 file's mark does not appear in the memo text.
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：狼"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("1/5 木剑"));
    // With Ctrl held the panel stays on 狼 and does not go on to 鹿.
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：狼"));

    // Moves the dataset without a click or key, so the wheel event below is the user action that
    // the panel answers. Row 4 is the last of the five, so turning down cannot lead past it.
    window->database().table(1).setCurrentRow(4);
    // An angle delta of -120 is one notch of an ordinary wheel, turned down.
    QWheelEvent wheel(QPointF(10, 10), grid()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid()->viewport(), &wheel);
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：Wolf"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("1/9 木剑")); // wolf.TXT, found whatever its letter case
}

TEST_F(DropPanelTest, MissingFileIsCreatedAndOnlyThenTheButtonSaves)
{
    clickRow(2);
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：鹿"));
    EXPECT_FALSE(memo()->isEnabled());
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("该怪物无爆率文件！"));
    EXPECT_EQ(button()->text(), QStringLiteral("创建"));
    QTest::mouseClick(button(), Qt::LeftButton);
    // Creating makes an empty file at once. The memo opens for typing only after that.
    EXPECT_EQ(readAll(drops + QStringLiteral("鹿.txt")), QByteArray());
    EXPECT_EQ(button()->text(), QStringLiteral("保存"));
    EXPECT_TRUE(memo()->isEnabled());
    EXPECT_EQ(memo()->toPlainText(), QString());
    typeAtEnd(QStringLiteral("1/7 x"));
    QTest::mouseClick(button(), Qt::LeftButton);
    // The typed line had no line end; saving adds the closing CRLF.
    EXPECT_EQ(readAll(drops + QStringLiteral("鹿.txt")), QByteArray("1/7 x\r\n"));

    // Creating fails (a folder stands where the file would go): the button stays "创建".
    QFile::remove(drops + QStringLiteral("wolf.TXT"));
    clickRow(4);
    ASSERT_EQ(button()->text(), QStringLiteral("创建"));
    // The folder is made only after the click on row 4. The panel has already found no file and
    // offers "创建", so the failure comes from the creation itself.
    QDir().mkpath(drops + QStringLiteral("Wolf.txt"));
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_EQ(button()->text(), QStringLiteral("创建"));
    EXPECT_FALSE(memo()->isEnabled());
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("该怪物无爆率文件！"));
}

TEST_F(DropPanelTest, UnusableNameKeepsThePanelDisabled)
{
    clickRow(3);
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：a/b"));
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_FALSE(memo()->isEnabled());
    EXPECT_TRUE(memo()->toPlainText().contains(QStringLiteral("不能用作爆率文件名")));
    // The slash in a/b must not be taken as a path, which would leave a folder "a" behind.
    EXPECT_FALSE(QFileInfo::exists(drops + QStringLiteral("a")));
}

TEST_F(DropPanelTest, SaveWritesTheLoadedFileInItsEncodingAndAutoSaveOnEveryChange)
{
    clickRow(1);
    // The memo shows no empty last line for the file's closing CRLF, so the leading '\n' begins
    // line two.
    typeAtEnd(QStringLiteral("\n1/6 回春散"));
    QTest::mouseClick(button(), Qt::LeftButton);
    // The file keeps its mark and UTF-8 encoding, and each line, the last included, ends in CRLF.
    EXPECT_EQ(readAll(drops + QStringLiteral("狼.txt")),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("1/5 木剑\r\n1/6 回春散\r\n").toUtf8());

    clickRow(0);
    QTest::mouseClick(autoSave(), Qt::LeftButton, {}, QPoint(5, autoSave()->height() / 2));
    ASSERT_TRUE(autoSave()->isChecked());
    typeAtEnd(QStringLiteral("\n1"));
    // No button was pressed. The bare "1" is written as it stands, since auto-save does not wait
    // for a complete drop line.
    EXPECT_EQ(readAll(drops + QStringLiteral("鸡.txt")), gbk("1/2 木剑\r\n1/3 金币 10\r\n1\r\n"));
    // Moving on with auto-save saves nothing more and asks nothing.
    clickRow(1);
    EXPECT_TRUE(prompter.asked.isEmpty());
    EXPECT_EQ(readAll(drops + QStringLiteral("鸡.txt")), gbk("1/2 木剑\r\n1/3 金币 10\r\n1\r\n"));
}

// A save refused (the file changed on disk meanwhile) stands in the error panel until the next good
// save, which clears the panel; the error list keeps the refusal.
TEST_F(DropPanelTest, AGoodSaveClearsAnEarlierRefusalFromTheErrorPanel)
{
    clickRow(0);
    typeAtEnd(QStringLiteral("\n1/7 木剑"));
    writeAll(drops + QStringLiteral("鸡.txt"), gbk("1/2 木剑\r\n")); // another program writes it meanwhile
    QTest::mouseClick(button(), Qt::LeftButton);
    // Kept so that the log can be searched for this same message after the panel has moved on.
    const QString refusal = window->statusText(7);
    EXPECT_TRUE(refusal.contains(QStringLiteral("鸡.txt"))) << refusal.toStdString();
    // The refused save leaves the other program's content in place, without the typed line.
    EXPECT_EQ(readAll(drops + QStringLiteral("鸡.txt")), gbk("1/2 木剑\r\n"));

    prompter.choices = {1}; // the refused text is given up
    // The refused text still counts as unsaved, so leaving the row asks first and takes the choice
    // set above.
    clickRow(1);
    typeAtEnd(QStringLiteral("\n1/6 回春散"));
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_EQ(readAll(drops + QStringLiteral("狼.txt")),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("1/5 木剑\r\n1/6 回春散\r\n").toUtf8());
    EXPECT_EQ(window->statusText(7), QStringLiteral("暂无错误"));
    ASSERT_FALSE(window->errorLog().isEmpty());
    // Compared by its ending, which leaves room for anything the log puts in front of the message.
    EXPECT_TRUE(window->errorLog().last().endsWith(refusal)) << window->errorLog().last().toStdString();
}

TEST_F(DropPanelTest, LeavingChangedTextAsksSaveDiscardOrStay)
{
    // The bytes from before any typing, to prove later that discarding wrote nothing.
    const QByteArray before = readAll(drops + QStringLiteral("鸡.txt"));
    clickRow(0);
    typeAtEnd(QStringLiteral("X"));
    prompter.choices = {2}; // stay
    clickRow(1);
    EXPECT_EQ(prompter.asked.size(), 1);
    // The click went to row 1, yet the panel still belongs to 鸡 and keeps the typed X.
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：鸡"));
    EXPECT_TRUE(memo()->toPlainText().endsWith(u'X'));

    prompter.choices = {1}; // discard
    // Staying did not settle the matter: the same click asks again, and this time the text is
    // given up.
    clickRow(1);
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为：狼"));
    EXPECT_EQ(readAll(drops + QStringLiteral("鸡.txt")), before);

    clickRow(0);
    typeAtEnd(QStringLiteral("\nY"));
    prompter.choices = {0}; // save
    clickRow(1);
    // The text was loaded afresh from the file on returning to 鸡, so the discarded X is absent and
    // only Y is added.
    EXPECT_EQ(readAll(drops + QStringLiteral("鸡.txt")), gbk("1/2 木剑\r\n1/3 金币 10\r\nY\r\n"));
}

TEST_F(DropPanelTest, ClosingTheDatabaseClearsThePanel)
{
    clickRow(0);
    ASSERT_TRUE(window->closeDatabase());
    EXPECT_EQ(group()->title(), QStringLiteral("当前怪物为："));
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_FALSE(memo()->isEnabled());
    // With no file path left, the panel no longer points at a file of the closed database.
    EXPECT_TRUE(window->drops().dropPanel()->filePath().isEmpty());
}

TEST_F(DropPanelTest, MonsterSettingsDialogCreatesMissingFilesAndListsTheRest)
{
    MonsterSettingsDialog::Source source;
    source.dbFolder = window->database().dbFolder();
    source.connectionMode = 2;
    // The three names end differently: 鹿 has no file and gets an empty one, 骷髅-1 goes to the list
    // of names not created, and 练功师 is neither created nor listed.
    source.monsterNames = [] {
        return QStringList{QStringLiteral("鹿"), QStringLiteral("骷髅-1"), QStringLiteral("练功师")};
    };
    source.listPath = dir.filePath(QStringLiteral("未创建的怪物名.txt"));
    QString opened;
    // Records the path in place of opening the list. The string is captured by reference and
    // declared before the dialog, so it outlives it.
    source.openList = [&](const QString &path) { opened = path; };
    MonsterSettingsDialog dialog(prompter, source);
    EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->isChecked());
    // Ok to the question about viewing the names is what leads to openList being called.
    prompter.answers = {PromptAnswer::Ok};
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    // The click only starts the run. Files and questions can be checked once the background work
    // has ended.
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    EXPECT_EQ(readAll(drops + QStringLiteral("鹿.txt")), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(drops + QStringLiteral("练功师.txt")));
    EXPECT_EQ(readAll(source.listPath), gbk("骷髅-1\r\n"));
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text,
              QStringLiteral("有部分怪物可能包含特殊字符，未被创建，是否查看未创建的怪物名"));
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral("未创建的怪物提示"));
    EXPECT_EQ(opened, source.listPath);

    // With this box off the run ends in a plain message, and the list written by the first run is
    // emptied, so stale names do not remain in it.
    dialog.findChild<QCheckBox *>(QStringLiteral("CheckBox2"))->setChecked(false);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    EXPECT_EQ(prompter.asked.last().text,
              QStringLiteral("批量创建完毕\r\n部分特殊名字怪物不会被创建，如需要请手动创建！"));
    EXPECT_EQ(readAll(source.listPath), QByteArray());
}

TEST_F(DropPanelTest, SameDropsDialogWritesAndSummarises)
{
    SameDropsDialog dialog(prompter, window->database().dbFolder(),
                           {QStringLiteral("鸡"), QStringLiteral("鹿")});
    EXPECT_EQ(dialog.findChild<QPlainTextEdit *>(QStringLiteral("Memo2"))->toPlainText(),
              QStringLiteral("鸡\n鹿"));
    dialog.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("1/4 木剑"));
    // One answer for two boxes: it goes to the question before the run, and the summary afterwards
    // takes the prompter's default.
    prompter.answers = {PromptAnswer::Ok};
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral("生成相同爆率"));
    // 鸡 already has a file and is left alone, which counts neither as success nor as failure. So
    // two chosen names give one success, 鹿, and no failures.
    EXPECT_EQ(prompter.asked[1].text,
              QStringLiteral("共计选择：[2]个怪物\r\n成功数量：[1]个怪物\r\n失败数量：[0]个怪物\r\n"
                             "如包含特殊字符，将不会被生成！！！！"));
    EXPECT_EQ(readAll(drops + QStringLiteral("鹿.txt")), gbk("1/4 木剑\r\n"));
    EXPECT_EQ(readAll(drops + QStringLiteral("鸡.txt")), gbk("1/2 木剑\r\n1/3 金币 10\r\n"));

    // Cancelled at the question: nothing written.
    dialog.findChild<QPlainTextEdit *>(QStringLiteral("Memo2"))->setPlainText(QStringLiteral("虎"));
    prompter.answers = {PromptAnswer::Cancel};
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    // Waits on the cancelled path too, so a run started by mistake would have written its file
    // before the check.
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    EXPECT_FALSE(QFileInfo::exists(drops + QStringLiteral("虎.txt")));
}

TEST_F(DropPanelTest, DropToolsCancelledBeforeWritingLeaveTheServerFolderAsItWas)
{
    // Taken before either dialog exists, so anything they write under the server folder, at
    // whatever moment, shows as a difference.
    const auto before = test::folderSnapshot(server);
    SameDropsDialog same(prompter, window->database().dbFolder(),
                         {QStringLiteral("鸡"), QStringLiteral("鹿")});
    same.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("1/4 木剑"));
    // With appending on, both names would be written to, so the run has work on an existing file
    // as well as a missing one.
    same.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true); // append to 鸡.txt
    MonsterSettingsDialog::Source source;
    source.dbFolder = window->database().dbFolder();
    source.monsterNames = [] { return QStringList{QStringLiteral("鹿"), QStringLiteral("骷髅-1")}; };
    // Placed inside the server folder, so the snapshot also catches a list file written in spite
    // of the cancel.
    source.listPath = server + QStringLiteral("/未创建的怪物名.txt");
    MonsterSettingsDialog missing(prompter, source);
    const std::vector<std::pair<QDialog *, const char *>> routes = {{&same, "Button1"},
                                                                    {&missing, "Button1"}};
    for (const auto &[dialog, button] : routes) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        // Shown explicitly, since the refusal to close is judged by the dialog still being
        // visible.
        dialog->show();
        // Cleared for each route, so that the last message checked below cannot come from the
        // previous dialog.
        prompter.asked.clear();
        prompter.answers.clear(); // the question before 批量生成 takes its default, Ok
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        // Pressed before any wait for the run, because after waitForBackgroundRuns() there would
        // be nothing left to cancel.
        ASSERT_TRUE(vellora::test::clickRunCancel());
        // Closing is refused until the run has ended.
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
        EXPECT_EQ(vellora::test::folderSnapshot(server), before);
        ASSERT_FALSE(prompter.asked.isEmpty());
        EXPECT_EQ(prompter.asked.last().text, QStringLiteral("已取消，没有写入任何内容"));
        // A cancelled run gives the button back, so the user can start again without reopening the
        // dialog.
        EXPECT_TRUE(dialog->findChild<QPushButton *>(QLatin1String(button))->isEnabled());
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(DropPanelTest, CtrlASelectsTheWholeTextButCtrlShiftADoesNot)
{
    clickRow(0);
    memo()->setFocus();
    memo()->moveCursor(QTextCursor::End);
    // Tried first, while nothing is selected. After Ctrl+A the selection would still stand, and
    // this check could not tell the two keys apart.
    QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(memo()->textCursor().hasSelection());
    QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
    // Qt separates paragraphs in selectedText() with U+2029, not '\n'. The escape takes exactly
    // four hex digits, so the 1 after it belongs to "1/3".
    EXPECT_EQ(memo()->textCursor().selectedText(), QStringLiteral("1/2 木剑\u20291/3 金币 10"));
}

TEST_F(DropPanelTest, MonsterMenuHoldsSameDropsAndTheCheckButtonIsOnTheToolBar)
{
    QMenu *menu = window->drops().monsterMenu();
    ASSERT_NE(menu, nullptr);
    // The row entries stand before it; the batch submenu is the last entry.
    QAction *batch = menu->actions().value(menu->actions().size() - 1);
    // value() gives null for an index out of range, so an empty menu stops the test here and is
    // not dereferenced.
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->text(), QStringLiteral("批 量 修 改"));
    ASSERT_NE(batch->menu(), nullptr);
    EXPECT_EQ(batch->menu()->actions().value(2)->text(), QStringLiteral("相同爆率"));
    EXPECT_EQ(batch->menu()->actions().value(2)->objectName(), QStringLiteral("B103"));
    EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("CheckDropsButton"))->text(),
              QStringLiteral("检查爆率文件"));
}

TEST_F(DropPanelTest, CheckDialogListsTheFindings)
{
    writeAll(drops + QStringLiteral("无主.txt"), gbk("1/2 铁剑\r\n"));
    DropCheckDialog::Source source;
    source.dbFolder = window->database().dbFolder();
    // Narrower than the database on purpose: 狼 and Wolf are left out, so their files count as
    // having no owner.
    source.monsterNames = [] { return QStringList{QStringLiteral("鸡"), QStringLiteral("鹿")}; };
    source.itemNames = [] { return QStringList{QStringLiteral("木剑")}; };
    DropCheckDialog dialog(source);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("StartButton")), Qt::LeftButton);
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    // 鹿 has no file; 狼.txt, wolf.TXT and 无主.txt belong to no monster; 无主.txt names 铁剑.
    EXPECT_EQ(dialog.findingCount(), 5);
    EXPECT_TRUE(dialog.summary().contains(QStringLiteral("物品库中没有的物品 1 处")));

    // A check cancelled shows no half list.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("StartButton")), Qt::LeftButton);
    ASSERT_TRUE(vellora::test::clickRunCancel());
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    // The five findings of the first run are gone as well, so a cancelled check leaves neither
    // partial nor old results on view.
    EXPECT_EQ(dialog.findingCount(), 0);
    EXPECT_EQ(dialog.summary(), QStringLiteral("检查已取消"));
}
