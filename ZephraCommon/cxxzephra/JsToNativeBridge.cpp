#include "ZephraCommon/cxxzephra/JsToNativeBridge.h"

#include "ZephraCommon/cxxzephra/MethodCall.h"
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"
#include "platform/dispatch/DispatchBatch.h"

#include <glog/logging.h>

namespace zephra {

JsToNativeBridge::JsToNativeBridge(std::shared_ptr<ModuleRegistry> registry, std::shared_ptr<InstanceCallback> callback)
    : m_registry(std::move(registry))
    , m_callback(std::move(callback))
{
}

void JsToNativeBridge::handleCallQueue(JSExecutor&, dynamic&& queue, EndOfBatch endOfBatch)
{
    // 1. Calls need modules to go to.
    bool hasCalls = !queue.isNull() && !((queue.isArray() || queue.isObject() || queue.isString()) && queue.empty());
    CHECK(m_registry || !hasCalls) << "native module calls cannot be completed with no native modules";

    // 2. The batch made native calls; only the end of the batch clears this.
    if (hasCalls)
        m_batchHadNativeCalls.store(true);

    // 3. The calls, in order. The work they post to each module's queue goes there as one task at
    //    the end, which saves the queue's thread a wake-up per call.
    {
        DispatchBatch batch;
        for (MethodCall& call : parseMethodCalls(std::move(queue)))
            m_registry->callModuleMethod(call.moduleId, call.methodId, std::move(call.arguments), call.callId);
    }

    // 4. The end of the batch.
    if (endOfBatch == EndOfBatch::Yes) {
        if (m_batchHadNativeCalls.exchange(false))
            m_callback->batchComplete();
        m_callback->pendingCallDone();
    }
}

std::optional<dynamic> JsToNativeBridge::callSyncMethod(JSExecutor&, uint32_t moduleId, uint32_t methodId, dynamic&& arguments)
{
    CHECK(m_registry) << "native module calls cannot be completed with no native modules";
    return m_registry->callModuleMethodSync(moduleId, methodId, std::move(arguments));
}

} // namespace zephra
