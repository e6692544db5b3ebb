#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zephra {

// A counting semaphore: wait() takes one unit, blocking while there is none; signal() adds one and
// wakes one waiter.
// Threading: every method from any thread. Owner: whoever shares it (often a std::shared_ptr).
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);

    void signal();
    void wait();
    // False when `timeout` passed without a unit to take.
    bool wait(std::chrono::nanoseconds timeout);

private:
    std::mutex m_lock;
    std::condition_variable m_signalled;
    long m_value; // Guarded by m_lock.
};

}
