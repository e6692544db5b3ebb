#pragma once

#include "platform/runloop/Clock.h"

#include <mutex>
#include <vector>

namespace zephra {

// A clock that stands still until a test moves it. Every move tells the observers (the run loops
// holding timers on this clock), which wake and fire what has become due.
// Threading: any thread. Owner: shared by the test and the timers on it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint {} + std::chrono::hours(1));

    TimePoint now() const override;
    std::optional<TimePoint> steadyDeadline(TimePoint) const override { return std::nullopt; }
    void addObserver(std::weak_ptr<ClockObserver>) override;

    // Moves the clock forward (a negative duration is ignored: the clock is monotonic) and tells
    // the observers before returning.
    void advance(Duration);

private:
    mutable std::mutex m_lock;
    TimePoint m_now; // Guarded by m_lock.
    std::vector<std::weak_ptr<ClockObserver>> m_observers; // Guarded by m_lock.
};

}
