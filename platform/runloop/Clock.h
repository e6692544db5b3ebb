#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace zephra {

// Told when a clock that does not move by itself has been moved (ManualClock::advance).
// Threading: called on the thread that moved the clock, with no clock lock held.
class ClockObserver {
public:
    virtual ~ClockObserver() = default;
    virtual void clockDidAdvance() = 0;
};

// A monotonic time source for timers. Time points are steady-clock time points, so a timer's fire
// date and a run loop's wait deadline share one type. The default clock is the steady clock; tests
// use ManualClock and move it by hand.
// Threading: every method from any thread. Owner: shared by the timers that read it.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    // The steady-clock instant at which now() reaches `when` without help, so that a run loop can
    // sleep until then; nullopt when this clock moves only when told to, in which case it tells its
    // observers every time it moves.
    virtual std::optional<TimePoint> steadyDeadline(TimePoint when) const = 0;

    // Observers are held weakly and forgotten once expired. Clocks that move by themselves have
    // nothing to tell and ignore them.
    virtual void addObserver(std::weak_ptr<ClockObserver>) { }

    // The process-wide steady clock (std::chrono::steady_clock). Never destroyed.
    static const std::shared_ptr<Clock>& steady();
};

// Adds a duration to a time point without overflowing: a huge timeout means "no deadline".
Clock::TimePoint saturatingAdd(Clock::TimePoint, Clock::Duration);

}
