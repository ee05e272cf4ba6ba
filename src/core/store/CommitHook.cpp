// Work that must be finished before a store's change takes effect.
#include "store/CommitHook.h"

namespace vellora {

namespace {
thread_local BeforeCommit *t_current = nullptr;
}

BeforeCommit::BeforeCommit(std::function<void()> work) : m_work(std::move(work)), m_outer(t_current)
{
    t_current = this;
}

BeforeCommit::~BeforeCommit()
{
    t_current = m_outer;
}

void BeforeCommit::run()
{
    BeforeCommit *current = t_current;
    if (!current || current->m_ran)
        return;
    current->m_ran = true;
    if (current->m_work)
        current->m_work();
}

} // namespace vellora
