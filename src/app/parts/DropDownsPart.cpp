// The window's drop-down cell editors on the item grid (the hookup by field name, each behind its
// switch) and the special properties reference of "其他工具".
#include "parts/DropDownsPart.h"

#include "ColourEditor.h"
#include "common/Error.h"
#include "database/Database.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "DropDownHost.h"
#include "NeedEditor.h"
#include "NeedLevelEditor.h"
#include "parts/WindowContext.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"
#include "SpecialPropertiesDialog.h"
#include "StdModeEditor.h"
#include "TriggerEditor.h"

#include <QAction>

namespace vellora {

DropDownsPart::DropDownsPart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window)
{
    m_dropDowns = new DropDownHost(m_window.grid(ItemsTable));
    m_dropDowns->setContextProvider([this](DropDownContext &context) {
        context.versionDir = m_window.settings().versionDir;
        context.dbFolder = m_window.database().isOpen() ? m_window.dbFolder() : QString();
        context.settings = &m_window.settingsStore();
    });
    // An editor that cannot take the cell's value says why in the error panel, in its own words (the
    // handler of uncaught errors would only say that something failed).
    connect(m_dropDowns, &DropDownHost::openFailed, this,
            [this](const QString &message) { m_window.showWriteError(message); });
    // Another open recreates the item columns: the host hooks them again by itself when the model
    // resets, and once more here for a database that opened after the settings changed.
    connect(&m_window.database().table(ItemsTable), &Dataset::activeChanged, this, [this](bool open) {
        if (open)
            applyDropDownEditors();
    });
    if (QAction *reference = m_window.windowWidget()->findChild<QAction *>(QStringLiteral("w1")))
        connect(reference, &QAction::triggered, this,
                [this] { m_window.guarded([this] { showSpecialProperties(); }); });
}

void DropDownsPart::registerDropDownEditors()
{
    DropDownHost &host = *m_dropDowns;
    host.registerEditor(
        QStringLiteral("Color"), [] { return new ColourEditor; }, m_window.settings().colorDropDown);
    host.registerEditor(
        QStringLiteral("StdMode"),
        [this] {
            auto *editor = new StdModeEditor;
            // The editor stores the list variant itself; the window's copy of the settings follows.
            connect(editor, &StdModeEditor::listVariantChosen, this,
                    [this](int variant) { m_window.editableSettings().stdModeDropDownEngine = variant; });
            return editor;
        },
        m_window.settings().stdModeDropDown);

    // ---- The trigger and condition editors: Anicount (开启触发号下拉), Need and NeedLevel
    // (开启特殊条件下拉) are registered here.
    host.registerEditor(
        QStringLiteral("Anicount"), [] { return new TriggerEditor; }, m_window.settings().anicountDropDown);
    host.registerEditor(
        QStringLiteral("Need"), [] { return new NeedEditor; }, m_window.settings().needDropDown);
    host.registerEditor(
        QStringLiteral("NeedLevel"), [] { return new NeedLevelEditor; }, m_window.settings().needDropDown);
    // ---- end of the trigger and condition editors
}

void DropDownsPart::applyDropDownEditors()
{
    registerDropDownEditors();
    m_dropDowns->apply();
}

void DropDownsPart::showSpecialProperties()
{
    SpecialPropertiesDialog dialog(m_window.windowWidget());
    try {
        dialog.fill();
    } catch (const Error &e) {
        // The reference is part of the program; without it the window still opens, empty.
        m_window.handleUnhandledError(e.text());
    }
    dialog.exec();
}

} // namespace vellora
