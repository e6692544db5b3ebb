#pragma once

// A window's touch delivery: the touches in progress, which recognizers watch each, and what the
// view under each touch is told and when (see GestureRecognizer.h for the rules recognizers
// impose). Window::handleTouch() is its only entry point.
//
// A recognizer that is still possible once every touch it watches is over fails: nothing here
// waits on a timer for a gesture to decide later.
//
// Threading: main queue only. Owner: its window.

#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zephra {

class Window;

class TouchDelivery {
public:
    explicit TouchDelivery(Window& window)
        : m_window(window)
    {
    }
    // Touches still in progress when the window goes away let go of their recognizers (each
    // holds the other), so neither outlives the window.
    ~TouchDelivery();

    void handleTouch(TouchPhase phase, uint64_t finger, CGPoint pointInWindow, double timestamp, TouchDetails details);
    void cancelAllTouches(double timestamp);
    const TouchSet& activeTouches() const { return m_activeTouches; }

    // Called by a recognizer when it is disabled while watching touches: it stops watching them.
    static void detachRecognizer(GestureRecognizer& recognizer);

private:
    std::shared_ptr<Touch> touchForFinger(uint64_t finger) const;
    std::shared_ptr<Touch> beginTouch(uint64_t finger, CGPoint point, double timestamp, TouchDetails details);
    void tellRecognizers(const std::shared_ptr<Touch>& touch, const TouchEvent& event);
    void noteStateChange(GestureRecognizer& recognizer, GestureRecognizerState before, const TouchEvent& event);
    void preventOthers(GestureRecognizer& winner);
    void cancelTouchesInView(GestureRecognizer& recognizer, const TouchEvent& event);
    void tellView(const std::shared_ptr<Touch>& touch, const TouchEvent& event);
    void settleRecognizers(const TouchEvent& event);
    void flushDeferredViewDeliveries(const TouchEvent& event);
    static bool isDelayedBy(const Touch& touch, bool (GestureRecognizer::*delays)() const);

    Window& m_window;
    TouchSet m_activeTouches;
    // Ended touches whose view has not heard of the end yet (a recognizer delays it).
    TouchSet m_deferredTouches;
    // Recognizers that a report touched; settled after it.
    std::vector<std::shared_ptr<GestureRecognizer>> m_involved;
    // The last tap, for counting taps in quick succession.
    CGPoint m_lastTapLocation;
    double m_lastTapTimestamp = -1;
    int m_lastTapCount = 0;
};

} // namespace zephra
