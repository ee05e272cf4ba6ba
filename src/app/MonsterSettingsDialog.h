// "怪物高级设置": an empty drop file for every monster that has none, with progress and a list of names left
// out.
#pragma once

#include <functional>
#include <QDialog>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace vellora {

class Prompter;

class MonsterSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    struct Source
    {
        std::function<QStringList()> monsterNames; // the monster table's names; throws when it is not open
        QString dbFolder;                          // the open database's folder
        int connectionMode = 0;
        QString listPath; // where 未创建的怪物名.txt goes
        // Opens the list file in the system's text editor.
        std::function<void(const QString &path)> openList;
    };

    MonsterSettingsDialog(Prompter &prompter, Source source, QWidget *parent = nullptr);

    // "生成"; errors come out as Error.
    void generate();
    bool isRunning() const { return m_running; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    Prompter &m_prompter;
    Source m_source;
    QProgressBar *m_progress;
    QCheckBox *m_skipEquals;
    QCheckBox *m_skipDash;
    QPushButton *m_generate;
    bool m_running = false;
};

// The place of 未创建的怪物名.txt: the program's folder, or the user's data folder when that cannot be
// written (an installed program).
QString notCreatedListPath();

} // namespace vellora
