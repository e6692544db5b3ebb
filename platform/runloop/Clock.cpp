/*
 * Supplies the process-wide steady clock and a time-point addition that clamps at the largest time
 * point.
 */
#include "platform/runloop/Clock.h"

namespace zephra {

namespace {

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::optional<TimePoint> steadyDeadline(TimePoint when) const override { return when; }
};

}

const std::shared_ptr<Clock>& Clock::steady()
{
    // Leaked on purpose: threads that outlive static destruction may still read the clock.
    static auto const* clock = new std::shared_ptr<Clock>(std::make_shared<SteadyClock>());
    return *clock;
}

Clock::TimePoint saturatingAdd(Clock::TimePoint start, Clock::Duration duration)
{
    if (duration <= Clock::Duration::zero())
        return start;
    // Comparing against max() - start avoids evaluating a start + duration that would overflow; a
    // sum landing exactly on max also yields max.
    if (duration >= Clock::TimePoint::max() - start)
        return Clock::TimePoint::max();
    return start + duration;
}

}
