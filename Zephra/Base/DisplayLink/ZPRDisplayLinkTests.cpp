/*
 * Tests ZPRDisplayLink on the current thread's run loop with a manual clock, so each frame()
 * advances the clock by one frame and turns the loop once. ZPRFrameProbe is both a module and an
 * observer, and setting its paused flag calls the pause callback the display link installed. The
 * tests cover duplicate and non-observer registration, and pausing only when every observer is
 * paused. They also cover late registration resuming frames, delivery on an observer's own queue,
 * and pause callbacks that outlive their display link.
 */
#include "Zephra/Base/DisplayLink/ZPRDisplayLink.h"

#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace zephra {
namespace {

constexpr auto kFrame = std::chrono::milliseconds(16);

// A frame observer whose paused state the test sets; it counts frames and where they ran.
class ZPRFrameProbe : public ZPRBridgeModule, public ZPRFrameUpdateObserver {
public:
    static std::string_view moduleName() { return "FrameProbe"; }

    std::atomic<bool> paused { false };
    std::atomic<int> frames { 0 };
    std::atomic<bool> ranOnOwnQueue { false };
    // Defaults to the script-thread marker, so dispatchBlock runs frames inline on the loop's
    // thread. One test swaps in a serial queue.
    std::shared_ptr<DispatchQueue> queue = ZPRScriptThreadQueue();
    std::atomic<double> lastTimestamp { 0 };

    std::shared_ptr<DispatchQueue> methodQueue() const override { return queue; }
    void didUpdateFrame(const ZPRFrameUpdate* update) override
    {
        ++frames;
        // -1 marks a call made without an update, so the timestamp check would catch one.
        lastTimestamp = update ? update->timestamp : -1;
        ranOnOwnQueue = queue->isCurrent();
    }
    bool isPaused() const override { return paused; }
    void setPauseCallback(std::function<void()> callback) override
    {
        std::lock_guard lock(m_lock);
        m_pauseCallback = std::move(callback);
    }
    // Copies the callback under the lock and calls it outside the lock. The callback may run
    // updateJSDisplayLinkState synchronously, and another thread may replace the callback
    // meanwhile.
    void setPaused(bool value)
    {
        paused = value;
        std::function<void()> callback;
        {
            std::lock_guard lock(m_lock);
            callback = m_pauseCallback;
        }
        if (callback)
            callback();
    }
    bool hasPauseCallback() const
    {
        std::lock_guard lock(m_lock);
        return m_pauseCallback != nullptr;
    }

private:
    mutable std::mutex m_lock;
    std::function<void()> m_pauseCallback; // Guarded by m_lock.
};

class ZPRNotAnObserver : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return "NotAnObserver"; }
};

struct DisplayLinkFixture {
    std::shared_ptr<ZPRRecordingModuleHost> host = std::make_shared<ZPRRecordingModuleHost>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    std::shared_ptr<ZPRDisplayLink> displayLink = ZPRDisplayLink::create(clock, kFrame);

    // After invalidating, turns the loop once, so work that pause callbacks queued with perform
    // runs while the fixture's objects still exist.
    ~DisplayLinkFixture()
    {
        displayLink->invalidate();
        loop->runOnce(Clock::Duration::zero());
    }
    template <typename T>
    std::pair<std::shared_ptr<T>, std::shared_ptr<ZPRModuleData>> makeModule()
    {
        auto module = std::make_shared<T>();
        auto record = std::make_shared<ZPRModuleData>(ZPRModuleClassOf<T>(), module, host, ZPRBridgeModuleDecorator::forBridge(host));
        return { module, record };
    }
    void frame()
    {
        // Advancing by exactly kFrame makes a frame due, and a zero timeout turns the loop once
        // without waiting.
        clock->advance(kFrame);
        loop->runOnce(Clock::Duration::zero());
    }
};

TEST(ZPRDisplayLink, RegistersFrameObserversOnceAndIgnoresOtherModules)
{
    DisplayLinkFixture f;
    auto [probe, probeRecord] = f.makeModule<ZPRFrameProbe>();
    auto [other, otherRecord] = f.makeModule<ZPRNotAnObserver>();
    f.displayLink->registerModuleForFrameUpdates(other, *otherRecord);
    f.displayLink->registerModuleForFrameUpdates(probe, *probeRecord);
    f.displayLink->registerModuleForFrameUpdates(probe, *probeRecord);
    EXPECT_TRUE(probe->hasPauseCallback());

    // Nothing is delivered here, because addToRunLoop has not been called yet, even though the
    // probe is registered.
    f.frame();
    EXPECT_EQ(probe->frames, 0) << "no frame before the display link is in a run loop";
    f.displayLink->addToRunLoop(f.loop);
    f.frame();
    f.frame();
    EXPECT_EQ(probe->frames, 2) << "one call per frame although registered twice";
    // The update's timestamp is the clock's current time in seconds, as a double.
    EXPECT_DOUBLE_EQ(probe->lastTimestamp, std::chrono::duration<double>(f.clock->now().time_since_epoch()).count());
}

TEST(ZPRDisplayLink, PausesTheFrameSourceOnlyWhenEveryObserverIsPaused)
{
    DisplayLinkFixture f;
    auto [a, recordA] = f.makeModule<ZPRFrameProbe>();
    auto [b, recordB] = f.makeModule<ZPRFrameProbe>();
    a->paused = true;
    b->paused = true;
    f.displayLink->registerModuleForFrameUpdates(a, *recordA);
    f.displayLink->registerModuleForFrameUpdates(b, *recordB);

    // The first frame after joining the loop happens even with every observer paused, and pauses.
    f.displayLink->addToRunLoop(f.loop);
    EXPECT_FALSE(f.displayLink->isFrameSourcePausedForTesting());
    f.frame();
    EXPECT_EQ(a->frames + b->frames, 0);
    EXPECT_TRUE(f.displayLink->isFrameSourcePausedForTesting());

    // On the loop's thread the pause callback takes effect before it returns.
    b->setPaused(false);
    EXPECT_FALSE(f.displayLink->isFrameSourcePausedForTesting());
    f.frame();
    f.frame();
    EXPECT_EQ(a->frames, 0) << "a paused observer is skipped";
    EXPECT_EQ(b->frames, 2);
    EXPECT_FALSE(f.displayLink->isFrameSourcePausedForTesting());

    // From another thread the update waits for the loop's next turn.
    std::thread([&] { b->setPaused(true); }).join();
    EXPECT_FALSE(f.displayLink->isFrameSourcePausedForTesting());
    f.loop->runOnce(Clock::Duration::zero());
    EXPECT_TRUE(f.displayLink->isFrameSourcePausedForTesting());
    f.frame();
    // Still two, because the paused source delivers no frame.
    EXPECT_EQ(b->frames, 2);
}

TEST(ZPRDisplayLink, AnUnpausedObserverRegisteredWhileRunningResumesFramesOnTheNextTurn)
{
    DisplayLinkFixture f;
    f.displayLink->addToRunLoop(f.loop);
    f.frame();
    ASSERT_TRUE(f.displayLink->isFrameSourcePausedForTesting());

    auto [probe, record] = f.makeModule<ZPRFrameProbe>();
    f.displayLink->registerModuleForFrameUpdates(probe, *record);
    // Registration only queued an update with perform, so the source stays paused until the loop
    // turns.
    EXPECT_TRUE(f.displayLink->isFrameSourcePausedForTesting());
    f.loop->runOnce(Clock::Duration::zero());
    EXPECT_FALSE(f.displayLink->isFrameSourcePausedForTesting());
    f.frame();
    EXPECT_EQ(probe->frames, 1);
}

TEST(ZPRDisplayLink, AnObserverWithItsOwnQueueGetsFramesOnThatQueue)
{
    DisplayLinkFixture f;
    auto [probe, record] = f.makeModule<ZPRFrameProbe>();
    auto queue = SerialQueue::create("com.zephra.FrameProbeQueue");
    probe->queue = queue;
    f.displayLink->registerModuleForFrameUpdates(probe, *record);
    f.displayLink->addToRunLoop(f.loop);
    f.frame();
    // An empty sync block returns only after the frame block queued earlier with async has run.
    queue->sync([] {});
    EXPECT_EQ(probe->frames, 1);
    EXPECT_TRUE(probe->ranOnOwnQueue);
}

TEST(ZPRDisplayLink, InvalidateStopsFramesAndPauseCallbacksOutliveTheDisplayLink)
{
    DisplayLinkFixture f;
    auto [probe, record] = f.makeModule<ZPRFrameProbe>();
    f.displayLink->registerModuleForFrameUpdates(probe, *record);
    f.displayLink->addToRunLoop(f.loop);
    f.frame();
    f.displayLink->invalidate();
    // No frame is delivered after invalidate, so the count stays at one.
    f.frame();
    EXPECT_EQ(probe->frames, 1);

    // Assigning a new link releases the old one. The probe's stored callback holds it weakly, so
    // calling it afterwards queues nothing.
    f.displayLink = ZPRDisplayLink::create(f.clock, kFrame);
    probe->setPaused(true); // The old display link is gone: the callback does nothing.
    f.loop->runOnce(Clock::Duration::zero());
}

}
}
