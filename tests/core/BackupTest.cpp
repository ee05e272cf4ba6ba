// Tests of backups: folder naming, the files of each mode, SQLite's consistent copy, copies checked before
// they count, a folder per backup, and the automatic backup copying the whole database or nothing.
#include "backup/Backup.h"

#include "common/Error.h"
#include "support/RawDatabase.h"
#include "text/FileWrite.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>

using namespace vellora;
using vellora::test::RawDatabase;

namespace {

const QDateTime kMoment(QDate(2023, 10, 29), QTime(13, 6, 22));

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

BackupSource paradoxSource(const QString &folder)
{
    BackupSource source;
    source.connectionMode = 0;
    source.dbFolder = folder;
    source.paradoxTables = {QStringLiteral("StdItems"), QStringLiteral("Monster"), QStringLiteral("Magic")};
    return source;
}

} // namespace

TEST(BackupTest, FoldersAreNamedByKindAndMoment)
{
    const struct
    {
        BackupKind kind;
        const char *word;
        QString prefix;
    } cases[] = {
        {BackupKind::Manual, "manual", QStringLiteral("手动_")},     {BackupKind::Automatic, "auto", QStringLiteral("自动_")},
        {BackupKind::Import, "import", QStringLiteral("导入_")},     {BackupKind::Replace, "replace", QStringLiteral("替换_")},
        {BackupKind::Sort, "sort", QStringLiteral("排序_")},         {BackupKind::Generate, "generate", QStringLiteral("生成_")},
        {BackupKind::Convert, "convert", QStringLiteral("转换_")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(backupPrefix(c.kind), c.prefix);
        BackupKind parsed = BackupKind::Manual;
        ASSERT_TRUE(backupKindFromWord(QString::fromLatin1(c.word).toUpper(), parsed));
        EXPECT_EQ(parsed, c.kind);
    }
    BackupKind unused;
    EXPECT_FALSE(backupKindFromWord(QStringLiteral("weekly"), unused));
    EXPECT_EQ(backupTimestamp(kMoment), QStringLiteral("2023年10月29日13时06分22秒"));
}

TEST(BackupTest, AParadoxBackupTakesTheTablesWithTheirMemoAndIndexFiles)
{
    QTemporaryDir dir;
    // Names in the letter case a copied Windows folder may have; a foreign file stays behind.
    writeFile(dir.filePath(QStringLiteral("stditems.db")), "items");
    writeFile(dir.filePath(QStringLiteral("STDITEMS.MB")), "memos");
    writeFile(dir.filePath(QStringLiteral("Monster.DB")), "monsters");
    writeFile(dir.filePath(QStringLiteral("Monster.PX")), "index");
    writeFile(dir.filePath(QStringLiteral("Other.DB")), "other");

    const BackupResult result = makeBackup(BackupKind::Manual, paradoxSource(dir.path()), kMoment);
    EXPECT_TRUE(result.ok()) << result.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.folder, QDir::cleanPath(dir.filePath(QStringLiteral("Back/手动_2023年10月29日13时06分22秒"))));
    EXPECT_EQ(namesIn(result.folder), (QStringList{QStringLiteral("Monster.DB"), QStringLiteral("Monster.PX"),
                                                   QStringLiteral("STDITEMS.MB"), QStringLiteral("stditems.db")}));
    EXPECT_EQ(readFile(result.folder + QStringLiteral("/STDITEMS.MB")), QByteArray("memos"));

    // Backups within the same second get a folder each: the first keeps what it copied.
    writeFile(dir.filePath(QStringLiteral("Monster.DB")), "monsters, changed");
    const BackupResult again = makeBackup(BackupKind::Manual, paradoxSource(dir.path()), kMoment);
    const BackupResult third = makeBackup(BackupKind::Manual, paradoxSource(dir.path()), kMoment);
    EXPECT_EQ(again.folder, result.folder + QStringLiteral("_2"));
    EXPECT_EQ(third.folder, result.folder + QStringLiteral("_3"));
    EXPECT_EQ(readFile(result.folder + QStringLiteral("/Monster.DB")), QByteArray("monsters"));
    EXPECT_EQ(readFile(again.folder + QStringLiteral("/Monster.DB")), QByteArray("monsters, changed"));
}

TEST(BackupTest, AnSqliteBackupIsAConsistentCopyWhileAnotherProgramWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("GeeM2.db"));
    RawDatabase server(path);
    server.exec(QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Name TEXT)"));
    server.exec(QStringLiteral("INSERT INTO StdItems VALUES (0, '木剑'), (1, '铁剑')"));
    // A write the server has begun and not committed: the copy must not hold half of it.
    server.exec(QStringLiteral("BEGIN"));
    server.exec(QStringLiteral("INSERT INTO StdItems VALUES (2, '未提交')"));

    BackupSource source;
    source.connectionMode = 2;
    source.dbFolder = dir.path();
    source.sqliteDbName = QStringLiteral("geem2.DB"); // found whatever its letter case
    const BackupResult result = makeBackup(BackupKind::Import, source, kMoment);
    server.exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(result.ok()) << result.failures().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(namesIn(result.folder), QStringList{QStringLiteral("GeeM2.db")});
    RawDatabase copy(result.folder + QStringLiteral("/GeeM2.db"));
    EXPECT_EQ(copy.rows(QStringLiteral("SELECT Idx, Name FROM StdItems ORDER BY Idx")),
              (QStringList{QStringLiteral("0|木剑"), QStringLiteral("1|铁剑")}));
}

TEST(BackupTest, ACopyThatFailsIsReportedWithItsReasonAndTheOthersAreStillCopied)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("StdItems.DB")), QByteArray(64 * 1024, 'i'));
    writeFile(dir.filePath(QStringLiteral("Magic.DB")), "skills");
    const struct
    {
        FileWriteStep step;
        int error;
        const char *reason;
    } faults[] = {
        // The copy's own name and the reason in the user's words, never a library's "canceled".
        {FileWriteStep::Write, ENOSPC, "StdItems.DB：磁盘空间不足"},
        {FileWriteStep::Sync, EIO, "StdItems.DB：磁盘读写错误"},
    };
    for (const auto &fault : faults) {
        // The disk fills up (or fails) while the first file is copied.
        injectFileWriteFault(fault.step, fault.error);
        const BackupResult result = makeBackup(BackupKind::Sort, paradoxSource(dir.path()), kMoment);
        clearFileWriteFault();
        EXPECT_FALSE(result.ok());
        ASSERT_EQ(result.failures().size(), 1);
        EXPECT_TRUE(result.failures().first().startsWith(QStringLiteral("StdItems.DB: ")));
        EXPECT_TRUE(result.failures().first().contains(QString::fromUtf8(fault.reason)))
            << result.failures().first().toStdString();
        // Nothing of the failed copy is left to be taken for a backup; the other file is whole.
        EXPECT_EQ(namesIn(result.folder), QStringList{QStringLiteral("Magic.DB")});
        EXPECT_EQ(readFile(result.folder + QStringLiteral("/Magic.DB")), QByteArray("skills"));
    }
}

TEST(BackupTest, AnSqliteCopyThatIsNoSoundDatabaseFails)
{
    QTemporaryDir dir;
    // A file of that name that SQLite cannot read as a database: no copy of it may count.
    writeFile(dir.filePath(QStringLiteral("GeeM2.db")), QByteArray("SQLite format 3") + QByteArray(1, '\0') +
                                                             QByteArray(4080, 'x'));
    BackupSource source;
    source.connectionMode = 2;
    source.dbFolder = dir.path();
    source.sqliteDbName = QStringLiteral("GeeM2.db");
    const BackupResult result = makeBackup(BackupKind::Manual, source, kMoment);
    EXPECT_FALSE(result.ok());
    ASSERT_EQ(result.failures().size(), 1);
    EXPECT_TRUE(result.failures().first().startsWith(QStringLiteral("GeeM2.db: ")));
}

TEST(BackupTest, WithoutADatabaseFolderThereIsNoBackup)
{
    for (const QString &folder : {QString(), QStringLiteral("/no/such/folder")}) {
        BackupSource source = paradoxSource(folder);
        EXPECT_THROW(makeBackup(BackupKind::Manual, source, kMoment), Error) << folder.toStdString();
    }
}

TEST(BackupTest, TheAutomaticBackupCopiesTheWholeDatabaseOrNothing)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("StdItems.DB")), "items");
    writeFile(dir.filePath(QStringLiteral("Monster.DB")), "monsters");
    BackupStamps stamps;

    const BackupResult first = makeBackup(BackupKind::Automatic, paradoxSource(dir.path()), kMoment, &stamps);
    EXPECT_EQ(namesIn(first.folder).size(), 2);

    const BackupResult idle = makeBackup(BackupKind::Automatic, paradoxSource(dir.path()), kMoment.addSecs(90), &stamps);
    EXPECT_TRUE(idle.folder.isEmpty());
    EXPECT_EQ(idle.unchanged, 2);
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("Back/自动_2023年10月29日13时07分52秒"))).exists());

    // One file changed: the whole database is copied, so that this folder alone restores it.
    QThread::msleep(20); // a later modification time
    writeFile(dir.filePath(QStringLiteral("Monster.DB")), "monsters, changed");
    const BackupResult changed =
        makeBackup(BackupKind::Automatic, paradoxSource(dir.path()), kMoment.addSecs(180), &stamps);
    EXPECT_EQ(namesIn(changed.folder), (QStringList{QStringLiteral("Monster.DB"), QStringLiteral("StdItems.DB")}));
    EXPECT_EQ(readFile(changed.folder + QStringLiteral("/Monster.DB")), QByteArray("monsters, changed"));

    // A backup that failed is no complete one: the next tick tries again though nothing changed since.
    QThread::msleep(20);
    writeFile(dir.filePath(QStringLiteral("StdItems.DB")), "items, changed");
    injectFileWriteFault(FileWriteStep::Write, ENOSPC);
    const BackupResult failed =
        makeBackup(BackupKind::Automatic, paradoxSource(dir.path()), kMoment.addSecs(270), &stamps);
    clearFileWriteFault();
    EXPECT_FALSE(failed.ok());
    const BackupResult retried =
        makeBackup(BackupKind::Automatic, paradoxSource(dir.path()), kMoment.addSecs(360), &stamps);
    EXPECT_TRUE(retried.ok());
    EXPECT_EQ(namesIn(retried.folder).size(), 2);

    // A manual backup takes every file, whatever changed.
    const BackupResult manual = makeBackup(BackupKind::Manual, paradoxSource(dir.path()), kMoment, &stamps);
    EXPECT_EQ(namesIn(manual.folder).size(), 2);
}
