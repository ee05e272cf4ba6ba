// The drop-down editor of the item Anicount column: shows the item's script section, lets the user edit
// and renumber it, writes it back into the script file and gives the number to the cell.
#include "TriggerEditor.h"

#include "common/Error.h"
#include "journal/ChangeJournal.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Edits one section of a script file together with the number that names it. open() checks the
// item, reads the file and loads the section; check() turns the text into a prepared edit, and
// save() writes that edit and nothing else. A change by the user in between, to the text or the
// number, drops the prepared edit. m_opening keeps the number the section was read under, while
// m_current follows the header shown in the box. m_busy marks changes made by the code itself, so
// that the widgets' signals don't treat them as the user's.
const QString kItemCaption = QStringLiteral("当前选择的物品：");
const QString kErrorCaption = QStringLiteral("错误提示：");

// Reads a field of the row as a whole number. A context without a row reader and a value that is
// no whole number both give -1, which matches none of the kinds and shapes open() accepts.
qint64 rowNumber(const DropDownContext &context, const QString &field)
{
    qint64 number = -1;
    if (!context.rowValue || !wholeNumberOf(context.rowValue(field), number))
        return -1;
    return number;
}

} // namespace

TriggerEditor::TriggerEditor(QWidget *parent) : DropDownEditor(parent)
{
    setObjectName(QStringLiteral("TDropDownForm3"));
    setWindowTitle(QStringLiteral("触发号"));

    m_itemFrame = new QGroupBox(kItemCaption, this);
    m_itemFrame->setObjectName(QStringLiteral("GroupBox1"));
    auto *numberCaption = new QLabel(QStringLiteral("触发号:"), m_itemFrame);
    m_number = new QSpinBox(m_itemFrame);
    m_number->setObjectName(QStringLiteral("SpinEdit1"));
    m_number->setRange(0, 65535);
    m_checkButton = new QPushButton(QStringLiteral("修改"), m_itemFrame);
    m_checkButton->setObjectName(QStringLiteral("Button3"));
    m_saveButton = new QPushButton(QStringLiteral("保存"), m_itemFrame);
    m_saveButton->setObjectName(QStringLiteral("Button1"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), m_itemFrame);
    m_cancelButton->setObjectName(QStringLiteral("Button2"));
    m_errorLabel = new QLabel(kErrorCaption, m_itemFrame);
    m_errorLabel->setObjectName(QStringLiteral("Label2"));
    m_errorLabel->setWordWrap(true);
    m_text = new QPlainTextEdit(m_itemFrame);
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setMinimumSize(520, 300);

    auto *controls = new QHBoxLayout;
    controls->addWidget(numberCaption);
    controls->addWidget(m_number);
    controls->addStretch(1);
    controls->addWidget(m_checkButton);
    controls->addWidget(m_saveButton);
    controls->addWidget(m_cancelButton);
    auto *frameLayout = new QVBoxLayout(m_itemFrame);
    frameLayout->addLayout(controls);
    frameLayout->addWidget(m_errorLabel);
    frameLayout->addWidget(m_text, 1);

    auto *noteFrame = new QGroupBox(QStringLiteral("说明"), this);
    noteFrame->setObjectName(QStringLiteral("NoteFrame"));
    auto *note = new QLabel(
        QStringLiteral(
            "该功能仅为方便查看和简易修改，如要调试测试，请自行备份QFunction-0.txt，如果更多功能可定制"),
        noteFrame);
    note->setObjectName(QStringLiteral("NoteLabel"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: red;"));
    auto *noteLayout = new QVBoxLayout(noteFrame);
    noteLayout->addWidget(note);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_itemFrame, 1);
    layout->addWidget(noteFrame);

    m_saveButton->setEnabled(false);
    // With keyboard tracking on, as by default, a spin box reports each typed digit: typing 12
    // calls renumber(1) and then renumber(12).
    connect(m_number, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_busy)
            renumber(value);
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_busy)
            discardPrepared();
    });
    connect(m_checkButton, &QPushButton::clicked, this, [this] { check(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

// Every refusal is thrown before the widgets are loaded, but the last result and prepared edit are
// already gone by then, so a refused opening can't hand out an earlier number.
void TriggerEditor::open(const QVariant &value, const DropDownContext &context)
{
    m_result = QVariant();
    m_prepared.reset();
    m_saveButton->setEnabled(false);

    qint64 number = -1;
    if (!wholeNumberOf(value, number))
        number = -1;
    const qint64 stdMode = rowNumber(context, QStringLiteral("StdMode"));
    const qint64 shape = rowNumber(context, QStringLiteral("Shape"));
    // Kind 2 with shape 1 and number 5 passes; kind 2 with shape 0, or kind 31 with number 0, is
    // refused.
    const bool runsScript = number > 0 && ((stdMode == 2 && shape == 1) || stdMode == 31);
    if (!runsScript)
        throw Error(QStringLiteral(
            "该物品没有触发脚本：只有分类号为2且外形为1、或分类号为31，且触发号大于0的物品才能编辑触发段"));
    // Tested before the number box is set: a spin box clamps a value outside its range and would
    // then show a different number from m_opening.
    m_range = fieldRange(context.field, {0, 65535});
    if (!m_range.contains(number))
        throw Error(QStringLiteral("触发号%1超出可编辑的范围（%2）").arg(number).arg(m_range.text()));
    if (context.versionDir.trimmed().isEmpty())
        throw Error(QStringLiteral("未设置版本目录，找不到脚本文件QFunction-0.txt"));
    m_file = ScriptFile::read(scriptFilePath(context.versionDir));
    m_dbFolder = context.dbFolder;

    // setRange(), setValue() and setPlainText() all can emit change signals. Without the flag,
    // renumber() would run on the previous item's text and m_current.
    m_busy = true;
    const QString name = context.rowValue ? context.rowValue(QStringLiteral("Name")).toString() : QString();
    m_itemFrame->setTitle(kItemCaption + name);
    m_number->setRange(int(m_range.min), int(m_range.max));
    m_number->setValue(int(number));
    m_text->setPlainText(m_file.sectionLines(number).join(u'\n'));
    m_opening = number;
    m_current = number;
    m_busy = false;
}

// Rewrites the first line that contains the header of m_current, ignoring case, and leaves the
// rest of the text alone. If no line has it, the text and m_current stay as they are, so the next
// number still looks for the header last known to be there.
void TriggerEditor::renumber(int number)
{
    discardPrepared();
    const QString from = scriptSectionHeader(m_current);
    QStringList lines = m_text->toPlainText().split(u'\n');
    for (QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (!line.contains(from, Qt::CaseInsensitive))
            continue;
        line.replace(from, scriptSectionHeader(number), Qt::CaseInsensitive);
        m_busy = true;
        m_text->setPlainText(lines.join(u'\n'));
        m_busy = false;
        // Moves only along with the header: going from 5 to 1 to 12, the second step must search
        // for the header of 1.
        m_current = number;
        return;
    }
}

// Prepares the edit without writing the file. On an Error the box keeps the user's text, and the
// message is shown beside it.
void TriggerEditor::check()
{
    ScriptEdit edit;
    try {
        // m_opening is passed, not m_current, because m_file still holds the section under the
        // number it was read with.
        edit = m_file.prepare(m_opening, m_text->toPlainText().split(u'\n'), m_range);
    } catch (const Error &e) {
        showError(e.text());
        return;
    }
    // Nothing to write: the editor closes as if cancelled, and the result stays empty as open()
    // left it.
    if (!edit.changed) {
        reject();
        return;
    }
    // The box keeps what the user typed but for the empty lines above the header, which are no part
    // of the section.
    QStringList lines = m_text->toPlainText().split(u'\n');
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    // Without the flag, setValue() would call renumber() while m_current is still the old number,
    // and so could alter the text just checked.
    m_busy = true;
    m_text->setPlainText(lines.join(u'\n'));
    m_number->setValue(int(edit.number));
    m_busy = false;
    m_current = edit.number;
    // The prepared edit and the enabled button go together, here and in discardPrepared().
    m_prepared = edit;
    m_saveButton->setEnabled(true);
}

void TriggerEditor::save()
{
    // Dereferencing an empty optional is undefined, so a call with nothing prepared ends here.
    if (!m_prepared)
        return;
    try {
        const ScriptEdit &edit = *m_prepared;
        recordFileSave(m_dbFolder, m_file.path(), QStringLiteral("保存触发脚本 [@StdModeFunc%1]").arg(edit.number),
                       [&] { m_file.write(edit); });
    } catch (const Error &e) {
        // The prepared edit is kept and the editor stays open, so the save can be tried again.
        showError(e.text());
        return;
    }
    // Set before accept(), whose signals may lead a listener to read result(). A section opened as
    // 5 and saved as 12 gives 12; saved as 5 with new text it gives an empty value.
    if (m_prepared->number != m_opening)
        m_result = int(m_prepared->number);
    accept();
}

void TriggerEditor::discardPrepared()
{
    m_prepared.reset();
    m_saveButton->setEnabled(false);
}

void TriggerEditor::showError(const QString &text)
{
    m_errorLabel->setText(kErrorCaption + text);
}

} // namespace vellora
