// The main window's server reload ("加载引擎M2数据库") and the conversion dialog ("数据库转换").
#include "common/Error.h"
#include "data/ChangeJournal.h"
#include "common/Prompter.h"
#include "data/FieldStructure.h"
#include "ConversionPage.h"
#include "conversion/FieldOrder.h"
#include "FieldStructureDialog.h"
#include "MainWindow.h"
#include "server/ServerPaths.h"
#include "server/ServerReload.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vellora {

// Connects the server reload button and the menu entry of the field structure dialog, and carries
// out what both ask for. A reload takes the folder from the window and the table from the current
// tab, passes them to reloadServerTable and turns the returned report into messages. The dialog is
// built on first use and works through callbacks into this window: add a field, reorder fields,
// supply a conversion source, open the converted database. Both field changes follow one path:
// finish open editors, ask for a refusal text, change the table, reopen the database. The setup
// has to run before a reload, which dereferences the console stored here.
void MainWindow::setUpReload()
{
    m_serverConsole = systemServerConsole();
    connect(m_loadInServer, &QPushButton::clicked, this,
            [this] { guarded([this] { loadInServer(); }, ErrorOrigin::Write); });
    // The menu entry is looked up by object name; when there is none, the connection is simply
    // skipped.
    if (QAction *conversion = findChild<QAction *>(QStringLiteral("s2"))) {
        connect(conversion, &QAction::triggered, this, [this] { guarded([this] { showFieldStructure(); }); });
    }
}

// The button stays disabled from here until the report is back, so a second click cannot start
// another reload meanwhile. Each way out, the early return and the exception included, has to
// enable it again.
void MainWindow::loadInServer()
{
    m_loadInServer->setEnabled(false);
    // Text still in a cell editor belongs to the edits the server is to read.
    if (!commitOpenEditors()) {
        m_loadInServer->setEnabled(true);
        return;
    }
    const QString dir = versionFolderOf(m_dirEdit->text());
    const int table = m_tabs->currentIndex();
    ReloadReport report;
    // Catches everything only to restore the button; the rethrown exception is handled by the
    // guarded call around the click.
    try {
        report = reloadServerTable(&m_database, *m_serverConsole, dir, table, m_settings.m2NoPrompt);
    } catch (...) {
        m_loadInServer->setEnabled(true);
        throw;
    }
    m_loadInServer->setEnabled(true);
    // These failures come apart from the outcome, so they are shown whatever it is, even after a
    // successful send.
    for (const Database::ApplyFailure &failure : report.otherFailures)
        showWriteError(Database::tableCaption(failure.table) + QStringLiteral("：") + failure.message);
    switch (report.outcome) {
    case ReloadOutcome::Sent:
        // An empty text after a send means there is nothing to tell, and no box appears.
        if (!report.text.isEmpty())
            m_prompter.inform(report.text, QStringLiteral("提示"));
        break;
    case ReloadOutcome::NotFound:
        m_prompter.inform(report.text, reloadFailureCaption());
        break;
    case ReloadOutcome::CannotSend:
        m_prompter.inform(report.text, QStringLiteral("加载M2数据库"));
        break;
    case ReloadOutcome::ApplyFailed:
        showWriteError(report.text);
        m_prompter.inform(report.text, reloadFailureCaption(), PromptIcon::Warning);
        break;
    }
}

// Creates the dialog on the first call and returns the same one afterwards, so the callbacks are
// installed once.
FieldStructureDialog *MainWindow::fieldStructureDialog()
{
    if (!m_fieldStructure) {
        m_fieldStructure = new FieldStructureDialog(
            m_database, [this](int table, const NewField &field) { return addFieldToTable(table, field); },
            this);
        m_fieldStructure->setConversion(m_prompter, [this](int table, const QStringList &order) {
            return applyFieldOrderToTable(table, order);
        });
        ConversionPage::Host host;
        // Asked for at each call, so the page gets the settings as they are then, not as they were
        // when the dialog was built.
        host.settings = [this] { return m_settings; };
        // An empty result means there is no source to convert: the database is closed, an editor
        // would not commit, or a table's edits failed to save. Without writeEditsFirst only the
        // first applies.
        host.source = [this](bool writeEditsFirst) -> std::optional<ConversionSource> {
            if (!m_database.isOpen())
                return std::nullopt;
            if (writeEditsFirst) {
                // The conversion reads the files: what waits in the grids is written first, or nothing runs.
                if (!commitOpenEditors())
                    return std::nullopt;
                // Patient makes applyPendingOf throw on failure instead of leaving a status
                // notice. The tables go in turn, so when table 1 fails, what table 0 wrote stays
                // written and table 2 is not tried.
                for (int table = 0; table < 3; ++table) {
                    try {
                        applyPendingOf(table, LockWait::Patient);
                    } catch (const Error &e) {
                        showWriteError(e.text());
                        m_prompter.inform(QStringLiteral("%1的修改未能保存，未转换：%2").arg(Database::tableCaption(table), e.text()),
                                          QStringLiteral("数据库转换"), PromptIcon::Warning);
                        return std::nullopt;
                    }
                }
            }
            return conversionSourceOf(m_database.connectionMode(), m_dbFolder, m_database.databasePath(), m_settings);
        };
        host.openConverted = [this](int mode, const QString &folder, const QString &sqliteFileName) {
            // The converted database is where the conversion wrote it: that folder, and in SQLite mode that file.
            m_dbFolder = withTrailingSeparator(folder);
            // Only SQLite mode changes and stores the file name; other modes leave it alone.
            // Folder and name are set before the switch, which comes last.
            if (mode == static_cast<int>(ConnectionMode::SQLite)) {
                m_settings.sqliteDbName = sqliteFileName;
                m_store.writeString(keys::mainKey, keys::sqliteDbName, sqliteFileName);
            }
            switchConnectionMode(mode);
        };
        m_fieldStructure->conversionPage()->setHost(std::move(host));
    }
    return m_fieldStructure;
}

void MainWindow::showFieldStructure()
{
    fieldStructureDialog()->exec();
}

// Returns true only when a new order was written; a refusal, an unchanged order and a failure all
// give false, each with its own message.
bool MainWindow::applyFieldOrderToTable(int table, const QStringList &listed)
{
    const QString caption = QStringLiteral("应用字段顺序");
    if (!commitOpenEditors())
        return false;
    Dataset &dataset = m_database.table(table);
    // The SQLite row id the list shows first is the store's, not a field to move.
    const QStringList own = orderableFields(dataset);
    QStringList order;
    // Drops only names that are fields of the table but not orderable. An unknown name is kept, so
    // that the refusal check gets to see it: with A and B orderable and R a field that is not, the
    // list R, A, B, X becomes A, B, X.
    for (const QString &name : listed) {
        if (own.contains(name, Qt::CaseInsensitive) || indexOfField(dataset.fields(), name) < 0)
            order.append(name);
    }
    const QString refusal = fieldOrderRefusal(dataset, order);
    if (!refusal.isEmpty()) {
        m_prompter.inform(refusal, caption, PromptIcon::Warning);
        return false;
    }
    if (isCurrentFieldOrder(dataset, order)) {
        m_prompter.inform(QStringLiteral("字段顺序没有变化"), caption);
        return false;
    }
    QString folder;
    // The database is reopened after a failure too, since the attempt may have got partway before
    // it threw.
    try {
        folder = applyFieldOrder(dataset, order, backupSource());
    } catch (const Error &e) {
        m_prompter.inform(e.text(), QStringLiteral("应用字段顺序失败"), PromptIcon::Warning);
        reopenDatabase(OpenHow::Current);
        return false;
    }
    reopenDatabase(OpenHow::Current);
    m_prompter.inform(QStringLiteral("%1已按新的字段顺序写入。\r\n调整前的备份：%2")
                          .arg(Database::tableCaption(table), QDir::toNativeSeparators(folder)),
                      caption);
    return true;
}

bool MainWindow::addFieldToTable(int table, const NewField &field)
{
    const QString caption = QStringLiteral("添加字段");
    if (!commitOpenEditors())
        return false;
    // An empty refusal means the field is acceptable; otherwise the text is shown and the table is
    // left as it is.
    const QString refusal = newFieldRefusal(m_database.table(table), field);
    if (!refusal.isEmpty()) {
        m_prompter.inform(refusal, caption, PromptIcon::Warning);
        return false;
    }
    QString folder;
    const QString tableName = m_database.table(table).tableName(); // the table closes while it changes
    try {
        // The journal entry follows the change, so an addition that throws leaves no entry. There
        // may be no journal, and the field is added all the same.
        folder = addField(m_database.table(table), field, backupSource());
        if (ChangeJournal *journal = m_database.journal())
            journal->recordField(table, tableName, QStringLiteral("增加字段 %1").arg(field.name.trimmed()));
    } catch (const Error &e) {
        m_prompter.inform(e.text(), QStringLiteral("添加字段失败"), PromptIcon::Warning);
        return false;
    }
    reopenDatabase(OpenHow::Current);
    m_prompter.inform(
        QStringLiteral("字段“%1”已添加到%2。\r\n添加前的备份：%3")
            .arg(field.name.trimmed(), Database::tableCaption(table), QDir::toNativeSeparators(folder)),
        caption);
    return true;
}

} // namespace vellora
