// Opening a server folder in the real main window: detection, switching, the directory box, and
// closing with edits that wait to be written.
#include "DataGrid.h"
#include "DatasetModel.h"
#include "MainWindow.h"
#include "settings/RegFileSettingsStore.h"
#include "store/ParadoxTableStore.h"
#include "support/EditorWindow.h"
#include "support/ScriptedPrompter.h"
#include "text/CodePage.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vellora;
using vellora::test::ScriptedPrompter;

namespace {

// Runs the main window against server folders built on disk for each test. The helpers fill a
// folder with a SQLite file, Paradox tables and a Config.ini, the fixture opens a window on it,
// and the tests drive menu actions and the directory box. They then read back the window, its
// datasets, the settings store and the questions the prompter recorded. Folder content has to be
// written before start(), since the tests read the opened state straight after it. The prompter is
// shared within a test, so its record is cleared or its answers are set just before the step they
// belong to.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    // A fatal assertion leaves only this function, so the caller runs on although the test is
    // already marked failed.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// Builds three items, two monsters and one skill, the row counts the first test expects from
// models 0, 1 and 2. The folder is made first because sqlite3_open creates a missing file but not
// a missing folder. The path must not hold these tables yet, or CREATE TABLE fails.
void makeSqlite(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    exec(db, "CREATE TABLE StdItems(\"Idx\" INTEGER, \"Name\" TEXT(30), \"StdMode\" INTEGER, \"Ac\" INTEGER);"
             "INSERT INTO StdItems VALUES(0,'木剑',5,1),(1,'布衣(男)',10,2),(2,'金创药',0,NULL);"
             "CREATE TABLE Monster(\"Name\" TEXT(30), \"Race\" INTEGER, \"Lvl\" INTEGER, \"ATTACK_SPD\" INTEGER, \"WALK_SPD\" INTEGER);"
             "INSERT INTO Monster VALUES('鸡',0,1,1000,800),('鹿',0,3,1000,700);"
             "CREATE TABLE Magic(\"MagID\" INTEGER, \"MagName\" TEXT(30));"
             "INSERT INTO Magic VALUES(1,'火球术');");
    sqlite3_close(db);
}

// Two items with other names than in the SQLite file, so that a row count or a name tells which of
// the two databases is open when both lie in one folder.
void makeParadox(const QString &folder)
{
    QDir().mkpath(folder);
    FieldList items = {{QStringLiteral("Idx"), FieldType::Int32}, {QStringLiteral("Name"), FieldType::String, 30},
                       {QStringLiteral("StdMode"), FieldType::Int16}};
    createParadoxTable(folder + QStringLiteral("/StdItems.DB"), items,
                       {{0, QStringLiteral("铁剑"), 5}, {1, QStringLiteral("蜡烛"), 30}});
    FieldList monsters = {{QStringLiteral("Name"), FieldType::String, 30}, {QStringLiteral("HP"), FieldType::Float}};
    createParadoxTable(folder + QStringLiteral("/Monster.DB"), monsters, {{QStringLiteral("骷髅"), 120.0}});
    FieldList skills = {{QStringLiteral("MagID"), FieldType::Int16}, {QStringLiteral("MagName"), FieldType::String, 30}};
    createParadoxTable(folder + QStringLiteral("/Magic.DB"), skills, {{1, QStringLiteral("治愈术")}});
}

// Puts the section line in front, so body holds only key=value lines, each ended by \r\n. The
// folder must already exist, because QFile creates the file but no folder.
void writeConfig(const QString &versionDir, const QString &body)
{
    QFile f(versionDir + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeAnsi(QStringLiteral("[GameConf]\r\n") + body));
}

class OpeningTest : public vellora::test::EditorWindowTest
{
protected:
    std::unique_ptr<MainWindow> start() { return openWindow(server); }
};

} // namespace

// The configured path has a root that does not exist here and spells the file GeeM2.db, while the
// disk has GEEM2.DB. The open passes only if the file is found below the server folder in spite of
// both. Paradox tables lie beside it, so UseSqliteDB=1 has to win over them.
TEST_F(OpeningTest, OpensTheSqliteDatabaseConfigIniNamesWithAWindowsPath)
{
    makeSqlite(server + QStringLiteral("/Mud2/DB/GEEM2.DB"));
    makeParadox(server + QStringLiteral("/Mud2/DB"));
    writeConfig(server, QStringLiteral("GameName=测试服\r\nUseSqliteDB=1\r\nSqliteDBName=D:\\MirServer\\Mud2\\DB\\GeeM2.db\r\n"));
    auto window = start();

    EXPECT_TRUE(prompter.asked.isEmpty()) << prompter.captions().join(u',').toStdString();
    EXPECT_EQ(window->settings().connectionMode, 2);
    EXPECT_EQ(window->statusText(1), QStringLiteral("SQLite数据库"));
    // The title keeps the spelling of Config.ini, while the name stored further down has the
    // spelling of the file on disk.
    EXPECT_EQ(window->windowTitle(), window->baseCaption() + QStringLiteral("     版本名称：测试服     数据库名：GeeM2.db"));
    EXPECT_EQ(window->model(0)->rowCount(), 3);
    EXPECT_EQ(window->model(1)->rowCount(), 2);
    EXPECT_EQ(window->model(2)->rowCount(), 1);
    EXPECT_EQ(store->readString(keys::mainKey, keys::sqliteDbName), QStringLiteral("GEEM2.DB"));
    EXPECT_EQ(store->readInteger(keys::extensionKey, keys::connectionMode), 2);

    // The row id is column 0 and hidden; the name column has the name width; monster speeds by length.
    DataGrid *items = window->grid(0);
    EXPECT_TRUE(items->isColumnHidden(0));
    EXPECT_EQ(window->model(0)->fieldName(2), QStringLiteral("Name"));
    EXPECT_EQ(items->columnWidth(2), 200);
    // Monster speeds take 8 px a letter, widened where the title does not fit (never past the name width).
    DataGrid *monsters = window->grid(1);
    // ATTACK_SPD has 10 letters, 10 * 8 = 80, and WALK_SPD has 8, 8 * 8 = 64. They are the fourth
    // and fifth declared columns and have the indexes 4 and 5 because the row id takes 0.
    for (const auto &[column, title, width] : {std::tuple{4, "ATTACK_SPD", 80}, std::tuple{5, "WALK_SPD", 64}}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(window->model(1)->fieldName(column), QLatin1String(title));
        EXPECT_GE(monsters->columnWidth(column), width);
        EXPECT_LE(monsters->columnWidth(column), 200);
        EXPECT_LT(monsters->horizontalHeader()->fontMetrics().horizontalAdvance(QLatin1String(title)),
                  monsters->columnWidth(column));
    }

    // Switching to Paradox opens the tables of the same database folder, without detection.
    window->findChild<QAction *>(QStringLiteral("BDE1"))->trigger();
    EXPECT_EQ(window->settings().connectionMode, 0);
    EXPECT_EQ(window->statusText(1), QStringLiteral("BDE数据库"));
    EXPECT_EQ(window->model(0)->rowCount(), 2);
    // Paradox tables get no row id in front, so Name is field 1 here and field 2 in the SQLite
    // table.
    EXPECT_EQ(window->database().table(0).value(0, 1).toString(), QStringLiteral("铁剑"));
    EXPECT_TRUE(window->findChild<QAction *>(QStringLiteral("BDE1"))->isChecked());
    EXPECT_FALSE(window->findChild<QAction *>(QStringLiteral("SQLite1"))->isChecked());

    // Access: the database named by the stored name in that folder is missing.
    prompter.asked.clear();
    window->findChild<QAction *>(QStringLiteral("Access1"))->trigger();
    ASSERT_EQ(prompter.asked.size(), 1);
    // Only the two ends are compared, since the folder in between differs from run to run.
    EXPECT_TRUE(prompter.asked[0].text.startsWith(QStringLiteral("打开 ")));
    EXPECT_TRUE(prompter.asked[0].text.endsWith(QStringLiteral("HeroDB.mdb 失败！")));
    // The failed switch does not go back to the Paradox tables that were open before it.
    EXPECT_FALSE(window->database().isOpen());
}

// Closing writes a posted edit without a question. The proof is the reopened table, which can have
// the new name only from the file. Config.ini gives a relative path here, the other form the
// lookup accepts.
TEST_F(OpeningTest, PendingEditsAreWrittenWhenTheDatabaseCloses)
{
    makeSqlite(server + QStringLiteral("/Mud2/DB/GeeM2.db"));
    writeConfig(server, QStringLiteral("UseSqliteDB=1\r\nSqliteDBName=Mud2\\DB\\GeeM2.db\r\n"));
    auto window = start();
    Dataset &items = window->database().table(0);
    items.setCurrentRow(0);
    items.setText(QStringLiteral("Name"), QStringLiteral("桃木剑"));
    items.post();
    // post() ends the row edit but leaves the change waiting. Without a waiting change the close
    // would have nothing to write and the test would show nothing.
    ASSERT_TRUE(items.hasPendingChanges());

    window->findChild<QAction *>(QStringLiteral("N24"))->trigger(); // 关闭当前数据库
    EXPECT_FALSE(window->database().isOpen());
    EXPECT_TRUE(prompter.asked.isEmpty());

    window->findChild<QAction *>(QStringLiteral("N39"))->trigger(); // 打开当前路径
    ASSERT_TRUE(window->database().isOpen());
    EXPECT_EQ(window->database().table(0).value(0, 2).toString(), QStringLiteral("桃木剑"));
}

TEST_F(OpeningTest, EditsThatCannotBeWrittenAreNeverDroppedWithoutAsking)
{
    makeSqlite(server + QStringLiteral("/Mud2/DB/GeeM2.db"));
    auto window = start();
    // No Config.ini was written, so the mode comes from what lies in the folder. The lock below is
    // of use only if the SQLite file is the one opened.
    ASSERT_EQ(window->settings().connectionMode, 2);
    Dataset &items = window->database().table(0);
    items.setCurrentRow(1);
    items.setText(QStringLiteral("Name"), QStringLiteral("新名字"));
    items.post();

    // Another program holds a write lock: applying fails.
    sqlite3 *other = nullptr;
    sqlite3_open((server + QStringLiteral("/Mud2/DB/GeeM2.db")).toUtf8().constData(), &other);
    // The exclusive transaction on a second connection keeps the window's connection from writing
    // until the COMMIT.
    exec(other, "BEGIN EXCLUSIVE;");

    prompter.choices = {1}; // 继续编辑
    EXPECT_FALSE(window->closeDatabase());
    EXPECT_TRUE(window->database().isOpen());
    // The reference is still good here because the refused close left the database open.
    EXPECT_TRUE(items.hasPendingChanges());
    EXPECT_TRUE(prompter.asked.last().text.contains(QStringLiteral("物品数据库")));

    // The lock has to go before the second close, or the write would fail once more.
    exec(other, "COMMIT;");
    sqlite3_close(other);
    prompter.choices = {0}; // 重试 (would be asked again only if it failed again)
    EXPECT_TRUE(window->closeDatabase());
    EXPECT_FALSE(window->database().isOpen());
}

TEST_F(OpeningTest, TheDirectoryBoxClosesOnABrokenNameAndReopensOnAFolder)
{
    makeSqlite(server + QStringLiteral("/Mud2/DB/GeeM2.db"));
    auto window = start();
    ASSERT_TRUE(window->database().isOpen());
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("MirDirEdit"));

    box->setText(QDir::toNativeSeparators(server).toUpper() == QDir::toNativeSeparators(server)
                     ? QDir::toNativeSeparators(server)
                     : QDir::toNativeSeparators(server).toUpper()); // same folder in other letter case
    EXPECT_TRUE(window->database().isOpen());

    // A changed text is enough to make the window act, so the result is checked with no Enter key
    // or change of focus.
    box->setText(QDir::toNativeSeparators(server) + QStringLiteral("x"));
    EXPECT_FALSE(window->database().isOpen());
    box->setText(QDir::toNativeSeparators(server));
    EXPECT_TRUE(window->database().isOpen());
    EXPECT_EQ(store->readString(keys::extensionKey, keys::versionDir), QDir::toNativeSeparators(server));
}

// Typing a path key by key closes the database and opens it again on every folder on the way; a folder
// without a database is said in the status bar, never in a box that would take the next keys. A folder
// chosen in a dialog (here the quick version list) is meant, and its failure is said in the box.
TEST_F(OpeningTest, TypingAPathSaysFailedOpensInTheStatusBarAndLosesNoKey)
{
    makeSqlite(server + QStringLiteral("/Mud2/DB/GeeM2.db"));
    auto window = start();
    ASSERT_TRUE(window->database().isOpen());
    prompter.asked.clear();
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("MirDirEdit"));
    const QString path = QDir::toNativeSeparators(server);
    // In "/tmp/a" the separator is at index 0 and left(1) gives "/"; in "C:\a" it is at 2 and
    // left(3) gives "C:\".
    const QString root = path.left(path.indexOf(QDir::separator()) + 1); // "/" or "C:\"

    box->setFocus();
    // With all text selected, the first key replaces the old path instead of adding to it.
    box->selectAll();
    QTest::keyClicks(box, root);
    EXPECT_EQ(box->text(), root);
    EXPECT_FALSE(window->database().isOpen());
    EXPECT_EQ(window->statusText(7), QStringLiteral("数据库打开失败！！！"));
    EXPECT_TRUE(prompter.asked.isEmpty()) << prompter.captions().join(u',').toStdString();

    QTest::keyClicks(box, path.mid(root.size()));
    EXPECT_EQ(box->text(), path) << "a key was lost";
    EXPECT_TRUE(window->database().isOpen());
    EXPECT_TRUE(prompter.asked.isEmpty()) << prompter.captions().join(u',').toStdString();
    // The good open clears the panel; the failures on the way stay in the error list.
    EXPECT_EQ(window->statusText(7), QStringLiteral("暂无错误"));
    EXPECT_TRUE(window->errorLog().value(0).endsWith(QStringLiteral("数据库打开失败！！！")));

    window->chooseVersionDir(dir.path()); // a folder without a database, picked from the list
    EXPECT_FALSE(window->database().isOpen());
    EXPECT_EQ(prompter.captions(), QStringList{QStringLiteral("打开数据库错误")});
}

// Another folder needs the old database closed, and the lock makes that fail. Choosing to go on
// editing must then undo the change in all three places: the box, the settings and the store.
TEST_F(OpeningTest, KeepingUnwrittenEditsKeepsTheFolderToo)
{
    makeSqlite(server + QStringLiteral("/Mud2/DB/GeeM2.db"));
    const QString other = dir.filePath(QStringLiteral("Other"));
    QDir().mkpath(other);
    auto window = start();
    Dataset &items = window->database().table(0);
    items.setCurrentRow(0);
    items.setText(QStringLiteral("Name"), QStringLiteral("新名字"));
    items.post();
    sqlite3 *lock = nullptr;
    sqlite3_open((server + QStringLiteral("/Mud2/DB/GeeM2.db")).toUtf8().constData(), &lock);
    exec(lock, "BEGIN EXCLUSIVE;");

    prompter.choices = {1}; // 继续编辑
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("MirDirEdit"));
    box->setText(QDir::toNativeSeparators(other));
    EXPECT_TRUE(window->database().isOpen());
    EXPECT_TRUE(items.hasPendingChanges());
    EXPECT_EQ(box->text(), QDir::toNativeSeparators(server));
    EXPECT_EQ(window->settings().versionDir, QDir::toNativeSeparators(server));
    EXPECT_EQ(store->readString(keys::extensionKey, keys::versionDir), QDir::toNativeSeparators(server));
    // The edit is still waiting, so the lock is released before the window is destroyed at the end
    // of the test.
    exec(lock, "COMMIT;");
    sqlite3_close(lock);
}
