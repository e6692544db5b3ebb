#include "Zephra/CxxBridge/ZPRMessageThread.h"

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zephra {
namespace {

// A thread running its loop, with a message thread made on it as the bridge does.
class MessageThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_thread.start();
        std::latch made(1);
        m_thread.runLoop()->perform([&] {
            m_messageThread = ZPRMessageThread::create(RunLoop::current(), [this](const Error& error) {
                std::lock_guard lock(m_lock);
                m_errors.push_back(error);
                m_errorsOnThread = m_errorsOnThread && m_thread.isCurrent();
            });
            made.count_down();
        });
        made.wait();
    }

    void TearDown() override
    {
        m_messageThread->quitSynchronous();
        m_thread.join();
    }

    std::vector<Error> errors()
    {
        std::lock_guard lock(m_lock);
        return m_errors;
    }

    Thread m_thread { "com.zephra.JavaScript" };
    std::shared_ptr<ZPRMessageThread> m_messageThread;
    std::mutex m_lock;
    std::vector<Error> m_errors; // Guarded by m_lock.
    bool m_errorsOnThread = true; // Guarded by m_lock.
};

TEST_F(MessageThreadTest, KeepsEachProducersOrder)
{
    constexpr int kTasksPerProducer = 2000;
    std::vector<std::pair<int, int>> ran; // Touched on the JavaScript thread only.
    std::latch producersReady(2);
    auto produce = [&](int producer) {
        producersReady.arrive_and_wait();
        for (int i = 0; i < kTasksPerProducer; ++i)
            m_messageThread->runOnQueue([&ran, producer, i] { ran.emplace_back(producer, i); });
    };
    std::thread first(produce, 0), second(produce, 1);
    first.join();
    second.join();
    // A sync call runs after everything posted before it.
    m_messageThread->runOnQueueSync([] {});
    ASSERT_EQ(ran.size(), size_t(2 * kTasksPerProducer));
    int next[2] = { 0, 0 };
    for (auto [producer, index] : ran)
        ASSERT_EQ(index, next[producer]++) << "producer " << producer;
}

TEST_F(MessageThreadTest, SyncRunsInlineOnItsOwnThreadAndBlocksElsewhere)
{
    std::vector<std::string> order; // Touched on the JavaScript thread only, or after a sync.
    m_messageThread->runOnQueueSync([&] {
        order.push_back("outer begins");
        m_messageThread->runOnQueue([&] { order.push_back("posted"); });
        // On its own thread a sync call is nested: it runs now, before the posted task.
        m_messageThread->runOnQueueSync([&] {
            order.push_back("nested sync");
            m_messageThread->runOnQueueSync([&] { order.push_back("nested twice"); });
        });
        order.push_back("outer ends");
    });
    // The posted task runs after the outer one, in its turn.
    m_messageThread->runOnQueueSync([] {});
    EXPECT_EQ(order, (std::vector<std::string> { "outer begins", "nested sync", "nested twice", "outer ends", "posted" }));

    bool ranOnThread = false;
    m_messageThread->runOnQueueSync([&] { ranOnThread = m_thread.isCurrent(); });
    EXPECT_TRUE(ranOnThread);
}

TEST_F(MessageThreadTest, TaskFailuresBecomeErrorsOnTheThreadAndTheQueueGoesOn)
{
    m_messageThread->runOnQueue([] { throw std::runtime_error("task failed"); });
    bool later = false;
    m_messageThread->runOnQueueSync([&] { later = true; });
    m_messageThread->runOnQueueSync([] { throw std::invalid_argument("sync failed"); });
    EXPECT_TRUE(later);
    auto seen = errors();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code(), 1);
    EXPECT_EQ(seen[0].localizedDescription(), "task failed");
    EXPECT_EQ(seen[1].localizedDescription(), "sync failed");
    std::lock_guard lock(m_lock);
    EXPECT_TRUE(m_errorsOnThread);
}

TEST_F(MessageThreadTest, QuitDropsQueuedAndLaterWork)
{
    bool skipped = false, dropped = false, droppedSync = false;
    m_messageThread->runOnQueueSync([&] {
        // Queued before quitting, run after: skipped when its turn comes.
        m_messageThread->runOnQueue([&] { skipped = true; });
        m_messageThread->quitSynchronous();
    });
    m_thread.join();
    m_messageThread->runOnQueue([&] { dropped = true; });
    // Returns at once on a stopped queue.
    m_messageThread->runOnQueueSync([&] { droppedSync = true; });
    m_messageThread->quitSynchronous();
    EXPECT_FALSE(skipped);
    EXPECT_FALSE(dropped);
    EXPECT_FALSE(droppedSync);
}

TEST(MessageThread, SyncOnAThreadThatEndedWithoutQuittingReturnsAtOnce)
{
    Thread thread("com.zephra.JavaScript");
    thread.start();
    std::shared_ptr<ZPRMessageThread> messageThread;
    std::latch made(1);
    thread.runLoop()->perform([&] {
        messageThread = ZPRMessageThread::create(RunLoop::current(), nullptr);
        made.count_down();
    });
    made.wait();
    thread.stop();
    thread.join();
    bool ran = false;
    messageThread->runOnQueueSync([&] { ran = true; });
    messageThread->quitSynchronous();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace zephra
