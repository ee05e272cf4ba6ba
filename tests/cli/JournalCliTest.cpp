// vellora-cli history, undo and redo on the demo server: the lines they print, the tables and files
// put back byte for byte, a refused undo, and a process that ends in the middle of a change.
#include "support/CliProcess.h"
#include "support/RawDatabase.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vellora::test {
namespace {

// Each test runs the command-line program as a process of its own on a demo server freshly made in
// a temporary directory, so entry numbers start at 1 every time. State is read back through the
// program's dump and history commands, while RawDatabase and QFile reach the same database and
// files directly, to check them or to play another program. A test takes the state first, makes a
// change, undoes it and compares bytes, so the order of the snapshots is part of what it proves.
class JournalCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const CliRun run = cli({QStringLiteral("make-demo"), root()});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on a
        // half-made server.
        ASSERT_EQ(run.code, 0) << run.errText().toStdString();
    }
    QString root() const { return m_dir.filePath(QStringLiteral("MirServer")); }
    QString database() const { return root() + QStringLiteral("/Mud2/DB/GeeM2.db"); }
    // Returns the output as bytes, undecoded, so two dumps can be compared exactly. The exit code
    // is checked with EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a failure the caller still gets whatever was printed.
    QByteArray dump(const QString &table = QStringLiteral("items"))
    {
        const CliRun run = cli({QStringLiteral("dump"), root(), table});
        EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        return run.out;
    }
    // The entries of the history, after its first line: the database whose history it is.
    QStringList history()
    {
        const CliRun run = cli({QStringLiteral("history"), root()});
        EXPECT_EQ(run.code, 0) << run.errText().toStdString();
        // The output ends in a newline; skipping empty parts keeps that from counting as one more
        // entry.
        QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
        // With no output, value(0) gives an empty string, so the comparison fails as a plain test
        // failure where an index would be out of range.
        EXPECT_EQ(lines.value(0), QStringLiteral("database\tsqlite\t") +
                                      QDir::toNativeSeparators(root() + QStringLiteral("/Mud2/DB/GeeM2.db")));
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }

    // GoogleTest builds a new fixture for each test, and the directory is deleted with it, so no
    // entry or changed table reaches the next test.
    QTemporaryDir m_dir;
};

TEST_F(JournalCliTest, SetIsListedShownUndoneAndRedone)
{
    const QByteArray before = dump();
    ASSERT_EQ(cli({QStringLiteral("set"), root(), QStringLiteral("items"), QStringLiteral("--filter"),
                   QStringLiteral("StdMode=5"), QStringLiteral("Price=4321")})
                  .code,
              0);
    const QByteArray after = dump();
    // Without this, a filter that matched no row would let the undo check below pass with nothing
    // to put back.
    ASSERT_NE(before, after);

    const QStringList lines = history();
    ASSERT_EQ(lines.size(), 1);
    const QStringList cells = lines.first().split(u'\t');
    // Number, time, table, command and description. An undone entry carries a sixth cell,
    // "undone", so five cells also show that this one stands as done.
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[0], QStringLiteral("1"));
    // The time depends on the run, so only its form is checked.
    EXPECT_TRUE(QDateTime::fromString(cells[1], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    EXPECT_EQ(cells[2], QStringLiteral("items"));
    EXPECT_EQ(cells[3], QStringLiteral("命令行 set"));
    EXPECT_TRUE(cells[4].startsWith(QStringLiteral("设置 "))) << cells[4].toStdString();

    const CliRun show = cli({QStringLiteral("history"), QStringLiteral("show"), root(), QStringLiteral("1")});
    ASSERT_EQ(show.code, 0) << show.errText().toStdString();
    const QStringList shown = QString::fromUtf8(show.out).split(u'\n', Qt::SkipEmptyParts);
    // A header and one before/after pair are the least a changed row can give; a filter that
    // matches more rows gives more lines.
    ASSERT_GE(shown.size(), 3);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("state\trowid\t")));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("before\t")));
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("after\t")));
    // The tab ties the match to the start of a cell, so a value such as 14321 would not pass.
    EXPECT_TRUE(shown[2].contains(QStringLiteral("\t4321")));

    const CliRun undo = cli({QStringLiteral("undo"), root()});
    ASSERT_EQ(undo.code, 0) << undo.errText().toStdString();
    // Undo must print the same number and description as the history listing, which is why the
    // cell read earlier is reused here.
    EXPECT_EQ(QString::fromUtf8(undo.out), QStringLiteral("undone: 1 ") + cells[4] + u'\n');
    EXPECT_EQ(dump(), before);
    // An undone entry stays in the list with its mark; the redo below works on it.
    EXPECT_TRUE(history().first().endsWith(QStringLiteral("\tundone")));

    const CliRun redo = cli({QStringLiteral("redo"), root()});
    ASSERT_EQ(redo.code, 0) << redo.errText().toStdString();
    EXPECT_EQ(dump(), after);
    EXPECT_EQ(cli({QStringLiteral("redo"), root()}).code, 1); // nothing left to redo
}

TEST_F(JournalCliTest, UndoRefusedAfterAnotherProgramChangedARowWritesNothing)
{
    // The entry records the Price values written here. The direct UPDATE that follows changes one
    // of those rows, so the table no longer holds what the entry says it left.
    ASSERT_EQ(cli({QStringLiteral("fill"), root(), QStringLiteral("items"), QStringLiteral("Price"),
                   QStringLiteral("--filter"), QStringLiteral(""), QStringLiteral("--base"),
                   QStringLiteral("10"), QStringLiteral("--step"), QStringLiteral("1")})
                  .code,
              0);
    {
        // The inner block ends this object's life before the next command opens the same database.
        RawDatabase raw(database());
        raw.exec(QStringLiteral("UPDATE StdItems SET Price = 777 WHERE rowid = 3"));
    }
    // Taken after the outside change, so it holds both the 777 and the filled prices; an undo that
    // put back some rows before refusing would show as a difference.
    const QByteArray changed = dump();
    const CliRun undo = cli({QStringLiteral("undo"), root()});
    EXPECT_TRUE(undo.failedCleanly(1)) << undo.errText().toStdString();
    EXPECT_TRUE(undo.errText().contains(QStringLiteral("rowid 3"))) << undo.errText().toStdString();
    EXPECT_EQ(dump(), changed);
}

TEST_F(JournalCliTest, UndoToTakesBackEveryEntryDownToIt)
{
    const QByteArray before = dump(QStringLiteral("monsters"));
    for (const char *value : {"11", "12", "13"})
        ASSERT_EQ(cli({QStringLiteral("set"), root(), QStringLiteral("monsters"), QStringLiteral("--filter"),
                       QStringLiteral(""), QStringLiteral("Exp=") + QLatin1String(value)})
                      .code,
                  0);
    // The entry named by --to is taken back as well. The order must be 3, 2, 1: entry 1 left Exp
    // at 11, but the table holds 13 until the two later entries are undone.
    const CliRun undo = cli({QStringLiteral("undo"), root(), QStringLiteral("--to"), QStringLiteral("1")});
    ASSERT_EQ(undo.code, 0) << undo.errText().toStdString();
    const QStringList lines = QString::fromUtf8(undo.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("undone: 3 ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("undone: 1 ")));
    EXPECT_EQ(dump(QStringLiteral("monsters")), before);
}

TEST_F(JournalCliTest, ADropFileSaveIsUndoneToItsBytes)
{
    const QString path = root() + QStringLiteral("/Mir200/Envir/MonItems/灰背狼.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the command can replace the file and the same QFile can be opened again after
    // the undo to read the new contents.
    file.close();
    const QString input = m_dir.filePath(QStringLiteral("drop.txt"));
    QFile text(input);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("1/2 金币\n");
    // Closing flushes the buffered text; the command reads this file from another process.
    text.close();
    ASSERT_EQ(cli({QStringLiteral("drops"), QStringLiteral("save"), root(), QStringLiteral("灰背狼"),
                   QStringLiteral("--from"), input})
                  .code,
              0);
    const QStringList lines = history();
    ASSERT_EQ(lines.size(), 1);
    // A change to files has "files" where a table change has the table name, and the description
    // names the file.
    EXPECT_TRUE(lines.first().contains(QStringLiteral("\tfiles\t命令行 drops save\t保存爆率文件 灰背狼.txt")))
        << lines.first().toStdString();
    const CliRun undo = cli({QStringLiteral("undo"), root()});
    ASSERT_EQ(undo.code, 0) << undo.errText().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(JournalCliTest, TheSameDropsForManyMonstersAreOneEntryShownFileByFile)
{
    const QString folder = root() + QStringLiteral("/Mir200/Envir/MonItems/");
    QFile wolf(folder + QStringLiteral("灰背狼.txt"));
    ASSERT_TRUE(wolf.open(QIODevice::ReadOnly));
    const QByteArray wolfBefore = wolf.readAll();
    wolf.close();
    const QString names = m_dir.filePath(QStringLiteral("names.txt"));
    const QString drop = m_dir.filePath(QStringLiteral("drop.txt"));
    // The first name has a drop file already and the second has none, so one command both changes
    // a file and creates one. Both pairs must have the same type for the braced list to be
    // deduced, hence toUtf8 on one side and QByteArray on the other.
    for (const auto &[path, bytes] : {std::pair{names, QStringLiteral("灰背狼\n新怪物\n").toUtf8()},
                                      std::pair{drop, QByteArray("1/2 金币\n")}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The QFile goes out of scope at the end of each pass, which closes and flushes it before
        // the command starts.
        out.write(bytes);
    }
    const CliRun same = cli({QStringLiteral("drops"), QStringLiteral("same"), root(), QStringLiteral("--names"), names,
                             QStringLiteral("--text"), drop, QStringLiteral("--append")});
    ASSERT_EQ(same.code, 0) << same.errText().toStdString();

    const QStringList lines = history();
    // Two files but a single entry, so a single undo takes both back.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("1\t")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("\tfiles\t命令行 drops same\t相同爆率 2 个文件")))
        << lines.first().toStdString();
    const CliRun shown = cli({QStringLiteral("history"), QStringLiteral("show"), root(), QStringLiteral("1")});
    ASSERT_EQ(shown.code, 0) << shown.errText().toStdString();
    const QStringList text = QString::fromUtf8(shown.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(text.size(), 4);
    EXPECT_EQ(text[0], QStringLiteral("state\ttext"));
    EXPECT_TRUE(text[1].startsWith(QStringLiteral("file\t")) && text[1].endsWith(QStringLiteral("灰背狼.txt")))
        << text[1].toStdString();
    // QStringList::contains compares whole lines, so the added text must stand alone after its
    // state cell.
    EXPECT_TRUE(text.contains(QStringLiteral("after\t1/2 金币"))) << shown.out.toStdString();
    // The anchored pattern counts only the lines that head a file, one for each of the two names.
    EXPECT_EQ(text.filter(QRegularExpression(QStringLiteral("^file\t"))).size(), 2) << shown.out.toStdString();

    // Undone, both files are as they were: the wolf's bytes back, the new monster's file gone.
    const CliRun undo = cli({QStringLiteral("undo"), root()});
    ASSERT_EQ(undo.code, 0) << undo.errText().toStdString();
    EXPECT_EQ(undo.out, QStringLiteral("undone: 1 相同爆率 2 个文件\n").toUtf8());
    ASSERT_TRUE(wolf.open(QIODevice::ReadOnly));
    EXPECT_EQ(wolf.readAll(), wolfBefore);
    // The created file must be removed, not left behind empty.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("新怪物.txt")));
}

#ifdef Q_OS_UNIX
// The process ends (as if killed) between the steps of a set and of its undo; the next command settles
// the unfinished entry by what the table holds.
TEST_F(JournalCliTest, AProcessEndedBetweenTheStepsIsSettledAtTheNextOpen)
{
    const QByteArray before = dump();
    const QStringList set = {QStringLiteral("set"),       root(),
                             QStringLiteral("items"),     QStringLiteral("--filter"),
                             QStringLiteral("StdMode=5"), QStringLiteral("Price=999")};
    // The child process inherits this variable and ends itself at the named step: here the entry
    // is recorded but the table is not yet changed.
    qputenv("VELLORA_JOURNAL_STOP_AT", "entry-written");
    // Code 9 tells the forced stop from an ordinary refusal, which gives 1. EXPECT lets the test
    // go on to unset the variable; ASSERT would return and leave it set for later tests in this
    // process.
    EXPECT_EQ(cli(set).code, 9);
    qunsetenv("VELLORA_JOURNAL_STOP_AT");
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(history().isEmpty()); // the change never happened: its entry is gone

    // Now the stop comes after the table is changed but before the command finishes.
    qputenv("VELLORA_JOURNAL_STOP_AT", "change-made");
    EXPECT_EQ(cli(set).code, 9);
    qunsetenv("VELLORA_JOURNAL_STOP_AT");
    const QByteArray after = dump();
    EXPECT_NE(after, before);
    ASSERT_EQ(history().size(), 1); // written: the entry is kept as done
    EXPECT_FALSE(history().first().endsWith(QStringLiteral("undone")));

    // The order of the stops matters. Stopped at "entry-written", the undo has not touched the
    // table, so the entry counts as done and the second pass can undo it again; the other way
    // round, the second pass would have nothing to undo.
    for (const char *stop : {"entry-written", "change-made"}) {
        qputenv("VELLORA_JOURNAL_STOP_AT", stop);
        EXPECT_EQ(cli({QStringLiteral("undo"), root()}).code, 9);
        qunsetenv("VELLORA_JOURNAL_STOP_AT");
        // QByteArray compares the text; comparing the two char pointers would compare addresses.
        const bool undone = QByteArray(stop) == "change-made";
        EXPECT_EQ(dump(), undone ? before : after) << stop;
        EXPECT_EQ(history().first().endsWith(QStringLiteral("\tundone")), undone) << stop;
    }
    // The undone mark was set by settling, not by an undo that ran to its end, and redo must
    // accept it all the same.
    ASSERT_EQ(cli({QStringLiteral("redo"), root()}).code, 0);
    EXPECT_EQ(dump(), after);
}
#endif

TEST_F(JournalCliTest, AnAddedFieldIsShownByItsFieldsUndoneAndRedone)
{
    // Opens the database anew on each call, so it reads the columns as the last command left them.
    const auto columns = [this] {
        return RawDatabase(database()).rows(QStringLiteral("SELECT name FROM pragma_table_info('Monster')"));
    };
    const QStringList before = columns();
    const QByteArray rowsBefore = dump(QStringLiteral("monsters"));
    const CliRun added = cli({QStringLiteral("add-field"), root(), QStringLiteral("monsters"),
                              QStringLiteral("Note"), QStringLiteral("--type"), QStringLiteral("text"),
                              QStringLiteral("--length"), QStringLiteral("12")});
    ASSERT_EQ(added.code, 0) << added.errText().toStdString();
    const QStringList addedLines = QString::fromUtf8(added.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(addedLines.size(), 2);
    EXPECT_EQ(addedLines[0], QStringLiteral("added: Monster\tNote"));
    // Only the prefix is checked, as the backup's path is not fixed by the test.
    EXPECT_TRUE(addedLines[1].startsWith(QStringLiteral("backup: ")));
    ASSERT_EQ(columns(), before + QStringList{QStringLiteral("Note")});

    const QStringList lines = history();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tmonsters\t命令行 add-field\t增加字段 Note")))
        << lines[0].toStdString();
    // The entry shows the fields before and after in table order, the row id first.
    const CliRun show = cli({QStringLiteral("history"), QStringLiteral("show"), root(), QStringLiteral("1")});
    ASSERT_EQ(show.code, 0) << show.errText().toStdString();
    // QString::arg fills both places marked %1 with the same joined list, so the two lines may
    // differ only by the added Note.
    EXPECT_EQ(QString::fromUtf8(show.out),
              QStringLiteral("before\trowid\t%1\nafter\trowid\t%1\tNote\n").arg(before.join(u'\t')));

    const CliRun undo = cli({QStringLiteral("undo"), root()});
    ASSERT_EQ(undo.code, 0) << undo.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(undo.out), QStringLiteral("undone: 1 增加字段 Note\n"));
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(dump(QStringLiteral("monsters")), rowsBefore);

    const CliRun redo = cli({QStringLiteral("redo"), root()});
    ASSERT_EQ(redo.code, 0) << redo.errText().toStdString();
    EXPECT_EQ(QString::fromUtf8(redo.out), QStringLiteral("redone: 1 增加字段 Note\n"));
    EXPECT_EQ(columns(), before + QStringList{QStringLiteral("Note")});

    // Filled by another program, the field stays: the refusal names the row and writes nothing.
    RawDatabase(database()).exec(QStringLiteral("UPDATE Monster SET Note = '备注' WHERE rowid = 2"));
    // Taken after the outside update, so it includes the note that the refused undo must leave
    // alone.
    const QByteArray filled = dump(QStringLiteral("monsters"));
    const CliRun refused = cli({QStringLiteral("undo"), root()});
    EXPECT_TRUE(refused.failedCleanly(1)) << refused.errText().toStdString();
    EXPECT_TRUE(refused.errText().contains(QStringLiteral("rowid 2"))) << refused.errText().toStdString();
    EXPECT_TRUE(refused.errText().contains(QStringLiteral("Note=备注"))) << refused.errText().toStdString();
    EXPECT_EQ(dump(QStringLiteral("monsters")), filled);
    EXPECT_EQ(columns(), before + QStringList{QStringLiteral("Note")});
}

TEST_F(JournalCliTest, AddFieldRefusesABadNameOrTypeAndWritesNothing)
{
    const QByteArray before = dump(QStringLiteral("monsters"));
    // Each case gives the arguments after the table name, the exit code and a part of the message.
    // An option value that is not accepted gives 2, like a wrong command line; a name or length
    // refused for the field itself gives 1.
    const struct
    {
        QStringList args;
        int code;
        const char *message;
    } cases[] = {
        {{QStringLiteral("Name")}, 1, "已存在"},
        {{QStringLiteral("9x")}, 1, "无效"},
        {{QStringLiteral("Extra"), QStringLiteral("--type"), QStringLiteral("date")}, 2, "--type"},
        {{QStringLiteral("Extra"), QStringLiteral("--length"), QStringLiteral("300")}, 1, "长度"},
    };
    for (const auto &c : cases) {
        const CliRun run =
            cli(QStringList{QStringLiteral("add-field"), root(), QStringLiteral("monsters")} + c.args);
        EXPECT_TRUE(run.failedCleanly(c.code)) << c.message << ": " << run.errText().toStdString();
        EXPECT_TRUE(run.errText().contains(QString::fromUtf8(c.message))) << run.errText().toStdString();
    }
    // One check after the loop covers all the cases, since a write by an earlier one would still
    // show here.
    EXPECT_EQ(dump(QStringLiteral("monsters")), before);
    // A refused command must leave no entry, or a later undo would try to take back a change that
    // was never made.
    EXPECT_TRUE(history().isEmpty());
}

} // namespace
} // namespace vellora::test
