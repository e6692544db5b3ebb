/*
 * Exercises the MessageQueueThread over a module's method queue. A job posted with no queue is
 * dropped, and the source is asked again for each post. An exception escaping a job is fatal and
 * carries its text, and the synchronous and quit operations abort.
 */
#include "Zephra/CxxBridge/DispatchMessageQueueThread.h"

#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <stdexcept>

namespace zephra {
namespace {

TEST(DispatchMessageQueueThread, PostsToTheModulesCurrentMethodQueue)
{
    std::mutex lock;
    std::shared_ptr<DispatchQueue> methodQueue; // Guarded by lock.
    // The source is read on the posting thread, so the lock only orders the test's swaps with
    // those reads.
    DispatchMessageQueueThread thread([&] {
        std::lock_guard guard(lock);
        return methodQueue;
    });

    // No queue yet: dropped.
    thread.runOnQueue([] { FAIL() << "ran without a queue"; });

    auto first = SerialQueue::create("com.zephra.test.first");
    auto second = SerialQueue::create("com.zephra.test.second");
    // Waits for both jobs; the flags are written on the queues and read only after the latch
    // opens.
    std::latch ran(2);
    bool onFirst = false, onSecond = false;
    {
        std::lock_guard guard(lock);
        methodQueue = first;
    }
    thread.runOnQueue([&] {
        onFirst = first->isCurrent();
        ran.count_down();
    });
    // The queue is read again for each post.
    {
        std::lock_guard guard(lock);
        methodQueue = second;
    }
    // The job runs on the second queue because the source is read again at post time.
    thread.runOnQueue([&] {
        onSecond = second->isCurrent();
        ran.count_down();
    });
    ran.wait();
    EXPECT_TRUE(onFirst);
    EXPECT_TRUE(onSecond);
}

TEST(DispatchMessageQueueThreadDeathTest, AnEscapingExceptionIsFatalWithItsText)
{
    // The threadsafe style re-runs the test binary, because the death statement uses a queue
    // thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto queue = SerialQueue::create("com.zephra.test.failing");
            DispatchMessageQueueThread thread([queue] { return queue; });
            thread.runOnQueue([] { throw std::runtime_error("module method failed"); });
            queue->sync([] {});
        },
        "module method failed");
}

TEST(DispatchMessageQueueThreadDeathTest, SyncAndQuitAreUnsupported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A source with no queue is enough here, because these calls never reach it.
    DispatchMessageQueueThread thread([] { return std::shared_ptr<DispatchQueue>(); });
    EXPECT_DEATH(thread.runOnQueueSync([] {}), "Unsupported operation");
    EXPECT_DEATH(thread.quitSynchronous(), "Unsupported operation");
}

} // namespace
} // namespace zephra
