// A long run's progress box over the real main window: while it is up, clicks and keys reach no table
// and open no menu, and the timed backup waits for the run's end.
#include "BackgroundRun.h"
#include "DataGrid.h"
#include "MainWindow.h"
#include "settings/AppSettings.h"
#include "support/BackgroundRuns.h"
#include "support/EditorWindow.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QMenuBar>
#include <QTest>
#include <thread>

using namespace vellora;

namespace {

// A run over the window whose work holds until the test lets it go, as a long write does.
class HeldRun
{
public:
    // Starts the run at once. The work raises m_started and then polls m_release every 5 ms, so a
    // test can wait for started(), act on the window while the run is held, and call release() to
    // let it finish.
    explicit HeldRun(QWidget *window)
    {
        m_box = new BackgroundRun(window, QStringLiteral("测试"), QStringLiteral("正在写入"));
        m_box->run(
            [this](const ProgressCallback &, CancelToken &cancel) {
                cancel.beginWriting();
                m_started = true;
                while (!m_release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            [this](const RunOutcome &outcome) {
                // Set before finish() is called, so ended() alone does not show that the box is
                // done.
                m_ended = outcome.ok();
                m_box->finish();
            });
    }
    ~HeldRun() { release(); }
    bool started() const { return m_started; }
    bool ended() const { return m_ended; }
    void release() { m_release = true; }

private:
    BackgroundRun *m_box = nullptr;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_release{false};
    bool m_ended = false;
};

class BackgroundRunWindowTest : public vellora::test::EditorWindowTest
{
protected:
    void SetUp() override { writeEditorDefaults(); }

    // A click where the user clicks: through the window system, so that a modal box can refuse it.
    void clickAt(QWidget *widget, const QPoint &point)
    {
        // The event goes to the top-level window's handle, so the point has to be mapped from the
        // widget's coordinates to the window's.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window.get(), point));
    }
    void clickRow(DataGrid *grid, int row, int column)
    {
        // visualRect() answers in viewport coordinates, which is why the viewport and not the grid
        // is passed on.
        clickAt(grid->viewport(), grid->visualRect(grid->model()->index(row, column)).center());
    }
};

} // namespace

TEST_F(BackgroundRunWindowTest, ClicksKeysAndMenusReachNothingWhileARunIsOn)
{
    startOnDemoServer();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Dataset &items = window->database().table(0);
    DataGrid *grid = window->grid(0);
    const int name = items.fieldIndex(QStringLiteral("Name"));
    clickRow(grid, 0, name);
    // Proves that a click does select a row before the run starts; without it, the unchanged row
    // further down would prove nothing.
    ASSERT_EQ(grid->currentIndex().row(), 0);
    const QString before = items.text(0, name);
    QMenuBar *bar = window->menuBar();
    const QPoint firstMenu = bar->actionGeometry(bar->actions().value(0)).center();

    {
        HeldRun run(window.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.started(); }, 5000));
        EXPECT_EQ(BackgroundRun::activeCount(), 1);
        clickRow(grid, 3, name);
        // The click went to row 3, so a current row of 0 means it was refused.
        EXPECT_EQ(grid->currentIndex().row(), 0);
        // The same two keys type and commit a "z" once the run is over, as the second half of the
        // test shows.
        QTest::keyClick(window->windowHandle(), Qt::Key_Z);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(items.hasPendingChanges());
        EXPECT_EQ(items.text(0, name), before);
        clickAt(bar, firstMenu);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        run.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, 5000));
    }
    // ended() turns true just before the box is told to finish, so the test also waits for the run
    // itself to be gone before it expects input to work again.
    ASSERT_TRUE(vellora::test::waitForBackgroundRuns());
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // The same clicks reach the window once the run has ended.
    clickRow(grid, 3, name);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    QTest::keyClick(window->windowHandle(), Qt::Key_Z);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(items.text(3, name), QStringLiteral("z"));
    clickAt(bar, firstMenu);
    QWidget *popup = QApplication::activePopupWidget();
    EXPECT_NE(popup, nullptr);
    if (popup)
        popup->close();
    EXPECT_EQ(items.text(0, name), before);
}

TEST_F(BackgroundRunWindowTest, TheTimedBackupWaitsForTheRunsEnd)
{
    // Stored before the window starts, so that the countdown switched on below is one second long.
    store->writeInteger(keys::mainKey, QStringLiteral("备份时间"), 1);
    startOnDemoServer();
    // Reads the folder anew at each call; a Back folder that does not exist yet gives an empty
    // list.
    const auto automatic = [&] {
        return QDir(window->dbFolder() + QStringLiteral("Back"))
            .entryList({QStringLiteral("自动_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    HeldRun run(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.started(); }, 5000));
    window->findChild<QAction *>(QStringLiteral("N63"))->trigger(); // on: one second
    // More than twice the one-second countdown, so a backup was due in this time and an empty list
    // means it was held back.
    QTest::qWait(2500);
    EXPECT_TRUE(automatic().isEmpty());
    run.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, 5000));
    // The overdue backup must follow without the switch being touched again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return automatic().size() == 1; }, 3000));
}
