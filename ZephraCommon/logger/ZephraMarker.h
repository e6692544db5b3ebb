#pragma once

// Timing markers of the bridge core. The core reports events (a bundle starts running, a module's
// config is made) as a marker id with an optional text tag; whoever wants them (the batched bridge,
// feeding its performance logger) installs one process-wide hook. Without a hook, logging a marker
// does nothing.
//
// Threading: any thread. The hook may be replaced while others log; a call in progress keeps the
// hook it started with alive. The hook is called without any lock held.

#include <functional>

namespace zephra {

enum class ZephraMarkerId : int {
    REQUIRE_BEGIN = 0,
    REQUIRE_END = 1,
    BUNDLE_RUN_BEGIN = 2,
    BUNDLE_RUN_END = 3,
    RUNTIME_READY = 4,
    MODULE_SETUP_BEGIN = 7,
    MODULE_SETUP_END = 8,
    // Around the registration of a bundle segment, tagged with its id.
    SEGMENT_REGISTER_BEGIN = 9,
    SEGMENT_REGISTER_END = 10,
};

// The tag is null when the marker has none.
using ZephraMarkerHook = std::function<void(ZephraMarkerId, const char* tag)>;

// Installs the hook; an empty function removes it.
void setZephraMarkerHook(ZephraMarkerHook hook);
bool hasZephraMarkerHook();

void logZephraMarker(ZephraMarkerId id, const char* tag = nullptr);

} // namespace zephra
