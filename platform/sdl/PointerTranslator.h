#pragma once

// Turns the window system's pointer input (the mouse and touch-screen fingers) into touches: each
// finger on the screen is one touch from its down to its up, and so is a press of the primary
// mouse button with everything the mouse does until that button is released. A mouse drag is
// therefore one touch, never two: further buttons pressed during the drag, a repeated press
// without its release, and motion without the button held report nothing.
//
// Threading: one thread (the main thread, where the window system's events arrive).

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace zephra {

enum class PointerPhase { Began,
    Moved,
    Ended,
    Cancelled };

struct PointerTouch {
    PointerPhase phase = PointerPhase::Began;
    // Stable for the touch's life; the mouse is always kMouseFinger, fingers get fresh numbers.
    uint64_t finger = 0;
    CGPoint point; // In window points.
    double timestamp = 0; // Seconds on the steady clock.
    friend bool operator==(const PointerTouch&, const PointerTouch&) = default;
};

enum class MouseButton { Primary,
    Other };

class PointerTranslator {
public:
    static constexpr uint64_t kMouseFinger = 0;
    using Sink = std::function<void(const PointerTouch&)>;

    explicit PointerTranslator(Sink sink)
        : m_sink(std::move(sink))
    {
    }

    void mouseDown(MouseButton, CGPoint, double timestamp);
    void mouseMoved(CGPoint, double timestamp);
    void mouseUp(MouseButton, CGPoint, double timestamp);

    // A touch-screen finger, by the window system's own finger number.
    void fingerDown(int64_t systemFinger, CGPoint, double timestamp);
    void fingerMoved(int64_t systemFinger, CGPoint, double timestamp);
    void fingerUp(int64_t systemFinger, CGPoint, double timestamp);

    // The window lost the pointer for good (focus lost, hidden): every touch under way is
    // cancelled where it last was.
    void cancelAll(double timestamp);

    size_t activeTouchCount() const { return m_fingers.size() + (m_mouse ? 1 : 0); }

private:
    struct Active {
        uint64_t finger = 0;
        CGPoint point;
    };

    void send(PointerPhase, Active&, CGPoint, double timestamp);

    Sink m_sink;
    std::optional<Active> m_mouse;
    std::map<int64_t, Active> m_fingers;
    uint64_t m_nextFinger = kMouseFinger + 1;
};

} // namespace zephra
