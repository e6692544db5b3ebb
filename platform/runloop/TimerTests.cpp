/*
 * Drives Timer through RunLoop, mostly on a ManualClock, so timers fire only when the test calls
 * advance and each zero-duration runOnce pass can be checked exactly. Table cases script clock
 * steps together with the total number of firings expected after each pass. Other tests cover the
 * order of due timers, invalidation from the callback and from another thread, waking a sleeping
 * loop, rescheduling and belonging to one loop. Tests that use a Thread synchronise through flush.
 */
#include "platform/runloop/Timer.h"

#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"
#include "platform/runloop/TimedLatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <vector>

namespace zephra {
namespace {

using std::chrono::milliseconds;

// Waits until every task posted to `loop` before this call has run. Each pass fires due timers
// before it runs tasks, so a timer that was due when the flush was posted has fired too.
void flush(RunLoop& loop)
{
    std::latch done(1);
    ASSERT_TRUE(loop.perform([&] { done.count_down(); }));
    done.wait();
}

// advanceMs is added to the clock before one pass; expectedFirings is the running total after that
// pass, not the firings of that step alone.
struct Step {
    int advanceMs;
    int expectedFirings;
};

struct TimerCase {
    const char* name;
    int intervalMs;
    std::vector<Step> steps;
};

TEST(Timer, FiresWhenTheManualClockReachesItsFireDate)
{
    // Every timer is first due at 10 ms. In the skip case the clock reaches 55 after firing at 10;
    // fire() computes next = 20 + 10 = 30, which is at or before 55, so it adds 10 × ((55 − 30) /
    // 10 + 1) = 30 and reaches 60.
    TimerCase const cases[] = {
        { "one-shot", 0, { { 0, 0 }, { 9, 0 }, { 1, 1 }, { 100, 1 } } },
        { "repeating", 10, { { 5, 0 }, { 5, 1 }, { 9, 1 }, { 1, 2 }, { 10, 3 } } },
        // Late by several intervals: fires once, then keeps its phase (next firings at 60, 70).
        { "repeating skips missed firings", 10, { { 10, 1 }, { 45, 2 }, { 4, 2 }, { 1, 3 }, { 10, 4 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<ManualClock>();
        auto loop = RunLoop::create();
        int firings = 0;
        auto timer = Timer::create(clock, clock->now() + milliseconds(10), milliseconds(c.intervalMs), [&](Timer&) { ++firings; });
        loop->addTimer(timer);
        for (auto const& step : c.steps) {
            clock->advance(milliseconds(step.advanceMs));
            loop->runOnce(Clock::Duration::zero());
            EXPECT_EQ(firings, step.expectedFirings) << "after advancing " << step.advanceMs << " ms";
        }
        // A one-shot timer invalidates itself after firing, and a repeating one stays valid.
        EXPECT_EQ(timer->isValid(), timer->isRepeating());
    }
}

TEST(Timer, DueTimersFireInFireDateOrder)
{
    auto clock = std::make_shared<ManualClock>();
    auto loop = RunLoop::create();
    std::vector<int> order;
    for (int offset : { 30, 10, 20 })
        loop->addTimer(Timer::create(clock, clock->now() + milliseconds(offset), {}, [&, offset](Timer&) { order.push_back(offset); }));
    clock->advance(milliseconds(30));
    loop->runOnce(Clock::Duration::zero());
    EXPECT_EQ(order, (std::vector<int> { 10, 20, 30 }));
}

TEST(Timer, InvalidatedFromItsOwnCallbackNeverFiresAgain)
{
    auto clock = std::make_shared<ManualClock>();
    auto loop = RunLoop::create();
    int firings = 0;
    auto released = std::make_shared<int>(0);
    std::weak_ptr<int> capture = released;
    // released lives only inside the callback, so capture expires exactly when the loop destroys
    // the callback.
    auto timer = Timer::create(clock, clock->now() + milliseconds(10), milliseconds(10), [&, released = std::move(released)](Timer& self) {
        if (++firings == 2)
            self.invalidate();
    });
    loop->addTimer(timer);
    // Passes at 10 to 50 ms: the callback invalidates at the second firing, and the three passes
    // after it must not fire.
    for (int i = 0; i < 5; ++i) {
        clock->advance(milliseconds(10));
        loop->runOnce(Clock::Duration::zero());
    }
    EXPECT_EQ(firings, 2);
    EXPECT_FALSE(timer->isValid());
    // The loop let go of the callback (and what it captured) although the creator still holds
    // the timer.
    EXPECT_TRUE(capture.expired());
}

TEST(Timer, InvalidatedFromAnotherThreadNeverFiresAgain)
{
    auto clock = std::make_shared<ManualClock>();
    Thread thread("timer.invalidate");
    thread.start();
    std::atomic<int> firings { 0 };
    auto timer = Timer::create(clock, clock->now() + milliseconds(10), milliseconds(10), [&](Timer&) { ++firings; });
    thread.runLoop()->addTimer(timer);

    clock->advance(milliseconds(10));
    flush(*thread.runLoop());
    EXPECT_EQ(firings.load(), 1);

    // Invalidated from the test thread while the loop runs on its own thread; each of the next
    // three advances would otherwise make the timer due.
    timer->invalidate();
    for (int i = 0; i < 3; ++i) {
        clock->advance(milliseconds(10));
        flush(*thread.runLoop());
    }
    EXPECT_EQ(firings.load(), 1);
}

TEST(Timer, ManualClockWakesALoopSleepingOnAnotherThread)
{
    auto clock = std::make_shared<ManualClock>();
    Thread thread("timer.manual");
    thread.start();
    TimedLatch fired(1);
    thread.runLoop()->addTimer(Timer::create(clock, clock->now() + milliseconds(10), {}, [&](Timer&) { fired.countDown(); }));
    // The loop is asleep with no deadline of its own: only the clock's move can wake it.
    flush(*thread.runLoop());
    // flush has returned, so the loop is idle with only this timer, and the clock's move must wake
    // it.
    clock->advance(milliseconds(10));
    EXPECT_TRUE(fired.waitFor(std::chrono::seconds(10))) << "moving the clock did not wake the sleeping loop";
}

TEST(Timer, SteadyClockTimerFiresOnARunningLoop)
{
    Thread thread("timer.steady");
    thread.start();
    TimedLatch fired(3);
    std::atomic<int> firings { 0 };
    auto timer = Timer::createAfter(milliseconds(1), milliseconds(1), [&](Timer& self) {
        fired.countDown();
        if (++firings == 3)
            self.invalidate();
    });
    thread.runLoop()->addTimer(timer);
    ASSERT_TRUE(fired.waitFor(std::chrono::seconds(10))) << "the repeating timer fired " << firings.load() << " times of 3";
    // countDown runs before the third callback increments firings and invalidates, so the latch
    // can open first; flushing lets that callback finish before the checks.
    flush(*thread.runLoop());
    EXPECT_EQ(firings.load(), 3);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, RescheduledFromItsCallbackAOneShotTimerFiresAgain)
{
    auto clock = std::make_shared<ManualClock>();
    auto loop = RunLoop::create();
    int firings = 0;
    auto timer = Timer::create(clock, clock->now() + milliseconds(10), {}, [&](Timer& self) {
        // Moving the fire date from 10 to 60 ms inside the callback makes fire() keep the one-shot
        // timer valid; it is not due at 50, fires at 60, and after that unrescheduled firing it
        // becomes invalid.
        if (++firings == 1)
            self.setFireDate(clock->now() + milliseconds(50));
    });
    loop->addTimer(timer);
    clock->advance(milliseconds(10));
    loop->runOnce(Clock::Duration::zero());
    clock->advance(milliseconds(40));
    loop->runOnce(Clock::Duration::zero());
    EXPECT_EQ(firings, 1);
    clock->advance(milliseconds(10));
    loop->runOnce(Clock::Duration::zero());
    EXPECT_EQ(firings, 2);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, BelongsToOneLoopOnly)
{
    auto clock = std::make_shared<ManualClock>();
    auto first = RunLoop::create();
    auto second = RunLoop::create();
    int firings = 0;
    auto timer = Timer::create(clock, clock->now(), {}, [&](Timer&) { ++firings; });
    first->addTimer(timer);
    // The second addTimer finds the timer already attached; the test expects the timer invalid
    // afterwards and never fired, although it was due at once.
    second->addTimer(timer);
    EXPECT_FALSE(timer->isValid());
    first->runOnce(Clock::Duration::zero());
    second->runOnce(Clock::Duration::zero());
    EXPECT_EQ(firings, 0);
}

}
}
