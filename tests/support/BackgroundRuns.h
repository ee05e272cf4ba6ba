// Window tests and the long runs the window starts: waiting for their end, and pressing "取消" in a
// run's progress box.
#pragma once

#include "BackgroundRun.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace vellora::test {

// Lets the window's loop run until no long run is open; false when one is still open after the time.
inline bool waitForBackgroundRuns(int timeoutMs = 60000)
{
    return QTest::qWaitFor([] { return BackgroundRun::activeCount() == 0; }, timeoutMs);
}

// While it lives, every change goes behind the progress box, however small; the usual threshold after.
class EveryChangeInTheBackground
{
public:
    EveryChangeInTheBackground() : m_usual(backgroundRows()) { setBackgroundRows(1); }
    ~EveryChangeInTheBackground() { setBackgroundRows(m_usual); }
    EveryChangeInTheBackground(const EveryChangeInTheBackground &) = delete;
    EveryChangeInTheBackground &operator=(const EveryChangeInTheBackground &) = delete;

private:
    int m_usual;
};

// The progress box of the run open now, or null.
inline BackgroundRun *openRunBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<BackgroundRun *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Clicks "取消" in the open run's box, as the user does; false when no box is open or its button is off.
inline bool clickRunCancel()
{
    BackgroundRun *box = openRunBox();
    auto *button = box ? box->findChild<QPushButton *>(QStringLiteral("runCancelButton")) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

} // namespace vellora::test
