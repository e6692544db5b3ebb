#pragma once

// The application loop of a program with one window: it opens an SDL window the size of the main
// screen when a display is available (headless otherwise, with the same loop and no SDL), makes the
// application delegate, tells it that launching has finished, shows the delegate's window in the
// SDL window, and pumps the main thread until the window is closed. Touches from the mouse and
// touch screens go to the window's touch entry point; key commands go to the delegate first.
//
// Threading: call on the main thread, once.

#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace zephra {

class ApplicationDelegate;

struct ApplicationOptions {
    std::string title = "Zephra";
    CGSize size { 390, 844 }; // The main screen, in points.
    double scale = 1; // Points to pixels, before the display's own factor.
    bool headless = false; // Also chosen when no display is available.
};

// Runs the application; returns the process's exit status when its window is closed (a headless
// application runs until the process ends).
int ApplicationMain(const ApplicationOptions&, const std::function<std::shared_ptr<ApplicationDelegate>()>& makeDelegate);

} // namespace zephra
