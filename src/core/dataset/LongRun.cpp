// A long operation on a worker thread: its progress, a cancel honoured only before it writes, its end.
#include "dataset/LongRun.h"

namespace vellora {

void LongRun::start(Work work)
{
    wait();
    m_cancel = std::make_unique<CancelToken>();
    m_done.store(0);
    m_total.store(0);
    m_cancelled = false;
    m_error = nullptr;
    m_finished.store(false);
    CancelToken *token = m_cancel.get();
    m_thread = std::thread([this, token, work = std::move(work)] {
        const ProgressCallback progress = [this](qint64 done, qint64 total) {
            m_done.store(done);
            m_total.store(total);
        };
        // Written here and read by the owner only after the thread ended (wait) or m_finished.
        try {
            work(progress, *token);
        } catch (const RunCancelled &) {
            m_cancelled = true;
        } catch (...) {
            m_error = std::current_exception();
        }
        m_finished.store(true);
    });
}

bool LongRun::cancel()
{
    if (!m_cancel || m_finished.load())
        return false;
    m_cancel->requestCancel();
    return !m_cancel->isWriting();
}

void LongRun::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vellora
