// "批量爆率生成": one drop text written into the drop files of a list of monster names, with progress.
#include "SameDropsDialog.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "drops/DropBatch.h"
#include "drops/DropText.h"

#include <memory>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Makes a box without a parent; the caller must put it into a layout, as the constructor does
// through framed(), or nothing would delete it.
QPlainTextEdit *memo(const char *name)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(QString::fromLatin1(name));
    // Without wrapping, one line on screen is one line of text, which keeps a long drop line from
    // looking like two.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap); // both scroll bars
    return edit;
}

// Adding `content` to the box's layout makes the box its parent. The box itself has no parent
// until the caller adds it to the dialog's grid.
QGroupBox *framed(const QString &title, QWidget *content)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

// The two text boxes span both rows of columns 0 and 1; the option and the settings are stacked in
// column 2, which gets no stretch, so extra width goes to the texts.
SameDropsDialog::SameDropsDialog(Prompter &prompter, const QString &dbFolder, const QStringList &names,
                                 QWidget *parent)
    : DropToolDialog(parent), m_prompter(prompter), m_dbFolder(dbFolder)
{
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("批量爆率生成"));
    auto *grid = new QGridLayout(this);
    m_dropText = memo("Memo1");
    m_names = memo("Memo2");
    // One name to a line. The list only seeds the box: generate() reads the box again, so names
    // the user adds or removes count.
    m_names->setPlainText(names.join(u'\n'));
    grid->addWidget(framed(QStringLiteral("爆率内容"), m_dropText), 0, 0, 2, 1);
    grid->addWidget(framed(QStringLiteral("怪物名字"), m_names), 0, 1, 2, 1);

    m_append = new QCheckBox(QStringLiteral("爆率文件存在时追加数据"));
    m_append->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(framed(QStringLiteral("可选项"), m_append), 0, 2);

    auto *settings = new QWidget;
    auto *settingsColumn = new QVBoxLayout(settings);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    auto *help = new QLabel(QStringLiteral(
        "1、该功能仅为批量生成相同爆率\r\n2、怪物名字可自行增删名字\r\n3、确定无误后，生成即可\r\n"
        "4、可用该功能批量生成文本文档"));
    help->setObjectName(QStringLiteral("Label1"));
    settingsColumn->addWidget(help);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 would turn the bar into Qt's moving busy display; 0 to 1 with value 0
    // shows it empty.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    settingsColumn->addWidget(m_progress);
    m_generate = new QPushButton(QStringLiteral("批量生成"));
    m_generate->setObjectName(QStringLiteral("Button1"));
    settingsColumn->addWidget(m_generate);
    settingsColumn->addStretch(1);
    grid->addWidget(framed(QStringLiteral("设置爆率"), settings), 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    resize(760, 420);

    connect(m_generate, &QPushButton::clicked, this, [this] { generate(); });
}

void SameDropsDialog::generate()
{
    // A second call during a run returns before the question is asked.
    if (isRunning())
        return;
    if (m_prompter.ask(
            QStringLiteral(
                "1、复制需要保存的爆率内容到剪切板中\r\n2、框选需要生成爆率的怪物名字，然后右键点击该按钮\r\n"
                "此操作会覆盖原有爆率文件，确定继续生成吗？"),
            QStringLiteral("生成相同爆率"), PromptIcon::Question, PromptButtons::OkCancel,
            PromptAnswer::Ok) != PromptAnswer::Ok)
        return;
    // Read only after the question is answered. An empty list returns while the inputs are still
    // enabled, so this exit has nothing to restore.
    const QStringList names = textLines(m_names->toPlainText());
    if (names.isEmpty()) {
        m_prompter.inform(QStringLiteral("对不起，您的没有填写怪物名称无法生成"),
                          QStringLiteral("批量爆率生成"));
        return;
    }
    // From here on the finish handler is what enables the inputs again, so no plain return may be
    // added between this line and runInBox().
    setInputsEnabled(false);
    // The list is not empty here, so the maximum is at least 1: 40 names give a range of 0 to 40.
    m_progress->setRange(0, int(names.size()));
    // The work gets copies of the folder, the text and the tick, and does not capture `this`, so
    // it reads no widget while it runs.
    const QString dbFolder = m_dbFolder;
    const QString dropText = m_dropText->toPlainText();
    const bool append = m_append->isChecked();
    // Shared by both lambdas: the work fills it and the finish handler reads it, so it lives until
    // the last of them is gone.
    auto result = std::make_shared<SameDropsResult>();
    runInBox(
        QStringLiteral("正在生成爆率文件……"), m_progress,
        [names, dropText, append, dbFolder, result](const ProgressCallback &progress, CancelToken &cancel) {
            // Comes before the writing: if this throws, writeSameDrops() is not started.
            requireDatabase(dbFolder);
            *result = writeSameDrops(names, dropText, append, dbFolder, progress, &cancel);
        },
        [this, result](const RunOutcome &outcome) {
            // Done before the outcome is looked at, so success, cancelling and failure all leave
            // the dialog ready for another run.
            setInputsEnabled(true);
            m_progress->setValue(0);
            // Tested ahead of ok(), so that a cancelled run gets its own text and not the general
            // failure message.
            if (outcome.cancelled) {
                m_prompter.inform(runFailureText(outcome), QStringLiteral("批量爆率生成"));
                return;
            }
            if (!outcome.ok()) {
                m_prompter.inform(QStringLiteral("生成失败！其他错误"), QStringLiteral("批量爆率生成"),
                                  PromptIcon::Error);
                return;
            }
            // The failed names are only counted here, not listed.
            m_prompter.inform(
                QStringLiteral("共计选择：[%1]个怪物\r\n成功数量：[%2]个怪物\r\n失败数量：[%3]个怪物\r\n"
                               "如包含特殊字符，将不会被生成！！！！")
                    .arg(result->total)
                    .arg(result->written)
                    .arg(result->failed.size()),
                QStringLiteral("批量爆率生成"));
        });
}

// The casts give the braced list one element type; the pointers are of different widget classes
// and would not compile together without them.
void SameDropsDialog::setInputsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(m_generate), static_cast<QWidget *>(m_append),
                       static_cast<QWidget *>(m_dropText), static_cast<QWidget *>(m_names)})
        w->setEnabled(enabled);
}

} // namespace vellora
