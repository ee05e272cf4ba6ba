// The tab "数据库转换" and "应用字段顺序" through the real window on the demo server.
#include "ConversionPage.h"
#include "demo/DemoServer.h"
#include "FieldStructureDialog.h"
#include "journal/ChangeJournal.h"
#include "MainWindow.h"
#include "parts/ReloadPart.h"
#include "support/BackgroundRuns.h"
#include "support/EditorWindow.h"
#include "support/FolderSnapshot.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

using namespace vellora;
using vellora::test::RawDatabase;

namespace {

// Gives an empty array for a file that cannot be opened, the same as for an empty one, so two
// equal results do not prove that the file exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SetUp already opens the window on the demo server, in SQLite mode, so each test begins with a
// running editor. The tests start a conversion or a reordering by a click, let the scripted
// prompter answer the questions, and then compare files on disk with what was there before.
class ConversionWindowTest : public vellora::test::EditorWindowTest
{
protected:
    void SetUp() override
    {
        writeEditorDefaults();
        // Stored before the window starts. The tests below look for the backup folder, or for its
        // absence, on the strength of this switch.
        store->writeBool(keys::mainKey, keys::backupBeforeConvert, true);
        startOnDemoServer();
    }

    ConversionPage *openConversionTab(FieldStructureDialog *dialog)
    {
        // Shown before the tab is chosen, so the page is visible and can take the mouse clicks
        // that follow.
        dialog->show();
        dialog->tabs()->setCurrentIndex(1);
        return dialog->conversionPage();
    }
};

TEST_F(ConversionWindowTest, ConvertsTheOpenDatabaseWithItsEditsAndOpensTheResult)
{
    // Kept to show at the end that the conversion leaves the server's own configuration untouched,
    // although the summary names the setting UseSqliteDB=0.
    const QByteArray config = fileBytes(server + QStringLiteral("/Config.ini"));
    Dataset &items = window->database().table(0);
    items.first();
    items.setText(QStringLiteral("Name"), QStringLiteral("转换之剑"));
    items.post();
    // The edit is posted but still pending, so the conversion has to take care of it before it
    // reads the source.
    ASSERT_TRUE(items.hasPendingChanges());

    FieldStructureDialog *dialog = window->reload().fieldStructureDialog();
    ConversionPage *page = openConversionTab(dialog);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->sourceLabel()->text().startsWith(QStringLiteral("SQLite数据库：")))
        << page->sourceLabel()->text().toStdString();
    EXPECT_EQ(page->targetMode(), 0); // the other mode
    // A QComboBox uses a QStandardItemModel unless it is given another one. The cast relies on
    // that, and only this model tells whether a single entry is enabled.
    const auto *model = static_cast<QStandardItemModel *>(page->targetChoice()->model());
    EXPECT_FALSE(model->item(2)->isEnabled()); // Access: shown, with its reason
    EXPECT_FALSE(page->accessReason()->text().isEmpty());
    EXPECT_EQ(page->tableNameEdit(0)->text(), QStringLiteral("StdItems.DB"));

    // The demo folder has Paradox tables already: asked first, then the offer to open the result.
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    // The spy is connected before the click, so the signal cannot pass unnoticed.
    QSignalSpy finished(page, &ConversionPage::conversionFinished);
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    // wait() runs the event loop, which lets the background run report back. It returns as soon as
    // the signal comes and fails after 30 seconds.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.first().first().toBool()) << page->summary()->toPlainText().toStdString();
    EXPECT_EQ(page->progressBar()->value(), 100);
    const QString summary = page->summary()->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("校验：读回的"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("UseSqliteDB=0"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("转换前的备份："))) << summary.toStdString();
    // Exactly two questions in this order: replacing the existing target before the run, opening
    // the result after it.
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_TRUE(prompter.asked[0].text.startsWith(QStringLiteral("目标已存在"))) << prompter.asked[0].text.toStdString();
    EXPECT_TRUE(prompter.asked[1].text.contains(QStringLiteral("是否打开转换后的数据库"))) << prompter.asked[1].text.toStdString();

    // The window now shows the Paradox tables, the edit made in SQLite among them; Config.ini is the server's.
    ASSERT_TRUE(window->database().isOpen());
    EXPECT_EQ(window->database().connectionMode(), 0);
    // Fetched again, because the window has opened another database since `items` was taken.
    Dataset &converted = window->database().table(0);
    converted.first();
    EXPECT_EQ(converted.value(QStringLiteral("Name")).toString(), QStringLiteral("转换之剑"));
    EXPECT_EQ(fileBytes(server + QStringLiteral("/Config.ini")), config);
    // The edit also reached the SQLite source, so the old database and the converted one agree on
    // the first item.
    EXPECT_EQ(RawDatabase(server + QStringLiteral("/Mud2/DB/GeeM2.db"))
                  .rows(QStringLiteral("SELECT Name FROM StdItems ORDER BY Idx LIMIT 1")),
              QStringList{QStringLiteral("转换之剑")});
    dialog->close();
}

// The page follows the window's database: after a switch of the connection mode it shows the new source
// and offers the other mode, whether the dialog was closed meanwhile or stayed open on the page.
TEST_F(ConversionWindowTest, AModeSwitchShowsTheNewSourceAndTheOtherModeAsTarget)
{
    FieldStructureDialog *dialog = window->reload().fieldStructureDialog();
    ConversionPage *page = openConversionTab(dialog);
    ASSERT_TRUE(page->sourceLabel()->text().startsWith(QStringLiteral("SQLite数据库：")));
    // The page has the room it needs once it names its source: no table row squeezed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // One pass for each of the three tables. A height below the minimum size hint would mean that
    // the layout had squeezed the row.
    for (int table = 0; table < 3; ++table) {
        EXPECT_GE(page->tableBox(table)->height(), page->tableBox(table)->minimumSizeHint().height());
        EXPECT_GE(page->tableNameEdit(table)->height(), page->tableNameEdit(table)->minimumSizeHint().height());
    }
    // Closed on purpose: the first switch below happens behind a closed dialog, the second with
    // the dialog open.
    dialog->close();
    const auto *targets = static_cast<QStandardItemModel *>(page->targetChoice()->model());
    // Finds an entry by the mode stored in its data, so the checks do not depend on the order of
    // the entries.
    const auto indexOfMode = [&](int mode) { return page->targetChoice()->findData(mode); };

    struct Switch
    {
        const char *action;
        int mode;
        const char *source;
        int target;
        bool reopenDialog;
    };
    // First to mode 0, where the target becomes 2 and the dialog is shown again, then back to mode
    // 2, where the target becomes 0 and the page must update while visible.
    const Switch switches[] = {{"BDE1", 0, "BDE数据库：", 2, true}, {"SQLite1", 2, "SQLite数据库：", 0, false}};
    for (const Switch &s : switches) {
        SCOPED_TRACE(s.action);
        window->findChild<QAction *>(QString::fromLatin1(s.action))->trigger();
        ASSERT_EQ(window->database().connectionMode(), s.mode);
        if (s.reopenDialog)
            dialog->show(); // shown again on the conversion tab
        EXPECT_TRUE(page->sourceLabel()->text().startsWith(QString::fromUtf8(s.source)))
            << page->sourceLabel()->text().toStdString();
        EXPECT_EQ(page->targetMode(), s.target);
        // The mode now open must be disabled as a target and the opposite one enabled, or the page
        // could offer a conversion of a database into its own kind.
        EXPECT_TRUE(targets->item(indexOfMode(s.target))->isEnabled());
        EXPECT_FALSE(targets->item(indexOfMode(s.mode))->isEnabled());
        EXPECT_TRUE(page->startButton()->isEnabled());
    }

    // Converting now goes from the SQLite database open to Paradox tables, without "同为…无需转换".
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::No}; // replace the demo's Paradox tables; keep SQLite open
    QSignalSpy finished(page, &ConversionPage::conversionFinished);
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.first().first().toBool()) << page->summary()->toPlainText().toStdString();
    // Looks through all questions asked, since the wrong one could come before or after the
    // expected ones.
    for (const auto &asked : prompter.asked)
        EXPECT_FALSE(asked.text.contains(QStringLiteral("无需转换"))) << asked.text.toStdString();
    dialog->close();
}

TEST_F(ConversionWindowTest, DeclinedReplacingWritesNothing)
{
    // The demo server already has this Paradox table, which is what makes the page ask about
    // replacing it.
    const QByteArray before = fileBytes(server + QStringLiteral("/Mud2/DB/StdItems.DB"));
    ConversionPage *page = openConversionTab(window->reload().fieldStructureDialog());
    prompter.answers = {PromptAnswer::No};
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    ASSERT_EQ(prompter.asked.size(), 1);
    // No waiting is needed: the question is answered during the click, and after a No the run does
    // not start.
    EXPECT_FALSE(page->isRunning());
    EXPECT_EQ(fileBytes(server + QStringLiteral("/Mud2/DB/StdItems.DB")), before);
    // Backups are switched on in SetUp, so a missing folder shows that the refusal came before the
    // backup step.
    EXPECT_FALSE(QDir(server + QStringLiteral("/Mud2/DB/Back")).exists());
}

TEST_F(ConversionWindowTest, CancelledBeforeWritingLeavesEveryFileAndTheWindowAsTheyWere)
{
    // Taken after the window has opened, so files written while it starts are not mistaken for
    // traces of the run.
    const auto before = test::folderSnapshot(server);
    ConversionPage *page = openConversionTab(window->reload().fieldStructureDialog());
    prompter.answers = {PromptAnswer::Yes}; // replace the Paradox tables there
    QSignalSpy finished(page, &ConversionPage::conversionFinished);
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    // The click returns while the run is still going in the background. The cancel has to be
    // clicked now, before the wait below lets the run go on to its end.
    EXPECT_TRUE(page->isRunning());
    ASSERT_TRUE(test::clickRunCancel());
    ASSERT_TRUE(finished.wait(30000));
    // A cancelled run sends the same signal as a completed one, with false as its argument.
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_FALSE(page->isRunning());
    EXPECT_TRUE(page->startButton()->isEnabled());
    EXPECT_TRUE(page->summary()->toPlainText().contains(QStringLiteral("已取消")))
        << page->summary()->toPlainText().toStdString();
    // No target written, no backup made, no work folder left; only the question was asked.
    EXPECT_EQ(test::folderSnapshot(server), before);
    EXPECT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(window->database().connectionMode(), 2);

    // The next start runs to its end.
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::No};
    // The same page and the same spy are used again, to show that a cancelled run leaves nothing
    // behind that blocks the next.
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));
    // last(), because the first entry in the spy is still the cancelled run.
    EXPECT_TRUE(finished.last().first().toBool()) << page->summary()->toPlainText().toStdString();
    EXPECT_FALSE(QDir(server + QStringLiteral("/Mud2/DB/Back"))
                     .entryList({QStringLiteral("转换_*")}, QDir::Dirs)
                     .isEmpty());
}

TEST_F(ConversionWindowTest, ApplyingTheDraggedOrderRewritesTheTableAfterABackup)
{
    FieldStructureDialog *dialog = window->reload().fieldStructureDialog();
    dialog->show();
    // Page 2 belongs to the Magic table, the one queried below.
    dialog->pages()->setCurrentIndex(2);
    QStandardItemModel *list = dialog->list(2);
    const QStringList before = [&] {
        QStringList names;
        for (const FieldStructureRow &row : dialog->rows(2))
            names.append(row.name);
        return names;
    }();
    // The list starts with rowid, which is no declared field. This is why the field names are
    // taken with mid(1) and the fields begin at row 1.
    ASSERT_EQ(before.first(), QStringLiteral("rowid"));
    const QString db = server + QStringLiteral("/Mud2/DB/GeeM2.db");
    // The columns are selected by name in the old order, so the same query gives equal rows after
    // the reordering if each value stayed with its field. The rowid is included, so it has to
    // survive as well.
    const QStringList dataBefore =
        RawDatabase(db).rows(QStringLiteral("SELECT rowid, %1 FROM Magic").arg(before.mid(1).join(u',')));

    // What a drag does: the last field's row moves to the top of the fields.
    list->insertRow(1, list->takeRow(list->rowCount() - 1));
    QTest::mouseClick(dialog->applyOrderButton(), Qt::LeftButton);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked[0].text.contains(QStringLiteral("已按新的字段顺序写入"))) << prompter.asked[0].text.toStdString();

    // The same move on the list of names: a, b, c becomes c, a, b.
    QStringList expected = before.mid(1);
    expected.prepend(expected.takeLast());
    EXPECT_EQ(RawDatabase(db).rows(QStringLiteral("SELECT name FROM pragma_table_info('Magic')")), expected);
    EXPECT_EQ(RawDatabase(db).rows(QStringLiteral("SELECT rowid, %1 FROM Magic").arg(before.mid(1).join(u','))), dataBefore);
    ASSERT_TRUE(window->database().isOpen());
    EXPECT_EQ(dialog->rows(2).value(1).name, expected.first()); // the lists follow the reopened table
    // One backup folder, beside the SQLite database's change journal, which lists the new order.
    QStringList backups = QDir(server + QStringLiteral("/Mud2/DB/Back")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // removeAll() returns how many entries it took out. That proves the journal folder is there
    // and leaves just the backup folder in the list.
    EXPECT_EQ(backups.removeAll(QStringLiteral("Journal-GeeM2.db")), 1);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups[0].startsWith(QStringLiteral("转换_")));
    EXPECT_EQ(window->database().journal()->entries().value(0).summary, QStringLiteral("调整字段顺序"));
    dialog->close();
}

} // namespace
