// Two vellora-cli processes writing one server folder at once, in both storage modes: every writing
// route waits for the folder's write lock, starts from what is on disk under it, and loses nothing; a
// lock held by another program is waited for, then refused; a holder killed lets the next writer in.
#include "support/CliProcess.h"
#include "text/WriteLock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::test;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

enum class Mode
{
    Sqlite,
    Paradox
};

// One process of `script` (sh), which runs vellora-cli as "$CLI" with the server folder as "$DIR"; each
// failed run prints a line beginning "FAIL".
class Lane
{
public:
    Lane(const QString &dir, const QString &script)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VELLORA_SETTINGS"));
        environment.insert(QStringLiteral("CLI"), QStringLiteral(VELLORA_CLI_PATH));
        environment.insert(QStringLiteral("DIR"), dir);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    }
    QByteArray finish()
    {
        EXPECT_TRUE(m_process.waitForFinished(300000));
        return m_process.readAllStandardOutput() + m_process.readAllStandardError();
    }

private:
    QProcess m_process;
};

class TwoWritersCli : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(cli({u("make-demo"), server()}).code, 0);
        // Without the SQLite file the folder's database is its Paradox tables.
        if (GetParam() == Mode::Paradox)
            ASSERT_TRUE(QFile::remove(dbFolder() + u("/GeeM2.db")));
    }
    QString server() const { return m_dir.path() + u("/server"); }
    QString dbFolder() const { return server() + u("/Mud2/DB"); }
    QStringList dumpLines(const QString &table) const
    {
        const CliRun run = cli({u("dump"), server(), table});
        EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        return QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    }
    // The value of `field` in the row whose first column is `key`, as dump prints it.
    QString valueOf(const QString &table, const QString &key, const QString &field) const
    {
        const QStringList lines = dumpLines(table);
        const int column = int(lines.value(0).split(u'\t').indexOf(field));
        for (const QString &line : lines.mid(1)) {
            const QStringList cells = line.split(u'\t');
            if (cells.value(0) == key)
                return cells.value(column);
        }
        return u("<no row>");
    }
    QTemporaryDir m_dir;
};

// A lane that sets Price of items FROM..TO, each row in a process of its own.
QString setLoop(int from, int to)
{
    return QStringLiteral("i=%1; while [ $i -le %2 ]; do "
                          "\"$CLI\" set \"$DIR\" items --filter \"Idx=$i\" Price=$((7000 + i)) >/dev/null 2>&1 "
                          "|| echo FAIL set $i; i=$((i + 1)); done")
        .arg(from)
        .arg(to);
}

} // namespace

TEST_P(TwoWritersCli, SetsOfDifferentRowsFromTwoProcessesAllLandAndAllAreInTheHistory)
{
    Lane first(server(), setLoop(0, 9));
    Lane second(server(), setLoop(10, 19));
    EXPECT_EQ(first.finish(), QByteArray());
    EXPECT_EQ(second.finish(), QByteArray());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(valueOf(u("items"), QString::number(i), u("Price")), QString::number(7000 + i)) << "Idx " << i;

    // Twenty entries, each its own, and two processes undoing at once take back each exactly once.
    const CliRun history = cli({u("history"), server()});
    ASSERT_EQ(history.code, 0) << history.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(history.out).count(u("设置 1 行")), 20) << history.out.toStdString();
    const QString undoTwice = u("for i in 1 2 3 4 5; do \"$CLI\" undo \"$DIR\" >/dev/null 2>&1 || echo FAIL undo; done");
    Lane undoA(server(), undoTwice);
    Lane undoB(server(), undoTwice);
    EXPECT_EQ(undoA.finish(), QByteArray());
    EXPECT_EQ(undoB.finish(), QByteArray());
    int back = 0;
    for (int i = 0; i < 20; ++i)
        back += valueOf(u("items"), QString::number(i), u("Price")) != QString::number(7000 + i) ? 1 : 0;
    EXPECT_EQ(back, 10);
    const CliRun after = cli({u("history"), server()});
    EXPECT_EQ(QString::fromUtf8(after.out).count(u("undone")), 10) << after.out.toStdString();
}

TEST_P(TwoWritersCli, PastesFromTwoProcessesAllLandAndNoTwoItemsShareANumber)
{
    const CliRun row = cli({u("copy-rows"), server(), u("items"), u("--filter"), u("Idx=1")});
    ASSERT_EQ(row.code, 0) << row.errText().toStdString();
    writeAll(m_dir.path() + u("/row.txt"), row.out);
    const int before = int(dumpLines(u("items")).size());
    const QString lane = QStringLiteral("for i in 1 2 3 4 5; do \"$CLI\" paste-rows \"$DIR\" items --at end --from \"%1\" "
                                        "--no-backup >/dev/null 2>&1 || echo FAIL paste; done")
                             .arg(m_dir.path() + u("/row.txt"));
    Lane first(server(), lane);
    Lane second(server(), lane);
    EXPECT_EQ(first.finish(), QByteArray());
    EXPECT_EQ(second.finish(), QByteArray());
    const QStringList lines = dumpLines(u("items"));
    EXPECT_EQ(int(lines.size()), before + 10);
    const int idx = int(lines.value(0).split(u'\t').indexOf(u("Idx")));
    QSet<QString> numbers;
    for (const QString &line : lines.mid(1))
        numbers.insert(line.split(u'\t').value(idx));
    EXPECT_EQ(int(numbers.size()), int(lines.size()) - 1) << "each item its own number";
}

TEST_P(TwoWritersCli, SavesOfTheScriptAndOfDropFilesFromTwoProcessesAllLand)
{
    // Each lane saves its own sections of the one script file and its own drop files.
    const auto lane = [](int from, int to) {
        return QStringLiteral(
                   "i=%1; while [ $i -le %2 ]; do "
                   "printf '[@StdModeFunc%s]\\n#ACT\\nSENDMSG 6 lane%s\\n' $i $i | \"$CLI\" trigger save \"$DIR\" $i "
                   ">/dev/null 2>&1 || echo FAIL trigger $i; "
                   "printf '1/1 lane%s\\n' $i | \"$CLI\" drops save \"$DIR\" \"m$i\" --create >/dev/null 2>&1 "
                   "|| echo FAIL drops $i; i=$((i + 1)); done")
            .arg(from)
            .arg(to);
    };
    Lane first(server(), lane(10, 19));
    Lane second(server(), lane(20, 29));
    EXPECT_EQ(first.finish(), QByteArray());
    EXPECT_EQ(second.finish(), QByteArray());
    for (int i = 10; i < 30; ++i) {
        const CliRun section = cli({u("trigger"), u("show"), server(), QString::number(i)});
        EXPECT_TRUE(QString::fromUtf8(section.out).contains(QStringLiteral("SENDMSG 6 lane%1").arg(i)))
            << i << section.out.toStdString();
        const CliRun drop = cli({u("drops"), u("show"), server(), QStringLiteral("m%1").arg(i)});
        EXPECT_EQ(QString::fromUtf8(drop.out), QStringLiteral("1/1 lane%1\n").arg(i)) << drop.errText().toStdString();
    }
    const CliRun history = cli({u("history"), server(), u("--table"), u("files")});
    EXPECT_EQ(QString::fromUtf8(history.out).count(u'\n'), 1 + 40) << history.out.toStdString(); // the database, then the saves
}

#ifdef Q_OS_UNIX
TEST_P(TwoWritersCli, AWriterWaitsForAnotherProgramsLockThenRefusesAndAKilledHolderLetsItIn)
{
    const QString table = GetParam() == Mode::Paradox ? dbFolder() + u("/StdItems.DB") : dbFolder() + u("/GeeM2.db");
    const QByteArray before = readAll(table);
    QProcess holder;
    // One process holds the lock: the shell locks its own descriptor with flock(1) and becomes the sleep.
    holder.start(u("sh"), {u("-c"), u("exec 9>>\"$0\"; flock 9; echo held; exec sleep 60"),
                           QDir(dbFolder()).filePath(WriteLock::lockFileName())});
    ASSERT_TRUE(holder.waitForStarted() && holder.waitForReadyRead(5000));

    qputenv("VELLORA_LOCK_WAIT_MS", "300");
    const CliRun refused = cli({u("set"), server(), u("items"), u("--filter"), u("Idx=1"), u("Price=1")});
    EXPECT_TRUE(refused.failedCleanly(1)) << refused.errText().toStdString();
    EXPECT_TRUE(refused.errText().contains(u("正被其他程序修改，请稍后再试"))) << refused.errText().toStdString();
    EXPECT_EQ(readAll(table), before);

    holder.kill(); // SIGKILL: the system lets go of its lock
    holder.waitForFinished();
    QElapsedTimer took;
    took.start();
    const CliRun written = cli({u("set"), server(), u("items"), u("--filter"), u("Idx=1"), u("Price=1")});
    qunsetenv("VELLORA_LOCK_WAIT_MS");
    EXPECT_EQ(written.code, 0) << written.errText().toStdString();
    EXPECT_EQ(valueOf(u("items"), u("1"), u("Price")), u("1"));
}

TEST_P(TwoWritersCli, ARenumberingWhoseBackupFailsOnAFullDiskWritesNothing)
{
    const QMap<QString, QByteArray> before = [&] {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(dbFolder()).entryList(QDir::Files))
            files.insert(name, readAll(dbFolder() + u'/' + name));
        return files;
    }();
    // No file may grow past 4 KiB: the copy of the database fails part way.
    const CliRun run = cliWithFileSizeLimit({u("renumber"), server()}, 4096);
    EXPECT_EQ(run.code, 1) << run.out.toStdString();
    EXPECT_TRUE(run.errText().contains(u("备份没有完成"))) << run.errText().toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(readAll(dbFolder() + u'/' + it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dbFolder() + u("/Back/Journal"))) << "no change was begun";
}
#endif

INSTANTIATE_TEST_SUITE_P(Modes, TwoWritersCli, ::testing::Values(Mode::Sqlite, Mode::Paradox),
                         [](const ::testing::TestParamInfo<Mode> &info) {
                             return info.param == Mode::Sqlite ? "Sqlite" : "Paradox";
                         });
