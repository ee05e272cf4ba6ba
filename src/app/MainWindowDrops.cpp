// The main window's monster drop files: the drop panel following the current monster, the two bulk
// dialogs, the drop-file check and the monster grid's "相同爆率" entry.
#include "common/Error.h"
#include "common/Prompter.h"
#include "DataGrid.h"
#include "DropCheckDialog.h"
#include "DropPanel.h"
#include "drops/DropBatch.h"
#include "MainWindow.h"
#include "MonsterSettingsDialog.h"
#include "SameDropsDialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace vellora {

void MainWindow::setUpDrops()
{
    m_dropPanel = new DropPanel(m_dropGroup, m_dropSaveButton, m_dropAutoSave, m_dropText, m_prompter,
                                m_state.loadingDropFile, this);
    connect(m_dropPanel, &DropPanel::saveFailed, this, &MainWindow::showWriteError);
    connect(m_dropSaveButton, &QPushButton::clicked, this,
            [this] { guarded([this] { m_dropPanel->pressButton(); }, ErrorOrigin::Write); });
    // The panel belongs to the open database's server folder: it is emptied when that closes.
    connect(&m_database, &Database::closed, m_dropPanel, &DropPanel::clear);
    // Ticking "显示怪物爆率" shows the current monster at once.
    connect(m_pages[MonstersTable].sidePanelBox, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            guarded([this] { loadMonsterText(); }, ErrorOrigin::Write);
    });
    connect(m_monsterAdvanced, &QPushButton::clicked, this,
            [this] { guarded([this] { showMonsterSettings(); }); });
    connect(m_checkDropsButton, &QPushButton::clicked, this,
            [this] { guarded([this] { showDropCheck(); }); });

    // The monster grid's context menu; the row operations (MainWindowRows.cpp) add their entries
    // before this one and attach the menu to the grid while a database is open.
    m_monsterMenu = new QMenu(this);
    m_monsterMenu->setObjectName(QStringLiteral("PopupMenu2"));
    QMenu *batch = m_monsterMenu->addMenu(QStringLiteral("批 量 修 改"));
    batch->setObjectName(QStringLiteral("B10Menu"));
    batch->menuAction()->setObjectName(QStringLiteral("B10"));
    m_sameDropsAction = batch->addAction(QStringLiteral("相同爆率"));
    m_sameDropsAction->setObjectName(QStringLiteral("B103"));
    connect(m_sameDropsAction, &QAction::triggered, this, [this] { guarded([this] { showSameDrops(); }); });
}

void MainWindow::loadMonsterText()
{
    Dataset &monsters = m_database.table(MonstersTable);
    if (!m_database.isOpen() || !monsters.isOpen() || monsters.isEmpty() || monsters.currentRow() < 0)
        return;
    const int nameField = monsters.requireField(QStringLiteral("Name"));
    m_dropPanel->load(monsters.text(monsters.currentRow(), nameField), m_database.dbFolder());
}

bool MainWindow::confirmLeaveDropText()
{
    try {
        return m_dropPanel->confirmLeave();
    } catch (const Error &e) {
        // The save the user chose failed: nothing is left, and the reason is shown.
        showWriteError(e.text());
        return false;
    }
}

void MainWindow::showMonsterSettings()
{
    MonsterSettingsDialog::Source source;
    source.dbFolder = m_database.isOpen() ? m_database.dbFolder() : QString();
    source.connectionMode = m_database.connectionMode();
    source.monsterNames = [this] {
        const Dataset &monsters = m_database.table(MonstersTable);
        if (!monsters.isOpen())
            throw Error(QStringLiteral("没有打开的数据库"));
        return nameColumnOf(monsters);
    };
    source.listPath = notCreatedListPath();
    source.openList = [](const QString &path) {
#ifdef Q_OS_WIN
        QProcess::startDetached(QStringLiteral("notepad.exe"), {path});
#else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
    };
    MonsterSettingsDialog dialog(m_prompter, source, this);
    dialog.exec();
}

QStringList MainWindow::selectedMonsterNames() const
{
    const Dataset &monsters = m_database.table(MonstersTable);
    if (!monsters.isOpen() || monsters.isEmpty())
        return {};
    const int nameField = monsters.fieldIndex(QStringLiteral("Name"));
    if (nameField < 0)
        return {};
    QList<int> rows;
    if (QItemSelectionModel *selection = m_pages[MonstersTable].grid->selectionModel()) {
        for (const QModelIndex &index : selection->selectedIndexes()) {
            if (!rows.contains(index.row()))
                rows << index.row();
        }
    }
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && monsters.currentRow() >= 0)
        rows << monsters.currentRow();
    QStringList names;
    for (const int row : rows) {
        if (row >= 0 && row < monsters.recordCount())
            names << monsters.text(row, nameField);
    }
    return names;
}

void MainWindow::showSameDrops()
{
    SameDropsDialog dialog(m_prompter, m_database.isOpen() ? m_database.dbFolder() : QString(),
                           selectedMonsterNames(), this);
    dialog.exec();
    // The current monster's file may have been written: show it as it is now.
    if (m_pages[MonstersTable].sidePanelBox->isChecked() && !m_dropPanel->isModified())
        loadMonsterText();
}

void MainWindow::showDropCheck()
{
    DropCheckDialog::Source source;
    source.dbFolder = m_database.isOpen() ? m_database.dbFolder() : QString();
    source.monsterNames = [this] { return nameColumnOf(m_database.table(MonstersTable)); };
    source.itemNames = [this] { return nameColumnOf(m_database.table(ItemsTable)); };
    DropCheckDialog dialog(source, this);
    QTimer::singleShot(0, &dialog, &DropCheckDialog::runCheck);
    dialog.exec();
}

} // namespace vellora
