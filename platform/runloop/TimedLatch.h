#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zephra {

// A latch whose wait gives up after a while, so that a test asserts that something happened in time
// instead of hanging until the suite's time-out when it never does.
// Threading: any thread.
class TimedLatch {
public:
    explicit TimedLatch(std::ptrdiff_t count)
        : m_count(count)
    {
    }

    void countDown()
    {
        // Notified under the lock: a waiter that sees the count reach zero may destroy the latch as
        // soon as it returns, so nothing here may touch the latch after the lock is released.
        std::lock_guard lock(m_lock);
        if (m_count > 0)
            --m_count;
        m_opened.notify_all();
    }

    // True when the count reached zero within the timeout.
    bool waitFor(std::chrono::steady_clock::duration timeout)
    {
        std::unique_lock lock(m_lock);
        return m_opened.wait_for(lock, timeout, [&] { return m_count == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    std::ptrdiff_t m_count; // Guarded by m_lock.
};

} // namespace zephra
