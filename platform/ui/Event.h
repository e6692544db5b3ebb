#pragma once

// An input event delivered to the view tree. Hit testing takes one to tell a touch from a plain
// query (none); TouchEvent is the event of touch delivery.

#include "platform/ui/Touch.h"

#include <memory>

namespace zephra {

class Event {
public:
    virtual ~Event() = default;
};

// One report of the touch screen: every touch in progress on a window (those that changed and
// the stationary ones), at one moment.
//
// Threading: main queue only.
class TouchEvent final : public Event {
public:
    TouchEvent(TouchSet touches, double timestamp)
        : m_touches(std::move(touches))
        , m_timestamp(timestamp)
    {
    }

    // Every touch in progress, in the order the fingers went down.
    const TouchSet& allTouches() const { return m_touches; }
    // The touches whose view is view.
    TouchSet touchesForView(const View& view) const;
    // The touches that recognizer watches.
    TouchSet touchesForGestureRecognizer(const GestureRecognizer& recognizer) const;
    double timestamp() const { return m_timestamp; }

private:
    TouchSet m_touches;
    double m_timestamp;
};

} // namespace zephra
