// The main window's database handling: the directory box, opening, closing, switching and the caption.
#include "MainWindow.h"
#include "parts/DropsPart.h"
#include "parts/FindingPart.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "database/TableDescriptor.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "FileDialogs.h"
#include "NavigatorBinding.h"
#include "RecordModel.h"
#include "server/DatabaseLocator.h"
#include "server/QuickVersions.h"
#include "settings/SettingsStore.h"
#include "table/ColumnLayout.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTableView>

namespace vellora {

namespace {
const QString kModeNames[3] = {QStringLiteral("BDE数据库"), QStringLiteral("Access数据库"), QStringLiteral("SQLite数据库")};
} // namespace

DataGrid *MainWindow::grid(int table) const
{
    return m_pages[table].grid;
}

bool MainWindow::closeDatabase()
{
    // Text still in a cell editor is committed first, so that closing writes it with the rest.
    if (!commitOpenEditors())
        return false;
    // A changed drop text belongs to this database's server folder: saved, dropped or kept first.
    if (!m_drops->confirmLeaveDropText())
        return false;
    // Pending Access and SQLite edits are written before closing. Where that fails the user decides:
    // try again, go back to editing (nothing is closed), or give the edits up.
    for (;;) {
        const QList<Database::ApplyFailure> failures = m_database.applyAllPending();
        if (failures.isEmpty())
            break;
        QString text = QStringLiteral("以下数据表的修改未能写入数据库：");
        for (const Database::ApplyFailure &f : failures)
            text += QStringLiteral("\r\n") + Database::tableCaption(f.table) + QStringLiteral("：") + f.message;
        text += QStringLiteral("\r\n\r\n重试：再次写入；继续编辑：保留修改，不关闭数据库；放弃修改：丢弃这些修改。");
        const int choice = m_prompter.choose(text, QStringLiteral("保存数据失败"), PromptIcon::Warning,
                                             {QStringLiteral("重试"), QStringLiteral("继续编辑"), QStringLiteral("放弃修改")}, 1);
        if (choice == 0)
            continue;
        if (choice == 1)
            return false;
        break;
    }
    setWindowTitle(m_baseCaption);
    for (int table = 0; table < 3; ++table) {
        m_pages[table].grid->setFrozenColumnCount(0);
        m_navigatorBindings[table]->setDataset(nullptr);
    }
    m_recordModel->setDataset(nullptr);
    m_database.close();
    m_finding->resetAfterClose();
    return true;
}

bool MainWindow::reopenDatabase(OpenHow how)
{
    m_state.browsingDir = 0;
    if (!closeDatabase())
        return false;
    openDatabase(how);
    return true;
}

void MainWindow::openDatabase(OpenHow how)
{
    bool found = true;
    if (how == OpenHow::Detect) {
        DatabaseLocation location;
        found = detectDatabase(m_settings.versionDir, m_settings, &m_store, location);
        if (found)
            m_dbFolder = location.dbFolder;
    }
    for (int mode = 0; mode < 3; ++mode)
        m_modeActions[mode]->setChecked(mode == m_settings.connectionMode);
    for (int table = 0; table < 3; ++table) {
        m_navigatorBindings[table]->setDataset(&m_database.table(table));
        m_pages[table].navigator->setSaveDate(true);
    }
    if (!found) {
        setStatus(1, connectionModeName());
        setStatus(7, QStringLiteral("数据库打开失败！！！"));
        if (m_state.suppressEvents && m_dirEdit->text().isEmpty())
            m_dirEdit->setText(m_settings.versionDir);
        // While a path is typed the status bar says it: a box would take the keys typed next.
        if (!m_quietOpenFailures)
            m_prompter.inform(QStringLiteral("未检测到数据库，请检测版本中是否有数据库!!!\r\n如数据库存在，请在菜单-参数设置中修改数据库名字！"),
                              QStringLiteral("打开数据库错误"), PromptIcon::Error);
        return;
    }
    if (openTables()) {
        noteSuccess();
        refreshFieldLists();
        m_finding->resetAfterOpen();
        m_recordModel->setDataset(&m_database.table(ItemsTable));
        showReadOnlyTables();
    }
}

void MainWindow::showReadOnlyTables()
{
    // A table that cannot be written says so at once, not at the first edit that fails.
    QStringList reasons;
    for (int table = 0; table < 3; ++table) {
        const Dataset &dataset = m_database.table(table);
        if (!dataset.isOpen() || !dataset.store() || dataset.store()->canWrite())
            continue;
        const QString reason = dataset.store()->readOnlyReason().isEmpty()
                                   ? Database::tableCaption(table) + QStringLiteral("只能读取，不能修改")
                                   : dataset.store()->readOnlyReason();
        if (!reasons.contains(reason))
            reasons << reason;
    }
    if (reasons.isEmpty())
        return;
    const QString text = reasons.join(QStringLiteral("；"));
    setStatus(7, text);
}

bool MainWindow::openTables()
{
    m_store.writeInteger(keys::extensionKey, keys::connectionMode, m_settings.connectionMode);
    const int mode = m_settings.connectionMode;
    if (mode < 0 || mode > 2)
        return false;
    try {
        m_database.open(mode, m_dbFolder, m_settings, *m_descriptor);
    } catch (const Error &e) {
        if (mode == static_cast<int>(ConnectionMode::Access) && e.text().startsWith(QStringLiteral("打开 "))) {
            if (m_quietOpenFailures)
                setStatus(7, e.text().section(u'\n', 0, 0));
            else
                m_prompter.inform(e.text().section(u'\n', 0, 0), QStringLiteral("打开数据库错误"), PromptIcon::Error);
            return false;
        }
        throw; // reaches the error handler, which says what went wrong in the status bar
    }
    setStatus(1, kModeNames[mode]);
    applyColumnLayouts();
    updateCaption();
    return true;
}

void MainWindow::applyColumnLayouts()
{
    const bool paradox = m_settings.connectionMode == static_cast<int>(ConnectionMode::Paradox);
    for (int table = 0; table < 3; ++table) {
        DatasetModel *model = m_models[table];
        QStringList names;
        for (int column = 0; column < model->columnCount(); ++column) {
            // After a Paradox open the rules test the column titles, which are the field names unless
            // Chinese titles are shown.
            const QString caption = model->columnCaption(column);
            names << (paradox && !caption.isEmpty() ? caption : model->fieldName(column));
        }
        const QList<ColumnLayout> layouts = columnLayouts(table, names, m_settings.nameColumnWidth,
                                                          m_settings.attributeColumnWidth, m_settings.connectionMode);
        DataGrid *grid = m_pages[table].grid;
        for (int column = 0; column < layouts.size(); ++column) {
            if (layouts[column].width > 0)
                grid->setColumnWidth(column, layouts[column].width);
            grid->setColumnHidden(column, layouts[column].hidden);
        }
        grid->widenColumnsToTitles(titleWidthLimit());
    }
}

int MainWindow::titleWidthLimit() const
{
    // No title makes its column wider than the name column the settings give.
    return m_settings.nameColumnWidth > 0 ? m_settings.nameColumnWidth : 200;
}

void MainWindow::updateCaption()
{
    if (!m_database.isOpen()) {
        applyColumnLocks();
        return;
    }
    if (!QFileInfo(m_settings.versionDir).isDir()) {
        setWindowTitle(m_baseCaption);
        return;
    }
    setWindowTitle(serverCaption(m_baseCaption, m_settings.versionDir, m_settings.connectionMode));
    applyColumnLocks();
}

void MainWindow::applyColumnLocks()
{
    for (int table = 0; table < 3; ++table) {
        if (m_settings.leftLocked[table])
            m_pages[table].grid->setFrozenColumnCount(m_settings.leftLockCount[table]);
    }
}

void MainWindow::reloadDatabase()
{
    if (!commitOpenEditors())
        return;
    m_finding->resetDuplicateButtons();
    reopenDatabase(OpenHow::Current);
}

void MainWindow::refreshFieldLists()
{
    for (int table = 0; table < 3; ++table) {
        DatasetModel *model = m_models[table];
        if (table == ItemsTable) {
            if (m_pages[table].chineseTitles->isChecked() && model->columnCount() > 0)
                applyItemTitles();
        } else if (m_pages[table].chineseTitles->isChecked()) {
            applyTableTitles(table, false); // one level, whatever the two-level settings say
        }
    }
    m_finding->refreshFieldChoices();
}

void MainWindow::onDirEditChanged(const QString &text)
{
    if (m_state.suppressEvents)
        return;
    if (text.compare(m_settings.versionDir, Qt::CaseInsensitive) == 0 || m_state.browsingDir == 1)
        return;
    const QString previous = m_settings.versionDir;
    bool closed = true;
    if (!text.isEmpty() && QFileInfo(text).isDir()) {
        m_settings.versionDir = text;
        m_store.writeString(keys::extensionKey, keys::versionDir, text);
        m_finding->clearItemSearchBox();
        // A folder typed (or taken from the completion) on the way to the one meant: a failed open is
        // said in the status bar, so that no box takes the keys typed next. A folder chosen in a dialog
        // is meant: a failure is said in a box.
        const QScopedValueRollback<bool> quiet(m_quietOpenFailures, !m_dirChosen);
        closed = reopenDatabase(OpenHow::Detect);
    } else {
        // Typing a path letter by letter closes the database at the first letter that breaks a folder
        // name and opens it again when the text names a folder again.
        m_settings.versionDir = text;
        closed = closeDatabase();
    }
    if (!closed) {
        // The user kept editing edits that could not be written: the open database stays, and so
        // does the folder it belongs to.
        m_settings.versionDir = previous;
        if (QFileInfo(previous).isDir())
            m_store.writeString(keys::extensionKey, keys::versionDir, previous);
        m_state.suppressEvents = 1;
        m_dirEdit->setText(previous);
        m_state.suppressEvents = 0;
    }
}

void MainWindow::browseVersionDir()
{
    m_state.browsingDir = 1;
    m_dirEdit->setText(m_settings.versionDir);
    const QString start = driveRootOf(m_settings.versionDir);
    const QString chosen = chooseFolder(this, QStringLiteral("请选择版本目录 (如 D:\\Mirserver)"), start);
    if (!m_dirEdit->text().isEmpty() && m_dirEdit->text() != m_settings.versionDir)
        m_settings.versionDir = m_dirEdit->text();
    m_state.browsingDir = 0;
    if (!chosen.isEmpty())
        setChosenVersionDir(QDir::toNativeSeparators(chosen));
}

void MainWindow::setChosenVersionDir(const QString &dir)
{
    const QScopedValueRollback<bool> chosen(m_dirChosen, true);
    m_dirEdit->setText(dir);
}

void MainWindow::onOpenCurrentPath()
{
    if (!commitOpenEditors())
        return;
    m_finding->resetDuplicateButtons();
    if (m_database.isOpen()) {
        const PromptAnswer answer = m_prompter.ask(QStringLiteral("当前您已打开数据库，是否继续打开？"), QStringLiteral("打开数据库"),
                                                   PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes);
        if (answer != PromptAnswer::Yes)
            return;
    }
    reopenDatabase(OpenHow::Current);
}

void MainWindow::onCloseDatabase()
{
    if (!commitOpenEditors())
        return;
    m_finding->resetDuplicateButtons();
    m_finding->clearItemSearchBox();
    closeDatabase();
}

} // namespace vellora
