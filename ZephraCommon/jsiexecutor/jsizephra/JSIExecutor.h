#pragma once

#include "ZephraCommon/cxxzephra/JSExecutor.h"
#include "ZephraCommon/jsi/jsi/jsi.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephra {

class JSINativeModules;

// The executor over a script runtime. It installs the engine's globals ("nativeModuleProxy",
// "nativeFlushQueueImmediate", "nativeCallSyncHook", "globalEvalWithSourceUrl", "nativeRequire"
// and, through the runtime installer, "nativeLoggingHook" and "nativePerformanceNow"), evaluates
// bundles, calls into the script's batched bridge ("__qzBatchedBridge") and hands the call queues
// it returns to the delegate.
//
// Threading: made, used and destroyed on the JavaScript thread. Owner: NativeToJsBridge (unique).
class JSIExecutor : public JSExecutor {
public:
    using RuntimeInstaller = std::function<void(jsi::Runtime&)>;
    // Runs work; may watch how long it takes and describe it with the description function.
    using TimeoutInvoker = std::function<void(const std::function<void()>& work, std::function<std::string()> description)>;

    // Just runs the work.
    static void defaultTimeoutInvoker(const std::function<void()>& work, std::function<std::string()> description);

    JSIExecutor(std::shared_ptr<jsi::Runtime> runtime, std::shared_ptr<ExecutorDelegate> delegate,
        TimeoutInvoker timeoutInvoker, RuntimeInstaller runtimeInstaller);
    ~JSIExecutor() override;

    void initializeRuntime() override;
    void loadBundle(std::unique_ptr<const JSBigString> script, std::string sourceURL) override;
    void setBundleRegistry(std::unique_ptr<RAMBundleRegistry> bundleRegistry) override;
    void registerBundle(uint32_t bundleId, const std::string& bundlePath) override;
    void callFunction(const std::string& moduleName, const std::string& functionName, const dynamic& arguments) override;
    void invokeCallback(double callbackId, const dynamic& arguments) override;
    void setGlobalFromJson(const std::string& propertyName, std::unique_ptr<const JSBigString> json) override;
    jsi::Runtime* scriptContext() override { return m_runtime.get(); }
    bool isInspectable() override { return m_runtime->isInspectable(); }
    std::string describe() override;
    void handleMemoryPressure(int level) override;
    void flush() override;

    // The host object behind "nativeModuleProxy".
    class NativeModuleProxy;

private:
    // Binds the script bridge's three functions, all or none. Throws JSINativeException when the
    // script has no batched bridge.
    void bindBridge();
    // Drains microtasks; script errors go to the script's ErrorUtils.
    void drainMicrotasks();
    void handleCallQueue(const jsi::Value& queue, EndOfBatch endOfBatch);
    jsi::Value nativeCallSyncHook(const jsi::Value* arguments, size_t count);
    jsi::Value globalEvalWithSourceUrl(const jsi::Value* arguments, size_t count);
    jsi::Value nativeRequire(const jsi::Value* arguments, size_t count);
    void installHostFunction(const char* name, unsigned parameterCount, jsi::HostFunctionType function);

    // The runtime is declared first, so every handle below goes before it.
    const std::shared_ptr<jsi::Runtime> m_runtime;
    const std::shared_ptr<ExecutorDelegate> m_delegate;
    const std::shared_ptr<JSINativeModules> m_nativeModules;
    const std::shared_ptr<ModuleRegistry> m_moduleRegistry;
    std::unique_ptr<RAMBundleRegistry> m_bundleRegistry;
    const TimeoutInvoker m_timeoutInvoker;
    const RuntimeInstaller m_runtimeInstaller;
    std::optional<jsi::Function> m_callFunctionReturnFlushedQueue;
    std::optional<jsi::Function> m_invokeCallbackAndReturnFlushedQueue;
    std::optional<jsi::Function> m_flushedQueue;
};

// The script name of a bundle for markers: the part of the URL after the last "/".
std::string bundleScriptName(const std::string& sourceURL);

} // namespace zephra
