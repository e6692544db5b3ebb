/*
 * Checks that notify runs on its own queue only after every member has finished, and that a
 * pending notify leaves its queue free. wait must report whether the group emptied in time and
 * must wake a blocked waiter. A task dropped by a stopped queue must still leave.
 */
#include "platform/dispatch/DispatchGroup.h"

#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace zephra {
namespace {

TEST(DispatchGroup, NotifyRunsOnItsQueueAfterEveryMemberLeft)
{
    auto queue = SerialQueue::create("com.zephra.tests.group.notify");
    DispatchGroup group;
    std::atomic<int> finished { 0 };
    constexpr int kMembers = 8;
    // Members run on the global queue, possibly at the same time, hence the atomic counter.
    for (int i = 0; i < kMembers; ++i)
        group.async(globalQueue(), [&] { ++finished; });

    std::latch notified(1);
    int finishedAtNotify = -1;
    bool onQueue = false;
    group.notify(queue, [&] {
        finishedAtNotify = finished.load();
        onQueue = queue->isCurrent();
        notified.count_down();
    });
    // Blocks until the notify task has run, so the reads below see its writes.
    notified.wait();
    EXPECT_EQ(finishedAtNotify, kMembers);
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(group.wait(std::chrono::nanoseconds::zero()));
}

TEST(DispatchGroup, NotifyWaitsWithoutHoldingItsQueue)
{
    auto queue = SerialQueue::create("com.zephra.tests.group.park");
    DispatchGroup group;
    group.enter();
    std::atomic<bool> notified { false };
    group.notify(queue, [&] { notified = true; });

    // The queue is free to run other work while the group is busy.
    bool notifiedEarly = true;
    // Runs while the group still has a member, so the notify task must still be parked rather than
    // queued ahead of this one.
    queue->sync([&] { notifiedEarly = notified.load(); });
    EXPECT_FALSE(notifiedEarly);

    group.leave();
    queue->sync([] {});
    EXPECT_TRUE(notified.load());

    // On an empty group, notify posts at once.
    std::atomic<bool> notifiedWhenEmpty { false };
    group.notify(queue, [&] { notifiedWhenEmpty = true; });
    queue->sync([] {});
    EXPECT_TRUE(notifiedWhenEmpty.load());
}

TEST(DispatchGroup, WaitReportsWhetherTheGroupEmptiedInTime)
{
    DispatchGroup group;
    EXPECT_TRUE(group.wait(std::chrono::nanoseconds::zero()));
    group.enter();
    group.enter();
    EXPECT_FALSE(group.wait(std::chrono::nanoseconds::zero()));
    EXPECT_FALSE(group.wait(std::chrono::milliseconds(1)));
    group.leave();
    // One of the two members has left, so the count is still one.
    EXPECT_FALSE(group.wait(std::chrono::nanoseconds::zero()));

    // A waiter on another thread is woken by the last leave.
    std::atomic<bool> emptied { false };
    // A one-hour timeout ends early only if the group empties, so true here means the last leave
    // woke the waiter.
    std::thread waiter([&] { emptied = group.wait(std::chrono::hours(1)); });
    group.leave();
    waiter.join();
    EXPECT_TRUE(emptied.load());
    group.wait();
}

TEST(DispatchGroup, TaskDroppedByAStoppedQueueStillLeaves)
{
    auto queue = SerialQueue::create("com.zephra.tests.group.stopped");
    // Stopped before the task is given, so the task is dropped unrun and its membership's
    // destructor does the leave.
    queue->stop();
    DispatchGroup group;
    bool ran = false;
    group.async(queue, [&] { ran = true; });
    EXPECT_TRUE(group.wait(std::chrono::nanoseconds::zero()));
    EXPECT_FALSE(ran);
}

}
}
