#include "platform/sdl/PointerTranslator.h"

#include <utility>

namespace zephra {

void PointerTranslator::send(PointerPhase phase, Active& active, CGPoint point, double timestamp)
{
    active.point = point;
    m_sink({ phase, active.finger, point, timestamp });
}

void PointerTranslator::mouseDown(MouseButton button, CGPoint point, double timestamp)
{
    // Only the primary button starts a touch, and only one mouse touch exists at a time: a press
    // whose release never arrived keeps the touch it started.
    if (button != MouseButton::Primary || m_mouse)
        return;
    m_mouse = Active { kMouseFinger, point };
    send(PointerPhase::Began, *m_mouse, point, timestamp);
}

void PointerTranslator::mouseMoved(CGPoint point, double timestamp)
{
    if (!m_mouse || m_mouse->point == point)
        return;
    send(PointerPhase::Moved, *m_mouse, point, timestamp);
}

void PointerTranslator::mouseUp(MouseButton button, CGPoint point, double timestamp)
{
    if (button != MouseButton::Primary || !m_mouse)
        return;
    Active ended = *m_mouse;
    m_mouse.reset();
    send(PointerPhase::Ended, ended, point, timestamp);
}

void PointerTranslator::fingerDown(int64_t systemFinger, CGPoint point, double timestamp)
{
    if (m_fingers.contains(systemFinger))
        return;
    Active& active = m_fingers[systemFinger] = Active { m_nextFinger++, point };
    send(PointerPhase::Began, active, point, timestamp);
}

void PointerTranslator::fingerMoved(int64_t systemFinger, CGPoint point, double timestamp)
{
    auto found = m_fingers.find(systemFinger);
    if (found == m_fingers.end() || found->second.point == point)
        return;
    send(PointerPhase::Moved, found->second, point, timestamp);
}

void PointerTranslator::fingerUp(int64_t systemFinger, CGPoint point, double timestamp)
{
    auto found = m_fingers.find(systemFinger);
    if (found == m_fingers.end())
        return;
    Active ended = found->second;
    m_fingers.erase(found);
    send(PointerPhase::Ended, ended, point, timestamp);
}

void PointerTranslator::cancelAll(double timestamp)
{
    // Taken out first, so that a sink that feeds more input in meets a clean state.
    std::optional<Active> mouse = std::exchange(m_mouse, std::nullopt);
    std::map<int64_t, Active> fingers = std::exchange(m_fingers, {});
    if (mouse)
        send(PointerPhase::Cancelled, *mouse, mouse->point, timestamp);
    for (auto& [systemFinger, active] : fingers)
        send(PointerPhase::Cancelled, active, active.point, timestamp);
}

} // namespace zephra
