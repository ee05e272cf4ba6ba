// The window's monster drop files: the drop panel following the current monster, the two bulk
// dialogs, the drop-file check and the monster grid's "相同爆率" entry.
#include "parts/DropsPart.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "DataGrid.h"
#include "DropCheckDialog.h"
#include "DropPanel.h"
#include "drops/DropBatch.h"
#include "MonsterSettingsDialog.h"
#include "parts/WindowContext.h"
#include "SameDropsDialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vellora {

// Builds the monster tab's drop-file controls, joins them to a drop panel and opens the modal
// dialogs that work on drop files. The order of calls matters: buildToolButtons() and
// buildSidePanel() create the widgets that setUp() hands to the panel and connects, and the panel
// and the context menu are null until setUp() has run. The current monster's name and the database
// folder go to the panel, while the dialogs get selected names or callbacks that read a table's
// names on demand. Most handlers run through the window's guarded(), which receives the work as a
// callback.
DropsPart::DropsPart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window)
{
}

// Only creates the buttons; they do nothing until setUp() connects them. They have no parent of
// their own, and the strip's widget takes them over through the layout.
void DropsPart::buildToolButtons(QHBoxLayout *strip)
{
    m_monsterAdvanced = new QPushButton(QStringLiteral("高级设置"));
    m_monsterAdvanced->setObjectName(QStringLiteral("Button3"));
    strip->addWidget(m_monsterAdvanced);
    m_checkDropsButton = new QPushButton(QStringLiteral("检查爆率文件"));
    m_checkDropsButton->setObjectName(QStringLiteral("CheckDropsButton"));
    strip->addWidget(m_checkDropsButton);
}

// The returned panel has no parent, so the caller must place it in a window or delete it.
// Everything created inside it belongs to it through the layouts and the tab widget.
QWidget *DropsPart::buildSidePanel()
{
    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    auto *group = new QGroupBox(QStringLiteral("当前怪物为："));
    group->setObjectName(QStringLiteral("GroupBox13"));
    m_dropGroup = group;
    auto *row = new QHBoxLayout(group);
    m_dropSaveButton = new QPushButton(QStringLiteral("保存"));
    m_dropSaveButton->setObjectName(QStringLiteral("Button2"));
    m_dropSaveButton->setEnabled(false);
    m_dropAutoSave = new QCheckBox(QStringLiteral("修改时自动保存"));
    m_dropAutoSave->setObjectName(QStringLiteral("AutoSave1"));
    row->addWidget(m_dropSaveButton);
    row->addWidget(m_dropAutoSave);
    column->addWidget(group);
    auto *tabs = new QTabWidget;
    // This sentence is the box's real content, not a placeholder text, so it stays until something
    // replaces it.
    m_dropText = new QPlainTextEdit(QStringLiteral("该怪物无爆率文件！"));
    m_dropText->setObjectName(QStringLiteral("Memo1"));
    tabs->addTab(m_dropText, QStringLiteral("爆率文件"));
    // The stretch of 1 gives the spare height to the text, while the group box above keeps its own
    // height.
    column->addWidget(tabs, 1);
    return panel;
}

void DropsPart::setUp()
{
    // The panel works on the widgets made by buildSidePanel(), which therefore has to run first.
    m_dropPanel = new DropPanel(m_dropGroup, m_dropSaveButton, m_dropAutoSave, m_dropText, m_window.prompter(),
                                m_window.state().loadingDropFile, this);
    connect(m_dropPanel, &DropPanel::saveFailed, this,
            [this](const QString &message) { m_window.showWriteError(message); });
    connect(m_dropPanel, &DropPanel::saved, this, [this] { m_window.noteSuccess(); });
    connect(m_dropSaveButton, &QPushButton::clicked, this,
            [this] { m_window.guarded([this] { m_dropPanel->pressButton(); }, ErrorOrigin::Write); });
    // The panel belongs to the open database's server folder: it is emptied when that closes.
    connect(&m_window.database(), &Database::closed, m_dropPanel, &DropPanel::clear);
    // Ticking "显示怪物爆率" shows the current monster at once.
    connect(m_window.sidePanelBox(MonstersTable), &QCheckBox::clicked, this, [this](bool on) {
        // The clicked signal comes from the user's click and not from setChecked() in code, so
        // setting the box from code loads nothing. Unticking leaves the text as it is.
        if (on)
            m_window.guarded([this] { loadMonsterText(); }, ErrorOrigin::Write);
    });
    connect(m_monsterAdvanced, &QPushButton::clicked, this,
            [this] { m_window.guarded([this] { showMonsterSettings(); }); });
    connect(m_checkDropsButton, &QPushButton::clicked, this,
            [this] { m_window.guarded([this] { showDropCheck(); }); });

    // The monster grid's context menu; the row tools (RowToolsPart) add their entries
    // before this one and attach the menu to the grid while a database is open.
    m_monsterMenu = new QMenu(m_window.windowWidget());
    m_monsterMenu->setObjectName(QStringLiteral("PopupMenu2"));
    QMenu *batch = m_monsterMenu->addMenu(QStringLiteral("批 量 修 改"));
    batch->setObjectName(QStringLiteral("B10Menu"));
    batch->menuAction()->setObjectName(QStringLiteral("B10"));
    m_sameDropsAction = batch->addAction(QStringLiteral("相同爆率"));
    m_sameDropsAction->setObjectName(QStringLiteral("B103"));
    connect(m_sameDropsAction, &QAction::triggered, this, [this] { m_window.guarded([this] { showSameDrops(); }); });
}

void DropsPart::loadMonsterText()
{
    Dataset &monsters = m_window.database().table(MonstersTable);
    // With no open table, no rows or no current row there is no monster to follow, and the panel
    // keeps what it shows.
    if (!m_window.database().isOpen() || !monsters.isOpen() || monsters.isEmpty() || monsters.currentRow() < 0)
        return;
    const int nameField = monsters.requireField(QStringLiteral("Name"));
    m_dropPanel->load(monsters.text(monsters.currentRow(), nameField), m_window.database().dbFolder());
}

bool DropsPart::confirmLeaveDropText()
{
    try {
        return m_dropPanel->confirmLeave();
    } catch (const Error &e) {
        // The save the user chose failed: nothing is left, and the reason is shown.
        m_window.showWriteError(e.text());
        return false;
    }
}

void DropsPart::showMonsterSettings()
{
    MonsterSettingsDialog::Source source;
    // An empty folder stands for no open database, here and in the other two dialogs.
    source.dbFolder = m_window.database().isOpen() ? m_window.database().dbFolder() : QString();
    source.connectionMode = m_window.database().connectionMode();
    // The names are read when the dialog calls this, not when it opens. A closed table throws
    // instead of returning an empty list, which would look like a table without monsters.
    source.monsterNames = [this] {
        const Dataset &monsters = m_window.database().table(MonstersTable);
        if (!monsters.isOpen())
            throw Error(QStringLiteral("没有打开的数据库"));
        return nameColumnOf(monsters);
    };
    source.listPath = notCreatedListPath();
    source.openList = [](const QString &path) {
#ifdef Q_OS_WIN
        // Started detached, so the program neither waits for the editor nor closes it on exit. The
        // path is one list element, so spaces in it need no quoting.
        QProcess::startDetached(QStringLiteral("notepad.exe"), {path});
#else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
    };
    MonsterSettingsDialog dialog(m_window.prompter(), source, m_window.windowWidget());
    dialog.exec();
}

// Turns the grid's selected cells into monster names in table order. With cells selected in rows
// 5, 2 and 5 again, the rows gathered are 5 and 2, sorted to 2 and 5, and two names come back.
// Without a selection the current row stands in, and a closed or empty table or a missing Name
// field gives an empty list.
QStringList DropsPart::selectedMonsterNames() const
{
    const Dataset &monsters = m_window.database().table(MonstersTable);
    if (!monsters.isOpen() || monsters.isEmpty())
        return {};
    const int nameField = monsters.fieldIndex(QStringLiteral("Name"));
    if (nameField < 0)
        return {};
    QList<int> rows;
    if (QItemSelectionModel *selection = m_window.grid(MonstersTable)->selectionModel()) {
        for (const QModelIndex &index : selection->selectedIndexes()) {
            // The selection holds one index per cell, so a row with several selected cells would
            // otherwise be listed several times.
            if (!rows.contains(index.row()))
                rows << index.row();
        }
    }
    // The selection's order need not be the table's order, so the rows are sorted before the names
    // are read.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && monsters.currentRow() >= 0)
        rows << monsters.currentRow();
    QStringList names;
    for (const int row : rows) {
        // A row number outside the table's present records is skipped instead of being read.
        if (row >= 0 && row < monsters.recordCount())
            names << monsters.text(row, nameField);
    }
    return names;
}

void DropsPart::showSameDrops()
{
    // The selected names are gathered once, before the dialog opens. Afterwards the panel is
    // reloaded only if its text is unmodified, because loading would first ask about changed text.
    SameDropsDialog dialog(m_window.prompter(), m_window.database().isOpen() ? m_window.database().dbFolder() : QString(),
                           selectedMonsterNames(), m_window.windowWidget());
    dialog.exec();
    // The current monster's file may have been written: show it as it is now.
    if (m_window.sidePanelBox(MonstersTable)->isChecked() && !m_dropPanel->isModified())
        loadMonsterText();
}

void DropsPart::showDropCheck()
{
    DropCheckDialog::Source source;
    source.dbFolder = m_window.database().isOpen() ? m_window.database().dbFolder() : QString();
    source.monsterNames = [this] { return nameColumnOf(m_window.database().table(MonstersTable)); };
    source.itemNames = [this] { return nameColumnOf(m_window.database().table(ItemsTable)); };
    DropCheckDialog dialog(source, m_window.windowWidget());
    // The zero timer fires only once exec() runs the event loop, so the check starts inside the
    // opened dialog; a direct call here would finish before the dialog was shown. With the dialog
    // as receiver, the call is dropped if the dialog is gone.
    QTimer::singleShot(0, &dialog, &DropCheckDialog::runCheck);
    dialog.exec();
}

} // namespace vellora
