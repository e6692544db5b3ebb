#include "platform/dispatch/GlobalQueue.h"

#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace zephra {
namespace {

TEST(GlobalQueue, RunsTasksAtTheSameTime)
{
    // Each task waits for the other: both finish only if two pool threads run them together.
    std::latch bothInside(2);
    std::latch done(2);
    for (int i = 0; i < 2; ++i) {
        globalQueue()->async([&] {
            bothInside.arrive_and_wait();
            done.count_down();
        });
    }
    done.wait();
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
    EXPECT_FALSE(onMainQueueInAsync);
}

}
}
