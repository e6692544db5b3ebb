/*
 * Implements the life-cycle state machine: moveTo is the single compare-and-set done under the
 * lock. The public moves chain through it, so a multi-step transition posts each intermediate
 * notification, and every post happens after moveTo has released the lock.
 */
#include "platform/app/AppState.h"

#include "platform/foundation/NotificationCenter.h"

#include <string>

namespace zephra {

AppState::AppState(NotificationCenter& center, ApplicationState initial)
    : m_center(center)
    , m_state(initial)
{
}

AppState& AppState::shared()
{
    // Leaked on purpose, like the default centre it posts on.
    static auto* appState = new AppState(NotificationCenter::defaultCenter());
    return *appState;
}

ApplicationState AppState::state() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

// Fails without change unless the current state is exactly `from`, so a repeated or out-of-order
// move posts nothing.
bool AppState::moveTo(ApplicationState from, ApplicationState to)
{
    std::lock_guard lock(m_lock);
    if (m_state != from)
        return false;
    m_state = to;
    return true;
}

void AppState::post(std::string_view name)
{
    m_center.post(std::string(name));
}

void AppState::becomeActive()
{
    // From the background this first moves to inactive, which the check below then requires; from
    // active or inactive it changes nothing.
    enterForeground();
    if (moveTo(ApplicationState::Inactive, ApplicationState::Active))
        post(kApplicationDidBecomeActiveNotification);
}

void AppState::resignActive()
{
    if (moveTo(ApplicationState::Active, ApplicationState::Inactive))
        post(kApplicationWillResignActiveNotification);
}

void AppState::enterBackground()
{
    resignActive();
    if (moveTo(ApplicationState::Inactive, ApplicationState::Background))
        post(kApplicationDidEnterBackgroundNotification);
}

void AppState::enterForeground()
{
    if (moveTo(ApplicationState::Background, ApplicationState::Inactive))
        post(kApplicationWillEnterForegroundNotification);
}

void AppState::terminate()
{
    post(kApplicationWillTerminateNotification);
}

}
