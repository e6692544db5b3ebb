/*
 * Turns a pointer touch into a call of Window::handleTouch, mapping its phase one to one and
 * passing finger, point and timestamp unchanged.
 */
#include "platform/sdl/WindowTouches.h"

#include "platform/ui/Window.h"

namespace zephra {

namespace {

TouchPhase touchPhase(PointerPhase phase)
{
    switch (phase) {
    case PointerPhase::Began:
        return TouchPhase::Began;
    case PointerPhase::Moved:
        return TouchPhase::Moved;
    case PointerPhase::Ended:
        return TouchPhase::Ended;
    case PointerPhase::Cancelled:
        return TouchPhase::Cancelled;
    }
    // Reached only for a value outside the four enumerators, which then counts as a cancel.
    return TouchPhase::Cancelled;
}

} // namespace

void deliverTouch(Window& window, const PointerTouch& touch)
{
    window.handleTouch(touchPhase(touch.phase), touch.finger, touch.point, touch.timestamp);
}

} // namespace zephra
