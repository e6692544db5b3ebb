#pragma once

// The "Timing" module: tells the script when to run its timers. The script keeps its own timeouts,
// intervals and idle callbacks and registers each timer here with an id, a duration, the time it
// asked and a repeat flag; on each frame the module calls "JSTimers" "callTimers" with the ids of
// every due timer, earliest target first, and, while the script wants them, offers the rest of the
// frame through "callIdleCallbacks". A one-off timer of zero duration is called back at once.
//
// Frames are requested only while a timer is due within a second or idle callbacks are wanted;
// a timer further away is waited for with one platform timer (the sleep timer) on the JavaScript
// thread's run loop, whose fire date only ever moves earlier. In the background the sleep timer
// alone drives the timers.
//
// Threading: the exported methods, frames, the sleep timer and the application-state changes all
// run on the JavaScript thread (the state notifications, posted on the main thread, are forwarded
// there); the paused flag, read by the display link, and the two state flags are atomic, and the
// timer table and sleep timer have their own locks. Owner: its module record.

#include "Zephra/Base/DisplayLink/ZPRDisplayLink.h"
#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/Clock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zephra {

class Timer;

class ZPRTiming final : public ZPRBridgeModule,
                        public ZPRInvalidating,
                        public ZPRFrameUpdateObserver,
                        public ZPRInitializing,
                        public std::enable_shared_from_this<ZPRTiming> {
public:
    static std::string_view moduleName() { return ""; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    // A duration below this gives a repeating timer an interval of 0: it fires on every frame.
    static constexpr double kMinimumTimerInterval = 0.018;
    // A target further ahead than this is waited for with the sleep timer instead of frames.
    static constexpr double kMinimumSleepInterval = 1;
    static constexpr double kFrameDuration = 1.0 / 60;
    // The least time left in a frame for idle callbacks.
    static constexpr double kIdleCallbackFrameDeadline = 0.001;

    // One script timer.
    struct TimerRecord {
        double callbackID = 0;
        // Seconds; 0 means every frame.
        double interval = 0;
        Clock::TimePoint target {};
        bool repeats = false;
    };

    ZPRTiming();
    ~ZPRTiming() override;

    // Before set-up only: the monotonic clock of timer targets and the sleep timer (the display
    // link's clock, so that frame timestamps and targets compare), and the wall clock in
    // milliseconds since 1970 that the script's scheduling times are read against.
    void setClocksForTesting(std::shared_ptr<Clock> clock, std::function<double()> wallMilliseconds);

    // The JavaScript thread: the exported methods and frames run there.
    std::shared_ptr<DispatchQueue> methodQueue() const override;
    // Called once by the module record.
    void initialize() override;

    // Called on the JavaScript thread.
    // Exported: "createTimer", "deleteTimer", "setSendIdleEvents".
    void createTimer(double callbackID, double jsDuration, double jsSchedulingTime, bool repeats);
    void deleteTimer(double timerID);
    void setSendIdleEvents(bool sendIdleEvents);

    void didUpdateFrame(const ZPRFrameUpdate* update) override;
    void invalidate() override;

    // Any thread.
    bool isPaused() const override { return m_paused.load(); }
    void setPauseCallback(std::function<void()> callback) override;

    // Called on the JavaScript thread.
    void appDidMoveToBackground();
    void appDidMoveToForeground();

    // For tests: the stored timers (by id), whether the sleep timer is armed, and its fire date.
    std::vector<TimerRecord> timersForTesting() const;
    std::optional<Clock::TimePoint> sleepTimerFireDateForTesting() const;
    bool isInBackgroundForTesting() const { return m_inBackground.load(); }
    double wallMillisecondsForTesting() const { return m_wallMilliseconds(); }

private:
    void createTimerForNextFrame(double callbackID, double duration, double overhead, bool repeats);
    bool hasPendingTimers() const;
    void startTimers();
    void stopTimers();
    void scheduleSleepTimer(Clock::TimePoint date);
    void timerDidFire();
    void callPauseCallback();
    void cancelSleepTimer();
    // Runs the block on the JavaScript thread through the bridge; dropped without a bridge.
    void runOnJavaScriptThread(std::function<void()> block);
    static Clock::Duration seconds(double value);

    std::shared_ptr<Clock> m_clock;
    std::function<double()> m_wallMilliseconds;

    mutable std::mutex m_timersLock;
    std::unordered_map<double, TimerRecord> m_timers; // Guarded by m_timersLock.

    mutable std::mutex m_sleepTimerLock;
    std::shared_ptr<Timer> m_sleepTimer; // Guarded by m_sleepTimerLock.

    std::atomic<bool> m_sendIdleEvents { false };
    std::atomic<bool> m_inBackground { false };
    std::atomic<bool> m_paused { true };

    mutable std::mutex m_pauseCallbackLock;
    std::function<void()> m_pauseCallback; // Guarded by m_pauseCallbackLock.

    std::vector<ObserverToken> m_appStateObservers; // Set up in initialize(), reset in the destructor.
};

} // namespace zephra
