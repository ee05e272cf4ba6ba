// The two ways the editor asks: real message boxes, or lines on standard error for screenshot runs.
#include "Prompters.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace vellora {

namespace {

// Puts the program's questions to the user in message boxes, or prints them to standard error and
// answers at once with the default. Both classes implement the same two calls: ask() for fixed
// button sets and choose() for a list of custom captions answered by index. The helpers here
// translate the program's own answer and icon values into Qt's and adapt line ends for display.
// The caller's default matters in both classes, as it is the preselected button in one and the
// answer itself in the other.
QMessageBox::StandardButton toButton(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok:
        return QMessageBox::Ok;
    case PromptAnswer::Cancel:
        return QMessageBox::Cancel;
    case PromptAnswer::Yes:
        return QMessageBox::Yes;
    case PromptAnswer::No:
        return QMessageBox::No;
    }
    // The listed answers have returned by now; this covers a value outside them.
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QString displayText(const QString &text)
{
    // Works on a copy, so the caller's text keeps its line ends. A line feed standing alone passes
    // through unchanged.
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Shows one button per caption and returns the position of the clicked one in the list, so callers
// must keep their meaning tied to that order.
int MessageBoxPrompter::choose(const QString &text, const QString &caption, PromptIcon icon, const QStringList &buttons,
                               int defaultIndex)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(caption);
    box.setText(displayText(text));
    box.setIcon(toIcon(icon));
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        // The buttons have no standard code of their own, so the pointers are collected in order
        // and the click is found again by position.
        QPushButton *b = box.addButton(buttons[i], QMessageBox::ActionRole);
        made << b;
        if (i == defaultIndex)
            box.setDefaultButton(b);
    }
    box.exec();
    const int index = int(made.indexOf(box.clickedButton()));
    // The index is -1 when the click was on none of these buttons. With an empty list, for
    // instance, Qt supplies an OK button itself, and the default index is returned.
    return index >= 0 ? index : defaultIndex;
}

PromptAnswer MessageBoxPrompter::ask(const QString &text, const QString &caption, PromptIcon icon,
                                     PromptButtons buttons, PromptAnswer defaultAnswer)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(caption);
    box.setText(displayText(text));
    box.setIcon(toIcon(icon));
    switch (buttons) {
    case PromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case PromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case PromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    // This must follow setStandardButtons(), because Qt looks the default up among the buttons
    // already in the box.
    box.setDefaultButton(toButton(defaultAnswer));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        // Results other than OK, Yes and No end here, so a dismissed question counts as the
        // refusing answer of its button set.
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
}

PromptAnswer StderrPrompter::ask(const QString &text, const QString &caption, PromptIcon, PromptButtons,
                                 PromptAnswer defaultAnswer)
{
    // Windows line ends become spaces to keep the message on one line of output; single line feeds
    // are not replaced.
    QString oneLine = text;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    fprintf(stderr, "[%s] %s\n", caption.toUtf8().constData(), oneLine.toUtf8().constData());
    return defaultAnswer;
}

} // namespace vellora

namespace vellora {

int StderrPrompter::choose(const QString &text, const QString &caption, PromptIcon icon, const QStringList &buttons,
                           int defaultIndex)
{
    // Reuses ask() just for its printing and drops its answer. The text “Save?” with captions A
    // and B comes out as “Save? [A / B]” behind the caption.
    ask(text + QStringLiteral(" [") + buttons.join(QStringLiteral(" / ")) + u']', caption, icon, PromptButtons::Ok,
        PromptAnswer::Ok);
    return defaultIndex;
}

} // namespace vellora
