// Nothing the user typed is lost or lands where it should not, driven through the real main window:
// open cell editors on every closing and writing route, untouched inserted rows, Ctrl+click deletes,
// read-only tables, write errors, refresh, the item kind reader and the row marker column.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "items/DatasetItemRecord.h"
#include "items/ItemFieldReaders.h"
#include "MainWindow.h"
#include "RecordNavigator.h"
#include "settings/RegFileSettingsStore.h"
#include "store/ParadoxTableStore.h"
#include "support/EditorWindow.h"
#include "support/RawDatabase.h"
#include "support/ScriptedPrompter.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <sqlite3.h>

using namespace vellora;
using vellora::test::RawDatabase;
using vellora::test::ScriptedPrompter;

namespace {

// This position counts the rowid of the SQLite tables. The Paradox tables made below have none, so
// Name is column 1 there.
const int kNameColumn = 2; // rowid, Idx, Name, StdMode, ...

// Ten items named 物品0..物品9, one monster and one skill, in an SQLite file.
void makeSqlite(const QString &path)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    RawDatabase db(path);
    db.exec(QStringLiteral(
        "CREATE TABLE StdItems(\"Idx\" INTEGER, \"Name\" TEXT(30), \"StdMode\" INTEGER, \"Ac\" INTEGER);"
        "CREATE TABLE Monster(\"Name\" TEXT(30), \"Lvl\" INTEGER); INSERT INTO Monster VALUES('鸡',1);"
        "CREATE TABLE Magic(\"MagID\" INTEGER, \"MagName\" TEXT(30)); INSERT INTO Magic "
        "VALUES(1,'火球术');"));
    // The first arg() fills every %1, the second %2. Item 4 becomes (4,'物品4',10,4); items 0, 3, 6
    // and 9 get StdMode 5 and the others 10.
    for (int i = 0; i < 10; ++i)
        db.exec(QStringLiteral("INSERT INTO StdItems VALUES(%1,'物品%1',%2,%1);")
                    .arg(i)
                    .arg(i % 3 == 0 ? 5 : 10));
}

// Writes one item for each entry of `kinds`, with Idx counting from 0. The caller supplies the
// StdMode field itself, so a test can store the kind as a whole number, a fraction or text; the
// values in `kinds` must suit that type.
void makeParadox(const QString &folder, const FieldDef &stdMode, const QList<QVariant> &kinds)
{
    QDir().mkpath(folder);
    QList<RowValues> rows;
    for (int i = 0; i < kinds.size(); ++i)
        rows.append({i, QStringLiteral("物品%1").arg(i), kinds[i]});
    createParadoxTable(
        folder + QStringLiteral("/StdItems.DB"),
        {{QStringLiteral("Idx"), FieldType::Int32}, {QStringLiteral("Name"), FieldType::String, 30}, stdMode},
        rows);
    createParadoxTable(folder + QStringLiteral("/Monster.DB"),
                       {{QStringLiteral("Name"), FieldType::String, 30}}, {{QStringLiteral("鸡")}});
    createParadoxTable(folder + QStringLiteral("/Magic.DB"),
                       {{QStringLiteral("MagName"), FieldType::String, 30}}, {{QStringLiteral("火球术")}});
}

// SetUp writes settings only. A test first makes its SQLite file or Paradox tables under dbFolder
// and then calls start(). The connection mode is not set here: the tests find mode 2 with the
// SQLite file and mode 0 with the Paradox tables alone.
class DataSafetyTest : public vellora::test::EditorWindowTest
{
public: // the tables of routes and fixtures below act on the fixture
    QString dbFolder = server + QStringLiteral("/Mud2/DB");
    // Built from dbFolder, which must stay declared above it, because members are initialised in
    // the order of their declaration.
    QString dbPath = dbFolder + QStringLiteral("/GeeM2.db");

    void SetUp() override { writeEditorDefaults(); }

    void start() { startEditor(); }

    Dataset &items() { return window->database().table(0); }
    DataGrid *grid() { return window->grid(0); }
    void press(RecordNavigator::Button button)
    {
        QToolButton *b = navigator()->button(button);
        // A failed ASSERT leaves this helper but not the calling test: a disabled button is
        // reported and not clicked, and the test goes on.
        ASSERT_TRUE(b->isEnabled()) << "button " << int(button);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void clickCell(QAbstractItemView *view, int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        const QModelIndex cell = view->model()->index(row, column);
        // A row outside the visible part has no usable rectangle in the viewport, so the view
        // scrolls before the position is worked out.
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(cell).center());
    }
    // Clicks a cell and types: the first key opens the cell editor, the rest goes into it. The text
    // stays in the editor, not committed.
    void typeInto(QAbstractItemView *view, int row, int column, const QString &text)
    {
        clickCell(view, row, column);
        // The text must not be empty and must begin with a Latin-1 character, since keyClick()
        // takes a plain char. For "Blade77" the view gets B and the editor lade77.
        QTest::keyClick(view, text.at(0).toLatin1());
        QWidget *editor = view->indexWidget(view->currentIndex());
        ASSERT_NE(editor, nullptr) << "no cell editor opened";
        QTest::keyClicks(editor, text.mid(1));
    }
    // Reads through a connection of its own, so it sees what has been committed to the file and
    // not what the window still holds. A missing row gives an empty string.
    QString nameInFile(int idx)
    {
        return RawDatabase(dbPath)
            .rows(QStringLiteral("SELECT Name FROM StdItems WHERE Idx=%1").arg(idx))
            .value(0);
    }
    int rowsInFile() { return RawDatabase(dbPath).rows(QStringLiteral("SELECT Idx FROM StdItems")).size(); }
};

} // namespace

TEST_F(DataSafetyTest, TypedTextReachesTheFileOnEveryRouteThatClosesReloadsSwitchesOrWrites)
{
    // Each way of leaving the editor is a function on the fixture. It receives the fixture as an
    // argument and looks up the window when it runs, because every pass has a new window.
    struct Route
    {
        const char *name;
        std::function<void(DataSafetyTest &)> take;
    };
    const Route routes[] = {
        {"closing the window", [](DataSafetyTest &t) { t.window->close(); }},
        {"关闭当前数据库",
         [](DataSafetyTest &t) { t.window->findChild<QAction *>(QStringLiteral("N24"))->trigger(); }},
        {"打开当前路径",
         [](DataSafetyTest &t) { t.window->findChild<QAction *>(QStringLiteral("N39"))->trigger(); }},
        {"reloading the database", [](DataSafetyTest &t) { t.window->reloadDatabase(); }},
        {"switching to BDE",
         [](DataSafetyTest &t) { t.window->findChild<QAction *>(QStringLiteral("BDE1"))->trigger(); }},
        {"下一行", [](DataSafetyTest &t) { t.press(RecordNavigator::Next); }},
        {"保存", [](DataSafetyTest &t) { t.press(RecordNavigator::Post); }},
        {"刷新", [](DataSafetyTest &t) { t.press(RecordNavigator::Refresh); }},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        // A fresh file for each route, so a name written by the previous one cannot make this one
        // pass.
        QFile::remove(dbPath);
        makeSqlite(dbPath);
        start();
        ASSERT_EQ(window->settings().connectionMode, 2);
        typeInto(grid(), 4, kNameColumn, QStringLiteral("Blade77"));
        ASSERT_TRUE(grid()->hasOpenEditor());
        // Until here the text exists in the cell editor alone, so a new name in the file
        // afterwards is the work of the route.
        ASSERT_EQ(nameInFile(4), QStringLiteral("物品4"));

        route.take(*this);
        // Checked in the file and not in the grid, since some routes close the database or turn to
        // another one.
        EXPECT_EQ(nameInFile(4), QStringLiteral("Blade77"));
        // Ten rows as before: the route neither lost a row nor added one.
        EXPECT_EQ(rowsInFile(), 10);
        // The window must let go of the file before the next pass removes it.
        window.reset();
    }
}

TEST_F(DataSafetyTest, TextTypedIntoTheSingleRecordGridIsWrittenOnClosing)
{
    makeSqlite(dbPath);
    // These two settings bring up the single record grid and have to be stored before the window
    // starts.
    store->writeInteger(keys::mainKey, QStringLiteral("物品信息显示模式"), 1);
    store->writeBool(keys::mainKey, QStringLiteral("物品表左侧显示"), true);
    start();
    // The single record grid shows the current row of the main grid, so item 3 is selected there
    // first.
    clickCell(grid(), 3, kNameColumn);
    auto *record = window->findChild<QTableView *>(QStringLiteral("DBVertGridEh1"));
    ASSERT_TRUE(record->isVisible());
    // Fields run downwards here and rowid is not among them, so Name is row 1 and its value column
    // 0.
    typeInto(record, 1, 0, QStringLiteral("Armour3")); // rows: Idx, Name, ...

    window->close();
    EXPECT_EQ(nameInFile(3), QStringLiteral("Armour3"));
}

TEST_F(DataSafetyTest, AValueTheFieldRefusesKeepsTheWindowOpenAndTheTextInItsEditor)
{
    makeSqlite(dbPath);
    start();
    typeInto(grid(), 2, 1, QStringLiteral("abc")); // Idx is a whole number
    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->database().isOpen());
    ASSERT_TRUE(grid()->hasOpenEditor());
    // Neither "no error" nor the catch-all message will do; the status bar has to give a reason of
    // its own.
    EXPECT_NE(window->statusText(7), QStringLiteral("暂无错误"));
    EXPECT_NE(window->statusText(7), QStringLiteral("其他错误！！！"));
}

TEST_F(DataSafetyTest, AnInsertedRowNobodyTypedIntoIsNeverWritten)
{
    makeSqlite(dbPath);
    start();
    clickCell(grid(), 4, kNameColumn);
    press(RecordNavigator::Insert);
    ASSERT_EQ(items().state(), Dataset::State::Insert);
    // Moving on from an inserted row without any typing drops the row, so the count is back at ten
    // and nothing is pending.
    press(RecordNavigator::Next);
    EXPECT_EQ(items().recordCount(), 10);
    EXPECT_FALSE(items().hasPendingChanges());
    EXPECT_EQ(rowsInFile(), 10);

    // Appended at the end, then left by 首行; and once more, left by closing the window.
    clickCell(grid(), 9, kNameColumn);
    press(RecordNavigator::Insert);
    // The inserted row counts as a record while it is being edited, hence 11 until it is left.
    ASSERT_EQ(items().recordCount(), 11);
    press(RecordNavigator::First);
    EXPECT_EQ(items().recordCount(), 10);
    // The third insertion is left by closing the window, which must drop the untouched row in the
    // same way.
    press(RecordNavigator::Insert);
    window->close();
    EXPECT_EQ(rowsInFile(), 10);
}

TEST_F(DataSafetyTest, CtrlClickedCellsDeleteTheirRowsAfterOneQuestion)
{
    makeSqlite(dbPath);
    start();
    clickCell(grid(), 1, kNameColumn);
    // A different column on purpose: a cell selected anywhere in a row marks the whole row for
    // deletion.
    clickCell(grid(), 3, 3, Qt::ControlModifier);
    clickCell(grid(), 7, kNameColumn, Qt::ControlModifier);

    prompter.answers = {PromptAnswer::No};
    press(RecordNavigator::Delete);
    // One question covers all three rows, and No leaves both the file and the dataset as they
    // were.
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].caption, QStringLiteral(" 删除数据"));
    EXPECT_EQ(rowsInFile(), 10);
    EXPECT_EQ(items().recordCount(), 10);

    prompter.answers = {PromptAnswer::Yes};
    // The cells are not clicked again, so the selection has to survive the refused deletion.
    press(RecordNavigator::Delete);
    EXPECT_EQ(prompter.asked.size(), 2);
    EXPECT_EQ(rowsInFile(), 7);
    const QStringList left =
        RawDatabase(dbPath).rows(QStringLiteral("SELECT Idx FROM StdItems ORDER BY Idx"));
    // Rows 1, 3 and 7 are gone. The rows in between show that no position shifted while the others
    // were being deleted.
    EXPECT_EQ(left, (QStringList{"0", "2", "4", "5", "6", "8", "9"}));
}

TEST_F(DataSafetyTest, AReadOnlyTableRefusesTypingDisablesEditingAndSaysWhy)
{
    struct Fixture
    {
        const char *name;
        std::function<void(DataSafetyTest &)> make;
    };
    const Fixture fixtures[] = {
        // A file format write version SQLite does not write: it opens it read-only, whoever runs it.
        {"SQLite newer than this program writes",
         [](DataSafetyTest &t) {
             makeSqlite(t.dbPath);
             QFile file(t.dbPath);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // The write version is the single byte at offset 18 of the SQLite header. The read
             // version beside it is left alone, so the file can still be opened for reading.
             file.seek(18);
             file.write("\x03", 1);
         }},
        {"Paradox files without write permission",
         [](DataSafetyTest &t) {
             makeParadox(t.dbFolder, {QStringLiteral("StdMode"), FieldType::Int16}, {5, 10, 0});
             // The permission is taken away after the tables exist, because creating them needs
             // it.
             for (const char *name : {"/StdItems.DB", "/Monster.DB", "/Magic.DB"})
                 QFile::setPermissions(t.dbFolder + QLatin1String(name), QFileDevice::ReadOwner |
                                                                             QFileDevice::ReadGroup |
                                                                             QFileDevice::ReadOther);
         }},
    };
    for (const Fixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        // Clears the whole server folder, so the Paradox pass does not come upon the SQLite file
        // of the pass before.
        QDir(server).removeRecursively();
        fixture.make(*this);
        start();
        // Makes sure that the fixture really gave a read-only table; the checks below would mean
        // nothing otherwise.
        ASSERT_FALSE(items().store()->canWrite());
        EXPECT_TRUE(window->statusText(7).contains(items().store()->readOnlyReason()))
            << window->statusText(7).toStdString();

        clickCell(grid(), 1, 2);
        // Typed directly and not through typeInto(), which requires an editor to open, while here
        // none may.
        QTest::keyClick(grid(), 'x');
        EXPECT_FALSE(grid()->hasOpenEditor());
        EXPECT_EQ(items().state(), Dataset::State::Browse);
        for (RecordNavigator::Button b :
             {RecordNavigator::Insert, RecordNavigator::Delete, RecordNavigator::Edit, RecordNavigator::Post,
              RecordNavigator::Cancel})
            EXPECT_FALSE(navigator()->button(b)->isEnabled()) << int(b);
        // Moving between rows changes nothing in the table and stays possible.
        EXPECT_TRUE(navigator()->button(RecordNavigator::Next)->isEnabled());
        window.reset();
    }
}

TEST_F(DataSafetyTest, AFailedParadoxWriteShowsItsOwnReasonAndKeepsTheEdit)
{
    makeParadox(dbFolder, {QStringLiteral("StdMode"), FieldType::Int16}, {5, 10, 0});
    start();
    ASSERT_EQ(window->settings().connectionMode, 0);
    // Another program puts something else where the table was.
    const QString table = dbFolder + QStringLiteral("/StdItems.DB");
    // The window already has the table loaded. With a folder under the same name, writing the file
    // fails whatever its permissions are.
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_TRUE(QDir().mkdir(table));

    typeInto(grid(), 1, 1, QStringLiteral("Sword"));
    press(RecordNavigator::Post);
    // The three texts ruled out are the message for a failed opening, the catch-all and "no
    // error", so what remains is a message about this write.
    EXPECT_NE(window->statusText(7), QStringLiteral("BDE错误,数据库打开失败！！！"));
    EXPECT_NE(window->statusText(7), QStringLiteral("其他错误！！！"));
    EXPECT_NE(window->statusText(7), QStringLiteral("暂无错误"));
    // The typed name is still in the dataset after the failure, so the user can try again.
    EXPECT_EQ(items().text(1, 1), QStringLiteral("Sword"));
    QDir().rmdir(table);
}

TEST_F(DataSafetyTest, AnImplicitSaveBlockedByALockKeepsTheEditsAndSaysSo)
{
    makeSqlite(dbPath);
    start();
    RawDatabase other(dbPath);
    // A second connection takes the exclusive lock after the window has opened. Until its COMMIT
    // the window cannot write to the file.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE;"));

    typeInto(grid(), 0, kNameColumn, QStringLiteral("Locked1"));
    // Moving to the next row posts the edit and tries to save it. The lock stops the save but not
    // the move, so the edit stays pending.
    press(RecordNavigator::Next);
    EXPECT_TRUE(items().hasPendingChanges());
    EXPECT_TRUE(window->statusText(7).contains(QStringLiteral("暂未写入")))
        << window->statusText(7).toStdString();

    other.exec(QStringLiteral("COMMIT;"));
    // The row left now has no edit of its own. Moving on still writes the pending change of row 0,
    // and the status returns to "no error".
    press(RecordNavigator::Next);
    EXPECT_FALSE(items().hasPendingChanges());
    EXPECT_EQ(nameInFile(0), QStringLiteral("Locked1"));
    EXPECT_EQ(window->statusText(7), QStringLiteral("暂无错误"));
}

TEST_F(DataSafetyTest, RefreshWritesPendingEditsFirstAndSaysWhenItCannot)
{
    makeSqlite(dbPath);
    start();
    typeInto(grid(), 0, kNameColumn, QStringLiteral("First1"));
    RawDatabase other(dbPath);
    other.exec(QStringLiteral("BEGIN EXCLUSIVE;"));
    // Refresh saves before it reloads. With the file locked it must not reload either, or the
    // typed name would be replaced by the old one.
    press(RecordNavigator::Refresh);
    EXPECT_TRUE(window->statusText(7).contains(QStringLiteral("未能刷新")))
        << window->statusText(7).toStdString();
    EXPECT_EQ(items().text(0, kNameColumn), QStringLiteral("First1"));
    EXPECT_TRUE(items().hasPendingChanges());
    other.exec(QStringLiteral("COMMIT;"));

    // Another program changes a row; refreshing writes ours and shows theirs.
    other.exec(QStringLiteral("UPDATE StdItems SET Name='改名' WHERE Idx=5;"));
    // With the lock gone, our edit of row 0 is written first and then the table is read again,
    // which brings in the foreign change to row 5.
    press(RecordNavigator::Refresh);
    EXPECT_FALSE(items().hasPendingChanges());
    EXPECT_EQ(nameInFile(0), QStringLiteral("First1"));
    EXPECT_EQ(items().text(5, kNameColumn), QStringLiteral("改名"));
}

TEST_F(DataSafetyTest, TheWindowReadsTheItemKindByTheDescriptionsRule)
{
    // A fractional StdMode shows the rounding: the three rows hold 4.5, 5.5 and 10.0.
    makeParadox(dbFolder, {QStringLiteral("StdMode"), FieldType::Float}, {4.5, 5.5, 10.0});
    start();
    for (int row : {0, 1, 2}) {
        clickCell(grid(), row, 1);
        // The window and the item description must agree on the kind, so the expected value comes
        // from the description's own reader.
        EXPECT_EQ(window->state().currentStdMode,
                  itemFieldInt(DatasetItemRecord(items()), QStringLiteral("StdMode")))
            << row;
    }
    // Row 2 was the last one clicked in the loop, and it holds 10.0.
    EXPECT_EQ(window->state().currentStdMode, 10);
    clickCell(grid(), 0, 1);
    EXPECT_EQ(window->state().currentStdMode, 4); // halves go to the even neighbour, as in the description
}

TEST_F(DataSafetyTest, AnItemKindThatIsNoNumberIsAnErrorNotKindZero)
{
    // StdMode is a text field here, so it can hold "5", which reads as a number, and "剑", which
    // does not.
    makeParadox(dbFolder, {QStringLiteral("StdMode"), FieldType::String, 10},
                {QStringLiteral("5"), QStringLiteral("剑")});
    start();
    clickCell(grid(), 0, 1);
    EXPECT_EQ(window->state().currentStdMode, 5);
    clickCell(grid(), 1, 1);
    EXPECT_EQ(window->state().currentStdMode, 5); // left as it was; not 0
    // The status bar quotes the value that could not be read, so the user can find it.
    EXPECT_TRUE(window->statusText(7).contains(QStringLiteral("剑"))) << window->statusText(7).toStdString();
}

TEST_F(DataSafetyTest, TheRowMarkerColumnIsAlwaysShownAndNumbersOnlyWhenAsked)
{
    for (const bool numbers : {false, true}) {
        SCOPED_TRACE(numbers ? "numbers on" : "numbers off");
        // Starts from an empty folder in both passes, so the second does not create its tables in
        // the database of the first.
        QDir(server).removeRecursively();
        makeSqlite(dbPath);
        store->writeBool(keys::mainKey, QStringLiteral("物品表显示编号"), numbers);
        start();
        // Makes row 2 the current row, the one that carries the marker.
        clickCell(grid(), 2, kNameColumn);
        EXPECT_TRUE(grid()->verticalHeader()->isVisible());
        EXPECT_GT(grid()->verticalHeader()->width(), 0);
        DatasetModel *model = window->model(0);
        // Row numbers start at 1: row 5 is labelled 6, and the current row 2 has 3 next to its
        // marker. With numbers off, the label of a row that is not current is empty.
        const QString other = model->headerData(5, Qt::Vertical).toString();
        const QString current = model->headerData(2, Qt::Vertical).toString();
        EXPECT_EQ(other, numbers ? QStringLiteral("6") : QString());
        EXPECT_TRUE(current.startsWith(QStringLiteral("▶"))) << current.toStdString();
        // Compared with `numbers` itself, so the 3 must appear when numbers are on and be absent
        // when they are off.
        EXPECT_EQ(current.contains(QStringLiteral("3")), numbers);
        window.reset();
    }
}
