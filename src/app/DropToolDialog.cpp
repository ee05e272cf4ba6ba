// The frame the drop tools' dialogs share: the run in a progress box, closing refused while it works.
#include "DropToolDialog.h"

#include "common/Error.h"

#include <QCloseEvent>
#include <QProgressBar>

namespace vellora {

// Runs a drop tool's work in a progress box and keeps the dialog open until it ends. runInBox()
// sets m_running, and closeEvent() and reject() refuse while it is set. The flag is cleared before
// `then` is called, so `then` may close the dialog or start another run.
void DropToolDialog::runInBox(const QString &label, QProgressBar *bar, LongRun::Work work,
                              BackgroundRun::Then then)
{
    m_running = true;
    auto *box = new BackgroundRun(this, windowTitle(), label);
    connect(box, &BackgroundRun::progressed, bar, [bar](qint64 done, qint64 total) {
        // At least 1, since a maximum of 0 would turn the bar into a busy display when there is
        // nothing to do.
        bar->setMaximum(int(qMax<qint64>(1, total)));
        bar->setValue(int(done));
    });
    box->run(std::move(work), [this, box, then = std::move(then)](const RunOutcome &outcome) {
        box->finish();
        m_running = false;
        then(outcome);
    });
}

void DropToolDialog::requireDatabase(const QString &dbFolder)
{
    if (dbFolder.isEmpty())
        throw Error(QStringLiteral("没有打开的数据库"));
}

void DropToolDialog::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc reaches reject() without a close event, so closeEvent() alone would not hold the dialog.
void DropToolDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

} // namespace vellora
