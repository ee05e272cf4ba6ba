// Message boxes as the core and the window ask them: one interface, answered by real boxes or by tests.
#pragma once

#include <QString>
#include <QStringList>

namespace vellora {

enum class PromptIcon { None, Information, Question, Warning, Error };
enum class PromptButtons { Ok, OkCancel, YesNo };
enum class PromptAnswer { Ok, Cancel, Yes, No };

class Prompter
{
public:
    virtual ~Prompter() = default;

    // Shows a box and returns the button pressed; `defaultAnswer` is the button that has the focus.
    virtual PromptAnswer ask(const QString &text, const QString &caption, PromptIcon icon,
                             PromptButtons buttons, PromptAnswer defaultAnswer) = 0;

    // Shows a box with one button per text; returns the index of the button pressed, or
    // `defaultIndex` when the box is closed another way.
    virtual int choose(const QString &text, const QString &caption, PromptIcon icon, const QStringList &buttons,
                       int defaultIndex) = 0;

    void inform(const QString &text, const QString &caption, PromptIcon icon = PromptIcon::Information)
    {
        ask(text, caption, icon, PromptButtons::Ok, PromptAnswer::Ok);
    }
};

} // namespace vellora
