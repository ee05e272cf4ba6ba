// A long operation on a worker thread: its progress, a cancel honoured only before it writes, its end.
#pragma once

#include "common/Error.h"
#include "store/TableStore.h"

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace vellora {

// Thrown inside a run that was cancelled before it wrote anything.
class RunCancelled : public Error
{
public:
    RunCancelled() : Error(QStringLiteral("已取消，没有写入任何内容")) {}
};

// Shared by the run and whoever may cancel it. A cancel counts only until the run starts writing:
// from then on the run goes to its end, all or nothing, and a later cancel is ignored.
class CancelToken
{
public:
    void requestCancel() { m_cancel.store(true); }
    bool cancelRequested() const { return m_cancel.load(); }
    bool isWriting() const { return m_writing.load(); }
    // Called by the run between steps of its preparation: throws RunCancelled after a cancel.
    void throwIfCancelled() const
    {
        if (m_cancel.load() && !m_writing.load())
            throw RunCancelled();
    }
    // Called by the run just before its first write: throws RunCancelled after a cancel, else marks
    // the point from which a cancel no longer counts.
    void beginWriting()
    {
        throwIfCancelled();
        m_writing.store(true);
        if (m_cancel.load()) { // a cancel that came between the check and the mark still counts
            m_writing.store(false);
            throw RunCancelled();
        }
    }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_writing{false};
};

// Runs `work` on a thread of its own. The work gets a progress callback and the cancel token, and must
// not touch widgets, QObjects of the owning thread or a Dataset: it prepares and writes through a
// store, and the owner updates its dataset once after finished() (on its own thread, e.g. polled by a
// timer). The destructor waits for the work to end.
class LongRun
{
public:
    using Work = std::function<void(const ProgressCallback &progress, CancelToken &cancel)>;

    LongRun() = default;
    ~LongRun() { wait(); }
    LongRun(const LongRun &) = delete;
    LongRun &operator=(const LongRun &) = delete;

    // Starts the work; a run already going is waited for first.
    void start(Work work);
    // Asks for a cancel; true when it will count (nothing has been written yet).
    bool cancel();
    bool isFinished() const { return m_finished.load(); }
    // Blocks until the work ends (at once when none was started).
    void wait();
    // Progress last reported by the work; total 0 while unknown.
    qint64 done() const { return m_done.load(); }
    qint64 total() const { return m_total.load(); }
    bool isWriting() const { return m_cancel && m_cancel->isWriting(); }
    // After wait() or isFinished(): true when the work ended by a cancel; else rethrows its error.
    bool wasCancelled() const { return m_cancelled; }
    void rethrowError() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::thread m_thread;
    std::unique_ptr<CancelToken> m_cancel;
    std::atomic<bool> m_finished{true};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    bool m_cancelled = false;
    std::exception_ptr m_error;
};

} // namespace vellora
