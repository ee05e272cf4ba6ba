// vellora-cli export, run as a process on the demo server in its SQLite and Paradox forms: the exact
// bytes of each mode and format, the lines on standard error, workbooks read back, wrong command lines.
#include "support/CliProcess.h"
#include "support/XlsxReader.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace vellora;
using namespace vellora::test;

// Runs the export command as its own process and checks it against the dump command, which serves
// as the reference: both read the same table, and the expected bytes are rebuilt from the dump's
// cells. The fixture makes a new demo server for each test, and the test parameter picks the
// database file, so each parameterised test runs once per storage form. Exit code, standard
// output, standard error and the written file are checked apart from each other. PrintTo stays
// outside the unnamed namespace so that googletest finds it by argument lookup and prints a
// QString as readable text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class ExportCliTest : public ::testing::TestWithParam<const char *>
{
protected:
    // A failed ASSERT here makes googletest skip the test body, so no test runs against a
    // half-made server.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const CliRun made = cli({u("make-demo"), dir.filePath(u("server"))});
        ASSERT_EQ(made.code, 0) << made.errText().toStdString();
    }
    QString source() const { return dir.filePath(u("server/Mud2/DB/") + QString::fromLatin1(GetParam())); }
    // Takes the arguments after the source: {items, --out, p} becomes {export, source, items,
    // --out, p}. The two inserts must stay in this order, since the second counts on "export"
    // already being at index 0.
    CliRun run(QStringList args) const
    {
        args.insert(0, u("export"));
        args.insert(1, source());
        return cli(args);
    }
    // The dump of the same rows: its header and its rows, each split at the tabs.
    QList<QStringList> dump(const QStringList &extra = {}) const
    {
        const CliRun dumped = cli(QStringList{u("dump"), source(), u("items")} + extra);
        // ASSERT needs a function that returns void, so a failed dump is only recorded here and
        // the caller goes on with whatever rows came back.
        EXPECT_EQ(dumped.code, 0) << dumped.errText().toStdString();
        QList<QStringList> rows;
        // Skipping empty parts drops the piece after the last line break. The split at tabs keeps
        // empty cells, so a column index found in the header fits every row.
        for (const QString &line : QString::fromUtf8(dumped.out).split(u'\n', Qt::SkipEmptyParts))
            rows << line.split(u'\t');
        return rows;
    }
    // TXT as the export writes it, made from the dump: every value followed by the separator, CR LF, GBK.
    static QByteArray txtOf(const QList<QStringList> &rows, QChar separator)
    {
        QString text;
        // The separator also follows the last value: the row {1, 木剑, ""} with ';' becomes "1;木剑;;"
        // and CR LF.
        for (const QStringList &row : rows)
            text += row.join(separator) + separator + QStringLiteral("\r\n");
        return encodeAnsi(text);
    }
    // The report expected on standard error when a file is written. The row count leaves out the
    // header, so callers pass the dump's size less one.
    static QString errorLines(const QString &path, int rows)
    {
        return u("path: ") + QDir::toNativeSeparators(path) + u("\nrows: ") + QString::number(rows) + u("\n");
    }

    QTemporaryDir dir;
};

TEST_P(ExportCliTest, TxtAndCsvAreTheDumpsRowsInTheExportsForm)
{
    const QList<QStringList> all = dump();
    // Without this an empty dump and an empty export would agree and the comparisons below would
    // prove nothing.
    ASSERT_GT(all.size(), 10);
    const QString path = dir.filePath(u("物品.txt"));
    CliRun done = run({u("items"), u("--out"), path});
    ASSERT_EQ(done.code, 0) << done.errText().toStdString();
    EXPECT_TRUE(done.out.isEmpty());
    EXPECT_EQ(done.errText(), errorLines(path, int(all.size() - 1)));
    // TXT has no header line, hence mid(1), which drops the dump's first row.
    EXPECT_EQ(readAll(path), txtOf(all.mid(1), u';'));

    // Standard output gets the same bytes and nothing goes to standard error.
    done = run({u("items"), u("--out"), u("-")});
    EXPECT_EQ(done.code, 0);
    EXPECT_TRUE(done.err.isEmpty());
    EXPECT_EQ(done.out, readAll(path));

    // CSV keeps the header and stays with commas even though a semicolon is asked for; the
    // separator option takes effect only in the TXT run below.
    done = run({u("items"), u("--format"), u("csv"), u("--separator"), u(";"), u("--out"), u("-")});
    EXPECT_EQ(done.out, txtOf(all, u','));

    done = run({u("items"), u("--separator"), u(","), u("--out"), u("-")});
    EXPECT_EQ(done.out, txtOf(all.mid(1), u','));
}

TEST_P(ExportCliTest, ShownRowsFollowFilterAndCategoriesWhileAllTakesEveryRow)
{
    const QList<QStringList> weapons = dump({u("--categories"), u("武器")});
    // More than two lines means the header and at least two weapons, so the category has really
    // selected something.
    ASSERT_GT(weapons.size(), 2);
    CliRun done = run({u("items"), u("--categories"), u("武器"), u("--out"), u("-")});
    EXPECT_EQ(done.out, txtOf(weapons.mid(1), u';'));

    const QList<QStringList> cheap = dump({u("--filter"), u("Price < 100")});
    done = run({u("items"), u("--filter"), u("Price < 100"), u("--out"), u("-")});
    EXPECT_EQ(done.out, txtOf(cheap.mid(1), u';'));
    // Same filter as before, but the expected text comes from an unfiltered dump: mode "all"
    // exports past the filter instead of failing on it.
    done = run({u("items"), u("--filter"), u("Price < 100"), u("--mode"), u("all"), u("--out"), u("-")});
    EXPECT_EQ(done.out, txtOf(dump().mid(1), u';'));
}

TEST_P(ExportCliTest, FieldAndNameListsWithPrefixAndSuffix)
{
    const QList<QStringList> all = dump();
    // The column is looked up in the header because the two storage forms need not share one
    // column order; indexOf gives -1 for a missing name.
    const int name = int(all.front().indexOf(u("Name")));
    const int price = int(all.front().indexOf(u("Price")));
    ASSERT_GE(name, 0);
    QString names;
    // The field list in CSV starts with the field's name, without prefix or suffix. The names list
    // below is TXT and has no such line.
    QString prices = u("Price\r\n");
    for (const QStringList &row : all.mid(1)) {
        // List lines hold prefix, value and suffix with no separator after them: 木剑 becomes "/木剑\"
        // and CR LF.
        names += u("/") + row[name] + u("\\\r\n");
        prices += u("<") + row[price] + u(">\r\n");
    }
    CliRun done = run({u("items"), u("--mode"), u("names"), u("--prefix"), u("/"), u("--suffix"), u("\\"),
                       u("--out"), u("-")});
    EXPECT_EQ(done.code, 0) << done.errText().toStdString();
    EXPECT_EQ(done.out, encodeAnsi(names));
    const QString folder = dir.filePath(u("lists"));
    QDir().mkpath(folder);
    // The field is given as "price" in lower case, while the expected heading and file name say
    // "Price", so the match must ignore letter case.
    done = run({u("items"), u("--mode"), u("field"), u("--field"), u("price"), u("--format"), u("csv"),
                u("--prefix"), u("<"), u("--suffix"), u(">"), u("--out"), folder});
    ASSERT_EQ(done.code, 0) << done.errText().toStdString();
    // A folder takes the file under the name the dialog gives it; the field's name is the table's own.
    const QString path = QDir(folder).filePath(u("物品Price字段.csv"));
    EXPECT_EQ(done.errText(), errorLines(path, int(all.size() - 1)));
    EXPECT_EQ(readAll(path), encodeAnsi(prices));
}

TEST_P(ExportCliTest, WorkbookHoldsTheDumpCellByCell)
{
    const QList<QStringList> all = dump();
    const QString path = dir.filePath(u("items.xlsx"));
    const CliRun done = run({u("items"), u("--format"), u("xlsx"), u("--out"), path});
    ASSERT_EQ(done.code, 0) << done.errText().toStdString();
    EXPECT_EQ(done.errText(), errorLines(path, int(all.size() - 1)));
    const XlsxSheet sheet = readXlsx(path);
    EXPECT_EQ(sheet.sheetNames, QStringList{u("物品")});
    // Has to be an ASSERT, as the loop below addresses sheet cells by the dump's row numbers.
    ASSERT_EQ(sheet.rows.size(), all.size());
    const int name = int(all.front().indexOf(u("Name")));
    for (int row = 0; row < all.size(); ++row) {
        for (int column = 0; column < all[row].size(); ++column) {
            const XlsxCell &cell = sheet.cell(row, column);
            const QString &text = all[row][column];
            // The header row and the Name column must be text cells, even where a name looks like
            // a number. In the other columns an empty dump value must be an empty cell, not 0 or
            // "", and "100" must be the number 100.
            if (row == 0 || column == name)
                EXPECT_EQ(cell, textCell(text)) << row << "," << column;
            else if (text.isEmpty())
                EXPECT_EQ(cell.kind, XlsxCell::Kind::Empty) << row << "," << column;
            else
                EXPECT_EQ(cell, numberCell(text.toDouble())) << row << "," << column;
        }
    }
}

TEST_P(ExportCliTest, FieldOrderOfAnotherDatabase)
{
    const QString other = dir.filePath(u("other.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
    // The other table has no rows; only the order of its columns matters to the export.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE StdItems (Name TEXT, Shine INTEGER, Idx INTEGER)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QList<QStringList> all = dump();
    const int name = int(all.front().indexOf(u("Name")));
    const int idx = int(all.front().indexOf(u("Idx")));
    QString expected;
    // Follows Name, Shine, Idx. Shine has no value in the expected text but keeps its place, so 木剑
    // with Idx 0 gives "木剑;;0;". Item fields that the other table lacks are left out.
    for (const QStringList &row : all.mid(1))
        expected += row[name] + u(";;") + row[idx] + u(";\r\n");
    const CliRun done = run({u("items"), u("--field-order"), other, u("--out"), u("-")});
    ASSERT_EQ(done.code, 0) << done.errText().toStdString();
    EXPECT_EQ(done.out, encodeAnsi(expected));
}

TEST_P(ExportCliTest, WrongCommandLinesAndMissingFoldersWriteNothing)
{
    // Each entry is wrong in its options alone and must give exit 2: a prefix without a list mode,
    // field mode without a field, a field without field mode, an unknown mode, format or
    // separator, and a filter together with categories.
    const QList<QStringList> usage = {
        {u("items"), u("--prefix"), u("/")},
        {u("items"), u("--mode"), u("field")},
        {u("items"), u("--mode"), u("classes")},
        {u("items"), u("--format"), u("xls")},
        {u("items"), u("--separator"), u("|")},
        {u("items"), u("--field"), u("Name")},
        {u("items"), u("--filter"), u("Idx=1"), u("--categories"), u("武器")},
    };
    for (const QStringList &args : usage) {
        const CliRun done = run(args + QStringList{u("--out"), u("-")});
        EXPECT_TRUE(done.failedCleanly(2))
            << args.join(u' ').toStdString() << ": " << done.errText().toStdString();
    }
    const QString missing = dir.filePath(u("none/物品.txt"));
    CliRun done = run({u("items"), u("--out"), missing});
    EXPECT_TRUE(done.failedCleanly(1)) << done.errText().toStdString();
    EXPECT_TRUE(done.errText().contains(u("导出目录不存在"))) << done.errText().toStdString();
    // The export must not make the missing folder on its way to failing.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u("none"))));
    // An unknown field name is a failed run with exit 1, unlike the exit 2 of the wrong option
    // combinations above.
    done = run({u("items"), u("--mode"), u("field"), u("--field"), u("Nope"), u("--out"), u("-")});
    EXPECT_TRUE(done.failedCleanly(1)) << done.errText().toStdString();
}

// Test names may not contain a dot, so the file names cannot serve as suffixes; the first letter
// tells the two apart, 'G' being the SQLite file.
INSTANTIATE_TEST_SUITE_P(Storage, ExportCliTest, ::testing::Values("GeeM2.db", "StdItems.DB"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[0] == 'G' ? "Sqlite" : "Paradox");
                         });

} // namespace
