/*
 * Exercises RunLoop through its public calls: posting with perform, pumping with runOnce, run and
 * runUntil, stopping, closing, timers, the wake handler and the per-thread current loop. Most
 * tests build a loop with RunLoop::create and pump it on the test thread with zero-duration
 * runOnce calls, so order is checked without any real waiting. The others post to a loop that runs
 * on a Thread and synchronise through flush or a TimedLatch. Tests that need the main thread's
 * loop reach it through RunLoop::current and RunLoop::main.
 */
#include "platform/runloop/RunLoop.h"

#include "platform/runloop/Thread.h"
#include "platform/runloop/TimedLatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace zephra {
namespace {

// Waits until every task posted to `loop` before this call has run.
void flush(RunLoop& loop)
{
    std::latch done(1);
    // ASSERT_TRUE returns from flush when the loop refuses the task, so a closed loop fails the
    // test instead of leaving it blocked forever on done.
    ASSERT_TRUE(loop.perform([&] { done.count_down(); }));
    done.wait();
}

// Tasks queued before a pass run in that pass, in posting order, while a task posted during the
// pass waits for the next one: pass one runs a, b and c, pass two runs a2, and pass three finds
// nothing and returns false.
TEST(RunLoop, TasksRunInPostingOrderAndRepostsWaitForTheNextPass)
{
    auto loop = RunLoop::create();
    std::vector<std::string> order;
    loop->perform([&] {
        order.push_back("a");
        loop->perform([&] { order.push_back("a2"); });
    });
    loop->perform([&] { order.push_back("b"); });
    loop->perform([&] { order.push_back("c"); });

    EXPECT_TRUE(loop->runOnce(Clock::Duration::zero()));
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_TRUE(loop->runOnce(Clock::Duration::zero()));
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c", "a2" }));
    EXPECT_FALSE(loop->runOnce(Clock::Duration::zero()));
}

// The inner runOnce, called from inside task a, runs b and c, which were queued behind a, so a
// finishes last: "a begins", "b", "c", "a ends".
TEST(RunLoop, NestedRunKeepsPostingOrder)
{
    auto loop = RunLoop::create();
    std::vector<std::string> order;
    loop->perform([&] {
        order.push_back("a begins");
        loop->runOnce(Clock::Duration::zero());
        order.push_back("a ends");
    });
    loop->perform([&] { order.push_back("b"); });
    loop->perform([&] { order.push_back("c"); });

    loop->runOnce(Clock::Duration::zero());
    EXPECT_EQ(order, (std::vector<std::string> { "a begins", "b", "c", "a ends" }));
}

TEST(RunLoop, PostFromAnotherThreadWakesASleepingLoop)
{
    Thread thread("runloop.wake");
    thread.start();
    // Let the thread reach its wait before posting, so the post has to wake it.
    flush(*thread.runLoop());

    // Each of the three threads posts once, and the latch opens only after all three tasks have
    // run on the loop's thread.
    TimedLatch ran(3);
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i)
        posters.emplace_back([&] { thread.runLoop()->perform([&] { ran.countDown(); }); });
    // A missed wake-up shows as a failure after ten seconds rather than a hung test.
    EXPECT_TRUE(ran.waitFor(std::chrono::seconds(10))) << "a post did not wake the sleeping loop";
    for (auto& poster : posters)
        poster.join();
}

// How posts from the two threads interleave is free; only each poster's own sequence 0 to 499 must
// come out in order.
TEST(RunLoop, PostsFromOneThreadKeepTheirOrderUnderContention)
{
    Thread thread("runloop.order");
    thread.start();
    constexpr int kPerPoster = 500;
    std::vector<int> seen[2]; // Touched only on the loop's thread.
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 2; ++poster) {
        posters.emplace_back([&, poster] {
            for (int i = 0; i < kPerPoster; ++i)
                thread.runLoop()->perform([&, poster, i] { seen[poster].push_back(i); });
        });
    }
    for (auto& poster : posters)
        poster.join();
    // The posters are joined first, so all 1000 posts are queued ahead of the flush task and have
    // run once flush returns.
    flush(*thread.runLoop());
    for (auto const& sequence : seen) {
        // ASSERT so that a short sequence stops the test before it is indexed past its end.
        ASSERT_EQ(sequence.size(), std::size_t(kPerPoster));
        for (int i = 0; i < kPerPoster; ++i)
            ASSERT_EQ(sequence[i], i);
    }
}

// The loop is never run, so each count comes from one call alone: perform, addTimer and stop each
// call the handler once, giving 1, 2 and 3.
TEST(RunLoop, WakeHandlerIsCalledWhenWorkArrives)
{
    auto loop = RunLoop::create();
    std::atomic<int> wakes { 0 };
    loop->setWakeHandler([&] { ++wakes; });

    loop->perform([] {});
    EXPECT_EQ(wakes.load(), 1);
    // The timer is an hour away, so the wake comes from adding it, not from it being due.
    loop->addTimer(Timer::createAfter(std::chrono::hours(1), {}, [](Timer&) {}));
    EXPECT_EQ(wakes.load(), 2);
    loop->stop();
    EXPECT_EQ(wakes.load(), 3);
}

TEST(RunLoop, NextDeadlineTellsAnExternalPumpWhenToCallAgain)
{
    auto loop = RunLoop::create();
    EXPECT_EQ(loop->nextDeadline(), std::nullopt);

    auto timer = Timer::createAfter(std::chrono::hours(1), {}, [](Timer&) {});
    loop->addTimer(timer);
    EXPECT_EQ(loop->nextDeadline(), timer->fireDate());

    loop->perform([] {});
    ASSERT_TRUE(loop->nextDeadline());
    // A queued task must pull the deadline earlier than the hour-away timer; the exact value is
    // left open.
    EXPECT_LT(*loop->nextDeadline(), timer->fireDate());

    EXPECT_TRUE(loop->runOnce(Clock::Duration::zero()));
    // With the task run and the only timer invalidated, the next pass has nothing to do, and the
    // deadline goes back to none.
    timer->invalidate();
    EXPECT_FALSE(loop->runOnce(Clock::Duration::zero()));
    EXPECT_EQ(loop->nextDeadline(), std::nullopt);
}

TEST(RunLoop, StopEndsRunAndIsKeptUntilARunConsumesIt)
{
    auto loop = RunLoop::create();
    // A stop that comes before run() is not lost: run() returns at once.
    loop->stop();
    loop->run();

    // A stop from a task ends the run after that task; later tasks stay queued.
    std::vector<int> order;
    loop->perform([&] {
        order.push_back(1);
        loop->stop();
    });
    loop->perform([&] { order.push_back(2); });
    loop->run();
    EXPECT_EQ(order, std::vector<int> { 1 });

    // runOnce ignores the request and leaves it for the next run.
    loop->stop();
    // The pending stop does not stop runOnce from running task 2, which the earlier stop had left
    // queued.
    EXPECT_TRUE(loop->runOnce(Clock::Duration::zero()));
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    // runUntil consumes the kept stop and ends Stopped. The call after it ends TimedOut at a
    // default-constructed time point, which shows the stop ended only one run.
    EXPECT_EQ(loop->runUntil(Clock::TimePoint::max()), RunLoop::RunResult::Stopped);
    EXPECT_EQ(loop->runUntil(Clock::TimePoint {}), RunLoop::RunResult::TimedOut);
}

TEST(RunLoop, StopFromAnotherThreadEndsAWaitingRun)
{
    auto loop = RunLoop::current();
    // The stopper may run before or after runUntil starts waiting; either way the run must end
    // Stopped, since an early stop is kept until a run consumes it.
    std::thread stopper([&] { loop->stop(); });
    // Bounded: a stop that never arrives shows as a time-out, not a hang.
    EXPECT_EQ(loop->runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)), RunLoop::RunResult::Stopped);
    stopper.join();
}

TEST(RunLoop, CurrentIsPerThreadAndMainBelongsToTheMainThread)
{
    ASSERT_TRUE(Thread::isMainThread());
    EXPECT_EQ(RunLoop::current(), RunLoop::main());
    EXPECT_TRUE(RunLoop::main()->isCurrent());

    std::shared_ptr<RunLoop> foreignLoop;
    bool mainIsCurrentThere = true;
    std::thread foreign([&] {
        foreignLoop = RunLoop::current();
        mainIsCurrentThere = RunLoop::main()->isCurrent() || Thread::isMainThread();
    });
    // Joining first makes the thread's writes to foreignLoop and mainIsCurrentThere visible here.
    foreign.join();
    EXPECT_NE(foreignLoop, RunLoop::main());
    EXPECT_FALSE(foreignLoop->isCurrent());
    EXPECT_FALSE(mainIsCurrentThere);
    // The thread has ended: its loop was closed, so work posted to it is dropped.
    EXPECT_FALSE(foreignLoop->perform([] {}));
}

// Counts only destructions that happen on loopThread, so the test can tell where the loop
// destroyed its pending tasks.
struct Tracked {
    std::atomic<int>* destroyedOnLoopThread;
    Thread const* loopThread;
    ~Tracked()
    {
        if (loopThread->isCurrent())
            ++*destroyedOnLoopThread;
    }
};

TEST(RunLoop, ClosingDestroysPendingTasksOnTheLoopThreadAndRefusesNewOnes)
{
    std::atomic<int> destroyedOnLoopThread { 0 };
    std::atomic<int> ran { 0 };
    auto thread = std::make_unique<Thread>("runloop.close");
    thread->start();

    std::latch blocked(1);
    std::latch release(1);
    // Keeps the loop busy inside this task, so the three tasks posted next stay queued.
    thread->runLoop()->perform([&] {
        blocked.count_down();
        release.wait();
    });
    blocked.wait();
    for (int i = 0; i < 3; ++i) {
        // Once the loop's local goes out of scope, each Tracked is held only by its task, so its
        // destructor runs wherever that task is destroyed.
        auto tracked = std::make_shared<Tracked>(Tracked { &destroyedOnLoopThread, thread.get() });
        thread->runLoop()->perform([&ran, tracked] { ++ran; });
    }
    auto loop = thread->runLoop();
    // Stop comes before release: when the blocking task returns, the run ends with three tasks
    // still queued, and Thread's entry then closes the loop on its own thread.
    thread->stop();
    release.count_down();
    thread->join();

    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(destroyedOnLoopThread.load(), 3);
    EXPECT_FALSE(loop->perform([&ran] { ++ran; }));
    EXPECT_EQ(ran.load(), 0);
}

// The count is cumulative over accepted posts: running tasks does not lower it, and timers do not
// raise it.
TEST(RunLoop, PostedTaskCountCountsQueuedTasksOnly)
{
    auto loop = RunLoop::create();
    EXPECT_EQ(loop->postedTaskCount(), 0u);
    loop->perform([] {});
    loop->perform([] {});
    EXPECT_EQ(loop->postedTaskCount(), 2u);
    // Running them, or a timer firing, queues nothing.
    auto timer = Timer::create(Clock::steady(), Clock::steady()->now(), Clock::Duration::zero(), [](Timer&) {});
    loop->addTimer(timer);
    EXPECT_TRUE(loop->runOnce(Clock::Duration::zero()));
    EXPECT_EQ(loop->postedTaskCount(), 2u);
    // A task refused by a closed loop is not counted.
    loop->close();
    EXPECT_FALSE(loop->perform([] {}));
    EXPECT_EQ(loop->postedTaskCount(), 2u);
}

}
}
