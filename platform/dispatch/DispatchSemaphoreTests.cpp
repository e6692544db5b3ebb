/*
 * Tests the semaphore's counting: a timed wait takes only the units that are there, and each
 * signal lets exactly one blocked waiter through.
 */
#include "platform/dispatch/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zephra {
namespace {

TEST(DispatchSemaphore, TimedWaitTakesOnlyWhatIsThere)
{
    struct Case {
        const char* name;
        long initial;
        int signals;
        std::vector<bool> waits;
    };
    // Each case gives a start value, a number of signals, then the result expected from each 1 ms
    // timed wait. A start of -1 plus one signal leaves 0, so the wait times out.
    Case const cases[] = {
        { "empty", 0, 0, { false } },
        { "two units", 2, 0, { true, true, false } },
        { "signalled", 0, 1, { true, false } },
        { "negative start owes a signal", -1, 1, { false } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DispatchSemaphore semaphore(c.initial);
        for (int i = 0; i < c.signals; ++i)
            semaphore.signal();
        for (bool expected : c.waits)
            EXPECT_EQ(semaphore.wait(std::chrono::milliseconds(1)), expected);
    }
}

TEST(DispatchSemaphore, SignalWakesOneBlockedWaiterPerUnit)
{
    DispatchSemaphore semaphore;
    DispatchSemaphore passed;
    std::atomic<int> through { 0 };
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            semaphore.wait();
            ++through;
            passed.signal();
        });
    }
    semaphore.signal();
    semaphore.signal();
    passed.wait();
    passed.wait();
    EXPECT_EQ(through.load(), 2);
    // The third waiter is still blocked on `semaphore`, so no third pass arrives within 1 ms.
    EXPECT_FALSE(passed.wait(std::chrono::milliseconds(1)));
    // The last unit frees the third waiter; without it, join() would block forever.
    semaphore.signal();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(through.load(), 3);
}

}
}
