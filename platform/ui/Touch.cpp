/*
 * Converts a touch's stored window points into the coordinates of a given view.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/Window.h"

namespace zephra {

Touch::Touch(uint64_t finger, TouchDetails details)
    : m_finger(finger)
    , m_details(details)
{
}

static CGPoint windowPointInView(CGPoint point, const View* view, const std::weak_ptr<Window>& window)
{
    if (!view)
        return point;
    // The window link is weak; a window already gone yields a null owner, which is passed on
    // unchanged.
    std::shared_ptr<Window> owner = window.lock();
    return view->convertPointFromView(point, owner.get());
}

CGPoint Touch::locationInView(const View* view) const
{
    return windowPointInView(m_location, view, m_window);
}

CGPoint Touch::previousLocationInView(const View* view) const
{
    return windowPointInView(m_previousLocation, view, m_window);
}

} // namespace zephra
