/*
 * Drives a bridge made by ZPRCxxBridge::factory() end to end: startup, calls queued before the
 * script loads, fatal startup errors, reload, invalidation and the rules for module names. Test
 * modules write what they see into the process-wide journal() from whatever queue they run on. The
 * fixture collects notifications, fatal reasons and log lines under m_lock, and the tests read
 * them only through locked accessors. pumpUntil turns the main run loop, because much of the
 * bridge's work and all fatal reports arrive there. SetUpTestSuite registers the module classes
 * once, SetUp installs the hooks for each test, and TearDown invalidates the bridge and waits for
 * the batched bridge to be released.
 */
#include "Zephra/CxxBridge/ZPRCxxBridge.h"

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/Base/Logging/ZPRAssert.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRCallbacks.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <sstream>
#include <thread>

namespace zephra {
namespace {

using namespace std::chrono_literals;

// What the test modules saw, from whatever thread they ran on.
struct Journal {
    // Modules write from their own queues while the test thread reads, so every field below is
    // touched only with this held.
    std::mutex lock;
    std::vector<std::string> records; // Guarded by lock.
    // Set by ZPRProbe::invalidate to whether that call ran on the probe's own method queue.
    bool probeInvalidatedOnItsQueue = false; // Guarded by lock.
    bool mainProbeInvalidatedOnMain = false; // Guarded by lock.
    // Counts invalidate() calls from both probes; the invalidation test expects exactly 2, one per
    // probe, even though it invalidates twice.
    int invalidations = 0; // Guarded by lock.

    void record(std::string text)
    {
        std::lock_guard guard(lock);
        records.push_back(std::move(text));
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard guard(lock);
        return records;
    }
    void reset()
    {
        std::lock_guard guard(lock);
        records.clear();
        // Flags and the counter are cleared as well as the records, so nothing from an earlier
        // test or loop case carries over.
        probeInvalidatedOnItsQueue = mainProbeInvalidatedOnMain = false;
        invalidations = 0;
    }
};

// A function-local static, so module code, which never sees the fixture, reaches the same instance
// the tests read.
Journal& journal()
{
    static Journal s_journal;
    return s_journal;
}

// A module on a queue of its own: echoes through a promise and records what it is sent.
class ZPRProbe : public ZPRBridgeModule, public ZPRInvalidating {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods()
    {
        return {
            ZPRExport<&ZPRProbe::echo, "echo:(NSString *)text resolve:(ZPRPromiseResolveBlock)resolve reject:(ZPRPromiseRejectBlock)reject">(),
            ZPRExport<&ZPRProbe::record, "record:(NSString *)text">(),
        };
    }
    // A null text resolves as an empty string; the reject block is never used.
    void echo(std::optional<std::string> text, ZPRPromiseResolveBlock resolve, ZPRPromiseRejectBlock) { resolve(dynamic(text.value_or(""))); }
    // A null argument is recorded as "<nil>" so that it stays visible in the journal.
    void record(std::optional<std::string> text) { journal().record(text.value_or("<nil>")); }
    void invalidate() override
    {
        std::lock_guard guard(journal().lock);
        // False when the module has no method queue; otherwise true only if this call is running
        // on that queue.
        journal().probeInvalidatedOnItsQueue = methodQueue() && methodQueue()->isCurrent();
        ++journal().invalidations;
    }
};

// A module made on the main queue before the script runs, with constants.
class ZPRMainProbe : public ZPRBridgeModule, public ZPRConstantsExporting, public ZPRInvalidating {
public:
    static std::string_view moduleName() { return ""; }
    // Asks for setup on the main queue; the startup test expects ZPRPerfMainQueueModuleCount to be
    // 1 because of this class.
    static bool requiresMainQueueSetup() { return true; }
    // Its methods and its invalidate() run on the main queue, which is what
    // mainProbeInvalidatedOnMain checks.
    std::shared_ptr<DispatchQueue> methodQueue() const override { return mainQueue(); }
    // Evaluated when the constants are requested, so the application prints "true" only if that
    // request ran on the main queue.
    dynamic constantsToExport() override { return dynamic::object("madeOnMain", ZPRIsOnMainQueue()); }
    void invalidate() override
    {
        std::lock_guard guard(journal().lock);
        journal().mainProbeInvalidatedOnMain = ZPRIsOnMainQueue();
        ++journal().invalidations;
    }
};

// Two classes that claim one name: the later one takes it.
class ZPRTwinFirst : public ZPRBridgeModule {
public:
    // Both twins return "Twin"; ZPRTwinSecond is registered after ZPRTwinFirst, and the naming
    // test expects it to win, with one log line.
    static std::string_view moduleName() { return "Twin"; }
    static bool requiresMainQueueSetup() { return false; }
};
class ZPRTwinSecond : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return "Twin"; }
    static bool requiresMainQueueSetup() { return false; }
};

// Handed in ready-made by the host; a registered class of the same name gives way to it.
class ZPRHandMade : public ZPRBridgeModule {
public:
    // The host hands in an instance of this class, and ZPRHandMadeRival, registered under the same
    // name, must give way to it.
    static std::string_view moduleName() { return "HandMade"; }
    static bool requiresMainQueueSetup() { return false; }
};
class ZPRHandMadeRival : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return "HandMade"; }
    static bool requiresMainQueueSetup() { return false; }
};

// Registered only with one bridge, after it has started.
class ZPRLate : public ZPRBridgeModule {
public:
    // Kept out of SetUpTestSuite; only registerAdditionalModuleClasses adds it, and only to the
    // bridge it is called on.
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
};

// The application the tests run, appended to the script-side kit.
constexpr const char* kProbeApplication = R"JS(
Zephra.AppRegistry.registerComponent('Probe', () => (props, rootTag) => {
  const { Probe, MainProbe } = Zephra.NativeModules;
  Probe.echo(`${props.text} on ${rootTag}, main-queue constants ${MainProbe.madeOnMain}`).then((text) => Probe.record(text));
});
)JS";

// A distinct type lets pumpUntil swallow exactly the exceptions the fatal handler throws, while
// any other exception still fails the test.
class ZPRFatalReported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TestHost final : public ZPRBridgeDelegate, public ZPRBridgeDelegateExtraModules {
public:
    explicit TestHost(std::optional<URL> url)
        : m_url(std::move(url))
    {
    }
    // Returns std::nullopt when the host was built with no URL, which drives the "no bundle URL"
    // startup case.
    std::optional<URL> sourceURLForBridge(ZPRBridge&) override { return m_url; }
    std::vector<ZPRReadyModule> extraModulesForBridge(ZPRBridge&) override
    {
        // A fresh instance on each call; the name rule is checked by type here and by identity in
        // the naming test.
        return { ZPRReadyModule::of(std::make_shared<ZPRHandMade>()) };
    }

private:
    std::optional<URL> m_url;
};

// A host whose loader never finishes: the bridge stays loading.
class StalledHost final : public ZPRBridgeDelegate, public ZPRBridgeDelegateSourceLoading {
public:
    std::optional<URL> sourceURLForBridge(ZPRBridge&) override { return std::nullopt; }
    // The completion block is never called, so the bridge never finishes loading and stays in its
    // loading state.
    void loadSourceForBridge(ZPRBridge&, ZPRJavaScriptLoader::ProgressBlock, ZPRJavaScriptLoader::CompletionBlock) override { }
};

class BridgeTest : public ::testing::Test {
protected:
    // Runs once for the suite, and the order matters: registering ZPRTwinSecond after ZPRTwinFirst
    // is what gives it the name "Twin".
    static void SetUpTestSuite()
    {
        ZPRAddModuleClass<ZPRProbe>();
        ZPRAddModuleClass<ZPRMainProbe>();
        ZPRAddModuleClass<ZPRTwinFirst>();
        ZPRAddModuleClass<ZPRTwinSecond>();
        ZPRAddModuleClass<ZPRHandMadeRival>();
    }

    void SetUp() override
    {
        journal().reset();
        // Records the reason, then throws, so control leaves the code that reported it; pumpUntil
        // catches ZPRFatalReported.
        ZPRSetFatalHandler([this](const Exception& exception) {
            {
                std::lock_guard guard(m_lock);
                m_fatalReasons.push_back(exception.reason());
            }
            throw ZPRFatalReported(exception.reason());
        });
        ZPRSetLogFunction([this](ZPRLogLevel, ZPRLogSource, const std::optional<std::string>&, std::optional<int64_t>, const std::string& message) {
            std::lock_guard guard(m_lock);
            m_logs.push_back(message);
        });
        // Every lifecycle notification is captured in order, and the startup and reload tests
        // compare those sequences.
        for (auto name : { ZPRJavaScriptWillStartLoadingNotification, ZPRBridgeWillDownloadScriptNotification,
                 ZPRBridgeDidDownloadScriptNotification, ZPRJavaScriptWillStartExecutingNotification, ZPRJavaScriptDidLoadNotification,
                 ZPRJavaScriptDidFailToLoadNotification, ZPRBridgeWillReloadNotification, ZPRBridgeWillInvalidateModulesNotification,
                 ZPRBridgeDidInvalidateModulesNotification }) {
            m_observers.push_back(NotificationCenter::defaultCenter().addObserver(std::string(name), nullptr, [this](const Notification& note) {
                std::lock_guard guard(m_lock);
                m_notifications.push_back(note.name);
            }));
        }
        {
            // SetUp also runs again inside the startup-failure loop, so entries left from the
            // previous case are dropped here.
            std::lock_guard guard(m_lock);
            m_notifications.clear();
            m_fatalReasons.clear();
            m_logs.clear();
        }
        // The directory name carries the process id, so separate test processes do not share
        // bundle files; TearDown removes it.
        m_directory = std::filesystem::temp_directory_path() / ("zephra-bridge-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_directory);
    }

    void TearDown() override
    {
        // The captured logs, notifications and journal are printed only when the test failed, as
        // context for the failure.
        if (HasFailure()) {
            std::lock_guard guard(m_lock);
            for (const auto& line : m_logs)
                std::fprintf(stderr, "log: %s\n", line.c_str());
            for (const auto& name : m_notifications)
                std::fprintf(stderr, "notification: %s\n", name.c_str());
            for (const auto& line : journal().snapshot())
                std::fprintf(stderr, "journal: %s\n", line.c_str());
        }
        if (m_bridge) {
            // A strong reference is taken before invalidating; waiting until it is the only owner
            // means the bridge's threads have let go before m_bridge is dropped.
            auto batched = ZPRCxxBridge::of(*m_bridge);
            m_bridge->invalidate();
            if (batched)
                pumpUntil([&] { return batched.use_count() == 1; });
            m_bridge.reset();
        }
        m_observers.clear();
        // Empty functions clear the hooks, because the installed lambdas capture this fixture,
        // which is about to be destroyed.
        ZPRSetLogFunction({});
        ZPRSetFatalHandler({});
        std::filesystem::remove_all(m_directory);
    }

    // The kit followed by the application, as a bundle file; empty when the kit cannot be read.
    std::optional<URL> writeBundle(const std::string& name, const std::string& application)
    {
        std::ifstream kit(ZEPHRA_KIT_BUNDLE, std::ios::binary);
        // An unreadable kit gives std::nullopt, which each caller turns into an ASSERT failure
        // naming ZEPHRA_KIT_BUNDLE.
        if (!kit)
            return std::nullopt;
        std::stringstream text;
        // The newline keeps the application from being joined onto the kit's last line.
        text << kit.rdbuf() << "\n"
             << application;
        return writeFile(name, text.str());
    }

public:
    // Public so that the lambdas in the startup-failure cases can call it through a BridgeTest&.
    URL writeFile(const std::string& name, const std::string& contents)
    {
        auto path = m_directory / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its URL is returned.
        std::ofstream(path, std::ios::binary) << contents;
        return URL::fileURLWithPath(path.string());
    }

protected:
    // Runs the main queue until the condition holds; a generous limit keeps a broken bridge from
    // hanging the suite. Fatal reports thrown out of main-queue work are recorded, not rethrown.
    template <typename Condition>
    bool pumpUntil(Condition condition, std::chrono::seconds limit = 30s)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            // With a limit of 0s and a condition that never holds, as the failure tests use it,
            // this returns almost at once, after turning the loop briefly if at all.
            if (std::chrono::steady_clock::now() > end)
                return false;
            try {
                // One pass of the main run loop, waiting at most 5 ms; the condition is checked
                // again between passes.
                RunLoop::main()->runOnce(std::chrono::milliseconds(5));
            } catch (const ZPRFatalReported&) {
            }
        }
        return true;
    }

    std::shared_ptr<ZPRBridge> startBridge(std::optional<URL> url, dynamic launchOptions = nullptr)
    {
        m_host = std::make_shared<TestHost>(std::move(url));
        // Stored in m_bridge so that TearDown invalidates it; m_host holds the delegate for the
        // fixture's lifetime.
        m_bridge = ZPRBridge::create(ZPRCxxBridge::factory(), m_host, std::move(launchOptions));
        return m_bridge;
    }

    // Builds ["Probe", {rootTag: 1, initialProps: {text}}]; for "call 1" the application records
    // "call 1 on 1, main-queue constants true".
    static dynamic runProbe(const std::string& text)
    {
        dynamic parameters = dynamic::object("rootTag", 1);
        parameters["initialProps"] = dynamic::object("text", text);
        return dynamic::array("Probe", std::move(parameters));
    }

    size_t count(std::string_view notification)
    {
        std::lock_guard guard(m_lock);
        // Counts exact name matches only.
        return std::count(m_notifications.begin(), m_notifications.end(), notification);
    }
    std::vector<std::string> notifications()
    {
        std::lock_guard guard(m_lock);
        return m_notifications;
    }
    std::vector<std::string> fatalReasons()
    {
        std::lock_guard guard(m_lock);
        return m_fatalReasons;
    }
    size_t logsContaining(std::string_view text)
    {
        std::lock_guard guard(m_lock);
        // Matches substrings, so a message only has to contain the text.
        return std::count_if(m_logs.begin(), m_logs.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

public:
    std::mutex m_lock;
    std::vector<std::string> m_notifications; // Guarded by m_lock.
    std::vector<std::string> m_fatalReasons; // Guarded by m_lock.
    std::vector<std::string> m_logs; // Guarded by m_lock.
    // Cleared in TearDown; SetUp adds a fresh set for each test or loop case.
    std::vector<ObserverToken> m_observers;
    std::filesystem::path m_directory;
    std::shared_ptr<ZPRBridgeDelegate> m_host;
    std::shared_ptr<ZPRBridge> m_bridge;
};

// Two calls made while the bundle loads must run in order and fire their completion blocks; later
// calls then go straight through.
TEST_F(BridgeTest, StartsRunsTheBundleAndHoldsEarlyCallsBackInOrder)
{
    auto url = writeBundle("probe.js", kProbeApplication);
    ASSERT_TRUE(url) << "the script-side kit is missing: " << ZEPHRA_KIT_BUNDLE;
    auto bridge = startBridge(url);
    auto batched = ZPRCxxBridge::of(*bridge);
    ASSERT_TRUE(batched);
    // currentBridge() is expected to be the batched bridge, not the outer ZPRBridge.
    EXPECT_EQ(ZPRBridge::currentBridge(), batched);

    // Both calls are made while the bundle is still loading.
    std::mutex orderLock;
    std::vector<int> order;
    for (int call = 1; call <= 2; ++call) {
        // call is captured by value, so each completion block pushes its own number.
        bridge->enqueueJSCall("AppRegistry", "runApplication", runProbe("call " + std::to_string(call)), [&, call] {
            std::lock_guard guard(orderLock);
            order.push_back(call);
        });
    }
    // Waits both for the two records and for DidLoad, because either one alone could be seen
    // before the other.
    ASSERT_TRUE(pumpUntil([&] { return journal().snapshot().size() == 2 && count(ZPRJavaScriptDidLoadNotification) == 1; }));

    EXPECT_EQ(journal().snapshot(),
        (std::vector<std::string> { "call 1 on 1, main-queue constants true", "call 2 on 1, main-queue constants true" }));
    {
        std::lock_guard guard(orderLock);
        EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    }
    EXPECT_EQ(notifications(),
        (std::vector<std::string> { std::string(ZPRJavaScriptWillStartLoadingNotification), std::string(ZPRBridgeWillDownloadScriptNotification),
            std::string(ZPRBridgeDidDownloadScriptNotification), std::string(ZPRJavaScriptWillStartExecutingNotification),
            std::string(ZPRJavaScriptDidLoadNotification) }));
    EXPECT_FALSE(bridge->isLoading());
    EXPECT_TRUE(bridge->isValid());
    auto logger = bridge->performanceLogger();
    EXPECT_EQ(logger->valueForTag(ZPRPerfMainQueueModuleCount), 1);
    // The script size is the whole file: kit, newline and application.
    EXPECT_EQ(logger->valueForTag(ZPRPerfScriptSize), int64_t(std::filesystem::file_size(*url->filePath())));
    EXPECT_GT(logger->valueForTag(ZPRPerfStartup), 0);

    // After loading, calls go straight through.
    bridge->enqueueJSCall("AppRegistry.runApplication", runProbe("later"));
    ASSERT_TRUE(pumpUntil([&] { return journal().snapshot().size() == 3; }));
    EXPECT_EQ(journal().snapshot().back(), "later on 1, main-queue constants true");
}

TEST_F(BridgeTest, StartupFailuresEndTheBridgeInOneFatalReport)
{
    struct Case {
        const char* name;
        std::function<std::optional<URL>(BridgeTest&)> url;
        const char* reason;
    };
    // Each reason is a substring expected in the single fatal report; for the missing file, that
    // is just the file name.
    const Case cases[] = {
        { "no bundle URL", [](BridgeTest&) { return std::optional<URL>(); }, "No bundle URL present." },
        { "missing file", [](BridgeTest& test) { return std::optional<URL>(URL::fileURLWithPath((test.m_directory / "absent.js").string())); },
            "absent.js" },
        { "syntax error", [](BridgeTest& test) { return std::optional<URL>(test.writeFile("broken.js", "var x = ;\n")); },
            "expected expression" },
        { "throw at top level",
            [](BridgeTest& test) { return std::optional<URL>(test.writeFile("throws.js", "throw new Error('bundle gave up');\n")); },
            "bundle gave up" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        journal().reset();
        // startBridge replaces m_bridge, which the TearDown at the end of the previous pass had
        // already invalidated.
        auto bridge = startBridge(testCase.url(*this));
        auto batched = ZPRCxxBridge::of(*bridge);
        ASSERT_TRUE(pumpUntil([&] { return !fatalReasons().empty(); }));
        // Nothing else arrives later: a second error from the same start is ignored.
        batched->handleError(ZPRErrorWithMessage("a second error"));
        // Gives any main-queue work already queued by that error a chance to run before the counts
        // are checked.
        pumpUntil([] { return false; }, 0s);
        EXPECT_EQ(count(ZPRJavaScriptDidFailToLoadNotification), 1u);
        EXPECT_EQ(count(ZPRJavaScriptDidLoadNotification), 0u);
        ASSERT_EQ(fatalReasons().size(), 1u);
        EXPECT_NE(fatalReasons()[0].find(testCase.reason), std::string::npos) << fatalReasons()[0];
        EXPECT_FALSE(batched->isValid());
        EXPECT_FALSE(batched->isLoading());
        EXPECT_EQ(batched->runtime(), nullptr);
        // Dropping the local reference is required; otherwise TearDown's use_count() == 1 wait
        // could not succeed and would run for the whole 30 s.
        batched.reset();
        // Runs teardown and setup by hand, so that each case gets a fresh bridge, observers and
        // records.
        TearDown();
        SetUp();
    }
}

TEST_F(BridgeTest, AnErrorOnTheMainThreadDoesNotWaitForAJavaScriptThreadThatWaitsForTheMainThread)
{
    // The stalled host keeps the bridge loading, so the errors below arrive during startup.
    auto host = std::make_shared<StalledHost>();
    m_host = host;
    m_bridge = ZPRBridge::create(ZPRCxxBridge::factory(), host);
    auto batched = ZPRCxxBridge::of(*m_bridge);

    std::latch javaScriptThreadWaits(1);
    // The script thread blocks waiting on the main thread while the main thread raises an error;
    // handleError must not wait for the script thread, or the two would deadlock.
    batched->jsThread()->ensureOnJavaScriptThread([&] {
        javaScriptThreadWaits.count_down();
        // Blocks until the main queue runs this empty block, which happens only once the test
        // pumps the loop at the next pumpUntil.
        ZPRRunOnMainQueueSync([] {});
    });
    // The latch ensures the script-thread task has started before any error is raised.
    javaScriptThreadWaits.wait();
    // Two errors race; the bridge fails once.
    std::thread other([&] { batched->handleError(ZPRErrorWithMessage("from another thread")); });
    batched->handleError(ZPRErrorWithMessage("from the main thread"));
    other.join();
    ASSERT_TRUE(pumpUntil([&] { return !fatalReasons().empty(); }));
    pumpUntil([] { return false; }, 0s);
    EXPECT_EQ(count(ZPRJavaScriptDidFailToLoadNotification), 1u);
    EXPECT_EQ(fatalReasons().size(), 1u);
}

TEST_F(BridgeTest, ReloadRunsTheBundleAgainInAFreshBatchedBridge)
{
    auto url = writeBundle("probe.js", kProbeApplication);
    ASSERT_TRUE(url) << "the script-side kit is missing: " << ZEPHRA_KIT_BUNDLE;
    auto bridge = startBridge(url, dynamic::object("launchedFrom", "test"));
    ASSERT_TRUE(pumpUntil([&] { return count(ZPRJavaScriptDidLoadNotification) == 1; }));
    auto first = ZPRCxxBridge::of(*bridge);
    auto firstLogger = bridge->performanceLogger();

    bridge->reload();
    ASSERT_TRUE(pumpUntil([&] { return count(ZPRJavaScriptDidLoadNotification) == 2; }));
    auto second = ZPRCxxBridge::of(*bridge);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_NE(bridge->performanceLogger(), firstLogger);
    // The launch options given at start are expected to be gone after reload.
    EXPECT_TRUE(bridge->launchOptions().isNull());
    EXPECT_FALSE(first->isValid());

    auto names = notifications();
    // WillStartLoading must come after WillReload, meaning loading started again because of the
    // reload.
    auto reloadAt = std::find(names.begin(), names.end(), ZPRBridgeWillReloadNotification);
    ASSERT_NE(reloadAt, names.end());
    EXPECT_NE(std::find(reloadAt, names.end(), ZPRJavaScriptWillStartLoadingNotification), names.end());
    EXPECT_EQ(count(ZPRJavaScriptWillStartExecutingNotification), 2u);

    // A call handed to the old batched bridge is dropped at once; the new one runs the application.
    auto token = std::make_shared<int>(0);
    first->enqueueJSCall("AppRegistry", "runApplication", runProbe("old"), [token] {});
    EXPECT_EQ(token.use_count(), 1);
    // The outer bridge forwards to the new batched bridge, so only "new" is recorded.
    bridge->enqueueJSCall("AppRegistry", "runApplication", runProbe("new"));
    ASSERT_TRUE(pumpUntil([&] { return !journal().snapshot().empty(); }));
    EXPECT_EQ(journal().snapshot(), (std::vector<std::string> { "new on 1, main-queue constants true" }));
}

// The outer bridge and the batched bridge are both invalidated, yet each module must be torn down
// once, on its own queue.
TEST_F(BridgeTest, InvalidationTearsEveryModuleDownOnItsOwnQueueOnce)
{
    auto url = writeBundle("probe.js", kProbeApplication);
    ASSERT_TRUE(url) << "the script-side kit is missing: " << ZEPHRA_KIT_BUNDLE;
    auto bridge = startBridge(url);
    bridge->enqueueJSCall("AppRegistry", "runApplication", runProbe("hello"));
    ASSERT_TRUE(pumpUntil([&] { return journal().snapshot().size() == 1; }));

    auto batched = ZPRCxxBridge::of(*bridge);
    bridge->invalidate();
    batched->invalidate();
    ASSERT_TRUE(pumpUntil([&] { return count(ZPRBridgeDidInvalidateModulesNotification) == 1; }));
    // Waits for the bridge's threads to release the batched bridge before the checks below; the
    // result is ignored.
    pumpUntil([&] { return batched.use_count() == 1; });
    {
        std::lock_guard guard(journal().lock);
        EXPECT_EQ(journal().invalidations, 2);
        EXPECT_TRUE(journal().probeInvalidatedOnItsQueue);
        EXPECT_TRUE(journal().mainProbeInvalidatedOnMain);
    }
    EXPECT_EQ(count(ZPRBridgeWillInvalidateModulesNotification), 1u);
    // One log line despite two invalidate() calls.
    EXPECT_EQ(logsContaining("Invalidating <ZPRCxxBridge"), 1u);
    EXPECT_FALSE(batched->isValid());
    EXPECT_EQ(ZPRBridge::currentBridge(), nullptr);
    EXPECT_EQ(batched->runtime(), nullptr);
    EXPECT_TRUE(batched->moduleDataByID().empty());
}

TEST_F(BridgeTest, ModuleTablesFollowTheNamingRules)
{
    auto host = std::make_shared<TestHost>(std::nullopt);
    // The stalled host keeps this bridge loading; the tables are complete once start() returns.
    class Host final : public ZPRBridgeDelegate, public ZPRBridgeDelegateExtraModules, public ZPRBridgeDelegateSourceLoading {
    public:
        std::optional<URL> sourceURLForBridge(ZPRBridge&) override { return std::nullopt; }
        // Returns the same instance each time, so that identity can be compared below.
        std::vector<ZPRReadyModule> extraModulesForBridge(ZPRBridge&) override { return { ZPRReadyModule::of(handMade) }; }
        void loadSourceForBridge(ZPRBridge&, ZPRJavaScriptLoader::ProgressBlock, ZPRJavaScriptLoader::CompletionBlock) override { }
        std::shared_ptr<ZPRHandMade> handMade = std::make_shared<ZPRHandMade>();
    };
    auto stalled = std::make_shared<Host>();
    m_host = stalled;
    m_bridge = ZPRBridge::create(ZPRCxxBridge::factory(), stalled);
    auto batched = ZPRCxxBridge::of(*m_bridge);

    // The ready-made instance keeps its name; of two registered classes, the later takes the name.
    EXPECT_EQ(m_bridge->moduleForName("HandMade"), stalled->handMade);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZPRTwinSecond>(m_bridge->moduleForName("Twin")));
    EXPECT_EQ(logsContaining("Attempted to register ZPRBridgeModule class"), 1u);
    auto classes = m_bridge->moduleClasses();
    ASSERT_FALSE(classes.empty());
    // The hand-made module's class is expected at the front of the class list.
    EXPECT_EQ(classes.front(), &ZPRModuleClassOf<ZPRHandMade>());

    // Look-ups create on first use; an unknown name logs when asked to load lazily.
    EXPECT_FALSE(m_bridge->moduleIsInitialized(ZPRModuleClassOf<ZPRProbe>()));
    EXPECT_TRUE(m_bridge->moduleForClass<ZPRProbe>());
    EXPECT_TRUE(m_bridge->moduleIsInitialized(ZPRModuleClassOf<ZPRProbe>()));
    // LoadIfMissing with an unknown name gives nullptr and logs one line.
    EXPECT_EQ(m_bridge->moduleForName("Nowhere", ZPRModuleLookup::LoadIfMissing), nullptr);
    EXPECT_EQ(logsContaining("Unable to find module for Nowhere"), 1u);

    // A class added late joins this bridge only.
    EXPECT_EQ(m_bridge->moduleForName("Late"), nullptr);
    // Adds the class after start to this bridge alone; the lookup that failed just before now
    // finds it.
    m_bridge->registerAdditionalModuleClasses({ &ZPRModuleClassOf<ZPRLate>() });
    EXPECT_TRUE(std::dynamic_pointer_cast<ZPRLate>(m_bridge->moduleForName("Late")));
    EXPECT_EQ(m_bridge->moduleClasses().back(), &ZPRModuleClassOf<ZPRLate>());

    // The main-queue module is prepared on the main queue during start.
    ASSERT_TRUE(pumpUntil([&] { return m_bridge->moduleIsInitialized(ZPRModuleClassOf<ZPRMainProbe>()); }));
    EXPECT_TRUE(batched->moduleSetupComplete());
}

} // namespace
} // namespace zephra
