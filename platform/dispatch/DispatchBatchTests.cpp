/*
 * Checks four things. Batched tasks are held until the outermost batch on the thread closes, and
 * each queue then runs its tasks in the order given. flush() lets a later direct post come after
 * the collected tasks. With no batch open, async() posts at once.
 */
#include "platform/dispatch/DispatchBatch.h"

#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace zephra {
namespace {

// Records what ran, in order, from whatever queue.
struct Log {
    std::mutex lock;
    std::vector<std::string> entries; // Guarded by lock.
    void add(std::string entry)
    {
        std::lock_guard guard(lock);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> read()
    {
        std::lock_guard guard(lock);
        return entries;
    }
};

TEST(DispatchBatch, HoldsTasksUntilTheOutermostBatchEndsAndKeepsEachQueuesOrder)
{
    auto first = SerialQueue::create("com.zephra.test.batch.first");
    auto second = SerialQueue::create("com.zephra.test.batch.second");
    Log log;
    {
        DispatchBatch outer;
        {
            DispatchBatch inner;
            for (int index = 0; index < 3; ++index) {
                // Alternates between the two queues, so each gets three tasks; all are collected,
                // since both batches are open.
                DispatchBatch::async(first, [&, index] { log.add("first " + std::to_string(index)); });
                DispatchBatch::async(second, [&, index] { log.add("second " + std::to_string(index)); });
            }
        }
        // Nothing was posted yet: the outer batch is still open.
        first->sync([] {});
        second->sync([] {});
        EXPECT_TRUE(log.read().empty());
    }
    // These empty syncs act as barriers for what was posted to each queue when the outer batch
    // closed.
    first->sync([] {});
    second->sync([] {});
    std::vector<std::string> firsts, seconds;
    // The two queues may interleave in the log, so entries are split by queue and only the order
    // within each queue is checked.
    for (const auto& entry : log.read())
        (entry.starts_with("first") ? firsts : seconds).push_back(entry);
    EXPECT_EQ(firsts, (std::vector<std::string> { "first 0", "first 1", "first 2" }));
    EXPECT_EQ(seconds, (std::vector<std::string> { "second 0", "second 1", "second 2" }));
}

TEST(DispatchBatch, FlushPostsWhatWasCollectedAndNoBatchPostsAtOnce)
{
    auto queue = SerialQueue::create("com.zephra.test.batch.flush");
    Log log;
    {
        DispatchBatch batch;
        DispatchBatch::async(queue, [&] { log.add("collected"); });
        DispatchBatch::flush();
        // Posted directly, after the flush: it cannot overtake the collected task.
        queue->async([&] { log.add("direct"); });
        queue->sync([] {});
        EXPECT_EQ(log.read(), (std::vector<std::string> { "collected", "direct" }));
    }
    // No batch is open here, so this task is posted straight to the queue.
    DispatchBatch::async(queue, [&] { log.add("unbatched"); });
    queue->sync([] {});
    EXPECT_EQ(log.read().back(), "unbatched");
}

} // namespace
} // namespace zephra
