// Editing in the main window's grids: the navigator's host part, re-titling per item kind, the
// item description list, and edits reaching the file in each mode.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "MainWindow.h"
#include "RecordNavigator.h"
#include "settings/RegFileSettingsStore.h"
#include "store/ParadoxTableStore.h"
#include "support/EditorWindow.h"
#include "support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vellora;
using vellora::test::ScriptedPrompter;

namespace {

// A failed ASSERT in a void helper returns from the helper alone, so the test is marked as failed
// but the caller runs on. The text may hold several statements separated by semicolons;
// sqlite3_exec runs them in order.
void exec(sqlite3 *db, const QString &sql)
{
    // Stays null on success, and the conditional below keeps a null pointer from being streamed
    // into the failure message.
    char *error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// Ten items of kinds 5, 5, 10, ... and one monster and skill, in an SQLite file.
void makeSqlite(const QString &path)
{
    // sqlite3_open creates a missing file but not a missing folder, so the folder has to exist
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    exec(db, QStringLiteral("CREATE TABLE StdItems(\"Idx\" INTEGER, \"Name\" TEXT(30), \"StdMode\" INTEGER, \"Ac\" INTEGER,"
                            " \"DuraMax\" INTEGER, \"Price\" INTEGER);"));
    // The position is the row, and the tests pick rows by it: 0 and 1 share kind 5, 2 has kind 10,
    // 4 has 150, 5 has 0 and 9 the negative kind. Reordering the list breaks them.
    const int kinds[10] = {5, 5, 10, 10, 150, 0, 0, 6, 11, -1};
    // The first arg() fills each %1 and the second fills %2, so row 2 becomes
    // (2,'物品2',10,2,1000,2). The number in the name lets a test tell which original row it is
    // looking at.
    for (int i = 0; i < 10; ++i)
        exec(db, QStringLiteral("INSERT INTO StdItems VALUES(%1,'物品%1',%2,%1,1000,%1);").arg(i).arg(kinds[i]));
    exec(db, QStringLiteral("CREATE TABLE Monster(\"Name\" TEXT(30), \"Lvl\" INTEGER); INSERT INTO Monster VALUES('鸡',1);"
                            "CREATE TABLE Magic(\"MagID\" INTEGER, \"MagName\" TEXT(30)); INSERT INTO Magic VALUES(1,'火球术');"));
    sqlite3_close(db);
}

// Counts over a connection of its own, so it sees what has reached the file and not what the
// window's dataset holds in memory. The table name is joined into the text because SQL parameters
// cannot stand for identifiers.
int countRows(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, (QByteArray("SELECT count(*) FROM ") + table).constData(), -1, &stmt, nullptr);
    // count(*) without grouping yields exactly one row, so a single step is enough.
    sqlite3_step(stmt);
    const int n = sqlite3_column_int(stmt, 0);
    // The statement has to be finalized first: sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

// SetUp only writes the database; each test calls start() itself, which leaves it room to change
// the settings store before the window comes up.
class EditingTest : public vellora::test::EditorWindowTest
{
protected:
    // Base members are initialised before this one, so `server` can already be used here.
    QString dbPath = server + QStringLiteral("/Mud2/DB/GeeM2.db");

    void SetUp() override { makeSqlite(dbPath); }
    void start() { startEditor(); }
    Dataset &items() { return window->database().table(0); }
};

} // namespace

TEST_F(EditingTest, InsertGoesBeforeTheCurrentRowOrAfterTheLast)
{
    start();
    // Record numbers count from 1 while value() takes rows from 0: record 5 is row 4, holding 物品4.
    // The new row takes record 5, so 物品4 is then found at row 5.
    items().setRecNo(5);
    navigator(0)->clickButton(RecordNavigator::Insert);
    EXPECT_EQ(items().state(), Dataset::State::Insert);
    EXPECT_EQ(items().recNo(), 5);
    EXPECT_EQ(items().recordCount(), 11);
    EXPECT_EQ(items().value(5, 2).toString(), QStringLiteral("物品4")); // the old fifth row moved down
    // Cancelling takes the new row out again and leaves the cursor on record 5, so the second half
    // starts from the ten original rows.
    items().cancel();
    EXPECT_EQ(items().recordCount(), 10);
    EXPECT_EQ(items().recNo(), 5);

    // On the last record the new row is appended instead: it becomes record 11, not record 10 with
    // the old last row pushed down.
    items().setRecNo(10);
    navigator(0)->clickButton(RecordNavigator::Insert);

    EXPECT_EQ(items().recNo(), 11);
    EXPECT_EQ(items().recordCount(), 11);
    items().setText(QStringLiteral("Name"), QStringLiteral("新物品"));
    items().setText(QStringLiteral("StdMode"), QStringLiteral("3"));
    navigator(0)->clickButton(RecordNavigator::Post); // in the SQLite mode the host writes at once
    // Checked on both sides: the dataset has nothing left to write, and a separate connection
    // finds the eleventh row in the file.
    EXPECT_FALSE(items().hasPendingChanges());
    EXPECT_EQ(countRows(dbPath, "StdItems"), 11);
}

TEST_F(EditingTest, DeleteRemovesEveryRowWithASelectedCellAfterOneQuestion)
{
    start();
    DataGrid *grid = window->grid(0);
    // The grid selects cells, as it does for the user: one cell in each of three rows.
    grid->selectionModel()->clearSelection();
    // The columns come out as 2, 1 and 2 for rows 1, 3 and 7, so the selected cells do not share
    // one column and no row is selected as a whole.
    for (int row : {1, 3, 7})
        grid->selectionModel()->select(window->model(0)->index(row, 1 + row % 3), QItemSelectionModel::Select);

    // Answering No must leave both the dataset and the file with all ten rows, and the selection
    // in place for the second click.
    prompter.answers = {PromptAnswer::No};
    navigator(0)->clickButton(RecordNavigator::Delete);
    EXPECT_EQ(items().recordCount(), 10);
    EXPECT_EQ(countRows(dbPath, "StdItems"), 10);

    prompter.answers = {PromptAnswer::Yes};
    navigator(0)->clickButton(RecordNavigator::Delete);
    // The list was not cleared between the clicks, so two entries mean one question per click,
    // although the second click removed three rows.
    EXPECT_EQ(prompter.asked.size(), 2);
    EXPECT_EQ(items().recordCount(), 7);
    EXPECT_EQ(countRows(dbPath, "StdItems"), 7);
    QStringList names;
    // Names are collected rather than looked up by row, since the rows below a deleted one have
    // moved up.
    for (int row = 0; row < items().recordCount(); ++row)
        names << items().value(row, 2).toString();
    EXPECT_FALSE(names.contains(QStringLiteral("物品1")));
    EXPECT_FALSE(names.contains(QStringLiteral("物品7")));
    EXPECT_TRUE(names.contains(QStringLiteral("物品2")));

    // Without a selection only the current row goes.
    grid->selectionModel()->clearSelection();
    items().setRecNo(1);
    // Cleared once more after the move, so that the delete starts without a selected cell even if
    // changing the record selects one.
    grid->selectionModel()->clearSelection();
    prompter.answers = {PromptAnswer::Yes};
    navigator(0)->clickButton(RecordNavigator::Delete);
    EXPECT_EQ(countRows(dbPath, "StdItems"), 6);
}

TEST_F(EditingTest, ItemColumnsAreRetitledOnlyWhenTheKindChanges)
{
    // Written before start() so that the value is already in the store when the window comes up.
    store->writeBool(keys::extensionKey, keys::showSaveNotice, false);
    start();
    auto *chinese = window->findChild<QCheckBox *>(QStringLiteral("ChangeChina1"));
    chinese->click();
    DatasetModel *model = window->model(0);
    const int ac = 4; // rowid, Idx, Name, StdMode, Ac
    // Stops the test here if the column order shifts, instead of letting the caption checks below
    // compare the wrong column.
    ASSERT_EQ(model->fieldName(ac), QStringLiteral("Ac"));

    // Calls followItemRow() itself after moving, so the captions can be checked on return without
    // waiting for an event.
    auto lookAt = [&](int row) {
        items().setCurrentRow(row);
        window->followItemRow();
    };
    lookAt(0); // kind 5
    const QString weaponTitle = model->columnCaption(ac);
    EXPECT_FALSE(weaponTitle.isEmpty());
    EXPECT_EQ(window->state().titledStdMode, 5);

    // A text the titling would not produce: if it survives a row change the captions were left
    // alone, and if it is gone they were written anew.
    model->setColumnCaption(ac, QStringLiteral("marker"));
    lookAt(1); // kind 5 again: no re-titling
    EXPECT_EQ(model->columnCaption(ac), QStringLiteral("marker"));
    lookAt(2); // kind 10
    EXPECT_NE(model->columnCaption(ac), QStringLiteral("marker"));
    EXPECT_NE(model->columnCaption(ac), weaponTitle);
    lookAt(4); // kind 150: no line, field names show
    EXPECT_TRUE(model->columnCaption(ac).isEmpty());
    // With an empty caption the header falls back to the field name.
    EXPECT_EQ(model->headerData(ac, Qt::Horizontal).toString(), QStringLiteral("Ac"));
    lookAt(9); // a negative kind changes nothing
    // The two values part here: the current kind follows the row to -1, while the kind last used
    // for titles stays at 150.
    EXPECT_EQ(window->state().currentStdMode, -1);
    EXPECT_EQ(window->state().titledStdMode, 150);
}

TEST_F(EditingTest, TheDescriptionListFollowsTheItemRow)
{
    start();
    items().setCurrentRow(5); // a potion, kind 0
    window->followItemRow();
    const QStringList potion = window->itemDescriptionLines();
    // An empty list would let the comparison at the end pass without the potion ever having been
    // described.
    ASSERT_FALSE(potion.isEmpty());
    items().setCurrentRow(0); // a weapon
    window->followItemRow();
    EXPECT_NE(window->itemDescriptionLines(), potion);
}

// Builds its own window instead of using the fixture, because that one prepares an SQLite file and
// this test needs Paradox tables.
TEST(ParadoxEditingTest, APostedEditIsOnDiskAtOnce)
{
    // Declared first and so destroyed last, after the window and the store that use files inside
    // it.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("MirServer/Mud2/DB"));
    QDir().mkpath(folder);
    FieldList items = {{QStringLiteral("Idx"), FieldType::Int32}, {QStringLiteral("Name"), FieldType::String, 30},
                       {QStringLiteral("StdMode"), FieldType::Int16}};
    // The row's values follow the field list: Idx 0, Name 铁剑, StdMode 5.
    createParadoxTable(folder + QStringLiteral("/StdItems.DB"), items, {{0, QStringLiteral("铁剑"), 5}});
    createParadoxTable(folder + QStringLiteral("/Monster.DB"), {{QStringLiteral("Name"), FieldType::String, 30}},
                       {{QStringLiteral("鸡")}});
    createParadoxTable(folder + QStringLiteral("/Magic.DB"), {{QStringLiteral("MagName"), FieldType::String, 30}},
                       {{QStringLiteral("火球术")}});
    RegFileSettingsStore store(dir.filePath(QStringLiteral("s.reg")));
    ScriptedPrompter prompter;
    MainWindow::Options options;
    options.programPath = QCoreApplication::applicationFilePath();
    options.versionDirOverride = dir.filePath(QStringLiteral("MirServer"));
    MainWindow window(store, prompter, options);
    window.show();
    window.startUp();
    // Were the window in another mode, reading the .DB file at the end would say nothing about
    // posting.
    ASSERT_EQ(window.settings().connectionMode, 0);
    Dataset &table = window.database().table(0);
    table.setCurrentRow(0);
    table.setText(QStringLiteral("Name"), QStringLiteral("屠龙刀"));
    // No save step follows: the post alone has to reach the file.
    table.post();

    // A second store reads the file afresh while the window is still open, so the result cannot
    // come from the window's memory or from a write on closing.
    ParadoxTableStore onDisk(folder + QStringLiteral("/StdItems.DB"));
    QStringList names;
    // Field 1 is Name. Comparing the whole list also shows that the edit replaced the row and did
    // not add one.
    onDisk.loadAll([&](qint64, RowValues &&values) { names << values[1].toString(); });
    EXPECT_EQ(names, QStringList{QStringLiteral("屠龙刀")});
}
