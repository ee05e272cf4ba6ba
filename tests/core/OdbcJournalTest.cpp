// The change journal over an Access-style table (the ODBC store, M_ID as the key): edits, pasted rows and
// deleted rows undone to the rows before and redone to the rows after; an undo refused after another
// program changed a row.
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "journal/ChangeJournal.h"
#include "store/OdbcTableStore.h"
#include "support/RawDatabase.h"
#include "table/RowPaste.h"
#include "table/RowText.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

namespace vellora {
namespace {

// Every row as text, M_ID included, in M_ID order, read beside the ODBC connection.
QStringList sqliteRows(const QString &path)
{
    return test::RawDatabase(path).rows(QStringLiteral("SELECT M_ID, Name, Race, HP FROM Monster ORDER BY M_ID"));
}

class OdbcJournalTest : public ::testing::Test
{
protected:
    void SetUp() override { start(QStringLiteral("first")); }

    // A database folder of its own, with four monsters, opened through its journal.
    void start(const QString &name)
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(m_dir.filePath(name));
        m_path = m_dir.filePath(name + QStringLiteral("/HeroDB.db"));
        test::RawDatabase(m_path).exec(QStringLiteral("CREATE TABLE Monster (Name TEXT(30) NOT NULL, Race INTEGER, HP REAL);"
                                          "INSERT INTO Monster VALUES ('鸡', 5, 1.5);"
                                          "INSERT INTO Monster VALUES ('鹿', 3, NULL);"
                                          "INSERT INTO Monster VALUES ('羊', 4, 20);"
                                          "INSERT INTO Monster VALUES ('狼', 7, 8);"));
        m_journal = std::make_shared<ChangeJournal>(m_dir.filePath(name + QStringLiteral("/Back/journal")));
        reopen();
    }

    // The table opened anew through the journal, as the window and the command line open it.
    void reopen()
    {
        m_table = std::make_unique<Dataset>();
        m_table->open(m_journal->wrap(
            1, std::make_unique<OdbcTableStore>(OdbcTableStore::sqliteConnectionString(m_path),
                                                QStringLiteral("Monster"), QStringLiteral("M_ID"))));
    }
    ChangeJournal::StoreOf stores()
    {
        return [this](int) { return m_table->store(); };
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<ChangeJournal> m_journal;
    std::unique_ptr<Dataset> m_table;
};

struct Change
{
    const char *name;
    std::function<void(Dataset &)> apply;
};

TEST_F(OdbcJournalTest, EveryChangeUndoesToTheRowsBeforeAndRedoesToTheRowsAfter)
{
    const Change changes[] = {
        {"cell edit",
         [](Dataset &table) {
             table.setCurrentRow(1);
             table.setText(table.requireField(QStringLiteral("HP")), QStringLiteral("42.5"));
             table.post();
             table.applyUpdates();
         }},
        {"delete rows",
         [](Dataset &table) {
             table.deleteRows({0, 2});
             table.applyUpdates();
         }},
        {"paste",
         [](Dataset &table) {
             pasteRows(table, rowText(table, 3) + QStringLiteral("\r\n") + rowText(table, 0), PastePlace::Append,
                       {1, false});
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        start(QString::fromLatin1(change.name));
        const QStringList before = sqliteRows(m_path);
        change.apply(*m_table);
        const QStringList after = sqliteRows(m_path);
        ASSERT_NE(after, before);

        // Undone and redone from a table opened anew, as after a restart.
        reopen();
        const QList<JournalEntry> undone = m_journal->undo(stores(), 1);
        ASSERT_EQ(undone.size(), 1);
        if (QString(change.name) == QLatin1String("delete rows")) {
            // A row put back is numbered as any new row (M_ID is a counter): the rows deleted come back
            // after the others, with new numbers; the rows the change did not touch keep theirs.
            const QStringList now = sqliteRows(m_path);
            EXPECT_EQ(now.mid(0, 2), after);
            const auto values = [](QStringList rows) {
                for (QString &row : rows)
                    row = row.section(u'|', 1);
                rows.sort();
                return rows;
            };
            EXPECT_EQ(values(now), values(before));
        } else {
            EXPECT_EQ(sqliteRows(m_path), before);
        }
        reopen();
        ASSERT_EQ(m_journal->redo(stores(), 1).size(), 1);
        EXPECT_EQ(sqliteRows(m_path), after);
    }
}

TEST_F(OdbcJournalTest, AnUndoIsRefusedWhenAnotherProgramChangedARowSince)
{
    m_table->setCurrentRow(0);
    m_table->setText(m_table->requireField(QStringLiteral("Race")), QStringLiteral("9"));
    m_table->post();
    m_table->applyUpdates();
    test::RawDatabase(m_path).exec(QStringLiteral("UPDATE Monster SET Race = 11 WHERE Name = '鸡'"));
    const QStringList changed = sqliteRows(m_path);
    reopen();
    EXPECT_THROW(m_journal->undo(stores(), 1), Error);
    EXPECT_EQ(sqliteRows(m_path), changed) << "a refused undo writes nothing";
}

} // namespace
} // namespace vellora
