#pragma once

// The script executor interface of the bridge core, its delegate (who receives the script's calls
// into native modules) and the factory that makes an executor for a bridge.

#include "ZephraCommon/cxxzephra/JSBigString.h"
#include "dynamic/dynamic.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephra {

namespace jsi {
class Runtime;
}

class JSExecutor;
class MessageQueueThread;
class ModuleRegistry;
class RAMBundleRegistry;

// Whether a call queue from the script closes its batch (a flush, a callback or a call into the
// script) or arrives in the middle of one (the script flushing early).
enum class EndOfBatch { No,
    Yes };

// Receives what the script asks of native code.
// Threading: called on the JavaScript thread. Owner: shared by the executor and the bridge.
class ExecutorDelegate {
public:
    virtual ~ExecutorDelegate() = default;
    virtual std::shared_ptr<ModuleRegistry> moduleRegistry() = 0;
    // A call queue from the script (null for none). Throws std::invalid_argument for a malformed
    // queue and whatever a module adapter throws.
    virtual void handleCallQueue(JSExecutor& executor, dynamic&& queue, EndOfBatch endOfBatch) = 0;
    // A synchronous call; none when the method gave no result.
    virtual std::optional<dynamic> callSyncMethod(JSExecutor& executor, uint32_t moduleId, uint32_t methodId, dynamic&& arguments) = 0;
};

// Runs the script for one bridge.
// Threading: every operation on the JavaScript thread (the executor's message queue), where the
// executor is also made and destroyed. Owner: NativeToJsBridge (unique).
class JSExecutor {
public:
    virtual ~JSExecutor() = default;

    // Installs the engine's globals in the runtime.
    virtual void initializeRuntime() = 0;
    // Evaluates a bundle, then hands the script's queued calls over, ending the batch.
    virtual void loadBundle(std::unique_ptr<const JSBigString> script, std::string sourceURL) = 0;
    // Serves the script's requires of RAM bundle modules from the registry.
    virtual void setBundleRegistry(std::unique_ptr<RAMBundleRegistry> bundleRegistry) = 0;
    // Records or evaluates a segment.
    virtual void registerBundle(uint32_t bundleId, const std::string& bundlePath) = 0;
    // Calls a script module's function, then hands the returned queue over.
    virtual void callFunction(const std::string& moduleName, const std::string& functionName, const dynamic& arguments) = 0;
    // Invokes a callback the script handed out, then hands the returned queue over.
    virtual void invokeCallback(double callbackId, const dynamic& arguments) = 0;
    // Sets a global to the value of JSON text.
    virtual void setGlobalFromJson(const std::string& propertyName, std::unique_ptr<const JSBigString> json) = 0;

    virtual jsi::Runtime* scriptContext() = 0;
    virtual bool isInspectable() = 0;
    virtual std::string describe() = 0;
    // level: one of the platform-independent trim levels (MemoryPressure.h).
    virtual void handleMemoryPressure(int level) = 0;
    // Last call before the executor is released.
    virtual void destroyExecutor() { }
    // Hands over whatever calls the script has queued, ending the batch.
    virtual void flush() = 0;
};

// Makes the executor of one bridge.
// Threading: createJSExecutor is called on the JavaScript thread. Owner: shared.
class JSExecutorFactory {
public:
    virtual ~JSExecutorFactory() = default;
    virtual std::unique_ptr<JSExecutor> createJSExecutor(std::shared_ptr<ExecutorDelegate> delegate, std::shared_ptr<MessageQueueThread> jsQueue) = 0;
};

} // namespace zephra
