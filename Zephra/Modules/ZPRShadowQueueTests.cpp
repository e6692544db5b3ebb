#include "Zephra/Modules/ZPRShadowQueue.h"

#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zephra {
namespace {

TEST(ShadowQueue, OneSerialQueueWithItsLabel)
{
    EXPECT_EQ(ZPRShadowQueue(), ZPRShadowQueue());
    EXPECT_EQ(ZPRShadowQueue()->label(), "com.zephra.ShadowQueue");
    EXPECT_FALSE(ZPRIsShadowQueue());
    bool inside = false;
    ZPRShadowQueue()->sync([&] { inside = ZPRIsShadowQueue(); });
    EXPECT_TRUE(inside);
}

TEST(ShadowQueue, RunOnShadowQueueRunsAtOnceThereAndQueuesElsewhere)
{
    std::vector<std::string> order;
    ZPRShadowQueue()->sync([&] {
        ZPRShadowQueue()->async([&] { order.push_back("queued first"); });
        ZPRRunOnShadowQueue([&] { order.push_back("at once"); });
    });
    // Shared, since signal() may still be inside the semaphore when wait() returns.
    auto done = std::make_shared<DispatchSemaphore>();
    ZPRRunOnShadowQueue([&order, done] {
        order.push_back("from the test thread");
        done->signal();
    });
    done->wait();
    EXPECT_EQ(order, (std::vector<std::string> { "at once", "queued first", "from the test thread" }));
}

// The main thread stands in for the parked shadow queue: the block sees itself on the shadow
// queue, no shadow-queue task runs meanwhile, and the flag means nothing to other threads.
TEST(ShadowQueue, SyncFromTheMainThreadStandsInForTheParkedQueue)
{
    ASSERT_TRUE(Thread::isMainThread());
    std::atomic<bool> queuedTaskRan { false };
    auto queuedTaskDone = std::make_shared<DispatchSemaphore>();
    bool onShadowQueueInside = false;
    bool queuedTaskRanDuringBlock = true;
    bool otherThreadSawShadowQueue = true;
    ZPRRunOnShadowQueueSync([&] {
        onShadowQueueInside = ZPRIsShadowQueue();
        // Queued behind the parked item, this cannot run before the block ends.
        ZPRShadowQueue()->async([&queuedTaskRan, queuedTaskDone] {
            queuedTaskRan = true;
            queuedTaskDone->signal();
        });
        std::thread other([&] { otherThreadSawShadowQueue = ZPRIsShadowQueue(); });
        other.join();
        // Nested sync runs inline rather than parking the queue a second time.
        ZPRRunOnShadowQueueSync([&] { queuedTaskRanDuringBlock = queuedTaskRan.load(); });
    });
    EXPECT_TRUE(onShadowQueueInside);
    EXPECT_FALSE(queuedTaskRanDuringBlock);
    EXPECT_FALSE(otherThreadSawShadowQueue);
    EXPECT_FALSE(ZPRIsShadowQueue());
    queuedTaskDone->wait();
    EXPECT_TRUE(queuedTaskRan);
}

TEST(ShadowQueue, SyncFromTheMainThreadReleasesTheQueueWhenTheBlockThrows)
{
    EXPECT_THROW(ZPRRunOnShadowQueueSync([] { throw std::runtime_error("bad block"); }), std::runtime_error);
    EXPECT_FALSE(ZPRIsShadowQueue());
    bool ran = false;
    ZPRShadowQueue()->sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ShadowQueue, SyncFromAnotherThreadRunsOnTheQueue)
{
    bool onShadowQueue = false;
    bool onMainThread = true;
    std::thread other([&] {
        ZPRRunOnShadowQueueSync([&] {
            onShadowQueue = ZPRShadowQueue()->isCurrent();
            onMainThread = Thread::isMainThread();
        });
    });
    other.join();
    EXPECT_TRUE(onShadowQueue);
    EXPECT_FALSE(onMainThread);
}

} // namespace
} // namespace zephra
