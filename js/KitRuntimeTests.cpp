// The bundled kit with an application behind it, run by the engine's own script runtime: the
// engine's side of the protocol is played by plain script functions and by calls from here.

#include "ZephraCommon/jsi/jsi/JSIDynamic.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"
#include "dynamic/dynamic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zephra {
namespace {

using namespace std::string_literals;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which
// SetUp() then rejects.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Script numbers come back as doubles, so the expected JSON texts write them with a fraction.
class KitRuntimeTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string app = readFile(ZEPHRA_KIT_HELLO_APP);
        ASSERT_FALSE(app.empty()) << "missing " << ZEPHRA_KIT_HELLO_APP;
        m_runtime = jsi::makeSpiderMonkeyRuntime();
        // The proxy answers only 'Echo' and builds that module once through __qzGenNativeModule,
        // keeping it in echoModule so later lookups return the same object; every other name gives
        // null.
        evaluate(R"(
            var engineLog = [];
            var echoModule = null;
            globalThis.nativeLoggingHook = function (message, level) { engineLog.push([level, message]); };
            globalThis.nativeModuleProxy = new Proxy({}, {
                get: function (target, name) {
                    if (name !== 'Echo') return null;
                    if (!echoModule) echoModule = __qzGenNativeModule(['Echo', null, ['echo', 'record'], [0]], 0).module;
                    return echoModule;
                },
            });
        )");
        // The source URL only labels the app script, for example in its stack lines.
        evaluate(app, "hello.js");
    }

    // Evaluates a script and converts its completion value into a dynamic.
    dynamic evaluate(const std::string& script, const std::string& sourceURL = "test.js")
    {
        return jsi::dynamicFromScriptValue(*m_runtime,
            m_runtime->evaluateJavaScript(std::make_shared<jsi::StringBuffer>(script), sourceURL));
    }

    // Calls one of the bridge's three functions the way the engine does: without a receiver.
    dynamic callBridge(const char* function, std::initializer_list<dynamic> arguments)
    {
        // The bridge object is looked up on each call, so a call made before the kit installs
        // __qzBatchedBridge throws instead of returning.
        jsi::Function entry = m_runtime->global()
                                  .getPropertyAsObject(*m_runtime, "__qzBatchedBridge")
                                  .getPropertyAsFunction(*m_runtime, function);
        std::vector<jsi::Value> values;
        for (const dynamic& argument : arguments)
            values.push_back(jsi::scriptValueFromDynamic(*m_runtime, argument));
        // The entry is called with no receiver. Promise jobs then run before the returned queue is
        // converted, so their effects show in engineLog or in the next flushed queue.
        jsi::Value queue = entry.call(*m_runtime, static_cast<const jsi::Value*>(values.data()), values.size());
        m_runtime->drainMicrotasks();
        return jsi::dynamicFromScriptValue(*m_runtime, queue);
    }

    std::unique_ptr<jsi::Runtime> m_runtime;
};

TEST_F(KitRuntimeTest, ApplicationRunsThroughTheBatchedBridge)
{
    dynamic parameters = dynamic::object("rootTag", 1);
    parameters["initialProps"] = dynamic::object("name", "ann");
    // The name "ann" from initialProps and rootTag 1 both appear in the logged "hello ann on 1".
    dynamic queue = callBridge("callFunctionReturnFlushedQueue", { "AppRegistry"s, "runApplication"s, dynamic::array("Hello"s, parameters) });
    EXPECT_EQ(toJson(queue), R"([[0.0],[0.0],[["ann",0.0,1.0]],0.0])");
    EXPECT_EQ(toJson(evaluate("engineLog")), R"([[1.0,"hello ann on 1"]])");

    // The promise's then runs as a microtask; its call waits for the next hand-over.
    EXPECT_TRUE(callBridge("invokeCallbackAndReturnFlushedQueue", { 0, dynamic::array("ann!"s) }).isNull());
    // flushedQueue hands over the call that the promise's then queued during the previous bridge
    // call.
    EXPECT_EQ(toJson(callBridge("flushedQueue", {})), R"([[0.0],[1.0],[["echoed ann!"]],1.0])");

    callBridge("callFunctionReturnFlushedQueue", { "AppRegistry"s, "unmountApplicationComponentAtRootTag"s, dynamic::array(1) });
    EXPECT_EQ(toJson(evaluate("engineLog[engineLog.length - 1]")), R"([1.0,"goodbye 1"])");
}

TEST_F(KitRuntimeTest, ErrorsReachTheExceptionsManager)
{
    // Replaces nativeModuleProxy with a proxy that answers 'ExceptionsManager' with a recording
    // object and forwards every other name to the previous proxy, read from its property
    // descriptor.
    evaluate(R"(
        var reports = [];
        var exceptions = { reportException: function (data) { reports.push(data); } };
        var lookUp = Object.getOwnPropertyDescriptor(globalThis, 'nativeModuleProxy').value;
        globalThis.nativeModuleProxy = new Proxy({}, {
            get: function (target, name) { return name === 'ExceptionsManager' ? exceptions : lookUp[name]; },
        });
    )");
    // "Missing" was never registered, so runApplication throws and the kit sends a report to
    // reportException; reports[0] is the first one.
    callBridge("callFunctionReturnFlushedQueue", { "AppRegistry"s, "runApplication"s, dynamic::array("Missing"s, dynamic::object()) });
    dynamic report = evaluate("reports[0]");
    ASSERT_TRUE(report.isObject());
    EXPECT_EQ(report["isFatal"], dynamic(true));
    EXPECT_EQ(report["message"].asString(), "Application \"Missing\" has not been registered (registered: Hello)");
    ASSERT_TRUE(report["stack"].isArray());
    EXPECT_FALSE(report["stack"].empty()) << "SpiderMonkey's stack lines are parsed into frames";
}

} // namespace
} // namespace zephra
