/*
 * Implements the base module's storage for what its record injects: the bridge, the module and
 * view registries, the bundle manager and the callable script modules, each held weakly, plus the
 * method queue, held strongly. Every getter and setter takes the one mutex, so reads from any
 * thread see a whole reference. A weak getter answers null once its object is gone.
 */
#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"

#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"

namespace zephra {

std::vector<ZPRExportedMethod> ZPRBridgeModule::exportedMethods()
{
    // The base exports no methods of its own.
    return {};
}

ZPRBridgeModule::~ZPRBridgeModule() = default;

std::shared_ptr<ZPRModuleHost> ZPRBridgeModule::bridge() const
{
    std::lock_guard lock(m_lock);
    // Null before setBridge and after the bridge has been destroyed.
    return m_bridge.lock();
}

void ZPRBridgeModule::setBridge(std::weak_ptr<ZPRModuleHost> bridge)
{
    std::lock_guard lock(m_lock);
    m_bridge = std::move(bridge);
}

std::shared_ptr<DispatchQueue> ZPRBridgeModule::methodQueue() const
{
    std::lock_guard lock(m_lock);
    // The queue handed over with setMethodQueue, null until then; overrides may answer a different
    // queue.
    return m_methodQueue;
}

void ZPRBridgeModule::setMethodQueue(std::shared_ptr<DispatchQueue> queue)
{
    std::lock_guard lock(m_lock);
    m_methodQueue = std::move(queue);
}

std::shared_ptr<ZPRModuleRegistry> ZPRBridgeModule::moduleRegistry() const
{
    std::lock_guard lock(m_lock);
    return m_moduleRegistry.lock();
}

void ZPRBridgeModule::setModuleRegistry(std::weak_ptr<ZPRModuleRegistry> registry)
{
    std::lock_guard lock(m_lock);
    m_moduleRegistry = std::move(registry);
}

std::shared_ptr<ZPRViewRegistry> ZPRBridgeModule::viewRegistry_DEPRECATED() const
{
    std::lock_guard lock(m_lock);
    return m_viewRegistry.lock();
}

void ZPRBridgeModule::setViewRegistry_DEPRECATED(std::weak_ptr<ZPRViewRegistry> registry)
{
    std::lock_guard lock(m_lock);
    m_viewRegistry = std::move(registry);
}

std::shared_ptr<ZPRBundleManager> ZPRBridgeModule::bundleManager() const
{
    std::lock_guard lock(m_lock);
    return m_bundleManager.lock();
}

void ZPRBridgeModule::setBundleManager(std::weak_ptr<ZPRBundleManager> manager)
{
    std::lock_guard lock(m_lock);
    m_bundleManager = std::move(manager);
}

std::shared_ptr<ZPRCallableJSModules> ZPRBridgeModule::callableJSModules() const
{
    std::lock_guard lock(m_lock);
    return m_callableJSModules.lock();
}

void ZPRBridgeModule::setCallableJSModules(std::weak_ptr<ZPRCallableJSModules> modules)
{
    std::lock_guard lock(m_lock);
    m_callableJSModules = std::move(modules);
}

} // namespace zephra
