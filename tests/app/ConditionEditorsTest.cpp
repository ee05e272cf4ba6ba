// The trigger, Need and NeedLevel drop-down editors opened on cell values and driven as a user drives
// them: typing, spin changes, list double clicks, "修改", "保存", OK and cancel.
#include "common/Error.h"
#include "journal/ChangeJournal.h"
#include "NeedEditor.h"
#include "NeedLevelEditor.h"
#include "TriggerEditor.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vellora;

namespace {

// Opened without text mode, so "\r\n" stays as it is and comparisons cover the line ends. A file
// that cannot be opened reads as empty, which still fails against the non-empty scripts expected
// here.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the context an editor gets from a cell: the field with its type, and a lookup for the
// other columns of the row. The lookup holds its own copy of the row, so it stays usable after
// this function returns. A test that needs dbFolder sets it afterwards.
DropDownContext contextFor(const QString &field, FieldType type, const QVariantMap &row,
                           const QString &versionDir = {})
{
    DropDownContext context;
    context.field = FieldDef{field, type};
    context.versionDir = versionDir;
    context.rowValue = [row](const QString &name) {
        // A QVariantMap lookup is case-sensitive, so the keys are compared one by one; "AniCount"
        // and "Anicount" then find the same column. An unknown column gives an invalid QVariant.
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return QVariant();
    };
    return context;
}

// Section 7 has its body in braces and section 8 has none. Tests open 7 and use 8 as the number
// that is already taken.
const QByteArray kScript =
    "[@StdModeFunc7]\r\n{\r\n#ACT\r\nGIVE A 1\r\n}\r\n\r\n[@StdModeFunc8]\r\n#ACT\r\nX\r\n";

// Each test works on its own temporary folder with a fresh copy of the script, while a single
// editor is reused for every open() within the test, so state left from an earlier opening would
// show.
class TriggerEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Mir200/Envir/Market_Def"))));
        QFile file(script());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kScript);
    }
    // Only a path: SetUp does not create this folder. It lies under the same root as the script,
    // and the change journal is located from it.
    QString dbFolder() const { return m_dir.filePath(QStringLiteral("Mud2/DB")); }
    QString script() const
    {
        return m_dir.filePath(QStringLiteral("Mir200/Envir/Market_Def/QFunction-0.txt"));
    }
    // The defaults, StdMode 2 with Shape 1, describe an item that has a trigger script. Tests vary
    // them to reach the refusals, and vary the field type to narrow the numbers the cell can hold.
    void open(qint64 anicount, FieldType type = FieldType::Int32, int stdMode = 2, int shape = 1)
    {
        DropDownContext context = contextFor(QStringLiteral("Anicount"), type,
                                             {{QStringLiteral("StdMode"), stdMode},
                                              {QStringLiteral("Shape"), shape},
                                              {QStringLiteral("Name"), QStringLiteral("回城卷")}},
                                             m_dir.path());
        context.dbFolder = dbFolder();
        m_editor.open(anicount, context);
        m_editor.show();
    }
    void typeAtEnd(const QString &text)
    {
        m_editor.textBox()->moveCursor(QTextCursor::End);
        // Line breaks are sent as the Return key between the parts. "\nTAKE B 2" splits into an
        // empty part and "TAKE B 2", so Return is pressed first and the text lands on a new line.
        const QStringList parts = text.split(u'\n');
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                QTest::keyClick(m_editor.textBox(), Qt::Key_Return);
            QTest::keyClicks(m_editor.textBox(), parts[i]);
        }
    }
    QTemporaryDir m_dir;
    TriggerEditor m_editor;
};

TEST_F(TriggerEditorTest, OpensOnTheSectionWithSaveDisabled)
{
    open(7);
    EXPECT_EQ(m_editor.itemFrame()->title(), QStringLiteral("当前选择的物品：回城卷"));
    // The box shows the section without its braces and trailing blank line, and with "\n" where
    // the file has "\r\n".
    EXPECT_EQ(m_editor.textBox()->toPlainText(), QStringLiteral("[@StdModeFunc7]\n#ACT\nGIVE A 1"));
    EXPECT_EQ(m_editor.numberBox()->value(), 7);
    EXPECT_FALSE(m_editor.saveButton()->isEnabled());
    EXPECT_NE(m_editor.findChild<QLabel *>(QStringLiteral("NoteLabel")), nullptr);
}

TEST_F(TriggerEditorTest, RefusesItemsWithoutAScript)
{
    // Number 0 is refused for StdMode 31 and Shape 0, while 7 is accepted for the same item below,
    // so here the number decides. The next two keep 7 and are refused for their StdMode and Shape.
    EXPECT_THROW(open(0, FieldType::Int32, 31, 0), Error);
    EXPECT_THROW(open(7, FieldType::Int32, 2, 0), Error);
    EXPECT_THROW(open(7, FieldType::Int32, 5, 1), Error);
    EXPECT_NO_THROW(open(7, FieldType::Int32, 31, 0));
    EXPECT_THROW(open(300, FieldType::Byte), Error); // the cell could never hold what the spin shows
}

TEST_F(TriggerEditorTest, CheckThenSaveWritesTheFileAndNoNumberWhenItIsTheSame)
{
    open(7);
    QSignalSpy finished(&m_editor, &DropDownEditor::finished);
    typeAtEnd(QStringLiteral("\nTAKE B 2"));
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    ASSERT_TRUE(m_editor.saveButton()->isEnabled()) << m_editor.errorLabel()->text().toStdString();
    EXPECT_EQ(fileBytes(script()), kScript); // "修改" writes nothing
    QTest::mouseClick(m_editor.saveButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    // The editor finished with true, yet the number is still 7, so there is nothing to write to
    // the cell; only the script changed.
    EXPECT_FALSE(m_editor.result().isValid());
    QByteArray expected = kScript;
    // The new line is expected inside the braces and with "\r\n", although the text box showed
    // neither.
    expected.replace("GIVE A 1\r\n", "GIVE A 1\r\nTAKE B 2\r\n");
    EXPECT_EQ(fileBytes(script()), expected);

    // The save is an entry of the database's change journal, and undoing it gives the file back.
    ChangeJournal journal(journalFolderOf(dbFolder()));
    const QList<JournalEntry> entries = journal.entries(kJournalFiles);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].summary, QStringLiteral("保存触发脚本 [@StdModeFunc7]"));
    journal.undo({}, kJournalFiles);
    EXPECT_EQ(fileBytes(script()), kScript);
}

TEST_F(TriggerEditorTest, SpinRenumbersTheHeaderAndSaveReturnsTheNewNumber)
{
    open(7);
    // Changing the spin box rewrites the header line in the text at once, before any check.
    m_editor.numberBox()->setValue(12);
    EXPECT_TRUE(m_editor.textBox()->toPlainText().startsWith(QStringLiteral("[@StdModeFunc12]\n")));
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    QTest::mouseClick(m_editor.saveButton(), Qt::LeftButton);
    EXPECT_EQ(m_editor.result(), QVariant(12));
    QByteArray expected = kScript;
    // The section is renamed where it stands. A save that added section 12 and kept section 7
    // would fail this comparison.
    expected.replace("[@StdModeFunc7]", "[@StdModeFunc12]");
    EXPECT_EQ(fileBytes(script()), expected);
}

TEST_F(TriggerEditorTest, AnyChangeAfterCheckDisablesSave)
{
    open(7);
    typeAtEnd(QStringLiteral("\nA"));
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    ASSERT_TRUE(m_editor.saveButton()->isEnabled());
    // A check vouches only for the text and number it saw, so one more letter, or below a new
    // number, must take the save button away until the next check.
    typeAtEnd(QStringLiteral("B"));
    EXPECT_FALSE(m_editor.saveButton()->isEnabled());
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    ASSERT_TRUE(m_editor.saveButton()->isEnabled());
    m_editor.numberBox()->setValue(13);
    EXPECT_FALSE(m_editor.saveButton()->isEnabled());
    EXPECT_EQ(fileBytes(script()), kScript);
}

TEST_F(TriggerEditorTest, UsedNumberShowsTheMessageAndWritesNothing)
{
    open(7);
    // Section 8 is already in the script. The clash is reported when the check button is pressed.
    m_editor.numberBox()->setValue(8);
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    EXPECT_EQ(m_editor.errorLabel()->text(),
              QStringLiteral("错误提示：该[@StdModeFunc8]段已存在或触发号有重复"));
    EXPECT_FALSE(m_editor.saveButton()->isEnabled());
    EXPECT_EQ(fileBytes(script()), kScript);
}

TEST_F(TriggerEditorTest, NumberTheFieldCannotHoldIsRefusedBeforeWriting)
{
    open(7, FieldType::Int16);
    EXPECT_EQ(m_editor.numberBox()->maximum(), 32767);
    // The spin box stops at 32767 for a 16-bit field, but a header typed by hand gets round that
    // limit, so the check has to test the number in the text as well.
    m_editor.textBox()->setPlainText(QStringLiteral("[@StdModeFunc40000]\n#ACT\nGIVE A 1"));
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    EXPECT_TRUE(m_editor.errorLabel()->text().contains(QStringLiteral("超出范围")));
    EXPECT_FALSE(m_editor.saveButton()->isEnabled());
    EXPECT_EQ(fileBytes(script()), kScript);
}

TEST_F(TriggerEditorTest, CheckWithoutChangeAndCancelCloseWithoutWriting)
{
    open(7);
    QSignalSpy finished(&m_editor, &DropDownEditor::finished);
    // Nothing was changed, so the check has nothing to verify and closes the editor with false,
    // just as cancel does.
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    // takeFirst() also empties the spy, so the next closing is again counted as one.
    EXPECT_FALSE(finished.takeFirst().first().toBool());
    open(7);
    typeAtEnd(QStringLiteral("\nX"));
    // The check is passed on purpose: even with the save button enabled, cancel must leave the
    // file alone.
    QTest::mouseClick(m_editor.checkButton(), Qt::LeftButton);
    QTest::mouseClick(m_editor.cancelButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(fileBytes(script()), kScript);
    open(7); // a second opening starts with "保存" disabled again
    EXPECT_FALSE(m_editor.saveButton()->isEnabled());
}

TEST(NeedEditorTest, ReadsTheConditionAndTakesAKindFromTheList)
{
    NeedEditor editor;
    // The reading is put together from several columns: Need 0 is the kind, and the 22 comes from
    // the row's NeedLevel, giving "佩带需 22 级".
    editor.open(0, contextFor(QStringLiteral("Need"), FieldType::Byte,
                              {{QStringLiteral("StdMode"), 5}, {QStringLiteral("NeedLevel"), 22}}));
    editor.show();
    EXPECT_EQ(editor.leadLabel()->text(), QStringLiteral("佩带需"));
    EXPECT_EQ(editor.valueLabel()->text(), QStringLiteral("22"));
    EXPECT_EQ(editor.unitLabel()->text(), QStringLiteral("级"));
    // The upper limit comes from the field's type, here a byte.
    EXPECT_EQ(editor.kindBox()->maximum(), 255);
    ASSERT_EQ(editor.list()->rowCount(), 23);
    EXPECT_FALSE(editor.result().isValid()); // OK without a change writes nothing

    // The row is looked up by its code, so the test does not depend on the order of the list. If
    // 81 is missing, row81 stays -1 and the assertion stops the test before that index is used.
    int row81 = -1;
    for (int row = 0; row < editor.list()->rowCount(); ++row) {
        if (editor.list()->item(row, 0)->text() == QStringLiteral("81"))
            row81 = row;
    }
    ASSERT_GE(row81, 0);
    EXPECT_EQ(editor.list()->item(row81, 1)->text(),
              QStringLiteral("佩带时需指定类型会员，及大于或等于指定会员等级"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // The row may lie below the visible part. Scrolling comes first because visualItemRect()
    // depends on the scroll position and the click must land inside the viewport.
    editor.list()->scrollToItem(editor.list()->item(row81, 0));
    const QRect shown = editor.list()->visualItemRect(editor.list()->item(row81, 0));
    // A double click as the system delivers it: a press and release, then the double click.
    QTest::mouseClick(editor.list()->viewport(), Qt::LeftButton, {}, shown.center());
    QTest::mouseDClick(editor.list()->viewport(), Qt::LeftButton, {}, shown.center());
    EXPECT_EQ(editor.kindBox()->value(), 81);
    EXPECT_EQ(editor.leadLabel()->text(), QStringLiteral("佩带需")); // the opened condition's reading stays
    // The spy is created after the double click, so the one signal it counts comes from the OK
    // button.
    QSignalSpy finished(&editor, &DropDownEditor::finished);
    QTest::mouseClick(editor.okButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(editor.result(), QVariant(81));
}

TEST(NeedEditorTest, KindFortyNineEditsTheAmountInNeed)
{
    NeedEditor editor;
    // With StdMode 49 and AniCount 1, Need is read as an amount of gold and not as a kind code, so
    // the list of kinds is hidden and the spin box edits the amount itself.
    editor.open(60000, contextFor(QStringLiteral("Need"), FieldType::Int32,
                                  {{QStringLiteral("StdMode"), 49},
                                   {QStringLiteral("AniCount"), 1},
                                   {QStringLiteral("NeedLevel"), 0}}));
    editor.show();
    EXPECT_EQ(editor.leadLabel()->text(), QStringLiteral("需"));
    EXPECT_EQ(editor.valueLabel()->text(), QStringLiteral("60000"));
    EXPECT_EQ(editor.unitLabel()->text(), QStringLiteral("金币提取经验"));
    EXPECT_EQ(editor.amountCaption()->text(), QStringLiteral("提取经验需要金币:"));
    EXPECT_FALSE(editor.list()->isVisible());
    editor.kindBox()->setValue(70000);
    EXPECT_EQ(editor.result(), QVariant(70000));
}

TEST(NeedEditorTest, RefusesValuesTheSpinCannotShow)
{
    NeedEditor editor;
    // Three ways to be refused: 300 is above a byte's 255, -1 is negative although an Int32 could
    // store it, and "abc" is no number.
    EXPECT_THROW(editor.open(300, contextFor(QStringLiteral("Need"), FieldType::Byte, {})), Error);
    EXPECT_THROW(editor.open(-1, contextFor(QStringLiteral("Need"), FieldType::Int32, {})), Error);
    EXPECT_THROW(
        editor.open(QStringLiteral("abc"), contextFor(QStringLiteral("Need"), FieldType::String, {})), Error);
}

class NeedLevelEditorTest : public ::testing::Test
{
protected:
    // The value under test is NeedLevel; need is the kind that decides how it is split into rows.
    // The default StdMode 5 uses these kinds, while 49 is passed where Need means something else.
    void open(qint64 value, int need, FieldType type = FieldType::Int32, int stdMode = 5, int aniCount = 0)
    {
        m_editor.open(value, contextFor(QStringLiteral("NeedLevel"), type,
                                        {{QStringLiteral("StdMode"), stdMode},
                                         {QStringLiteral("AniCount"), aniCount},
                                         {QStringLiteral("Need"), need}}));
        m_editor.show();
    }
    NeedLevelEditor m_editor;
};

TEST_F(NeedLevelEditorTest, JobKindComposesFromLevelAndJob)
{
    // The value packs two numbers: 131073 = 2 * 65536 + 1, so level 2 and job 1, which is 法师. Job
    // 2 then gives 131074, and level 3 gives 3 * 65536 + 2 = 196610.
    open(131073, 10);
    EXPECT_EQ(m_editor.highCaption()->text(), QStringLiteral("人物等级等于或大于:"));
    EXPECT_EQ(m_editor.highBox()->value(), 2);
    EXPECT_TRUE(m_editor.jobBox()->isVisible());
    EXPECT_FALSE(m_editor.lowBox()->isVisible());
    EXPECT_EQ(m_editor.jobBox()->currentText(), QStringLiteral("法师"));
    EXPECT_FALSE(m_editor.result().isValid());
    m_editor.jobBox()->setCurrentIndex(2);
    EXPECT_EQ(m_editor.valueBox()->value(), 131074);
    m_editor.highBox()->setValue(3);
    EXPECT_EQ(m_editor.valueBox()->value(), 196610);
    m_editor.valueBox()->setValue(5); // a direct change gives way to the composition
    EXPECT_EQ(m_editor.valueBox()->value(), 196610);
    QSignalSpy finished(&m_editor, &DropDownEditor::finished);
    QTest::mouseClick(m_editor.okButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(m_editor.result(), QVariant(196610));
}

TEST_F(NeedLevelEditorTest, PackedRowsPerKind)
{
    // 2949122 = 45 * 65536 + 2, so 45 in the first row and 2 in the second.
    open(2949122, 40);
    EXPECT_EQ(m_editor.highBox()->value(), 45);
    EXPECT_EQ(m_editor.lowCaption()->text(), QStringLiteral("人物转生等级:"));
    EXPECT_EQ(m_editor.lowBox()->value(), 2);
    // A step of 65536 moves the high part by one and leaves the low part as it is.
    EXPECT_EQ(m_editor.valueBox()->singleStep(), 65536);

    open(196610, 81); // member type 2 in the low part, level 3 in the high part
    EXPECT_EQ(m_editor.highCaption()->text(), QStringLiteral("人物会员类型等于:"));
    EXPECT_EQ(m_editor.highBox()->value(), 2);
    EXPECT_EQ(m_editor.lowCaption()->text(), QStringLiteral("会员等级大于等于"));
    EXPECT_EQ(m_editor.lowBox()->value(), 3);
    // For kind 81 the rows are swapped: highBox edits the low part. Setting it to 1 turns 3 *
    // 65536 + 2 into 3 * 65536 + 1; composing it as for kind 40 would put the 1 in the high part.
    m_editor.highBox()->setValue(1);
    EXPECT_EQ(m_editor.valueBox()->value(), 3 * 65536 + 1);
}

TEST_F(NeedLevelEditorTest, SingleValueKinds)
{
    open(22, 0);
    EXPECT_EQ(m_editor.valueCaption()->text(), QStringLiteral("人物等级等于或大于:"));
    EXPECT_FALSE(m_editor.highBox()->isVisible());
    EXPECT_FALSE(m_editor.jobBox()->isVisible());

    open(1, 6);
    // With a step of 0 the arrows change nothing, so stepUp() leaves the value at 1.
    EXPECT_EQ(m_editor.valueBox()->singleStep(), 0);
    m_editor.valueBox()->stepUp();
    EXPECT_EQ(m_editor.valueBox()->value(), 1);

    open(0, 25000, FieldType::Int32, 49, 0); // kind 49: the amount is in Need, NeedLevel is plain
    EXPECT_EQ(m_editor.valueCaption()->text(), QStringLiteral("NeedLevel："));
    EXPECT_FALSE(m_editor.highBox()->isVisible());
}

TEST_F(NeedLevelEditorTest, AJobPartOutsideTheJobsOpensShownAsSuchUntilAJobIsChosen)
{
    open(7, 10); // level 0, job 7
    EXPECT_TRUE(m_editor.jobBox()->isVisible());
    // The unknown job is shown as an extra entry of the box, so opening the cell neither hides the
    // stored number nor turns it into one of the three jobs.
    EXPECT_EQ(m_editor.jobBox()->currentText(), QStringLiteral("7（不是职业）"));
    EXPECT_TRUE(m_editor.errorLabel()->isVisibleTo(&m_editor));
    EXPECT_TRUE(m_editor.errorLabel()->text().contains(QStringLiteral("职业部分7不是0～2")));
    EXPECT_EQ(m_editor.valueBox()->value(), 7);
    // OK does nothing while the job is none of the three.
    QSignalSpy finished(&m_editor, &DropDownEditor::finished);
    QTest::mouseClick(m_editor.okButton(), Qt::LeftButton);
    EXPECT_EQ(finished.count(), 0);
    // While the job is invalid the value is not recomposed, so the new level leaves it at 7. The
    // level is not lost: choosing job 1 below composes 4 * 65536 + 1.
    m_editor.highBox()->setValue(4);
    EXPECT_EQ(m_editor.valueBox()->value(), 7);

    m_editor.jobBox()->setCurrentIndex(1); // 法师
    EXPECT_FALSE(m_editor.errorLabel()->isVisibleTo(&m_editor));
    EXPECT_EQ(m_editor.valueBox()->value(), 4 * 65536 + 1);
    QTest::mouseClick(m_editor.okButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(m_editor.result(), QVariant(4 * 65536 + 1));

    // The next opening on a sound value shows only the three jobs.
    open(131073, 10);
    // The extra entry from the earlier opening must be gone, since the same editor is opened
    // again.
    EXPECT_EQ(m_editor.jobBox()->count(), 3);
    EXPECT_FALSE(m_editor.errorLabel()->isVisibleTo(&m_editor));
}

TEST_F(NeedLevelEditorTest, RefusesWhatTheRowsCannotShowAndCancelWritesNothing)
{
    EXPECT_THROW(open(-1, 0), Error);
    EXPECT_THROW(open(40000, 0, FieldType::Int16), Error);
    // The same editor still opens normally after two refused openings. 40000 was refused because
    // the field ends at 32767, which is now the box's maximum.
    open(22, 0, FieldType::Int16);
    EXPECT_EQ(m_editor.valueBox()->maximum(), 32767);
    m_editor.valueBox()->setValue(30);
    QSignalSpy finished(&m_editor, &DropDownEditor::finished);
    QTest::mouseClick(m_editor.cancelButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
}

} // namespace
