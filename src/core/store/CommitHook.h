// Work that must be finished before a store's change takes effect, such as the change journal's entry
// reaching the disk: the store gets its change ready meanwhile and runs the work just before its commit.
#pragma once

#include <functional>

namespace vellora {

// While it lives, a store writing on this thread runs `work` once its change is ready and before it
// commits it (SQLite's COMMIT, the rename of a rewritten Paradox table). An exception from `work`
// stops the change there, the table left as it was, and reaches the store's caller.
class BeforeCommit
{
public:
    explicit BeforeCommit(std::function<void()> work);
    ~BeforeCommit();
    BeforeCommit(const BeforeCommit &) = delete;
    BeforeCommit &operator=(const BeforeCommit &) = delete;
    bool ran() const { return m_ran; }

    // Called by a store just before its commit: runs the work of the innermost BeforeCommit of this
    // thread, once.
    static void run();

private:
    std::function<void()> m_work;
    BeforeCommit *m_outer = nullptr;
    bool m_ran = false;
};

} // namespace vellora
