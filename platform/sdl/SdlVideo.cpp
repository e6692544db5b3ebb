#include "platform/sdl/SdlVideo.h"

#include "platform/sdl/SdlLibrary.h"

#include <cstdlib>

namespace zephra {

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool isDisplayAvailable()
{
    return isSet("SDL_VIDEODRIVER") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

std::optional<std::string> SdlVideo::start()
{
    std::string error;
    if (!loadSdlLibrary(&error))
        return error;
    sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Frames are painted in memory and copied into the window system's own framebuffer (shared
    // memory on X11): no OpenGL, which would cost a few hundred milliseconds and tens of megabytes
    // to load for nothing.
    sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Touches come from real touch devices and from the mouse separately; SDL must not make one
    // out of the other, or a drag would arrive twice.
    sdl().SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    sdl().SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A click that focuses the window is a click in it too.
    sdl().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Signals keep their usual effect (Ctrl+C in a terminal ends the process at once); only the
    // window's close button ends a run through SDL_QUIT.
    sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string("SDL could not start its video subsystem: ") + sdl().GetError();
    return std::nullopt;
}

void SdlVideo::stop()
{
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace zephra
