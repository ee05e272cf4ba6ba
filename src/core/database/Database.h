// The open database: the three table datasets (items, monsters, skills) of the connection mode in
// force, opened from a database folder, with their pending changes applied or reported together.
#pragma once

#include "dataset/Dataset.h"
#include "settings/AppSettings.h"

#include <QObject>
#include <array>

namespace vellora {

class ChangeJournal;
class TableDescriptor;

class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    // 0 items, 1 monsters, 2 skills.
    Dataset &table(int index) { return *m_tables.at(size_t(index)); }
    const Dataset &table(int index) const { return *m_tables.at(size_t(index)); }
    static QString tableCaption(int index);

    // Opens the three tables of `mode` in `dbFolder`, in the order items, monsters, skills. Names come
    // from the settings (database file names, table names of the engine type); the order clauses from
    // the descriptor's SELECT texts. Throws Error at the first table that fails; the tables opened
    // before it stay open.
    void open(int mode, const QString &dbFolder, const AppSettings &settings, TableDescriptor &descriptor,
              const ProgressCallback &progress = {});
    // Any of the three tables is open.
    bool isOpen() const;
    int connectionMode() const { return m_mode; }
    QString dbFolder() const { return m_dbFolder; }
    // The database file, or the folder of the Paradox tables.
    QString databasePath() const { return m_databasePath; }
    // The journal folder of the database of `mode` in `dbFolder` (its file named by the settings): each
    // database of a folder keeps its own history.
    static QString journalFolderFor(int mode, const QString &dbFolder, const AppSettings &settings);
    // The change journal every table writes its changes into; null before the first open.
    ChangeJournal *journal() const { return m_journal.get(); }

    struct ApplyFailure
    {
        int table;
        QString message;
    };
    // Applies every table's pending changes, each by itself; returns the tables whose changes could
    // not be written (they stay pending).
    QList<ApplyFailure> applyAllPending();
    bool hasPendingChanges() const;
    // Closes the three tables. Pending changes are dropped: apply them first.
    void close();

signals:
    void opened();
    void closed();

private:
    std::array<std::unique_ptr<Dataset>, 3> m_tables;
    int m_mode = -1;
    QString m_dbFolder;
    QString m_databasePath;
    std::shared_ptr<ChangeJournal> m_journal;
};

// The ORDER BY clause of a SELECT text ("idx asc"); empty when it has none.
QString orderClauseOf(const QString &selectText);

} // namespace vellora
