#pragma once

// The four module-facing service objects, made once per batched bridge and handed to every module
// of that bridge: look-up of other modules, of views, the bundle address, and calls into script
// modules (ZPRCallableJSModules.h). Each holds the bridge weakly and does nothing once it is gone.
// ZPRBridgeModuleDecorator carries the four and attaches them to a module.
//
// Threading: any thread.

#include "Zephra/Base/NativeModules/ZPRCallableJSModules.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zephra {

class ZPRBridgeModule;
class ZPRModuleHost;

class ZPRModuleRegistry {
public:
    explicit ZPRModuleRegistry(std::weak_ptr<ZPRModuleHost> bridge);
    // The module of that name, created if needed; the bridge may load a missing one late.
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string& name, ZPRModuleLookup lookup = ZPRModuleLookup::LoadIfMissing) const;

private:
    std::weak_ptr<ZPRModuleHost> m_bridge;
};

class ZPRViewRegistry : public std::enable_shared_from_this<ZPRViewRegistry> {
public:
    explicit ZPRViewRegistry(std::weak_ptr<ZPRModuleHost> bridge);
    std::shared_ptr<void> viewForZephraTag(int64_t zephraTag) const;
    // Runs the block with this registry in the UI manager's next mounting step, if the registry
    // still exists then. A null block does nothing.
    void addUIBlock(std::function<void(ZPRViewRegistry&)> block);

private:
    std::weak_ptr<ZPRModuleHost> m_bridge;
};

class ZPRBundleManager {
public:
    explicit ZPRBundleManager(std::weak_ptr<ZPRModuleHost> bridge);
    std::string bundleURL() const;
    void setBundleURL(std::string url);
    // Back to what the bridge delegate gives.
    void resetBundleURL();

private:
    std::weak_ptr<ZPRModuleHost> m_bridge;
};

struct ZPRBridgeModuleDecorator {
    std::shared_ptr<ZPRViewRegistry> viewRegistry_DEPRECATED;
    std::shared_ptr<ZPRModuleRegistry> moduleRegistry;
    std::shared_ptr<ZPRBundleManager> bundleManager;
    std::shared_ptr<ZPRCallableJSModules> callableJSModules;

    // One of each for a bridge.
    static ZPRBridgeModuleDecorator forBridge(const std::weak_ptr<ZPRModuleHost>& bridge);
    // Hands the module the view registry, bundle manager, callable modules and module registry.
    void attachInteropAPIsToModule(ZPRBridgeModule& module) const;
};

} // namespace zephra
