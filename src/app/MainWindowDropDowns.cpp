// The main window's drop-down cell editors on the item grid (the hookup by field name, each behind its
// switch) and the special properties reference of "其他工具".
#include "ColourEditor.h"
#include "common/Error.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "DropDownHost.h"
#include "MainWindow.h"
#include "NeedEditor.h"
#include "NeedLevelEditor.h"
#include "settings/SettingsStore.h"
#include "SpecialPropertiesDialog.h"
#include "StdModeEditor.h"
#include "TriggerEditor.h"

#include <QAction>

namespace vellora {

void MainWindow::setUpDropDowns()
{
    m_dropDowns = new DropDownHost(grid(ItemsTable));
    m_dropDowns->setContextProvider([this](DropDownContext &context) {
        context.versionDir = m_settings.versionDir;
        context.dbFolder = m_database.isOpen() ? m_dbFolder : QString();
        context.settings = &m_store;
    });
    // An editor that cannot take the cell's value says why in the error panel, in its own words (the
    // handler of uncaught errors would only say that something failed).
    connect(m_dropDowns, &DropDownHost::openFailed, this, &MainWindow::showWriteError);
    // Another open recreates the item columns: the host hooks them again by itself when the model
    // resets, and once more here for a database that opened after the settings changed.
    connect(&m_database.table(ItemsTable), &Dataset::activeChanged, this, [this](bool open) {
        if (open)
            applyDropDownEditors();
    });
    if (QAction *reference = findChild<QAction *>(QStringLiteral("w1")))
        connect(reference, &QAction::triggered, this,
                [this] { guarded([this] { showSpecialProperties(); }); });
}

void MainWindow::registerDropDownEditors()
{
    DropDownHost &host = *m_dropDowns;
    host.registerEditor(
        QStringLiteral("Color"), [] { return new ColourEditor; }, m_settings.colorDropDown);
    host.registerEditor(
        QStringLiteral("StdMode"),
        [this] {
            auto *editor = new StdModeEditor;
            // The editor stores the list variant itself; the window's copy of the settings follows.
            connect(editor, &StdModeEditor::listVariantChosen, this,
                    [this](int variant) { m_settings.stdModeDropDownEngine = variant; });
            return editor;
        },
        m_settings.stdModeDropDown);

    // ---- The trigger and condition editors: Anicount (开启触发号下拉), Need and NeedLevel
    // (开启特殊条件下拉) are registered here.
    host.registerEditor(
        QStringLiteral("Anicount"), [] { return new TriggerEditor; }, m_settings.anicountDropDown);
    host.registerEditor(
        QStringLiteral("Need"), [] { return new NeedEditor; }, m_settings.needDropDown);
    host.registerEditor(
        QStringLiteral("NeedLevel"), [] { return new NeedLevelEditor; }, m_settings.needDropDown);
    // ---- end of the trigger and condition editors
}

void MainWindow::applyDropDownEditors()
{
    if (!m_dropDowns)
        setUpDropDowns();
    registerDropDownEditors();
    m_dropDowns->apply();
}

void MainWindow::showSpecialProperties()
{
    SpecialPropertiesDialog dialog(this);
    try {
        dialog.fill();
    } catch (const Error &e) {
        // The reference is part of the program; without it the window still opens, empty.
        handleUnhandledError(e.text());
    }
    dialog.exec();
}

} // namespace vellora
