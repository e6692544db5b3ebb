#include "platform/dispatch/DispatchSemaphore.h"

#include "platform/runloop/Clock.h"

namespace zephra {

DispatchSemaphore::DispatchSemaphore(long value)
    : m_value(value)
{
}

// Notifies under the lock: a waiter cannot return, and so cannot destroy the semaphore, until
// signal() has let go of it.
void DispatchSemaphore::signal()
{
    std::lock_guard lock(m_lock);
    ++m_value;
    m_signalled.notify_one();
}

void DispatchSemaphore::wait()
{
    std::unique_lock lock(m_lock);
    m_signalled.wait(lock, [&] { return m_value > 0; });
    --m_value;
}

bool DispatchSemaphore::wait(std::chrono::nanoseconds timeout)
{
    auto const deadline = saturatingAdd(std::chrono::steady_clock::now(), timeout);
    if (deadline == Clock::TimePoint::max()) {
        wait();
        return true;
    }
    std::unique_lock lock(m_lock);
    if (!m_signalled.wait_until(lock, deadline, [&] { return m_value > 0; }))
        return false;
    --m_value;
    return true;
}

}
