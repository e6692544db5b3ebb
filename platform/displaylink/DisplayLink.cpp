/*
 * Calls a callback once per frame from a repeating timer on a run loop, with frames aligned to
 * boundaries counted from the clock reading taken at creation. addToRunLoop, setPaused and
 * invalidate change state under m_lock and then call updateTimerLocked. That function keeps a
 * timer only while there is a callback, a live run loop and no pause. The timer holds the link
 * weakly, so the timer does not keep the link alive. fireFrame copies the callback under the lock
 * and calls it after releasing the lock.
 */
#include "platform/displaylink/DisplayLink.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

namespace zephra {

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback, std::shared_ptr<Clock> clock, Clock::Duration frameDuration)
{
    return std::make_shared<DisplayLink>(Passkey {}, std::move(callback), std::move(clock), frameDuration);
}

DisplayLink::DisplayLink(Passkey, Callback callback, std::shared_ptr<Clock> clock, Clock::Duration frameDuration)
    : m_clock(std::move(clock))
    , m_frameDuration(frameDuration > Clock::Duration::zero() ? frameDuration : kDefaultFrameDuration)
    , m_origin(m_clock->now())
    , m_callback(std::make_shared<const Callback>(std::move(callback)))
{
}

DisplayLink::~DisplayLink()
{
    if (m_timer)
        m_timer->invalidate();
}

void DisplayLink::addToRunLoop(const std::shared_ptr<RunLoop>& runLoop)
{
    std::lock_guard lock(m_lock);
    // Takes effect once. Later calls are ignored, even with another run loop, and so is any call
    // after invalidate().
    if (m_addedToRunLoop || !m_callback || !runLoop)
        return;
    m_addedToRunLoop = true;
    m_runLoop = runLoop;
    updateTimerLocked();
}

void DisplayLink::setPaused(bool paused)
{
    std::lock_guard lock(m_lock);
    if (m_paused == paused)
        return;
    m_paused = paused;
    updateTimerLocked();
}

bool DisplayLink::isPaused() const
{
    std::lock_guard lock(m_lock);
    return m_paused;
}

void DisplayLink::invalidate()
{
    std::shared_ptr<const Callback> callback;
    {
        std::lock_guard lock(m_lock);
        // Moving the callback out lets the last reference be released after the lock is let go.
        callback = std::move(m_callback);
        m_callback.reset();
        updateTimerLocked();
    }
    // The callback (and what it holds) is released here, with no lock held.
}

bool DisplayLink::isValid() const
{
    std::lock_guard lock(m_lock);
    return m_callback != nullptr;
}

double DisplayLink::timestamp() const
{
    std::lock_guard lock(m_lock);
    // Before the first frame fires, the timestamp reads as 0.
    if (!m_hasFired)
        return 0;
    // Seconds since the clock's epoch, as a double.
    return std::chrono::duration<double>(m_timestamp.time_since_epoch()).count();
}

double DisplayLink::duration() const
{
    return std::chrono::duration<double>(m_frameDuration).count();
}

void DisplayLink::updateTimerLocked()
{
    // The run loop is held weakly, so a run loop that is gone counts the same as none.
    auto runLoop = m_runLoop.lock();
    bool const wantsFrames = m_callback && runLoop && !m_paused;
    if (!wantsFrames) {
        if (m_timer) {
            m_timer->invalidate();
            m_timer.reset();
        }
        return;
    }
    if (m_timer && m_timer->isValid())
        return;
    std::weak_ptr<DisplayLink> weakThis = weak_from_this();
    // The first tick is at the next frame boundary after now, and later ticks are one frame apart.
    m_timer = Timer::create(m_clock, nextBoundaryAfter(m_clock->now()), m_frameDuration, [weakThis](Timer&) {
        if (auto self = weakThis.lock())
            self->fireFrame();
    });
    runLoop->addTimer(m_timer);
}

void DisplayLink::fireFrame()
{
    std::shared_ptr<const Callback> callback;
    {
        std::lock_guard lock(m_lock);
        // A tick that was already queued when the link was paused or invalidated does nothing.
        if (!m_callback || m_paused)
            return;
        callback = m_callback;
        // A late loop reports the frame it is actually in, not the one it missed.
        m_timestamp = lastBoundaryAtOrBefore(m_clock->now());
        m_hasFired = true;
    }
    (*callback)(*this);
}

Clock::TimePoint DisplayLink::nextBoundaryAfter(Clock::TimePoint now) const
{
    return lastBoundaryAtOrBefore(now) + m_frameDuration;
}

Clock::TimePoint DisplayLink::lastBoundaryAtOrBefore(Clock::TimePoint now) const
{
    // Times at or before the origin clamp to the origin.
    if (now <= m_origin)
        return m_origin;
    // Whole frames since the origin, rounded down. With the origin at 0, 16 ms frames and now at
    // 40 ms: 40 / 16 = 2, so the result is 32 ms, and nextBoundaryAfter gives 48 ms.
    return m_origin + m_frameDuration * ((now - m_origin) / m_frameDuration);
}

}
