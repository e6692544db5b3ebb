#pragma once

// SDL's video subsystem for the process: whether a display can be had, and its set-up and
// shut-down. Only the video subsystem is started (with joysticks or sensors SDL would poll, and
// an idle application would wake up for nothing); the screen saver stays allowed.
//
// Threading: main thread only.

#include <optional>
#include <string>

namespace zephra {

// True when the environment names a display SDL can open a window on: DISPLAY or WAYLAND_DISPLAY,
// or an explicit SDL_VIDEODRIVER (such as "offscreen", which needs no display at all).
bool isDisplayAvailable();

class SdlVideo {
public:
    // Starts the video subsystem; an error message when SDL cannot.
    static std::optional<std::string> start();
    // Stops it again (every SDL window must be gone).
    static void stop();
};

} // namespace zephra
