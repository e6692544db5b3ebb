/*
 * Keeps one process-wide marker hook behind a mutex and hands each caller its own shared
 * reference. logZephraMarker can then call the hook outside the lock while setZephraMarkerHook
 * replaces it.
 */
#include "ZephraCommon/logger/ZephraMarker.h"

#include <memory>
#include <mutex>

namespace zephra {

namespace {

std::mutex s_hookLock;
std::shared_ptr<const ZephraMarkerHook> s_hook; // Guarded by s_hookLock.

std::shared_ptr<const ZephraMarkerHook> currentHook()
{
    std::lock_guard lock(s_hookLock);
    return s_hook;
}

} // namespace

void setZephraMarkerHook(ZephraMarkerHook hook)
{
    // An empty function is stored as null, so hasZephraMarkerHook reports false. The allocation
    // happens before the lock is taken.
    auto installed = hook ? std::make_shared<const ZephraMarkerHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(s_hookLock);
    s_hook = std::move(installed);
}

bool hasZephraMarkerHook()
{
    return currentHook() != nullptr;
}

void logZephraMarker(ZephraMarkerId id, const char* tag)
{
    if (auto hook = currentHook())
        (*hook)(id, tag);
}

} // namespace zephra
