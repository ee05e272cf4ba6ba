// vellora-cli set on Paradox tables when things go wrong: writes that fail, a kill in the middle,
// read-only files and folders. The table must always be the old one or the new one, whole.
#include "store/ParadoxTableStore.h"
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace vellora;
using namespace vellora::test;

namespace {

// Name A14, Lvl S, HP N.
void writeMonsters(const QString &path, int rows)
{
    const FieldList fields = {
        {QStringLiteral("Name"), FieldType::String, 14, QStringLiteral("A14")},
        {QStringLiteral("Lvl"), FieldType::Int16, 0, QStringLiteral("S")},
        {QStringLiteral("HP"), FieldType::Float, 0, QStringLiteral("N")},
    };
    QList<RowValues> values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i)
        values.append({QStringLiteral("怪物%1").arg(i), i % 100, 10.0 * i});
    createParadoxTable(path, fields, values);
}

QStringList setAllHp(const QString &table, const QString &hp = QStringLiteral("4000000"))
{
    return {QStringLiteral("set"), table, QStringLiteral("Monster"), QStringLiteral("--filter"), QString(),
            QStringLiteral("HP=") + hp};
}

// Files of the folder that a Paradox reader would take for a table: anything ending in .DB.
QStringList tablesIn(const QString &folder)
{
    QStringList tables;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
            tables.append(name);
    }
    return tables;
}

#ifdef Q_OS_UNIX
quint64 inodeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}
#endif

class ParadoxSetTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QTemporaryDir m_dir;
};

} // namespace

#ifdef Q_OS_UNIX

TEST_F(ParadoxSetTest, AWriteThatFailsLeavesTheTableAsItWasAndSaysWhy)
{
    // 20 000 records make a file of about half a megabyte; the child may write no file above 64 KiB.
    const QString table = path(QStringLiteral("Monster.DB"));
    writeMonsters(table, 20000);
    const QByteArray before = readAll(table);
    ASSERT_GT(before.size(), 4 * 65536);

    const CliRun run = cliWithFileSizeLimit(setAllHp(table), 65536);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty()) << "no count for rows not written";
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.errText().contains(QStringLiteral("未改动"))) << run.err.toStdString();
    // It says why: the disk (here the size a file may have) took only part of the new file.
    EXPECT_TRUE(run.errText().contains(QStringLiteral("磁盘空间不足"))) << run.err.toStdString();
    EXPECT_FALSE(run.errText().contains(QStringLiteral("Unknown error"))) << run.err.toStdString();
    EXPECT_EQ(readAll(table), before);
    EXPECT_EQ(tablesIn(m_dir.path()), QStringList{QStringLiteral("Monster.DB")});
}

TEST_F(ParadoxSetTest, AKillAtAnyMomentLeavesTheOldTableOrTheNewOne)
{
    const QString original = path(QStringLiteral("original/Monster.DB"));
    QDir().mkpath(QFileInfo(original).absolutePath());
    writeMonsters(original, 50000);
    const QByteArray oldBytes = readAll(original);

    // The new table, as an uninterrupted run makes it.
    const QString finished = path(QStringLiteral("finished/Monster.DB"));
    writeAll(finished, oldBytes);
    const CliRun run = cli(setAllHp(finished));
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    const QByteArray newBytes = readAll(finished);
    ASSERT_NE(newBytes, oldBytes);

    // Killed after different delays, from while the table is read to while the new file is written.
    // Which phase each delay meets depends on the machine; every one must leave a whole table.
    int n = 0;
    for (int delayMs : {0, 20, 60, 120, 200, 300, 450, 650, 900, 1300}) {
        SCOPED_TRACE(delayMs);
        const QString folder = path(QStringLiteral("run%1").arg(n++));
        const QString table = folder + QStringLiteral("/Monster.DB");
        writeAll(table, oldBytes);
        QProcess process;
        process.start(QStringLiteral(VELLORA_CLI_PATH), setAllHp(table));
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(delayMs);
        process.kill(); // SIGKILL: nothing of the program runs after it
        process.waitForFinished(-1);
        const QByteArray now = readAll(table);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "a table of " << now.size() << " bytes, neither";
        EXPECT_EQ(tablesIn(folder), QStringList{QStringLiteral("Monster.DB")})
            << "no half-written file that a reader would take for a table";
    }
}

TEST_F(ParadoxSetTest, AReadOnlyTableOrFolderIsRefusedAndLeftInPlace)
{
    const struct
    {
        const char *what;
        bool lockFile;
        bool lockFolder;
        const char *reason;
    } cases[] = {
        {"a file without write permission", true, false, "写入权限"},
        {"a folder without write permission", false, true, "文件夹"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = path(QStringLiteral("case%1").arg(n++));
        const QString table = folder + QStringLiteral("/Monster.DB");
        QDir().mkpath(folder);
        writeMonsters(table, 300);
        const QByteArray before = readAll(table);
        if (c.lockFile)
            ASSERT_EQ(::chmod(QFile::encodeName(table).constData(), 0444), 0);
        if (c.lockFolder)
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        const quint64 inode = inodeOf(table);

        const CliRun run = cli(setAllHp(table));
        EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
        EXPECT_TRUE(run.errText().contains(QString::fromUtf8(c.reason))) << run.errText().toStdString();
        EXPECT_EQ(readAll(table), before);
        EXPECT_EQ(inodeOf(table), inode) << "the very file stays, not a copy of it";
        EXPECT_EQ(QFileInfo(table).permissions() & QFileDevice::WriteOwner,
                  c.lockFile ? QFileDevice::Permissions() : QFileDevice::Permissions(QFileDevice::WriteOwner));
        ::chmod(QFile::encodeName(folder).constData(), 0755); // so that the test's folder can go
    }
}

#endif

TEST_F(ParadoxSetTest, ASetWritesEveryRowInOnePassAndKeepsThePermissions)
{
    const QString table = path(QStringLiteral("Monster.DB"));
    writeMonsters(table, 5000);
    ASSERT_TRUE(QFile::setPermissions(table, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup));
    const QFileDevice::Permissions permissions = QFileInfo(table).permissions();

    const CliRun run = cli({QStringLiteral("set"), table, QStringLiteral("Monster"), QStringLiteral("--filter"),
                            QStringLiteral("Lvl = 7"), QStringLiteral("HP=2500000"), QStringLiteral("Name=改")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(run.out, "50\n");
    EXPECT_EQ(QFileInfo(table).permissions(), permissions);
    EXPECT_EQ(tablesIn(m_dir.path()), QStringList{QStringLiteral("Monster.DB")});

    ParadoxTableStore store(table);
    int changed = 0;
    store.loadAll([&](qint64 key, RowValues &&values) {
        const bool hit = key % 100 == 7;
        changed += hit;
        EXPECT_EQ(values[0], hit ? QVariant(QStringLiteral("改")) : QVariant(QStringLiteral("怪物%1").arg(key)));
        EXPECT_EQ(values[2], hit ? QVariant(2500000.0) : QVariant(10.0 * key));
    });
    EXPECT_EQ(changed, 50);
}
