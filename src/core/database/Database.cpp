// The open database: the three table datasets (items, monsters, skills) of the connection mode in
// force, opened from a database folder, with their pending changes applied or reported together.
#include "database/Database.h"

#include "common/Error.h"
#include "common/PathCase.h"
#include "store/OdbcTableStore.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "database/TableDescriptor.h"
#include "journal/ChangeJournal.h"

#include <QDir>
#include <QFileInfo>

namespace vellora {

// Keeps three Dataset objects for the whole life of the object and fills them from one of three
// kinds of storage, picked by the connection mode. open() works out the journal folder, creates
// the journal and then hands each dataset a store wrapped by that journal, so the journal has to
// exist before a table opens. The mode and folder are stored before anything can fail, so they
// name the last attempt even when open() throws. Edits reach the storage through
// applyAllPending(); close() drops what is still pending.
Database::Database(QObject *parent) : QObject(parent)
{
    for (auto &table : m_tables)
        table = std::make_unique<Dataset>();
}

Database::~Database() = default;

QString Database::tableCaption(int index)
{
    static const QString captions[3] = {QStringLiteral("物品数据库"), QStringLiteral("怪物数据库"), QStringLiteral("技能数据库")};
    return index >= 0 && index < 3 ? captions[index] : QString();
}

QString Database::journalFolderFor(int mode, const QString &dbFolder, const AppSettings &settings)
{
    // Paradox tables are separate files, so their journal belongs to the folder; in the other
    // modes it belongs to the one database file.
    if (mode == static_cast<int>(ConnectionMode::Paradox))
        return journalFolderOf(dbFolder);
    const QString name = mode == static_cast<int>(ConnectionMode::Access) ? settings.accessDbName : settings.sqliteDbName;
    // The name as found on disk is preferred to the one in the settings. With no such file the
    // settings' name is used, so the result is still a usable folder path.
    const QString found = findPathIgnoringCase(dbFolder, name);
    return journalFolderOfFile(dbFolder, found.isEmpty() ? name : found);
}

QString orderClauseOf(const QString &selectText)
{
    // The searched text is 10 characters long with its spaces, hence the + 10 below: "Select *
    // From StdItems Order By idx asc" gives "idx asc". Searching from the end takes the last
    // clause.
    const int at = selectText.lastIndexOf(QStringLiteral(" Order By "), -1, Qt::CaseInsensitive);
    return at < 0 ? QString() : selectText.mid(at + 10).trimmed();
}

void Database::open(int mode, const QString &dbFolder, const AppSettings &settings, TableDescriptor &descriptor,
                    const ProgressCallback &progress)
{
    m_mode = mode;
    m_dbFolder = dbFolder;
    if (dbFolder.isEmpty()) {
        // No detection has found a database folder yet; a name alone would be looked for wherever
        // the program happens to run.
        const QString name = mode == 1 ? settings.accessDbName : mode == 2 ? settings.sqliteDbName : QStringLiteral("Paradox");
        throw Error(QStringLiteral("打开 ") + name + QStringLiteral(" 失败！"));
    }
    const QString tableNames[3] = {settings.itemTable, settings.monsterTable, settings.magicTable};
    // Every table records its changes in the database's own journal, which resolves a crashed change
    // first; the saves of server files made while it is open go there too.
    const QString journalFolder = journalFolderFor(mode, dbFolder, settings);
    // Done before the ChangeJournal below is created on the same folder.
    if (mode != static_cast<int>(ConnectionMode::Paradox))
        takeSharedEntries(dbFolder, journalFolder);
    setFileSaveJournal(dbFolder, journalFolder);
    // 1024LL makes the product 64 bits wide: 3000 megabytes are 3145728000 bytes, more than a
    // 32-bit int holds.
    m_journal = std::make_shared<ChangeJournal>(
        journalFolder, JournalLimits{settings.journalMaxEntries, settings.journalMaxMegabytes * 1024LL * 1024});
    // The table number goes into the journal with the store, so it must be the same index as in
    // m_tables.
    const auto journaled = [&](int table, std::unique_ptr<TableStore> store) { return m_journal->wrap(table, std::move(store)); };

    if (mode == static_cast<int>(ConnectionMode::Paradox)) {
        m_databasePath = QFileInfo(dbFolder).absoluteFilePath();
        const QString files[3] = {descriptor.paradox().stdItems, descriptor.paradox().monster, descriptor.paradox().magic};
        for (int i = 0; i < 3; ++i) {
            QString path = findPathIgnoringCase(dbFolder, files[i]);
            if (path.isEmpty())
                path = QDir(dbFolder).filePath(files[i]); // the store names the missing file
            m_tables[i]->open(journaled(i, std::make_unique<ParadoxTableStore>(path)), progress);
        }
    } else if (mode == static_cast<int>(ConnectionMode::Access)) {
        // Must come before the stores are made: their order column is cut out of the texts set
        // here.
        descriptor.setAccess(tableNames[0], tableNames[1], tableNames[2]);
        QString path = findPathIgnoringCase(dbFolder, settings.accessDbName);
        if (path.isEmpty())
            path = QDir(dbFolder).filePath(settings.accessDbName);
        m_databasePath = QFileInfo(path).absoluteFilePath();
        // Checked before connecting, so that a missing file is reported with its full path.
        if (!QFileInfo(path).isFile())
            throw Error(QStringLiteral("打开 ") + QDir::toNativeSeparators(m_databasePath) + QStringLiteral(" 失败！"));
        const QString connection = OdbcTableStore::accessConnectionString(m_databasePath);
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<OdbcTableStore> store;
            try {
                // This store is given the bare column name: "idx asc" is cut at the first space to
                // "idx", and "M_ID asc" to "M_ID".
                store = std::make_unique<OdbcTableStore>(connection, tableNames[i],
                                                         orderClauseOf(descriptor.sql().forTable(i)).section(u' ', 0, 0));
            } catch (const Error &e) {
                // The first store is also the first use of the connection, so its failure is told
                // as the database not opening, with the cause on a second line. Errors of the
                // later tables pass on unchanged.
                if (i == 0) // connecting failed
                    throw Error(QStringLiteral("打开 ") + QDir::toNativeSeparators(m_databasePath) + QStringLiteral(" 失败！")
                                + QStringLiteral("\n") + e.text());
                throw;
            }
            m_tables[i]->open(journaled(i, std::move(store)), progress);
        }
    } else if (mode == static_cast<int>(ConnectionMode::SQLite)) {
        descriptor.setSQLite(tableNames[0], tableNames[1], tableNames[2]);
        QString path = findPathIgnoringCase(dbFolder, settings.sqliteDbName);
        if (path.isEmpty())
            path = QDir(dbFolder).filePath(settings.sqliteDbName);
        m_databasePath = QFileInfo(path).absoluteFilePath();
        // The three stores share this connection, and shared ownership keeps it alive as long as
        // one of them holds it. Unlike Access, the stores get the whole order clause with its
        // direction; it is empty for a SELECT text without one.
        auto connection = std::make_shared<SqliteConnection>(m_databasePath);
        for (int i = 0; i < 3; ++i)
            m_tables[i]->open(journaled(i, std::make_unique<SqliteTableStore>(connection, tableNames[i],
                                                                              orderClauseOf(descriptor.sql().forTable(i)))),
                              progress);
    } else {
        throw Error(QStringLiteral("未知的数据库连接模式：%1").arg(mode));
    }
    emit opened();
}

bool Database::isOpen() const
{
    for (const auto &table : m_tables) {
        if (table->isOpen())
            return true;
    }
    return false;
}

bool Database::hasPendingChanges() const
{
    for (const auto &table : m_tables) {
        // Closed tables are passed over, so a partly opened database still gives an answer.
        if (table->isOpen() && table->hasPendingChanges())
            return true;
    }
    return false;
}

QList<Database::ApplyFailure> Database::applyAllPending()
{
    QList<ApplyFailure> failures;
    for (int i = 0; i < 3; ++i) {
        Dataset &table = *m_tables[i];
        if (!table.isOpen())
            continue;
        try {
            // An open edit is posted first, so that the values being typed are among the changes
            // applied below.
            if (table.state() == Dataset::State::Edit || table.state() == Dataset::State::Insert)
                table.post();
            if (table.hasPendingChanges())
                table.applyUpdates();
        } catch (const Error &e) {
            // Caught for each table, so a failure in the items still lets monsters and skills be
            // written.
            failures.append({i, e.text()});
        }
    }
    return failures;
}

void Database::close()
{
    // Read before the tables close, since afterwards it would be false. A second close() therefore
    // emits nothing.
    const bool wasOpen = isOpen();
    for (auto &table : m_tables)
        table->close();
    if (wasOpen)
        emit closed();
}

} // namespace vellora
