/*
 * Tests the global queue: its async tasks can run on two pool threads at once, every
 * quality-of-service class gives the same queue, and sync() runs on the caller's thread with the
 * caller's queues still current.
 */
#include "platform/dispatch/GlobalQueue.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/runloop/TimedLatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace zephra {
namespace {

TEST(GlobalQueue, RunsTasksAtTheSameTime)
{
    // Each task waits for the other: both see the other only if two pool threads run them together.
    TimedLatch bothInside(2);
    TimedLatch done(2);
    std::atomic<int> sawTheOther { 0 };
    for (int i = 0; i < 2; ++i) {
        globalQueue()->async([&] {
            bothInside.countDown();
            // This succeeds only when both tasks have counted down. If one pool thread ran them in
            // turn, the first would time out after 10 s.
            if (bothInside.waitFor(std::chrono::seconds(10)))
                ++sawTheOther;
            done.countDown();
        });
    }
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(30)));
    EXPECT_EQ(sawTheOther.load(), 2) << "the two tasks did not run at the same time";
}

TEST(GlobalQueue, SyncRunsOnTheCallersThreadAsATaskOfTheQueue)
{
    EXPECT_EQ(globalQueue(QualityOfService::Background), globalQueue(QualityOfService::UserInteractive));
    EXPECT_FALSE(globalQueue()->isCurrent());

    std::thread::id ranOn;
    bool current = false;
    bool onMainQueue = false;
    globalQueue()->sync([&] {
        ranOn = std::this_thread::get_id();
        current = globalQueue()->isCurrent();
        onMainQueue = ZPRIsOnMainQueue();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(current);
    // sync() keeps the caller's context, and the test body runs on the main thread, so the main
    // queue is current as well.
    EXPECT_TRUE(onMainQueue);

    std::latch done(1);
    bool currentInAsync = false;
    bool onMainQueueInAsync = true;
    globalQueue()->async([&] {
        currentInAsync = globalQueue()->isCurrent();
        onMainQueueInAsync = ZPRIsOnMainQueue();
        done.count_down();
    });
    done.wait();
    EXPECT_TRUE(currentInAsync);
    // A pool thread's context holds only the global queue, so the main queue is not current there.
    EXPECT_FALSE(onMainQueueInAsync);
}

}
}
