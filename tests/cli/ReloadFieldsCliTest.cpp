// Tests of vellora-cli reload and fields as processes, on the demo server folder.
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vellora::test;

namespace {

// Each test works on a demo server of its own, made by the tool itself in a temporary folder.
class ReloadFieldsCliTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString server = dir.filePath(QStringLiteral("MirServer"));

    // An ASSERT that fails in SetUp keeps the test body from running, so a broken make-demo is
    // reported here and not as a row of later failures.
    void SetUp() override { ASSERT_EQ(cli({QStringLiteral("make-demo"), server}).code, 0); }

    QStringList lines(const CliRun &run) const
    {
        return QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(ReloadFieldsCliTest, DryRunPrintsTheCommandAndTheTitlesOfBothEditions)
{
    // The expected path is built from the version folder, made absolute and cleaned, with the
    // separators of the platform.
    const QString program = QDir::toNativeSeparators(
        QDir::cleanPath(QFileInfo(server).absoluteFilePath() + QStringLiteral("/Mir200/M2Server.exe")));
    // The number expected on the "command:" line for each table word.
    const std::pair<QString, int> tables[] = {
        {QStringLiteral("items"), 4}, {QStringLiteral("monsters"), 6}, {QStringLiteral("skills"), 5}};
    for (const auto &[table, command] : tables) {
        // The database sub-path in the folder stands for its version folder.
        for (const QString &folder : {server, server + QStringLiteral("/Mud2/DB/")}) {
            // For the second folder the tool has to go back up from /Mud2/DB/, slash at the end
            // included; the expected program path is the same for both.
            const CliRun run = cli({QStringLiteral("reload"), folder, table, QStringLiteral("--dry-run")});
            ASSERT_EQ(run.code, 0) << run.errText().toStdString();
            EXPECT_TRUE(run.err.isEmpty());
            EXPECT_EQ(QString::fromUtf8(run.out),
                      QStringLiteral("command: %1\n"
                                     "program: %2\n"
                                     "console: GeeM2引擎控制台-薇洛拉演示服 [D:\\MirServer\\]\n"
                                     "window: 薇洛拉演示服 [无限版]\n"
                                     "console: GameOfMir引擎控制台 薇洛拉演示服 [D:\\MirServer\\]\n"
                                     "window: 薇洛拉演示服 [商业版]\n")
                          .arg(command)
                          .arg(program));
        }
    }
}

TEST_F(ReloadFieldsCliTest, ReloadNeedsWindowsAndRefusesBadArguments)
{
#ifndef Q_OS_WIN
    // The arguments are valid here, so the platform is the one reason to refuse.
    const CliRun run = cli({QStringLiteral("reload"), server, QStringLiteral("items")});
    EXPECT_TRUE(run.failedCleanly(1)) << run.errText().toStdString();
    EXPECT_EQ(
        run.errText(),
        QStringLiteral(
            "vellora-cli: reload needs Windows: only there can the command reach the server's window\n"));
#endif
    // These two end with 2 on other systems as well, not with the 1 of the Windows refusal, so the
    // arguments have to be checked before the platform.
    EXPECT_TRUE(cli({QStringLiteral("reload"), server, QStringLiteral("weapons")}).failedCleanly(2));
    EXPECT_TRUE(cli({QStringLiteral("reload"), server}).failedCleanly(2));
    // With --dry-run the Windows refusal does not apply, and the missing folder is what makes the
    // run fail.
    const CliRun missing = cli({QStringLiteral("reload"), dir.filePath(QStringLiteral("nowhere")),
                                QStringLiteral("items"), QStringLiteral("--dry-run")});
    EXPECT_TRUE(missing.failedCleanly(1)) << missing.errText().toStdString();
}

TEST_F(ReloadFieldsCliTest, FieldsListsNameTypeWordAndLength)
{
    const CliRun sqlite = cli(
        {QStringLiteral("fields"), server + QStringLiteral("/Mud2/DB/GeeM2.db"), QStringLiteral("items")});
    ASSERT_EQ(sqlite.code, 0) << sqlite.errText().toStdString();
    const QStringList rows = lines(sqlite);
    ASSERT_GE(rows.size(), 12);
    // rowid is listed as a field of its own, ahead of the declared columns. Each line is name,
    // type word and length; the integers have length 0.
    EXPECT_EQ(rows.mid(0, 3),
              (QStringList{QStringLiteral("rowid\t长整型\t0"), QStringLiteral("Idx\t长整型\t0"),
                           QStringLiteral("Name\t文本型\t30")}));
    // Ac gets the 64-bit type and AC2 the ordinary integer, so a match on the beginning of the
    // name would be wrong.
    EXPECT_TRUE(rows.contains(QStringLiteral("Ac\tftLargeint\t0"))) << sqlite.out.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("AC2\t长整型\t0"))) << sqlite.out.toStdString();

    // The version directory opens the database its Config.ini names, the same SQLite file.
    const CliRun viaFolder = cli({QStringLiteral("fields"), server, QStringLiteral("items")});
    ASSERT_EQ(viaFolder.code, 0) << viaFolder.errText().toStdString();
    EXPECT_EQ(viaFolder.out, sqlite.out);

    // The same command on a Paradox file, which is named directly instead of through the folder.
    const CliRun paradox = cli({QStringLiteral("fields"), server + QStringLiteral("/Mud2/DB/Monster.DB"),
                                QStringLiteral("monsters")});
    ASSERT_EQ(paradox.code, 0) << paradox.errText().toStdString();
    const QStringList monsterRows = lines(paradox);
    ASSERT_FALSE(monsterRows.isEmpty());
    EXPECT_EQ(monsterRows.first(), QStringLiteral("Name\t文本型\t30"));
    // Two tabs make three parts; a type without a length must still print its 0.
    for (const QString &row : monsterRows)
        EXPECT_EQ(row.count(u'\t'), 2) << row.toStdString();

    // A missing table word is a usage error (2). An unknown one gives 1 here, while reload answers
    // 2 to it.
    EXPECT_TRUE(cli({QStringLiteral("fields"), server}).failedCleanly(2));
    EXPECT_TRUE(cli({QStringLiteral("fields"), server, QStringLiteral("nothing")}).failedCleanly(1));
}

} // namespace
