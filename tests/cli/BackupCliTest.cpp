// Tests of vellora-cli backup as a process, on the demo server folder.
#include "support/CliProcess.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vellora::test;

// Runs the backup command on a freshly made demo folder and checks both its printed lines and the
// copied file. On Unix a second test repeats the run under a file size limit and checks how the
// failure is reported. Each test has its own temporary folder and must call make-demo before
// backup, which takes that folder as its source.
TEST(BackupCliTest, CopiesTheDatabaseIntoANewFolderAndSaysWhat)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("MirServer"));
    ASSERT_EQ(cli({QStringLiteral("make-demo"), server}).code, 0);

    const CliRun run = cli({QStringLiteral("backup"), server, QStringLiteral("--kind"), QStringLiteral("sort")});
    ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    // Group 1 captures the whole folder path, which is used below to open the copy. With --kind
    // sort the folder name starts with 排序_, as in 排序_2024年01月02日03时04分05秒.
    const QRegularExpression folderLine(
        QStringLiteral("^backup: (.*/Mud2/DB/Back/排序_\\d{4}年\\d{2}月\\d{2}日\\d{2}时\\d{2}分\\d{2}秒)$"));
    const QRegularExpressionMatch match = folderLine.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("copied: GeeM2.db"));
    // The length 16 is given because the 15 letters are followed by a NUL that belongs to the
    // SQLite header and would otherwise end the string.
    EXPECT_EQ(readAll(match.captured(1) + QStringLiteral("/GeeM2.db")).left(16), QByteArray("SQLite format 3\0", 16));

    const CliRun wrong = cli({QStringLiteral("backup"), server, QStringLiteral("--kind"), QStringLiteral("weekly")});
    EXPECT_TRUE(wrong.failedCleanly(2)) << wrong.errText().toStdString();
}

#ifdef Q_OS_UNIX
// A copy that cannot be written (here no file may grow past 4 KiB, as on a full disk) says why, naming
// its file, and the backup exits 1.
TEST(BackupCliTest, ACopyThatCannotBeWrittenSaysWhy)
{
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("MirServer"));
    ASSERT_EQ(cli({QStringLiteral("make-demo"), server}).code, 0);

    // Only the backup runs under the limit, so the demo folder is complete before it starts.
    const CliRun run = cliWithFileSizeLimit({QStringLiteral("backup"), server}, 4096);
    EXPECT_EQ(run.code, 1) << run.errText().toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("failed: GeeM2.db: 无法写入文件 "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("GeeM2.db：磁盘空间不足"))) << lines[1].toStdString();
    // The message has to name the target file, not a temporary name used while writing.
    EXPECT_FALSE(lines[1].contains(QStringLiteral(".tmp"))) << lines[1].toStdString();
}
#endif
