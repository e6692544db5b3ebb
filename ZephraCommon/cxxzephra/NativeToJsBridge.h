#pragma once

#include "ZephraCommon/cxxzephra/CallInvoker.h"
#include "ZephraCommon/cxxzephra/InstanceCallback.h"
#include "ZephraCommon/cxxzephra/JSExecutor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace zephra {

class JsToNativeBridge;
class MessageQueueThread;

// Owns the executor of one bridge and runs every executor operation on the JavaScript thread, in
// the order asked. destroy() must be called before it is released: it stops every queued task,
// releases the executor on the JavaScript thread and quits that thread's queue.
//
// Threading: every operation from any thread; the work runs on the executor's message queue,
// loadBundleSync's too, while its caller waits. Made on the JavaScript thread (the executor is
// made there). Owner: Instance (shared; the script call invoker holds it weakly).
class NativeToJsBridge {
public:
    NativeToJsBridge(JSExecutorFactory& executorFactory, std::shared_ptr<ModuleRegistry> registry,
        std::shared_ptr<MessageQueueThread> jsQueue, std::shared_ptr<InstanceCallback> callback);
    ~NativeToJsBridge();
    NativeToJsBridge(const NativeToJsBridge&) = delete;
    NativeToJsBridge& operator=(const NativeToJsBridge&) = delete;

    // Queued on the JavaScript thread.
    void initializeRuntime();
    // Installs the registry, when given, then evaluates the bundle. A failure marks the bundle as
    // bad for good and is rethrown.
    void loadBundle(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> script, std::string sourceURL);
    void callFunction(std::string moduleName, std::string functionName, dynamic&& arguments);
    void invokeCallback(double callbackId, dynamic&& arguments);
    void registerBundle(uint32_t bundleId, const std::string& bundlePath);
    void setGlobalFromJson(std::string propertyName, std::unique_ptr<const JSBigString> json);
    void handleMemoryPressure(int level);
    // Runs the task with the executor on the JavaScript thread, unless destroyed by then.
    void runOnExecutorQueue(std::function<void(JSExecutor&)>&& task);

    // Returns once the bundle has run, on the JavaScript thread (inline when called there); throws
    // what the load threw.
    void loadBundleSync(std::unique_ptr<RAMBundleRegistry> bundleRegistry, std::unique_ptr<const JSBigString> script, std::string sourceURL);

    // Any thread.
    bool isInspectable() const { return m_inspectable; }
    bool isBatchActive() const;
    // Null after destroy(). Use it on the JavaScript thread only.
    jsi::Runtime* scriptContext() const;
    // Work handed to the result marks the batch under way as having native calls, then goes to
    // nativeInvoker.
    std::shared_ptr<CallInvoker> getDecoratedNativeCallInvoker(std::shared_ptr<CallInvoker> nativeInvoker) const;
    // Blocks until the JavaScript thread has released the executor (runs inline on that thread).
    void destroy();

private:
    void loadBundleOnCurrentThread(JSExecutor& executor, std::unique_ptr<RAMBundleRegistry> bundleRegistry,
        std::unique_ptr<const JSBigString> script, std::string sourceURL);

    // Shared with queued tasks, which return at once once it is set.
    const std::shared_ptr<std::atomic<bool>> m_destroyed;
    const std::shared_ptr<JsToNativeBridge> m_delegate;
    // Made on the JavaScript thread in the constructor and released there by destroy(); tasks use
    // it only after seeing m_destroyed clear on that thread.
    std::unique_ptr<JSExecutor> m_executor;
    // The same executor, for tasks posted from any thread; never changes.
    JSExecutor* const m_executorForTasks;
    // The executor's runtime until destroy().
    std::atomic<jsi::Runtime*> m_scriptContext;
    const std::shared_ptr<MessageQueueThread> m_executorMessageQueueThread;
    const bool m_inspectable;
    // Set when a bundle failed to evaluate; written on the JavaScript thread or by loadBundleSync.
    std::atomic<bool> m_applicationScriptHasFailure { false };
};

} // namespace zephra
