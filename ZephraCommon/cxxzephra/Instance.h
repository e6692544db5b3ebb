#pragma once

#include "ZephraCommon/cxxzephra/CallInvoker.h"
#include "ZephraCommon/cxxzephra/InstanceCallback.h"
#include "ZephraCommon/cxxzephra/JSExecutor.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace zephra {

class MessageQueueThread;
class NativeToJsBridge;

// How a script is loaded: queued on the JavaScript thread, or waited for by the caller.
enum class ScriptLoad { Asynchronous,
    Synchronous };

// The entry point of the bridge core for everything native code asks of the script, one per
// batched bridge. Made empty; initializeBridge, on the JavaScript thread, makes the
// native-to-script bridge and its executor; from then on calls into the script are queued on that
// thread in the order asked. Releasing the instance destroys the executor on the JavaScript thread
// and quits that thread's queue.
//
// Threading: initializeBridge on the JavaScript thread; everything else from any thread. The
// destructor blocks until the JavaScript thread has released the executor (inline on that thread).
// Owner: the batched bridge (shared).
class Instance {
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Called on the JavaScript thread (jsQueue's), once.
    void initializeBridge(std::shared_ptr<InstanceCallback> callback, std::shared_ptr<JSExecutorFactory> executorFactory,
        std::shared_ptr<MessageQueueThread> jsQueue, std::shared_ptr<ModuleRegistry> moduleRegistry);

    // Any thread. Synchronous loads wait until the instance is initialised, then for the bundle to
    // have run (on the JavaScript thread), and throw what it threw; asynchronous ones are queued on
    // the JavaScript thread. Throws std::logic_error when an asynchronous load comes before
    // initialisation.
    void loadScriptText(std::unique_ptr<const JSBigString> script, std::string sourceURL, ScriptLoad mode);
    // The same, installing the RAM bundle registry first.
    void loadIndexedBundle(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> startupScript,
        std::string sourceURL, ScriptLoad mode);
    void registerBundle(uint32_t bundleId, const std::string& bundlePath);
    void setGlobalFromJson(std::string propertyName, std::unique_ptr<const JSBigString> json);

    // Any thread; queued on the JavaScript thread. Before initialisation (and after teardown) the
    // call is dropped with a warning.
    void callScriptFunction(std::string moduleName, std::string functionName, dynamic&& arguments);
    void callScriptCallback(uint64_t callbackId, dynamic&& arguments);
    void handleMemoryPressure(int level);

    // Any thread. Null or false before initialisation.
    jsi::Runtime* scriptContext() const;
    bool isInspectable() const;
    bool isBatchActive() const;
    std::shared_ptr<ModuleRegistry> moduleRegistry() const;

    // Runs work on the JavaScript thread; work handed in before initialisation waits and runs, in
    // order, right after it.
    std::shared_ptr<CallInvoker> scriptCallInvoker() const { return m_jsCallInvoker; }
    // Work handed to the result marks the batch under way as having native calls first; null before
    // initialisation.
    std::shared_ptr<CallInvoker> getDecoratedNativeCallInvoker(std::shared_ptr<CallInvoker> nativeInvoker) const;

    // The script call invoker: buffers until the native-to-script bridge exists.
    class JSCallInvoker final : public CallInvoker {
    public:
        // Stops buffering and queues the buffered work, in order.
        void setNativeToJsBridgeAndFlushCalls(std::weak_ptr<NativeToJsBridge> nativeToJsBridge);
        void invokeAsync(std::function<void()>&& function) override;
        // Throws std::runtime_error: synchronous calls into the script are not supported.
        void invokeSync(std::function<void()>&& function) override;

    private:
        void scheduleAsyncLocked(std::function<void()>&& function);

        std::mutex m_lock;
        std::weak_ptr<NativeToJsBridge> m_nativeToJsBridge; // Guarded by m_lock.
        bool m_shouldBuffer = true; // Guarded by m_lock.
        std::list<std::function<void()>> m_buffer; // Guarded by m_lock.
    };

private:
    std::shared_ptr<NativeToJsBridge> nativeToJsBridge() const;
    std::shared_ptr<InstanceCallback> callback() const;
    // Blocks until initializeBridge has finished.
    std::shared_ptr<NativeToJsBridge> waitForNativeToJsBridge() const;
    void loadBundle(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> script,
        std::string sourceURL, ScriptLoad mode);

    mutable std::mutex m_lock;
    std::shared_ptr<InstanceCallback> m_callback; // Guarded by m_lock.
    std::shared_ptr<NativeToJsBridge> m_nativeToJsBridge; // Guarded by m_lock.
    std::shared_ptr<ModuleRegistry> m_moduleRegistry; // Guarded by m_lock.

    mutable std::mutex m_syncLock;
    mutable std::condition_variable m_syncCondition;
    bool m_syncReady = false; // Guarded by m_syncLock.

    const std::shared_ptr<JSCallInvoker> m_jsCallInvoker;
};

} // namespace zephra
