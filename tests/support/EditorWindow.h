// A main window on a server folder of the test's own, for the window tests: the settings in a file of
// the test, every box answered by a script.
#pragma once

#include "demo/DemoServer.h"
#include "MainWindow.h"
#include "RecordNavigator.h"
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"
#include "support/BackgroundRuns.h"
#include "support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vellora::test {

class EditorWindowTest : public ::testing::Test
{
public: // tables of routes and cases in the tests act on the fixture
    QTemporaryDir dir;
    QString server = dir.filePath(QStringLiteral("MirServer"));
    std::unique_ptr<RegFileSettingsStore> store =
        std::make_unique<RegFileSettingsStore>(dir.filePath(QStringLiteral("settings.reg")));
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;

    // The settings of an editor that ran before, so that the values a test stores are kept; the save
    // notice is off.
    void writeEditorDefaults()
    {
        writeExtensionDefaults(*store);
        writeDefaultSettings(*store, QStringLiteral("4.2.3.15"));
        store->writeBool(keys::extensionKey, keys::showSaveNotice, false);
    }

    // A window on `folder` as the program starts it: made, shown and started up; `restart` stands for
    // starting the program again after "程序初始配置".
    std::unique_ptr<MainWindow> openWindow(const QString &folder, std::function<void()> restart = [] {})
    {
        MainWindow::Options options;
        options.programPath = QCoreApplication::applicationFilePath();
        options.versionDirOverride = folder;
        options.restart = std::move(restart);
        auto made = std::make_unique<MainWindow>(*store, prompter, options);
        made->show();
        made->startUp();
        return made;
    }

    // Starts the editor on `server`, as the user would, and requires its database to be open.
    void startEditor()
    {
        window = openWindow(server);
        ASSERT_TRUE(window->database().isOpen());
    }

    // The demo server in `server`, the editor started on it, and the boxes of start-up forgotten.
    void startOnDemoServer()
    {
        createDemoServer(server);
        startEditor();
        prompter.asked.clear();
    }

    // A tab's record navigator under its grid.
    RecordNavigator *navigator(int table = 0) const
    {
        return window->findChild<RecordNavigator *>(QStringLiteral("RzDBNavigatorEx%1").arg(table + 1));
    }
};

} // namespace vellora::test
