/*
 * Holds the per-bridge state of one module class. It creates the instance lazily (or takes one
 * given up front), attaches the bridge and services, picks or creates its method queue, calls
 * initialize once, and posts a did-initialize notification exactly once. setUp decides at
 * construction whether this work must run on the main queue. m_instanceLock guards the instance
 * and queue, while m_setupComplete is compared and swapped so that finishing runs once. The method
 * list and the constants are built lazily on first request.
 */
#include "Zephra/Base/NativeModules/ZPRModuleData.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRModuleMethod.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace zephra {

// Delegates with the class's own newInstance function as the provider.
ZPRModuleData::ZPRModuleData(const ZPRModuleClass& moduleClass, std::weak_ptr<ZPRModuleHost> bridge, ZPRBridgeModuleDecorator services)
    : ZPRModuleData(moduleClass, moduleClass.newInstance, std::move(bridge), std::move(services))
{
}

ZPRModuleData::ZPRModuleData(const ZPRModuleClass& moduleClass, ZPRModuleProvider provider, std::weak_ptr<ZPRModuleHost> bridge,
    ZPRBridgeModuleDecorator services)
    : m_bridge(std::move(bridge))
    , m_moduleProvider(std::move(provider))
    , m_services(std::move(services))
    , m_moduleClass(moduleClass)
{
    setUp();
}

// No provider is kept here, so if the given instance is null, setUpInstanceAndBridge creates none.
ZPRModuleData::ZPRModuleData(const ZPRModuleClass& moduleClass, std::shared_ptr<ZPRBridgeModule> instance,
    std::weak_ptr<ZPRModuleHost> bridge, ZPRBridgeModuleDecorator services)
    : m_bridge(std::move(bridge))
    , m_services(std::move(services))
    , m_instance(std::move(instance))
    , m_moduleClass(moduleClass)
{
    setUp();
}

std::string ZPRModuleData::name() const
{
    return ZPRModuleNameOfClass(m_moduleClass);
}

bool ZPRModuleData::bridgeIsValid() const
{
    auto bridge = m_bridge.lock();
    return bridge && bridge->isValid();
}

void ZPRModuleData::setUp()
{
    m_implementsBatchDidComplete = m_moduleClass.implementsBatchDidComplete;
    m_implementsPartialBatchDidFlush = m_moduleClass.implementsPartialBatchDidFlush;
    m_hasConstantsToExport = m_moduleClass.hasConstantsToExport;
    // A declared answer replaces the inference below and skips its warning.
    if (m_moduleClass.requiresMainQueueSetup) {
        m_requiresMainQueueSetup = *m_moduleClass.requiresMainQueueSetup;
        return;
    }
    // A supplied instance makes the custom initializer irrelevant. For example, a class that
    // exports constants and declares no answer is set up on the main queue, and the warning names
    // constantsToExport.
    bool hasCustomInitializer = !m_instance && m_moduleClass.hasCustomInitializer;
    m_requiresMainQueueSetup = m_hasConstantsToExport || hasCustomInitializer;
    if (m_requiresMainQueueSetup) {
        ZPRLogWarn("Module %s requires main queue setup since it overrides `%s` but doesn't implement `requiresMainQueueSetup`. In a "
                   "future release Zephra Native will default to initializing all native modules on a background thread unless "
                   "explicitly opted-out of.",
            m_moduleClass.className.c_str(), m_hasConstantsToExport ? "constantsToExport" : "init");
    }
}

std::shared_ptr<ZPRBridgeModule> ZPRModuleData::instance()
{
    // Once setup is complete, including after a failed creation, calls only read the instance
    // under the lock.
    if (!m_setupComplete) {
        if (m_requiresMainQueueSetup) {
            if (!ZPRIsOnMainQueue())
                ZPRLogWarn("ZPRBridge required dispatch_sync to load %s. This may lead to deadlocks", m_moduleClass.className.c_str());
            ZPRRunOnMainQueueSync([this] { setUpInstanceAndBridge(); });
        } else {
            setUpInstanceAndBridge();
        }
    }
    std::lock_guard lock(m_instanceLock);
    return m_instance;
}

void ZPRModuleData::setUpInstanceAndBridge()
{
    // A main-queue module is made and set up there, whoever asked for it.
    if (m_requiresMainQueueSetup)
        assertOn(*mainQueue());
    {
        std::lock_guard lock(m_instanceLock);
        // Nothing is created or attached unless the bridge is still alive and valid.
        bool setupDue = !m_setupComplete && bridgeIsValid();
        if (setupDue) {
            if (!m_instance) {
                m_instance = m_moduleProvider ? m_moduleProvider() : nullptr;
                if (!m_instance) {
                    // Creation is never retried.
                    m_setupComplete = true;
                    ZPRLogWarn("The module %s is returning nil from its constructor. You may need to instantiate it yourself and pass "
                               "it into the bridge.",
                        m_moduleClass.className.c_str());
                }
            }
            if (m_instance) {
                // The bridge goes in before the method queue: a module may derive its queue from it.
                auto bridge = m_bridge.lock();
                if (m_instance->bridge() != bridge)
                    m_instance->setBridge(m_bridge);
                m_services.attachInteropAPIsToModule(*m_instance);
            }
        }
        setUpMethodQueueLocked();
        // m_isInitialized, set under the lock, makes initialize run at most once.
        if (setupDue && !m_isInitialized && m_instance) {
            if (auto* initializing = dynamic_cast<ZPRInitializing*>(m_instance.get())) {
                m_isInitialized = true;
                initializing->initialize();
            }
        }
    }
    // Finishing may read instance() again, so it runs without the lock.
    auto bridge = m_bridge.lock();
    // If the bridge has not finished module setup, finishing waits for a later call. The flag is
    // cleared, so later instance() and gatherConstants calls run on the calling thread instead of
    // dispatching to the main queue.
    if (bridge && bridge->moduleSetupComplete())
        finishSetupForInstance();
    else
        m_requiresMainQueueSetup = false;
}

void ZPRModuleData::setUpMethodQueueLocked()
{
    if (!m_instance || m_methodQueue || !bridgeIsValid())
        return;
    std::shared_ptr<DispatchQueue> queue = m_instance->methodQueue();
    if (!queue) {
        // A class "ZPRTiming" with no declared name gives name() "Timing", so the queue is
        // "com.zephra.TimingQueue". The created queue is handed back to the instance.
        m_queueName = "com.zephra." + name() + "Queue";
        queue = SerialQueue::create(m_queueName);
        m_instance->setMethodQueue(queue);
    }
    m_methodQueue = std::move(queue);
}

void ZPRModuleData::finishSetupForInstance()
{
    std::shared_ptr<ZPRBridgeModule> instance;
    {
        std::lock_guard lock(m_instanceLock);
        instance = m_instance;
    }
    if (!instance)
        return;
    // Exactly one caller finishes, however many threads got here.
    bool expected = false;
    // An instance must exist before the swap, so a null instance never marks setup complete here.
    if (!m_setupComplete.compare_exchange_strong(expected, true))
        return;
    auto bridge = m_bridge.lock();
    // If the bridge is gone after the swap, setup stays marked complete and no notification is
    // posted.
    if (!bridge)
        return;
    bridge->registerModuleForFrameUpdates(instance, *this);
    std::shared_ptr<void> parent = bridge->parentBridge();
    NotificationUserInfo userInfo;
    userInfo["module"] = instance;
    userInfo["bridge"] = parent ? std::any(parent) : std::any(nullptr);
    NotificationCenter::defaultCenter().post(Notification { "ZPRDidInitializeModuleNotification", bridge.get(), std::move(userInfo) });
}

bool ZPRModuleData::hasInstance() const
{
    std::lock_guard lock(m_instanceLock);
    return m_instance != nullptr;
}

void ZPRModuleData::setInstance(std::shared_ptr<ZPRBridgeModule> instance)
{
    std::lock_guard lock(m_instanceLock);
    m_instance = std::move(instance);
}

std::shared_ptr<DispatchQueue> ZPRModuleData::methodQueue()
{
    // Asking for the queue creates the instance only while the bridge is valid. Otherwise it
    // returns whatever queue is held, which is null after invalidate().
    if (bridgeIsValid())
        instance();
    std::lock_guard lock(m_instanceLock);
    return m_methodQueue;
}

std::string ZPRModuleData::queueName() const
{
    std::lock_guard lock(m_instanceLock);
    return m_queueName;
}

void ZPRModuleData::calculateMethods()
{
    // Runs once. Runtime-exported methods come first and go only into the vector. Then come the
    // class's own methods and those of each superclass up the chain.
    std::call_once(m_methodsOnce, [this] {
        if (m_moduleClass.exportsMethodsAtRunTime) {
            if (auto* exporting = dynamic_cast<ZPRRuntimeMethodsExporting*>(instance().get())) {
                for (auto& method : exporting->methodsToExport())
                    m_methods.push_back(std::move(method));
            }
        }
        for (const ZPRModuleClass* c = &m_moduleClass; c; c = c->superclass) {
            for (const ZPRExportedMethod& exported : c->exportedMethods) {
                // Every method, inherited ones included, is built with this module's class, not
                // with the superclass c.
                auto method = std::make_shared<ZPRModuleMethod>(exported, m_moduleClass);
                m_methodsByName[method->JSMethodName()] = method;
                m_methods.push_back(std::move(method));
            }
        }
    });
}

const std::vector<std::shared_ptr<ZPRBridgeMethod>>& ZPRModuleData::methods()
{
    calculateMethods();
    return m_methods;
}

const std::map<std::string, std::shared_ptr<ZPRBridgeMethod>>& ZPRModuleData::methodsByName()
{
    calculateMethods();
    return m_methodsByName;
}

void ZPRModuleData::gatherConstants()
{
    if (!m_hasConstantsToExport)
        return;
    {
        std::lock_guard lock(m_constantsLock);
        // Constants already gathered and not yet handed out are not gathered again.
        if (m_constantsToExport)
            return;
    }
    std::shared_ptr<ZPRBridgeModule> module = instance();
    // Starts as an empty object, and a null answer from constantsToExport leaves it so.
    dynamic constants = dynamic::object();
    auto gather = [&] {
        if (m_requiresMainQueueSetup)
            assertOn(*mainQueue());
        if (auto* exporting = dynamic_cast<ZPRConstantsExporting*>(module.get())) {
            dynamic answer = exporting->constantsToExport();
            if (!answer.isNull())
                constants = std::move(answer);
        }
    };
    if (m_requiresMainQueueSetup) {
        if (!ZPRIsOnMainQueue())
            ZPRLogWarn("Required dispatch_sync to load constants for %s. This may lead to deadlocks", m_moduleClass.className.c_str());
        ZPRRunOnMainQueueSync(gather);
    } else {
        gather();
    }
    std::lock_guard lock(m_constantsLock);
    // If two threads gathered at once, the first stored result is kept.
    if (!m_constantsToExport)
        m_constantsToExport = std::move(constants);
}

dynamic ZPRModuleData::exportedConstants()
{
    gatherConstants();
    std::lock_guard lock(m_constantsLock);
    // Constants are handed out once: the stored value is moved out and reset, so the next call
    // runs constantsToExport again.
    dynamic constants = m_constantsToExport ? std::move(*m_constantsToExport) : dynamic(nullptr);
    m_constantsToExport.reset();
    return constants;
}

void ZPRModuleData::invalidate()
{
    std::lock_guard lock(m_instanceLock);
    // Only the method queue is dropped; the instance is kept.
    m_methodQueue = nullptr;
}

} // namespace zephra
