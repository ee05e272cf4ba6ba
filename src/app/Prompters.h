// The two ways the editor asks: real message boxes, or lines on standard error for screenshot runs.
#pragma once

#include "common/Prompter.h"

class QWidget;

namespace vellora {

class MessageBoxPrompter : public Prompter
{
public:
    explicit MessageBoxPrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    PromptAnswer ask(const QString &text, const QString &caption, PromptIcon icon, PromptButtons buttons,
                     PromptAnswer defaultAnswer) override;
    int choose(const QString &text, const QString &caption, PromptIcon icon, const QStringList &buttons,
               int defaultIndex) override;

private:
    QWidget *m_parent;
};

// Never waits: writes the box to standard error and takes its default button.
class StderrPrompter : public Prompter
{
public:
    PromptAnswer ask(const QString &text, const QString &caption, PromptIcon icon, PromptButtons buttons,
                     PromptAnswer defaultAnswer) override;
    int choose(const QString &text, const QString &caption, PromptIcon icon, const QStringList &buttons,
               int defaultIndex) override;
};

} // namespace vellora
