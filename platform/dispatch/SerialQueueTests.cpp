/*
 * Tests SerialQueue: tasks run in posting order without overlap, isCurrent holds through nested
 * sync calls, sync onto the current queue runs inline, exceptions cross back to the caller, and
 * stop, release from a task of the queue and after() behave as described.
 */
#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephra {
namespace {

TEST(SerialQueue, RunsTasksInPostingOrderOneAtATime)
{
    auto queue = SerialQueue::create("com.zephra.tests.SerialQueue.order");
    constexpr int kTasks = 1000;
    std::vector<int> order; // Touched only on the queue.
    std::atomic<int> running { 0 };
    bool overlapped = false; // Touched only on the queue.
    for (int i = 0; i < kTasks; ++i) {
        queue->async([&, i] {
            // `running` rises above one only if two tasks are inside at once.
            overlapped |= ++running > 1;
            order.push_back(i);
            --running;
        });
    }
    // An empty sync returns only after every earlier task, so it serves as a barrier.
    queue->sync([] {});
    ASSERT_EQ(order.size(), std::size_t(kTasks));
    for (int i = 0; i < kTasks; ++i)
        ASSERT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(queue->label(), "com.zephra.tests.SerialQueue.order");
}

// Who is current where, including through nested sync calls. The test body runs on the main
// thread, which is on the main queue.
TEST(SerialQueue, IsCurrentInsideItsTasksAndThroughNestedSync)
{
    auto a = SerialQueue::create("com.zephra.tests.A");
    auto b = SerialQueue::create("com.zephra.tests.B");
    struct Seen {
        bool a, b, main;
    };
    auto look = [&] { return Seen { a->isCurrent(), b->isCurrent(), ZPRIsOnMainQueue() }; };

    Seen outside = look();
    // Each Seen records A, B and the main queue as current or not, at one point in the nested
    // calls.
    Seen inA {}, inBFromA {}, inAFromBFromA {}, inAAsync {}, inBFromMain {};
    std::vector<std::string> order;
    std::latch done(1);
    a->async([&] {
        inAAsync = look();
        // A's thread now waits for B's thread, and A stays in the context carried over to B.
        b->sync([&] {
            inBFromA = look();
            // A's thread is blocked in b->sync: a->sync must run inline, not wait for it.
            a->sync([&] {
                inAFromBFromA = look();
                order.push_back("a inside b");
            });
            order.push_back("b");
        });
        order.push_back("a");
        done.count_down();
    });
    done.wait();
    // Called from the main thread, so the main queue stays current inside A.
    a->sync([&] { inA = look(); });
    b->sync([&] {
        inBFromMain = look();
        // The main thread is blocked in b->sync: this runs inline instead of deadlocking.
        ZPRRunOnMainQueueSync([&] { order.push_back("main inside b"); });
    });

    struct Row {
        const char* where;
        Seen seen;
        Seen expected;
    };
    // A is not current in "B sync from main", because that context holds only the main queue and
    // B. The main queue is not current in A's task, because a task posted with async does not
    // carry over the poster's context.
    Row const rows[] = {
        { "test body", outside, { false, false, true } },
        { "A task", inAAsync, { true, false, false } },
        { "B sync from A", inBFromA, { true, true, false } },
        { "A sync from B sync from A", inAFromBFromA, { true, true, false } },
        { "A sync from main", inA, { true, false, true } },
        { "B sync from main", inBFromMain, { false, true, true } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.where);
        EXPECT_EQ(row.seen.a, row.expected.a);
        EXPECT_EQ(row.seen.b, row.expected.b);
        EXPECT_EQ(row.seen.main, row.expected.main);
    }
    // An inner sync finishes before the code after it, and the main-queue task ran inline inside
    // B.
    EXPECT_EQ(order, (std::vector<std::string> { "a inside b", "b", "a", "main inside b" }));
}

TEST(SerialQueue, SyncOnItselfRunsInlineBeforeLaterTasks)
{
    auto queue = SerialQueue::create("com.zephra.tests.SerialQueue.self");
    std::vector<std::string> order;
    queue->sync([&] {
        // Queued behind the running task, so it can run only after that task returns.
        queue->async([&] { order.push_back("posted"); });
        queue->sync([&] { order.push_back("inline"); });
        order.push_back("after inline");
    });
    // Barrier, so that "posted" has run before the check.
    queue->sync([] {});
    EXPECT_EQ(order, (std::vector<std::string> { "inline", "after inline", "posted" }));
}

TEST(SerialQueue, SyncRethrowsWhatTheTaskThrew)
{
    auto queue = SerialQueue::create("com.zephra.tests.SerialQueue.throw");
    // The task throws on the queue's thread; sync() rethrows it on this thread.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // The queue goes on working.
    int ran = 0;
    queue->sync([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

struct OnQueueWhenDestroyed {
    SerialQueue const* queue;
    std::atomic<int>* count;
    ~OnQueueWhenDestroyed()
    {
        // Counts a destruction only when it happens on a thread whose label matches the queue's
        // label, that is, on the queue's own thread.
        if (queue && Thread::current() && Thread::current()->label() == queue->label())
            ++*count;
    }
};

TEST(SerialQueue, StopDestroysPendingTasksOnItsThreadAndDropsLaterOnes)
{
    auto queue = SerialQueue::create("com.zephra.tests.SerialQueue.stop");
    std::atomic<int> ran { 0 };
    std::atomic<int> destroyedOnQueue { 0 };
    std::latch posted(1);
    // The first task stops its own queue once the others are queued behind it.
    queue->async([&] {
        posted.wait();
        // Called from a task of this queue, stop() returns at once, and the thread ends after this
        // task returns.
        queue->stop();
    });
    for (int i = 0; i < 3; ++i) {
        // Only the posted task holds the guard, so the guard dies when the task is destroyed.
        auto guard = std::make_shared<OnQueueWhenDestroyed>(OnQueueWhenDestroyed { queue.get(), &destroyedOnQueue });
        queue->async([&ran, guard] { ++ran; });
    }
    posted.count_down();
    // From another thread, stop() waits for the queue's thread to end.
    queue->stop();

    EXPECT_EQ(ran.load(), 0);
    // All three pending tasks were destroyed unrun, each on the queue's thread.
    EXPECT_EQ(destroyedOnQueue.load(), 3);
    queue->async([&] { ++ran; });
    // A sync call on a stopped queue returns without running rather than hanging.
    queue->sync([&] { ++ran; });
    EXPECT_EQ(ran.load(), 0);
}

TEST(SerialQueue, ReleasedByItsOwnTaskEndsWithoutDeadlock)
{
    auto queue = SerialQueue::create("com.zephra.tests.SerialQueue.release");
    // The latch is held through a shared_ptr copied into the task, so count_down() does not depend
    // on the test's stack.
    auto done = std::make_shared<std::latch>(1);
    queue->async([&queue, done] {
        // This drops the only reference, so ~SerialQueue runs on the queue's own thread, where
        // isCurrent() is true and the thread is detached instead of joined.
        queue.reset();
        done->count_down();
    });
    done->wait();
    EXPECT_EQ(queue, nullptr);
}

TEST(SerialQueue, AfterRunsTheTaskOnTheQueue)
{
    auto queue = SerialQueue::create("com.zephra.tests.SerialQueue.after");
    std::latch ran(2);
    bool onQueue[2] = { false, false };
    queue->after(std::chrono::milliseconds(1), [&] {
        onQueue[0] = queue->isCurrent();
        ran.count_down();
    });
    // A zero delay goes straight to async() and never reaches the timer thread.
    queue->after(std::chrono::nanoseconds::zero(), [&] {
        onQueue[1] = queue->isCurrent();
        ran.count_down();
    });
    ran.wait();
    EXPECT_TRUE(onQueue[0]);
    EXPECT_TRUE(onQueue[1]);
}

}
}
