#include "tools/zephra-run/HeadlessRun.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "Zephra/CxxBridge/ZPRCxxBridge.h"
#include "host/ZPREngineModules.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/sdl/SdlVideo.h"
#include "storage/StorageLocation.h"
#include "tools/zephra-run/BundleWatcher.h"
#include "tools/zephra-run/EventReplay.h"
#include "tools/zephra-run/MainLoopPump.h"
#include "tools/zephra-run/RootViewHost.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace zephra {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often the idle watch looks at the JavaScript thread, which does not tell the main thread
// when it runs out of work. Each look that finds work still going doubles the wait, up to the
// longest: a busy application is not disturbed by markers every half millisecond, and a quiet one
// still ends within a few milliseconds.
constexpr auto kIdlePollInterval = std::chrono::microseconds(500);
constexpr auto kLongestIdlePollInterval = std::chrono::milliseconds(8);
// How long the end of a run waits for the bridge's teardown (its modules get 10 seconds).
constexpr auto kTeardownTimeout = std::chrono::seconds(12);
// How long a run asked to stop by a signal waits for the work already under way (a batch on its
// way to the screen) to settle before it writes its snapshot and view dump.
constexpr auto kStopSettleTimeout = std::chrono::seconds(2);

// The headless host: the bridge's delegate, the application start, and the idle watch.
// Threading: main thread, except for the markers it posts to other queues, which report back
// through the main run loop.
class HeadlessHost final : public ZPRBridgeDelegate, public std::enable_shared_from_this<HeadlessHost> {
public:
    HeadlessHost(const RunOptions& options, const RunHooks& hooks, std::unique_ptr<MainLoopPump> pump)
        : m_options(options)
        , m_hooks(hooks)
        , m_pump(std::move(pump))
    {
    }

    std::optional<URL> sourceURLForBridge(ZPRBridge&) override
    {
        if (m_hooks.sourceURL)
            return (*m_hooks.sourceURL)(m_options);
        return URL::fileURLWithPath(m_options.bundlePath);
    }

    int run()
    {
        m_rootViewHost = std::make_unique<RootViewHost>(m_options);
        m_pump->attach();
        ObserverToken didLoad = NotificationCenter::defaultCenter().addObserver(std::string(ZPRJavaScriptDidLoadNotification), nullptr,
            [this](const Notification&) { startApplication(); });
        m_bridge = ZPRBridge::create(ZPRCxxBridge::factory(), weak_from_this());
        m_rootViewHost->start(m_bridge);
        if (!m_options.eventsPath.empty()) {
            auto loaded = EventReplay::load(m_options.eventsPath, m_rootViewHost->window());
            if (auto* error = std::get_if<std::string>(&loaded)) {
                ZPRLogError("%s", error->c_str());
                tearDown();
                return 2;
            }
            m_replay = std::get<std::shared_ptr<EventReplay>>(std::move(loaded));
            m_replay->startWhenContentAppears(*m_rootViewHost->rootView());
        }
        if (m_options.watch) {
            BundleWatcher::installStopSignalHandlers();
            m_watcher = std::make_shared<BundleWatcher>(m_options.bundlePath, m_bridge);
            m_watcher->start();
        }

        std::optional<SteadyClock::time_point> deadline;
        if (m_options.runForMilliseconds)
            deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(*m_options.runForMilliseconds));
        // Set once a signal asks the run to stop while a snapshot or dump is wanted: from then on
        // the run ends as soon as it is idle, so what it writes shows the work the script has done.
        std::optional<SteadyClock::time_point> settleDeadline;
        const bool writesOnExit = !m_options.snapshotPath.empty() || !m_options.dumpViewsPath.empty();
        for (;;) {
            const bool watchingForIdle = m_options.untilIdle || settleDeadline;
            Clock::Duration timeout = std::chrono::milliseconds(100);
            if (watchingForIdle && m_applicationStarted.load() && m_markersOutstanding == 0)
                timeout = m_idlePollInterval;
            if (deadline)
                timeout = std::min<Clock::Duration>(timeout, std::max<Clock::Duration>(Clock::Duration::zero(), *deadline - SteadyClock::now()));
            if (!m_pump->runOnce(timeout)) {
                ZPRLogInfo("The window was closed");
                break;
            }
            if (deadline && SteadyClock::now() >= *deadline) {
                ZPRLogInfo("Run time of %.0f ms is over", *m_options.runForMilliseconds);
                break;
            }
            if (BundleWatcher::stopRequested() && !settleDeadline) {
                ZPRLogInfo("Asked to stop");
                if (!writesOnExit)
                    break;
                settleDeadline = SteadyClock::now() + kStopSettleTimeout;
            }
            if (settleDeadline && SteadyClock::now() >= *settleDeadline) {
                ZPRLogWarn("Stopping before the pending work settled");
                break;
            }
            if (watchingForIdle && isIdle()) {
                ZPRLogInfo("Nothing is pending any more");
                break;
            }
        }
        didLoad.reset();
        int status = 0;
        if (!m_options.snapshotPath.empty()) {
            if (std::optional<std::string> error = m_rootViewHost->writeSnapshot(m_options.snapshotPath)) {
                ZPRLogError("%s", error->c_str());
                status = 1;
            }
        }
        if (!m_options.dumpViewsPath.empty()) {
            if (std::optional<std::string> error = m_rootViewHost->dumpViews(m_options.dumpViewsPath)) {
                ZPRLogError("%s", error->c_str());
                status = 1;
            }
        }
        tearDown();
        return status;
    }

private:
    // Called on the main thread when a bridge has loaded its script. The root view has queued the
    // start of the application before the bundle ran, and the queued calls have run by now.
    void startApplication()
    {
        m_applicationStarted = true;
    }

    std::shared_ptr<RunLoop> scriptRunLoop() const
    {
        std::shared_ptr<ZPRCxxBridge> batched = ZPRCxxBridge::of(*m_bridge);
        std::shared_ptr<ZPRMessageThread> messageThread = batched ? batched->jsMessageThread() : nullptr;
        return messageThread ? messageThread->runLoop() : nullptr;
    }

    // Idle means: the application has started, no UI work is pending or under way (UI blocks,
    // mounting, view animations), and twice in a row neither the JavaScript thread's run loop nor
    // the main run loop has tasks or timers. Between the two looks every queue that
    // work may be in flight on is flushed with a marker task: first the JavaScript thread (which
    // may be running a task right now), then the method queues of the modules that exist (where
    // that task may have sent calls). The second look also asks that nothing was queued on the
    // JavaScript thread since the first one, apart from the marker: the modules' answers arrive
    // there.
    bool isIdle()
    {
        if (!m_applicationStarted.load() || m_markersOutstanding > 0)
            return false;
        if (m_replay && !m_replay->isFinished())
            return false;
        if (!m_rootViewHost->isIdle())
            return false;
        std::shared_ptr<RunLoop> script = scriptRunLoop();
        if (!script)
            return false;
        bool quiet = !script->nextDeadline() && !RunLoop::main()->nextDeadline();
        switch (m_watch) {
        case Watch::Looking:
            if (quiet) {
                m_scriptTaskCount = script->postedTaskCount();
                m_watch = Watch::FlushingScriptThread;
                postMarker([script](std::function<void()> marker) { return script->perform(std::move(marker)); });
            }
            return false;
        case Watch::FlushingScriptThread:
            m_watch = Watch::FlushingModuleQueues;
            flushModuleQueues();
            return false;
        case Watch::FlushingModuleQueues:
            m_watch = Watch::Looking;
            // The marker itself is the one task expected since the first look.
            if (quiet && script->postedTaskCount() == m_scriptTaskCount + 1)
                return true;
            m_idlePollInterval = std::min<Clock::Duration>(m_idlePollInterval * 2, kLongestIdlePollInterval);
            return false;
        }
        return false;
    }

    void flushModuleQueues()
    {
        std::shared_ptr<ZPRCxxBridge> batched = ZPRCxxBridge::of(*m_bridge);
        if (!batched)
            return;
        std::shared_ptr<DispatchQueue> main = mainQueue();
        std::shared_ptr<DispatchQueue> scriptThread = ZPRScriptThreadQueue();
        for (const std::shared_ptr<ZPRModuleData>& record : batched->moduleDataByID()) {
            if (!record->hasInstance())
                continue;
            std::shared_ptr<DispatchQueue> queue = record->methodQueue();
            if (!queue || queue == main || queue == scriptThread)
                continue;
            postMarker([queue](std::function<void()> marker) {
                queue->async(std::move(marker));
                return true;
            });
        }
    }

    // Sends a task that reports back to the main run loop once it has run.
    void postMarker(const std::function<bool(std::function<void()>)>& post)
    {
        ++m_markersOutstanding;
        std::weak_ptr<HeadlessHost> weakThis = weak_from_this();
        auto arrived = [weakThis] {
            RunLoop::main()->perform([weakThis] {
                if (auto self = weakThis.lock())
                    --self->m_markersOutstanding;
            });
        };
        if (!post(arrived))
            --m_markersOutstanding;
    }

    // Invalidates the bridge and pumps the main run loop until its modules are torn down (some
    // may be invalidated on the main queue).
    void tearDown()
    {
        std::shared_ptr<ZPRCxxBridge> batched = ZPRCxxBridge::of(*m_bridge);
        if (!batched || !batched->isValid())
            return;
        auto torndown = std::make_shared<std::atomic<bool>>(false);
        ObserverToken didInvalidate = NotificationCenter::defaultCenter().addObserver(
            std::string(ZPRBridgeDidInvalidateModulesNotification), nullptr, [torndown](const Notification&) {
                torndown->store(true);
                RunLoop::main()->wake();
            });
        m_bridge->invalidate();
        auto deadline = SteadyClock::now() + kTeardownTimeout;
        while (!torndown->load() && SteadyClock::now() < deadline)
            RunLoop::main()->runOnce(std::chrono::milliseconds(10));
        if (!torndown->load())
            ZPRLogWarn("The bridge did not finish tearing down in time");
    }

    enum class Watch { Looking,
        FlushingScriptThread,
        FlushingModuleQueues };

    const RunOptions m_options;
    const RunHooks m_hooks;
    std::unique_ptr<MainLoopPump> m_pump;
    std::unique_ptr<RootViewHost> m_rootViewHost;
    std::shared_ptr<EventReplay> m_replay;
    std::shared_ptr<BundleWatcher> m_watcher;
    std::shared_ptr<ZPRBridge> m_bridge;
    std::atomic<bool> m_applicationStarted { false };
    // The fields below are touched only on the main thread.
    int m_markersOutstanding = 0;
    Watch m_watch = Watch::Looking;
    uint64_t m_scriptTaskCount = 0;
    Clock::Duration m_idlePollInterval = kIdlePollInterval;
};

} // namespace

std::optional<std::string> unsupportedHeadlessOption(const std::vector<std::string>& arguments)
{
    (void)arguments;
    return std::nullopt;
}

int runHeadless(const RunOptions& options, const RunHooks& hooks)
{
    ZPRRegisterEngineModuleClasses();
    // The key-value store of a bundle run without an Info.json of its own.
    setFallbackBundleIdentifier("com.zephra.run");
    if (hooks.registerExtraModuleClasses)
        hooks.registerExtraModuleClasses();
    std::unique_ptr<MainLoopPump> pump;
    if (!options.headless && isDisplayAvailable()) {
        auto windowed = makeWindowedPump(options);
        if (auto* error = std::get_if<std::string>(&windowed))
            ZPRLogWarn("%s; running headless", error->c_str());
        else {
            pump = std::move(std::get<std::unique_ptr<MainLoopPump>>(windowed));
            ZPRLogInfo("Showing the run in a window of %g x %g points", options.width, options.height);
        }
    }
    if (!pump)
        pump = makeHeadlessPump();
    auto host = std::make_shared<HeadlessHost>(options, hooks, std::move(pump));
    return host->run();
}

int runCommand(const std::vector<std::string>& arguments, const RunHooks& hooks)
{
    RunOptionsResult result = parseRunOptions(arguments);
    if (std::holds_alternative<RunHelpRequested>(result)) {
        std::fputs(runUsage().c_str(), stdout);
        return 0;
    }
    if (auto* error = std::get_if<RunOptionsError>(&result)) {
        std::fprintf(stderr, "zephra-run: %s\n%s", error->message.c_str(), runUsage().c_str());
        return 2;
    }
    if (std::optional<std::string> refusal = unsupportedHeadlessOption(arguments)) {
        std::fprintf(stderr, "zephra-run: %s\n", refusal->c_str());
        return 2;
    }
    return runHeadless(std::get<RunOptions>(result), hooks);
}

} // namespace zephra
