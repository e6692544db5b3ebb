/*
 * Loads SDL's shared library at run time, once per process, and resolves each function named by
 * ZEPHRA_SDL_FUNCTIONS into an SdlLibrary of pointers. loadOnce does the work inside
 * std::call_once, so threads racing on the first call wait for a single load. Every later call
 * gets the same outcome, success or failure. loadSdlLibrary turns that outcome into a pointer or
 * an error text, and sdl() aborts when it is a failure.
 */
#include "platform/sdl/SdlLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace zephra {

namespace {

// The soname of SDL 2's runtime library, which every SDL 2 release keeps.
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

// loaded turns true only after every pointer resolved; on failure error holds the reason and
// functions may be partly filled.
struct LoadedLibrary {
    SdlLibrary functions;
    bool loaded = false;
    std::string error;
};

LoadedLibrary& loadOnce()
{
    static LoadedLibrary library;
    static std::once_flag once;
    // A failed load is remembered like a successful one: call_once does not run the lambda again,
    // so it is never retried.
    std::call_once(once, [] {
        void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            // dlerror may give null, and the library's name then stands as the reason.
            library.error = std::string("SDL could not be loaded: ") + (reason ? reason : kLibraryName);
            return;
        }
        // The handle stays open for the life of the process: SDL keeps state and threads of its own.
#define ZEPHRA_SDL_RESOLVE(name)                                                                   \
    library.functions.name = reinterpret_cast<decltype(&::SDL_##name)>(dlsym(handle, "SDL_" #name)); \
    if (!library.functions.name) {                                                                 \
        library.error = std::string("SDL could not be loaded: ") + kLibraryName + " has no SDL_" #name; \
        return;                                                                                    \
    }
        // Expands to one lookup per listed function; the first symbol missing ends the load with
        // loaded still false.
        ZEPHRA_SDL_FUNCTIONS(ZEPHRA_SDL_RESOLVE)
#undef ZEPHRA_SDL_RESOLVE
        library.loaded = true;
    });
    return library;
}

} // namespace

const SdlLibrary* loadSdlLibrary(std::string* error)
{
    LoadedLibrary& library = loadOnce();
    if (!library.loaded && error)
        *error = library.error;
    // Null on failure even when the caller passed no error string.
    return library.loaded ? &library.functions : nullptr;
}

const SdlLibrary& sdl()
{
    std::string error;
    const SdlLibrary* library = loadSdlLibrary(&error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return *library;
}

} // namespace zephra
