// A main window on a server folder of the test's own, for the window tests: the settings in a file of
// the test, every box answered by a script.
#pragma once

#include "MainWindow.h"
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"
#include "support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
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

    // Starts the editor on `server`, as the user would, and requires its database to be open.
    void startEditor()
    {
        MainWindow::Options options;
        options.programPath = QCoreApplication::applicationFilePath();
        options.versionDirOverride = server;
        options.restart = [] {};
        window = std::make_unique<MainWindow>(*store, prompter, options);
        window->show();
        window->startUp();
        ASSERT_TRUE(window->database().isOpen());
    }
};

} // namespace vellora::test
