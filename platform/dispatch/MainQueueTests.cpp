/*
 * Tests the main queue against the real main run loop: the helpers run inline on the main thread,
 * a helper thread's sync call waits for the main loop to run its task, posts keep their order, and
 * after() runs on the main thread. The test body must run on the main thread.
 */
#include "platform/dispatch/MainQueue.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephra {
namespace {

// Runs the main loop until a task stops it. The guard only turns a hang into a failure.
void runMainLoopUntilStopped()
{
    auto const guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Stopped is expected, which means a task stopped the loop before the 60 s guard ran out.
    EXPECT_EQ(RunLoop::main()->runUntil(guard), RunLoop::RunResult::Stopped);
}

TEST(MainQueue, HelpersRunAtOnceOnTheMainThread)
{
    ASSERT_TRUE(Thread::isMainThread());
    std::vector<std::string> order;
    mainQueue()->async([&] { order.push_back("queued"); });
    ZPRRunOnMainQueue([&] { order.push_back("run now"); });
    ZPRRunOnMainQueueSync([&] { order.push_back("run now, sync"); });
    // Both helpers ran inline because the main thread is current. The async task still waits for
    // the loop, so "queued" is missing.
    EXPECT_EQ(order, (std::vector<std::string> { "run now", "run now, sync" }));

    // One pass of the loop without waiting runs the posted task, so it lands last.
    EXPECT_TRUE(RunLoop::main()->runOnce(Clock::Duration::zero()));
    EXPECT_EQ(order, (std::vector<std::string> { "run now", "run now, sync", "queued" }));
}

TEST(MainQueue, RunSyncFromAnotherThreadRunsOnTheMainThreadAndWaits)
{
    Thread helper("com.zephra.tests.helper");
    bool onMainBefore = true;
    bool ranOnMainThread = false;
    bool onMainQueueInside = false;
    int result = 0;
    int resultSeenAfterReturn = 0;
    helper.runLoop()->perform([&] {
        onMainBefore = ZPRIsOnMainQueue();
        ZPRRunOnMainQueueSync([&] {
            ranOnMainThread = Thread::isMainThread();
            onMainQueueInside = ZPRIsOnMainQueue();
            result = 42;
        });
        resultSeenAfterReturn = result;
        // This runs only after the sync call returned, which needed the main loop to run the inner
        // task first.
        RunLoop::main()->stop();
    });
    helper.start();
    // The helper's sync call can finish only while the main loop runs here.
    runMainLoopUntilStopped();
    helper.stop();
    helper.join();

    EXPECT_FALSE(onMainBefore);
    EXPECT_TRUE(ranOnMainThread);
    EXPECT_TRUE(onMainQueueInside);
    EXPECT_EQ(resultSeenAfterReturn, 42);
}

TEST(MainQueue, RunFromAnotherThreadKeepsPostingOrder)
{
    Thread helper("com.zephra.tests.helper");
    std::vector<int> order; // Touched only on the main thread.
    helper.runLoop()->perform([&] {
        ZPRRunOnMainQueue([&] { order.push_back(1); });
        mainQueue()->async([&] { order.push_back(2); });
        ZPRRunOnMainQueue([&] { order.push_back(3); });
        // Posted last, so the loop stops only after the three earlier tasks have run.
        ZPRRunOnMainQueue([] { RunLoop::main()->stop(); });
    });
    helper.start();
    runMainLoopUntilStopped();
    // From a non-main thread, ZPRRunOnMainQueue posts through the same async path as
    // mainQueue()->async, so the order is kept.
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(MainQueue, AfterRunsOnTheMainThread)
{
    bool onMainThread = false;
    mainQueue()->after(std::chrono::milliseconds(1), [&] {
        onMainThread = Thread::isMainThread();
        RunLoop::main()->stop();
    });
    runMainLoopUntilStopped();
    EXPECT_TRUE(onMainThread);
}

}
}
