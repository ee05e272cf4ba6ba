// vellora-cli drops, run as a process on a demo server folder: its output, exit codes and the files it
// leaves.
#include "support/FolderSnapshot.h"
#include "support/CliProcess.h"
#include "support/RawDatabase.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vellora;
using namespace vellora::test;

namespace {

// Source literals are UTF-8 while the drop files checked here hold encoded bytes, so expected
// contents pass through the encoder before a byte comparison.
QByteArray gbk(const char *utf8)
{
    return encodeAnsi(QString::fromUtf8(utf8));
}

// Gives each test its own demo server in a temporary folder, so a test may add monsters, overwrite
// drop files or leave links behind without touching the next. Input files go into the same folder
// beside the server, which puts them inside the folder snapshots too.
class DropsCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(cli({QStringLiteral("make-demo"), server()}).code, 0);
    }
    QString server() const { return m_dir.path() + QStringLiteral("/server"); }
    QString drops() const { return server() + QStringLiteral("/Mir200/Envir/MonItems"); }
    QString drop(const QString &name) const { return drops() + u'/' + name; }
    QString file(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_dir.path() + u'/' + name;
        writeAll(path, bytes);
        return path;
    }
    // Only Name is set in the new rows. A quote is doubled for the SQL text, so a'b is written as
    // 'a''b'; replace changes the string itself, which is why the loop takes a copy.
    void addMonsters(const QStringList &names)
    {
        RawDatabase db(server() + QStringLiteral("/Mud2/DB/GeeM2.db"));
        for (QString name : names)
            db.exec(QStringLiteral("INSERT INTO Monster (Name) VALUES ('%1')")
                        .arg(name.replace(u'\'', QStringLiteral("''"))));
    }
    static QStringList lines(const QByteArray &out)
    {
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DropsCli, ShowPrintsTextOrInfoAndAMissingFileFails)
{
    const QString content = QStringLiteral("1/2 木剑\r\n");
    // Builds a UTF-16LE file by hand: the mark FF FE, then two bytes for each of the 8 code units,
    // 18 bytes in all. The name ends in .TXT, while the message for a missing file speaks of .txt,
    // so the lookup must not depend on letter case.
    writeAll(drop(QStringLiteral("鸡.TXT")),
             QByteArray("\xFF\xFE") +
                 QByteArray(reinterpret_cast<const char *>(content.utf16()), content.size() * 2));
    const CliRun info = cli({QStringLiteral("drops"), QStringLiteral("show"), server(), QStringLiteral("鸡"),
                             QStringLiteral("--info")});
    EXPECT_EQ(info.code, 0) << info.errText().toStdString();
    // The path is printed with the file's own spelling, and one line with its final break counts
    // as 1, not 2.
    EXPECT_EQ(
        lines(info.out),
        (QStringList{QStringLiteral("path: ") + QDir::toNativeSeparators(drop(QStringLiteral("鸡.TXT"))),
                     QStringLiteral("encoding: utf-16le"), QStringLiteral("lines: 1")}));
    const CliRun text =
        cli({QStringLiteral("drops"), QStringLiteral("show"), server(), QStringLiteral("鸡")});
    EXPECT_EQ(text.out, QStringLiteral("1/2 木剑\n").toUtf8());

    const CliRun missing =
        cli({QStringLiteral("drops"), QStringLiteral("show"), server(), QStringLiteral("兔")});
    EXPECT_TRUE(missing.failedCleanly(1));
    EXPECT_TRUE(missing.errText().contains(QStringLiteral("该怪物无爆率文件！")));
    EXPECT_TRUE(missing.errText().contains(QStringLiteral("兔.txt")));
    // Leaving out the monster is a wrong command line, code 2; a monster without a file is a
    // failed request, code 1.
    const CliRun usage = cli({QStringLiteral("drops"), QStringLiteral("show"), server()});
    EXPECT_TRUE(usage.failedCleanly(2));
}

#ifdef Q_OS_UNIX
// A link, a pipe or a folder in the place of a drop file (in any letter case) is said to be what it is,
// never taken for a missing file, and never read or written through.
TEST_F(DropsCli, ShowAndSaveSayWhatStandsInPlaceOfADropFile)
{
    const QString outside = file(QStringLiteral("outside.txt"), "1/2 木剑\r\n");
    // The link leads to a valid drop text, so following it would succeed and show up as a missing
    // error.
    ASSERT_TRUE(QFile::link(outside, drop(QStringLiteral("鸡.txt"))));
    // Opening a pipe for reading normally waits for a writer, so a command that opened it without
    // looking first would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(drop(QStringLiteral("鹿.TXT"))).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(drop(QStringLiteral("羊.txt"))));
    const QString text = file(QStringLiteral("text.txt"), "金币 1\r\n");
    const struct
    {
        const char *monster;
        const char *entry;
        const char *says;
    } cases[] = {{"鸡", "鸡.txt", "链接"}, {"鹿", "鹿.TXT", "管道"}, {"羊", "羊.txt", "文件夹"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.monster);
        const QString monster = QString::fromUtf8(c.monster);
        for (const QStringList &args :
             {QStringList{QStringLiteral("show"), server(), monster},
              QStringList{QStringLiteral("save"), server(), monster, QStringLiteral("--from"), text}}) {
            const CliRun run = cli(QStringList{QStringLiteral("drops")} + args);
            EXPECT_TRUE(run.failedCleanly(1)) << run.errText().toStdString();
            EXPECT_TRUE(run.errText().contains(QString::fromUtf8(c.says))) << run.errText().toStdString();
            EXPECT_TRUE(run.errText().contains(QDir::toNativeSeparators(drop(QString::fromUtf8(c.entry)))))
                << run.errText().toStdString();
            EXPECT_FALSE(run.errText().contains(QStringLiteral("该怪物无爆率文件"))) << run.errText().toStdString();
        }
    }
    EXPECT_EQ(readAll(outside), QByteArray("1/2 木剑\r\n"));
    // Unchanged content in the target is not enough: save could also have replaced the link by a
    // plain file.
    EXPECT_TRUE(QFileInfo(drop(QStringLiteral("鸡.txt"))).isSymLink());
}
#endif

TEST_F(DropsCli, SaveKeepsTheFileEncodingAndCreateMakesAMissingFile)
{
    const QString input = file(QStringLiteral("in.txt"), QStringLiteral("1/5 木剑\n1/9 金币 50\n").toUtf8());
    const QByteArray before = readAll(drop(QStringLiteral("灰背狼.txt")));
    const CliRun saved = cli({QStringLiteral("drops"), QStringLiteral("save"), server(),
                              QStringLiteral("灰背狼"), QStringLiteral("--from"), input});
    EXPECT_EQ(saved.code, 0) << saved.errText().toStdString();
    EXPECT_EQ(saved.out, (QStringLiteral("saved: ") +
                          QDir::toNativeSeparators(drop(QStringLiteral("灰背狼.txt"))) + u'\n')
                             .toUtf8());
    EXPECT_NE(before, readAll(drop(QStringLiteral("灰背狼.txt"))));
    // The input was UTF-8 with bare line feeds; the file must hold the encoded text with CRLF.
    EXPECT_EQ(readAll(drop(QStringLiteral("灰背狼.txt"))), gbk("1/5 木剑\r\n1/9 金币 50\r\n"));

    const CliRun refused = cli({QStringLiteral("drops"), QStringLiteral("save"), server(),
                                QStringLiteral("兔"), QStringLiteral("--from"), input});
    EXPECT_TRUE(refused.failedCleanly(1));
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("兔.txt"))));
    const CliRun created =
        cli({QStringLiteral("drops"), QStringLiteral("save"), server(), QStringLiteral("兔"),
             QStringLiteral("--create"), QStringLiteral("--from"), input});
    EXPECT_EQ(created.code, 0);
    EXPECT_EQ(readAll(drop(QStringLiteral("兔.txt"))), gbk("1/5 木剑\r\n1/9 金币 50\r\n"));

    // Text GBK cannot hold is refused and the file stays as it was.
    const QString snowman = file(QStringLiteral("snow.txt"), QStringLiteral("1/1 ☃\n").toUtf8());
    const CliRun unencodable = cli({QStringLiteral("drops"), QStringLiteral("save"), server(),
                                    QStringLiteral("兔"), QStringLiteral("--from"), snowman});
    EXPECT_TRUE(unencodable.failedCleanly(1));
    // The message gives the line of the character that does not fit, counted from 1.
    EXPECT_TRUE(unencodable.errText().contains(QStringLiteral("第1行")));
    EXPECT_EQ(readAll(drop(QStringLiteral("兔.txt"))), gbk("1/5 木剑\r\n1/9 金币 50\r\n"));
}

TEST_F(DropsCli, HostileMonsterNamesNeverWriteOutsideTheDropFolder)
{
    // Covers path separators and parent steps, device names that Windows reserves, a tab, a pipe
    // sign and a drive prefix. The nine entries give the counts of 9 expected below.
    const QStringList hostile = {
        QStringLiteral("..\\..\\x"), QStringLiteral("../../x"), QStringLiteral("a/b"),
        QStringLiteral("CON"),       QStringLiteral("NUL"),     QStringLiteral("COM1"),
        QStringLiteral("a\tb"),      QStringLiteral("a|b"),     QStringLiteral("C:x")};
    // With the names in the database, a refusal cannot be put down to an unknown monster, and
    // create-missing meets them as well.
    addMonsters(hostile);
    const QString input = file(QStringLiteral("in.txt"), QByteArray("1/5 x\n"));
    const QString names = file(QStringLiteral("names.txt"), hostile.join(QStringLiteral("\r\n")).toUtf8());
    // Taken after the monsters and input files are in place, so that these do not count as
    // changes.
    const auto before = folderSnapshot(m_dir.path());
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(cli({QStringLiteral("drops"), QStringLiteral("show"), server(), name}).failedCleanly(1));
        // --create is passed so that the absent file is no reason to refuse; what remains is the
        // name.
        EXPECT_TRUE(cli({QStringLiteral("drops"), QStringLiteral("save"), server(), name,
                         QStringLiteral("--create"), QStringLiteral("--from"), input})
                        .failedCleanly(1));
    }
    const CliRun same =
        cli({QStringLiteral("drops"), QStringLiteral("same"), server(), QStringLiteral("--names"), names,
             QStringLiteral("--text"), input, QStringLiteral("--append")});
    // The batch ends with code 0 even though each name fails; the failures are told in the output.
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(lines(same.out).mid(0, 2),
              (QStringList{QStringLiteral("written: 0"), QStringLiteral("failed: 9")}));
    EXPECT_EQ(folderSnapshot(m_dir.path()), before);

    const CliRun created = cli({QStringLiteral("drops"), QStringLiteral("create-missing"), server()});
    EXPECT_EQ(created.code, 0) << created.errText().toStdString();
    const QStringList out = lines(created.out);
    ASSERT_GE(out.size(), 3);
    EXPECT_EQ(out[1], QStringLiteral("existing: 3"));
    EXPECT_EQ(out[2], QStringLiteral("not created: 9"));
    // The tab is printed as the two characters \t, which keeps the name readable on its line,
    // while the backslashes in ..\..\x are printed as they are, not doubled.
    EXPECT_TRUE(out.contains(QStringLiteral("not created: a\\tb")));
    EXPECT_TRUE(out.contains(QStringLiteral("not created: ..\\..\\x")));
    // Only drop files of plain monsters appeared, all of them in the drop folder and empty.
    auto after = folderSnapshot(m_dir.path());
    int added = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        // The change journal beside the database records the batch.
        if (before.contains(it.key()) || it.key().startsWith(QStringLiteral("server/Mud2/DB/Back")))
            continue;
        EXPECT_TRUE(it.key().startsWith(QStringLiteral("server/Mir200/Envir/MonItems/")))
            << it.key().toStdString();
        // A new file has to be empty. With the path check above and the count compared after the
        // loop, the reported number must equal the files that really appeared.
        EXPECT_EQ(it.value(), QByteArray());
        ++added;
    }
    EXPECT_EQ(out[0], QStringLiteral("created: %1").arg(added));
}

TEST_F(DropsCli, CreateMissingLeavesOutExcludedCastleAndDashedNames)
{
    addMonsters({QStringLiteral("练功师"), QStringLiteral("骷髅-1"), QStringLiteral("沙城大门"),
                 QStringLiteral("x=y")});
    writeAll(server() + QStringLiteral("/Mir200/Castle/0/SabukW.txt"),
             gbk("[Defense]\r\nMainDoorName=沙城大门\r\n"));
    const CliRun run = cli({QStringLiteral("drops"), QStringLiteral("create-missing"), server()});
    const QStringList out = lines(run.out);
    // Five lines: created, existing, the count of names not created and those two names. The dash
    // and equals names are reported, while 练功师 and 沙城大门, the door named in the castle file, are
    // left out without being listed.
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out.mid(2),
              (QStringList{QStringLiteral("not created: 2"), QStringLiteral("not created: 骷髅-1"),
                           QStringLiteral("not created: x=y")}));
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("练功师.txt"))));
    EXPECT_FALSE(QFileInfo::exists(drop(QStringLiteral("沙城大门.txt"))));
    const CliRun allowed = cli({QStringLiteral("drops"), QStringLiteral("create-missing"), server(),
                                QStringLiteral("--allow-dash"), QStringLiteral("--allow-equals")});
    // mid(9) cuts off the nine characters of "created: ", leaving the first run's count; adding
    // the 3 drop files the demo brings gives what now exists. Had the first run made 10, this one
    // would report 13.
    EXPECT_EQ(lines(allowed.out).mid(0, 3),
              (QStringList{QStringLiteral("created: 2"),
                           QStringLiteral("existing: %1").arg(out[0].mid(9).toInt() + 3),
                           QStringLiteral("not created: 0")}));
    EXPECT_EQ(readAll(drop(QStringLiteral("骷髅-1.txt"))), QByteArray());
}

TEST_F(DropsCli, SameWritesNewFilesAndAppendsOnRequest)
{
    writeAll(drop(QStringLiteral("鸡.txt")), gbk("1/3 金币 30"));
    const QString names = file(QStringLiteral("names.txt"), gbk("鸡\r\n\r\n鹿\r\n"));
    const QString text = file(QStringLiteral("text.txt"), gbk("1/10 木剑\r\n"));
    const CliRun kept = cli({QStringLiteral("drops"), QStringLiteral("same"), server(),
                             QStringLiteral("--names"), names, QStringLiteral("--text"), text});
    // 鹿 is the one written, and the blank line in the names file is the one failed, with an empty
    // name; 鸡 already has a file and is counted in neither without --append.
    EXPECT_EQ(lines(kept.out), (QStringList{QStringLiteral("written: 1"), QStringLiteral("failed: 1"),
                                            QStringLiteral("failed: ")}));
    EXPECT_EQ(readAll(drop(QStringLiteral("鸡.txt"))), gbk("1/3 金币 30"));
    EXPECT_EQ(readAll(drop(QStringLiteral("鹿.txt"))), gbk("1/10 木剑\r\n"));
    const CliRun appended =
        cli({QStringLiteral("drops"), QStringLiteral("same"), server(), QStringLiteral("--names"), names,
             QStringLiteral("--text"), text, QStringLiteral("--append")});
    EXPECT_EQ(lines(appended.out).value(0), QStringLiteral("written: 2"));
    // This file had no final line break, so appending puts one between the texts and leaves the
    // end without one, as it was. 鹿.txt ended in CRLF and still does.
    EXPECT_EQ(readAll(drop(QStringLiteral("鸡.txt"))), gbk("1/3 金币 30\r\n1/10 木剑"));
    EXPECT_EQ(readAll(drop(QStringLiteral("鹿.txt"))), gbk("1/10 木剑\r\n1/10 木剑\r\n"));
}

TEST_F(DropsCli, CheckReportsTheThreeFindings)
{
    // Findings count the lines of the file from 1, including #Child and the brackets, so the
    // unknown sword is at 4 and ?! at 7. The sword sits inside the child block, so nested items
    // are looked up too.
    writeAll(drop(QStringLiteral("灰背狼.txt")),
             gbk("1/8 回春散(小)\r\n#Child 1/2 random\r\n(\r\n1/9 不存在的剑\r\n)\r\n1/3 金币 30\r\n?!\r\n"));
    writeAll(drop(QStringLiteral("无主.txt")), QByteArray());
    const CliRun run = cli({QStringLiteral("drops"), QStringLiteral("check"), server()});
    // Findings are ordinary output, so the code is 0.
    EXPECT_EQ(run.code, 0) << run.errText().toStdString();
    const QStringList out = lines(run.out);
    EXPECT_TRUE(out.contains(QStringLiteral("missing-item\t灰背狼.txt\t4\t不存在的剑")));
    EXPECT_TRUE(out.contains(QStringLiteral("unreadable\t灰背狼.txt\t7\t?!")));
    EXPECT_TRUE(out.contains(QStringLiteral("no-monster\t无主.txt")));
    EXPECT_TRUE(out.contains(QStringLiteral("no-file\t林间野兔")));
    // 金币 is written like an item in the drop line but is not to be reported as missing.
    for (const QString &line : out)
        EXPECT_FALSE(line.contains(QStringLiteral("金币"))) << line.toStdString();
}
