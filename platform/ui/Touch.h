#pragma once

// One finger (or stylus, or the mouse held down) on the screen, from the moment it goes down until
// it lifts or is cancelled. The window makes a touch when the finger goes down, hit tests once to
// choose its view, and keeps that view for the touch's whole life even when the finger leaves it.
// Each later report of the same finger updates the same object, so a touch can be compared by
// identity across events.
//
// Threading: main queue only. Ownership: the window holds the touches in progress; gesture
// recognizers and events share them. The view and window links are weak.

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zephra {

class GestureRecognizer;
class View;
class Window;

enum class TouchPhase { Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Cancelled = 4 };

// What touched the screen. The numbers are the platform's (a stylus is 2).
enum class TouchType { Direct = 0,
    Indirect = 1,
    Stylus = 2 };

// What an input device reports beyond the point, for touches that have it. A plain finger or a
// mouse reports no force (0 of 0).
struct TouchDetails {
    TouchType type = TouchType::Direct;
    double force = 0;
    double maximumPossibleForce = 0;
    double altitudeAngle = 0; // Radians; a stylus's angle to the screen.
};

class Touch {
public:
    Touch(uint64_t finger, TouchDetails details);

    // The device's number for the finger; the same while the finger is down.
    uint64_t finger() const { return m_finger; }
    TouchPhase phase() const { return m_phase; }
    // Seconds, on the clock the input source uses.
    double timestamp() const { return m_timestamp; }
    // Taps in quick succession at about the same place count up (1 for a single tap).
    int tapCount() const { return m_tapCount; }

    CGPoint locationInWindow() const { return m_location; }
    CGPoint previousLocationInWindow() const { return m_previousLocation; }
    // The location in view's coordinates; window coordinates for a null view.
    CGPoint locationInView(const View* view) const;
    CGPoint previousLocationInView(const View* view) const;

    // The view hit when the touch began (none when nothing was hit), and its window.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::shared_ptr<Window> window() const { return m_window.lock(); }

    TouchType type() const { return m_details.type; }
    double force() const { return m_details.force; }
    double maximumPossibleForce() const { return m_details.maximumPossibleForce; }
    double altitudeAngle() const { return m_details.altitudeAngle; }

    // The recognizers that watch this touch: those attached to its view and the view's ancestors
    // when it began, less those that stopped watching since (failed, cancelled or ended).
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

private:
    friend class TouchDelivery;

    uint64_t m_finger;
    TouchDetails m_details;
    TouchPhase m_phase = TouchPhase::Began;
    double m_timestamp = 0;
    int m_tapCount = 1;
    CGPoint m_location;
    CGPoint m_previousLocation;
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    // What the touch's view has been told (a recognizer may delay or cancel that).
    bool m_viewSawBegin = false;
    bool m_viewSawEnd = false;
    bool m_viewCancelled = false;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

} // namespace zephra
