/*
 * A facade owns the settings that outlive a script load and forwards most work to a batched
 * bridge, one per load, made by the factory it was given. The settings are the bundle address,
 * delegate, launch options, description and performance logger, all guarded by m_lock. create
 * constructs the facade and then calls setUp. setUp makes a new logger and resolves the bundle
 * address against the delegate's answer, then registers as a reload listener on the main queue and
 * makes and starts the batched bridge. Forwarding calls copy the batched bridge pointer under the
 * lock, call it without the lock, and return false, null or empty when there is none. A reload
 * goes out through the process-wide listener set and returns in didReceiveReloadCommand, which
 * invalidates, clears the launch options and runs setUp again.
 */
#include "Zephra/Base/Bridge/ZPRBridge.h"

#include "Zephra/Base/Logging/ZPRAssert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace zephra {

namespace {

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
std::mutex& currentBridgeLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the slot; every read or write of it must hold currentBridgeLock().
std::shared_ptr<ZPRBatchedBridge>& currentBridgeSlot()
{
    // Leaked on purpose: a bridge may be cleared from a thread still running at exit.
    static auto* slot = new std::shared_ptr<ZPRBatchedBridge>;
    return *slot;
}

} // namespace

std::shared_ptr<ZPRBridge> ZPRBridge::create(ZPRBatchedBridgeFactory factory, std::weak_ptr<ZPRBridgeDelegate> delegate,
    dynamic launchOptions)
{
    // No bundle address and no module provider are given, so the address comes only from the
    // delegate's answer during set-up.
    return create(std::move(factory), std::move(delegate), std::nullopt, {}, std::move(launchOptions));
}

std::shared_ptr<ZPRBridge> ZPRBridge::create(ZPRBatchedBridgeFactory factory, std::optional<URL> bundleURL,
    ModuleProvider moduleProvider, dynamic launchOptions)
{
    // With no delegate there is no answer in setUp, so the address given here is kept.
    return create(std::move(factory), {}, std::move(bundleURL), std::move(moduleProvider), std::move(launchOptions));
}

std::shared_ptr<ZPRBridge> ZPRBridge::create(ZPRBatchedBridgeFactory factory, std::weak_ptr<ZPRBridgeDelegate> delegate,
    std::optional<URL> bundleURL, ModuleProvider moduleProvider, dynamic launchOptions)
{
    // Only create can name Passkey, so every facade is owned by a shared_ptr before setUp calls
    // shared_from_this().
    auto bridge = std::make_shared<ZPRBridge>(Passkey {}, std::move(factory), std::move(delegate), std::move(bundleURL),
        std::move(moduleProvider), std::move(launchOptions));
    // Runs after construction because shared_from_this() does not work inside the constructor.
    bridge->setUp();
    return bridge;
}

ZPRBridge::ZPRBridge(Passkey, ZPRBatchedBridgeFactory factory, std::weak_ptr<ZPRBridgeDelegate> delegate,
    std::optional<URL> bundleURL, ModuleProvider moduleProvider, dynamic launchOptions)
    : m_batchedBridgeFactory(std::move(factory))
    , m_delegate(std::move(delegate))
    , m_moduleProvider(std::move(moduleProvider))
    , m_bundleURL(std::move(bundleURL))
    , m_launchOptions(std::move(launchOptions))
{
}

ZPRBridge::~ZPRBridge()
{
    // Posts the invalidation notice and queues the batched bridge's own teardown. The queued block
    // holds the batched bridge, not the facade, so it can run after the facade is gone.
    invalidate();
}

std::shared_ptr<ZPRBatchedBridge> ZPRBridge::currentBridge()
{
    std::lock_guard lock(currentBridgeLock());
    // Returns a copy of the shared_ptr, so the bridge stays alive after the lock is released.
    return currentBridgeSlot();
}

void ZPRBridge::setCurrentBridge(std::shared_ptr<ZPRBatchedBridge> bridge)
{
    // Declared before the lock, so the previous bridge is released after the lock is.
    std::shared_ptr<ZPRBatchedBridge> previous;
    std::lock_guard lock(currentBridgeLock());
    previous = std::exchange(currentBridgeSlot(), std::move(bridge));
}

std::optional<URL> ZPRBridge::bundleURL() const
{
    std::lock_guard lock(m_lock);
    return m_bundleURL;
}

void ZPRBridge::setBundleURL(std::optional<URL> url)
{
    std::lock_guard lock(m_lock);
    m_bundleURL = std::move(url);
}

dynamic ZPRBridge::launchOptions() const
{
    std::lock_guard lock(m_lock);
    return m_launchOptions;
}

std::shared_ptr<ZPRPerformanceLogger> ZPRBridge::performanceLogger() const
{
    std::lock_guard lock(m_lock);
    return m_performanceLogger;
}

std::string ZPRBridge::bridgeDescription() const
{
    std::lock_guard lock(m_lock);
    return m_bridgeDescription;
}

void ZPRBridge::setBridgeDescription(std::string description)
{
    std::lock_guard lock(m_lock);
    m_bridgeDescription = std::move(description);
}

std::shared_ptr<ZPRBatchedBridge> ZPRBridge::batchedBridge() const
{
    std::lock_guard lock(m_lock);
    return m_batchedBridge;
}

void ZPRBridge::setUp()
{
    auto logger = std::make_shared<ZPRPerformanceLogger>();
    // Each setUp makes a new logger, so a reload times startup again from zero.
    logger->markStartForTag(ZPRPerfStartup);
    logger->markStartForTag(ZPRPerfTimeToContent);

    // A bundle address set by hand survives reloads until the delegate answers something new.
    std::optional<URL> answer;
    // The delegate is asked before m_lock is taken. If it calls back into an accessor such as
    // bundleURL(), the non-recursive std::mutex would otherwise deadlock.
    if (auto delegate = m_delegate.lock())
        answer = delegate->sourceURLForBridge(*this);
    std::optional<URL> bundleURL;
    {
        std::lock_guard lock(m_lock);
        m_performanceLogger = logger;
        // Traced: the first answer A replaces an empty address. If B is then set by hand and a
        // reload answers A again, A equals the remembered answer and B is kept. A new answer C
        // replaces B, and an empty answer keeps whatever is stored.
        if (answer && answer != m_delegateBundleURL)
            m_bundleURL = answer;
        m_delegateBundleURL = answer;
        if (m_bundleURL)
            m_bundleURL = URL::parse(m_bundleURL->absoluteString());
        bundleURL = m_bundleURL;
    }

    // The block captures the facade weakly, so it keeps nothing alive. Registering an already
    // registered listener adds nothing, so running this again on each reload is harmless.
    ZPRRunOnMainQueue([weakSelf = weak_from_this(), bundleURL] {
        if (auto self = weakSelf.lock())
            ZPRRegisterReloadListener(self);
        ZPRSetReloadBundleURL(bundleURL);
    });

    // A programming error: every host hands over the factory of the bridge it links.
    if (!m_batchedBridgeFactory)
        ZPRFatal(ZPRErrorWithMessage("The bridge was made without a factory for its batched bridge"));
    // The factory receives the facade as its parent; it is called outside the lock in case it
    // calls back into the facade.
    auto batched = m_batchedBridgeFactory(shared_from_this());
    {
        std::lock_guard lock(m_lock);
        // The pointer is published before start(), so calls made while starting already reach the
        // new batched bridge.
        m_batchedBridge = batched;
    }
    batched->start();
}

bool ZPRBridge::isLoading() const
{
    auto batched = batchedBridge();
    // False when there is no batched bridge, as between invalidate() and the setUp that follows
    // it.
    return batched && batched->isLoading();
}

bool ZPRBridge::isValid() const
{
    auto batched = batchedBridge();
    return batched && batched->isValid();
}

bool ZPRBridge::isBatchActive() const
{
    auto batched = batchedBridge();
    return batched && batched->isBatchActive();
}

void ZPRBridge::enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments, std::function<void()> completion)
{
    // Without a batched bridge the call and its completion are dropped.
    if (auto batched = batchedBridge())
        batched->enqueueJSCall(module, method, std::move(arguments), std::move(completion));
}

void ZPRBridge::enqueueJSCall(std::string_view moduleDotMethod, dynamic arguments)
{
    // "AppRegistry.runApplication" splits at index 11 into "AppRegistry" and "runApplication".
    // "A.b.c" gives method "b" because the method is cut at the next point. A name with no point
    // is logged and dropped.
    auto point = moduleDotMethod.find('.');
    if (point == std::string_view::npos) {
        ZPRLogError("Cannot call \"%s\": a script call is named \"Module.method\"", std::string(moduleDotMethod).c_str());
        return;
    }
    std::string_view method = moduleDotMethod.substr(point + 1);
    method = method.substr(0, method.find('.'));
    enqueueJSCall(std::string(moduleDotMethod.substr(0, point)), std::string(method), std::move(arguments));
}

void ZPRBridge::enqueueCallback(int64_t callbackId, dynamic arguments)
{
    if (auto batched = batchedBridge())
        batched->enqueueCallback(callbackId, std::move(arguments));
}

void ZPRBridge::registerSegment(uint32_t segmentId, const std::string& path)
{
    if (auto batched = batchedBridge())
        batched->registerSegment(segmentId, path);
}

std::shared_ptr<ZPRBridgeModule> ZPRBridge::moduleForName(const std::string& name, ZPRModuleLookup lookup)
{
    auto batched = batchedBridge();
    return batched ? batched->moduleForName(name, lookup) : nullptr;
}

std::shared_ptr<ZPRBridgeModule> ZPRBridge::moduleForClass(const ZPRModuleClass& moduleClass)
{
    auto batched = batchedBridge();
    if (!batched)
        return nullptr;
    // If the batched bridge has no instance for the class, the facade falls back to a name look-up
    // that only finds existing modules.
    if (auto module = batched->moduleForClass(moduleClass))
        return module;
    return moduleForName(ZPRModuleNameOfClass(moduleClass));
}

bool ZPRBridge::moduleIsInitialized(const ZPRModuleClass& moduleClass)
{
    auto batched = batchedBridge();
    return batched && batched->moduleIsInitialized(moduleClass);
}

std::vector<const ZPRModuleClass*> ZPRBridge::moduleClasses() const
{
    auto batched = batchedBridge();
    return batched ? batched->moduleClasses() : std::vector<const ZPRModuleClass*> {};
}

void ZPRBridge::registerAdditionalModuleClasses(const std::vector<const ZPRModuleClass*>& classes)
{
    if (auto batched = batchedBridge())
        batched->registerAdditionalModuleClasses(classes);
}

void ZPRBridge::reload()
{
    reloadWithReason("Unknown from bridge");
}

void ZPRBridge::reloadWithReason(const std::string& reason)
{
    // Goes through the process-wide listener set, so every live registered listener reloads, not
    // only this facade.
    ZPRTriggerReload(reason);
}

void ZPRBridge::requestReload()
{
    reloadWithReason("Requested from bridge");
}

void ZPRBridge::onFastRefresh()
{
    NotificationCenter::defaultCenter().post(std::string(ZPRBridgeFastRefreshNotification), this);
}

void ZPRBridge::didReceiveReloadCommand()
{
    NotificationCenter::defaultCenter().post(std::string(ZPRBridgeWillReloadNotification), this);
    // If the facade is destroyed before the block runs, the weak lock fails and the reload does
    // nothing.
    mainQueue()->async([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->invalidate();
        {
            std::lock_guard lock(self->m_lock);
            // A reload is a fresh start.
            self->m_launchOptions = nullptr;
        }
        self->setUp();
    });
}

void ZPRBridge::invalidate()
{
    // Posted before the batched bridge is taken away, so observers can still reach it through
    // batchedBridge().
    NotificationCenter::defaultCenter().post(std::string(ZPRBridgeWillBeInvalidatedNotification), this);
    std::shared_ptr<ZPRBatchedBridge> batched;
    {
        std::lock_guard lock(m_lock);
        // Moving the pointer out under the lock leaves null behind, so a second invalidate finds
        // nothing and only posts the notification.
        batched = std::move(m_batchedBridge);
    }
    if (batched)
        ZPRRunOnMainQueue([batched] { batched->invalidate(); });
}

} // namespace zephra
