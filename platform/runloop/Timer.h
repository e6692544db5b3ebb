#pragma once

#include "platform/runloop/Clock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zephra {

class RunLoop;

// A callback that a run loop calls once the timer's clock reaches the fire date, then again every
// interval for a repeating timer (interval > 0). A repeating timer that falls behind skips the
// missed firings and fires once, keeping its phase. Tolerance is not modelled.
// Threading: create, query, reschedule and invalidate from any thread; the callback runs on the
// thread of the run loop the timer was added to. Owner: shared by its creator and, while valid,
// by that run loop, which releases the callback on its own thread once the timer is invalid.
class Timer {
    struct Passkey { };

public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> create(std::shared_ptr<Clock>, Clock::TimePoint fireDate, Clock::Duration interval, Callback);
    // On the steady clock, firing `delay` from now.
    static std::shared_ptr<Timer> createAfter(Clock::Duration delay, Clock::Duration interval, Callback);

    Timer(Passkey, std::shared_ptr<Clock>, Clock::TimePoint fireDate, Clock::Duration interval, Callback);

    // Any thread. The timer never fires again once this returns, except for a firing that its run
    // loop had already begun; calling it from the timer's own callback is allowed.
    void invalidate();
    bool isValid() const { return m_valid.load(); }

    // Any thread. Moves the next firing; the run loop re-evaluates at once. Called from the
    // callback, it also keeps a one-shot timer alive for one more firing.
    void setFireDate(Clock::TimePoint);
    Clock::TimePoint fireDate() const;

    Clock::Duration interval() const { return m_interval; }
    bool isRepeating() const { return m_interval > Clock::Duration::zero(); }
    const std::shared_ptr<Clock>& clock() const { return m_clock; }

private:
    friend class RunLoop;

    // Called by RunLoop::addTimer; false when the timer already belongs to a loop.
    bool attach(std::weak_ptr<RunLoop>);
    bool isDue() const;
    // Called on the run loop's thread: runs the callback, then moves to the next firing or
    // invalidates a one-shot timer.
    void fire();
    // Called on the run loop's thread once the loop has dropped the timer.
    void releaseCallback();
    void wakeLoop() const;

    const std::shared_ptr<Clock> m_clock;
    const Clock::Duration m_interval;
    Callback m_callback; // Touched by the creator until added, then only on the run loop's thread.
    bool m_firing { false }; // Only on the run loop's thread.
    std::atomic<bool> m_valid { true };

    mutable std::mutex m_lock;
    Clock::TimePoint m_fireDate; // Guarded by m_lock.
    std::weak_ptr<RunLoop> m_loop; // Guarded by m_lock.
    bool m_attached { false }; // Guarded by m_lock.
};

}
