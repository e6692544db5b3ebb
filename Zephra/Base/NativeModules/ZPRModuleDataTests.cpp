/*
 * Tests ZPRModuleData against a recording host: script names derived from classes, whether a
 * record needs main-queue set-up and the warnings this logs, lazy creation and set-up of
 * instances, the method queue and its label, failed creation, an invalid host, early start,
 * constants gathered afresh per read, concurrent first use, and the order of exported methods.
 * Because gtest builds the fixture per test, each test has its own host and captured log, so
 * warning counts reflect only that test's records. offMainThread lets a test call from a worker
 * thread while the main thread serves the main queue, so dispatches the record makes to the main
 * queue can run instead of waiting forever.
 */
#include "Zephra/Base/NativeModules/ZPRModuleData.h"

#include "Zephra/Base/NativeModules/ZPREventEmitter.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace zephra {
namespace {

// An empty moduleName means the script name is derived from the class name.
class ZPRFooManager : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
};
class ZPRBarDeclared : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return "ZPRBar"; }
};
class Qux : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
};
// Declares a name carrying the prefix twice, to show that only one prefix is removed.
class ZPRDoublePrefix : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return "ZPRZPRTwice"; }
};

// Traced: ZPRFooManager has an empty name, so its class name loses the prefix and gives
// "FooManager". A declared "ZPRBar" also loses the prefix and gives "Bar". "Qux" has no prefix and
// is kept. "ZPRZPRTwice" loses only one prefix and gives "ZPRTwice". className itself keeps the
// prefix.
TEST(ZPRModuleData, ScriptNames)
{
    EXPECT_EQ(ZPRModuleNameOfClass(ZPRModuleClassOf<ZPRFooManager>()), "FooManager");
    EXPECT_EQ(ZPRModuleNameOfClass(ZPRModuleClassOf<ZPRBarDeclared>()), "Bar");
    EXPECT_EQ(ZPRModuleNameOfClass(ZPRModuleClassOf<Qux>()), "Qux");
    EXPECT_EQ(ZPRModuleNameOfClass(ZPRModuleClassOf<ZPRDoublePrefix>()), "ZPRTwice");
    EXPECT_EQ(ZPRModuleClassOf<ZPRFooManager>().className, "ZPRFooManager");
}

// Counts its instances and remembers the thread that made each.
class ZPRCountedModule : public ZPRBridgeModule, public ZPRInitializing {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    // The counter is static and shared by every record in every test, so tests compare it with a
    // value read beforehand, never with zero.
    static inline std::atomic<int> s_created { 0 };
    ZPRCountedModule() { ++s_created; }
    void initialize() override { ++initializeCalls; }
    std::atomic<int> initializeCalls { 0 };
};

// Has a custom initializer and declares no requiresMainQueueSetup, so its record must decide on
// main-queue set-up and warn about it.
class ZPRCustomInit : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
    static constexpr bool kHasCustomInitializer = true;
    ZPRCustomInit() { createdOnMainThread = Thread::isMainThread(); }
    bool createdOnMainThread = false;
};
// Declaring requiresMainQueueSetup false overrides the custom-initializer rule, and no warning is
// logged.
class ZPRCustomInitOffMain : public ZPRCustomInit {
public:
    static bool requiresMainQueueSetup() { return false; }
};
// Only the first call answers with an object and later calls answer null, so a test can tell a
// fresh gather from a stored result.
class ZPRWithConstants : public ZPRBridgeModule, public ZPRConstantsExporting {
public:
    static std::string_view moduleName() { return ""; }
    dynamic constantsToExport() override
    {
        ++calls;
        return calls == 1 ? dynamic::object("first", true) : dynamic(nullptr);
    }
    std::atomic<int> calls { 0 };
};
// Supplies its own queue, so the record makes none and queueName stays empty.
class ZPROwnQueue : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    std::shared_ptr<DispatchQueue> methodQueue() const override { return mainQueue(); }
};
// newInstance gives null, to exercise failed creation.
class ZPRNilFactory : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    static std::shared_ptr<ZPRNilFactory> newInstance() { return nullptr; }
};

class ZPRModuleDataTest : public ::testing::Test {
protected:
    // Every record shares the fixture's host as its bridge, with service objects made for that
    // host.
    template <typename T>
    std::shared_ptr<ZPRModuleData> record()
    {
        return std::make_shared<ZPRModuleData>(ZPRModuleClassOf<T>(), host, ZPRBridgeModuleDecorator::forBridge(host));
    }
    // Runs work on another thread while this (main) thread serves the main queue.
    void offMainThread(std::function<void()> work)
    {
        std::atomic<bool> done { false };
        std::thread thread([&] {
            work();
            done = true;
            // The empty block wakes the main run loop, so the waiting loop can re-check done
            // without sitting out the 100 ms bound.
            mainQueue()->async([] {});
        });
        while (!done)
            RunLoop::main()->runOnce(std::chrono::milliseconds(100));
        thread.join();
    }

    std::shared_ptr<ZPRRecordingModuleHost> host = std::make_shared<ZPRRecordingModuleHost>();
    ZPRCapturedLog log;
};

TEST_F(ZPRModuleDataTest, MainQueueSetUpIsDecidedFromTheClass)
{
    struct Case {
        const char* name;
        std::shared_ptr<ZPRModuleData> record;
        bool requiresMainQueue;
        const char* warning;
    };
    // The records are built here, before the loop, so the final count covers every warning their
    // construction logged: one each for customInit and constants, and none for the two that
    // declare false.
    const Case cases[] = {
        { "declaredNo", record<ZPRFooManager>(), false, nullptr },
        { "customInit", record<ZPRCustomInit>(), true, "Module ZPRCustomInit requires main queue setup since it overrides `init`" },
        { "customInitDeclaredNo", record<ZPRCustomInitOffMain>(), false, nullptr },
        { "constants", record<ZPRWithConstants>(), true, "Module ZPRWithConstants requires main queue setup since it overrides `constantsToExport`" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record->requiresMainQueueSetup(), c.requiresMainQueue);
        if (c.warning) {
            EXPECT_TRUE(log.contains(ZPRLogLevelWarning, c.warning));
        }
    }
    EXPECT_EQ(log.count(ZPRLogLevelWarning), 2u);
}

// Both records are read from a worker thread. The ZPRCustomInit record needs main-queue set-up, so
// its instance is built through a synchronous dispatch to the main queue (hence the warning) while
// offMainThread serves that queue. The record that declares false builds its instance on the
// worker.
TEST_F(ZPRModuleDataTest, MainQueueModulesAreCreatedOnTheMainQueue)
{
    auto onMain = record<ZPRCustomInit>();
    auto offMain = record<ZPRCustomInitOffMain>();
    std::shared_ptr<ZPRBridgeModule> mainInstance;
    std::shared_ptr<ZPRBridgeModule> otherInstance;
    offMainThread([&] {
        mainInstance = onMain->instance();
        otherInstance = offMain->instance();
    });
    EXPECT_TRUE(std::static_pointer_cast<ZPRCustomInit>(mainInstance)->createdOnMainThread);
    EXPECT_FALSE(std::static_pointer_cast<ZPRCustomInit>(otherInstance)->createdOnMainThread);
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "ZPRBridge required dispatch_sync to load ZPRCustomInit. This may lead to deadlocks"));
}

TEST_F(ZPRModuleDataTest, InstancesAreMadeOnFirstUseAndSetUp)
{
    int before = ZPRCountedModule::s_created;
    // Building the record must not create an instance; creation waits for first use.
    auto counted = record<ZPRCountedModule>();
    EXPECT_FALSE(counted->hasInstance());
    EXPECT_EQ(ZPRCountedModule::s_created, before);

    std::vector<const void*> announced;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver("ZPRDidInitializeModuleNotification", host.get(),
        [&](const Notification& notification) { announced.push_back(notification.userInfoValue<std::shared_ptr<ZPRBridgeModule>>("module")->get()); });

    // methodQueue() is the first use here. It creates the instance and injects the host, the four
    // services and a queue labelled "com.zephra." + "CountedModule" + "Queue".
    std::shared_ptr<DispatchQueue> queue = counted->methodQueue();
    ASSERT_TRUE(counted->hasInstance());
    auto module = std::static_pointer_cast<ZPRCountedModule>(counted->instance());
    EXPECT_EQ(ZPRCountedModule::s_created, before + 1);
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->label(), "com.zephra.CountedModuleQueue");
    EXPECT_EQ(counted->queueName(), "com.zephra.CountedModuleQueue");
    EXPECT_EQ(module->methodQueue(), queue);
    EXPECT_EQ(module->bridge(), host);
    EXPECT_TRUE(module->callableJSModules() && module->moduleRegistry() && module->bundleManager() && module->viewRegistry_DEPRECATED());
    EXPECT_EQ(module->initializeCalls, 1);
    // A second read must not run initialize() again, register for frame updates again or announce
    // the module again.
    counted->instance();
    EXPECT_EQ(module->initializeCalls, 1);
    EXPECT_EQ(host->frameUpdateRegistrations, 1);
    EXPECT_EQ(announced, std::vector<const void*> { module.get() });

    // After invalidate, methodQueue() returns null rather than making a new queue.
    counted->invalidate();
    EXPECT_FALSE(counted->methodQueue());

    auto own = record<ZPROwnQueue>();
    EXPECT_EQ(own->methodQueue(), mainQueue());
    EXPECT_EQ(own->queueName(), "");
}

TEST_F(ZPRModuleDataTest, NilFactoryInvalidBridgeAndEarlyStart)
{
    // Creation fails once and is not retried: both reads give null, and only one warning is
    // logged.
    auto nil = record<ZPRNilFactory>();
    EXPECT_FALSE(nil->instance());
    EXPECT_FALSE(nil->instance());
    EXPECT_FALSE(nil->hasInstance());
    EXPECT_FALSE(nil->methodQueue());
    EXPECT_EQ(log.count(ZPRLogLevelWarning), 1u) << "creation is never retried";
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "The module ZPRNilFactory is returning nil from its constructor."));

    host->valid = false;
    auto invalid = record<ZPRCountedModule>();
    EXPECT_FALSE(invalid->instance());
    host->valid = true;

    // Set up before the bridge finished its module part: not finished, and no longer main-queue bound.
    host->setupComplete = false;
    // Built while the host reports setup as incomplete: the instance is made on the calling thread
    // and the record stops requiring main-queue set-up. Frame-update registration waits until a
    // later instance() call once setup is complete.
    auto early = std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPRCustomInit>(), host, ZPRBridgeModuleDecorator::forBridge(host));
    EXPECT_TRUE(early->instance());
    EXPECT_FALSE(early->requiresMainQueueSetup());
    EXPECT_EQ(host->frameUpdateRegistrations, 0);
    host->setupComplete = true;
    early->instance();
    EXPECT_EQ(host->frameUpdateRegistrations, 1);
}

// Both reads run off the main thread, so each gather is dispatched to the main queue. The first
// read gets the object. The second gathers again because the stored constants were cleared, and
// the module's null answer is reported as an empty object. calls == 2 shows nothing was cached. A
// module that exports no constants yields null.
TEST_F(ZPRModuleDataTest, ConstantsAreGatheredAfreshForEachRead)
{
    auto constants = record<ZPRWithConstants>();
    dynamic first;
    dynamic second;
    offMainThread([&] {
        first = constants->exportedConstants();
        second = constants->exportedConstants();
    });
    EXPECT_EQ(first, dynamic::object("first", true));
    EXPECT_EQ(second, dynamic::object()) << "a null answer counts as empty";
    EXPECT_EQ(std::static_pointer_cast<ZPRWithConstants>(constants->instance())->calls, 2);
    EXPECT_TRUE(log.contains(ZPRLogLevelWarning, "Required dispatch_sync to load constants for ZPRWithConstants."));
    EXPECT_TRUE(record<ZPRFooManager>()->exportedConstants().isNull());
}

// Twenty rounds, where the latch releases the three threads together and one of them goes through
// methodQueue() first. Each round must construct exactly one module, run initialize() once and
// give every thread the same instance.
TEST_F(ZPRModuleDataTest, ConcurrentFirstUseCreatesTheModuleOnce)
{
    for (int round = 0; round < 20; ++round) {
        int before = ZPRCountedModule::s_created;
        auto counted = record<ZPRCountedModule>();
        std::latch start(3);
        std::vector<std::shared_ptr<ZPRBridgeModule>> seen(3);
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[i] = i == 0 ? counted->instance() : (i == 1 ? (counted->methodQueue(), counted->instance()) : counted->instance());
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(ZPRCountedModule::s_created, before + 1);
        EXPECT_TRUE(seen[0] && seen[0] == seen[1] && seen[1] == seen[2]);
        EXPECT_EQ(std::static_pointer_cast<ZPRCountedModule>(seen[0])->initializeCalls, 1);
    }
}

// Derives from ZPREventEmitter, whose methods are listed after the class's own. Its own
// addListener repeats an emitter method name.
class ZPRListening : public ZPREventEmitter {
public:
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods()
    {
        // The second export gives no script name of its own, so "addListener" is taken from the
        // signature text.
        return { ZPRExport<&ZPRListening::ping, "ping">(), ZPRExport<&ZPRListening::addListener, "addListener:(NSString *)eventName">() };
    }
    void ping() { }
};

TEST_F(ZPRModuleDataTest, OwnMethodsComeFirstAndEmitterMethodsLast)
{
    auto listening = record<ZPRListening>();
    std::vector<std::string> names;
    for (const auto& method : listening->methods())
        names.push_back(method->JSMethodName());
    EXPECT_EQ(names, (std::vector<std::string> { "ping", "addListener", "addListener", "removeListeners" }));
    // By name, the later method of a duplicate name wins.
    EXPECT_EQ(listening->methodsByName().at("addListener"), listening->methods()[2]);
    // The expected name is the class name without its prefix.
    EXPECT_EQ(listening->name(), "Listening");
}

} // namespace
} // namespace zephra
