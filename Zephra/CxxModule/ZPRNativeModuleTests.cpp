/*
 * Tests how native module classes, once turned into a ModuleRegistry by createNativeModules, show
 * up in configs, run asynchronous and synchronous calls, and refuse bad calls. The fixture builds
 * one ZPRModuleData record for each of the three sample classes, all sharing one recording host
 * and one set of decorator services. The registry numbers modules in the order of those records,
 * so the tests address them as 0, 1 and 2, and address methods by the order they are exported in.
 * Results reach the test as callbacks recorded by the host, while refusals either throw
 * std::invalid_argument or show up in the captured log.
 */
#include "Zephra/CxxModule/ZPRNativeModule.h"

#include "Zephra/Base/NativeModules/ZPREventEmitter.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace zephra {
namespace {

// Method ids follow the order of exportedMethods: add is 0, load 1, nothing 2 and twice 3. The
// emitter base then adds addListener and removeListeners, which is why the range checks below
// quote [0..6).
class ZPRSampleModule : public ZPREventEmitter, public ZPRConstantsExporting {
public:
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods()
    {
        return {
            ZPRExport<&ZPRSampleModule::add, "add:(double)a b:(double)b callback:(ZPRResponseSenderBlock)callback">(),
            ZPRExport<&ZPRSampleModule::load, "load:(NSString *)name resolve:(ZPRPromiseResolveBlock)resolve reject:(ZPRPromiseRejectBlock)reject">(),
            ZPRExportSync<&ZPRSampleModule::nothing, "nothing">(),
            ZPRExportSync<&ZPRSampleModule::twice, "twice:(double)value">(),
        };
    }
    // These constants become the second element of the module's config, seen as {"answer":42} in
    // the config test.
    dynamic constantsToExport() override { return dynamic::object("answer", 42); }

    // The sum goes back as a one-element array, so a=2 and b=3.5 reach the script as [5.5].
    void add(double a, double b, ZPRResponseSenderBlock callback) { callback({ a + b }); }
    void load(std::optional<std::string> name, ZPRPromiseResolveBlock resolve, ZPRPromiseRejectBlock)
    {
        // A missing name turns into "?"; the reject block is never called here.
        resolve(dynamic("loaded " + name.value_or("?")));
    }
    // An empty optional reaches the caller as a null dynamic.
    std::optional<dynamic> nothing() { return std::nullopt; }
    double twice(double value) { return value * 2; }
};

class ZPRInlineModule : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods() { return { ZPRExport<&ZPRInlineModule::touch, "touch">() }; }
    // Returning the script-thread queue makes the call run inline on the calling thread, which the
    // test checks right after the call without waiting.
    std::shared_ptr<DispatchQueue> methodQueue() const override { return ZPRScriptThreadQueue(); }
    void touch() { touchedOn = std::this_thread::get_id(); }
    // Holds a default-constructed id until touch runs.
    std::thread::id touchedOn;
};

class ZPRNeverMade : public ZPRBridgeModule {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    // Because newInstance yields nullptr, the module has no method queue, so a call to it is only
    // logged as an info message and nothing throws.
    static std::shared_ptr<ZPRNeverMade> newInstance() { return nullptr; }
    static std::vector<ZPRExportedMethod> exportedMethods() { return { ZPRExport<&ZPRNeverMade::touch, "touch">() }; }
    void touch() { }
};

class ZPRNativeModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto services = ZPRBridgeModuleDecorator::forBridge(host);
        records = {
            std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPRSampleModule>(), host, services),
            std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPRInlineModule>(), host, services),
            std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPRNeverMade>(), host, services),
        };
        // Modules get their registry indices from the order of records: SampleModule 0,
        // InlineModule 1, NeverMade 2.
        registry = std::make_unique<ModuleRegistry>(createNativeModules(records, host));
    }

    std::shared_ptr<ZPRRecordingModuleHost> host = std::make_shared<ZPRRecordingModuleHost>();
    std::vector<std::shared_ptr<ZPRModuleData>> records;
    std::unique_ptr<ModuleRegistry> registry;
    ZPRCapturedLog log;
};

TEST_F(ZPRNativeModuleTest, ConfigsListOwnMethodsThenEmitterMethods)
{
    auto config = registry->configForModule("SampleModule");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->index, 0u);
    // In this config, [1] matches the id of load, the only promise method, and [2,3] match the ids
    // of the synchronous methods nothing and twice.
    EXPECT_EQ(toJson(config->config),
        R"(["SampleModule",{"answer":42},["add","load","nothing","twice","addListener","removeListeners"],[1],[2,3]])");
    // The expected names drop the ZPR prefix, even for the two classes whose moduleName() returns
    // an empty string.
    EXPECT_EQ(registry->moduleNames(), (std::vector<std::string> { "SampleModule", "InlineModule", "NeverMade" }));
}

TEST_F(ZPRNativeModuleTest, AsynchronousCallsRunOnTheMethodQueueAndAnswerThroughCallbacks)
{
    // The method's parameters come first and callback ids after them: add(2, 3.5) answers through
    // callback 7.
    registry->callModuleMethod(0, 0, dynamic::array(2, 3.5, 7), -1);
    // For load, "x" is the name, 8 the resolve id and 9 the reject id, so the answer arrives on 8.
    registry->callModuleMethod(0, 1, dynamic::array("x", 8, 9), -1);
    auto callbacks = host->waitForCallbacks(2);
    EXPECT_EQ(callbacks[0].id, 7);
    EXPECT_EQ(callbacks[0].arguments, dynamic::array(5.5));
    EXPECT_EQ(callbacks[1].id, 8);
    EXPECT_EQ(callbacks[1].arguments, dynamic::array("loaded x"));

    registry->callModuleMethod(1, 0, dynamic::array(), -1);
    auto inlineModule = std::static_pointer_cast<ZPRInlineModule>(records[1]->instance());
    EXPECT_EQ(inlineModule->touchedOn, std::this_thread::get_id()) << "the script-thread marker runs methods inline";

    // A module without a method queue does not throw; the call is refused through an info log
    // line.
    registry->callModuleMethod(2, 0, dynamic::array(), -1);
    EXPECT_TRUE(log.contains(ZPRLogLevelInfo, "Attempted to invoke `0` (method ID) on `NeverMade` (NativeModule name) without a method queue."));
}

TEST_F(ZPRNativeModuleTest, SynchronousCalls)
{
    // twice(21) comes back as the double 42.0.
    EXPECT_EQ(registry->callModuleMethodSync(0, 3, dynamic::array(21)), dynamic(42.0));
    EXPECT_EQ(registry->callModuleMethodSync(0, 2, dynamic::array()), dynamic(nullptr));
    // Once the host reports itself invalid, a synchronous call returns an empty optional instead
    // of running.
    host->valid = false;
    EXPECT_EQ(registry->callModuleMethodSync(0, 3, dynamic::array(21)), std::nullopt) << "an invalid bridge runs nothing";
}

TEST_F(ZPRNativeModuleTest, BadCallsAreRefusedNamingModuleAndMethod)
{
    struct Case {
        const char* name;
        bool synchronous;
        unsigned int methodId;
        dynamic arguments;
        const char* text;
    };
    // Each case is checked for the exact what() text of the std::invalid_argument it must throw.
    // Every case calls module 0, and an id equal to the method count (6) is already out of range.
    const Case cases[] = {
        { "idOutOfRange", false, 6, dynamic::array(), "methodId 6 out of range [0..6) in module SampleModule" },
        { "syncIdOutOfRange", true, 99, dynamic::array(), "methodId 99 out of range [0..6) in module SampleModule" },
        { "argumentsNotArray", false, 0, dynamic::object(), "method parameters should be array, but are object (SampleModule.add)" },
        { "asyncCalledSync", true, 0, dynamic::array(1, 2, 3), "Method SampleModule.add is asynchronous but invoked synchronously" },
        { "promiseCalledSync", true, 1, dynamic::array("x", 1, 2), "Method SampleModule.load is asynchronous but invoked synchronously" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            dynamic arguments = c.arguments;
            if (c.synchronous)
                registry->callModuleMethodSync(0, c.methodId, std::move(arguments));
            else
                registry->callModuleMethod(0, c.methodId, std::move(arguments), -1);
            // This line is reached only when the call returned without throwing.
            ADD_FAILURE() << "expected an error";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    // A wrong count or a bad callback id is refused where the call runs.
    registry->callModuleMethodSync(0, 3, dynamic::array(1, 2));
    // A wrong argument count is logged as an error rather than thrown, so this test checks the log
    // instead of catching an exception.
    EXPECT_TRUE(log.contains(ZPRLogLevelError, "SampleModule.twice was called with 2 arguments but expects 1; the call is refused."));
}

} // namespace
} // namespace zephra
