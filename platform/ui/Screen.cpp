/*
 * Holds the main screen's bounds and scale, with each read and write under one lock so any thread
 * may call.
 */
#include "platform/ui/Screen.h"

#include <cmath>

namespace zephra {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

CGRect Screen::bounds() const
{
    std::lock_guard lock(m_lock);
    return m_bounds;
}

void Screen::setBounds(CGRect bounds)
{
    std::lock_guard lock(m_lock);
    m_bounds = bounds;
}

double Screen::scale() const
{
    std::lock_guard lock(m_lock);
    return m_scale;
}

void Screen::setScale(double scale)
{
    // A rejected scale leaves the old one in place.
    if (!std::isfinite(scale) || scale <= 0)
        return;
    std::lock_guard lock(m_lock);
    m_scale = scale;
}

} // namespace zephra
