#pragma once

// A native module: an object of a class derived from ZPRBridgeModule, registered by class at
// start (ZPRModuleClass.h). The module record that owns it (ZPRModuleData) injects the bridge, the
// four module-facing service objects and the method queue. What a module may do beyond the base is
// told by the small interfaces below, which the record detects by type.
//
// A module class provides, as static members:
//   moduleName()                 required (inherited is fine): the script-visible name, empty for
//                                "take the class name";
//   requiresMainQueueSetup()     optional: whether creation and constants must run on the main queue;
//   exportedMethods()            optional: its own exported methods (ZPRMethodInfo.h);
//   newInstance()                optional: how to make an instance (default std::make_shared); may
//                                return null;
//   kHasCustomInitializer        optional: true when its constructor does work that, without
//                                requiresMainQueueSetup(), makes it a main-queue module.
// A class that other module classes derive from declares ZPRThisModuleClass (itself) and
// ZPRModuleSuperclass (its own base) so that its subclasses inherit its exported methods.
//
// Threading: the injected references are guarded; read them from any thread.

#include "dynamic/dynamic.h"
#include "platform/dispatch/DispatchQueue.h"

#include <memory>
#include <mutex>
#include <vector>

namespace zephra {

class ZPRBridgeMethod;
class ZPRBundleManager;
class ZPRCallableJSModules;
class ZPRModuleHost;
class ZPRModuleRegistry;
class ZPRViewRegistry;
struct ZPRExportedMethod;

class ZPRBridgeModule {
public:
    using ZPRThisModuleClass = ZPRBridgeModule;
    using ZPRModuleSuperclass = void;
    static std::vector<ZPRExportedMethod> exportedMethods();

    virtual ~ZPRBridgeModule();

    // The owning bridge, held weakly.
    std::shared_ptr<ZPRModuleHost> bridge() const;
    void setBridge(std::weak_ptr<ZPRModuleHost> bridge);

    // The queue the module's methods run on. A module that wants a particular queue (the main
    // queue, the shadow queue, ZPRScriptThreadQueue()) overrides this; otherwise it answers the
    // queue its record made and handed over with setMethodQueue().
    virtual std::shared_ptr<DispatchQueue> methodQueue() const;
    void setMethodQueue(std::shared_ptr<DispatchQueue> queue);

    std::shared_ptr<ZPRModuleRegistry> moduleRegistry() const;
    void setModuleRegistry(std::weak_ptr<ZPRModuleRegistry>);
    std::shared_ptr<ZPRViewRegistry> viewRegistry_DEPRECATED() const;
    void setViewRegistry_DEPRECATED(std::weak_ptr<ZPRViewRegistry>);
    std::shared_ptr<ZPRBundleManager> bundleManager() const;
    void setBundleManager(std::weak_ptr<ZPRBundleManager>);
    std::shared_ptr<ZPRCallableJSModules> callableJSModules() const;
    void setCallableJSModules(std::weak_ptr<ZPRCallableJSModules>);

private:
    mutable std::mutex m_lock;
    std::weak_ptr<ZPRModuleHost> m_bridge; // Guarded by m_lock.
    std::shared_ptr<DispatchQueue> m_methodQueue; // Guarded by m_lock.
    std::weak_ptr<ZPRModuleRegistry> m_moduleRegistry; // Guarded by m_lock.
    std::weak_ptr<ZPRViewRegistry> m_viewRegistry; // Guarded by m_lock.
    std::weak_ptr<ZPRBundleManager> m_bundleManager; // Guarded by m_lock.
    std::weak_ptr<ZPRCallableJSModules> m_callableJSModules; // Guarded by m_lock.
};

// Instances that export values the script sees as the module's constant properties. A null
// answer counts as an empty object.
class ZPRConstantsExporting {
public:
    virtual ~ZPRConstantsExporting() = default;
    virtual dynamic constantsToExport() = 0;
};

// Instances that add exported methods built at run time, before those of their class.
class ZPRRuntimeMethodsExporting {
public:
    virtual ~ZPRRuntimeMethodsExporting() = default;
    virtual std::vector<std::shared_ptr<ZPRBridgeMethod>> methodsToExport() = 0;
};

// Called on the module's method queue after each complete batch of script calls.
class ZPRBatchCompletionObserving {
public:
    virtual ~ZPRBatchCompletionObserving() = default;
    virtual void batchDidComplete() = 0;
};

// Called on the module's method queue after each partial flush of a batch.
class ZPRPartialBatchFlushObserving {
public:
    virtual ~ZPRPartialBatchFlushObserving() = default;
    virtual void partialBatchDidFlush() = 0;
};

// Called once after the instance is set up.
class ZPRInitializing {
public:
    virtual ~ZPRInitializing() = default;
    virtual void initialize() = 0;
};

// Called on the module's method queue when the bridge is torn down.
class ZPRInvalidating {
public:
    virtual ~ZPRInvalidating() = default;
    virtual void invalidate() = 0;
};

} // namespace zephra
