#pragma once

// What module records, module adapters, the four module-facing service objects and the modules
// themselves need of the batched bridge that owns them. The batched bridge implements it; tests
// use a recording fake. Records and modules hold it weakly: a host that is gone counts as invalid.
//
// Threading: every operation may be called from any thread.

#include "dynamic/dynamic.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>

namespace zephra {

class DispatchQueue;
class ZPRBridgeModule;
class ZPRModuleData;

// Whether a module look-up may ask the host's delegate to load a module the host does not have.
enum class ZPRModuleLookup { ExistingOnly,
    LoadIfMissing };

class ZPRModuleHost {
public:
    virtual ~ZPRModuleHost() = default;

    // Records create no instances and no queues for a host that is not valid.
    virtual bool isValid() const = 0;
    // True once the module part of the bridge start has registered the records.
    virtual bool moduleSetupComplete() const = 0;

    // Calls the script function module.method with the arguments (an array); the completion runs on
    // the JavaScript thread after the call. Dropped silently by a host that is not valid.
    virtual void enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments,
        std::function<void()> completion = {})
        = 0;
    // Invokes the script callback with that id with the arguments (an array).
    virtual void enqueueCallback(int64_t callbackId, dynamic arguments) = 0;
    // Calls "callTimers" of "JSTimers" with [timerId] as soon as a core instance exists, without
    // waiting for the bundle to finish loading (a one-off timer of zero duration).
    virtual void immediatelyCallTimer(double timerId) = 0;
    // Runs a module's work on a queue: for the script-thread marker (ZPRScriptThreadQueue()) on the
    // JavaScript thread, at once when already there, errors going to the bridge's error handling;
    // asynchronously on any other queue; a null queue drops the block.
    virtual void dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>& queue) = 0;
    // True when the caller runs on this host's JavaScript thread.
    virtual bool isScriptThread() const = 0;

    // The instance of the module of that name, created if needed; null when there is none. With
    // LoadIfMissing the host may ask its delegate to load a missing module.
    virtual std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string& name, ZPRModuleLookup lookup) = 0;
    // Hands a module that was just set up to the display link when it wants frame updates.
    virtual void registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>& module, ZPRModuleData& moduleData) = 0;
    // The facade that owns this batched bridge, if any; carried in the module-initialised notification.
    virtual std::shared_ptr<void> parentBridge() const = 0;

    // The script bundle's address (absolute URL text) and the delegate's answer for it.
    virtual std::string bundleURL() const = 0;
    virtual void setBundleURL(std::string url) = 0;
    virtual std::string sourceURLFromDelegate() const = 0;

    // The UI manager's native view with that tag (null when none); a block queued for the UI
    // manager's next mounting step on the main queue.
    virtual std::shared_ptr<void> viewForZephraTag(int64_t zephraTag) = 0;
    virtual void addUIBlock(std::function<void()> block) = 0;
};

// Debug check that the caller runs on the host's JavaScript thread, for state confined there; ends
// the process with the caller's location if not. Nothing is checked without a host (a module whose
// bridge is gone does no more work). Compiled out when NDEBUG is defined.
void assertOnScriptThread(const ZPRModuleHost* host, std::source_location = std::source_location::current());

} // namespace zephra
