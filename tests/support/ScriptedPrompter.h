// A prompter for tests: records every box it is asked to show and answers from a script.
#pragma once

#include "common/Prompter.h"

#include <QList>
#include <QStringList>

namespace vellora::test {

class ScriptedPrompter : public Prompter
{
public:
    struct Asked
    {
        QString text;
        QString caption;
        PromptIcon icon;
        PromptButtons buttons;
        PromptAnswer defaultAnswer;
    };

    // Answers given in order; when they run out, the box's default button is taken.
    QList<PromptAnswer> answers;
    QList<Asked> asked;

    PromptAnswer ask(const QString &text, const QString &caption, PromptIcon icon, PromptButtons buttons,
                     PromptAnswer defaultAnswer) override
    {
        asked.append({text, caption, icon, buttons, defaultAnswer});
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }

    // Indexes chosen in order by choose(); when they run out, the default index is taken.
    QList<int> choices;

    int choose(const QString &text, const QString &caption, PromptIcon icon, const QStringList &buttons,
               int defaultIndex) override
    {
        asked.append({text + QStringLiteral(" [") + buttons.join(u'/') + u']', caption, icon, PromptButtons::Ok,
                      PromptAnswer::Ok});
        return choices.isEmpty() ? defaultIndex : choices.takeFirst();
    }

    QStringList captions() const
    {
        QStringList out;
        for (const Asked &a : asked)
            out << a.caption;
        return out;
    }
};

} // namespace vellora::test
