#pragma once

// What the host tells the bridge. ZPRBridgeDelegate is the part every host implements; the
// optional parts are small interfaces of their own, which the bridge detects by type.
//
// Threading: sourceURLForBridge on the thread that sets the bridge up (the main thread); the
// optional parts on the thread of the request that needs them. The bridge holds its delegate weakly.

#include "Zephra/Base/Loader/ZPRJavaScriptLoader.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "platform/foundation/URL.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephra {

class JSExecutorFactory;
class ZPRBridge;
class ZPRBridgeModule;

// A module instance made by the host, with the class it was registered as.
struct ZPRReadyModule {
    const ZPRModuleClass* moduleClass = nullptr;
    std::shared_ptr<ZPRBridgeModule> instance;

    template <typename T>
    static ZPRReadyModule of(std::shared_ptr<T> instance)
    {
        return { &ZPRModuleClassOf<T>(), std::move(instance) };
    }
};

class ZPRBridgeDelegate {
public:
    virtual ~ZPRBridgeDelegate() = default;
    // Where the script bundle is; empty when there is none.
    virtual std::optional<URL> sourceURLForBridge(ZPRBridge& bridge) = 0;
};

// Ready-made module instances registered before the classes; each keeps its class's name.
class ZPRBridgeDelegateExtraModules {
public:
    virtual ~ZPRBridgeDelegateExtraModules() = default;
    virtual std::vector<ZPRReadyModule> extraModulesForBridge(ZPRBridge& bridge) = 0;
};

// Asked when a module name has no record; true when the delegate registered one meanwhile.
class ZPRBridgeDelegateModuleLoading {
public:
    virtual ~ZPRBridgeDelegateModuleLoading() = default;
    virtual bool didNotFindModule(ZPRBridge& bridge, const std::string& moduleName) = 0;
};

// Loads the script itself instead of the bridge's file loader.
class ZPRBridgeDelegateSourceLoading {
public:
    virtual ~ZPRBridgeDelegateSourceLoading() = default;
    virtual void loadSourceForBridge(ZPRBridge& bridge, ZPRJavaScriptLoader::ProgressBlock onProgress,
        ZPRJavaScriptLoader::CompletionBlock onComplete)
        = 0;
};

// Chooses the script executor; a null answer keeps the engine's own.
class ZPRCxxBridgeDelegate {
public:
    virtual ~ZPRCxxBridgeDelegate() = default;
    virtual std::shared_ptr<JSExecutorFactory> jsExecutorFactoryForBridge(ZPRBridge& bridge) = 0;
};

} // namespace zephra
