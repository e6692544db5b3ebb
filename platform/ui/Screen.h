#pragma once

// The screen the application draws on: its bounds in points and the number of pixels per point.
// The host sets them at start (zephra-run's --size and --scale) and may change them later.
//
// Threading: every method may be called from any thread; a reader never waits on the main queue.

#include "platform/graphics/Geometry.h"

#include <mutex>

namespace zephra {

class Screen {
public:
    // The process's main screen: 390 x 844 points at scale 1 until the host says otherwise.
    static Screen& main();

    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    CGRect bounds() const;
    void setBounds(CGRect);
    double scale() const;
    // Scales of 0 or less, or not finite, are ignored.
    void setScale(double);

private:
    mutable std::mutex m_lock;
    CGRect m_bounds { 0, 0, 390, 844 }; // Guarded by m_lock.
    double m_scale = 1;                 // Guarded by m_lock.
};

} // namespace zephra
