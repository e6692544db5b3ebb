/*
 * Exercises the timers module on a manual clock so that every frame and fire date can be checked
 * exactly. The fixture builds the module, registers it with a display link on this thread's run
 * loop, and runs one empty frame so that each test starts paused. Tests create timers, move time
 * by advancing the clock and running the loop once, and then read four things: the recorded
 * callTimers calls, the stored timer records, whether the frame source is paused, and the sleep
 * timer's fire date.
 */
#include "Zephra/CoreModules/ZPRTiming.h"

#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"
#include "platform/app/AppState.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace zephra {
namespace {

using namespace std::chrono_literals;
// Each frame() moves the manual clock by exactly this much, so fire times in the tests are counted
// in whole frames.
constexpr Clock::Duration kFrame = DisplayLink::kDefaultFrameDuration;
constexpr double kWallStart = 1.8e12; // Milliseconds since 1970 when the manual clock starts.

// Gives durations as floating seconds so target offsets can be compared with EXPECT_NEAR.
double secondsOf(Clock::Duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The timers module wired as in the engine, on a manual clock: a display link on this thread's
// run loop, the recording host standing for the bridge (this thread is its JavaScript thread).
struct TimingFixture {
    std::shared_ptr<ZPRRecordingModuleHost> host = std::make_shared<ZPRRecordingModuleHost>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The clock's reading before the constructor's frame; absolute sleep fire dates are measured
    // from here, so they include that first kFrame.
    Clock::TimePoint start = clock->now();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    std::shared_ptr<ZPRDisplayLink> displayLink = ZPRDisplayLink::create(clock, kFrame);
    std::shared_ptr<ZPRTiming> timing = std::make_shared<ZPRTiming>();
    // Made in the constructor, once the module, host and clock wiring exist.
    std::shared_ptr<ZPRModuleData> record;

    TimingFixture()
    {
        // Monotonic time comes from the manual clock, and wall time is derived from it: after
        // advancing 100 ms, the wall clock reads kWallStart + 100.
        timing->setClocksForTesting(clock, [clock = clock, start = start] {
            return kWallStart + std::chrono::duration<double, std::milli>(clock->now() - start).count();
        });
        // The recording host takes the bridge's place, so script calls and immediate timers land
        // in its logs instead of a runtime.
        record = std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPRTiming>(), timing, host, ZPRBridgeModuleDecorator::forBridge(host));
        record->instance();
        // Registration comes before the link joins the run loop, so the first frame already
        // reaches the module.
        displayLink->registerModuleForFrameUpdates(timing, *record);
        displayLink->addToRunLoop(loop);
        frame(); // The first frame finds nothing to do and pauses.
    }
    ~TimingFixture()
    {
        // The module is invalidated before the link, and then one loop pass with no wait lets any
        // work they posted run before the fixture goes away.
        timing->invalidate();
        displayLink->invalidate();
        loop->runOnce(Clock::Duration::zero());
    }

    // createTimer as the script calls it: milliseconds, and a scheduling time on the wall clock.
    void createTimer(double id, double milliseconds, bool repeats, double scheduledMillisecondsAgo = 0)
    {
        // Arguments follow the script's order: id, duration in milliseconds, scheduling wall time,
        // repeats. Direct createTimer calls elsewhere in this file pass seconds instead.
        dynamic arguments = dynamic::array(id, milliseconds, timing->wallMillisecondsForTesting() - scheduledMillisecondsAgo, repeats);
        // Goes through the method table just as a bridge call would, so argument conversion is
        // exercised too.
        record->methodsByName().at("createTimer")->invoke(host, *timing, arguments);
    }
    void advance(Clock::Duration by)
    {
        // Running the loop with a zero wait fires whatever has come due, a frame or the sleep
        // timer, but never blocks.
        clock->advance(by);
        loop->runOnce(Clock::Duration::zero());
    }
    void frame() { advance(kFrame); }
    // Running means the display link's frame source is not paused.
    bool framesRunning() const { return !displayLink->isFrameSourcePausedForTesting(); }
    // The id lists of the "callTimers" calls since the last look.
    std::vector<std::vector<double>> takeTimerCalls()
    {
        std::vector<std::vector<double>> calls;
        // Takes every recorded script call, so calls to other methods, such as idle callbacks, are
        // consumed and dropped here.
        for (const auto& call : host->takeScriptCalls()) {
            if (call.module != "JSTimers" || call.method != "callTimers")
                continue;
            std::vector<double> ids;
            // The single argument of callTimers is an array of ids.
            for (const dynamic& id : call.arguments[0].getArray())
                ids.push_back(id.asDouble());
            calls.push_back(ids);
        }
        return calls;
    }
    std::optional<double> secondsUntilTarget(double id) const
    {
        // Returns nullopt for ids that were never stored, such as zero-duration one-off timers,
        // which skip the record list.
        for (const auto& timer : timing->timersForTesting()) {
            if (timer.callbackID == id)
                return secondsOf(timer.target - clock->now());
        }
        return std::nullopt;
    }
};

using Calls = std::vector<std::vector<double>>;

// A zero-duration one-off timer goes to the host at once and is never stored. A zero-duration
// repeating timer is stored with interval 0 and fires on every frame.
TEST(ZPRTiming, AZeroDurationOneOffIsCalledAtOnceAndARepeatingOneEveryFrame)
{
    TimingFixture f;
    f.createTimer(7, 0, false);
    EXPECT_EQ(f.host->immediateTimerIds(), std::vector<double> { 7 });
    EXPECT_TRUE(f.timing->timersForTesting().empty());
    EXPECT_FALSE(f.framesRunning());
    // Clears the recorded calls so the later check sees only frame-driven calls.
    f.takeTimerCalls();

    f.createTimer(8, 0, true);
    ASSERT_EQ(f.timing->timersForTesting().size(), 1u);
    EXPECT_EQ(f.timing->timersForTesting()[0].interval, 0);
    EXPECT_TRUE(f.framesRunning());
    for (int i = 0; i < 3; ++i)
        f.frame();
    EXPECT_EQ(f.takeTimerCalls(), (Calls { { 8 }, { 8 }, { 8 } }));
    // Only id 7 is in the immediate list; the repeating timer never takes that path.
    EXPECT_EQ(f.host->immediateTimerIds().size(), 1u);
}

// In each case, interval 0 means the timer repeats every frame, and target is the number of
// seconds from now until it is due.
TEST(ZPRTiming, TimerRecordsTakeIntervalAndTargetFromDurationAndSchedulingTime)
{
    struct Case {
        const char* name;
        double seconds;
        double schedulingSecondsAgo;
        double interval;
        double target;
    };
    // Feeds a NaN scheduling time through the ms conversion below, where it stays NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Durations below 0.018 s get interval 0. Scheduling 5 ms ago moves the target forward: 0.1 -
    // 0.005 = 0.095. A future, NaN or two-hour-old scheduling time is ignored. A negative duration
    // leaves the target 0.5 s in the past, so it is already due.
    const Case cases[] = {
        { "16 ms repeats every frame", 0.016, 0, 0, 0.016 },
        { "just below the limit", 0.0179, 0, 0, 0.0179 },
        { "18 ms keeps its interval", 0.018, 0, 0.018, 0.018 },
        { "scheduled 5 ms ago", 0.1, 0.005, 0.1, 0.095 },
        { "scheduled in the future", 0.1, -0.05, 0.1, 0.1 },
        { "scheduling time not a number", 0.1, nan, 0.1, 0.1 },
        { "scheduled two hours ago", 0.1, 7200, 0.1, 0.1 },
        { "negative duration", -0.5, 0, 0, -0.5 },
    };
    TimingFixture f;
    ZPRCapturedLog log;
    double id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // Converts seconds ago into a wall time in milliseconds; a negative value lands in the
        // future.
        double const schedulingTime = f.timing->wallMillisecondsForTesting() - c.schedulingSecondsAgo * 1000;
        f.timing->createTimer(id, c.seconds, schedulingTime, true);
        auto timers = f.timing->timersForTesting();
        // Each new record is appended, so the back is the one just made.
        ASSERT_EQ(timers.back().callbackID, id);
        EXPECT_DOUBLE_EQ(timers.back().interval, c.interval);
        EXPECT_NEAR(*f.secondsUntilTarget(id), c.target, 1e-9);
    }
    // Two of the ignored scheduling times produce warnings.
    EXPECT_EQ(log.count(ZPRLogLevelWarning), 2u) << "the two unusable scheduling times are logged";
}

// A duration of NaN, infinity, a huge negative or 1e12 is treated as 0. For one-off timers this
// means they fire immediately; for repeating timers it means a target of now.
TEST(ZPRTiming, UnusableDurationsAreTakenAsZero)
{
    TimingFixture f;
    ZPRCapturedLog log;
    const double durations[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300, 1e12 };
    double id = 0;
    for (double duration : durations) {
        SCOPED_TRACE(duration);
        f.timing->createTimer(++id, duration, f.timing->wallMillisecondsForTesting(), false);
        EXPECT_EQ(f.host->immediateTimerIds().back(), id) << "a one-off timer of zero duration";
        f.timing->createTimer(id + 100, duration, f.timing->wallMillisecondsForTesting(), true);
        EXPECT_NEAR(*f.secondsUntilTarget(id + 100), 0, 1e-9);
    }
    // Eight warnings: four durations, each used for a one-off and a repeating timer.
    EXPECT_EQ(log.count(ZPRLogLevelWarning), 8u);
    f.timing->createTimer(std::numeric_limits<double>::quiet_NaN(), 0.1, 0, false);
    // An id that is not a number is rejected with an error rather than a warning.
    EXPECT_EQ(log.count(ZPRLogLevelError), 1u) << "an id that is not a number is refused";
}

// Due timers are delivered together in one call, sorted by target.
TEST(ZPRTiming, DueTimersReachTheScriptInOneCallPerFrameEarliestTargetFirst)
{
    TimingFixture f;
    f.createTimer(1, 30, false);
    f.createTimer(2, 20, false);
    f.createTimer(3, 25, false);
    f.createTimer(4, 200, false);
    // One frame is short of the 20 ms timer, and two frames reach past 30 ms, so 20, 25 and 30 ms
    // fire together, ordered by target. Timer 4 at 200 ms stays stored.
    f.frame();
    EXPECT_TRUE(f.takeTimerCalls().empty());
    f.frame();
    EXPECT_EQ(f.takeTimerCalls(), (Calls { { 2, 3, 1 } }));
    ASSERT_EQ(f.timing->timersForTesting().size(), 1u) << "one-off timers are gone once called";
}

// A 10 ms one-off timer fires on the first frame.
TEST(ZPRTiming, FramesGoOnForOneFrameAfterTheLastTimerFiredThenPause)
{
    TimingFixture f;
    f.createTimer(1, 10, false);
    EXPECT_TRUE(f.framesRunning());
    f.frame();
    EXPECT_EQ(f.takeTimerCalls(), (Calls { { 1 } }));
    EXPECT_TRUE(f.framesRunning()) << "the frame in which a timer fired keeps frames on";
    f.frame();
    // The next frame finds no timers and pauses the frame source.
    EXPECT_FALSE(f.framesRunning());
    EXPECT_TRUE(f.timing->isPaused());
    // Ten frames' worth of time passes while paused, and nothing is delivered.
    f.advance(kFrame * 10);
    EXPECT_TRUE(f.takeTimerCalls().empty());
}

// A timer more than a second away arms a sleep timer for its target instead of starting frames.
TEST(ZPRTiming, ATimerMoreThanASecondAwaySleepsInsteadOfRunningFrames)
{
    TimingFixture f;
    f.createTimer(1, 2000, false);
    EXPECT_FALSE(f.framesRunning());
    ASSERT_TRUE(f.timing->sleepTimerFireDateForTesting());
    EXPECT_NEAR(secondsOf(*f.timing->sleepTimerFireDateForTesting() - f.clock->now()), 2, 1e-9);

    // Sleep requests only ever move the fire date earlier.
    f.createTimer(2, 5000, false);
    // Only the 1.5 s timer moves the fire date earlier; the 5 s and 8 s timers leave it where it
    // is.
    f.createTimer(3, 1500, false);
    f.createTimer(4, 8000, false);
    EXPECT_NEAR(secondsOf(*f.timing->sleepTimerFireDateForTesting() - f.clock->now()), 1.5, 1e-9);

    // The sleep timer fires at 1.5 s, delivers timer 3 and starts frames, because timer 1 is
    // within a second.
    f.advance(1500ms);
    EXPECT_EQ(f.takeTimerCalls(), (Calls { { 3 } })) << "the sleep timer calls what is due at once";
    EXPECT_TRUE(f.framesRunning());
    // The next frame finds timer 1 half a second away and keeps frames on; once frames run past
    // 2 s it fires; the remaining two are more than a second away, so frames pause and sleep again.
    f.frame();
    EXPECT_TRUE(f.framesRunning());
    // One frame plus 500 ms reaches past the 2 s target of timer 1.
    f.advance(500ms);
    EXPECT_EQ(f.takeTimerCalls(), (Calls { { 1 } }));
    // The timers left are at 5 s and 8 s, both more than a second away, so frames pause.
    f.frame();
    EXPECT_FALSE(f.framesRunning());
    ASSERT_TRUE(f.timing->sleepTimerFireDateForTesting());
    // The timers were created after the constructor's frame, so timer 2's 5 s target is start +
    // kFrame + 5 s.
    EXPECT_NEAR(secondsOf(*f.timing->sleepTimerFireDateForTesting() - f.start), secondsOf(kFrame) + 5, 1e-9);

    // A timer within a second starts frames while idle.
    f.createTimer(5, 500, false);
    EXPECT_TRUE(f.framesRunning());
}

// Deleting the last timer pauses frames immediately. With idle events on, frames keep running
// until idle events are turned off.
TEST(ZPRTiming, DeletingTheLastTimerPausesAtOnceUnlessIdleCallbacksAreWanted)
{
    TimingFixture f;
    f.createTimer(1, 300, true);
    ASSERT_TRUE(f.framesRunning());
    // Deleting an unknown id changes nothing.
    f.timing->deleteTimer(99); // Not stored: nothing changes.
    EXPECT_TRUE(f.framesRunning());
    f.timing->deleteTimer(1);
    EXPECT_FALSE(f.framesRunning());

    f.timing->setSendIdleEvents(true);
    f.createTimer(2, 300, true);
    f.timing->deleteTimer(2);
    EXPECT_TRUE(f.framesRunning());
    f.timing->setSendIdleEvents(false);
    EXPECT_FALSE(f.framesRunning());
}

// Idle callbacks receive the frame start in milliseconds, as long as at least 1 ms of the frame is
// left.
TEST(ZPRTiming, IdleCallbacksGetTheFrameStartWhileEnoughOfTheFrameIsLeft)
{
    TimingFixture f;
    f.timing->setSendIdleEvents(true);
    EXPECT_TRUE(f.framesRunning()) << "idle callbacks alone keep frames running";
    // Drops the calls made so far so that exactly the three frames' calls are counted.
    f.host->takeScriptCalls();
    for (int i = 0; i < 3; ++i)
        f.frame();
    auto calls = f.host->takeScriptCalls();
    ASSERT_EQ(calls.size(), 3u);
    // The script's performance clock is the manual clock's time since its epoch, in milliseconds.
    double const frameStart = std::chrono::duration<double, std::milli>(f.clock->now().time_since_epoch()).count();
    EXPECT_EQ(calls.back().method, "callIdleCallbacks");
    EXPECT_NEAR(calls.back().arguments[0].asDouble(), frameStart, 1e-6) << "the frame start on the script's performance clock";
    EXPECT_TRUE(f.framesRunning());

    // A frame whose time is nearly used up (less than 1 ms left) offers nothing.
    double const now = secondsOf(f.clock->now().time_since_epoch());
    // This frame started 16 ms ago and has less than 1 ms of kFrameDuration left, so it sends
    // nothing.
    ZPRFrameUpdate late { now - 0.016, ZPRTiming::kFrameDuration };
    f.timing->didUpdateFrame(&late);
    // This frame started 10 ms ago and has enough time left, so it sends its start time: (now -
    // 0.010) × 1000 ms.
    ZPRFrameUpdate early { now - 0.010, ZPRTiming::kFrameDuration };
    f.timing->didUpdateFrame(&early);
    // A null update sends nothing either, so exactly one call results from these three.
    f.timing->didUpdateFrame(nullptr);
    calls = f.host->takeScriptCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].arguments[0].asDouble(), (now - 0.010) * 1000, 1e-6);

    f.timing->setSendIdleEvents(false);
    EXPECT_FALSE(f.framesRunning());
}

// In the background, frames stop and only the sleep timer fires timers, aimed at the earliest
// target.
TEST(ZPRTiming, InTheBackgroundOnlyTheSleepTimerCallsTimers)
{
    TimingFixture f;
    f.createTimer(1, 10'000, true);
    f.createTimer(2, 100, true);
    ASSERT_TRUE(f.framesRunning());
    AppState::shared().enterBackground();
    EXPECT_TRUE(f.timing->isInBackgroundForTesting());
    EXPECT_FALSE(f.framesRunning());
    ASSERT_TRUE(f.timing->sleepTimerFireDateForTesting());
    // The sleep timer is set for the 100 ms timer, the earlier of the two.
    EXPECT_NEAR(secondsOf(*f.timing->sleepTimerFireDateForTesting() - f.clock->now()), 0.1, 1e-9);
    f.timing->setSendIdleEvents(true);
    EXPECT_FALSE(f.framesRunning()) << "no frames in the background, even for idle callbacks";
    f.timing->setSendIdleEvents(false);

    // The sleep timer fires, delivers timer 2, and re-arms for its next repeat.
    f.advance(100ms);
    EXPECT_EQ(f.takeTimerCalls(), (Calls { { 2 } }));
    f.timing->deleteTimer(2);
    // The sleep timer was armed again for timer 2's next target; it fires, finds nothing due, and
    // re-arms for timer 1.
    f.advance(100ms);
    EXPECT_TRUE(f.takeTimerCalls().empty());
    ASSERT_TRUE(f.timing->sleepTimerFireDateForTesting());
    // Timer 1 was created one frame after start, so its 10 s target is start + kFrame + 10 s.
    EXPECT_NEAR(secondsOf(*f.timing->sleepTimerFireDateForTesting() - f.start), secondsOf(kFrame) + 10, 1e-9);
    // This moves past timer 1's target, so it fires and re-arms for its next repeat.
    f.advance(10s);
    EXPECT_EQ(f.takeTimerCalls(), (Calls { { 1 } }));
    ASSERT_TRUE(f.timing->sleepTimerFireDateForTesting()) << "a repeating timer re-arms the sleep timer";

    AppState::shared().becomeActive();
    EXPECT_FALSE(f.timing->isInBackgroundForTesting());
    // Becoming active restarts frames while a timer is stored.
    EXPECT_TRUE(f.framesRunning()) << "back in the foreground with a timer pending";
    f.frame();
    EXPECT_FALSE(f.framesRunning()) << "the remaining timer is ten seconds away";
    f.createTimer(3, 50, false);
    EXPECT_TRUE(f.framesRunning());
}

// An app-state change posted from another thread takes effect only when the host runs its
// script-thread blocks.
TEST(ZPRTiming, StateChangesPostedOnAnotherThreadTakeEffectOnTheJavaScriptThread)
{
    TimingFixture f;
    f.createTimer(1, 100, true);
    // The joined thread has finished posting, but nothing has been applied yet.
    std::thread([] { AppState::shared().enterBackground(); }).join();
    EXPECT_FALSE(f.timing->isInBackgroundForTesting()) << "nothing changes off the JavaScript thread";
    EXPECT_TRUE(f.framesRunning());
    f.host->runScriptThreadBlocks();
    EXPECT_TRUE(f.timing->isInBackgroundForTesting());
    EXPECT_FALSE(f.framesRunning());
    EXPECT_TRUE(f.timing->sleepTimerFireDateForTesting());

    std::thread([] { AppState::shared().becomeActive(); }).join();
    f.host->runScriptThreadBlocks();
    EXPECT_FALSE(f.timing->isInBackgroundForTesting());
    EXPECT_TRUE(f.framesRunning());
}

// Invalidation stops frames and clears the sleep timer; after that, no timer reaches the script.
TEST(ZPRTiming, InvalidateStopsFramesAndCancelsTheSleepTimer)
{
    TimingFixture f;
    f.createTimer(1, 5000, false);
    f.createTimer(2, 50, false);
    ASSERT_TRUE(f.timing->sleepTimerFireDateForTesting());
    ASSERT_TRUE(f.framesRunning());
    f.timing->invalidate();
    // One loop pass lets the work that invalidation posted finish.
    f.loop->runOnce(Clock::Duration::zero());
    EXPECT_FALSE(f.framesRunning());
    EXPECT_FALSE(f.timing->sleepTimerFireDateForTesting());
    // Six seconds pass both the 50 ms and 5 s targets, and still nothing is called.
    f.advance(6s);
    EXPECT_TRUE(f.takeTimerCalls().empty());
    f.createTimer(3, 0, false);
    EXPECT_TRUE(f.host->immediateTimerIds().empty()) << "without a bridge nothing reaches the script";
}

}
}
