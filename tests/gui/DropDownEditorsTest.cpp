// The grid's drop-down service with the colour and item-kind editors: hooking columns by field name,
// the ellipsis button, opening by button and keys, OK and cancel, refusals, and the editors' rules.
#include "ColourEditor.h"
#include "core/support/FakeTableStore.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "DropDownHost.h"
#include "items/Palette.h"
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"
#include "StdModeEditor.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace vellora;
using vellora::test::FakeTableStore;

// Opens drop-down editors over grid cells and checks what they write back. Each test gets a fresh
// fixture: a fake store feeds a Dataset, DatasetModel exposes it, DataGrid shows it, and a
// DropDownHost on the grid gets its editors from registered factories. An opening hands the cell's
// value to the editor, and a confirmed choice returns as a pending edit that reaches the store
// only through post() and applyUpdates(). A cancelled or unchanged opening must leave the dataset
// browsing. PrintTo is global so that gtest finds it by QString's own namespace and prints
// readable text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Column numbers of the table SetUp() opens, so the order must match its field list. Tests that
// open another table use plain numbers instead.
enum Column
{
    IdxColumn,
    NameColumn,
    StdModeColumn,
    ColorColumn,
    LooksColumn
};

// Both ends are included: range(66, 69) gives 66, 67, 68 and 69. A last code below the first gives
// an empty list.
QList<int> range(int first, int last)
{
    QList<int> codes;
    for (int code = first; code <= last; ++code)
        codes.append(code);
    return codes;
}

// The order of the members matters: settings takes its path from dir, and destruction in reverse
// order removes the grid before the model and the model before the dataset they show.
class DropDownTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The settings file lies in the test's own temporary folder, so a list variant stored by one
    // test cannot show up in another.
    RegFileSettingsStore settings{dir.filePath(QStringLiteral("settings.reg"))};
    // Not owned: the dataset takes the store over in SetUp(). Use it only while that first table
    // is open, not after a test has opened another one.
    FakeTableStore *store = nullptr;
    std::unique_ptr<Dataset> dataset = std::make_unique<Dataset>();
    DatasetModel model;
    DataGrid grid;
    DropDownHost *host = nullptr;
    int made = 0; // editors the factories made

    // Builds the chain from the store outwards. hook() comes last, when the table, the grid and
    // the settings are all in place.
    void SetUp() override
    {
        // Field names in another letter case than the registrations use, as real tables have them.
        const FieldList fields = {{QStringLiteral("Idx"), FieldType::Int32},
                                  {QStringLiteral("Name"), FieldType::String, 20},
                                  {QStringLiteral("STDMODE"), FieldType::Int16},
                                  {QStringLiteral("color"), FieldType::Int16},
                                  {QStringLiteral("Looks"), FieldType::Int32}};
        // The rows cover the edge cases: the second has colour 300, past the palette's last index
        // 255, and the third has an empty colour and the negative kind -3. A row's index is its
        // key minus one.
        std::vector<FakeTableStore::Row> rows = {
            {1, {0, QStringLiteral("木剑"), 5, 249, 10}},
            {2, {1, QStringLiteral("布衣"), 23, 300, 11}},
            {3, {2, QStringLiteral("空色"), -3, QVariant(), 12}},
        };
        auto owned = std::make_unique<FakeTableStore>(fields, rows, false);
        // Taken before the move, which leaves the unique_ptr empty.
        store = owned.get();
        dataset->open(std::move(owned));
        model.setDataset(dataset.get());
        grid.setDatasetModel(&model);
        grid.resize(600, 300);
        grid.show();
        grid.setFocus();
        host = new DropDownHost(&grid);
        // Hands the test's settings to each editor's context; the kind editor's list variant ends
        // up in them.
        host->setContextProvider([this](DropDownContext &context) { context.settings = &settings; });
        writeDefaultSettings(settings, QStringLiteral("4.2.3.15"));
        hook(true, true);
    }

    // Registers both editors and applies them to the grid. A test may call it again to change
    // whether the buttons are always shown, since a second registration for the same field takes
    // effect on apply().
    void hook(bool colourAlways, bool kindAlways)
    {
        host->registerEditor(
            QStringLiteral("Color"),
            [this] {
                // Counts the editors made, not the openings, so a test can tell that one editor is
                // reused.
                ++made;
                return new ColourEditor;
            },
            colourAlways);
        host->registerEditor(
            QStringLiteral("StdMode"),
            [this] {
                ++made;
                return new StdModeEditor;
            },
            kindAlways);
        host->apply();
    }

    QModelIndex cell(int row, int column) const { return model.index(row, column); }
    // Reads the dataset and not the model or the editor, so a check sees what was really written.
    QString text(int row, int column) const { return dataset->text(row, column); }

    // Opens the colour editor on a row of SetUp()'s table. It uses EXPECT because gtest's ASSERT
    // macros only work in functions returning void; a wrong or missing editor is recorded as a
    // failure and comes back as null.
    ColourEditor *openColour(int row)
    {
        EXPECT_TRUE(host->openEditor(cell(row, ColorColumn)));
        auto *editor = qobject_cast<ColourEditor *>(host->openedEditor());
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    // The same for the kind editor, with the row again counted from zero.
    StdModeEditor *openKinds(int row)
    {
        EXPECT_TRUE(host->openEditor(cell(row, StdModeColumn)));
        auto *editor = qobject_cast<StdModeEditor *>(host->openedEditor());
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    // The point is in the palette widget's own coordinates, ready for QTest's mouse calls. It also
    // gives points for indexes past 255, where no colour can be chosen.
    static QPoint centre(int index) { return ColourPalette::cellRect(index).center(); }
    // Finds a button by its object name. In the colour editor sbOk confirms and SpeedButton1
    // cancels; in the kind editor Button1 confirms and Button2 cancels.
    static QPushButton *button(QWidget *editor, const char *name)
    {
        return editor->findChild<QPushButton *>(QLatin1String(name));
    }
};

TEST_F(DropDownTest, ColumnsAreHookedByFieldNameWhateverTheLetterCase)
{
    // The answer is the name as registered, not as the table spells it: the column "color" gives
    // "Color".
    EXPECT_EQ(host->hookedField(ColorColumn), QStringLiteral("Color"));
    EXPECT_EQ(host->hookedField(StdModeColumn), QStringLiteral("StdMode"));
    for (int column : {IdxColumn, NameColumn, LooksColumn})
        EXPECT_TRUE(host->hookedField(column).isEmpty()) << column;
    EXPECT_FALSE(host->openEditor(cell(0, LooksColumn)));

    // Another table in the same grid: the hooks follow the field names to their new columns.
    auto other =
        std::make_unique<FakeTableStore>(FieldList{{QStringLiteral("Color"), FieldType::Int16},
                                                   {QStringLiteral("Name"), FieldType::String, 20}},
                                         std::vector<FakeTableStore::Row>{{1, {7, QStringLiteral("药")}}});
    // Nothing is registered or applied again after this; opening the new table alone must move the
    // hooks.
    dataset->close();
    dataset->open(std::move(other));
    EXPECT_EQ(host->hookedField(0), QStringLiteral("Color"));
    EXPECT_TRUE(host->hookedField(1).isEmpty());
    // A column without a hook must have no delegate of its own, so the grid's default one serves
    // it.
    EXPECT_EQ(grid.itemDelegateForColumn(1), nullptr);
    EXPECT_NE(grid.itemDelegateForColumn(0), nullptr);
    ASSERT_TRUE(host->openEditor(model.index(0, 0)));
    auto *editor = qobject_cast<ColourEditor *>(host->openedEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->palette()->selectedIndex(), 7);
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(DropDownTest, OkWithoutAClickWritesNothing)
{
    ColourEditor *editor = openColour(0);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->size(), QSize(863, 480));
    EXPECT_EQ(editor->palette()->selectedIndex(), 249);
    EXPECT_EQ(editor->indexLabel()->text(), QStringLiteral("249"));
    EXPECT_EQ(editor->nameLabel()->text(), QStringLiteral("木剑"));
    // The item's name is drawn in the chosen colour as a preview; palette index 249 is pure red.
    EXPECT_EQ(editor->nameLabel()->palette().color(QPalette::WindowText), QColor(0xff, 0, 0));
    QTest::mouseClick(button(editor, "sbOk"), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(host->openedEditor(), nullptr);
    EXPECT_EQ(text(0, ColorColumn), QStringLiteral("249"));
    // The text alone would look the same if 249 had been written over itself. The Browse state and
    // the lack of pending changes show that nothing was written.
    EXPECT_EQ(dataset->state(), Dataset::State::Browse);
    EXPECT_FALSE(dataset->hasPendingChanges());
}

TEST_F(DropDownTest, ClickPreviewsAndDoubleClickChooses)
{
    ColourEditor *editor = openColour(0);
    // A single click changes only the editor's labels; the cell keeps 249 until the choice is
    // confirmed.
    QTest::mouseClick(editor->palette(), Qt::LeftButton, {}, centre(255));
    EXPECT_EQ(editor->nameLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(editor->indexLabel()->text(), QStringLiteral("255"));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(text(0, ColorColumn), QStringLiteral("249"));

    QTest::mouseDClick(editor->palette(), Qt::LeftButton, {}, centre(255));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(text(0, ColorColumn), QStringLiteral("255"));
    // A pending edit like typing: the row is being edited, and posting it makes it a change.
    EXPECT_EQ(dataset->state(), Dataset::State::Edit);
    dataset->post();
    ASSERT_TRUE(dataset->hasPendingChanges());
    dataset->applyUpdates();
    ASSERT_EQ(store->applied.size(), 1);
    // The change set is keyed by store key and then by field number: row 0 has key 1, and
    // ColorColumn is field 3.
    EXPECT_EQ(store->applied[0].changed.value(1).value(ColorColumn).toInt(), 255);
}

TEST_F(DropDownTest, CancelAfterAClickLeavesTheValue)
{
    // One way of leaving the editor without confirming; the name appears in failure messages to
    // tell which way broke.
    struct Route
    {
        const char *name;
        std::function<void(ColourEditor *)> cancel;
    };
    const Route routes[] = {
        {"取消", [](ColourEditor *e) { QTest::mouseClick(button(e, "SpeedButton1"), Qt::LeftButton); }},
        {"Esc", [](ColourEditor *e) { QTest::keyClick(e, Qt::Key_Escape); }},
        // A pop-up closes when another window takes the activation or the user clicks outside.
        {"losing the activation", [](ColourEditor *e) { e->close(); }},
    };
    // Each way starts again from 249, which also proves that the previous one left no trace in the
    // cell or the dataset.
    for (const Route &route : routes) {
        ColourEditor *editor = openColour(0);
        QTest::mouseClick(editor->palette(), Qt::LeftButton, {}, centre(10));
        EXPECT_EQ(editor->indexLabel()->text(), QStringLiteral("10"));
        route.cancel(editor);
        EXPECT_FALSE(editor->isVisible()) << route.name;
        EXPECT_EQ(host->openedEditor(), nullptr) << route.name;
        EXPECT_EQ(text(0, ColorColumn), QStringLiteral("249")) << route.name;
        EXPECT_EQ(dataset->state(), Dataset::State::Browse) << route.name;
        // The next opening starts from the cell again, without the cancelled click.
        editor = openColour(0);
        EXPECT_EQ(editor->palette()->selectedIndex(), 249) << route.name;
        // An invalid result means that nothing has been chosen since the opening, even though the
        // cell's own colour is shown as selected.
        EXPECT_FALSE(editor->result().isValid()) << route.name;
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    EXPECT_EQ(made, 1); // one editor serves every opening
}

TEST_F(DropDownTest, EnterIsOk)
{
    ColourEditor *editor = openColour(0);
    // The click only selects index 7; it is the Enter key that writes it and closes the editor.
    QTest::mouseClick(editor->palette(), Qt::LeftButton, {}, centre(7));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(text(0, ColorColumn), QStringLiteral("7"));
}

TEST_F(DropDownTest, EmptyAndOutOfPaletteValuesOpenWithNothingChosen)
{
    for (int row : {1, 2}) { // 300 and an empty cell
        const QString before = text(row, ColorColumn);
        // Another item's choice first, so that a selection kept from it would show.
        ColourEditor *editor = openColour(0);
        // The editor is shared between openings, so index 100 would still be selected below if
        // opening did not clear it.
        QTest::mouseClick(editor->palette(), Qt::LeftButton, {}, centre(100));
        QTest::keyClick(editor, Qt::Key_Escape);

        editor = openColour(row);
        // An index of -1 stands for no selection: 300 is not clamped to 255, and an empty cell is
        // not taken for colour 0.
        EXPECT_EQ(editor->palette()->selectedIndex(), -1) << row;
        EXPECT_TRUE(editor->indexLabel()->text().isEmpty()) << row;
        QTest::mouseClick(button(editor, "sbOk"), Qt::LeftButton);
        // OK without a choice keeps the odd value: 300 stays 300 and the empty cell stays empty.
        EXPECT_EQ(text(row, ColorColumn), before) << row;
        EXPECT_EQ(dataset->state(), Dataset::State::Browse) << row;

        editor = openColour(row);
        QTest::mouseDClick(editor->palette(), Qt::LeftButton, {}, centre(3));
        EXPECT_EQ(text(row, ColorColumn), QStringLiteral("3")) << row;
        // Takes the choice back, so the next row starts with the dataset browsing again.
        dataset->cancel();
    }
}

TEST_F(DropDownTest, CellsPastThePaletteCannotBeChosen)
{
    ColourEditor *editor = openColour(0);
    EXPECT_EQ(ColourPalette::indexAt(centre(255)), 255);
    // The layout has rectangles past the last colour, but a point in them maps to -1 instead of an
    // index.
    EXPECT_EQ(ColourPalette::indexAt(centre(256)), -1);
    EXPECT_EQ(ColourPalette::indexAt(centre(274)), -1);
    // A double click there neither selects nor confirms: the editor stays open on 249.
    QTest::mouseDClick(editor->palette(), Qt::LeftButton, {}, centre(260));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->palette()->selectedIndex(), 249);
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(DropDownTest, AnEditorRefusingTheValueDoesNotOpen)
{
    // Both columns are text here, so they can hold values that are no numbers and that the editors
    // must turn down.
    auto other = std::make_unique<FakeTableStore>(
        FieldList{{QStringLiteral("Name"), FieldType::String, 20},
                  {QStringLiteral("Color"), FieldType::String, 5},
                  {QStringLiteral("StdMode"), FieldType::String, 5}},
        std::vector<FakeTableStore::Row>{
            {1, {QStringLiteral("药"), QStringLiteral("红"), QStringLiteral("x5")}}});
    dataset->close();
    dataset->open(std::move(other));
    QSignalSpy failed(host, &DropDownHost::openFailed);
    EXPECT_FALSE(host->openEditor(model.index(0, 1)));
    EXPECT_FALSE(host->openEditor(model.index(0, 2)));
    // Stops the test if a signal is missing, as the lines below index both entries. Each message
    // has to quote the refused cell text.
    ASSERT_EQ(failed.size(), 2);
    EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("红")))
        << failed[0][0].toString().toStdString();
    EXPECT_TRUE(failed[1][0].toString().contains(QStringLiteral("x5")))
        << failed[1][0].toString().toStdString();
    EXPECT_EQ(host->openedEditor(), nullptr);
    for (const QString &field : {QStringLiteral("Color"), QStringLiteral("StdMode")})
        EXPECT_FALSE(host->editorFor(field)->isVisible()) << field.toStdString();
    EXPECT_EQ(dataset->state(), Dataset::State::Browse);
}

TEST_F(DropDownTest, ButtonAlwaysShownOnlyWithTheSwitchOn)
{
    // Only the button's own area is cut out of both pictures, so a repaint elsewhere in the grid
    // cannot make them differ.
    const QRect buttonArea = DropDownHost::buttonRect(grid.visualRect(cell(0, ColorColumn)));
    QApplication::processEvents();
    const QImage withButton = grid.viewport()->grab().toImage().copy(buttonArea);
    EXPECT_TRUE(host->showsButton(cell(0, ColorColumn)));
    // Row 2 has an empty colour: the button depends on the column's hook, not on the value.
    EXPECT_TRUE(host->showsButton(cell(2, ColorColumn)));
    EXPECT_FALSE(host->showsButton(cell(0, LooksColumn)));

    // Turns the permanent button off for the colour column only; the kind column must keep its
    // own.
    hook(false, true);
    EXPECT_FALSE(host->showsButton(cell(0, ColorColumn)));
    EXPECT_TRUE(host->showsButton(cell(0, StdModeColumn)));
    QApplication::processEvents();
    const QImage withoutButton = grid.viewport()->grab().toImage().copy(buttonArea);
    EXPECT_NE(withButton, withoutButton);

    // The cell being edited offers the button in its editor, and the editor opens from it.
    grid.setCurrentIndex(cell(0, ColorColumn));
    grid.edit(cell(0, ColorColumn));
    auto *line = grid.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    auto *action = line->findChild<QAction *>(DropDownHost::cellButtonName());
    ASSERT_NE(action, nullptr);
    action->trigger();
    // Runs pending events before the editor is looked for, in case the opening is queued and not
    // done within the trigger.
    QApplication::processEvents();
    auto *editor = qobject_cast<ColourEditor *>(host->openedEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->palette()->selectedIndex(), 249);
    QTest::mouseDClick(editor->palette(), Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(text(0, ColorColumn), QStringLiteral("5"));
}

TEST_F(DropDownTest, TextTypedBeforeOpeningIsTheValueTheEditorOpensOn)
{
    grid.setCurrentIndex(cell(0, ColorColumn));
    grid.edit(cell(0, ColorColumn));
    auto *line = grid.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    // The text is still only in the cell's line edit and has not been committed; F4 has to carry
    // it over before the pop-up reads the cell, or it would open on 249.
    line->setText(QStringLiteral("12"));
    QTest::keyClick(line, Qt::Key_F4);
    QApplication::processEvents();
    auto *editor = qobject_cast<ColourEditor *>(host->openedEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->palette()->selectedIndex(), 12);
    QTest::keyClick(editor, Qt::Key_Escape);
    // Escape drops only a choice made in the pop-up. The typed 12 was already in the cell and
    // stays there.
    EXPECT_EQ(text(0, ColorColumn), QStringLiteral("12"));
}

TEST_F(DropDownTest, ClickingTheButtonOpensTheEditor)
{
    const QRect area = DropDownHost::buttonRect(grid.visualRect(cell(1, StdModeColumn)));
    // One click has to do both: open the editor and make the clicked cell the current one, which
    // it was not before.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, area.center());
    QApplication::processEvents();
    auto *editor = qobject_cast<StdModeEditor *>(host->openedEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->codeBox()->value(), 23);
    EXPECT_EQ(grid.currentIndex(), cell(1, StdModeColumn));
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(DropDownTest, KeysOpenTheCurrentCellsEditor)
{
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // F4 and Alt+Down must behave alike. Each round closes its editor with Escape, so the second
    // key starts with none open.
    for (const Key &key : {Key{Qt::Key_F4, Qt::NoModifier}, Key{Qt::Key_Down, Qt::AltModifier}}) {
        grid.setCurrentIndex(cell(0, ColorColumn));
        QTest::keyClick(&grid, key.key, key.modifiers);
        ASSERT_NE(host->openedEditor(), nullptr);
        EXPECT_TRUE(host->openedEditor()->isVisible());
        QTest::keyClick(host->openedEditor(), Qt::Key_Escape);
        EXPECT_EQ(host->openedEditor(), nullptr);
    }
    // A column without an editor keeps its keys.
    grid.setCurrentIndex(cell(0, LooksColumn));
    QTest::keyClick(&grid, Qt::Key_F4);
    EXPECT_EQ(host->openedEditor(), nullptr);
}

TEST_F(DropDownTest, TheEditorOpensUnderTheCell)
{
    grid.setCurrentIndex(cell(1, StdModeColumn));
    StdModeEditor *editor = openKinds(1);
    const QRect rect = grid.visualRect(cell(1, StdModeColumn));
    const QPoint below = grid.viewport()->mapToGlobal(rect.bottomLeft());
    // QRect's bottom is the last pixel row inside the rectangle, hence the 1: a cell with top 30
    // and height 30 has its bottom at 59, and the pop-up starts at 60.
    EXPECT_EQ(editor->pos().y(), below.y() + 1);
    EXPECT_EQ(editor->pos().x(), below.x());
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(DropDownTest, KindEditorShowsTheListAndSearches)
{
    StdModeEditor *editor = openKinds(1);
    EXPECT_EQ(editor->codeBox()->value(), 23);
    EXPECT_EQ(editor->nameFrame()->title(), QStringLiteral("布衣"));
    // The full list runs from 0 to 90 without gaps, so a row's position equals its code; the item
    // at position 19 below is kind 19.
    EXPECT_EQ(editor->shownCodes(), range(0, 90));
    EXPECT_EQ(editor->list()->topLevelItem(19)->text(2), QStringLiteral("魔法躲避、幸运"));
    editor->searchBox()->setText(QStringLiteral("项链")); // as typed: every change searches
    // Only matching rows remain, in code order. The search also looks beyond a single kind: three
    // codes match this word and two match the next.
    EXPECT_EQ(editor->shownCodes(), QList<int>({19, 20, 21}));
    editor->searchBox()->setText(QStringLiteral("敏捷"));
    EXPECT_EQ(editor->shownCodes(), QList<int>({20, 24}));

    // Another list variant keeps the search, and is stored for the next opening.
    editor->searchBox()->setText(QStringLiteral("时装"));
    EXPECT_TRUE(editor->shownCodes().isEmpty());
    // Changing the variant runs the kept search over the other list: what matched nothing before
    // now finds 4 codes from 66 to 69 and 15 from 75 to 89.
    editor->variantBox()->setCurrentIndex(1);
    EXPECT_EQ(editor->shownCodes(), range(66, 69) + range(75, 89));
    // The variant is stored as soon as it is changed. Cancelling afterwards takes back nothing but
    // the code, so the setting stays while the cell keeps 23.
    EXPECT_EQ(settings.readInteger(keys::mainKey, QStringLiteral("分类号下拉引擎类型")), 1);
    QTest::mouseClick(button(editor, "Button2"), Qt::LeftButton);
    EXPECT_EQ(text(1, StdModeColumn), QStringLiteral("23"));

    // The next opening has the stored variant and the search text, and the list it shows follows it.
    editor = openKinds(0);
    EXPECT_EQ(editor->variantBox()->currentIndex(), 1);
    EXPECT_EQ(editor->searchBox()->text(), QStringLiteral("时装"));
    EXPECT_EQ(editor->shownCodes(), range(66, 69) + range(75, 89));
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(DropDownTest, KindEditorReturnsTheCode)
{
    // A typed code the list does not have.
    StdModeEditor *editor = openKinds(1);
    // Selecting first makes the typed digits replace the 23 that is shown instead of being added
    // to it.
    editor->codeBox()->selectAll();
    QTest::keyClicks(editor->codeBox(), QStringLiteral("120"));
    QTest::mouseClick(button(editor, "Button1"), Qt::LeftButton);
    // The code box accepts more than the list offers: 120 lies past the last listed code, 90.
    EXPECT_EQ(text(1, StdModeColumn), QStringLiteral("120"));
    // Posting ends the edit of this row. Each step below does the same, so the Browse check at the
    // end concerns only the cancelled opening.
    dataset->post();

    // A double click on a row.
    editor = openKinds(0);
    QTreeWidgetItem *row = editor->list()->topLevelItem(10);
    // The row must be scrolled into view first, or its rectangle could lie outside the viewport
    // and the clicks would miss it.
    editor->list()->scrollToItem(row);
    const QRect rect = editor->list()->visualItemRect(row);
    // A double click: a click, then the second press that the system reports as a double click.
    QTest::mouseClick(editor->list()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(editor->list()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(text(0, StdModeColumn), QStringLiteral("10"));
    dataset->post();

    // Enter on a row chooses it too.
    editor = openKinds(0);
    editor->list()->setCurrentItem(editor->list()->topLevelItem(6));
    // The key goes to the list, not to the editor window, so this covers Enter while the list has
    // the focus.
    QTest::keyClick(editor->list(), Qt::Key_Return);
    EXPECT_EQ(text(0, StdModeColumn), QStringLiteral("6"));
    dataset->post();

    // 取消 after typing.
    editor = openKinds(0);
    editor->codeBox()->setValue(44);
    QTest::mouseClick(button(editor, "Button2"), Qt::LeftButton);
    // The cell keeps the 6 chosen in the step before; the 44 set in the code box is dropped.
    EXPECT_EQ(text(0, StdModeColumn), QStringLiteral("6"));
    EXPECT_EQ(dataset->state(), Dataset::State::Browse);
}

TEST_F(DropDownTest, KindEditorWritesNothingWithoutAChange)
{
    for (int row : {0, 2}) { // 5, and -3 which the spin box cannot show
        const QString before = text(row, StdModeColumn);
        StdModeEditor *editor = openKinds(row);
        // The box starts at 0, so it shows 0 for the cell's -3. That 0 is only a display value,
        // and pressing OK must not write it over the -3.
        EXPECT_EQ(editor->codeBox()->value(), row == 0 ? 5 : 0);
        QTest::mouseClick(button(editor, "Button1"), Qt::LeftButton);
        EXPECT_EQ(text(row, StdModeColumn), before) << row;
        EXPECT_EQ(dataset->state(), Dataset::State::Browse) << row;
    }
}

TEST_F(DropDownTest, KindEditorOffersOnlyCodesTheFieldTakes)
{
    StdModeEditor *editor = openKinds(0);
    // A 16-bit field: the editor's 9999999 would be refused by the cell.
    EXPECT_EQ(editor->codeBox()->minimum(), 0);
    // The upper limit comes from the column type: a signed 16-bit field ends at 32767.
    EXPECT_EQ(editor->codeBox()->maximum(), 32767);
    QTest::keyClick(editor, Qt::Key_Escape);

    auto other = std::make_unique<FakeTableStore>(
        FieldList{{QStringLiteral("StdMode"), FieldType::Byte}, {QStringLiteral("Color"), FieldType::Byte}},
        std::vector<FakeTableStore::Row>{{1, {5, 1}}});
    dataset->close();
    dataset->open(std::move(other));
    ASSERT_TRUE(host->openEditor(model.index(0, 0)));
    editor = qobject_cast<StdModeEditor *>(host->openedEditor());
    // The editor works out its limits for the table now open: a Byte column brings the maximum
    // down from 32767 to 255.
    EXPECT_EQ(editor->codeBox()->maximum(), 255);
    QTest::keyClick(editor, Qt::Key_Escape);

    // fieldRange narrows the wanted range to what the field can hold. Three characters have room
    // for 999 at most, while Float and Int32 leave the limits given here as they are.
    EXPECT_EQ(fieldRange({QStringLiteral("S"), FieldType::String, 3}, {0, 9999999}).max, 999);
    EXPECT_EQ(fieldRange({QStringLiteral("F"), FieldType::Float}, {0, 9999999}).max, 9999999);
    EXPECT_EQ(fieldRange({QStringLiteral("I"), FieldType::Int32}, {-5, 9999999}).min, -5);
}

TEST_F(DropDownTest, ANewRowKeepsItsPlaceWhileTheEditorIsOpen)
{
    // The grid needs real focus before the pop-up opens, because losing it to the pop-up is what
    // could make an untouched new row disappear.
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    // Goes to the last record first, so that the appended row comes after the three existing ones,
    // at index 3.
    dataset->last();
    dataset->append();
    const int row = dataset->currentRow();
    ASSERT_EQ(row, 3);
    grid.setCurrentIndex(cell(row, StdModeColumn));
    ASSERT_TRUE(grid.hasFocus());
    StdModeEditor *editor = openKinds(row);
    // The pop-up has the focus now; the untouched new row is still there to receive the code.
    EXPECT_EQ(dataset->recordCount(), 4);
    EXPECT_EQ(dataset->state(), Dataset::State::Insert);
    editor->codeBox()->setValue(31);
    QTest::mouseClick(button(editor, "Button1"), Qt::LeftButton);
    EXPECT_EQ(text(row, StdModeColumn), QStringLiteral("31"));
    // Choosing a code fills the new row but does not post it; the user can still complete or
    // cancel the insert.
    EXPECT_EQ(dataset->state(), Dataset::State::Insert);
}

TEST_F(DropDownTest, ReadOnlyTableOpensNoEditor)
{
    // Inherits the constructors and all other behaviour of FakeTableStore, so only the missing
    // write access can cause the refusal.
    class ReadOnlyStore : public FakeTableStore
    {
    public:
        using FakeTableStore::FakeTableStore;
        bool canWrite() const override { return false; }
    };
    auto other = std::make_unique<ReadOnlyStore>(FieldList{{QStringLiteral("Color"), FieldType::Int16}},
                                                 std::vector<FakeTableStore::Row>{{1, {7}}});
    dataset->close();
    dataset->open(std::move(other));
    QSignalSpy failed(host, &DropDownHost::openFailed);
    EXPECT_FALSE(host->openEditor(model.index(0, 0)));
    // The refusal is reported through the signal, once, and not just by the return value.
    EXPECT_EQ(failed.size(), 1);
    // The column is hooked with the always-shown switch on, yet a table that cannot be written
    // shows no button.
    EXPECT_FALSE(host->showsButton(model.index(0, 0)));
}

} // namespace
