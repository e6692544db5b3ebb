#pragma once

// How a run pumps the main thread: with a window, SDL's event loop (which runs the main run loop
// inside it and paints the window); without one, the main run loop alone.
//
// Threading: main thread only.

#include "platform/runloop/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace zephra {

struct RunOptions;

class MainLoopPump {
public:
    virtual ~MainLoopPump() = default;
    // Called once the run's window exists (Window::keyWindow()), before the first turn.
    virtual void attach() { }
    // One turn that waits at most timeout; false once the user closed the window.
    virtual bool runOnce(Clock::Duration timeout) = 0;
};

// The main run loop alone.
std::unique_ptr<MainLoopPump> makeHeadlessPump();

// An SDL window of the options' size and scale; an error message when SDL cannot open one.
std::variant<std::unique_ptr<MainLoopPump>, std::string> makeWindowedPump(const RunOptions&);

} // namespace zephra
