// Tests of vellora-cli as a process where its surroundings fail it: output that cannot be written,
// arguments that are no UTF-8, settings paths that are no file.
#include "support/CliProcess.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace vellora::test;

namespace {

// Runs the tool with a shell in between, for what QProcess cannot do itself: `script` sees the tool's
// path as $0 and `args` as "$@".
CliRun shellRun(const QString &script, const QStringList &args, const QString &outputFile = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VELLORA_SETTINGS"));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), script, QStringLiteral(VELLORA_CLI_PATH)} + args);
    CliRun run;
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "vellora-cli did not finish: " << process.errorString().toStdString();
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

class CliOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_demo = m_dir.filePath(QStringLiteral("MirServer"));
        ASSERT_EQ(cli({QStringLiteral("make-demo"), m_demo}).code, 0);
        m_database = m_dir.filePath(QStringLiteral("GeeM2.db"));
        RawDatabase db(m_database);
        db.exec(QStringLiteral("CREATE TABLE StdItems (Idx INTEGER, Name TEXT(30), Price INTEGER)"));
        db.exec(QStringLiteral("INSERT INTO StdItems VALUES (1, '松木剑', 100), (2, '回春散', 50)"));
    }

    QTemporaryDir m_dir;
    QString m_demo;
    QString m_database;
};

// Every command that prints fails, with one line on standard error, when its output goes nowhere:
// a script must not take a cut-short dump for the whole table.
TEST_F(CliOutputTest, OutputThatCannotBeWrittenFails)
{
    const QString paradoxMonsters = m_demo + QStringLiteral("/Mud2/DB/Monster.DB");
    const QStringList commands[] = {
        {QStringLiteral("dump"), m_database, QStringLiteral("StdItems")},
        {QStringLiteral("dump"), paradoxMonsters, QStringLiteral("monsters"), QStringLiteral("--format=csv")},
        {QStringLiteral("dump"), m_demo, QStringLiteral("items")},
        {QStringLiteral("calc"), QStringLiteral("400000*1")},
        {QStringLiteral("calc"), QStringLiteral("1+*2")}, // its messages go to standard output
        {QStringLiteral("info"), m_demo},
        {QStringLiteral("describe"), m_demo, QStringLiteral("1")},
        {QStringLiteral("--help")},
        {QStringLiteral("--version")},
        {QStringLiteral("make-demo"), m_dir.filePath(QStringLiteral("second"))},
    };
    for (const QStringList &args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // Each prints something when it can, so the failure below is about the output alone.
        const CliRun written = shellRun(QStringLiteral("exec \"$0\" \"$@\""), args);
        EXPECT_FALSE(written.out.isEmpty());
        QDir(m_dir.filePath(QStringLiteral("second"))).removeRecursively();

        for (const QString &redirect :
             {QStringLiteral("exec \"$0\" \"$@\" > /dev/full"), QStringLiteral("exec \"$0\" \"$@\" >&-")}) {
            SCOPED_TRACE(redirect.toStdString());
            const CliRun failed = shellRun(redirect, args);
            EXPECT_TRUE(failed.failedCleanly(1)) << failed.code << " " << failed.errText().toStdString();
            EXPECT_TRUE(failed.errText().startsWith(QStringLiteral("vellora-cli: cannot write the output")))
                << failed.errText().toStdString();
            QDir(m_dir.filePath(QStringLiteral("second"))).removeRecursively();
        }
    }
}

TEST_F(CliOutputTest, DumpToAFullDeviceFails)
{
    // The way the review ran it: QProcess sending standard output straight to the device.
    CliRun run =
        shellRun(QStringLiteral("exec \"$0\" \"$@\""),
                 {QStringLiteral("dump"), m_database, QStringLiteral("items")}, QStringLiteral("/dev/full"));
    EXPECT_TRUE(run.failedCleanly(1)) << run.code << " " << run.errText().toStdString();
}

// Qt turns a byte that is no UTF-8 into U+FFFD without a word; stored, that character would replace
// the operator's text. The argument is refused before anything opens the database.
TEST_F(CliOutputTest, AnArgumentThatIsNoUtf8IsRefused)
{
    const QByteArray before = readAll(m_database);
    const QStringList set = {QStringLiteral("set"), m_database, QStringLiteral("items"),
                             QStringLiteral("--filter"), QStringLiteral("Idx = 1")};
    // printf formats: the bytes of the last argument.
    const char *const bad[] = {
        "Name=\\377\\376",           // bytes that never occur in UTF-8
        "Name=\\313\\311\\304\\276", // GBK text ("松木"), as a GBK console would pass it
        "Name=\\355\\240\\200",      // a UTF-16 surrogate
        "Name=\\300\\201",           // an overlong form
        "Name=ab\\346\\235",         // a sequence cut short at the end
        "Name=\\364\\220\\200\\200", // past U+10FFFF
    };
    const QString script = QStringLiteral("f=$1; shift; exec \"$0\" \"$@\" \"$(printf \"$f\")\"");
    for (const char *format : bad) {
        SCOPED_TRACE(format);
        const CliRun run = shellRun(script, QStringList{QString::fromLatin1(format)} + set);
        EXPECT_TRUE(run.failedCleanly(2)) << run.code << " " << run.errText().toStdString();
        EXPECT_TRUE(run.errText().contains(QStringLiteral("argument 6"))) << run.errText().toStdString();
        EXPECT_EQ(readAll(m_database), before);
    }

    // The same way in, valid UTF-8 arrives whole: the refusal above is about the bytes.
    const CliRun good =
        shellRun(script, QStringList{QStringLiteral("Name=\\346\\241\\203\\346\\234\\250")} + set);
    EXPECT_EQ(good.code, 0) << good.errText().toStdString();
    RawDatabase db(m_database);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Name FROM StdItems WHERE Idx = 1")),
              QStringList{QStringLiteral("桃木")});
}

// A pipe or a device named as the settings file would block the read: refused at once.
TEST_F(CliOutputTest, SettingsThatAreNoFileAreRefused)
{
    const QString fifo = m_dir.filePath(QStringLiteral("settings.reg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &settings : {fifo, QStringLiteral("/dev/null"), m_dir.path()}) {
        SCOPED_TRACE(settings.toStdString());
        const CliRun byOption =
            shellRun(QStringLiteral("exec \"$0\" \"$@\""),
                     {QStringLiteral("info"), m_demo, QStringLiteral("--settings"), settings});
        EXPECT_TRUE(byOption.failedCleanly(1)) << byOption.errText().toStdString();
        EXPECT_TRUE(byOption.errText().contains(QStringLiteral("不是普通文件")));
        const CliRun byVariable =
            shellRun(QStringLiteral("VELLORA_SETTINGS=\"$1\"; shift; export VELLORA_SETTINGS; "
                                    "exec \"$0\" \"$@\""),
                     {settings, QStringLiteral("dump"), m_database, QStringLiteral("items")});
        EXPECT_TRUE(byVariable.failedCleanly(1)) << byVariable.errText().toStdString();
        EXPECT_TRUE(byVariable.errText().contains(QStringLiteral("不是普通文件")));
    }
}

} // namespace
