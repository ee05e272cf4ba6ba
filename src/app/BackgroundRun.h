// A long run off the window's thread: a window-modal progress box with "取消" while nothing is written,
// the window repainting meanwhile, and the run's steps chained on the window's thread as each piece ends.
#pragma once

#include "dataset/Dataset.h"
#include "dataset/LongRun.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vellora {

// How a piece of work ended.
struct RunOutcome
{
    bool cancelled = false; // cancelled before it wrote anything
    QString error;          // the Error's text, when it failed
    bool ok() const { return !cancelled && error.isEmpty(); }
};

// The box is window-modal: while it is up the window repaints and answers nothing else, so no click
// re-enters the run or edits a table under it. Work runs on a worker thread one piece at a time
// (LongRun); each piece's continuation runs on the window's thread, where it may change datasets and
// start the next piece. No event loop of its own drives the work: the window's loop goes on, and a timer
// reads the progress. "取消" counts until a piece marks its first write (CancelToken::beginWriting);
// a cancel asked between two pieces keeps the next one from starting. The object deletes itself after
// finish().
class BackgroundRun : public QDialog
{
    Q_OBJECT

public:
    using Then = std::function<void(const RunOutcome &outcome)>;

    // Opens the box at once over `window`, with `title` and the first `label`.
    BackgroundRun(QWidget *window, const QString &title, const QString &label);
    ~BackgroundRun() override;

    // Runs `work` on a worker thread, started from the window's loop, then `then` on the window's thread.
    // A cancel asked before the work starts gives `then` a cancelled outcome without starting it.
    void run(LongRun::Work work, Then then);
    // The store's write of a held change (see Dataset::PendingWrite) as the next piece: on success the
    // dataset takes the keys the store gave before `then` runs; else every change stays pending.
    void write(Dataset &dataset, std::shared_ptr<Dataset::PendingWrite> write, Then then);
    void setLabel(const QString &label);
    // True once "取消" was pressed while the cancel still counted.
    bool cancelAsked() const { return m_cancelAsked; }
    // Closes the box; the object goes once the window's loop takes it back.
    void finish();

    // Runs open now, in the whole program: the window refuses to close, and timed work waits, meanwhile.
    static int activeCount();

signals:
    // The work's progress as the box shows it, for a bar of the window's own to follow.
    void progressed(qint64 done, qint64 total);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void poll();
    void askCancel();

    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
    LongRun m_run;
    Then m_then;
    bool m_cancelAsked = false;
    bool m_finished = false;
};

// A change of `dataset` made in memory by `prepare` on the window's thread, with the table's writes held,
// then written by the store as one change under the journal's `summary`: on a worker thread behind a
// progress box titled `title` when it touches backgroundRows() rows or more (a store that rewrites its
// table: when the table has that many), else at once. `then` runs on
// the window's thread with how the write ended: written, or failed or cancelled with every change still
// pending in the dataset. An Error `prepare` throws comes back from here at once, `then` not called.
void writeChange(QWidget *window, Dataset &dataset, const QString &title, const QString &summary,
                 const std::function<void()> &prepare, BackgroundRun::Then then);
// Runs `work`, a write that checks and writes in one step and cannot stop halfway (an undo through the
// journal), then `then` on the window's thread with how it ended: behind a progress box titled `title`
// when `rows`, the rows it reads or writes, are backgroundRows() or more, else at once. A cancel
// counts only until the work starts.
void runWriteStep(QWidget *window, const QString &title, qint64 rows, std::function<void()> work,
                  BackgroundRun::Then then);
// From how many rows a change is written behind a progress box (1 000; tests set their own).
int backgroundRows();
void setBackgroundRows(int rows);

// The text of an outcome that did not end well, for a message: the error, or that nothing was written.
QString runFailureText(const RunOutcome &outcome);

} // namespace vellora
