// The export dialog driven through the main window's "导出数据" button: options stored as they change,
// the default mode writing what the grid shows, all rows, Excel with its warning, the field order of
// another database, and the close and open options.
#include "DataGrid.h"
#include "demo/DemoServer.h"
#include "ExportDialog.h"
#include "MainWindow.h"
#include "parts/FindingPart.h"
#include "support/BackgroundRuns.h"
#include "support/EditorWindow.h"
#include "support/FolderSnapshot.h"
#include "support/XlsxReader.h"
#include "text/CodePage.h"
#include "text/FileWrite.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

using namespace vellora;

// GoogleTest finds this overload by argument-dependent lookup, which searches the namespace of
// QString. It therefore stands in the global namespace, outside the unnamed one below. With it, a
// failed comparison prints readable text.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

// Decodes UTF-8 explicitly, so the Chinese object names, setting names and messages compare
// correctly as QString.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Each test gets a running window on the demo server and a temporary folder for its exports. Work
// on the dialog goes through withDialog(), and afterwards the test compares the files in the
// folder, the messages the prompter recorded and the values in the store.
class ExportWindowTest : public vellora::test::EditorWindowTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test exports without a
        // folder. The defaults are written before the start so that the window comes up with them.
        ASSERT_TRUE(out.isValid());
        writeEditorDefaults();
        startOnDemoServer();
    }

    // Reports a missing widget but still returns null, because the fatal assertions cannot be used
    // in a function that returns a value. click() checks for null again before it uses the
    // pointer.
    template <typename T> T *child(QWidget *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Sends a real mouse click, which a disabled button would swallow silently; the check for
    // being enabled turns that into a failure with the button's name. A failed assertion leaves
    // this helper, not the test that called it.
    void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Clicks "开始导出" and waits for the run it starts to end, its message shown.
    void startExport(ExportDialog *dialog)
    {
        click(child<QPushButton>(dialog, "Button3"));
        ASSERT_TRUE(test::waitForBackgroundRuns());
    }
    // Clicks "导出数据" and runs `steps` on the dialog once it shows; the dialog is closed afterwards
    // unless the steps closed it.
    void withDialog(const std::function<void(ExportDialog *)> &steps)
    {
        // The click on the last lines does not return while the modal dialog is open, so the steps
        // are queued beforehand and run from the dialog's own event loop. That is also why the
        // lambda may capture these locals by reference: they outlive the dialog.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<ExportDialog *>(QApplication::activeModalWidget());
            // If some other modal window came up, it is closed so that the click can return and
            // the test does not hang. `ran` stays false, and the check at the end reports it.
            if (!dialog) {
                if (QWidget *other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            ran = true;
            // Takes the place of the real opener: the path and the kind of file are noted in
            // `opened`, and no program is launched during the test.
            dialog->setFileOpener([this](const QString &path, bool excel) {
                opened << path + (excel ? u(" excel") : u(" text"));
            });
            // Set at each showing, before the steps run, so that exports land in the temporary
            // folder. A step that needs another target overwrites it afterwards.
            child<QLineEdit>(dialog, "JvDirectoryEdit1")->setText(out.path());
            steps(dialog);
            if (dialog->isVisible())
                dialog->close();
        });
        click(window->findChild<QPushButton *>(QStringLiteral("ExportDB")));
        EXPECT_TRUE(ran) << "the export dialog did not show";
    }
    // Reads the store itself and not the window's settings, so a match proves that the value was
    // written.
    int stored(const char *name) { return store->readInteger(keys::mainKey, u(name)); }
    QString storedText(const char *name) { return store->readString(keys::mainKey, u(name)); }
    Dataset &items() { return window->database().table(0); }
    QStringList captions() const { return prompter.captions(); }
    QStringList texts() const
    {
        QStringList list;
        for (const auto &asked : prompter.asked)
            list << asked.text;
        return list;
    }
    QByteArray fileBytes(const QString &name) const
    {
        QFile file(out.filePath(name));
        // The marker keeps a file that was not written from passing as an empty export.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // The TXT lines of the rows the dataset shows, in the fields given, as the export writes them.
    static QByteArray txtOfView(const Dataset &dataset, const QList<int> &fields)
    {
        // Each field is followed by a semicolon, the last one too, and each row by CR LF: the
        // fields a and b give "a;b;\r\n". The text is then encoded as ANSI, so the comparison with
        // the file is byte for byte.
        QString text;
        for (int row = 0; row < dataset.recordCount(); ++row) {
            for (const int field : fields)
                text += dataset.text(row, field) + u';';
            text += u("\r\n");
        }
        return encodeAnsi(text);
    }

    QTemporaryDir out;
    // Collects over all dialogs of one test, so an empty list at the end means that no export
    // opened anything.
    QStringList opened;
};

TEST_F(ExportWindowTest, EveryOptionIsStoredTheMomentItChangesAndShownAgain)
{
    withDialog([&](ExportDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), u("数据导出"));
        EXPECT_TRUE(child<QRadioButton>(dialog, "DB1")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "ExportMode1")->isChecked());
        EXPECT_FALSE(child<QComboBox>(dialog, "ComboBox1")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), u("/"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit2")->text(), u("\\"));
        EXPECT_FALSE(child<QLineEdit>(dialog, "Edit1")->isEnabled());

        // The buttons are numbered from 1 and the stored values from 0: R3 gives 2, Separator2
        // gives 1, ReplaceMode4 gives 3.
        click(child<QRadioButton>(dialog, "R3"));
        EXPECT_EQ(stored("导出文件格式"), 2);
        click(child<QRadioButton>(dialog, "Separator2"));
        EXPECT_EQ(stored("分隔符模式"), 1);
        click(child<QRadioButton>(dialog, "ReplaceMode4"));
        EXPECT_EQ(stored("替换符模式"), 3);
        // The replacement boxes were disabled at first; this mode makes them usable, and with them
        // the button that empties the second one.
        EXPECT_TRUE(child<QLineEdit>(dialog, "Edit1")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(dialog, "Button2")->isEnabled());
        // One click empties the text after the name, stores that at once and disables the button,
        // as nothing is left to clear. A null and an empty QString compare equal, so the check
        // accepts either.
        click(child<QPushButton>(dialog, "Button2"));
        EXPECT_EQ(storedText("后替换符"), QString());
        EXPECT_FALSE(child<QPushButton>(dialog, "Button2")->isEnabled());
        // The typed characters join the "/" already there. The store is read while the box still
        // has the focus, so the text has to be saved on each change and not on leaving the box.
        QLineEdit *prefix = child<QLineEdit>(dialog, "Edit1");
        prefix->setFocus();
        QTest::keyClicks(prefix, QStringLiteral("<<"));
        EXPECT_EQ(storedText("前替换符"), u("/<<"));
        click(child<QRadioButton>(dialog, "ExportMode4"));
        EXPECT_EQ(stored("导出的模式"), 3);
        // The field box was disabled under the first mode and becomes usable with the fourth.
        EXPECT_TRUE(child<QComboBox>(dialog, "ComboBox1")->isEnabled());
        click(child<QRadioButton>(dialog, "ExportMode5"));
        EXPECT_EQ(stored("导出的模式"), 4);
        click(child<QCheckBox>(dialog, "CheckBox1"));
        EXPECT_EQ(stored("导出后打开文本"), 1);
        click(child<QCheckBox>(dialog, "CheckBox2"));
        EXPECT_EQ(stored("导出后关闭窗口"), 1);
        // The table buttons switch the window's tab and fill the field box with that table's fields.
        click(child<QRadioButton>(dialog, "DB3"));
        EXPECT_EQ(window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->currentIndex(), 2);
        EXPECT_GE(child<QComboBox>(dialog, "ComboBox1")->findText(u("MagName")), 0);
        // The row key is not a field of the table's own data, so it must not be offered.
        EXPECT_LT(child<QComboBox>(dialog, "ComboBox1")->findText(u("rowid")), 0);
    });
    EXPECT_TRUE(prompter.asked.isEmpty());
    // The running window's settings have to follow as well, not just the store.
    EXPECT_EQ(window->settings().exportMode, 4);

    // A second opening has to show everything the first one set. The table button needs no stored
    // option for this: the window's tab was left on index 2, which belongs to DB3.
    withDialog([&](ExportDialog *dialog) {
        EXPECT_TRUE(child<QRadioButton>(dialog, "DB3")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "R3")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "Separator2")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "ReplaceMode4")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "ExportMode5")->isChecked());
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), u("/<<"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit2")->text(), QString());
        EXPECT_TRUE(child<QCheckBox>(dialog, "CheckBox1")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(dialog, "CheckBox2")->isChecked());
    });
}

TEST_F(ExportWindowTest, DefaultExportsWhatTheGridShowsAndAllEveryRowLeavingTheGridAsItWas)
{
    // Two categories ticked, a search typed, the Weight column hidden.
    window->findChild<QCheckBox *>(QStringLiteral("CBL1"))->click();
    click(window->findChild<QCheckBox *>(QStringLiteral("CheckBox_武器")));
    click(window->findChild<QCheckBox *>(QStringLiteral("CheckBox_头盔")));
    window->finding().setSearchBoxText(0, u("刀"));
    const int shown = items().recordCount();
    // Both bounds matter: with no row shown the first comparison would be empty, and with all rows
    // shown the default mode and the mode for all rows could not be told apart.
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, items().unfilteredCount());
    // The same index serves as the field in the dataset and as the column in the grid.
    const int weight = items().fieldIndex(u("Weight"));
    window->grid(0)->setColumnHidden(weight, true);
    QList<int> visible;
    // The expected fields, in dataset order, without the row key and without the column hidden
    // above.
    for (int field = 0; field < items().fieldCount(); ++field) {
        if (!items().fields()[field].isRowKey && field != weight)
            visible << field;
    }

    withDialog([&](ExportDialog *dialog) { startExport(dialog); });
    EXPECT_EQ(fileBytes(u("物品.txt")), txtOfView(items(), visible));
    const QString path = QDir::toNativeSeparators(out.filePath(u("物品.txt")));
    EXPECT_EQ(texts(), QStringList{u("导出物品表成功\r\n导出路径：") + path});
    EXPECT_EQ(captions(), QStringList{u("导出提示")});

    // Only the messages are cleared; the ticks, the search and the hidden column stay in force for
    // the second export.
    prompter.asked.clear();
    withDialog([&](ExportDialog *dialog) {
        click(child<QRadioButton>(dialog, "ExportMode2"));
        click(child<QRadioButton>(dialog, "R2"));
        startExport(dialog);
    });
    // Each line ends with CR LF, so the split leaves an empty piece after the last: three rows
    // would give a header, three lines and that piece, five in all.
    const QStringList lines = decodeAnsi(fileBytes(u("物品.csv"))).split(u("\r\n"));
    EXPECT_EQ(lines.size(), items().unfilteredCount() + 2); // the header, every row, the last line end
    // Exporting all rows lifts the row filter but not the choice of columns, so the hidden one
    // stays out.
    EXPECT_FALSE(lines.front().contains(u("Weight")));
    // The grid still shows what it showed.
    EXPECT_EQ(items().recordCount(), shown);
    EXPECT_EQ(items().searchText(), u("刀"));
    EXPECT_TRUE(items().isFiltered());
}

TEST_F(ExportWindowTest, ExcelAsksFirstAndWritesAWorkbook)
{
    // Cancel answers the warning that comes before the workbook is written, so there is one
    // message and no file.
    prompter.answers = {PromptAnswer::Cancel};
    withDialog([&](ExportDialog *dialog) {
        click(child<QRadioButton>(dialog, "R3"));
        startExport(dialog);
    });
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(prompter.asked[0].caption, u("导入提示"));
    EXPECT_TRUE(prompter.asked[0].text.startsWith(u("导出xls且修改后，需自行处理制表符和【\"】")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(u("物品.xlsx"))));

    prompter.asked.clear();
    // The tab is changed before the dialog opens, and the dialog takes its table from it. The
    // Excel format is not chosen again, since the first dialog stored it.
    window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    withDialog([&](ExportDialog *dialog) {
        EXPECT_TRUE(child<QRadioButton>(dialog, "DB2")->isChecked());
        startExport(dialog);
    });
    // This time the warning is followed by the message of success.
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_TRUE(prompter.asked[1].text.startsWith(u("导出怪物表成功")));
    const test::XlsxSheet sheet = test::readXlsx(out.filePath(u("怪物.xlsx")));
    EXPECT_EQ(sheet.sheetNames, QStringList{u("怪物")});
    const Dataset &monsters = window->database().table(1);
    // One row more than the table has: row 0 of the sheet holds the field names, so monster 0 is
    // found in row 1.
    ASSERT_EQ(sheet.rows.size(), monsters.recordCount() + 1);
    EXPECT_EQ(sheet.cell(0, 0), test::textCell(u("Name")));
    EXPECT_EQ(sheet.cell(1, 0), test::textCell(monsters.text(0, monsters.fieldIndex(u("Name")))));
    // Numbers have to arrive as numeric cells, not as text that looks like a number.
    EXPECT_EQ(sheet.cell(1, 1).kind, test::XlsxCell::Kind::Number);
}

TEST_F(ExportWindowTest, FieldOrderOfAnotherDatabaseLastsOneExport)
{
    const QString other = out.filePath(u("other.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
    // The table needs no rows, because just its column order is used. Shine is there as a field
    // the items do not have, to show what the export does with it.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE StdItems (Name TEXT, Shine INTEGER, Idx INTEGER)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    withDialog([&](ExportDialog *dialog) {
        // A file that is no database: the reason, then the option is off again.
        dialog->setFieldOrderChooser([&] { return out.filePath(u("nothing.txt")); });
        // Ticking the box asks the chooser for a file, so the chooser has to be set before the
        // click.
        click(child<QCheckBox>(dialog, "CheckBox3"));
        EXPECT_FALSE(child<QCheckBox>(dialog, "CheckBox3")->isChecked());
        // Two messages: first the reason the file was refused, then the notice that the option has
        // been taken back.
        ASSERT_EQ(prompter.asked.size(), 2);
        EXPECT_EQ(prompter.asked[1].text, u("您尚未选择数据库或选择的数据库有误，已取消了指定字段名"));

        prompter.asked.clear();
        dialog->setFieldOrderChooser([&] { return other; });
        click(child<QCheckBox>(dialog, "CheckBox3"));
        EXPECT_TRUE(child<QCheckBox>(dialog, "CheckBox3")->isChecked());
        // The order is the one in which the other table declares its columns.
        EXPECT_EQ(dialog->fieldOrder(), (QStringList{u("Name"), u("Shine"), u("Idx")}));
        EXPECT_TRUE(prompter.asked.isEmpty());
        startExport(dialog);
        // The export used it and put it away without a word.
        EXPECT_FALSE(child<QCheckBox>(dialog, "CheckBox3")->isChecked());
        EXPECT_TRUE(dialog->fieldOrder().isEmpty());
    });
    // Shine has no counterpart in the items, so its place stays empty but keeps its separator: a
    // name 木剑 with Idx 3 gives "木剑;;3;" and the line end. Fields the other table lacks are left
    // out.
    const int name = items().fieldIndex(u("Name"));
    const int idx = items().fieldIndex(u("Idx"));
    QString expected;
    for (int row = 0; row < items().recordCount(); ++row)
        expected += items().text(row, name) + u(";;") + items().text(row, idx) + u(";\r\n");
    EXPECT_EQ(fileBytes(u("物品.txt")), encodeAnsi(expected));
    EXPECT_EQ(prompter.asked.size(), 1); // the confirmation only
}

TEST_F(ExportWindowTest, NamesWithPrefixThenOpenAndClose)
{
    // Written after the window has started, so the test holds only if the dialog reads the store
    // when it opens. The numbers count from 0: mode 4 belongs to ExportMode5 and exports names
    // alone.
    store->writeInteger(keys::mainKey, u("替换符模式"), 1);
    store->writeInteger(keys::mainKey, u("导出的模式"), 4);
    store->writeInteger(keys::mainKey, u("导出后打开文本"), 1);
    store->writeInteger(keys::mainKey, u("导出后关闭窗口"), 1);
    bool closed = false;
    withDialog([&](ExportDialog *dialog) {
        startExport(dialog);
        // Noted inside the steps, because withDialog() closes a dialog that is still open and the
        // result would look the same afterwards.
        closed = !dialog->isVisible();
    });
    EXPECT_TRUE(closed);
    const QString path = out.filePath(u("物品名字.txt"));
    EXPECT_EQ(opened, QStringList{path + u(" text")});
    const int name = items().fieldIndex(u("Name"));
    // A names export has no separators: the prefix, here the default "/", then the name and the
    // line end.
    QString expected;
    for (int row = 0; row < items().recordCount(); ++row)
        expected += u("/") + items().text(row, name) + u("\r\n");
    EXPECT_EQ(fileBytes(u("物品名字.txt")), encodeAnsi(expected));
    EXPECT_EQ(texts(), QStringList{u("导出物品名字成功\r\n导出路径：") + QDir::toNativeSeparators(path)});
}

TEST_F(ExportWindowTest, FailureNamesTheCauseAndOpensNothing)
{
    store->writeInteger(keys::mainKey, u("导出后打开文本"), 1);
    withDialog([&](ExportDialog *dialog) {
        // Overwrites the folder withDialog() has just set with one that was not created.
        child<QLineEdit>(dialog, "JvDirectoryEdit1")->setText(out.filePath(u("无此目录")));
        startExport(dialog);
        click(child<QRadioButton>(dialog, "ExportMode3"));
        startExport(dialog);
    });
    ASSERT_EQ(prompter.asked.size(), 2);
    EXPECT_TRUE(prompter.asked[0].text.contains(u("导出目录不存在"))) << prompter.asked[0].text.toStdString();
    EXPECT_EQ(prompter.asked[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompter.asked[1].text, u("待添加"));
    EXPECT_TRUE(opened.isEmpty());
}

// A file that cannot be written (held open by another program, a full disk): the words of the dialog
// first, the real reason after them; the old file stays and nothing is opened.
TEST_F(ExportWindowTest, ATargetThatCannotBeWrittenIsSaidWithTheRealReason)
{
    store->writeInteger(keys::mainKey, u("导出后打开文本"), 1);
    const QString target = out.filePath(u("物品.txt"));
    // An earlier export is put in place so that the test can tell whether a failed one touches it.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous export");
    old.close();
    struct Fault
    {
        FileWriteStep step;
        int error;
    };
    // One fault at each end of the write: Create fails before there is any new content, and Rename
    // fails when the finished file should take the old one's place. Both have to leave the old
    // file as it was.
    for (const Fault fault : {Fault{FileWriteStep::Rename, EACCES}, Fault{FileWriteStep::Create, ENOSPC}}) {
        SCOPED_TRACE(int(fault.step));
        prompter.asked.clear();
        injectFileWriteFault(fault.step, fault.error);
        withDialog([&](ExportDialog *dialog) { startExport(dialog); });
        // Cleared before the first assertion, since a fatal failure leaves the test and would
        // otherwise carry the fault into the next one.
        clearFileWriteFault();
        ASSERT_EQ(prompter.asked.size(), 1);
        const QString text = prompter.asked[0].text;
        EXPECT_TRUE(text.startsWith(u("导出失败，原导出的文件可能被其他软件独占打开，请关闭其他软件再导出\r\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(u("物品.txt"))) << text.toStdString(); // the reason names the file
        EXPECT_EQ(prompter.asked[0].icon, PromptIcon::Error);
        EXPECT_EQ(fileBytes(u("物品.txt")), QByteArray("the previous export"));
        EXPECT_TRUE(opened.isEmpty());
    }
}

} // namespace

TEST_F(ExportWindowTest, CancelledBeforeTheFileIsReplacedLeavesNoFileAndTheNextExportRuns)
{
    withDialog([&](ExportDialog *dialog) {
        // Clicked directly and not through startExport(), which would wait for the run to end and
        // leave nothing to cancel.
        click(child<QPushButton>(dialog, "Button3"));
        // The run is on: the dialog holds its controls and refuses to close.
        EXPECT_TRUE(dialog->isRunning());
        EXPECT_FALSE(child<QPushButton>(dialog, "Button3")->isEnabled());
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        // The cancel is only a request; the run has to be waited for before the folder and the
        // messages can be judged.
        ASSERT_TRUE(test::clickRunCancel());
        ASSERT_TRUE(test::waitForBackgroundRuns());
        EXPECT_FALSE(dialog->isRunning());
        // Neither the file nor its temporary file is left in the folder.
        const QStringList left = test::folderSnapshot(out.path()).keys();
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        EXPECT_EQ(texts(), QStringList{u("已取消，没有写入任何内容")});

        // The same dialog is used again, so the cancelled run must have given its controls back.
        startExport(dialog);
    });
    // No column is hidden in this test, so the row key is the only field left out.
    QList<int> fields;
    for (int field = 0; field < items().fieldCount(); ++field) {
        if (!items().fields()[field].isRowKey)
            fields << field;
    }
    EXPECT_EQ(fileBytes(u("物品.txt")), txtOfView(items(), fields));
    // The messages were not cleared in between: the first is that of the cancelled run, the second
    // that of the completed one.
    ASSERT_EQ(texts().size(), 2);
    EXPECT_TRUE(texts()[1].startsWith(u("导出物品表成功"))) << texts()[1].toStdString();
}
