#pragma once

#include "platform/runloop/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace zephra {

class RunLoop;
class Timer;

// A frame source: once it is added to a run loop and while it is not paused, it calls its callback
// on that loop's thread at every frame boundary (60 Hz by default). Frame boundaries are fixed by
// the clock and the frame duration from the moment the link is made, so pausing and resuming keeps
// the phase, and a loop that falls behind gets one call for the frames it missed, not a burst.
// Tests give it a ManualClock and move the clock by a frame at a time.
//
// Threading: every method from any thread; the callback runs on the run loop's thread with no lock
// of this object held, so it may pause or invalidate the link. Owner: shared; the run loop holds
// only a timer that refers to the link weakly.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
    struct Passkey { };

public:
    using Callback = std::function<void(DisplayLink&)>;
    static constexpr Clock::Duration kDefaultFrameDuration = std::chrono::nanoseconds(16'666'667);

    static std::shared_ptr<DisplayLink> create(Callback, std::shared_ptr<Clock> = Clock::steady(),
        Clock::Duration frameDuration = kDefaultFrameDuration);
    DisplayLink(Passkey, Callback, std::shared_ptr<Clock>, Clock::Duration frameDuration);
    ~DisplayLink();

    // Starts frames on the loop (unless paused). A link is added to one loop only: a second call, or
    // one after invalidate(), does nothing.
    void addToRunLoop(const std::shared_ptr<RunLoop>&);
    // A paused link asks its loop for no wake-ups at all.
    void setPaused(bool);
    bool isPaused() const;
    // Stops the link for good and drops the callback (on the calling thread). A frame already
    // running finishes.
    void invalidate();
    bool isValid() const;

    // The current frame's boundary, in seconds of the clock's time since its epoch (the steady
    // clock's epoch by default, the same time base as the script's performance clock); 0 before the
    // first frame.
    double timestamp() const;
    // The time between two frames, in seconds.
    double duration() const;
    const std::shared_ptr<Clock>& clock() const { return m_clock; }

private:
    // Called on the run loop's thread.
    void fireFrame();
    // Arms the frame timer when the link is in a loop, valid and not paused; drops it otherwise.
    // It calls into the timer and the run loop with m_lock held, so that two state changes cannot
    // interleave; neither ever calls back into this object synchronously (the frame callback runs
    // later, from the loop's own pass).
    void updateTimerLocked();
    Clock::TimePoint nextBoundaryAfter(Clock::TimePoint) const;
    Clock::TimePoint lastBoundaryAtOrBefore(Clock::TimePoint) const;

    const std::shared_ptr<Clock> m_clock;
    const Clock::Duration m_frameDuration;
    const Clock::TimePoint m_origin;

    mutable std::mutex m_lock;
    std::shared_ptr<const Callback> m_callback; // Guarded by m_lock; null once invalidated.
    std::weak_ptr<RunLoop> m_runLoop; // Guarded by m_lock.
    bool m_addedToRunLoop { false }; // Guarded by m_lock.
    bool m_paused { false }; // Guarded by m_lock.
    std::shared_ptr<Timer> m_timer; // Guarded by m_lock.
    Clock::TimePoint m_timestamp {}; // Guarded by m_lock.
    bool m_hasFired { false }; // Guarded by m_lock.
};

}
