#include "Zephra/CoreModules/ZPRTiming.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "platform/app/AppState.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace zephra {

namespace {

// Durations longer than this (about three years) are taken for a script error: a time point that
// far ahead would overflow the clock's arithmetic.
constexpr double kLongestDuration = 1e8;
// A scheduling time further in the past than this says more about a broken clock than about the
// time the call spent in transit.
constexpr double kLongestSchedulingOverhead = 3600;

double wallMillisecondsNow()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double secondsSinceEpoch(Clock::TimePoint time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

std::vector<ZPRExportedMethod> ZPRTiming::exportedMethods()
{
    return {
        ZPRExport<&ZPRTiming::createTimer,
            "createTimer : (double)callbackID duration : (NSTimeInterval)jsDuration jsSchedulingTime : (double)jsSchedulingTime repeats : "
            "(BOOL)repeats">(),
        ZPRExport<&ZPRTiming::deleteTimer, "deleteTimer : (double)timerID">(),
        ZPRExport<&ZPRTiming::setSendIdleEvents, "setSendIdleEvents : (BOOL)sendIdleEvents">(),
    };
}

ZPRTiming::ZPRTiming()
    : m_clock(Clock::steady())
    , m_wallMilliseconds(&wallMillisecondsNow)
{
}

ZPRTiming::~ZPRTiming()
{
    // An armed sleep timer must not outlive the module; its callback holds the module weakly, so
    // this only spares the run loop a pointless wake-up.
    cancelSleepTimer();
}

void ZPRTiming::setClocksForTesting(std::shared_ptr<Clock> clock, std::function<double()> wallMilliseconds)
{
    m_clock = std::move(clock);
    m_wallMilliseconds = std::move(wallMilliseconds);
}

Clock::Duration ZPRTiming::seconds(double value)
{
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

std::shared_ptr<DispatchQueue> ZPRTiming::methodQueue() const
{
    return ZPRScriptThreadQueue();
}

void ZPRTiming::initialize()
{
    m_paused = true;
    {
        std::lock_guard lock(m_timersLock);
        m_timers.clear();
    }
    // A module made while the application is already away starts in the background.
    m_inBackground = AppState::shared().state() == ApplicationState::Background;

    // The notifications arrive on the main thread; the state they change lives on the JavaScript
    // thread, so each is forwarded there.
    std::weak_ptr<ZPRTiming> weakThis = weak_from_this();
    auto forward = [weakThis](void (ZPRTiming::*handler)()) {
        return [weakThis, handler](const Notification&) {
            auto self = weakThis.lock();
            if (!self)
                return;
            self->runOnJavaScriptThread([weakThis, handler] {
                if (auto self = weakThis.lock())
                    (self.get()->*handler)();
            });
        };
    };
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (std::string_view name :
        { kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification, kApplicationWillTerminateNotification })
        m_appStateObservers.push_back(center.addObserver(std::string(name), nullptr, forward(&ZPRTiming::appDidMoveToBackground)));
    for (std::string_view name : { kApplicationDidBecomeActiveNotification, kApplicationWillEnterForegroundNotification })
        m_appStateObservers.push_back(center.addObserver(std::string(name), nullptr, forward(&ZPRTiming::appDidMoveToForeground)));
}

void ZPRTiming::runOnJavaScriptThread(std::function<void()> block)
{
    if (auto host = bridge())
        host->dispatchBlock(std::move(block), ZPRScriptThreadQueue());
}

void ZPRTiming::setPauseCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_pauseCallbackLock);
    m_pauseCallback = std::move(callback);
}

void ZPRTiming::callPauseCallback()
{
    std::function<void()> callback;
    {
        std::lock_guard lock(m_pauseCallbackLock);
        callback = m_pauseCallback;
    }
    if (callback)
        callback();
}

void ZPRTiming::createTimer(double callbackID, double jsDuration, double jsSchedulingTime, bool repeats)
{
    assertOnScriptThread(bridge().get());
    if (!std::isfinite(callbackID)) {
        ZPRLogError("Timing: refused a timer whose id is not a finite number");
        return;
    }
    double duration = jsDuration;
    if (!std::isfinite(duration) || std::abs(duration) > kLongestDuration) {
        ZPRLogWarn("Timing: timer %.0f has an unusable duration (%g s); it is taken as 0", callbackID, duration);
        duration = 0;
    }
    if (duration == 0 && !repeats) {
        if (auto host = bridge())
            host->immediatelyCallTimer(callbackID);
        return;
    }
    // How long the request took to get here, read from the script's wall clock.
    double overhead = 0;
    if (!std::isfinite(jsSchedulingTime)) {
        ZPRLogWarn("Timing: timer %.0f has a scheduling time that is not a finite number; it is taken as now", callbackID);
    } else {
        double const past = (m_wallMilliseconds() - jsSchedulingTime) / 1000;
        if (past > kLongestSchedulingOverhead)
            ZPRLogWarn("Timing: timer %.0f was scheduled %.0f s ago by the script's clock; it is taken as now", callbackID, past);
        else if (past > 0)
            overhead = past;
    }
    createTimerForNextFrame(callbackID, duration, overhead, repeats);
}

void ZPRTiming::createTimerForNextFrame(double callbackID, double duration, double overhead, bool repeats)
{
    Clock::TimePoint const now = m_clock->now();
    TimerRecord timer;
    timer.callbackID = callbackID;
    timer.interval = duration < kMinimumTimerInterval ? 0 : duration;
    timer.target = now + seconds(duration - overhead);
    timer.repeats = repeats;
    {
        std::lock_guard lock(m_timersLock);
        m_timers[callbackID] = timer;
    }
    if (m_inBackground) {
        scheduleSleepTimer(timer.target);
    } else if (m_paused) {
        if (timer.target - now > seconds(kMinimumSleepInterval))
            scheduleSleepTimer(timer.target);
        else
            startTimers();
    }
}

void ZPRTiming::deleteTimer(double timerID)
{
    assertOnScriptThread(bridge().get());
    {
        std::lock_guard lock(m_timersLock);
        m_timers.erase(timerID);
    }
    if (!hasPendingTimers())
        stopTimers();
}

void ZPRTiming::setSendIdleEvents(bool sendIdleEvents)
{
    assertOnScriptThread(bridge().get());
    m_sendIdleEvents = sendIdleEvents;
    if (sendIdleEvents)
        startTimers();
    else if (!hasPendingTimers())
        stopTimers();
}

bool ZPRTiming::hasPendingTimers() const
{
    if (m_sendIdleEvents)
        return true;
    std::lock_guard lock(m_timersLock);
    return !m_timers.empty();
}

void ZPRTiming::startTimers()
{
    if (!bridge() || m_inBackground || !hasPendingTimers())
        return;
    if (m_paused.exchange(false))
        callPauseCallback();
}

void ZPRTiming::stopTimers()
{
    if (m_inBackground)
        return;
    if (!m_paused.exchange(true))
        callPauseCallback();
}

void ZPRTiming::didUpdateFrame(const ZPRFrameUpdate* update)
{
    assertOnScriptThread(bridge().get());
    Clock::TimePoint next = Clock::TimePoint::max();
    Clock::TimePoint const now = m_clock->now();
    std::vector<TimerRecord> due;
    {
        std::lock_guard lock(m_timersLock);
        for (const auto& [id, timer] : m_timers) {
            if (timer.target <= now)
                due.push_back(timer);
            else
                next = std::min(next, timer.target);
        }
    }
    std::shared_ptr<ZPRModuleHost> host = bridge();
    if (!due.empty()) {
        std::vector<TimerRecord> sorted = due;
        std::stable_sort(sorted.begin(), sorted.end(), [](const TimerRecord& a, const TimerRecord& b) { return a.target < b.target; });
        dynamic ids = dynamic::array();
        for (const TimerRecord& timer : sorted)
            ids.push_back(timer.callbackID);
        if (host)
            host->enqueueJSCall("JSTimers", "callTimers", dynamic::array(std::move(ids)));
    }
    size_t count = 0;
    {
        std::lock_guard lock(m_timersLock);
        for (const TimerRecord& fired : due) {
            auto found = m_timers.find(fired.callbackID);
            // The script may have replaced the timer under that id meanwhile; only the one that fired
            // moves on.
            if (found == m_timers.end() || found->second.target != fired.target)
                continue;
            if (fired.repeats) {
                found->second.target = now + seconds(found->second.interval);
                next = std::min(next, found->second.target);
            } else {
                m_timers.erase(found);
            }
        }
        count = m_timers.size();
    }

    if (m_sendIdleEvents) {
        // The frame's timestamp and this clock share one time base (the steady clock, which the
        // script's performance clock reads too), so the frame start means something to the script.
        double const frameTimestamp = update ? update->timestamp : 0;
        double const frameElapsed = secondsSinceEpoch(m_clock->now()) - frameTimestamp;
        if (kFrameDuration - frameElapsed >= kIdleCallbackFrameDeadline && host)
            host->enqueueJSCall("JSTimers", "callIdleCallbacks", dynamic::array(frameTimestamp * 1000));
    }

    if (m_inBackground) {
        if (count > 0)
            scheduleSleepTimer(next);
    } else if (!m_sendIdleEvents && due.empty()) {
        // The display link reads isPaused() right after this call: no pause callback here.
        if (count == 0) {
            m_paused = true;
        } else if (next - m_clock->now() > seconds(kMinimumSleepInterval)) {
            scheduleSleepTimer(next);
            m_paused = true;
        }
    }
    // After a frame in which timers fired, frames go on for at least one more.
}

void ZPRTiming::scheduleSleepTimer(Clock::TimePoint date)
{
    std::lock_guard lock(m_sleepTimerLock);
    if (m_sleepTimer && m_sleepTimer->isValid()) {
        if (date < m_sleepTimer->fireDate())
            m_sleepTimer->setFireDate(date);
        return;
    }
    std::weak_ptr<ZPRTiming> weakThis = weak_from_this();
    m_sleepTimer = Timer::create(m_clock, date, Clock::Duration::zero(), [weakThis](Timer&) {
        if (auto self = weakThis.lock())
            self->timerDidFire();
    });
    RunLoop::current()->addTimer(m_sleepTimer);
}

void ZPRTiming::timerDidFire()
{
    assertOnScriptThread(bridge().get());
    // On the run loop that armed the sleep timer: the JavaScript thread's.
    {
        std::lock_guard lock(m_sleepTimerLock);
        m_sleepTimer.reset();
    }
    if (m_paused) {
        startTimers();
        didUpdateFrame(nullptr);
    }
}

void ZPRTiming::cancelSleepTimer()
{
    std::shared_ptr<Timer> sleepTimer;
    {
        std::lock_guard lock(m_sleepTimerLock);
        sleepTimer = std::move(m_sleepTimer);
        m_sleepTimer.reset();
    }
    if (sleepTimer)
        sleepTimer->invalidate();
}

void ZPRTiming::appDidMoveToBackground()
{
    assertOnScriptThread(bridge().get());
    // On the JavaScript thread.
    stopTimers();
    m_inBackground = true;
    didUpdateFrame(nullptr);
}

void ZPRTiming::appDidMoveToForeground()
{
    assertOnScriptThread(bridge().get());
    // On the JavaScript thread.
    m_inBackground = false;
    startTimers();
}

void ZPRTiming::invalidate()
{
    // On the JavaScript thread.
    stopTimers();
    setBridge({});
    // Without a bridge no timer can be called any more; an armed sleep timer would only wake the
    // thread for nothing.
    cancelSleepTimer();
    m_appStateObservers.clear();
}

std::vector<ZPRTiming::TimerRecord> ZPRTiming::timersForTesting() const
{
    std::lock_guard lock(m_timersLock);
    std::vector<TimerRecord> timers;
    for (const auto& [id, timer] : m_timers)
        timers.push_back(timer);
    std::sort(timers.begin(), timers.end(), [](const TimerRecord& a, const TimerRecord& b) { return a.callbackID < b.callbackID; });
    return timers;
}

std::optional<Clock::TimePoint> ZPRTiming::sleepTimerFireDateForTesting() const
{
    std::lock_guard lock(m_sleepTimerLock);
    if (!m_sleepTimer || !m_sleepTimer->isValid())
        return std::nullopt;
    return m_sleepTimer->fireDate();
}

} // namespace zephra
