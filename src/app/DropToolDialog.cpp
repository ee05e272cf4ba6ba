// The frame the drop tools' dialogs share: closing refused while a run works, the run's progress bar.
#include "DropToolDialog.h"

#include "common/Error.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>

namespace vellora {

std::function<void(qint64, qint64)> DropToolDialog::progressOn(QProgressBar *bar)
{
    return [bar](qint64 done, qint64 total) {
        bar->setMaximum(int(qMax<qint64>(1, total)));
        bar->setValue(int(done));
        QCoreApplication::processEvents();
    };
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

void DropToolDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

} // namespace vellora
