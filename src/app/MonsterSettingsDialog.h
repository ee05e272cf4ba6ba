// "怪物高级设置": an empty drop file for every monster that has none, with progress and a list of names left
// out.
#pragma once

#include "DropToolDialog.h"

#include <functional>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace vellora {

class Prompter;
struct CreateMissingResult;

class MonsterSettingsDialog : public DropToolDialog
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

    // "生成": the files are made in a progress box, the list of names left out written after them; what
    // cannot start comes out as Error, what fails in the run is shown when it ends.
    void generate();

private:
    void setInputsEnabled(bool enabled);
    void report(const RunOutcome &outcome, const CreateMissingResult &result);

    Prompter &m_prompter;
    Source m_source;
    QProgressBar *m_progress;
    QCheckBox *m_skipEquals;
    QCheckBox *m_skipDash;
    QPushButton *m_generate;
};

// The place of 未创建的怪物名.txt: the program's folder, or the user's data folder when that cannot be
// written (an installed program).
QString notCreatedListPath();

} // namespace vellora
