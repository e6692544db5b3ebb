#pragma once

// The batched bridge: one per load of the script. It starts the JavaScript thread, registers the
// native modules and prepares those that need the main queue, loads the bundle, makes the core
// instance that runs it, evaluates it, holds back calls into the script until it has run, reports
// start-up and script errors, and tears everything down again.
//
// Start: three pieces of work run in parallel and join one dispatch group (the JavaScript thread
// making its message thread and the core instance with the module registry; the bundle load; the
// main-queue module set-ups); the script is evaluated only once all three are done.
//
// Threading: made and started on the main thread; invalidate() on any thread (its body runs on the
// main queue and then the JavaScript thread); everything else from any thread. The flags are atomic,
// the module tables and the instance are guarded, and the pending-call list is touched only on the
// JavaScript thread. Owner: the facade (ZPRBridge); work queued on the JavaScript thread keeps the
// bridge alive until it has run.

#include "Zephra/Base/Bridge/ZPRBatchedBridge.h"
#include "Zephra/Base/Bridge/ZPRBridgeDelegate.h"
#include "Zephra/Base/DisplayLink/ZPRDisplayLink.h"
#include "Zephra/Base/Loader/ZPRJavaScriptLoader.h"
#include "Zephra/Base/Logging/ZPRPerformanceLogger.h"
#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRModuleServices.h"
#include "Zephra/CxxBridge/ZPRJavaScriptThread.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class CallInvoker;
class DispatchGroup;
class Instance;
class JSExecutorFactory;
class ModuleRegistry;
class ZPRBridge;
enum class ScriptLoad;
namespace jsi {
class Runtime;
}

class ZPRCxxBridge final : public ZPRBatchedBridge, public std::enable_shared_from_this<ZPRCxxBridge> {
    struct Passkey { };

public:
    // The memory-pressure level handed to the script runtime on a memory warning.
    static constexpr int kMemoryPressureUnloadLevel = 15;
    // How long invalidation waits for modules to finish their invalidate().
    static constexpr std::chrono::seconds kModuleInvalidationTimeout { 10 };

    // Takes the parent's delegate, bundle address, module provider, launch options and performance
    // logger; becomes the current bridge and observes memory warnings.
    static std::shared_ptr<ZPRCxxBridge> create(const std::shared_ptr<ZPRBridge>& parent);
    // The factory a host hands to ZPRBridge::create: makes a ZPRCxxBridge for each load.
    static ZPRBatchedBridgeFactory factory();
    // The facade's current batched bridge as this class, or null.
    static std::shared_ptr<ZPRCxxBridge> of(const ZPRBridge& bridge);
    ZPRCxxBridge(Passkey, const std::shared_ptr<ZPRBridge>& parent);
    ~ZPRCxxBridge() override;

    // The start sequence; main thread.
    void start() override;

    bool isLoading() const override { return m_loading.load(); }
    bool isBatchActive() const override;
    bool isInspectable() const;
    // The script runtime of the core instance, or null.
    jsi::Runtime* runtime() const;
    std::shared_ptr<CallInvoker> jsCallInvoker() const;
    std::shared_ptr<CallInvoker> decorateNativeCallInvoker(std::shared_ptr<CallInvoker> nativeInvoker) const;

    // ZPRModuleHost
    bool isValid() const override { return m_valid.load(); }
    bool moduleSetupComplete() const override { return m_moduleSetupComplete.load(); }
    // Held back until the bundle has run; dropped on an invalid bridge.
    void enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments,
        std::function<void()> completion = {}) override;
    void enqueueCallback(int64_t callbackId, dynamic arguments) override;
    // "JSTimers" "callTimers" [[timerId]] at once, without waiting for the bundle to have run.
    void immediatelyCallTimer(double timerId) override;
    // A module's work on its queue; the script-thread marker runs it on the JavaScript thread.
    void dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>& queue) override;
    bool isScriptThread() const override;
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string& name, ZPRModuleLookup lookup) override;
    void registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>& module, ZPRModuleData& moduleData) override;
    std::shared_ptr<void> parentBridge() const override;
    std::string bundleURL() const override;
    void setBundleURL(std::string url) override;
    std::string sourceURLFromDelegate() const override;
    std::shared_ptr<void> viewForZephraTag(int64_t zephraTag) override;
    void addUIBlock(std::function<void()> block) override;

    // Runs the function on the JavaScript thread once the bundle has run.
    void invokeAsync(std::function<void()> function);

    // After each batch of script calls: the modules that observe batches hear of it on their queues.
    void partialBatchDidFlush();
    void batchDidComplete();

    // A start-up failure ends the bridge and is reported as fatal; any later error is fatal at once.
    void handleError(const Error& error);
    // On a memory warning (main thread): the script runtime collects garbage once loaded.
    void handleMemoryWarning();
    // Tears the bridge down; the second call does nothing.
    void invalidate() override;

    // Loading and evaluation of the bundle.
    void loadSource(ZPRJavaScriptLoader::CompletionBlock onSourceLoad, ZPRJavaScriptLoader::ProgressBlock onProgress);
    void executeApplicationScript(const Data& script, const URL& url, ScriptLoad mode);
    void enqueueApplicationScript(const Data& script, const URL& url, std::function<void()> onComplete);
    void executeApplicationScriptSync(const Data& script, const URL& url);
    void executeSourceCode(const Data& sourceCode, const URL& url, ScriptLoad mode);
    void registerSegment(uint32_t segmentId, const std::string& path) override;

    // "Systrace" "setEnabled" on the JavaScript thread.
    void startProfiling();
    void stopProfiling();

    // Module look-ups and late registration.
    std::shared_ptr<ZPRBridgeModule> moduleForClass(const ZPRModuleClass& moduleClass) override;
    bool moduleIsInitialized(const ZPRModuleClass& moduleClass) override;
    std::vector<const ZPRModuleClass*> moduleClasses() const override;
    void registerAdditionalModuleClasses(const std::vector<const ZPRModuleClass*>& classes) override;
    // The records in module-id order.
    std::vector<std::shared_ptr<ZPRModuleData>> moduleDataByID() const;

    std::shared_ptr<ZPRBridge> parent() const { return m_parent.lock(); }
    std::shared_ptr<ZPRPerformanceLogger> performanceLogger() const { return m_performanceLogger; }
    std::string bridgeDescription() const;
    const ZPRBridgeModuleDecorator& services() const { return m_services; }
    std::shared_ptr<ZPRJavaScriptThread> jsThread() const;
    std::shared_ptr<ZPRMessageThread> jsMessageThread() const;
    std::shared_ptr<ZPRDisplayLink> displayLink() const;

private:
    void registerPerformanceLoggerHooks();
    void registerExtraModules();
    // Classes registered before the module registry is built (AtStart) are set up with the bridge;
    // those registered after it (Late) join as they are and never take a name already registered.
    enum class ModuleDiscovery { AtStart,
        Late };
    std::vector<std::shared_ptr<ZPRModuleData>> registerModulesForClasses(const std::vector<const ZPRModuleClass*>& classes,
        ModuleDiscovery discovery);
    std::vector<std::shared_ptr<ZPRModuleData>> initializeModules(const std::vector<const ZPRModuleClass*>& classes,
        const std::shared_ptr<DispatchGroup>& group, ModuleDiscovery discovery);
    void prepareModulesWithDispatchGroup(const std::shared_ptr<DispatchGroup>& group);
    // The caller holds m_moduleRegistryLock (passed in as proof), so no late module class is
    // registered while the registry is built.
    std::shared_ptr<ModuleRegistry> buildModuleRegistryLocked(const std::unique_lock<std::mutex>& registryLock);
    std::shared_ptr<ZPRModuleData> moduleDataForName(const std::string& name) const;
    void initializeBridge(const std::shared_ptr<JSExecutorFactory>& executorFactory);
    std::shared_ptr<JSExecutorFactory> executorFactory();
    void runAfterLoad(std::function<void()> block);
    void flushPendingCalls();
    [[noreturn]] void reportFatal(const Error& error);
    std::shared_ptr<Instance> instance() const;
    std::shared_ptr<ZPRBridgeDelegate> delegate() const;
    void dispatchToModules(bool (ZPRModuleData::*implements)() const, void (*call)(ZPRBridgeModule&));

    // The stages of invalidate(): the first on the main queue, the rest on the JavaScript thread.
    void markInvalid();
    void stopDisplayLink();
    void postModuleInvalidationNotification(std::string_view name, const std::shared_ptr<ZPRBridge>& parent);
    void invalidateModules(ZPRJavaScriptThread& thread);
    void releaseInstance();
    void clearModuleTables();
    void releaseScriptThreadState();

    const std::weak_ptr<ZPRBridge> m_parent;
    const std::shared_ptr<ZPRPerformanceLogger> m_performanceLogger;
    ZPRBridgeModuleDecorator m_services; // Set once by create(), before the bridge is shared.

    std::atomic<bool> m_loading { true };
    std::atomic<bool> m_valid { true };
    std::atomic<bool> m_didInvalidate { false };
    std::atomic<bool> m_moduleSetupComplete { false };
    std::atomic<bool> m_moduleRegistryCreated { false };
    std::atomic<int64_t> m_pendingCount { 0 };
    // Touched only on the JavaScript thread.
    std::vector<std::function<void()>> m_pendingCalls;

    // Serialises handleError so that two racing errors end the bridge once.
    std::mutex m_errorLock;

    mutable std::mutex m_lock;
    std::shared_ptr<Instance> m_instance; // Guarded by m_lock.
    std::shared_ptr<ZPRJavaScriptThread> m_jsThread; // Guarded by m_lock.
    std::shared_ptr<ZPRDisplayLink> m_displayLink; // Guarded by m_lock.

    mutable std::mutex m_modulesLock;
    std::map<std::string, std::shared_ptr<ZPRModuleData>> m_moduleDataByName; // Guarded by m_modulesLock.
    std::vector<std::shared_ptr<ZPRModuleData>> m_moduleDataByID; // Guarded by m_modulesLock.
    std::vector<const ZPRModuleClass*> m_moduleClassesByID; // Guarded by m_modulesLock.
    uint32_t m_modulesInitializedOnMainQueue = 0; // Guarded by m_modulesLock.

    // Held while the instance gets its module registry and while late classes are added.
    std::mutex m_moduleRegistryLock;

    ObserverToken m_memoryWarningObserver;
};

} // namespace zephra
