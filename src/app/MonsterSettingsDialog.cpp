// "怪物高级设置": an empty drop file for every monster that has none, with progress and a list of names left
// out.
#include "MonsterSettingsDialog.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "drops/DropBatch.h"

#include <memory>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace vellora {

// Tests the program folder on each call, so the answer follows the folder's permissions at that
// moment.
QString notCreatedListPath()
{
    const QString name = QStringLiteral("未创建的怪物名.txt");
    const QString appDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(appDir).isWritable())
        return QDir(appDir).filePath(name);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // writableLocation only names a folder, which may not exist yet; without it the list could not
    // be written there.
    QDir().mkpath(data);
    return QDir(data).filePath(name);
}

MonsterSettingsDialog::MonsterSettingsDialog(Prompter &prompter, Source source, QWidget *parent)
    : DropToolDialog(parent), m_prompter(prompter), m_source(std::move(source))
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("怪物高级设置"));
    auto *column = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("批量创建怪物爆率文件"));
    frame->setObjectName(QStringLiteral("GroupBox1"));
    auto *inner = new QVBoxLayout(frame);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(new QLabel(QStringLiteral("生成进度：")));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 would turn the bar into a moving busy indicator; 0 to 1 with value 0 shows
    // it empty.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    progressRow->addWidget(m_progress, 1);
    inner->addLayout(progressRow);
    auto *boxes = new QHBoxLayout;
    m_skipEquals = new QCheckBox(QStringLiteral("不创建包含  ="));
    m_skipEquals->setObjectName(QStringLiteral("CheckBox1"));
    m_skipEquals->setChecked(true);
    m_skipDash = new QCheckBox(QStringLiteral("不创建包含  -"));
    m_skipDash->setObjectName(QStringLiteral("CheckBox2"));
    m_skipDash->setChecked(true);
    boxes->addWidget(m_skipEquals);
    boxes->addWidget(m_skipDash);
    boxes->addStretch(1);
    m_generate = new QPushButton(QStringLiteral("生成"));
    m_generate->setObjectName(QStringLiteral("Button1"));
    boxes->addWidget(m_generate);
    inner->addLayout(boxes);
    column->addWidget(frame);
    // Comes after the layout is filled, since the height is taken from what the layout then holds.
    resize(420, sizeHint().height());

    // Catches what generate() throws before the run starts, because an Error must not leave a slot
    // into Qt's event loop. A failure during the run arrives through report() instead.
    connect(m_generate, &QPushButton::clicked, this, [this] {
        try {
            generate();
        } catch (const Error &e) {
            m_prompter.inform(e.text(), QStringLiteral("怪物高级设置"), PromptIcon::Error);
        }
    });
}

void MonsterSettingsDialog::generate()
{
    if (isRunning())
        return;
    if (m_source.dbFolder.isEmpty())
        throw Error(QStringLiteral("没有打开的数据库"));
    // This call and the folder check above can throw, so both stand before the inputs are
    // disabled; from there on only the finishing callback enables them again.
    const QStringList names = m_source.monsterNames();
    CreateMissingOptions options;
    options.skipEquals = m_skipEquals->isChecked();
    options.skipDash = m_skipDash->isChecked();

    setInputsEnabled(false);
    // With 250 names the range is 0 to 250; with none it is 0 to 1, again to avoid the busy
    // indicator.
    m_progress->setRange(0, int(qMax<qsizetype>(1, names.size())));
    m_progress->setValue(0);
    const QString dbFolder = m_source.dbFolder;
    const QString listPath = m_source.listPath;
    // Shared by both callbacks: the work fills it and the finish reads it, so it lives as long as
    // either of them, even after generate() has returned.
    auto result = std::make_shared<CreateMissingResult>();
    runInBox(
        QStringLiteral("正在创建爆率文件……"), m_progress,
        [names, dbFolder, options, listPath, result](const ProgressCallback &progress, CancelToken &cancel) {
            *result = createMissingDropFiles(names, dbFolder, options, progress, &cancel);
            // Reached only when the creation returns without throwing, and done within the run, so
            // the list is written before report() offers to open it.
            writeNameList(listPath, result->notCreated);
        },
        [this, result](const RunOutcome &outcome) {
            setInputsEnabled(true);
            m_progress->setValue(0);
            report(outcome, *result);
        });
}

// Ends a run in one of three ways: a failure or cancellation shows its text and offers no list, an
// empty notCreated gives the completion message, and otherwise the user is asked whether to open
// the list.
void MonsterSettingsDialog::report(const RunOutcome &outcome, const CreateMissingResult &result)
{
    if (!outcome.ok()) {
        m_prompter.inform(runFailureText(outcome), QStringLiteral("怪物高级设置"),
                          outcome.cancelled ? PromptIcon::Information : PromptIcon::Error);
        return;
    }
    if (result.notCreated.isEmpty()) {
        m_prompter.inform(QStringLiteral("批量创建完毕\r\n部分特殊名字怪物不会被创建，如需要请手动创建！"),
                          QStringLiteral("提示"));
        return;
    }
    // Mode 0 takes the question with its closing mark and the shorter caption; any other value
    // takes the second pair.
    const bool paradox = m_source.connectionMode == 0;
    const QString text =
        paradox ? QStringLiteral("有部分怪物可能包含特殊字符，未被创建，是否查看未创建的怪物名？")
                : QStringLiteral("有部分怪物可能包含特殊字符，未被创建，是否查看未创建的怪物名");
    const QString caption = paradox ? QStringLiteral("未创建的怪物") : QStringLiteral("未创建的怪物提示");
    // openList is tested after the answer, since calling an empty std::function would throw
    // std::bad_function_call.
    if (m_prompter.ask(text, caption, PromptIcon::Information, PromptButtons::OkCancel, PromptAnswer::Ok) ==
            PromptAnswer::Ok &&
        m_source.openList)
        m_source.openList(m_source.listPath);
}

// The check boxes are locked along with the button because generate() reads them once at the
// start; a later change would not reach the running work.
void MonsterSettingsDialog::setInputsEnabled(bool enabled)
{
    m_generate->setEnabled(enabled);
    m_skipEquals->setEnabled(enabled);
    m_skipDash->setEnabled(enabled);
}

} // namespace vellora
