/*
 * Implements the guard the decorator runs around each runtime operation, and the runtime that owns
 * the engine and an optional debugger registration. before() claims the runtime for the calling
 * thread or deepens its nesting, and after() undoes one level and frees the runtime at zero. Every
 * mismatch prints both thread hashes and aborts.
 */
#include "ZephraCommon/jsi/DecoratedRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace zephra::jsi {

void ReentrancyCheck::failed(const char* what, std::thread::id owner)
{
    std::fprintf(stderr, "Runtime reentrancy check failed: %s (owner thread %zu, calling thread %zu)\n", what,
        std::hash<std::thread::id>()(owner), std::hash<std::thread::id>()(std::this_thread::get_id()));
    std::fflush(stderr);
    std::abort();
}

void ReentrancyCheck::before()
{
    std::thread::id self = std::this_thread::get_id();
    std::thread::id expected {};
    // On success this thread has just claimed a free runtime. On failure, expected now holds the
    // current owner, which the checks below use.
    if (m_owner.compare_exchange_strong(expected, self)) {
        if (m_depth != 0)
            failed("a free runtime has a nesting depth", expected);
        m_depth = 1;
        return;
    }
    if (expected != self)
        failed("another thread is inside the runtime", expected);
    if (m_depth == 0)
        failed("the owning thread has no nesting depth", expected);
    ++m_depth;
}

void ReentrancyCheck::after()
{
    std::thread::id self = std::this_thread::get_id();
    std::thread::id owner = m_owner.load();
    if (owner != self)
        failed("leaving a runtime this thread is not inside", owner);
    // Only leaving the outermost level clears the owner, so nested calls keep the runtime claimed
    // until the first before() is matched.
    if (--m_depth == 0) {
        std::thread::id expected = self;
        if (!m_owner.compare_exchange_strong(expected, std::thread::id()))
            failed("the owner changed while inside the runtime", expected);
    }
}

DecoratedRuntime::DecoratedRuntime(std::shared_ptr<Runtime> runtime, std::optional<DebuggerRegistration> debugger)
    : WithRuntimeDecorator<ReentrancyCheck>(*runtime, m_reentrancyCheck)
    , m_runtime(std::move(runtime))
    , m_debugger(std::move(debugger))
{
}

DecoratedRuntime::~DecoratedRuntime()
{
    // This runs in the destructor body, before any member is destroyed, so it happens while
    // m_runtime still holds the engine.
    if (m_debugger && m_debugger->remove)
        m_debugger->remove(m_debugger->token);
}

} // namespace zephra::jsi
