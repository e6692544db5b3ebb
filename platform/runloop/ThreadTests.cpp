/*
 * Checks how Thread cuts labels into OS names, how it binds Thread::current and RunLoop::current
 * on the new thread, how a custom entry runs, and what happens when a Thread is destroyed from its
 * own work. Values seen on the thread are written into locals and read only after a latch or a
 * join has ordered them.
 */
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <latch>
#include <pthread.h>
#include <string>
#include <thread>

namespace zephra {
namespace {

TEST(Thread, OSNameIsCutToFifteenBytesOnACharacterBoundary)
{
    struct Case {
        const char* label;
        const char* osName;
    };
    // Traced through osName for the last case: "com.zephra.ab" is 13 bytes and é fills bytes 13
    // and 14, so byte 15 is 'x', not a continuation byte, and the cut keeps the whole é.
    Case const cases[] = {
        { "short", "short" },
        { "exactly15bytes.", "exactly15bytes." },
        { "com.zephra.JavaScript", "com.zephra.Java" },
        // "é" takes bytes 15 and 16: keeping its first byte would leave invalid UTF-8.
        { "com.zephra.abc\xC3\xA9xyz", "com.zephra.abc" },
        { "com.zephra.ab\xC3\xA9xyz", "com.zephra.ab\xC3\xA9" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Thread::osName(c.label), c.osName);
    }
}

TEST(Thread, KeepsItsFullLabelAndGivesTheOSTheCutName)
{
    Thread thread("com.zephra.JavaScript", QualityOfService::UserInteractive);
    std::string osName;
    Thread* current = nullptr;
    std::shared_ptr<RunLoop> currentLoop;
    std::latch done(1);
    // Posted before start(), which works only because the loop exists from construction.
    thread.runLoop()->perform([&] {
        char buffer[64] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        osName = buffer;
        current = Thread::current();
        currentLoop = RunLoop::current();
        done.count_down();
    });
    // Work posted before start() runs once the thread is up.
    thread.start();
    done.wait();

    EXPECT_EQ(thread.label(), "com.zephra.JavaScript");
    EXPECT_EQ(osName, "com.zephra.Java");
    EXPECT_EQ(current, &thread);
    EXPECT_EQ(currentLoop, thread.runLoop());
    EXPECT_EQ(thread.qualityOfService(), QualityOfService::UserInteractive);
}

TEST(Thread, CurrentIsNullOnThreadsItDidNotMake)
{
    EXPECT_EQ(Thread::current(), nullptr);
    Thread sentinel("sentinel");
    // Starts non-null, so the check fails if the foreign thread never overwrites it.
    Thread* seen = &sentinel;
    std::thread foreign([&] { seen = Thread::current(); });
    foreign.join();
    EXPECT_EQ(seen, nullptr);
}

TEST(Thread, CustomEntryRunsWithTheLoopBound)
{
    Thread thread("thread.entry");
    bool loopBound = false;
    // loopBound is written on the thread and read only after join, which orders the two.
    thread.start([&] { loopBound = RunLoop::current() == thread.runLoop() && thread.isCurrent(); });
    thread.join();
    EXPECT_TRUE(loopBound);
    // The loop closed when the entry returned.
    EXPECT_FALSE(thread.runLoop()->perform([] {}));
}

TEST(Thread, DestroyedFromItsOwnWorkDetachesInsteadOfDeadlocking)
{
    auto thread = std::make_unique<Thread>("thread.selfdestroy");
    thread->start();
    // Shared with the task, so neither side destroys the latch while the other may still be using
    // it.
    auto destroyed = std::make_shared<std::latch>(1);
    thread->runLoop()->perform([&thread, destroyed] {
        // The reset runs on the thread itself, so Thread's destructor detaches the thread instead
        // of joining it, and the task can then return normally.
        thread.reset();
        destroyed->count_down();
    });
    destroyed->wait();
    EXPECT_EQ(thread, nullptr);
}

}
}
