/*
 * Runs a batched bridge on top of a C++ Instance. create wires in the module services, the
 * performance markers, the current-bridge slot and a memory-warning observer. start launches the
 * JavaScript thread, registers modules, and then, in parallel, initializes the Instance on that
 * thread and loads the bundle; a dispatch group joins the two before the source is executed. While
 * loading, script calls wait in runAfterLoad and are flushed once evaluation completes. A start-up
 * error ends the bridge once, a later error is fatal, and invalidate tears down in stages from the
 * main queue to the JavaScript thread.
 */
#include "Zephra/CxxBridge/ZPRCxxBridge.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Loader/ZPRSource.h"
#include "Zephra/Base/Logging/ZPRAssert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/CxxBridge/ZPRJSIExecutorRuntimeInstaller.h"
#include "Zephra/CxxModule/ZPRNativeModule.h"
#include "ZephraCommon/cxxzephra/BundleHeader.h"
#include "ZephraCommon/cxxzephra/BytecodeBundle.h"
#include "ZephraCommon/cxxzephra/Instance.h"
#include "ZephraCommon/cxxzephra/InstanceCallback.h"
#include "ZephraCommon/cxxzephra/JSIndexedRAMBundle.h"
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"
#include "ZephraCommon/cxxzephra/NSDataBigString.h"
#include "ZephraCommon/cxxzephra/RAMBundleRegistry.h"
#include "ZephraCommon/jsi/spidermonkey/StartupCodeCache.h"
#include "ZephraCommon/jsiexecutor/SpiderMonkeyExecutorFactory.h"
#include "ZephraCommon/logger/ZephraMarker.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/MemoryWarning.h"

#include <stdexcept>

namespace zephra {

namespace {

// Hears about the script's batches for one batched bridge, which it holds weakly.
class ZPRInstanceCallback final : public InstanceCallback {
public:
    explicit ZPRInstanceCallback(std::weak_ptr<ZPRCxxBridge> bridge)
        : m_bridge(std::move(bridge))
    {
    }

    void batchComplete() override
    {
        // Partial-flush observers are notified first, then completion observers; each dispatch
        // goes to the module's own queue.
        if (auto bridge = m_bridge.lock()) {
            bridge->partialBatchDidFlush();
            bridge->batchDidComplete();
        }
    }
    // These two notifications have no effect on this bridge.
    void pendingCallAdded() override { }
    void pendingCallDone() override { }

private:
    const std::weak_ptr<ZPRCxxBridge> m_bridge;
};

// Leaves a dispatch group when it goes out of scope, also when the work in between throws.
class GroupLeaver {
public:
    explicit GroupLeaver(std::shared_ptr<DispatchGroup> group)
        : m_group(std::move(group))
    {
    }
    ~GroupLeaver()
    {
        // A null group is skipped, so a leaver can be made without a group.
        if (m_group)
            m_group->leave();
    }
    // Copying is deleted so that one enter is matched by exactly one leave.
    GroupLeaver(const GroupLeaver&) = delete;
    GroupLeaver& operator=(const GroupLeaver&) = delete;

private:
    std::shared_ptr<DispatchGroup> m_group;
};

// Gives the class name followed by the address in %p form, for log lines.
std::string describeObject(const char* className, const void* object)
{
    return ZPRFormat("<%s: %p>", className, object);
}

// The path of a file URL, otherwise the URL's text.
std::string sourceURLText(const URL& url)
{
    // A file URL yields its path; if it has none, the URL's full text is used instead.
    if (url.isFileURL()) {
        if (auto path = url.filePath())
            return *path;
    }
    return url.absoluteString();
}

std::string postName(std::string_view name)
{
    return std::string(name);
}

} // namespace

ZPRBatchedBridgeFactory ZPRCxxBridge::factory()
{
    return [](const std::shared_ptr<ZPRBridge>& parent) -> std::shared_ptr<ZPRBatchedBridge> { return create(parent); };
}

std::shared_ptr<ZPRCxxBridge> ZPRCxxBridge::of(const ZPRBridge& bridge)
{
    // Returns null when the parent's batched bridge is absent or is of another kind.
    return std::dynamic_pointer_cast<ZPRCxxBridge>(bridge.batchedBridge());
}

std::shared_ptr<ZPRCxxBridge> ZPRCxxBridge::create(const std::shared_ptr<ZPRBridge>& parent)
{
    // The Passkey argument limits construction to code that can make one, such as this function.
    auto bridge = std::make_shared<ZPRCxxBridge>(Passkey {}, parent);
    // The four service objects hold the bridge weakly, so they are made once it is shared.
    bridge->m_services = ZPRBridgeModuleDecorator::forBridge(bridge->weak_from_this());
    bridge->registerPerformanceLoggerHooks();
    // The new bridge becomes the current one immediately; markInvalid clears the slot only if it
    // still points here.
    ZPRBridge::setCurrentBridge(bridge);
    // The observer holds the bridge weakly, so a warning after the bridge is gone does nothing.
    // The token is dropped in releaseScriptThreadState.
    bridge->m_memoryWarningObserver = NotificationCenter::defaultCenter().addObserver(
        std::string(kApplicationDidReceiveMemoryWarningNotification), nullptr, [weakBridge = bridge->weak_from_this()](const Notification&) {
            if (auto self = weakBridge.lock())
                self->handleMemoryWarning();
        });
    return bridge;
}

// The parent is dereferenced here, so it must not be null. The performance logger is shared with
// the parent, while the display link belongs to this bridge.
ZPRCxxBridge::ZPRCxxBridge(Passkey, const std::shared_ptr<ZPRBridge>& parent)
    : m_parent(parent)
    , m_performanceLogger(parent->performanceLogger())
    , m_displayLink(ZPRDisplayLink::create())
{
}

ZPRCxxBridge::~ZPRCxxBridge() = default;

void ZPRCxxBridge::registerPerformanceLoggerHooks()
{
    std::weak_ptr<ZPRPerformanceLogger> weakLogger = m_performanceLogger;
    // The logger is captured weakly, so markers that arrive after it is gone are ignored.
    setZephraMarkerHook([weakLogger](ZephraMarkerId id, const char* tag) {
        auto logger = weakLogger.lock();
        if (!logger)
            return;
        switch (id) {
        case ZephraMarkerId::REQUIRE_BEGIN:
            // Require markers use append, which accumulates over many requires; the end marker
            // also counts one require.
            logger->appendStartForTag(ZPRPerfRequireTime);
            break;
        case ZephraMarkerId::REQUIRE_END:
            logger->appendStopForTag(ZPRPerfRequireTime);
            logger->addValue(1, ZPRPerfRequireCount);
            break;
        case ZephraMarkerId::BUNDLE_RUN_BEGIN:
            logger->markStartForTag(ZPRPerfScriptRun);
            break;
        case ZephraMarkerId::BUNDLE_RUN_END:
            logger->markStopForTag(ZPRPerfScriptRun);
            break;
        case ZephraMarkerId::MODULE_SETUP_BEGIN:
            logger->markStartForTag(ZPRPerfModuleConfigSetup);
            break;
        case ZephraMarkerId::MODULE_SETUP_END:
            logger->markStopForTag(ZPRPerfModuleConfigSetup);
            // A tagged module setup posts its module name and the setup duration taken from the
            // logger.
            if (tag) {
                NotificationUserInfo userInfo;
                userInfo[std::string(ZPRModuleNameKey)] = std::string(tag);
                userInfo[std::string(ZPRSetupTimeKey)] = int64_t(logger->durationForTag(ZPRPerfModuleConfigSetup));
                NotificationCenter::defaultCenter().post(postName(ZPRDidSetupModuleNotification), nullptr, std::move(userInfo));
            }
            break;
        // These markers are accepted and ignored.
        case ZephraMarkerId::RUNTIME_READY:
        case ZephraMarkerId::SEGMENT_REGISTER_BEGIN:
        case ZephraMarkerId::SEGMENT_REGISTER_END:
            break;
        }
    });
}

std::shared_ptr<ZPRBridgeDelegate> ZPRCxxBridge::delegate() const
{
    auto parent = m_parent.lock();
    return parent ? parent->delegate() : nullptr;
}

std::shared_ptr<Instance> ZPRCxxBridge::instance() const
{
    // Returns a copy of the pointer, so the caller keeps the instance alive after the lock is
    // released.
    std::lock_guard lock(m_lock);
    return m_instance;
}

std::shared_ptr<ZPRJavaScriptThread> ZPRCxxBridge::jsThread() const
{
    std::lock_guard lock(m_lock);
    return m_jsThread;
}

std::shared_ptr<ZPRMessageThread> ZPRCxxBridge::jsMessageThread() const
{
    auto thread = jsThread();
    return thread ? thread->jsMessageThread() : nullptr;
}

std::shared_ptr<ZPRDisplayLink> ZPRCxxBridge::displayLink() const
{
    std::lock_guard lock(m_lock);
    return m_displayLink;
}

std::string ZPRCxxBridge::bridgeDescription() const
{
    auto parent = m_parent.lock();
    return parent ? parent->bridgeDescription() : std::string();
}

// MARK: - Start

void ZPRCxxBridge::start()
{
    auto parent = m_parent.lock();
    auto self = shared_from_this();
    // Announced before the thread exists; the bridge travels in the user info.
    NotificationCenter::defaultCenter().post(postName(ZPRJavaScriptWillStartLoadingNotification), parent.get(),
        { { std::string(ZPRBridgeKey), self } });

    // Errors from the thread go through a weak pointer, so they are dropped once the bridge is
    // gone.
    auto thread = ZPRJavaScriptThread::start([weakSelf = weak_from_this()](const Error& error) {
        if (auto bridge = weakSelf.lock())
            bridge->handleError(error);
    });
    {
        std::lock_guard lock(m_lock);
        m_jsThread = thread;
    }

    // The group joins two tasks: bridge initialization on the JavaScript thread and the source
    // load. The source runs only once both have left.
    auto group = std::make_shared<DispatchGroup>();

    m_performanceLogger->markStartForTag(ZPRPerfModuleRegistration);
    registerExtraModules();
    initializeModules(ZPRCopyModuleClasses(), group, ModuleDiscovery::AtStart);
    m_performanceLogger->markStopForTag(ZPRPerfModuleRegistration);

    {
        std::lock_guard lock(m_lock);
        // The instance exists before the initialization job is posted, so that job can find it.
        m_instance = std::make_shared<Instance>();
    }
    auto factory = executorFactory();

    // Entered before the job is posted, and left by the leaver even if initializeBridge throws.
    group->enter();
    thread->ensureOnJavaScriptThread([self, factory, group] {
        GroupLeaver leaver(group);
        self->initializeBridge(factory);
    });

    // What the load gives, read once the group has completed.
    struct LoadedSource {
        std::mutex lock;
        std::optional<Data> data; // Guarded by lock.
        std::optional<URL> url; // Guarded by lock.
    };
    // The URL starts as the parent's bundle URL; a source with a non-empty URL replaces it.
    auto loaded = std::make_shared<LoadedSource>();
    loaded->url = parent ? parent->bundleURL() : std::nullopt;

    group->enter();
    loadSource(
        [weakSelf = weak_from_this(), group, loaded](std::optional<Error> error, std::shared_ptr<const ZPRSource> source) {
            GroupLeaver leaver(group);
            if (error) {
                if (auto bridge = weakSelf.lock())
                    bridge->handleError(*error);
            }
            std::lock_guard lock(loaded->lock);
            // Data is kept only on success, so a failed load leaves nothing to execute.
            if (!error && source)
                loaded->data = source->data();
            if (source && !source->url().absoluteString().empty())
                loaded->url = source->url();
        },
        [](const ZPRLoadingProgress&) {});

    // Runs after both tasks. Execution needs a live bridge, data, a URL and loading still on; a
    // start-up error clears loading in handleError, which skips execution.
    group->notify(globalQueue(QualityOfService::UserInteractive), [weakSelf = weak_from_this(), loaded] {
        auto bridge = weakSelf.lock();
        std::optional<Data> data;
        std::optional<URL> url;
        {
            std::lock_guard lock(loaded->lock);
            data = loaded->data;
            url = loaded->url;
        }
        if (bridge && data && url && bridge->isLoading())
            bridge->executeSourceCode(*data, *url, ScriptLoad::Asynchronous);
    });
}

std::shared_ptr<JSExecutorFactory> ZPRCxxBridge::executorFactory()
{
    auto parent = m_parent.lock();
    // A delegate of the C++ kind may supply its own executor factory; otherwise the default
    // SpiderMonkey factory is built.
    if (auto* cxxDelegate = dynamic_cast<ZPRCxxBridgeDelegate*>(delegate().get()); cxxDelegate && parent) {
        if (auto factory = cxxDelegate->jsExecutorFactoryForBridge(*parent))
            return factory;
    }
    // What the runtime has to say about its caches goes to the engine's log at trace level.
    jsi::SpiderMonkeyRuntimeConfig runtimeConfig;
    runtimeConfig.traceLog = [](const std::string& line) { ZPRLogTrace("%s", line.c_str()); };
    runtimeConfig.startupCodeFolder = jsi::defaultStartupCodeFolder();
    runtimeConfig.onUnhandledRejection = ZPRUnhandledRejectionLogger();
    return std::make_shared<SpiderMonkeyExecutorFactory>(ZPRJSIExecutorRuntimeInstaller(nullptr), JSIExecutor::defaultTimeoutInvoker,
        std::move(runtimeConfig));
}

void ZPRCxxBridge::initializeBridge(const std::shared_ptr<JSExecutorFactory>& executorFactory)
{
    // Gives up if the bridge was invalidated, or its thread released, before this job ran.
    if (!isValid())
        return;
    auto thread = jsThread();
    if (!thread)
        return;
    auto messageThread = thread->ensureMessageThread();
    if (auto core = instance()) {
        // The registry lock is held across building the registry and initializing the Instance;
        // only then is the registry marked as created.
        std::unique_lock registryLock(m_moduleRegistryLock);
        core->initializeBridge(std::make_shared<ZPRInstanceCallback>(weak_from_this()), executorFactory, messageThread,
            buildModuleRegistryLocked(registryLock));
        m_moduleRegistryCreated = true;
    }
}

// MARK: - Loading and executing

void ZPRCxxBridge::loadSource(ZPRJavaScriptLoader::CompletionBlock onSourceLoad, ZPRJavaScriptLoader::ProgressBlock onProgress)
{
    auto parent = m_parent.lock();
    NotificationCenter::defaultCenter().post(postName(ZPRBridgeWillDownloadScriptNotification), parent.get());
    m_performanceLogger->markStartForTag(ZPRPerfScriptFetch);

    // Wraps the caller's completion. It stops the fetch timer, records the size (0 with no
    // source), and announces the download, with empty fields as empty values, before handing on.
    ZPRJavaScriptLoader::CompletionBlock onComplete
        = [weakSelf = weak_from_this(), weakParent = m_parent, logger = m_performanceLogger, onSourceLoad = std::move(onSourceLoad)](
              std::optional<Error> error, std::shared_ptr<const ZPRSource> source) {
              logger->markStopForTag(ZPRPerfScriptFetch);
              logger->setValue(source ? int64_t(source->length()) : 0, ZPRPerfScriptSize);
              auto parent = weakParent.lock();
              std::string description = parent ? parent->bridgeDescription() : std::string();
              NotificationUserInfo userInfo;
              userInfo[std::string(ZPRSourceKey)] = source ? std::any(source) : std::any();
              userInfo[std::string(ZPRBridgeDescriptionKey)] = description.empty() ? std::any() : std::any(description);
              NotificationCenter::defaultCenter().post(postName(ZPRBridgeDidDownloadScriptNotification), parent.get(), std::move(userInfo));
              onSourceLoad(std::move(error), std::move(source));
          };

    auto host = delegate();
    // Loading follows the first of three paths that applies: the delegate loads, the loader
    // fetches the bundle URL, or the completion gets a no-URL error at once.
    if (auto* loading = dynamic_cast<ZPRBridgeDelegateSourceLoading*>(host.get()); loading && parent) {
        loading->loadSourceForBridge(*parent, std::move(onProgress), std::move(onComplete));
    } else if (auto url = parent ? parent->bundleURL() : std::nullopt) {
        ZPRJavaScriptLoader::loadBundleAtURL(url, std::move(onProgress),
            [weakSelf = weak_from_this(), onComplete](std::optional<Error> error, std::shared_ptr<const ZPRSource> source) {
                // On this path a load error goes directly to handleError and the wrapped
                // completion is not called.
                if (error) {
                    if (auto self = weakSelf.lock())
                        self->handleError(*error);
                    return;
                }
                onComplete(std::nullopt, std::move(source));
            });
    } else {
        onComplete(ZPRErrorWithMessage("No bundle URL present.\n\nMake sure you're running a packager server or have included a "
                                       ".jsbundle file in your application bundle."),
            nullptr);
    }
}

void ZPRCxxBridge::executeApplicationScript(const Data& script, const URL& url, ScriptLoad mode)
{
    // The body runs under the thread's error handler, so every throw below is reported through it.
    // With no thread, nothing runs.
    auto body = [&] {
        std::string sourceURL = sourceURLText(url);
        auto parent = m_parent.lock();
        NotificationCenter::defaultCenter().post(postName(ZPRJavaScriptWillStartExecutingNotification), parent.get(),
            { { std::string(ZPRBridgeKey), shared_from_this() } });

        // The header chooses how the bytes are handed to the Instance.
        BundleKind kind = bundleKindFromHeader(bundleHeader(script.bytes(), script.size()));
        auto core = instance();
        if (kind == BundleKind::BytecodeBundle && core) {
            // Every unit is checked before the first one is handed over, so a damaged bundle never runs in part.
            for (const BytecodeUnit& unit : bytecodeBundleUnits(script.bytes(), script.size())) {
                // subdata returns nothing for a unit reaching past the end, and that case throws
                // here.
                auto bytes = script.subdata(unit.offset, unit.length);
                if (!bytes)
                    throw std::out_of_range("bytecode unit past the end of the bundle");
                // Each bytecode unit is loaded asynchronously, whatever mode was asked for.
                core->loadScriptText(std::make_unique<NSDataBigString>(std::move(*bytes)), sourceURL, ScriptLoad::Asynchronous);
            }
        } else if (kind == BundleKind::IndexedRAMBundle) {
            m_performanceLogger->markStartForTag(ZPRPerfIndexedBundleOpen);
            // The indexed bundle is opened from the source URL rather than from the data in
            // memory; opening it and taking the startup code are timed.
            auto bundle = std::make_unique<JSIndexedRAMBundle>(sourceURL);
            auto startupCode = bundle->takeStartupCode();
            m_performanceLogger->markStopForTag(ZPRPerfIndexedBundleOpen);
            m_performanceLogger->setValue(int64_t(startupCode->size()), ZPRPerfIndexedStartupSize);
            if (core) {
                auto registry = RAMBundleRegistry::multipleBundlesRegistry(std::move(bundle), JSIndexedRAMBundle::factory());
                core->loadIndexedBundle(std::move(registry), std::move(startupCode), sourceURL, mode);
            }
        } else if (core) {
            core->loadScriptText(std::make_unique<NSDataBigString>(script), sourceURL, mode);
        } else {
            // Without an instance, the error names loadBundle or loadBundleSync according to the
            // mode.
            throw std::logic_error(std::string("Attempt to call ") + (mode == ScriptLoad::Asynchronous ? "loadBundle" : "loadBundleSync") + ": on uninitialized bridge");
        }
    };
    if (auto thread = jsThread())
        thread->tryAndHandleError(body);
}

void ZPRCxxBridge::enqueueApplicationScript(const Data& script, const URL& url, std::function<void()> onComplete)
{
    executeApplicationScript(script, url, ScriptLoad::Asynchronous);
    if (!onComplete)
        return;
    // The completion is posted to the message thread after the script's load request; it is
    // dropped when there is no message thread.
    if (auto messageThread = jsMessageThread())
        messageThread->runOnQueue(std::move(onComplete));
}

void ZPRCxxBridge::executeApplicationScriptSync(const Data& script, const URL& url)
{
    executeApplicationScript(script, url, ScriptLoad::Synchronous);
}

void ZPRCxxBridge::executeSourceCode(const Data& sourceCode, const URL& url, ScriptLoad mode)
{
    // After evaluation, this copies the require count and time into their startup values, stops
    // the startup timer, and flushes waiting calls, which ends loading. It then announces the load
    // on the main queue and attaches the display link.
    auto completion = [weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        // An evaluation that failed has ended the bridge: nothing is flushed and nothing announced.
        if (!self || !self->isValid() || !self->isLoading())
            return;
        auto& logger = *self->m_performanceLogger;
        logger.setValue(logger.valueForTag(ZPRPerfRequireCount), ZPRPerfStartupRequireCount);
        logger.setValue(logger.valueForTag(ZPRPerfRequireTime), ZPRPerfStartupRequireTime);
        logger.markStopForTag(ZPRPerfStartup);
        self->flushPendingCalls();
        mainQueue()->async([self] {
            auto parent = self->parent();
            NotificationCenter::defaultCenter().post(postName(ZPRJavaScriptDidLoadNotification), parent.get(),
                { { std::string(ZPRBridgeKey), self } });
            if (auto thread = self->jsThread()) {
                thread->ensureOnJavaScriptThread([self] {
                    if (auto link = self->displayLink())
                        link->addToRunLoop(RunLoop::current());
                });
            }
        });
    };
    if (mode == ScriptLoad::Synchronous) {
        executeApplicationScriptSync(sourceCode, url);
        // flushPendingCalls asserts the script thread, so a synchronous load is expected to run
        // there.
        completion();
    } else {
        enqueueApplicationScript(sourceCode, url, std::move(completion));
    }
}

void ZPRCxxBridge::registerSegment(uint32_t segmentId, const std::string& path)
{
    if (auto core = instance())
        core->registerBundle(segmentId, path);
}

// MARK: - Calls into the script

void ZPRCxxBridge::runAfterLoad(std::function<void()> block)
{
    // While loading, or while any call is still in transit, blocks go through the JavaScript
    // thread to keep their order. For example, two calls during loading are queued, and the flush
    // runs them in order and brings the count back to 0, so a third call afterwards runs directly.
    if (isLoading() || m_pendingCount > 0) {
        auto thread = jsThread();
        if (!thread)
            return;
        // Counted on the caller's thread before posting, so a call that follows immediately also
        // takes this path.
        ++m_pendingCount;
        thread->ensureOnJavaScriptThread([weakSelf = weak_from_this(), block = std::move(block)] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            assertOnScriptThread(self.get());
            if (self->isLoading()) {
                self->m_pendingCalls.push_back(block);
            } else {
                --self->m_pendingCount;
                block();
            }
        });
        return;
    }
    // Nothing is loading or pending, so the block runs on the caller's thread.
    block();
}

void ZPRCxxBridge::flushPendingCalls()
{
    assertOnScriptThread(this);
    // Takes the list before running it, so calls made during the flush do not disturb the
    // iteration.
    auto calls = std::exchange(m_pendingCalls, {});
    for (auto& call : calls) {
        --m_pendingCount;
        call();
    }
    m_loading = false;
}

void ZPRCxxBridge::enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments, std::function<void()> completion)
{
    if (!isValid())
        return;
    // A null argument becomes an empty array for the script.
    if (arguments.isNull())
        arguments = dynamic::array();
    // Runs once: the arguments move on to the script rather than being copied (an event may carry
    // a large text).
    runAfterLoad([weakSelf = weak_from_this(), module, method, arguments = std::move(arguments), completion = std::move(completion)]() mutable {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto core = self->instance())
            core->callScriptFunction(module, method, std::move(arguments));
        // Once the application's start has run on the JavaScript thread, the functions it compiled
        // are kept for the next start (prepared scripts only; see SpiderMonkeyRuntimeConfig).
        if (module == "AppRegistry" && method == "runApplication") {
            if (auto messageThread = self->jsMessageThread())
                messageThread->runOnQueue([] { jsi::keepStartupCodeOfThisThread(); });
        }
        if (!completion)
            return;
        if (auto messageThread = self->jsMessageThread())
            messageThread->runOnQueue(std::function<void()>(completion));
        else
            ZPRLogWarn("Can't invoke completion without messageThread");
    });
}

void ZPRCxxBridge::enqueueCallback(int64_t callbackId, dynamic arguments)
{
    if (!isValid())
        return;
    if (arguments.isNull())
        arguments = dynamic::array();
    // The lambda is not mutable, so the arguments are copied into the callback; the id is passed
    // as unsigned.
    runAfterLoad([weakSelf = weak_from_this(), callbackId, arguments = std::move(arguments)] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto core = self->instance())
            core->callScriptCallback(uint64_t(callbackId), dynamic(arguments));
    });
}

void ZPRCxxBridge::immediatelyCallTimer(double timerId)
{
    // Bypasses runAfterLoad, so nothing is queued while loading, and without an instance the call
    // is dropped. The script receives one argument: an array holding the single id.
    if (auto core = instance())
        core->callScriptFunction("JSTimers", "callTimers", dynamic::array(dynamic::array(timerId)));
}

void ZPRCxxBridge::dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>& queue)
{
    if (auto thread = jsThread())
        thread->dispatchBlock(std::move(block), queue);
}

bool ZPRCxxBridge::isScriptThread() const
{
    // Once torn down there is no thread to compare with, and work still draining counts as its own.
    auto thread = jsThread();
    return !thread || thread->isCurrent();
}

void ZPRCxxBridge::invokeAsync(std::function<void()> function)
{
    runAfterLoad([weakSelf = weak_from_this(), function = std::move(function)] {
        auto self = weakSelf.lock();
        auto core = self ? self->instance() : nullptr;
        // Every step may be missing, and in that case the function is dropped.
        if (auto invoker = core ? core->scriptCallInvoker() : nullptr)
            invoker->invokeAsync(std::function<void()>(function));
    });
}

void ZPRCxxBridge::startProfiling()
{
    // Profiling is toggled by a script call made from the JavaScript thread.
    if (auto thread = jsThread())
        thread->ensureOnJavaScriptThread([self = shared_from_this()] { self->enqueueJSCall("Systrace", "setEnabled", dynamic::array(true)); });
}

void ZPRCxxBridge::stopProfiling()
{
    if (auto thread = jsThread())
        thread->ensureOnJavaScriptThread([self = shared_from_this()] { self->enqueueJSCall("Systrace", "setEnabled", dynamic::array(false)); });
}

// MARK: - Batches

void ZPRCxxBridge::dispatchToModules(bool (ZPRModuleData::*implements)() const, void (*call)(ZPRBridgeModule&))
{
    auto thread = jsThread();
    if (!thread)
        return;
    for (const auto& record : moduleDataByID()) {
        // Uses the record's member-function test, so only modules that declare the hook get a job.
        if (!((*record).*implements)())
            continue;
        thread->dispatchBlock(
            [record, call] {
                // The instance is read again on the module's queue, so a module released in the
                // meantime is skipped.
                if (auto module = record->instance())
                    call(*module);
            },
            record->methodQueue());
    }
}

void ZPRCxxBridge::partialBatchDidFlush()
{
    dispatchToModules(&ZPRModuleData::implementsPartialBatchDidFlush, [](ZPRBridgeModule& module) {
        if (auto* observer = dynamic_cast<ZPRPartialBatchFlushObserving*>(&module))
            observer->partialBatchDidFlush();
    });
}

void ZPRCxxBridge::batchDidComplete()
{
    dispatchToModules(&ZPRModuleData::implementsBatchDidComplete, [](ZPRBridgeModule& module) {
        if (auto* observer = dynamic_cast<ZPRBatchCompletionObserving*>(&module))
            observer->batchDidComplete();
    });
}

bool ZPRCxxBridge::isBatchActive() const
{
    auto core = instance();
    return core && core->isBatchActive();
}

bool ZPRCxxBridge::isInspectable() const
{
    auto core = instance();
    return core && core->isInspectable();
}

jsi::Runtime* ZPRCxxBridge::runtime() const
{
    auto core = instance();
    return core ? core->scriptContext() : nullptr;
}

std::shared_ptr<CallInvoker> ZPRCxxBridge::jsCallInvoker() const
{
    auto core = instance();
    return core ? core->scriptCallInvoker() : nullptr;
}

std::shared_ptr<CallInvoker> ZPRCxxBridge::decorateNativeCallInvoker(std::shared_ptr<CallInvoker> nativeInvoker) const
{
    auto core = instance();
    return core ? core->getDecoratedNativeCallInvoker(std::move(nativeInvoker)) : nullptr;
}

// MARK: - Errors, memory, teardown

void ZPRCxxBridge::handleError(const Error& error)
{
    // The lock makes the check and the flag clearing below one step when errors race. Errors after
    // loading are reported as fatal outside the lock.
    std::unique_lock errorLock(m_errorLock);
    if (!isValid())
        return;
    if (!isLoading()) {
        errorLock.unlock();
        reportFatal(error);
        return;
    }

    // A start-up failure: the bridge ends here, once, however many errors race to this point.
    m_loading = false;
    // Clearing validity here makes later errors return at the first check, so teardown happens
    // only once.
    m_valid = false;
    m_moduleRegistryCreated = false;
    errorLock.unlock();

    // The wait for the JavaScript thread and the release of the instance (whose teardown runs on
    // that thread) happen off the main thread, so that a JavaScript thread waiting on the main queue
    // cannot deadlock with them; the announcement and the fatal report then run on the main queue.
    globalQueue(QualityOfService::UserInteractive)->async([self = shared_from_this(), error] {
        if (auto messageThread = self->jsMessageThread())
            messageThread->runOnQueueSync([] {});
        self->releaseInstance();
        mainQueue()->async([self, error] {
            NotificationCenter::defaultCenter().post(postName(ZPRJavaScriptDidFailToLoadNotification), self->parent().get(),
                { { std::string(ZPRBridgeKey), self }, { std::string(ZPRErrorKey), error } });
            self->reportFatal(error);
        });
    });
}

void ZPRCxxBridge::reportFatal(const Error& error)
{
    ZPRFatal(error);
}

void ZPRCxxBridge::handleMemoryWarning()
{
    // Memory warnings are ignored while loading and after invalidation.
    if (!isValid() || isLoading())
        return;
    if (auto core = instance())
        core->handleMemoryPressure(kMemoryPressureUnloadLevel);
}

// Tears the bridge down in stages: on the main queue it stops taking work; then, on the JavaScript
// thread, the display link stops, the modules are invalidated (observers hear before and after),
// and the instance, the module tables and the thread go.
void ZPRCxxBridge::invalidate()
{
    if (!ZPRIsOnMainQueue()) {
        // Calls from other threads come back here on the main queue.
        mainQueue()->async([self = shared_from_this()] { self->invalidate(); });
        return;
    }
    // Only the first call gets past this point; later ones return.
    if (m_didInvalidate.exchange(true))
        return;

    markInvalid();
    auto thread = jsThread();
    if (!thread)
        return;
    // The thread is captured so that it outlives releaseScriptThreadState, and it is invalidated
    // last.
    thread->ensureOnJavaScriptThread([self = shared_from_this(), thread] {
        self->stopDisplayLink();
        auto parent = self->parent();
        self->postModuleInvalidationNotification(ZPRBridgeWillInvalidateModulesNotification, parent);
        self->invalidateModules(*thread);
        self->postModuleInvalidationNotification(ZPRBridgeDidInvalidateModulesNotification, parent);
        self->releaseInstance();
        self->clearModuleTables();
        self->releaseScriptThreadState();
        thread->invalidate();
    });
}

// The flags drop first, so that calls arriving during the rest of the tear-down are refused.
void ZPRCxxBridge::markInvalid()
{
    auto parent = m_parent.lock();
    // The executor is always printed as "(null)".
    ZPRLogInfo("Invalidating %s (parent: %s, executor: %s)", describeObject("ZPRCxxBridge", this).c_str(),
        parent ? describeObject("ZPRBridge", parent.get()).c_str() : "(null)", "(null)");

    m_loading = false;
    m_valid = false;
    m_moduleRegistryCreated = false;
    // The global slot is cleared only if it still points to this bridge.
    if (ZPRBridge::currentBridge().get() == this)
        ZPRBridge::setCurrentBridge(nullptr);
}

// The display link would otherwise keep sending frames to modules that are going away.
void ZPRCxxBridge::stopDisplayLink()
{
    std::shared_ptr<ZPRDisplayLink> link;
    {
        std::lock_guard lock(m_lock);
        // The link is moved out under the lock and invalidated outside it, so later displayLink()
        // calls see null.
        link = std::move(m_displayLink);
    }
    if (link)
        link->invalidate();
}

void ZPRCxxBridge::postModuleInvalidationNotification(std::string_view name, const std::shared_ptr<ZPRBridge>& parent)
{
    NotificationCenter::defaultCenter().post(postName(name), parent.get(), { { std::string(ZPRBridgeKey), shared_from_this() } });
}

// Each module that can be invalidated is, on its own method queue (or here when it has none); the
// wait is bounded so that one stuck module cannot hold the tear-down forever.
void ZPRCxxBridge::invalidateModules(ZPRJavaScriptThread& thread)
{
    auto group = std::make_shared<DispatchGroup>();
    for (const auto& record : moduleDataByID()) {
        // Records that never made an instance are skipped.
        if (!record->hasInstance())
            continue;
        auto module = record->instance();
        auto queue = record->methodQueue();
        // A module that cannot be invalidated only has its record invalidated.
        if (auto invalidating = std::dynamic_pointer_cast<ZPRInvalidating>(module)) {
            group->enter();
            if (queue) {
                thread.dispatchBlock(
                    [invalidating, group] {
                        GroupLeaver leaver(group);
                        invalidating->invalidate();
                    },
                    queue);
            } else {
                // A module with no queue is invalidated here on the JavaScript thread, and the
                // leaver leaves the group when this block ends.
                GroupLeaver leaver(group);
                thread.tryAndHandleError([&] { invalidating->invalidate(); });
            }
        }
        record->invalidate();
    }
    // A timeout is logged, and teardown carries on.
    if (!group->wait(kModuleInvalidationTimeout))
        ZPRLogError("Timed out waiting for modules to be invalidated");
}

// The instance is taken out under the lock and destroyed after it is released: destroying it tears
// the runtime down, which may call back into the bridge.
void ZPRCxxBridge::releaseInstance()
{
    std::shared_ptr<Instance> released;
    {
        std::lock_guard lock(m_lock);
        released = std::move(m_instance);
    }
    // The reset happens outside the lock, so a callback from runtime teardown can take m_lock.
    released.reset();
}

void ZPRCxxBridge::clearModuleTables()
{
    // Clears all three tables together under the modules lock.
    std::lock_guard lock(m_modulesLock);
    m_moduleDataByName.clear();
    m_moduleDataByID.clear();
    m_moduleClassesByID.clear();
}

// The state only the JavaScript thread touches.
void ZPRCxxBridge::releaseScriptThreadState()
{
    assertOnScriptThread(this);
    m_pendingCalls.clear();
    // Dropping the token is how this bridge's memory-warning observation is ended.
    m_memoryWarningObserver.reset();
}

} // namespace zephra
