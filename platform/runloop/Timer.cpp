#include "platform/runloop/Timer.h"

#include "platform/runloop/RunLoop.h"

namespace zephra {

std::shared_ptr<Timer> Timer::create(std::shared_ptr<Clock> clock, Clock::TimePoint fireDate, Clock::Duration interval, Callback callback)
{
    return std::make_shared<Timer>(Passkey {}, std::move(clock), fireDate, interval, std::move(callback));
}

std::shared_ptr<Timer> Timer::createAfter(Clock::Duration delay, Clock::Duration interval, Callback callback)
{
    auto const& clock = Clock::steady();
    return create(clock, saturatingAdd(clock->now(), delay), interval, std::move(callback));
}

Timer::Timer(Passkey, std::shared_ptr<Clock> clock, Clock::TimePoint fireDate, Clock::Duration interval, Callback callback)
    : m_clock(std::move(clock))
    , m_interval(interval)
    , m_callback(std::move(callback))
    , m_fireDate(fireDate)
{
}

void Timer::invalidate()
{
    // Any thread.
    if (m_valid.exchange(false))
        wakeLoop(); // So that the loop drops the timer and its callback promptly.
}

void Timer::setFireDate(Clock::TimePoint fireDate)
{
    // Any thread.
    {
        std::lock_guard lock(m_lock);
        m_fireDate = fireDate;
    }
    wakeLoop();
}

Clock::TimePoint Timer::fireDate() const
{
    std::lock_guard lock(m_lock);
    return m_fireDate;
}

bool Timer::attach(std::weak_ptr<RunLoop> loop)
{
    std::lock_guard lock(m_lock);
    if (m_attached)
        return false;
    m_attached = true;
    m_loop = std::move(loop);
    return true;
}

bool Timer::isDue() const
{
    return m_clock->now() >= fireDate();
}

void Timer::fire()
{
    // On the run loop's thread.
    Clock::TimePoint const fired = fireDate();
    m_firing = true;
    m_callback(*this);
    m_firing = false;
    if (!isValid())
        return;
    std::lock_guard lock(m_lock);
    if (m_fireDate != fired)
        return; // The callback rescheduled the timer.
    if (!isRepeating()) {
        m_valid = false;
        return;
    }
    // Next firing strictly after now, on the timer's original phase.
    Clock::TimePoint const now = m_clock->now();
    Clock::TimePoint next = fired + m_interval;
    if (next <= now)
        next += m_interval * ((now - next) / m_interval + 1);
    m_fireDate = next;
}

void Timer::releaseCallback()
{
    // On the run loop's thread, after the loop has dropped the timer. A callback that invalidated
    // its timer and then ran the loop again is still on the stack: the timer's owners free it.
    if (m_firing)
        return;
    Callback released = std::move(m_callback);
    m_callback = nullptr;
}

void Timer::wakeLoop() const
{
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(m_lock);
        loop = m_loop.lock();
    }
    if (loop)
        loop->wake();
}

}
