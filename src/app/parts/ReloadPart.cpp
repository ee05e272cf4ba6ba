// The window's server reload ("加载引擎M2数据库") and the conversion dialog ("数据库转换": the field
// structure, adding fields, the field order, converting the database).
#include "parts/ReloadPart.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "conversion/FieldOrder.h"
#include "ConversionPage.h"
#include "database/Database.h"
#include "database/FieldStructure.h"
#include "FieldStructureDialog.h"
#include "parts/BackupsPart.h"
#include "parts/WindowContext.h"
#include "server/ServerPaths.h"
#include "server/ServerReload.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QDir>
#include <QPushButton>

namespace vellora {

// Sends reload commands to the running server and hosts the dialog that changes the database's
// structure. Button and menu clicks enter through the window's guarded call, which takes the
// exceptions the methods let through. The structure dialog gets callbacks into this object, so its
// requests to add a field, reorder fields or convert come back here. Both field changes follow one
// order: close the cell editors, check for a refusal, change the table, reopen the database, tell
// the user. A conversion ends instead by pointing the window at the converted database and
// switching mode.
ReloadPart::ReloadPart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window)
{
    m_serverConsole = systemServerConsole();
    QWidget *w = m_window.windowWidget();
    m_loadInServer = w->findChild<QPushButton *>(QStringLiteral("LoaddingDB"));
    connect(m_loadInServer, &QPushButton::clicked, this,
            [this] { m_window.guarded([this] { loadInServer(); }, ErrorOrigin::Write); });
    if (QAction *conversion = w->findChild<QAction *>(QStringLiteral("s2"))) {
        connect(conversion, &QAction::triggered, this,
                [this] { m_window.guarded([this] { showFieldStructure(); }); });
    }
}

ReloadPart::~ReloadPart() = default;

void ReloadPart::loadInServer()
{
    // The button stays disabled while the reload runs, so a second click cannot start another.
    // Each way out has to enable it again: the refused commit, the exception and the normal
    // return.
    m_loadInServer->setEnabled(false);
    // Text still in a cell editor belongs to the edits the server is to read.
    if (!m_window.commitOpenEditors()) {
        m_loadInServer->setEnabled(true);
        return;
    }
    const QString dir = versionFolderOf(m_window.versionDirText());
    const int table = m_window.currentTable();
    ReloadReport report;
    // Catches everything only to enable the button again; the rethrow leaves the report to the
    // guarded call around the click.
    try {
        report = reloadServerTable(&m_window.database(), *m_serverConsole, dir, table,
                                   m_window.settings().m2NoPrompt);
    } catch (...) {
        m_loadInServer->setEnabled(true);
        throw;
    }
    m_loadInServer->setEnabled(true);
    // Failures of other tables are shown whatever the outcome is, so a reload that was sent can
    // still show write errors here.
    for (const Database::ApplyFailure &failure : report.otherFailures)
        m_window.showWriteError(Database::tableCaption(failure.table) + QStringLiteral("：") +
                                failure.message);
    Prompter &prompter = m_window.prompter();
    switch (report.outcome) {
    case ReloadOutcome::Sent:
        // An empty text means there is nothing to tell, and the reload ends without a message.
        if (!report.text.isEmpty())
            prompter.inform(report.text, QStringLiteral("提示"));
        break;
    case ReloadOutcome::NotFound:
        prompter.inform(report.text, reloadFailureCaption());
        break;
    case ReloadOutcome::CannotSend:
        prompter.inform(report.text, QStringLiteral("加载M2数据库"));
        break;
    case ReloadOutcome::ApplyFailed:
        m_window.showWriteError(report.text);
        prompter.inform(report.text, reloadFailureCaption(), PromptIcon::Warning);
        break;
    }
}

// Made on the first call and kept, so later calls return the same dialog with its callbacks
// already set. The callbacks read the window's database and settings when they run, not when the
// dialog is made.
FieldStructureDialog *ReloadPart::fieldStructureDialog()
{
    if (!m_fieldStructure) {
        m_fieldStructure = new FieldStructureDialog(
            m_window.database(),
            [this](int table, const NewField &field) { return addFieldToTable(table, field); },
            m_window.windowWidget());
        m_fieldStructure->setConversion(m_window.prompter(), [this](int table, const QStringList &order) {
            return applyFieldOrderToTable(table, order);
        });
        ConversionPage::Host host;
        host.settings = [this] { return m_window.settings(); };
        // Returning no value tells the page there is nothing to convert: no database is open, an
        // editor refused its text, or a table could not be written. Without writeEditsFirst the
        // source is described and nothing is written.
        host.source = [this](bool writeEditsFirst) -> std::optional<ConversionSource> {
            Database &database = m_window.database();
            if (!database.isOpen())
                return std::nullopt;
            if (writeEditsFirst) {
                // The conversion reads the files: what waits in the grids is written first, or nothing runs.
                if (!m_window.commitOpenEditors())
                    return std::nullopt;
                // Stops at the first table that fails. If table 1 fails, table 0 is already
                // written and stays so, table 2 is not tried, and the conversion does not run.
                for (int table = 0; table < 3; ++table) {
                    try {
                        m_window.applyPendingOf(table, LockWait::Patient);
                    } catch (const Error &e) {
                        m_window.showWriteError(e.text());
                        m_window.prompter().inform(QStringLiteral("%1的修改未能保存，未转换：%2")
                                                       .arg(Database::tableCaption(table), e.text()),
                                                   QStringLiteral("数据库转换"), PromptIcon::Warning);
                        return std::nullopt;
                    }
                }
            }
            return conversionSourceOf(database.connectionMode(), m_window.dbFolder(), database.databasePath(),
                                      m_window.settings());
        };
        host.openConverted = [this](int mode, const QString &folder, const QString &sqliteFileName) {
            // The converted database is where the conversion wrote it: that folder, and in SQLite mode that
            // file.
            m_window.setDbFolder(withTrailingSeparator(folder));
            // The file name goes to both the settings in memory and the stored ones, so the two
            // agree. Other modes leave the SQLite name as it was.
            if (mode == static_cast<int>(ConnectionMode::SQLite)) {
                m_window.editableSettings().sqliteDbName = sqliteFileName;
                m_window.settingsStore().writeString(keys::mainKey, keys::sqliteDbName, sqliteFileName);
            }
            // Comes last, so that the folder and file name are already in place when the mode
            // switches.
            m_window.switchConnectionMode(mode);
        };
        m_fieldStructure->conversionPage()->setHost(std::move(host));
    }
    return m_fieldStructure;
}

void ReloadPart::showFieldStructure()
{
    fieldStructureDialog()->exec();
}

bool ReloadPart::applyFieldOrderToTable(int table, const QStringList &listed)
{
    const QString caption = QStringLiteral("应用字段顺序");
    Prompter &prompter = m_window.prompter();
    if (!m_window.commitOpenEditors())
        return false;
    Dataset &dataset = m_window.database().table(table);
    // The SQLite row id the list shows first is the store's, not a field to move.
    const QStringList own = orderableFields(dataset);
    QStringList order;
    // Drops only names the table has but does not let the user move. With movable fields A and B
    // and a row id R, the list R, B, A becomes B, A. A name the table lacks is kept, so that the
    // refusal check below sees it instead of it vanishing silently.
    for (const QString &name : listed) {
        if (own.contains(name, Qt::CaseInsensitive) || indexOfField(dataset.fields(), name) < 0)
            order.append(name);
    }
    const QString refusal = fieldOrderRefusal(dataset, order);
    if (!refusal.isEmpty()) {
        prompter.inform(refusal, caption, PromptIcon::Warning);
        return false;
    }
    // An unchanged order returns false before any backup or write, and the database is not
    // reopened.
    if (isCurrentFieldOrder(dataset, order)) {
        prompter.inform(QStringLiteral("字段顺序没有变化"), caption);
        return false;
    }
    QString folder;
    try {
        folder = applyFieldOrder(dataset, order, m_window.backups().backupSource());
    } catch (const Error &e) {
        prompter.inform(e.text(), QStringLiteral("应用字段顺序失败"), PromptIcon::Warning);
        // A failed write reopens the database too, so the window goes on from what is stored, not
        // from what the attempt left in memory.
        m_window.reopenDatabase(WindowContext::OpenHow::Current);
        return false;
    }
    m_window.reopenDatabase(WindowContext::OpenHow::Current);
    prompter.inform(QStringLiteral("%1已按新的字段顺序写入。\r\n调整前的备份：%2")
                        .arg(Database::tableCaption(table), QDir::toNativeSeparators(folder)),
                    caption);
    return true;
}

bool ReloadPart::addFieldToTable(int table, const NewField &field)
{
    const QString caption = QStringLiteral("添加字段");
    Prompter &prompter = m_window.prompter();
    Database &database = m_window.database();
    if (!m_window.commitOpenEditors())
        return false;
    // Checked before the table is touched, so a refused field leaves no backup folder behind.
    const QString refusal = newFieldRefusal(database.table(table), field);
    if (!refusal.isEmpty()) {
        prompter.inform(refusal, caption, PromptIcon::Warning);
        return false;
    }
    QString folder;
    try {
        // The returned folder holds the backup taken before the change; the closing message names
        // it so the user can find it.
        folder = addField(database.table(table), field, m_window.backups().backupSource());
    } catch (const Error &e) {
        prompter.inform(e.text(), QStringLiteral("添加字段失败"), PromptIcon::Warning);
        return false;
    }
    m_window.reopenDatabase(WindowContext::OpenHow::Current);
    prompter.inform(
        QStringLiteral("字段“%1”已添加到%2。\r\n添加前的备份：%3")
            .arg(field.name.trimmed(), Database::tableCaption(table), QDir::toNativeSeparators(folder)),
        caption);
    return true;
}

} // namespace vellora
