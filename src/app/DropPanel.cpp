// The monster tab's drop panel: the current monster's drop file in a text box, created, saved, auto-saved.
#include "DropPanel.h"
#include "journal/ChangeJournal.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "drops/DropFolder.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vellora {

namespace {

const QString kCaptionPrefix = QStringLiteral("当前怪物为：");
const QString kNoFile = QStringLiteral("该怪物无爆率文件！");

// Sets the loading flag for as long as the panel fills its own text box, whatever the outcome.
class LoadingScope
{
public:
    explicit LoadingScope(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~LoadingScope() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

} // namespace

DropPanel::DropPanel(QGroupBox *group, QPushButton *button, QCheckBox *autoSave, QPlainTextEdit *text,
                     Prompter &prompter, bool &loadingFlag, QObject *parent)
    : QObject(parent), m_group(group), m_button(button), m_autoSave(autoSave), m_text(text),
      m_prompter(prompter), m_loading(loadingFlag)
{
    connect(m_text, &QPlainTextEdit::textChanged, this, &DropPanel::onTextChanged);
    clear();
}

void DropPanel::setMode(Mode mode)
{
    m_mode = mode;
    m_button->setText(mode == Mode::Save ? QStringLiteral("保存") : QStringLiteral("创建"));
}

void DropPanel::showNoFile(const QString &line)
{
    m_text->setPlainText(line);
    m_text->setEnabled(false);
}

void DropPanel::clear()
{
    LoadingScope loading(m_loading);
    m_monster.clear();
    m_file.reset();
    m_newPath.clear();
    m_modified = false;
    m_group->setTitle(kCaptionPrefix);
    setMode(Mode::Save);
    m_button->setEnabled(false);
    showNoFile(kNoFile);
}

bool DropPanel::confirmLeave()
{
    if (!m_file || !m_modified)
        return true;
    const int choice = m_prompter.choose(
        QStringLiteral("怪物“%1”的爆率文件已修改，是否保存？").arg(m_monster), QStringLiteral("爆率文件"),
        PromptIcon::Question, {QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")}, 2);
    if (choice == 0) {
        save(); // a failed save throws: the panel stays, with the text
        return true;
    }
    if (choice == 1) {
        m_modified = false;
        return true;
    }
    return false;
}

bool DropPanel::load(const QString &monster, const QString &dbFolder)
{
    if (!confirmLeave())
        return false;
    LoadingScope loading(m_loading);
    m_monster = monster;
    m_dbFolder = dbFolder;
    m_file.reset();
    m_newPath.clear();
    m_modified = false;
    m_group->setTitle(kCaptionPrefix + monster);

    const QString problem = dropNameProblem(monster);
    if (!problem.isEmpty()) {
        // The name cannot be a file name: nothing to read, create or save.
        setMode(Mode::Save);
        m_button->setEnabled(false);
        showNoFile(unusableNameMessage(monster, problem));
        return true;
    }
    m_button->setEnabled(true);
    const DropFolder folder = DropFolder::ofDatabaseFolder(dbFolder);
    const QString path = folder.findFile(monster);
    if (path.isEmpty()) {
        m_newPath = folder.newFilePath(monster);
        setMode(Mode::Create);
        showNoFile(kNoFile);
        return true;
    }
    try {
        m_file = readDropFile(path);
    } catch (const Error &) {
        m_button->setEnabled(false);
        showNoFile(kNoFile);
        throw;
    }
    setMode(Mode::Save);
    m_text->setEnabled(true);
    m_text->setPlainText(m_file->text);
    return true;
}

void DropPanel::save()
{
    if (!m_file)
        return;
    DropText text = *m_file;
    // The text box holds the lines joined with "\n", as DropText does.
    text.text = m_text->toPlainText();
    recordFileSave(m_dbFolder, text.path, QStringLiteral("保存爆率文件 %1").arg(QFileInfo(text.path).fileName()),
                   [&] { text.bytesOnDisk = writeDropFile(text); });
    m_file = text;
    m_modified = false;
    emit saved();
}

void DropPanel::pressButton()
{
    if (m_mode == Mode::Save) {
        save();
        return;
    }
    if (m_newPath.isEmpty())
        return;
    DropFolder(QFileInfo(m_newPath).absolutePath()).create();
    createEmptyFile(m_newPath); // a file that appeared meanwhile is loaded as it is
    // Only now that the file exists does the button turn into "保存".
    LoadingScope loading(m_loading);
    m_file = readDropFile(m_newPath);
    m_modified = false;
    m_text->setEnabled(true);
    m_text->setPlainText(m_file->text);
    setMode(Mode::Save);
    emit saved();
}

void DropPanel::onTextChanged()
{
    if (m_loading || !m_file || !m_text->isEnabled())
        return;
    m_modified = true;
    if (!m_autoSave->isChecked())
        return;
    try {
        save();
    } catch (const Error &e) {
        emit saveFailed(e.text());
    }
}

} // namespace vellora
