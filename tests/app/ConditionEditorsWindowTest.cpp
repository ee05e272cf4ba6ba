// The trigger, Need and NeedLevel editors in the main window: hooked behind their switches, opened from
// an item cell, the script file written and the cell changed as one edit of the row.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "demo/DemoServer.h"
#include "DropDownHost.h"
#include "MainWindow.h"
#include "parts/DropDownsPart.h"
#include "NeedLevelEditor.h"
#include "support/EditorWindow.h"
#include "TriggerEditor.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace vellora;

namespace {

// SetUp only prepares the demo server and the defaults. The window opens in start(), which a test
// must call before it uses items(), host(), cell() or setRow().
class ConditionEditorsWindowTest : public vellora::test::EditorWindowTest
{
protected:
    void SetUp() override
    {
        createDemoServer(server);
        writeEditorDefaults();
    }
    // Both switches are stored before startEditor(), so the window reads them while it opens.
    void start(bool trigger, bool need)
    {
        store->writeBool(keys::mainKey, QStringLiteral("开启触发号下拉"), trigger);
        store->writeBool(keys::mainKey, QStringLiteral("开启特殊条件下拉"), need);
        startEditor();
    }
    Dataset &items() { return window->database().table(ItemsTable); }
    DropDownHost *host() { return window->dropDowns().dropDownHost(); }
    int column(const char *field) { return items().fieldIndex(QLatin1String(field)); }
    QModelIndex cell(int row, const char *field)
    {
        return window->model(ItemsTable)->index(row, column(field));
    }
    // Gives row `row` the values an editor reads from it, posted as an ordinary edit.
    void setRow(int row, const QList<QPair<const char *, QVariant>> &values)
    {
        // edit() and setValue() take no row and act on the current one, so the row is chosen
        // first.
        items().setCurrentRow(row);
        items().edit();
        for (const auto &value : values)
            items().setValue(column(value.first), value.second);
        // Posted here, so that an Edit state found later comes from the editor and not from this
        // preparation.
        items().post();
    }
};

TEST_F(ConditionEditorsWindowTest, ColumnsAreHookedBehindTheirSwitches)
{
    // The two switches get opposite values in both passes, so a column tied to the wrong switch
    // fails.
    for (const bool on : {true, false}) {
        start(on, !on);
        ASSERT_NE(host(), nullptr);
        for (const char *field : {"Anicount", "Need", "NeedLevel"})
            ASSERT_GE(column(field), 0) << field;
        EXPECT_EQ(
            host()->hookedField(column("Anicount")).compare(QStringLiteral("Anicount"), Qt::CaseInsensitive),
            0);
        EXPECT_EQ(host()->hookedField(column("Need")), QStringLiteral("Need"));
        EXPECT_EQ(host()->hookedField(column("NeedLevel")), QStringLiteral("NeedLevel"));
        // The hooks above hold in both passes; the button alone follows the switch.
        EXPECT_EQ(host()->showsButton(cell(0, "Anicount")), on);
        EXPECT_EQ(host()->showsButton(cell(0, "Need")), !on);
        EXPECT_EQ(host()->showsButton(cell(0, "NeedLevel")), !on);
        // Closes the window, so that the next pass opens one with the swapped switches.
        window.reset();
    }
}

TEST_F(ConditionEditorsWindowTest, NeedLevelOkWritesTheComposedValueAsAnEdit)
{
    start(true, true);
    // 2949122 is 45 * 65536 + 2, so the high box must show 45 and the low box 2.
    setRow(1, {{"Need", 40}, {"NeedLevel", 2949122}});
    ASSERT_TRUE(host()->openEditor(cell(1, "NeedLevel")));
    auto *editor = qobject_cast<NeedLevelEditor *>(host()->openedEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->highBox()->value(), 45);
    EXPECT_EQ(editor->lowBox()->value(), 2);
    editor->lowBox()->setValue(3);
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    EXPECT_EQ(items().value(1, column("NeedLevel")).toLongLong(), 45 * 65536 + 3);
    // OK leaves the row in editing without posting it, so cancel() below can still drop the
    // change.
    EXPECT_EQ(items().state(), Dataset::State::Edit);
    items().cancel();
}

TEST_F(ConditionEditorsWindowTest, TriggerSaveWritesTheScriptAndTheNewNumber)
{
    const QString folder = server + QStringLiteral("/Mir200/Envir/Market_Def");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/QFunction-0.txt");
    {
        // The inner scope closes the file, which flushes it to disk before the window and the
        // editor read it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[@StdModeFunc7]\r\n#ACT\r\nGIVE A 1\r\n\r\n[@StdModeFunc8]\r\nX\r\n");
    }
    start(true, true);
    // With StdMode 31, Anicount 7 leads to the section [@StdModeFunc7].
    setRow(2, {{"StdMode", 31}, {"Anicount", 7}});
    ASSERT_TRUE(host()->openEditor(cell(2, "Anicount")));
    auto *editor = qobject_cast<TriggerEditor *>(host()->openedEditor());
    ASSERT_NE(editor, nullptr);
    // The section ends before the blank line and the next header. The text box gives plain \n
    // where the file has \r\n.
    EXPECT_EQ(editor->textBox()->toPlainText(), QStringLiteral("[@StdModeFunc7]\n#ACT\nGIVE A 1"));
    // 9 is free in the script, where 7 and 8 are taken.
    editor->numberBox()->setValue(9);
    QTest::mouseClick(editor->checkButton(), Qt::LeftButton);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(items().value(2, column("Anicount")).toInt(), 9);
    EXPECT_EQ(items().state(), Dataset::State::Edit);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The header is renumbered in place; the body, the \r\n line ends and the neighbouring section
    // stay byte for byte.
    EXPECT_EQ(file.readAll(),
              QByteArray("[@StdModeFunc9]\r\n#ACT\r\nGIVE A 1\r\n\r\n[@StdModeFunc8]\r\nX\r\n"));
    items().cancel();
}

TEST_F(ConditionEditorsWindowTest, TriggerRefusesItemsWithoutAScript)
{
    start(true, true);
    // Anicount is 7 as in the saving test; the different StdMode makes the host refuse.
    setRow(2, {{"StdMode", 5}, {"Anicount", 7}});
    EXPECT_FALSE(host()->openEditor(cell(2, "Anicount")));
    EXPECT_EQ(host()->openedEditor(), nullptr);
    EXPECT_EQ(items().value(2, column("Anicount")).toInt(), 7);
}

} // namespace
