#pragma once

// The script runtime on SpiderMonkey 102. This header includes none of the engine's headers: the
// whole adapter is one translation unit (SpiderMonkeyRuntime.cpp) built without RTTI.

#include "ZephraCommon/jsi/jsi/jsi.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zephra::jsi {

struct SpiderMonkeyRuntimeConfig {
    // The most the garbage-collected heap may grow to; 0 takes the engine's default.
    size_t maxHeapBytes = 0;
    // How much of the thread's stack the script may use; 0 takes the thread's stack size less a
    // margin for the native code that runs above the engine's last check (host functions, error
    // reporting). Deeper recursion is a catchable "too much recursion" error.
    size_t nativeStackQuota = 0;
    // Whether the engine's built-in code is decoded from the process's cache (SelfHostedCodeCache)
    // rather than parsed, and the cache written when it was missing, stale or damaged.
    bool useSelfHostedCodeCache = true;
    // Told, once a process, what became of that cache when it could not be used as it was.
    std::function<void(const std::string&)> traceLog;
};

// The engine's name as the script sees it in Error.prototype.jsEngine.
inline constexpr const char* kSpiderMonkeyEngineName = "spidermonkey";

// Makes a runtime for the calling thread; it must be used and destroyed on that thread only, and a
// thread holds at most one at a time (the engine keeps one context per thread; a second one throws
// JSINativeException). The global has the standard classes, queueMicrotask, and
// Error.prototype.jsEngine.
std::unique_ptr<Runtime> makeSpiderMonkeyRuntime(const SpiderMonkeyRuntimeConfig& config = {});

} // namespace zephra::jsi
