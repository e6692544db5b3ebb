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
    // The folder where prepared scripts keep their compiled start-up code (StartupCodeCache.h),
    // defaultStartupCodeFolder() for the user's cache folder; empty: they neither use nor keep it.
    // What becomes of a file that cannot be used goes to traceLog.
    std::string startupCodeFolder;
    // Receives each promise that was rejected with no handler and still has none when the
    // microtask queue has drained (so a handler attached by a later job of the same drain keeps it
    // from being reported), once: the reason as the script would print it ("Error: message" for
    // errors) and the script stack of the rejection, or "" when none is known. Called on the
    // runtime's thread at the end of drainMicrotasks; empty: rejections are not tracked.
    std::function<void(const std::string& reason, const std::string& stack)> onUnhandledRejection;
};

// The engine's name as the script sees it in Error.prototype.jsEngine.
inline constexpr const char* kSpiderMonkeyEngineName = "spidermonkey";

// Makes a runtime for the calling thread; it must be used and destroyed on that thread only, and a
// thread holds at most one at a time (the engine keeps one context per thread; a second one throws
// JSINativeException). The global has the standard classes, queueMicrotask, and
// Error.prototype.jsEngine.
// For the SpiderMonkey runtime of the calling thread, if it has one: writes the compiled start-up
// code of every prepared script it ran without one (see startupCodeFolder), holding each function
// of the script compiled so far. Call once the application's start is over; a later call finds
// nothing more to write.
void keepStartupCodeOfThisThread();

std::unique_ptr<Runtime> makeSpiderMonkeyRuntime(const SpiderMonkeyRuntimeConfig& config = {});

} // namespace zephra::jsi
