#pragma once

#include "ZephraCommon/cxxzephra/InstanceCallback.h"
#include "ZephraCommon/cxxzephra/JSExecutor.h"

#include <atomic>
#include <memory>

namespace zephra {

// The executor's delegate: takes the script's call queues apart and hands each call to the module
// registry by module id; tells the instance's callback when a batch ends.
// Threading: the delegate operations run on the JavaScript thread; isBatchActive and
// recordNativeCall from any thread. Owner: NativeToJsBridge and the executor (shared).
class JsToNativeBridge final : public ExecutorDelegate {
public:
    JsToNativeBridge(std::shared_ptr<ModuleRegistry> registry, std::shared_ptr<InstanceCallback> callback);

    // Called on the JavaScript thread.
    std::shared_ptr<ModuleRegistry> moduleRegistry() override { return m_registry; }
    void handleCallQueue(JSExecutor& executor, dynamic&& queue, EndOfBatch endOfBatch) override;
    std::optional<dynamic> callSyncMethod(JSExecutor& executor, uint32_t moduleId, uint32_t methodId, dynamic&& arguments) override;

    // Any thread.
    // Whether the batch under way has made native calls.
    bool isBatchActive() const { return m_batchHadNativeCalls.load(); }
    // Marks the batch under way as having made native calls (work handed to a native call invoker).
    void recordNativeCall() { m_batchHadNativeCalls.store(true); }

private:
    const std::shared_ptr<ModuleRegistry> m_registry;
    const std::shared_ptr<InstanceCallback> m_callback;
    std::atomic<bool> m_batchHadNativeCalls { false };
};

} // namespace zephra
