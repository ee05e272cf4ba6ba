// vellora-cli trigger, run as a process on a server folder with a script file: its output, exit codes
// and the file's bytes.
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vellora::test;

namespace {

// Each section pins one case. 7 has braces, GBK text and a line after its block, 8 has an
// upper-case header and the pair 81 20, which is not valid GBK since 20 is no trail byte, and 9
// ends the file without a line end. Lines end in CR LF. The tests compare against these bytes, so
// a change here shifts their expected values.
const QByteArray kScript = QByteArray("; items\r\n"
                                      "[@StdModeFunc7]\r\n"
                                      "{\r\n"
                                      "#IF\r\n"
                                      "CHECKLEVEL 10\r\n"
                                      "#ACT\r\n"
                                      "SENDMSG 6 \xC4\xE3\xBA\xC3\r\n" // 你好
                                      "}\r\n"
                                      ";kept after the block\r\n"
                                      "\r\n"
                                      "[@STDMODEFUNC8]\r\n"
                                      "#ACT\r\n"
                                      "BAD \x81\x20\r\n"
                                      "\r\n"
                                      "[@StdModeFunc9]\r\n"
                                      "LAST");

// GoogleTest builds a new fixture for each test, so every test gets its own temporary folder and
// may rewrite or delete the script without touching the others.
class TriggerCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no command is started on a
        // folder that was never made.
        ASSERT_TRUE(m_dir.isValid());
        // Folder and file names in other letter cases, as servers copied from Windows have them.
        ASSERT_TRUE(QDir().mkpath(server() + QStringLiteral("/MIR200/envir/Market_Def")));
        writeAll(script(), kScript);
    }
    QString server() const { return m_dir.path() + QStringLiteral("/server"); }
    QString script() const { return server() + QStringLiteral("/MIR200/envir/Market_Def/qfunction-0.txt"); }
    // The path is the same on every call, so one test can have only one input text at a time. It
    // lies beside the server folder, not inside it.
    QString input(const QByteArray &utf8)
    {
        const QString path = m_dir.path() + QStringLiteral("/input.txt");
        writeAll(path, utf8);
        return path;
    }
    // `number` picks the section to replace, while the header inside `utf8` carries the number it
    // is to have afterwards. The two differ when a test renumbers.
    CliRun save(int number, const QByteArray &utf8)
    {
        return cli({QStringLiteral("trigger"), QStringLiteral("save"), server(), QString::number(number),
                    QStringLiteral("--from"), input(utf8)});
    }
    QTemporaryDir m_dir;
};

TEST_F(TriggerCli, ShowPrintsTheShownLines)
{
    const CliRun run =
        cli({QStringLiteral("trigger"), QStringLiteral("show"), server(), QStringLiteral("7")});
    EXPECT_EQ(run.code, 0) << run.errText().toStdString();
    // The braces and the line after the block are left out, CR LF becomes LF, and the GBK bytes C4
    // E3 BA C3 come out as UTF-8.
    EXPECT_EQ(QString::fromUtf8(run.out),
              QStringLiteral("[@StdModeFunc7]\n#IF\nCHECKLEVEL 10\n#ACT\nSENDMSG 6 你好\n"));
    const CliRun upper =
        cli({QStringLiteral("trigger"), QStringLiteral("show"), server(), QStringLiteral("8")});
    // The comparison stops before the undecodable pair, so how it is printed is left open. The
    // header keeps the file's own upper-case spelling.
    EXPECT_TRUE(upper.out.startsWith("[@STDMODEFUNC8]\n#ACT\nBAD "));
    const CliRun last =
        cli({QStringLiteral("trigger"), QStringLiteral("show"), server(), QStringLiteral("9")});
    // The output ends in a line end although the file's last line has none.
    EXPECT_EQ(last.out, QByteArray("[@StdModeFunc9]\nLAST\n"));
}

TEST_F(TriggerCli, ShowPrintsOnlyTheHeaderWhenMissing)
{
    const CliRun missing =
        cli({QStringLiteral("trigger"), QStringLiteral("show"), server(), QStringLiteral("12")});
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(missing.out, QByteArray("[@StdModeFunc12]\n"));
    // Without the script file the answer has the same form as for a missing section: the header of
    // the number asked for, and exit code 0.
    QFile::remove(script());
    const CliRun noFile =
        cli({QStringLiteral("trigger"), QStringLiteral("show"), server(), QStringLiteral("7")});
    EXPECT_EQ(noFile.code, 0);
    EXPECT_EQ(noFile.out, QByteArray("[@StdModeFunc7]\n"));
}

#ifdef Q_OS_UNIX
// A pipe in the script file's place is said to be one, and never opened (that would wait for a writer).
TEST_F(TriggerCli, ShowSaysAPipeIsNoScriptFile)
{
    // mkfifo fails when the path already exists, so the regular file has to go first.
    ASSERT_TRUE(QFile::remove(script()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(script()).constData(), 0644), 0);
    const CliRun run = cli({QStringLiteral("trigger"), QStringLiteral("show"), server(), QStringLiteral("7")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(QStringLiteral("管道"))) << run.errText().toStdString();
    EXPECT_TRUE(run.errText().contains(QDir::toNativeSeparators(script()))) << run.errText().toStdString();
}
#endif

TEST_F(TriggerCli, SaveUnchangedWritesNothing)
{
    // The input is UTF-8 with LF and no braces, yet counts as equal to the GBK section with CR LF
    // and braces.
    const CliRun run = save(7, "[@StdModeFunc7]\n#IF\nCHECKLEVEL 10\n#ACT\nSENDMSG 6 你好\n");
    EXPECT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(run.out, QByteArray("unchanged\n"));
    EXPECT_EQ(readAll(script()), kScript);
}

TEST_F(TriggerCli, SaveRenumbersAndKeepsEveryOtherByte)
{
    const CliRun run = save(7, "[@StdModeFunc12]\n#IF\nCHECKLEVEL 11\n#ACT\nSENDMSG 6 你好\nTAKE 金币 1\n");
    EXPECT_EQ(run.code, 0) << run.errText().toStdString();
    EXPECT_EQ(run.out, QByteArray("saved: 12\n"));
    QByteArray expected = kScript;
    expected.replace("[@StdModeFunc7]\r\n", "[@StdModeFunc12]\r\n");
    expected.replace("CHECKLEVEL 10", "CHECKLEVEL 11");
    // Matching up to the closing brace puts the new line inside the block. BD F0 B1 D2 is 金币 in
    // GBK.
    expected.replace("\xC4\xE3\xBA\xC3\r\n}", "\xC4\xE3\xBA\xC3\r\nTAKE \xBD\xF0\xB1\xD2 1\r\n}");
    EXPECT_EQ(readAll(script()), expected);
}

TEST_F(TriggerCli, SaveFromStandardInput)
{
    // With no --from argument the text comes from standard input, so the test drives the process
    // itself to write to it.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value set in the shell that runs the tests would otherwise be inherited by the child.
    environment.remove(QStringLiteral("VELLORA_SETTINGS"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLORA_CLI_PATH),
                  {QStringLiteral("trigger"), QStringLiteral("save"), server(), QStringLiteral("9")});
    process.write("[@StdModeFunc9]\nLAST\nMORE\n");
    // Closing the channel gives the child its end of input. A child still reading would never
    // finish, and the wait below has no time limit.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(-1));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("saved: 9\n"));
    // The last section had no line end after it; it still has none.
    EXPECT_EQ(readAll(script()), kScript + "\r\nMORE");
}

TEST_F(TriggerCli, SaveIntoUsedNumberExitsOneAndLeavesTheFile)
{
    // The file spells section 8 as STDMODEFUNC8, so this also shows that the clash is found
    // regardless of letter case.
    const CliRun run = save(7, "[@StdModeFunc8]\n#ACT\nX\n");
    EXPECT_TRUE(run.failedCleanly(1)) << run.errText().toStdString();
    EXPECT_EQ(run.errText(),
              QStringLiteral("vellora-cli: 错误提示：该[@StdModeFunc8]段已存在或触发号有重复\n"));
    EXPECT_EQ(readAll(script()), kScript);
}

TEST_F(TriggerCli, SaveRefusesTextGbkCannotHold)
{
    // GBK has no code for the snowman, so the save must fail and name the character rather than
    // write a substitute.
    const CliRun run = save(7, "[@StdModeFunc7]\n#ACT\nSENDMSG 6 ☃\n");
    EXPECT_TRUE(run.failedCleanly(1));
    EXPECT_TRUE(run.errText().contains(QStringLiteral("“☃”")));
    EXPECT_EQ(readAll(script()), kScript);
}

TEST_F(TriggerCli, SaveAppendsAMissingSection)
{
    const CliRun run = save(20, "[@StdModeFunc20]\n#ACT\nX\n");
    EXPECT_EQ(run.out, QByteArray("saved: 20\n"));
    // The old last line had no line end, so a CR LF comes before the new header. The input's final
    // LF is not carried over, and the file again ends without one.
    EXPECT_EQ(readAll(script()), kScript + "\r\n[@StdModeFunc20]\r\n#ACT\r\nX");
}

// Exit code 2 stands for a command line that cannot be understood: no number, a number that is not
// one, an unknown action. A well-formed line naming a folder that does not exist gives 1.
TEST_F(TriggerCli, WrongCommandLines)
{
    EXPECT_EQ(cli({QStringLiteral("trigger"), QStringLiteral("show"), server()}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("trigger"), QStringLiteral("show"), server(), QStringLiteral("x")}).code,
              2);
    EXPECT_EQ(cli({QStringLiteral("trigger"), QStringLiteral("drop"), server(), QStringLiteral("7")}).code,
              2);
    EXPECT_EQ(cli({QStringLiteral("trigger"), QStringLiteral("show"), m_dir.path() + QStringLiteral("/none"),
                   QStringLiteral("7")})
                  .code,
              1);
}

} // namespace
