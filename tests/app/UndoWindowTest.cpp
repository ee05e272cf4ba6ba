// Undo and redo in the running editor: Ctrl+Z takes back an unsaved edit in the dataset, then a saved
// one in the table; Ctrl+Y writes it again; the history window shows the rows and undoes to an entry.
#include "dataset/Dataset.h"
#include "DatasetModel.h"
#include "demo/DemoServer.h"
#include "FieldStructureDialog.h"
#include "HistoryWindow.h"
#include "journal/ChangeJournal.h"
#include "MainWindow.h"
#include "parts/ReloadPart.h"
#include "parts/UndoController.h"
#include "RecordNavigator.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "support/EditorWindow.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

namespace vellora {
namespace {

class UndoWindowTest : public test::EditorWindowTest
{
protected:
    void SetUp() override { createDemoServer(server); }
    QString dbPath() const { return server + QStringLiteral("/Mud2/DB/GeeM2.db"); }
    Dataset &items() { return window->database().table(0); }
    UndoController *controller() { return window->findChild<UndoController *>(); }
    QString priceInFile(qint64 rowid)
    {
        test::RawDatabase raw(dbPath());
        return raw.rows(QStringLiteral("SELECT Price FROM StdItems WHERE rowid = %1").arg(rowid)).value(0);
    }
    // The edit menu's entries, which carry Ctrl+Z and Ctrl+Y.
    void press(const QKeySequence &keys)
    {
        QAction *action = keys == QKeySequence(Qt::CTRL | Qt::Key_Z) ? controller()->undoAction()
                                                                     : controller()->redoAction();
        ASSERT_EQ(action->shortcut(), keys);
        action->trigger();
    }
};

TEST_F(UndoWindowTest, CtrlZTakesBackTheUnsavedEditThenTheSavedOneAndCtrlYWritesItAgain)
{
    startEditor();
    const int price = items().requireField(QStringLiteral("Price"));
    items().setRecNo(3);
    const qint64 rowid = items().rowKey(items().currentRow());
    const QString before = priceInFile(rowid);

    // Not saved yet: taken back in the dataset, the table untouched, nothing recorded.
    items().setText(price, QStringLiteral("8888"));
    press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(items().state(), Dataset::State::Browse);
    EXPECT_EQ(items().text(items().currentRow(), price), before);
    EXPECT_TRUE(window->database().journal()->entries().isEmpty());

    // Saved: the menu names it, Ctrl+Z writes the old value back, Ctrl+Y the new one.
    items().setText(price, QStringLiteral("8888"));
    navigator()->clickButton(RecordNavigator::Post);
    ASSERT_EQ(priceInFile(rowid), QStringLiteral("8888"));
    controller()->updateTexts();
    EXPECT_EQ(controller()->undoAction()->text(), QStringLiteral("撤销：修改 Price：8888"));
    press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(priceInFile(rowid), before);
    EXPECT_EQ(items().text(items().rowOfKey(rowid), price), before);
    press(QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(priceInFile(rowid), QStringLiteral("8888"));
    EXPECT_EQ(items().text(items().rowOfKey(rowid), price), QStringLiteral("8888"));
    EXPECT_TRUE(prompter.asked.isEmpty());
}

TEST_F(UndoWindowTest, AnUndoOfALargeTableRunsBehindTheProgressBox)
{
    startEditor();
    window->state().noticeShown = true; // the save notice would wait for an answer in a long wait
    const test::EveryChangeInTheBackground behindTheBox;
    const int price = items().requireField(QStringLiteral("Price"));
    items().setRecNo(3);
    const qint64 rowid = items().rowKey(items().currentRow());
    const QString before = priceInFile(rowid);
    items().setText(price, QStringLiteral("8888"));
    navigator()->clickButton(RecordNavigator::Post);
    ASSERT_EQ(priceInFile(rowid), QStringLiteral("8888"));

    // Cancelled before it starts: nothing is taken back.
    press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ASSERT_TRUE(test::clickRunCancel());
    ASSERT_TRUE(test::waitForBackgroundRuns());
    EXPECT_EQ(priceInFile(rowid), QStringLiteral("8888"));
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("已取消，没有写入任何内容"));

    // Refused behind the box: another program changed the row since; the message names it.
    prompter.asked.clear();
    test::RawDatabase(dbPath()).exec(QStringLiteral("UPDATE StdItems SET Price = 9999 WHERE rowid = %1").arg(rowid));
    press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ASSERT_NE(test::openRunBox(), nullptr);
    ASSERT_TRUE(test::waitForBackgroundRuns());
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(priceInFile(rowid), QStringLiteral("9999")) << "a refused undo writes nothing";
    EXPECT_EQ(items().text(items().rowOfKey(rowid), price), QStringLiteral("9999"))
        << "the grid shows what the table holds";

    // Once the row holds what the change wrote again, the undo goes through.
    prompter.asked.clear();
    test::RawDatabase(dbPath()).exec(QStringLiteral("UPDATE StdItems SET Price = 8888 WHERE rowid = %1").arg(rowid));
    press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ASSERT_TRUE(test::waitForBackgroundRuns());
    EXPECT_TRUE(prompter.asked.isEmpty());
    EXPECT_EQ(priceInFile(rowid), before);
    EXPECT_EQ(items().text(items().rowOfKey(rowid), price), before);
}

TEST_F(UndoWindowTest, TheHistoryWindowShowsTheRowsAndUndoesToAnEntry)
{
    startEditor();
    const int price = items().requireField(QStringLiteral("Price"));
    const qint64 first = items().rowKey(0);
    const qint64 second = items().rowKey(1);
    const QString before0 = priceInFile(first);
    const QString before1 = priceInFile(second);
    for (int row : {0, 1}) {
        items().setRecNo(row + 1);
        items().setText(price, QString::number(7000 + row));
        navigator()->clickButton(RecordNavigator::Post);
    }
    auto *button = window->findChild<QPushButton *>(QStringLiteral("HistoryButton1"));
    ASSERT_NE(button, nullptr);
    button->click();
    HistoryWindow *history = controller()->historyWindow();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->entryList()->rowCount(), 2);
    // The newest first, selected: its row before and after, the changed cell marked.
    EXPECT_EQ(history->entryList()->item(0, 3)->text(), QStringLiteral("窗口"));
    ASSERT_EQ(history->rowGrid()->rowCount(), 2);
    EXPECT_EQ(history->rowGrid()->item(0, 0)->text(), QStringLiteral("修改前"));
    const int column = price + 1;
    EXPECT_EQ(history->rowGrid()->item(1, column)->text(), QStringLiteral("7001"));
    EXPECT_NE(history->rowGrid()->item(1, column)->background(),
              history->rowGrid()->item(1, 0)->background());

    // "撤销到此处" on the older entry takes back both.
    history->entryList()->selectRow(1);
    ASSERT_TRUE(history->undoToSelected());
    EXPECT_EQ(priceInFile(first), before0);
    EXPECT_EQ(priceInFile(second), before1);
    EXPECT_EQ(history->entryList()->item(0, 5)->text(), QStringLiteral("已撤销"));
    EXPECT_EQ(items().text(items().rowOfKey(first), price), before0);
}

// Adding a field through the field structure dialog, taken back with Ctrl+Z and written again with
// Ctrl+Y, in the storage mode of the parameter: the grid and the table file follow each step.
class StructureUndoWindowTest : public UndoWindowTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool paradox() const { return GetParam(); }
    // The monster table's fields as its file holds them.
    QStringList fieldsInFile()
    {
        QStringList names;
        if (paradox()) {
            ParadoxTableStore store(server + QStringLiteral("/Mud2/DB/Monster.DB"));
            for (const FieldDef &field : store.fields())
                names.append(field.name);
        } else {
            names = test::RawDatabase(dbPath()).rows(
                QStringLiteral("SELECT name FROM pragma_table_info('Monster')"));
        }
        return names;
    }
    // "数据库转换" → the field structure dialog: a 长整型 field Extra added to the monster table.
    void addExtraInWindow()
    {
        FieldStructureDialog *dialog = window->reload().fieldStructureDialog();
        dialog->refillLists();
        dialog->tableButton(1)->click();
        ASSERT_EQ(dialog->chosenTable(), 1);
        dialog->nameEdit()->setText(QStringLiteral("Extra"));
        dialog->typeChoice()->setCurrentText(QStringLiteral("长整型"));
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        ASSERT_EQ(prompter.asked.size(), 1);
        ASSERT_TRUE(prompter.asked[0].text.startsWith(QStringLiteral("字段“Extra”已添加到")))
            << prompter.asked[0].text.toStdString();
        dialog->close();
        prompter.asked.clear();
    }
    void startInMode()
    {
        writeEditorDefaults();
        startEditor();
        if (paradox()) {
            window->findChild<QAction *>(QStringLiteral("BDE1"))->trigger();
            ASSERT_EQ(window->database().connectionMode(), 0);
        }
        prompter.asked.clear();
        window->showTable(1);
    }
    QStringList gridColumns()
    {
        QStringList names;
        const Dataset &monsters = window->database().table(1);
        EXPECT_EQ(window->model(1)->columnCount(), monsters.fieldCount());
        for (const FieldDef &field : monsters.fields())
            names.append(field.name);
        return names;
    }
};

TEST_P(StructureUndoWindowTest, AnAddedFieldIsTakenBackWithCtrlZAndWrittenAgainWithCtrlY)
{
    ASSERT_NO_FATAL_FAILURE(startInMode());
    const QStringList fileBefore = fieldsInFile();
    ASSERT_FALSE(fileBefore.contains(QStringLiteral("Extra")));
    ASSERT_NO_FATAL_FAILURE(addExtraInWindow());
    EXPECT_EQ(window->currentTable(), 1);
    ASSERT_EQ(fieldsInFile(), fileBefore + QStringList{QStringLiteral("Extra")});
    ASSERT_TRUE(gridColumns().contains(QStringLiteral("Extra")));

    controller()->updateTexts();
    EXPECT_EQ(controller()->undoAction()->text(), QStringLiteral("撤销：增加字段 Extra"));
    press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_TRUE(prompter.asked.isEmpty()) << prompter.asked.value(0).text.toStdString();
    EXPECT_EQ(fieldsInFile(), fileBefore);
    ASSERT_TRUE(window->database().isOpen());
    EXPECT_EQ(window->currentTable(), 1);
    EXPECT_FALSE(gridColumns().contains(QStringLiteral("Extra")));
    controller()->updateTexts();
    EXPECT_EQ(controller()->redoAction()->text(), QStringLiteral("重做：增加字段 Extra"));

    press(QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_TRUE(prompter.asked.isEmpty()) << prompter.asked.value(0).text.toStdString();
    EXPECT_EQ(fieldsInFile(), fileBefore + QStringList{QStringLiteral("Extra")});
    EXPECT_EQ(window->currentTable(), 1);
    EXPECT_TRUE(gridColumns().contains(QStringLiteral("Extra")));

    // A value typed into the new field and saved is undone first; the field then refuses to go
    // while another program has filled it, and says which row holds what.
    Dataset &monsters = window->database().table(1);
    monsters.setRecNo(2);
    monsters.setText(QStringLiteral("Extra"), QStringLiteral("42"));
    navigator(1)->clickButton(RecordNavigator::Post);
    press(QKeySequence(Qt::CTRL | Qt::Key_Z)); // the value
    ASSERT_TRUE(prompter.asked.isEmpty()) << prompter.asked.value(0).text.toStdString();
    {
        // Another program fills the field in the first row.
        Dataset other;
        if (paradox())
            other.open(std::make_unique<ParadoxTableStore>(server + QStringLiteral("/Mud2/DB/Monster.DB")));
        else
            other.open(std::make_unique<SqliteTableStore>(dbPath(), QStringLiteral("Monster")));
        other.setCurrentRow(0);
        other.setText(QStringLiteral("Extra"), QStringLiteral("7"));
        other.post();
        other.applyUpdates();
    }
    press(QKeySequence(Qt::CTRL | Qt::Key_Z)); // the field: refused
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].text.contains(QStringLiteral("Extra=7")))
        << prompter.asked[0].text.toStdString();
    EXPECT_TRUE(fieldsInFile().contains(QStringLiteral("Extra")));
    EXPECT_TRUE(gridColumns().contains(QStringLiteral("Extra")));
}

TEST_P(StructureUndoWindowTest, TheHistoryWindowUndoesTheFieldOnlyByItself)
{
    ASSERT_NO_FATAL_FAILURE(startInMode());
    const QStringList fileBefore = fieldsInFile();
    ASSERT_NO_FATAL_FAILURE(addExtraInWindow());
    Dataset &monsters = window->database().table(1);
    monsters.setRecNo(1);
    monsters.setText(QStringLiteral("Extra"), QStringLiteral("5"));
    navigator(1)->clickButton(RecordNavigator::Post);

    window->findChild<QPushButton *>(QStringLiteral("HistoryButton2"))->click();
    HistoryWindow *history = controller()->historyWindow();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->entryList()->rowCount(), 2);
    // Down to the field, over the edit after it: refused, nothing written, and told what to do.
    history->entryList()->selectRow(1);
    history->undoToSelected();
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].text.contains(QStringLiteral("不能和其他修改一起撤销：请先撤销到第 2 条")))
        << prompter.asked[0].text.toStdString();
    EXPECT_EQ(fieldsInFile(), fileBefore + QStringList{QStringLiteral("Extra")});
    EXPECT_EQ(monsters.text(0, monsters.requireField(QStringLiteral("Extra"))), QStringLiteral("5"));
    prompter.asked.clear();

    // The edit, then the field by itself: the window opens the database again without it.
    history->entryList()->selectRow(0);
    ASSERT_TRUE(history->undoToSelected());
    history->entryList()->selectRow(1);
    ASSERT_TRUE(history->undoToSelected());
    EXPECT_TRUE(prompter.asked.isEmpty()) << prompter.asked.value(0).text.toStdString();
    EXPECT_EQ(fieldsInFile(), fileBefore);
    EXPECT_FALSE(gridColumns().contains(QStringLiteral("Extra")));
    EXPECT_EQ(history->entryList()->item(1, 5)->text(), QStringLiteral("已撤销"));
}

INSTANTIATE_TEST_SUITE_P(Modes, StructureUndoWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Paradox") : std::string("Sqlite");
                         });

} // namespace
} // namespace vellora
