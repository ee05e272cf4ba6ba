// The frame the drop tools' dialogs share: a run over the drop folder in a progress box, on a worker
// thread, that the dialog cannot be closed away from while it works.
#pragma once

#include "BackgroundRun.h"

#include <QDialog>

class QProgressBar;

namespace vellora {

class DropToolDialog : public QDialog
{
    Q_OBJECT
public:
    bool isRunning() const { return m_running; }

protected:
    explicit DropToolDialog(QWidget *parent = nullptr) : QDialog(parent) {}

    // Runs `work` on a worker thread in a progress box over the dialog, the dialog's `bar` following it,
    // then `then` on the window's thread once the box is closed. Meanwhile closing (the title bar's
    // button, Esc) is refused: a run left half-way would leave some drop files written and others not,
    // without saying which.
    void runInBox(const QString &label, QProgressBar *bar, LongRun::Work work, BackgroundRun::Then then);
    // Throws the error a run shows when no database (and so no drop folder) is open.
    static void requireDatabase(const QString &dbFolder);

    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool m_running = false;
};

} // namespace vellora
