/*
 * Tests ZPRJavaScriptThread on a live thread. The fixture starts the thread with a handler that
 * records each error's description under a mutex, and invalidates it in TearDown. Tests queue work
 * with ensureOnJavaScriptThread or dispatchBlock, then wait with flush(). flush() relies on the
 * run loop running blocks in the order they were queued.
 */
#include "Zephra/CxxBridge/ZPRJavaScriptThread.h"

#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <latch>
#include <mutex>
#include <stdexcept>

namespace zephra {
namespace {

class JavaScriptThreadTest : public testing::Test {
protected:
    // Invalidation stops the loop and joins the thread before the fixture's members are destroyed.
    void TearDown() override { m_thread->invalidate(); }

    // Waits until everything scheduled on the thread before this call has run.
    void flush()
    {
        std::latch done(1);
        // The latch lives on this stack frame, which is safe because wait() does not return until
        // the block has counted down.
        m_thread->ensureOnJavaScriptThread([&] { done.count_down(); });
        done.wait();
    }

    std::vector<std::string> errors()
    {
        // Returns a copy so that callers read it without holding the lock.
        std::lock_guard lock(m_lock);
        return m_errors;
    }

    std::mutex m_lock;
    std::vector<std::string> m_errors; // Guarded by m_lock.
    // Declared after m_lock and m_errors, so the handler's targets are built before the thread
    // starts and still exist while it runs.
    std::shared_ptr<ZPRJavaScriptThread> m_thread = ZPRJavaScriptThread::start([this](const Error& error) {
        std::lock_guard lock(m_lock);
        m_errors.push_back(error.localizedDescription());
    });
};

TEST_F(JavaScriptThreadTest, IsNamedForTheEngine)
{
    std::string label;
    char osName[16] = {};
    m_thread->ensureOnJavaScriptThread([&] {
        label = Thread::current()->label();
        // Reads the system-level thread name in addition to the platform label.
        pthread_getname_np(pthread_self(), osName, sizeof(osName));
    });
    flush();
    EXPECT_EQ(label, "com.zephra.JavaScript");
    // Linux keeps 15 bytes of a thread's name.
    EXPECT_STREQ(osName, "com.zephra.Java");
    EXPECT_EQ(m_thread->thread().qualityOfService(), QualityOfService::UserInteractive);
}

TEST_F(JavaScriptThreadTest, EnsureRunsInlineOnTheThreadAndSchedulesElsewhere)
{
    std::vector<std::string> order; // Touched on the JavaScript thread only, or after flush().
    m_thread->ensureOnJavaScriptThread([&] {
        order.push_back("first");
        // Already on the thread, so this runs inline between "first" and "after inline" instead of
        // being queued.
        m_thread->ensureOnJavaScriptThread([&] { order.push_back("inline"); });
        order.push_back("after inline");
    });
    flush();
    EXPECT_EQ(order, (std::vector<std::string> { "first", "inline", "after inline" }));
}

TEST_F(JavaScriptThreadTest, FailuresGoToTheErrorHandler)
{
    m_thread->ensureOnJavaScriptThread([] { throw std::runtime_error("scheduled failure"); });
    flush();
    // Called from the test thread, this runs the block there, and the handler is called
    // synchronously before errors() is read.
    m_thread->tryAndHandleError([] { throw std::runtime_error("direct failure"); });
    EXPECT_EQ(errors(), (std::vector<std::string> { "scheduled failure", "direct failure" }));
}

TEST_F(JavaScriptThreadTest, DispatchBlockRoutesByQueue)
{
    bool onScriptThread = false;
    // ZPRScriptThreadQueue() is the marker that dispatchBlock sends to ensureOnJavaScriptThread.
    m_thread->dispatchBlock([&] { onScriptThread = m_thread->isCurrent(); }, ZPRScriptThreadQueue());
    flush();
    EXPECT_TRUE(onScriptThread);

    auto queue = SerialQueue::create("com.zephra.test.module");
    std::latch ran(1);
    bool onQueue = false;
    m_thread->dispatchBlock([&] {
        onQueue = queue->isCurrent();
        ran.count_down();
    },
        queue);
    ran.wait();
    EXPECT_TRUE(onQueue);

    // A null queue drops the block.
    m_thread->dispatchBlock([] { FAIL() << "ran"; }, nullptr);
}

TEST_F(JavaScriptThreadTest, MakesItsMessageThreadOnTheThreadAndReleasesItOnInvalidation)
{
    EXPECT_EQ(m_thread->jsMessageThread(), nullptr);
    // ensureMessageThread asserts it is on the thread's run loop, so it is called from inside a
    // scheduled block.
    m_thread->ensureOnJavaScriptThread([this] { m_thread->ensureMessageThread(); });
    flush();
    auto messageThread = m_thread->jsMessageThread();
    ASSERT_NE(messageThread, nullptr);
    bool onThread = false;
    // A sync call from the test thread blocks until the block has run on the JavaScript thread.
    messageThread->runOnQueueSync([&] { onThread = m_thread->isCurrent(); });
    EXPECT_TRUE(onThread);
    // Its failures reach the bridge's handler.
    messageThread->runOnQueueSync([] { throw std::runtime_error("message thread failure"); });
    EXPECT_EQ(errors(), (std::vector<std::string> { "message thread failure" }));

    // invalidate() releases the message thread held by the bridge thread; messageThread stays
    // alive only through this local.
    m_thread->invalidate();
    EXPECT_EQ(m_thread->jsMessageThread(), nullptr);
    // Work for the ended thread is dropped; sync calls return.
    bool ran = false;
    // The loop has ended, so the sync call returns without running the block instead of waiting
    // forever.
    messageThread->runOnQueueSync([&] { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace zephra
