/*
 * Connects modules to the batched bridge: the module registry, view registry and bundle manager
 * each lock their weak bridge on every call, and once it is gone they return null or an empty
 * string, or do nothing. ZPRCallableJSModules sends script calls to the bridge while it lives, and
 * to a bridgeless invoker only when no bridge was ever set. ZPRBridgeModuleDecorator::forBridge
 * makes one of each object for a bridge, and attachInteropAPIsToModule hands all four to a module.
 */
#include "Zephra/Base/NativeModules/ZPRModuleServices.h"

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"

namespace zephra {

void ZPRCallableJSModules::setBridge(std::weak_ptr<ZPRModuleHost> bridge)
{
    std::lock_guard lock(m_lock);
    m_bridge = std::move(bridge);
    // Set even when the bridge is empty or expires later: from then on invokeModule never falls
    // back to the bridgeless invoker, so a call made after the bridge is gone is dropped.
    m_hasBridge = true;
}

void ZPRCallableJSModules::setBridgelessJSModuleMethodInvoker(MethodInvoker invoker)
{
    std::lock_guard lock(m_lock);
    m_bridgelessJSModuleMethodInvoker = std::move(invoker);
}

void ZPRCallableJSModules::invokeModule(const std::string& module, const std::string& method, dynamic arguments,
    std::function<void()> completion)
{
    std::shared_ptr<ZPRModuleHost> bridge;
    MethodInvoker invoker;
    bool hasBridge;
    {
        // Takes a snapshot under the lock and calls out after it is released, so m_lock is not
        // held while the bridge or the invoker runs.
        std::lock_guard lock(m_lock);
        bridge = m_bridge.lock();
        hasBridge = m_hasBridge;
        invoker = m_bridgelessJSModuleMethodInvoker;
    }
    // A live bridge wins; if no bridge was ever set, the invoker runs when one was given;
    // otherwise the call and its completion are dropped.
    if (bridge)
        bridge->enqueueJSCall(module, method, std::move(arguments), std::move(completion));
    else if (!hasBridge && invoker)
        invoker(module, method, arguments, std::move(completion));
}

ZPRModuleRegistry::ZPRModuleRegistry(std::weak_ptr<ZPRModuleHost> bridge)
    : m_bridge(std::move(bridge))
{
}

std::shared_ptr<ZPRBridgeModule> ZPRModuleRegistry::moduleForName(const std::string& name, ZPRModuleLookup lookup) const
{
    auto bridge = m_bridge.lock();
    return bridge ? bridge->moduleForName(name, lookup) : nullptr;
}

ZPRViewRegistry::ZPRViewRegistry(std::weak_ptr<ZPRModuleHost> bridge)
    : m_bridge(std::move(bridge))
{
}

std::shared_ptr<void> ZPRViewRegistry::viewForZephraTag(int64_t zephraTag) const
{
    auto bridge = m_bridge.lock();
    return bridge ? bridge->viewForZephraTag(zephraTag) : nullptr;
}

void ZPRViewRegistry::addUIBlock(std::function<void(ZPRViewRegistry&)> block)
{
    if (!block)
        return;
    auto bridge = m_bridge.lock();
    if (!bridge)
        return;
    // The block holds the registry weakly, so a pending UI block does not keep it alive, and it is
    // skipped if the registry is gone by then. weak_from_this needs the registry to be owned by a
    // shared_ptr, as forBridge makes it; otherwise the weak pointer is empty and the block never
    // runs.
    bridge->addUIBlock([weakRegistry = weak_from_this(), block = std::move(block)] {
        if (auto registry = weakRegistry.lock())
            block(*registry);
    });
}

ZPRBundleManager::ZPRBundleManager(std::weak_ptr<ZPRModuleHost> bridge)
    : m_bridge(std::move(bridge))
{
}

std::string ZPRBundleManager::bundleURL() const
{
    auto bridge = m_bridge.lock();
    return bridge ? bridge->bundleURL() : std::string();
}

void ZPRBundleManager::setBundleURL(std::string url)
{
    if (auto bridge = m_bridge.lock())
        bridge->setBundleURL(std::move(url));
}

void ZPRBundleManager::resetBundleURL()
{
    // Reads the delegate's address from the same live bridge, so nothing changes if the bridge is
    // gone.
    if (auto bridge = m_bridge.lock())
        bridge->setBundleURL(bridge->sourceURLFromDelegate());
}

ZPRBridgeModuleDecorator ZPRBridgeModuleDecorator::forBridge(const std::weak_ptr<ZPRModuleHost>& bridge)
{
    ZPRBridgeModuleDecorator decorator;
    decorator.viewRegistry_DEPRECATED = std::make_shared<ZPRViewRegistry>(bridge);
    decorator.moduleRegistry = std::make_shared<ZPRModuleRegistry>(bridge);
    decorator.bundleManager = std::make_shared<ZPRBundleManager>(bridge);
    decorator.callableJSModules = std::make_shared<ZPRCallableJSModules>();
    // setBridge also marks a bridge as set, which turns off the bridgeless path for this object.
    decorator.callableJSModules->setBridge(bridge);
    return decorator;
}

void ZPRBridgeModuleDecorator::attachInteropAPIsToModule(ZPRBridgeModule& module) const
{
    module.setViewRegistry_DEPRECATED(viewRegistry_DEPRECATED);
    module.setBundleManager(bundleManager);
    module.setCallableJSModules(callableJSModules);
    module.setModuleRegistry(moduleRegistry);
}

} // namespace zephra
