#pragma once

// SDL, loaded when a window is first wanted rather than when the program starts. A headless run,
// and every program or test that never opens a window, then maps neither SDL nor the thirty-odd
// libraries it brings (sound, Wayland, X input, D-Bus), which cost start-up time and resident
// memory. The code of this folder calls SDL through sdl() instead of by the functions' own names.
//
// Threading: loadSdlLibrary() may be called from any thread (the first call loads); SDL's own
// rules then hold for the functions.

#include <SDL.h>

#include <string>

namespace zephra {

#define ZEPHRA_SDL_FUNCTIONS(X)                                                                    \
    X(ConvertPixels) X(CreateWindow) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetError)         \
    X(GetKeyName) X(GetWindowID) X(GetWindowSize) X(GetWindowSurface) X(InitSubSystem)             \
    X(PollEvent) X(PushEvent) X(QuitSubSystem) X(RegisterEvents) X(SetHint)                        \
    X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(WaitEventTimeout)

// The functions of the loaded library, each under its name without the "SDL_" prefix.
struct SdlLibrary {
#define ZEPHRA_SDL_FUNCTION_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    ZEPHRA_SDL_FUNCTIONS(ZEPHRA_SDL_FUNCTION_POINTER)
#undef ZEPHRA_SDL_FUNCTION_POINTER
};

// Loads SDL once for the process; null, with the reason in *error, when the library or one of its
// functions cannot be found.
const SdlLibrary* loadSdlLibrary(std::string* error = nullptr);

// The loaded library. Ends the process with a message when SDL cannot be loaded: callers reach
// this only after SdlVideo::start() has loaded it.
const SdlLibrary& sdl();

} // namespace zephra
