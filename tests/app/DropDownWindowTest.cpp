// The item grid's drop-down editors in the main window (the hookup by the four switches, kept across
// opens, writing as an edit) and the special properties reference of "其他工具".
#include "ColourEditor.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "demo/DemoServer.h"
#include "DropDownHost.h"
#include "MainWindow.h"
#include "parts/DropDownsPart.h"
#include "SpecialPropertiesDialog.h"
#include "StdModeEditor.h"
#include "support/EditorWindow.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace vellora;

// GoogleTest finds PrintTo through the namespace of the argument's type, and QString lives in the
// global one, so this stands outside the unnamed namespace below. With it a failed comparison
// prints the text itself.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Runs inside the dialog's modal loop, called from a timer. A failed ASSERT returns from this
// function only, so the caller still gets to close the dialog.
void checkReference(SpecialPropertiesDialog *dialog)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("物品特殊属性"));
    EXPECT_EQ(dialog->size(), QSize(854, 554));
    QTreeWidget *list = dialog->list();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("属性代码"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("属性功能"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("说明"));
    // This must stop the check on a mismatch: topLevelItem() gives null past the end, and the
    // lines below dereference rows up to 54.
    ASSERT_EQ(list->topLevelItemCount(), 55);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("气血石功能"));
    EXPECT_EQ(list->topLevelItem(13)->text(1), QStringLiteral("记忆戒指"));
    EXPECT_TRUE(list->topLevelItem(13)->text(2).isEmpty());
    EXPECT_EQ(list->topLevelItem(54)->text(0), QStringLiteral("189"));
    EXPECT_EQ(list->topLevelItem(54)->text(1), QStringLiteral("麻痹"));
    auto *note = dialog->findChild<QLabel *>(QStringLiteral("NoteLabel"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("武器 蜡烛 类型物品 使用物品数据库字段 AniCount\n"
                                           "首饰 头盔 类型物品 使用物品数据库字段 Shape"));
    EXPECT_EQ(note->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

class DropDownWindowTest : public vellora::test::EditorWindowTest
{
protected:
    // The window is not opened here. The switches have to be in the store before the editor
    // starts, so each test calls start() with its own pair.
    void SetUp() override
    {
        createDemoServer(server);
        writeEditorDefaults();
    }
    void start(bool colour, bool kind)
    {
        store->writeBool(keys::mainKey, QStringLiteral("开启颜色下拉"), colour);
        store->writeBool(keys::mainKey, QStringLiteral("开启分类号下拉"), kind);
        startEditor();
    }
    // Fetched from the window at each call, so it stays usable after a test drops the window and
    // starts another.
    Dataset &items() { return window->database().table(ItemsTable); }
    DropDownHost *host() { return window->dropDowns().dropDownHost(); }
    int column(const char *field) { return items().fieldIndex(QLatin1String(field)); }
    // The field's index serves directly as the model column, so the model must keep its columns in
    // field order.
    QModelIndex cell(int row, const char *field)
    {
        return window->model(ItemsTable)->index(row, column(field));
    }
};

TEST_F(DropDownWindowTest, ItemColumnsAreHookedBehindTheirSwitches)
{
    struct Case
    {
        bool colour;
        bool kind;
    };
    // The switches are set opposite ways, so a mix-up of the two would show: {true, false} must
    // give a lasting button on Color and none on StdMode.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        start(c.colour, c.kind);
        ASSERT_NE(host(), nullptr);
        ASSERT_GE(column("Color"), 0);
        ASSERT_GE(column("StdMode"), 0);
        EXPECT_EQ(host()->hookedField(column("Color")), QStringLiteral("Color"));
        EXPECT_EQ(host()->hookedField(column("StdMode")), QStringLiteral("StdMode"));
        EXPECT_TRUE(host()->hookedField(column("Name")).isEmpty());
        // Every hooked column has its editor; the switch decides only whether the button always shows.
        EXPECT_EQ(host()->showsButton(cell(0, "Color")), c.colour);
        EXPECT_EQ(host()->showsButton(cell(0, "StdMode")), c.kind);
        // The monster and skill grids have no drop-down editors.
        EXPECT_EQ(window->grid(MonstersTable)->findChild<DropDownHost *>(), nullptr);
        EXPECT_EQ(window->grid(SkillsTable)->findChild<DropDownHost *>(), nullptr);
        // The old window goes before the next start() writes new switches and opens a window that
        // reads them.
        window.reset();
    }
}

TEST_F(DropDownWindowTest, HooksSurviveAnotherOpenAndOkIsAnEdit)
{
    start(true, true);
    ASSERT_TRUE(window->reopenDatabase(MainWindow::OpenHow::Current));
    ASSERT_TRUE(items().isOpen());
    window->dropDowns().applyDropDownEditors(); // cheap to repeat: nothing doubles
    EXPECT_EQ(host()->hookedField(column("Color")), QStringLiteral("Color"));

    const int row = 1;
    items().setCurrentRow(row);
    const QString name = items().text(row, column("Name"));
    ASSERT_TRUE(host()->openEditor(cell(row, "Color")));
    auto *editor = qobject_cast<ColourEditor *>(host()->openedEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameLabel()->text(), name);
    // The choice must differ from the stored value, or the double click would change nothing: a
    // cell holding 200 gets 201, any other gets 200.
    const int chosen = items().value(row, column("Color")).toInt() == 200 ? 201 : 200;
    QTest::mouseDClick(editor->palette(), Qt::LeftButton, {}, ColourPalette::cellRect(chosen).center());
    EXPECT_EQ(items().text(row, column("Color")), QString::number(chosen));
    // The choice sits in the record as an unposted edit, which cancel() then drops.
    EXPECT_EQ(items().state(), Dataset::State::Edit);
    items().cancel();
}

TEST_F(DropDownWindowTest, KindEditorStoresItsListVariant)
{
    start(false, false);
    items().setCurrentRow(0);
    ASSERT_TRUE(host()->openEditor(cell(0, "StdMode")));
    auto *editor = qobject_cast<StdModeEditor *>(host()->openedEditor());
    ASSERT_NE(editor, nullptr);
    editor->variantBox()->setCurrentIndex(2);
    // Picking a variant takes effect at once, both in the store and in the window's settings, with
    // no confirmation.
    EXPECT_EQ(store->readInteger(keys::mainKey, QStringLiteral("分类号下拉引擎类型")), 2);
    EXPECT_EQ(window->settings().stdModeDropDownEngine, 2);
    QTest::keyClick(editor, Qt::Key_Escape);
    // Changing the variant is a setting and not an edit, so after Escape the record has not
    // entered the Edit state.
    EXPECT_EQ(items().state(), Dataset::State::Browse);
}

TEST_F(DropDownWindowTest, SpecialPropertiesReference)
{
    start(false, false);
    QAction *entry = window->findChild<QAction *>(QStringLiteral("w1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("物品特殊属性"));
    // The second round shows that the entry opens the dialog again after it has been closed.
    for (int showing = 0; showing < 2; ++showing) {
        bool seen = false;
        // Queued before trigger(), because trigger() does not return while the modal dialog is
        // open. The timer fires inside that loop, while the captured locals are still alive.
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<SpecialPropertiesDialog *>(modal)) {
                seen = true;
                checkReference(dialog);
            }
            if (modal)
                modal->close(); // whatever was found, the modal loop ends
        });
        entry->trigger();
        EXPECT_TRUE(seen) << showing;
    }
}

} // namespace
