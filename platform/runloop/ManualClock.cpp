/*
 * Keeps a lock-guarded time that moves only through advance, and a list of weakly held observers
 * that are told after each move.
 */
#include "platform/runloop/ManualClock.h"

#include <algorithm>

namespace zephra {

ManualClock::ManualClock(TimePoint start)
    : m_now(start)
{
}

Clock::TimePoint ManualClock::now() const
{
    std::lock_guard lock(m_lock);
    return m_now;
}

void ManualClock::addObserver(std::weak_ptr<ClockObserver> observer)
{
    std::lock_guard lock(m_lock);
    // Expired entries are pruned on every add, so dead observers do not pile up.
    std::erase_if(m_observers, [](auto const& existing) { return existing.expired(); });
    // Owner-based comparison treats two weak pointers to the same object as equal, so an observer
    // added twice is told only once.
    bool const known = std::any_of(m_observers.begin(), m_observers.end(), [&](auto const& existing) {
        return !existing.owner_before(observer) && !observer.owner_before(existing);
    });
    if (!known)
        m_observers.push_back(std::move(observer));
}

void ManualClock::advance(Duration duration)
{
    std::vector<std::weak_ptr<ClockObserver>> observers;
    {
        std::lock_guard lock(m_lock);
        // A zero or negative duration leaves the time unchanged but still notifies the observers.
        if (duration > Duration::zero())
            m_now += duration;
        observers = m_observers;
    }
    // Observers take their own locks; calling them with ours held would invite lock-order cycles.
    for (auto const& weak : observers) {
        if (auto observer = weak.lock())
            observer->clockDidAdvance();
    }
}

}
