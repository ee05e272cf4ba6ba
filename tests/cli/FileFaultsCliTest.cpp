// vellora-cli's file writers under faults, run as processes on a demo server: a write that fails, a
// target that is no regular file, a settings value that would break the settings file, and a batch
// with one bad name. Each failure is exit 1 with the old file as it was.
#include "settings/RegFile.h"
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vellora;
using namespace vellora::test;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class FileFaultsCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(cli({u("make-demo"), server()}).code, 0);
    }
    QString server() const { return m_dir.path() + u("/server"); }
    QString path(const char *name) const { return m_dir.path() + u'/' + u(name); }
    QString drop(const char *name) const { return server() + u("/Mir200/Envir/MonItems/") + u(name); }
    QString script() const { return server() + u("/Mir200/Envir/Market_Def/QFunction-0.txt"); }
    QString db() const { return server() + u("/Mud2/DB/GeeM2.db"); }
    // The data commands only read settings; the settings commands get a file of the test's own.
    CliRun run(const QStringList &args, rlim_t limit = 0) const
    {
        return limit ? cliWithFileSizeLimit(args, limit) : cli(args);
    }
    CliRun withSettings(QStringList args) const
    {
        args << u("--settings") << path("settings.reg");
        return cli(args);
    }
    QTemporaryDir m_dir;
};

} // namespace

#ifdef Q_OS_UNIX
// A write that fails part way (here: no file may grow past 8 bytes) never empties a small file: each
// writer exits 1 naming its file, and the file keeps its bytes.
TEST_F(FileFaultsCli, FailedWritesLeaveEveryFileAsItWas)
{
    writeAll(drop("鸡.txt"), QByteArray("\xBD\xF0\xB1\xD2 1\r\n"));
    writeAll(path("text.txt"), "金币 2\r\n木剑 3\r\n某物 4\r\n");
    writeAll(path("section.txt"), "[@StdModeFunc2]\nSENDMSG 6 a long new line\n");
    writeAll(path("out.txt"), "old");
    writeAll(path("out.xlsx"), "old");
    const QByteArray oldScript = readAll(script());
    struct Case
    {
        const char *name;
        QStringList args;
        QString target;
    };
    const QList<Case> cases = {
        {"drops save", {u("drops"), u("save"), server(), u("鸡"), u("--from"), path("text.txt")}, drop("鸡.txt")},
        {"trigger save", {u("trigger"), u("save"), server(), u("2"), u("--from"), path("section.txt")}, script()},
        {"export txt", {u("export"), db(), u("items"), u("--out"), path("out.txt")}, path("out.txt")},
        {"export xlsx", {u("export"), db(), u("items"), u("--format"), u("xlsx"), u("--out"), path("out.xlsx")},
         path("out.xlsx")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = readAll(c.target);
        const CliRun failed = run(c.args, 8);
        EXPECT_EQ(failed.code, 1) << failed.errText().toStdString();
        // The message names the file itself, never a temporary file beside it, and is the tool's own: no
        // library prints its lines beside it. An export says why (a save stops earlier, at the entry of
        // the change history, and says so).
        EXPECT_TRUE(failed.errText().contains(QDir::toNativeSeparators(c.target))) << failed.errText().toStdString();
        EXPECT_FALSE(failed.errText().contains(u(".tmp"))) << failed.errText().toStdString();
        EXPECT_FALSE(failed.errText().contains(u("[ERROR]"))) << failed.errText().toStdString();
        if (c.args.first() == u("export"))
            EXPECT_TRUE(failed.errText().contains(u("磁盘空间不足"))) << failed.errText().toStdString();
        EXPECT_EQ(readAll(c.target), before);
    }
    EXPECT_EQ(readAll(script()), oldScript);
}

// Only a regular file (or none) is a target: a pipe, and a link whatever the format, are refused.
TEST_F(FileFaultsCli, ExportAndDropSaveRefuseTargetsThatAreNoRegularFile)
{
    const QString fifo = path("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    writeAll(path("real.txt"), "kept");
    for (const char *format : {"txt", "csv", "xlsx"}) {
        SCOPED_TRACE(format);
        const QString link = path("link.") + u(format);
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(path("real.txt"), link));
        for (const QString &target : {fifo, link}) {
            const CliRun refused = run({u("export"), db(), u("items"), u("--format"), u(format), u("--out"), target});
            EXPECT_TRUE(refused.failedCleanly(1)) << refused.errText().toStdString();
            EXPECT_TRUE(refused.errText().contains(QFileInfo(target).fileName())) << refused.errText().toStdString();
        }
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(readAll(path("real.txt")), QByteArray("kept"));

    // A pipe named like a drop file.
    const QString dropFifo = drop("鹿.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dropFifo).constData(), 0644), 0);
    writeAll(path("text.txt"), "金币 1\r\n");
    const CliRun saved = run({u("drops"), u("save"), server(), u("鹿"), u("--from"), path("text.txt")});
    EXPECT_EQ(saved.code, 1);
    EXPECT_TRUE(saved.errText().contains(u("鹿.txt"))) << saved.errText().toStdString();
    ASSERT_EQ(::lstat(QFile::encodeName(dropFifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link to a folder is refused as well, with a trailing separator or without: nothing is written into
// the folder it leads to.
TEST_F(FileFaultsCli, ExportRefusesALinkToAFolder)
{
    ASSERT_TRUE(QDir().mkpath(path("real")));
    ASSERT_TRUE(QFile::link(path("real"), path("linked")));
    for (const QString &out : {path("linked"), path("linked") + u'/'}) {
        SCOPED_TRACE(out.toStdString());
        const CliRun refused = run({u("export"), db(), u("items"), u("--out"), out});
        EXPECT_TRUE(refused.failedCleanly(1)) << refused.errText().toStdString();
        EXPECT_TRUE(refused.errText().contains(u("链接"))) << refused.errText().toStdString();
        EXPECT_TRUE(refused.errText().contains(path("linked"))) << refused.errText().toStdString();
    }
    EXPECT_TRUE(QDir(path("real")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFileInfo(path("linked")).isSymLink());
}

// One name whose file is a link fails alone: the names after it are written, the counts printed.
TEST_F(FileFaultsCli, SameDropsGoesOnPastABadName)
{
    writeAll(path("outside.txt"), "outside\r\n");
    ASSERT_TRUE(QFile::link(path("outside.txt"), drop("B.txt")));
    writeAll(path("names.txt"), "A\r\nB\r\nC\r\n");
    writeAll(path("text.txt"), "金币 1\r\n");
    const CliRun same = run({u("drops"), u("same"), server(), u("--names"), path("names.txt"), u("--text"),
                             path("text.txt"), u("--append")});
    EXPECT_EQ(same.code, 0) << same.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(same.out), u("written: 2\nfailed: 1\nfailed: B\n"));
    EXPECT_TRUE(QFileInfo::exists(drop("C.txt")));
    EXPECT_EQ(readAll(path("outside.txt")), QByteArray("outside\r\n"));
}
#endif

// A value with a line break is refused; the settings file keeps parsing and keeps its values.
TEST_F(FileFaultsCli, SettingsRefuseControlCharactersAndReportFailedWrites)
{
    ASSERT_EQ(withSettings({u("settings"), u("set"), u("SQL数据库名称=good.db")}).code, 0);
    const QByteArray before = readAll(path("settings.reg"));
    const CliRun refused = withSettings({u("settings"), u("set"), u("SQL数据库名称=a\nb.db")});
    EXPECT_TRUE(refused.failedCleanly(1)) << refused.errText().toStdString();
    EXPECT_TRUE(refused.errText().contains(u("控制字符")));
    EXPECT_EQ(readAll(path("settings.reg")), before);
    EXPECT_NO_THROW(RegFile::parse(readAll(path("settings.reg"))));

    // A settings file whose folder cannot be made: the write is an error, not a printed success.
    writeAll(path("blocked"), "x");
    const CliRun failed = cli({u("settings"), u("set"), u("SQL数据库名称=x.db"), u("--settings"),
                               path("blocked") + u("/settings.reg")});
    EXPECT_EQ(failed.code, 1) << failed.errText().toStdString();
    EXPECT_TRUE(failed.out.isEmpty()) << failed.out.toStdString();
}
