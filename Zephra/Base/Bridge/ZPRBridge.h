#pragma once

// The bridge: the one object through which the host, the native modules and the script meet. The
// host makes it once and keeps it; it owns the bundle address, the delegate, the launch options
// and the performance logger, and forwards almost everything to its current batched bridge
// (ZPRBatchedBridge, one per load of the script, made by the factory the host hands over: the
// engine's is ZPRCxxBridge::factory()). A reload throws the batched bridge away and makes a new one.
//
// Threading: made, set up, reloaded and invalidated on the main thread; the forwarding operations
// from any thread. The batched bridge is swapped under a lock, so readers see the old or the new one.

#include "Zephra/Base/Bridge/ZPRBatchedBridge.h"
#include "Zephra/Base/Bridge/ZPRBridgeDelegate.h"
#include "Zephra/Base/Bridge/ZPRReloadCommand.h"
#include "Zephra/Base/Logging/ZPRPerformanceLogger.h"
#include "Zephra/Base/NativeModules/ZPRModuleClass.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"
#include "dynamic/dynamic.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephra {

class ZPRBridgeModule;

// Posted by the bridge, in this order on a successful start (object: the facade).
inline constexpr std::string_view ZPRJavaScriptWillStartLoadingNotification = "ZPRJavaScriptWillStartLoadingNotification";
inline constexpr std::string_view ZPRBridgeWillDownloadScriptNotification = "ZPRBridgeWillDownloadScriptNotification";
inline constexpr std::string_view ZPRBridgeDidDownloadScriptNotification = "ZPRBridgeDidDownloadScriptNotification";
inline constexpr std::string_view ZPRJavaScriptWillStartExecutingNotification = "ZPRJavaScriptWillStartExecutingNotification";
inline constexpr std::string_view ZPRJavaScriptDidLoadNotification = "ZPRJavaScriptDidLoadNotification";
inline constexpr std::string_view ZPRJavaScriptDidFailToLoadNotification = "ZPRJavaScriptDidFailToLoadNotification";
inline constexpr std::string_view ZPRDidSetupModuleNotification = "ZPRDidSetupModuleNotification";
inline constexpr std::string_view ZPRDidInitializeModuleNotification = "ZPRDidInitializeModuleNotification";
inline constexpr std::string_view ZPRBridgeWillReloadNotification = "ZPRBridgeWillReloadNotification";
inline constexpr std::string_view ZPRBridgeFastRefreshNotification = "ZPRBridgeFastRefreshNotification";
inline constexpr std::string_view ZPRBridgeWillBeInvalidatedNotification = "ZPRBridgeWillBeInvalidatedNotification";
inline constexpr std::string_view ZPRBridgeWillInvalidateModulesNotification = "ZPRBridgeWillInvalidateModulesNotification";
inline constexpr std::string_view ZPRBridgeDidInvalidateModulesNotification = "ZPRBridgeDidInvalidateModulesNotification";

// User-info keys. "bridge" holds a std::shared_ptr<ZPRCxxBridge>, "error" an Error, "source" a
// std::shared_ptr<const ZPRSource> (empty std::any when absent), "bridgeDescription" a std::string
// (empty std::any when absent), "moduleName" a std::string, "setupTime" an int64_t.
inline constexpr std::string_view ZPRBridgeKey = "bridge";
inline constexpr std::string_view ZPRErrorKey = "error";
inline constexpr std::string_view ZPRSourceKey = "source";
inline constexpr std::string_view ZPRBridgeDescriptionKey = "bridgeDescription";
inline constexpr std::string_view ZPRModuleNameKey = "moduleName";
inline constexpr std::string_view ZPRSetupTimeKey = "setupTime";

class ZPRBridge final : public ZPRReloadListener, public std::enable_shared_from_this<ZPRBridge> {
    struct Passkey { };

public:
    using ModuleProvider = std::function<std::vector<ZPRReadyModule>()>;

    // Each makes the bridge and sets it up (the batched bridge starts loading before it returns).
    // The factory makes the batched bridge at set-up and again at each reload.
    static std::shared_ptr<ZPRBridge> create(ZPRBatchedBridgeFactory factory, std::weak_ptr<ZPRBridgeDelegate> delegate,
        dynamic launchOptions = nullptr);
    static std::shared_ptr<ZPRBridge> create(ZPRBatchedBridgeFactory factory, std::optional<URL> bundleURL,
        ModuleProvider moduleProvider, dynamic launchOptions = nullptr);
    static std::shared_ptr<ZPRBridge> create(ZPRBatchedBridgeFactory factory, std::weak_ptr<ZPRBridgeDelegate> delegate,
        std::optional<URL> bundleURL, ModuleProvider moduleProvider, dynamic launchOptions);

    ZPRBridge(Passkey, ZPRBatchedBridgeFactory factory, std::weak_ptr<ZPRBridgeDelegate> delegate, std::optional<URL> bundleURL,
        ModuleProvider moduleProvider, dynamic launchOptions);
    // Invalidates.
    ~ZPRBridge() override;

    // The process-wide current batched bridge: the last one made that has not been invalidated.
    static std::shared_ptr<ZPRBatchedBridge> currentBridge();
    static void setCurrentBridge(std::shared_ptr<ZPRBatchedBridge> bridge);

    std::shared_ptr<ZPRBridgeDelegate> delegate() const { return m_delegate.lock(); }
    std::optional<URL> bundleURL() const;
    void setBundleURL(std::optional<URL> url);
    dynamic launchOptions() const;
    const ModuleProvider& moduleProvider() const { return m_moduleProvider; }
    std::shared_ptr<ZPRPerformanceLogger> performanceLogger() const;
    std::string bridgeDescription() const;
    void setBridgeDescription(std::string description);
    std::shared_ptr<ZPRBatchedBridge> batchedBridge() const;

    bool isLoading() const;
    bool isValid() const;
    bool isBatchActive() const;

    // Calls into the script, forwarded to the batched bridge.
    void enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments,
        std::function<void()> completion = {});
    // "Module.method": split at the first point.
    void enqueueJSCall(std::string_view moduleDotMethod, dynamic arguments);
    void enqueueCallback(int64_t callbackId, dynamic arguments);
    void registerSegment(uint32_t segmentId, const std::string& path);

    // Module look-ups, forwarded to the batched bridge (null without one).
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string& name, ZPRModuleLookup lookup = ZPRModuleLookup::ExistingOnly);
    std::shared_ptr<ZPRBridgeModule> moduleForClass(const ZPRModuleClass& moduleClass);
    template <typename T>
    std::shared_ptr<T> moduleForClass()
    {
        return std::dynamic_pointer_cast<T>(moduleForClass(ZPRModuleClassOf<T>()));
    }
    bool moduleIsInitialized(const ZPRModuleClass& moduleClass);
    std::vector<const ZPRModuleClass*> moduleClasses() const;
    void registerAdditionalModuleClasses(const std::vector<const ZPRModuleClass*>& classes);

    // A reload through the reload listener set; reload() gives the reason "Unknown from bridge".
    void reload();
    void reloadWithReason(const std::string& reason);
    void requestReload();
    void onFastRefresh();
    // The reload itself: posts ZPRBridgeWillReloadNotification, then on the main queue invalidates,
    // clears the launch options and sets up afresh.
    void didReceiveReloadCommand() override;

    // Drops the batched bridge and invalidates it on the main queue.
    void invalidate();

private:
    void setUp();

    const ZPRBatchedBridgeFactory m_batchedBridgeFactory;
    const std::weak_ptr<ZPRBridgeDelegate> m_delegate;
    const ModuleProvider m_moduleProvider;
    mutable std::mutex m_lock;
    std::optional<URL> m_delegateBundleURL; // Guarded by m_lock.
    std::optional<URL> m_bundleURL; // Guarded by m_lock.
    dynamic m_launchOptions; // Guarded by m_lock.
    std::shared_ptr<ZPRPerformanceLogger> m_performanceLogger; // Guarded by m_lock.
    std::string m_bridgeDescription; // Guarded by m_lock.
    std::shared_ptr<ZPRBatchedBridge> m_batchedBridge; // Guarded by m_lock.
};

} // namespace zephra
