// A long run off the window's thread: the progress box, the worker's pieces and their continuations.
#include "BackgroundRun.h"

#include <QCloseEvent>
#include "journal/ChangeJournal.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vellora {

namespace {

int g_active = 0;
int g_backgroundRows = 1000;

} // namespace

BackgroundRun::BackgroundRun(QWidget *window, const QString &title, const QString &label) : QDialog(window)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(label, this);
    m_label->setWordWrap(true);
    m_label->setMinimumWidth(360);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0); // moving until the work tells how much there is
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("runCancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &BackgroundRun::askCancel);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    m_timer = new QTimer(this);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, &BackgroundRun::poll);
    ++g_active;
    show();
}

BackgroundRun::~BackgroundRun()
{
    m_run.wait();
    if (!m_finished)
        --g_active;
}

int BackgroundRun::activeCount()
{
    return g_active;
}

void BackgroundRun::run(LongRun::Work work, Then then)
{
    m_then = std::move(then);
    // The work starts from the window's loop, as a continuation runs: a "取消" pressed before the loop
    // turns again counts, however quick the work would have been.
    QTimer::singleShot(0, this, [this, work = std::move(work)] {
        if (m_cancelAsked) {
            const Then then = std::move(m_then);
            m_then = nullptr;
            RunOutcome outcome;
            outcome.cancelled = true;
            then(outcome);
            return;
        }
        m_bar->setRange(0, 0);
        m_run.start(work);
        m_timer->start();
    });
}

void BackgroundRun::write(Dataset &dataset, std::shared_ptr<Dataset::PendingWrite> write, Then then)
{
    QPointer<Dataset> target(&dataset);
    run(
        [write](const ProgressCallback &, CancelToken &cancel) {
            cancel.beginWriting();
            write->run();
        },
        [write, target, then = std::move(then)](const RunOutcome &outcome) {
            if (outcome.ok() && target)
                target->finishWrite(*write);
            then(outcome);
        });
}

void BackgroundRun::setLabel(const QString &label)
{
    m_label->setText(label);
}

void BackgroundRun::poll()
{
    const qint64 total = m_run.total();
    if (total > 0) {
        // Scaled to the bar's int range.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(qMin<qint64>(m_run.done(), total) * 1000 / total));
        emit progressed(qMin<qint64>(m_run.done(), total), total);
    }
    if (m_run.isWriting() && m_cancel->isEnabled() && !m_cancelAsked)
        m_cancel->setEnabled(false); // from here the run goes to its end, all or nothing
    if (!m_run.isFinished())
        return;
    m_timer->stop();
    m_run.wait();
    RunOutcome outcome;
    if (m_run.wasCancelled()) {
        outcome.cancelled = true;
    } else {
        try {
            m_run.rethrowError();
        } catch (const Error &e) {
            outcome.error = e.text();
        } catch (const std::exception &e) {
            outcome.error = QString::fromLocal8Bit(e.what());
        }
    }
    const Then then = std::move(m_then);
    m_then = nullptr;
    if (then)
        then(outcome);
}

void BackgroundRun::askCancel()
{
    if (m_cancelAsked)
        return;
    // A piece that began writing goes to its end; between pieces a cancel keeps the next from starting.
    if (!m_run.isWriting() && (m_run.isFinished() || m_run.cancel())) {
        m_cancelAsked = true;
        m_label->setText(QStringLiteral("正在取消……"));
    } else {
        m_label->setText(QStringLiteral("正在写入，写完前不能取消，请稍候……"));
    }
    m_cancel->setEnabled(false);
}

void BackgroundRun::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    --g_active;
    m_timer->stop();
    // The keys go back to the window the box covered, as they came from it (not where the user has
    // gone meanwhile): without this a system that hands focus on by itself leaves it nowhere.
    const bool hadFocus = isActiveWindow();
    hide();
    if (hadFocus && parentWidget())
        parentWidget()->window()->activateWindow();
    deleteLater();
}

void BackgroundRun::closeEvent(QCloseEvent *event)
{
    // The box goes when the run ends; "取消" is the way to stop it.
    if (!m_finished)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void BackgroundRun::reject()
{
    if (m_cancel->isEnabled())
        askCancel();
}

int backgroundRows()
{
    return g_backgroundRows;
}

void setBackgroundRows(int rows)
{
    g_backgroundRows = rows;
}

void writeChange(QWidget *window, Dataset &dataset, const QString &title, const QString &summary,
                 const std::function<void()> &prepare, BackgroundRun::Then then)
{
    std::shared_ptr<Dataset::PendingWrite> write;
    {
        const JournalNote note(summary);
        const Dataset::HeldWrites held(dataset);
        prepare();
        write = dataset.takeWrite();
    }
    if (!write) {
        then(RunOutcome());
        return;
    }
    // A store that rewrites its whole table (Paradox) takes as long as the table is, whatever changed.
    qint64 rows = write->rowCount();
    if (dataset.store()->writesThrough())
        rows = qMax<qint64>(rows, dataset.unfilteredCount());
    if (rows < g_backgroundRows) {
        RunOutcome outcome;
        try {
            write->run();
            dataset.finishWrite(*write);
        } catch (const Error &e) {
            outcome.error = e.text();
        }
        then(outcome);
        return;
    }
    auto *run = new BackgroundRun(window, title, QStringLiteral("正在写入 %1 行……").arg(rows));
    run->write(dataset, write, [run, then = std::move(then)](const RunOutcome &outcome) {
        run->finish();
        then(outcome);
    });
}

void runWriteStep(QWidget *window, const QString &title, qint64 rows, std::function<void()> work,
                  BackgroundRun::Then then)
{
    if (rows < g_backgroundRows) {
        RunOutcome outcome;
        try {
            work();
        } catch (const Error &e) {
            outcome.error = e.text();
        }
        then(outcome);
        return;
    }
    auto *run = new BackgroundRun(window, title, QStringLiteral("正在写入……"));
    run->run(
        [work = std::move(work)](const ProgressCallback &, CancelToken &cancel) {
            cancel.beginWriting();
            work();
        },
        [run, then = std::move(then)](const RunOutcome &outcome) {
            run->finish();
            then(outcome);
        });
}

QString runFailureText(const RunOutcome &outcome)
{
    if (outcome.cancelled)
        return QStringLiteral("已取消，没有写入任何内容");
    return outcome.error;
}

} // namespace vellora
