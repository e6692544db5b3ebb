#pragma once

// The record of one module in one bridge. It owns the module instance: it decides whether the
// instance must be made on the main queue, makes it (at start for main-queue modules, otherwise on
// first use), injects the bridge and the four service objects, gives it a method queue
// ("com.zephra.<name>Queue" unless the module names its own), calls its initialize(), lists its
// exported methods and gathers its constants.
//
// Threading: every method from any thread. Instance creation and set-up run under the instance
// lock; a main-queue module is always created and asked for constants on the main queue, the
// reader waiting for it. The method list is computed once.

#include "Zephra/Base/NativeModules/ZPRBridgeMethod.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Base/NativeModules/ZPRModuleServices.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

class DispatchQueue;
class ZPRModuleHost;

using ZPRModuleProvider = std::function<std::shared_ptr<ZPRBridgeModule>()>;

class ZPRModuleData {
public:
    // A record that makes its instance with the class's newInstance().
    ZPRModuleData(const ZPRModuleClass& moduleClass, std::weak_ptr<ZPRModuleHost> bridge, ZPRBridgeModuleDecorator services);
    // A record that makes its instance with the provider (which may give null).
    ZPRModuleData(const ZPRModuleClass& moduleClass, ZPRModuleProvider provider, std::weak_ptr<ZPRModuleHost> bridge,
        ZPRBridgeModuleDecorator services);
    // A record for a ready-made instance of the class.
    ZPRModuleData(const ZPRModuleClass& moduleClass, std::shared_ptr<ZPRBridgeModule> instance, std::weak_ptr<ZPRModuleHost> bridge,
        ZPRBridgeModuleDecorator services);

    const ZPRModuleClass& moduleClass() const { return m_moduleClass; }
    // The script-visible name.
    std::string name() const;

    // The instance, created and set up if needed (on the main queue for a main-queue module);
    // null when creation failed or the bridge is not valid.
    std::shared_ptr<ZPRBridgeModule> instance();
    bool hasInstance() const;
    // Stores a strong reference and nothing else.
    void setInstance(std::shared_ptr<ZPRBridgeModule> instance);
    // The method queue, creating the instance first when the bridge is valid.
    std::shared_ptr<DispatchQueue> methodQueue();
    // The label of the queue this record made, if it made one.
    std::string queueName() const;

    // Exported methods: run-time ones first, then the class's, then its superclasses'. A method's
    // id is its index.
    const std::vector<std::shared_ptr<ZPRBridgeMethod>>& methods();
    const std::map<std::string, std::shared_ptr<ZPRBridgeMethod>>& methodsByName();

    // Gathers the constants if they are not stored yet.
    void gatherConstants();
    // The constants (gathered now unless stored), cleared afterwards so the next call gathers
    // afresh; null for a module without constants.
    dynamic exportedConstants();

    // Forgets the method queue (the bridge is being torn down).
    void invalidate();

    bool requiresMainQueueSetup() const { return m_requiresMainQueueSetup.load(); }
    void setRequiresMainQueueSetup(bool value) { m_requiresMainQueueSetup.store(value); }
    bool hasConstantsToExport() const { return m_hasConstantsToExport; }
    bool implementsBatchDidComplete() const { return m_implementsBatchDidComplete; }
    bool implementsPartialBatchDidFlush() const { return m_implementsPartialBatchDidFlush; }

private:
    void setUp();
    void setUpInstanceAndBridge();
    void setUpMethodQueueLocked();
    void finishSetupForInstance();
    void calculateMethods();
    bool bridgeIsValid() const;

    std::optional<dynamic> m_constantsToExport; // Guarded by m_constantsLock.
    mutable std::mutex m_constantsLock;
    std::string m_queueName; // Guarded by m_instanceLock.
    const std::weak_ptr<ZPRModuleHost> m_bridge;
    const ZPRModuleProvider m_moduleProvider;
    // Recursive: a module's initialize() may read its own record's instance.
    mutable std::recursive_mutex m_instanceLock;
    std::atomic<bool> m_setupComplete { false };
    const ZPRBridgeModuleDecorator m_services;
    bool m_isInitialized = false; // Guarded by m_instanceLock.
    std::atomic<bool> m_requiresMainQueueSetup { false };
    bool m_hasConstantsToExport = false;
    bool m_implementsBatchDidComplete = false;
    bool m_implementsPartialBatchDidFlush = false;
    std::once_flag m_methodsOnce;
    std::vector<std::shared_ptr<ZPRBridgeMethod>> m_methods; // Written once under m_methodsOnce.
    std::map<std::string, std::shared_ptr<ZPRBridgeMethod>> m_methodsByName; // Written once under m_methodsOnce.
    std::shared_ptr<ZPRBridgeModule> m_instance; // Guarded by m_instanceLock.
    std::shared_ptr<DispatchQueue> m_methodQueue; // Guarded by m_instanceLock.
    const ZPRModuleClass& m_moduleClass;
};

} // namespace zephra
