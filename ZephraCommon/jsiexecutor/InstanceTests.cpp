/*
 * Tests an Instance that runs a small batched-bridge script on the SpiderMonkey executor against
 * two recording native modules, covering the installed globals, the module proxy, call queues,
 * synchronous calls, callbacks, error reporting, microtasks, call invokers, memory pressure,
 * bundles and teardown. The fixture builds one registry whose modules append to a shared call log.
 * initialize() runs initializeBridge synchronously on the test message thread. start() then queues
 * the script load on that thread. eval() and calls() both run behind everything already queued, so
 * each one sees the load and any earlier script calls as finished. The bridge must be initialised
 * before an asynchronous load, because an uninitialised Instance throws std::logic_error.
 */
#include "ZephraCommon/cxxzephra/Instance.h"

#include "ZephraCommon/cxxzephra/IndexedRAMBundleWriter.h"
#include "ZephraCommon/cxxzephra/JSIndexedRAMBundle.h"
#include "ZephraCommon/cxxzephra/MemoryPressure.h"
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"
#include "ZephraCommon/cxxzephra/RAMBundleRegistry.h"
#include "ZephraCommon/jsi/jsi/JSIDynamic.h"
#include "ZephraCommon/jsiexecutor/CoreTestSupport.h"
#include "ZephraCommon/jsiexecutor/SpiderMonkeyExecutorFactory.h"
#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutorRuntimeInstaller.h"
#include "ZephraCommon/logger/ZephraMarker.h"

#include <glog/logging.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zephra {
namespace {

using testing::CountingCallback;
using ::testing::HasSubstr;
using testing::RecordingModule;
using testing::TestMessageThread;

// A small batched bridge: script modules under "modules", a call queue the script fills with
// enqueue(), and a log of what native code asked of it.
constexpr const char* kBridgeScript = R"JS(
var queue = [[], [], [], 0], nextCallId = 0, nextReturn, log = [], genLog = [];
function enqueue(module, method, args) {
  queue[0].push(module); queue[1].push(method); queue[2].push(args); nextCallId++;
}
function take() {
  if (nextReturn !== undefined) { var q = nextReturn; nextReturn = undefined; return q; }
  var q = queue; queue = [[], [], [], nextCallId];
  return q[0].length ? q : null;
}
var modules = {
  Test: {
    record: function () { log.push(Array.prototype.slice.call(arguments)); },
    call: function (module, method, args) { enqueue(module, method, args); },
    flushNow: function () { enqueue(0, 1, ['early']); nativeFlushQueueImmediate(take()); enqueue(0, 2, ['late']); },
    returnQueue: function (q) { nextReturn = q; },
    fail: function (message) { throw new Error(message); },
    later: function (message) { Promise.resolve().then(function () { log.push(message); }); },
    failLater: function (message) { queueMicrotask(function () { throw new Error(message); }); }
  }
};
globalThis.__qzBatchedBridge = {
  callFunctionReturnFlushedQueue: function (module, method, args) { modules[module][method].apply(null, args); return take(); },
  invokeCallbackAndReturnFlushedQueue: function (id, args) { log.push(['callback', id].concat(args)); return take(); },
  flushedQueue: function () { return take(); }
};
globalThis.__qzGenNativeModule = function (config, id) {
  genLog.push([config, id]);
  return { module: { config: config, id: id } };
};
)JS";

// Markers tag the bundle with the last component of this path, "main.jsbundle", and errors from a
// bundle load carry the whole path.
constexpr const char* kSourceURL = "/app/bundles/main.jsbundle";

// Each test gets a new queue, callback counter, call log, registry and Instance. Members are
// initialised in declaration order, and the constructor body fills in m_registry.
class InstanceTest : public ::testing::Test {
protected:
    // Module ids are positions in the registry: Alpha is 0 and Bare is 1. Alpha's method ids
    // follow its list, so go is 0, ask is 1, syncEcho is 2, syncVoid is 3 and syncThrow is 4. Bare
    // has no methods and a null constants value, which is why it produces no config in the proxy
    // test.
    InstanceTest()
    {
        std::vector<std::unique_ptr<NativeModule>> modules;
        modules.push_back(std::make_unique<RecordingModule>("Alpha",
            std::vector<MethodEntry> { { "go", "async" }, { "ask", "promise" }, { "syncEcho", "sync" }, { "syncVoid", "sync" }, { "syncThrow", "sync" } },
            dynamic::object("answer", 42), m_calls));
        modules.push_back(std::make_unique<RecordingModule>("Bare", std::vector<MethodEntry> {}, nullptr, m_calls));
        m_registry = std::make_shared<ModuleRegistry>(std::move(modules));
    }

    ~InstanceTest() override
    {
        // The executor goes on the JavaScript thread, which the teardown then ends.
        m_instance.reset();
    }

    void initialize()
    {
        // The installer runs on every runtime this factory makes and adds nativeLoggingHook, which
        // discards its lines, and nativePerformanceNow. The failure test passes nullptr here
        // instead and gets neither global.
        auto factory = std::make_shared<SpiderMonkeyExecutorFactory>([](jsi::Runtime& runtime) {
            installNativeLoggingHook(runtime, [](const std::string&, unsigned int) {});
            installNativePerformanceNow(runtime);
        });
        // Done synchronously so the executor and globals exist before start() queues the load or
        // eval() reads scriptContext().
        m_jsQueue->runOnQueueSync([&] { m_instance->initializeBridge(m_callback, factory, m_jsQueue, m_registry); });
    }

    void start(const std::string& script = kBridgeScript)
    {
        initialize();
        // The asynchronous load only queues work on m_jsQueue; later evals and flushes run after
        // it, so tests need no extra wait.
        m_instance->loadScriptText(std::make_unique<JSBigStdString>(script), kSourceURL, ScriptLoad::Asynchronous);
    }

    // Evaluates an expression on the JavaScript thread, after everything queued before; a throw
    // gives {"threw": message}.
    dynamic eval(const std::string& code)
    {
        // Stays null if the evaluated value converts to null; any exception other than
        // jsi::JSError propagates out of runOnQueueSync.
        dynamic result;
        m_jsQueue->runOnQueueSync([&] {
            jsi::Runtime& runtime = *m_instance->scriptContext();
            try {
                // The parentheses make a leading "{" parse as an object literal rather than a
                // block, so the object tests below return objects.
                result = jsi::dynamicFromScriptValue(runtime, runtime.evaluateJavaScript(std::make_shared<jsi::StringBuffer>("(" + code + ")"), "test.js"));
            } catch (const jsi::JSError& error) {
                result = dynamic::object("threw", error.getMessage());
            }
        });
        return result;
    }

    std::vector<RecordingModule::Call> calls()
    {
        // Flushing first lets queued batches dispatch their calls to the modules before the log is
        // read; the lock guards the log against the JavaScript thread, and a copy is returned.
        m_jsQueue->flush();
        std::lock_guard lock(m_calls->lock);
        return m_calls->calls;
    }

    std::shared_ptr<TestMessageThread> m_jsQueue = std::make_shared<TestMessageThread>();
    std::shared_ptr<CountingCallback> m_callback = std::make_shared<CountingCallback>();
    std::shared_ptr<RecordingModule::Log> m_calls = std::make_shared<RecordingModule::Log>();
    // Built in the constructor from the two recording modules; FailedCallsCarryTheirCause shares
    // it with its own Instances.
    std::shared_ptr<ModuleRegistry> m_registry;
    // Created empty; nothing in it works until initialize() has run.
    std::shared_ptr<Instance> m_instance = std::make_shared<Instance>();
};

TEST_F(InstanceTest, InstallsTheGlobalsWithTheirLengths)
{
    start();
    // Function length reports declared arity, so each number checks how a host function was
    // registered, not how it behaves.
    dynamic globals = eval(R"({
        proxy: typeof nativeModuleProxy,
        flush: nativeFlushQueueImmediate.length,
        sync: nativeCallSyncHook.length,
        eval: globalEvalWithSourceUrl.length,
        log: nativeLoggingHook.length,
        now: nativePerformanceNow.length,
        nowIsNumber: typeof nativePerformanceNow() === 'number',
        require: typeof nativeRequire,
        description: __jsiExecutorDescription,
        engine: Error.prototype.jsEngine
    })");
    EXPECT_EQ(globals["proxy"], "object");
    EXPECT_EQ(globals["flush"], 1);
    EXPECT_EQ(globals["sync"], 1);
    EXPECT_EQ(globals["eval"], 1);
    EXPECT_EQ(globals["log"], 2);
    EXPECT_EQ(globals["now"], 0);
    EXPECT_EQ(globals["nowIsNumber"], true);
    // A plain-text bundle leaves nativeRequire undefined; IndexedBundlesRequireModulesOnDemand
    // shows it appearing with an indexed bundle.
    EXPECT_EQ(globals["require"], "undefined");
    EXPECT_THAT(globals["description"].getString(), HasSubstr("SpiderMonkey"));
    EXPECT_EQ(globals["engine"], jsi::kSpiderMonkeyEngineName);
    // Loading the bridge script raised no task error.
    EXPECT_TRUE(m_jsQueue->takeErrors().empty());
}

TEST_F(InstanceTest, HostFunctionsCheckTheirArguments)
{
    start();
    struct Case {
        const char* call;
        dynamic result;
    };
    // Each entry holds either the value the call returns or the message it throws. For example, '6
    // * 7' evaluates to 42, and a second argument becomes the source name seen by new
    // Error().fileName.
    const Case cases[] = {
        { "nativeFlushQueueImmediate()", "nativeFlushQueueImmediate arg count must be 1" },
        { "nativeFlushQueueImmediate(null, null)", "nativeFlushQueueImmediate arg count must be 1" },
        { "globalEvalWithSourceUrl()", "globalEvalWithSourceUrl arg count must be 1 or 2" },
        { "globalEvalWithSourceUrl('1 + 1', 'a.js', 3)", "globalEvalWithSourceUrl arg count must be 1 or 2" },
        { "globalEvalWithSourceUrl('6 * 7')", 42 },
        { "globalEvalWithSourceUrl('new Error().fileName', 'named.js')", "named.js" },
        { "nativeLoggingHook('x')", "nativeLoggingHook takes 2 arguments" },
        { "nativeCallSyncHook(0, 2)", "nativeCallSyncHook arg count must be 3" },
        { "nativeCallSyncHook(0, 2, {})", "method parameters should be array" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The try/catch inside the script turns a host-function throw into its message, so a good
        // value and an error compare the same way.
        dynamic result = eval(std::string("(function () { try { return ") + c.call + "; } catch (e) { return e.message; } })()");
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(InstanceTest, NativeModuleProxyLooksModulesUpOnce)
{
    start();
    // Reads Alpha twice, tries to assign to it, and looks up an unknown name twice, so caching and
    // write refusal can be checked in one evaluation.
    dynamic result = eval(R"((function () {
        var first = nativeModuleProxy.Alpha, second = nativeModuleProxy.Alpha;
        var refused;
        try { nativeModuleProxy.Alpha = 1; } catch (e) { refused = e.message; }
        return {
            name: nativeModuleProxy.name,
            same: first === second,
            unknown: nativeModuleProxy.Nope,
            unknownAgain: nativeModuleProxy.Nope,
            bare: nativeModuleProxy.Bare,
            refused: refused,
            stillSame: nativeModuleProxy.Alpha === first,
            generated: genLog
        };
    })())");
    EXPECT_EQ(result["name"], "NativeModules");
    EXPECT_EQ(result["same"], true);
    // An unknown name comes back as null both times, and neither look-up calls
    // __qzGenNativeModule.
    EXPECT_EQ(result["unknown"], nullptr);
    EXPECT_EQ(result["unknownAgain"], nullptr);
    // A module without methods or constants has no config.
    EXPECT_EQ(result["bare"], nullptr);
    EXPECT_EQ(result["refused"], "Unable to put on NativeModules: Operation unsupported");
    EXPECT_EQ(result["stillSame"], true);
    // One config, made on the first look-up: name, constants, methods, promise ids, sync ids.
    dynamic expected = dynamic::array(dynamic::array(
        dynamic::array("Alpha", dynamic::object("answer", 42), dynamic::array("go", "ask", "syncEcho", "syncVoid", "syncThrow"),
            dynamic::array(1), dynamic::array(2, 3, 4)),
        0));
    // genLog has exactly one entry, so the second read of Alpha and the read after the refused
    // write were served without generating again. Worked out from the method list, "ask" is a
    // promise method at index 1 and the three sync methods sit at indices 2, 3 and 4.
    EXPECT_EQ(result["generated"], expected);
}

TEST_F(InstanceTest, ModuleSetUpIsMarked)
{
    // The hook may fire on the JavaScript thread, so the vector is guarded by the mutex below.
    std::vector<std::pair<ZephraMarkerId, std::string>> markers;
    std::mutex markersLock;
    setZephraMarkerHook([&](ZephraMarkerId id, const char* tag) {
        std::lock_guard lock(markersLock);
        // RUNTIME_READY passes a null tag, which is stored as an empty string so pairs compare
        // easily.
        markers.emplace_back(id, tag ? tag : "");
    });
    start();
    // Looking up Alpha is what triggers the module setup markers; the load alone produces only the
    // first three.
    eval("nativeModuleProxy.Alpha");
    // Cleared before the locals the hook captures by reference go out of scope.
    setZephraMarkerHook(nullptr);
    std::lock_guard lock(markersLock);
    EXPECT_THAT(markers, ::testing::ElementsAre(std::pair(ZephraMarkerId::RUNTIME_READY, std::string()), std::pair(ZephraMarkerId::BUNDLE_RUN_BEGIN, std::string("main.jsbundle")), std::pair(ZephraMarkerId::BUNDLE_RUN_END, std::string("main.jsbundle")), std::pair(ZephraMarkerId::MODULE_SETUP_BEGIN, std::string("Alpha")), std::pair(ZephraMarkerId::MODULE_SETUP_END, std::string("Alpha"))));
}

TEST_F(InstanceTest, CallQueuesReachModulesInOrderWithTheirCallIds)
{
    // Calls queued while the bundle loads go out when it has run.
    start(std::string(kBridgeScript) + "enqueue(0, 0, ['at load']); enqueue(1, 0, []);");
    // Test.call only enqueues, so this becomes Alpha method 2 with the given arguments in the next
    // returned queue.
    m_instance->callScriptFunction("Test", "call", dynamic::array(0, 2, dynamic::array("x", 1.5)));
    // flushNow sends the "early" call through nativeFlushQueueImmediate during the call, then
    // leaves "late" to go back with the returned queue.
    m_instance->callScriptFunction("Test", "flushNow", dynamic::array());

    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 5u);
    struct Expected {
        const char* module;
        unsigned int methodId;
        dynamic arguments;
        int callId;
    };
    // A call's id is the id stored in slot 3 of its queue plus its index in that queue. The load
    // queue starts at 0, so Bare at index 1 gets 1. take() starts each new queue at nextCallId,
    // giving 2, then 3 for the early flush and 4 for the late call.
    const Expected expected[] = {
        { "Alpha", 0, dynamic::array("at load"), 0 },
        { "Bare", 0, dynamic::array(), 1 },
        { "Alpha", 2, dynamic::array("x", 1.5), 2 },
        { "Alpha", 1, dynamic::array("early"), 3 },
        { "Alpha", 2, dynamic::array("late"), 4 },
    };
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].module, expected[i].module);
        EXPECT_EQ(recorded[i].methodId, expected[i].methodId);
        EXPECT_EQ(recorded[i].arguments, expected[i].arguments);
        EXPECT_EQ(recorded[i].callId, expected[i].callId);
    }
    // Three batches (the load, two calls), each with native calls; the early flush of the last one
    // did not end it.
    EXPECT_EQ(m_callback->added.load(), 2);
    // done counts the load and both calls. added matches the two callScriptFunction calls, so the
    // load adds nothing.
    EXPECT_EQ(m_callback->done.load(), 3);
    EXPECT_EQ(m_callback->batches.load(), 3);
    EXPECT_FALSE(m_instance->isBatchActive());
    EXPECT_TRUE(m_jsQueue->takeErrors().empty());
}

TEST_F(InstanceTest, BatchesWithoutCallsAreNotReported)
{
    // The bare bridge script enqueues nothing at load time.
    start();
    m_instance->callScriptFunction("Test", "record", dynamic::array("quiet"));
    m_jsQueue->flush();
    // Both tasks finish (the load and the record call), but neither sent a native call, so no
    // batch is reported.
    EXPECT_EQ(m_callback->done.load(), 2);
    EXPECT_EQ(m_callback->batches.load(), 0);
    EXPECT_EQ(eval("log"), dynamic::array(dynamic::array("quiet")));
}

TEST_F(InstanceTest, MalformedQueuesAreRefused)
{
    start();
    struct Case {
        const char* queue;
        std::string error;
    };
    // The cases cover each check in the queue parser in turn: that it is an array, has three or
    // four fields, has equal field sizes and array fields, has a numeric call id within range, and
    // has unsigned 32-bit module and method ids. The last cases check the module range (only two
    // modules exist) and conversion to dynamic.
    const Case cases[] = {
        { "7", "Malformed calls from JS: input isn't array but double" },
        { "[[1], [2]]", "Malformed calls from JS: size == 2" },
        { "[[1, 2], [3], [[], []]]", "Malformed calls from JS: field sizes are different.\n\n[[1.0,2.0],[3.0],[[],[]]]" },
        { "[[1], 2, [[]]]", "Malformed calls from JS: not all fields are arrays.\n\n[[1.0],2.0,[[]]]" },
        { "[[0], [0], [[]], 'x']", "Malformed calls from JS: invalid callIdstring" },
        { "[[0], [0], [7]]", "Malformed calls from JS: method arguments isn't array but double" },
        { "[[0], [0], [[]], -3]", "Malformed calls from JS: invalid callId -3 for 1 calls" },
        { "[[NaN], [0], [[]]]", "Malformed calls from JS: moduleId at index 0 isn't an unsigned 32-bit integer but NaN" },
        { "[[Infinity], [0], [[]]]", "Malformed calls from JS: moduleId at index 0 isn't an unsigned 32-bit integer but Infinity" },
        { "[[0], [0.25], [[]]]", "Malformed calls from JS: methodId at index 0 isn't an unsigned 32-bit integer but 0.25" },
        { "[[-1], [0], [[]]]", "Malformed calls from JS: moduleId at index 0 isn't an unsigned 32-bit integer but -1" },
        { "[['0'], [0], [[]]]", "Malformed calls from JS: moduleId at index 0 isn't an unsigned 32-bit integer but string" },
        { "[[2], [0], [[]]]", "moduleId 2 out of range [0..2)" },
        { "[[function () {}], [0], [[]]]", "JS Functions are not convertible to dynamic" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        // Handed over early, the error reaches the script.
        dynamic thrown = eval(std::string("(function () { try { nativeFlushQueueImmediate(") + c.queue + "); } catch (e) { return e.message; } })()");
        EXPECT_EQ(thrown, c.error);
        // Returned from a call, it ends the task.
        eval(std::string("nextReturn = ") + c.queue);
        // Drops any earlier errors so the check below sees only this case's error.
        m_jsQueue->takeErrors();
        m_instance->callScriptFunction("Test", "record", dynamic::array());
        m_jsQueue->flush();
        EXPECT_THAT(m_jsQueue->takeErrors(), ::testing::ElementsAre(c.error));
    }
    // No queue reached a module, including those whose first entry was valid before a later check
    // failed.
    EXPECT_TRUE(calls().empty());
}

TEST_F(InstanceTest, SynchronousCallsAnswerOrThrowIntoTheScript)
{
    start();
    struct Case {
        const char* call;
        dynamic result;
    };
    // syncEcho answers with its method name and arguments, and syncVoid's empty result reaches the
    // script as undefined. syncThrow's failure is thrown into the script. 4294967296 is 2^32, one
    // past the largest unsigned 32-bit id, and ids 2 and 0.5 fail the range and integer checks.
    const Case cases[] = {
        { "nativeCallSyncHook(0, 2, ['a', 2])", parseJson(R"({"method": "syncEcho", "arguments": ["a", 2]})") },
        { "typeof nativeCallSyncHook(0, 3, [])", "undefined" },
        { "nativeCallSyncHook(0, 4, [])", "sync method failed" },
        { "nativeCallSyncHook(2, 0, [])", "moduleId 2out of range [0..2)" },
        { "nativeCallSyncHook(0.5, 0, [])", "Malformed calls from JS: moduleId isn't an unsigned 32-bit integer but 0.5" },
        { "nativeCallSyncHook(NaN, 0, [])", "Malformed calls from JS: moduleId isn't an unsigned 32-bit integer but NaN" },
        { "nativeCallSyncHook(0, -1, [])", "Malformed calls from JS: methodId isn't an unsigned 32-bit integer but -1" },
        { "nativeCallSyncHook(0, 4294967296, [])", "Malformed calls from JS: methodId isn't an unsigned 32-bit integer but 4294967296" },
        { "nativeCallSyncHook('0', 2, [])", "Malformed calls from JS: moduleId isn't an unsigned 32-bit integer but a string" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        dynamic result = eval(std::string("(function () { try { return ") + c.call + "; } catch (e) { return e.message; } })()");
        EXPECT_EQ(result, c.result);
    }
    // Synchronous failures are thrown into the calling script and never become task errors.
    EXPECT_TRUE(m_jsQueue->takeErrors().empty());
}

TEST_F(InstanceTest, CallbacksReachTheScript)
{
    start();
    m_instance->callScriptCallback(7, dynamic::array("ok", dynamic::object("n", 1)));
    // 2^40 is 1099511627776, which fits exactly in a JavaScript number, so the id arrives
    // unchanged as a double.
    m_instance->callScriptCallback(uint64_t(1) << 40, dynamic::array());
    // Each entry comes from invokeCallbackAndReturnFlushedQueue, which logs "callback", the id and
    // then the spread arguments.
    EXPECT_EQ(eval("log"), dynamic::array(dynamic::array("callback", 7, "ok", dynamic::object("n", 1)), dynamic::array("callback", double(uint64_t(1) << 40))));
    // Each callScriptCallback adds one here, like each callScriptFunction in the queue test.
    EXPECT_EQ(m_callback->added.load(), 2);
}

TEST_F(InstanceTest, FailedCallsCarryTheirCause)
{
    struct Case {
        const char* name;
        const char* script;
        std::function<void(Instance&)> call;
        std::string error;
    };
    // "var x = 1;" loads without error but defines no __qzBatchedBridge. "syntax error (" fails
    // its own load task, and later calls then report a bad bundle. failLater throws from a
    // microtask while ErrorUtils is undefined.
    const Case cases[] = {
        { "noBridgeFunction", "var x = 1;", [](Instance& instance) { instance.callScriptFunction("A", "b", dynamic::array()); },
            "Error calling A.b\n\nCould not get BatchedBridge, make sure your bundle is packaged correctly" },
        { "noBridgeCallback", "var x = 1;", [](Instance& instance) { instance.callScriptCallback(3, dynamic::array()); },
            "Error invoking callback 3\n\nCould not get BatchedBridge, make sure your bundle is packaged correctly" },
        { "throwingFunction", kBridgeScript, [](Instance& instance) { instance.callScriptFunction("Test", "fail", dynamic::array("boom")); },
            "Error calling Test.fail\n\nboom" },
        { "badBundleFunction", "syntax error (", [](Instance& instance) { instance.callScriptFunction("Test", "record", dynamic::array()); },
            "Attempting to call JS function on a bad application bundle: Test.record()" },
        { "badBundleCallback", "syntax error (", [](Instance& instance) { instance.callScriptCallback(5, dynamic::array()); },
            "Attempting to invoke JS callback on a bad application bundle." },
        { "microtaskWithoutErrorUtils", kBridgeScript, [](Instance& instance) { instance.callScriptFunction("Test", "failLater", dynamic::array("late boom")); },
            "ErrorUtils is not set up properly. Something probably went wrong trying to load the JS bundle. Trying to report error late boom" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own queue and Instance, so a broken bundle cannot affect the next
        // case. The callback and registry come from the fixture.
        auto jsQueue = std::make_shared<TestMessageThread>();
        auto instance = std::make_shared<Instance>();
        // No runtime installer, so these runtimes lack the logging and timing globals that start()
        // provides.
        auto factory = std::make_shared<SpiderMonkeyExecutorFactory>(nullptr);
        jsQueue->runOnQueueSync([&] { instance->initializeBridge(m_callback, factory, jsQueue, m_registry); });
        instance->loadScriptText(std::make_unique<JSBigStdString>(c.script), kSourceURL, ScriptLoad::Asynchronous);
        jsQueue->flush();
        // A bundle without a script bridge still loads; a broken one fails its own task.
        std::vector<std::string> loadErrors = jsQueue->takeErrors();
        // Only the badBundle cases fail during the load.
        EXPECT_EQ(loadErrors.size(), std::string(c.name).starts_with("badBundle") ? 1u : 0u);
        c.call(*instance);
        jsQueue->flush();
        std::vector<std::string> errors = jsQueue->takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        // Only the start of the message is fixed, so any text that follows the cause does not
        // affect the match.
        EXPECT_THAT(errors[0], ::testing::StartsWith(c.error));
        // Tears down the Instance before its local queue is destroyed and before the next case
        // begins.
        instance.reset();
    }
}

TEST_F(InstanceTest, MicrotasksRunAfterEachCallAndReportTheirErrors)
{
    start(std::string(kBridgeScript) + R"JS(
        var reported = [];
        globalThis.ErrorUtils = { reportFatalError: function (e) { reported.push(e.message); }, reportError: function () {} };
    )JS");
    m_instance->callScriptFunction("Test", "later", dynamic::array("ran"));
    m_instance->callScriptFunction("Test", "failLater", dynamic::array("first"));
    m_instance->callScriptFunction("Test", "failLater", dynamic::array("second"));
    // The promise continuation has already run by the time eval reads the log, because microtasks
    // drain after each call.
    EXPECT_EQ(eval("log"), dynamic::array("ran"));
    // Each failing microtask is reported separately, in the order its call was made.
    EXPECT_EQ(eval("reported"), dynamic::array("first", "second"));
    EXPECT_TRUE(m_jsQueue->takeErrors().empty());
}

TEST_F(InstanceTest, ScriptCallInvokerBuffersUntilInitialised)
{
    std::vector<std::string> ran;
    std::mutex ranLock;
    // Taken before initialisation; the same invoker keeps working after start().
    auto invoker = m_instance->scriptCallInvoker();
    for (const char* name : { "first", "second" }) {
        invoker->invokeAsync([&, name] {
            // The runtime is set up before buffered work runs.
            jsi::Runtime& runtime = *m_instance->scriptContext();
            // The check runs inside the buffered work, so it proves the globals are installed
            // before buffered work is released.
            bool hasProxy = runtime.global().hasProperty(runtime, "nativeModuleProxy");
            std::lock_guard lock(ranLock);
            ran.push_back(std::string(name) + (hasProxy ? "" : " (no globals)"));
        });
    }
    // Synchronous work cannot wait for a runtime that does not exist yet, so invokeSync throws
    // instead of buffering.
    EXPECT_THROW(invoker->invokeSync([] {}), std::runtime_error);
    m_jsQueue->flush();
    // Flushing the queue does not release the buffer; only initialisation does.
    EXPECT_TRUE(ran.empty());
    start();
    invoker->invokeAsync([&] {
        std::lock_guard lock(ranLock);
        ran.push_back("third");
    });
    m_jsQueue->flush();
    std::lock_guard lock(ranLock);
    // Buffered work runs in submission order and before work submitted after start().
    EXPECT_THAT(ran, ::testing::ElementsAre("first", "second", "third"));
}

TEST_F(InstanceTest, NativeCallInvokerMarksTheBatch)
{
    // Runs work at once on the calling thread, so anything the decoration adds is visible straight
    // after invokeAsync returns.
    class ImmediateInvoker final : public CallInvoker {
    public:
        void invokeAsync(std::function<void()>&& function) override { function(); }
        void invokeSync(std::function<void()>&& function) override { function(); }
    };
    // Before initialisation there is nothing to decorate, and nullptr is returned.
    EXPECT_EQ(m_instance->getDecoratedNativeCallInvoker(std::make_shared<ImmediateInvoker>()), nullptr);
    start();
    m_jsQueue->flush();
    EXPECT_FALSE(m_instance->isBatchActive());
    bool ran = false;
    m_instance->getDecoratedNativeCallInvoker(std::make_shared<ImmediateInvoker>())->invokeAsync([&] { ran = true; });
    EXPECT_TRUE(ran);
    // The decorated invoker marks a batch as active even though no script call is in progress.
    EXPECT_TRUE(m_instance->isBatchActive());
    // The next batch end reports it and clears it.
    m_instance->callScriptFunction("Test", "record", dynamic::array());
    m_jsQueue->flush();
    // Unlike BatchesWithoutCallsAreNotReported, the record call here is reported as a batch,
    // because the invoker's mark is still pending.
    EXPECT_EQ(m_callback->batches.load(), 1);
    EXPECT_FALSE(m_instance->isBatchActive());
}

// Collects the core's log lines.
class LogCollector final : public google::LogSink {
public:
    // Keeps only the severity name and message text; file, line and time are ignored. The mutex
    // covers lines logged from the JavaScript thread.
    void send(google::LogSeverity severity, const char*, const char*, int, const struct ::tm*, const char* message, size_t length) override
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(std::string(google::GetLogSeverityName(severity)) + ": " + std::string(message, length));
    }
    // Returns a copy so callers can read it without holding the lock.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

TEST_F(InstanceTest, MemoryPressureCollectsOnlyWhenSevere)
{
    start();
    LogCollector collector;
    google::AddLogSink(&collector);
    // Level 1 matches neither named level and falls into the unrecognised-level branch.
    for (int level : { kTrimMemoryRunningCritical, kTrimMemoryRunningLow, 1 })
        m_instance->handleMemoryPressure(level);
    // Flushing before the sink is removed keeps any handling queued on the JavaScript thread
    // inside the capture.
    m_jsQueue->flush();
    google::RemoveLogSink(&collector);
    EXPECT_THAT(collector.lines(), ::testing::ElementsAre("INFO: Memory warning (pressure level: TRIM_MEMORY_RUNNING_CRITICAL) received by JS VM, running a GC", "INFO: Memory warning (pressure level: TRIM_MEMORY_RUNNING_LOW) received by JS VM, ignoring because it's non-severe", "WARNING: Memory warning (pressure level: 1) received by JS VM, unrecognized pressure level"));
}

// Creates a uniquely named file holding the given bytes and deletes it when destroyed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& contents)
    {
        // mkstemp rewrites the trailing XXXXXX in place, so the template must be a writable array,
        // not a literal pointer.
        char name[] = "/tmp/zephra-core-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        // Only the unique name is needed; the contents are written again through an ofstream
        // opened in binary mode.
        close(fd);
        m_path = name;
        std::ofstream(m_path, std::ios::binary) << contents;
    }
    ~TemporaryFile() { std::filesystem::remove(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST_F(InstanceTest, SegmentsAndGlobalsFromJson)
{
    start();
    TemporaryFile segment("globalThis.segment = new Error().fileName;");
    TemporaryFile empty("");
    // The segment's source name is derived from its id, so code in segment 5 sees "seg-5.js" as
    // its fileName.
    m_instance->registerBundle(5, segment.path());
    // An empty file does not throw here; its error is recorded as a task error with the id and
    // path.
    m_instance->registerBundle(6, empty.path());
    // The JSON is parsed and stored as a global of that name.
    m_instance->setGlobalFromJson("fromJson", std::make_unique<JSBigStdString>(R"({"a":[1,"b"]})"));
    EXPECT_EQ(eval("segment"), "seg-5.js");
    EXPECT_EQ(eval("fromJson"), dynamic::object("a", dynamic::array(1, "b")));
    EXPECT_THAT(m_jsQueue->takeErrors(), ::testing::ElementsAre("Empty bundle registered with ID 6 from " + empty.path()));
}

TEST_F(InstanceTest, IndexedBundlesRequireModulesOnDemand)
{
    TemporaryFile bundle(makeIndexedRAMBundle(std::string(kBridgeScript) + "globalThis.started = true;",
        { { 3, "globalThis.required = (globalThis.required || 0) + 1;" } }));
    initialize();
    auto ramBundle = std::make_unique<JSIndexedRAMBundle>(bundle.path());
    // The startup code is taken out of the bundle before the bundle moves into the registry, which
    // keeps it for module look-ups.
    auto startup = ramBundle->takeStartupCode();
    // The lambda opens further indexed bundles by path for the multiple-bundle registry.
    auto registry = RAMBundleRegistry::multipleBundlesRegistry(std::move(ramBundle), [](const std::string& path) { return std::make_unique<JSIndexedRAMBundle>(path); });
    m_instance->loadIndexedBundle(std::move(registry), std::move(startup), bundle.path(), ScriptLoad::Asynchronous);
    // Module 3 is required twice, once with bundle id 0 as the second argument, and then five bad
    // argument lists are tried.
    dynamic result = eval(R"((function () {
        var before = globalThis.required;
        nativeRequire(3);
        nativeRequire(3, 0);
        var errors = [];
        [[], [3, 0, 0], [-1], [1.5], [9]].forEach(function (args) {
            try { nativeRequire.apply(null, args); } catch (e) { errors.push(e.message); }
        });
        return { started: started, before: before === undefined, required: globalThis.required, length: nativeRequire.length, errors: errors };
    })())");
    EXPECT_EQ(result["started"], true);
    EXPECT_EQ(result["before"], true);
    // Both requires ran the module's code, so the counter reached 2. The "before" check shows the
    // module did not run during startup.
    EXPECT_EQ(result["required"], 2);
    EXPECT_EQ(result["length"], 2);
    // Zero and three arguments fail the count check, -1 and 1.5 fail the id check, and 9 is not in
    // the bundle.
    EXPECT_EQ(result["errors"], dynamic::array("Got wrong number of args", "Got wrong number of args", "nativeRequire: module id isn't an unsigned 32-bit integer but -1", "nativeRequire: module id isn't an unsigned 32-bit integer but 1.5", "Error loading module9from RAM Bundle"));
}

TEST_F(InstanceTest, SynchronousLoadWaitsForInitialisation)
{
    // A synchronous load started before initialisation blocks this thread until initialize() on
    // the main thread has set up the bridge.
    std::thread loader([&] {
        m_instance->loadScriptText(std::make_unique<JSBigStdString>(std::string(kBridgeScript) + "enqueue(0, 0, []);"), kSourceURL, ScriptLoad::Synchronous);
    });
    initialize();
    loader.join();
    // The call enqueued at load time reached Alpha, so the blocked load did run once
    // initialisation finished.
    EXPECT_EQ(calls().size(), 1u);
    // An Instance that was never initialised refuses an asynchronous load.
    EXPECT_THROW(Instance().loadScriptText(std::make_unique<JSBigStdString>(""), kSourceURL, ScriptLoad::Asynchronous), std::logic_error);
}

TEST_F(InstanceTest, TeardownQuitsTheQueueAndDropsLaterWork)
{
    start();
    m_jsQueue->flush();
    // Taken before teardown so the test can use it after the Instance is gone.
    auto invoker = m_instance->scriptCallInvoker();
    // Released here, off the JavaScript thread: the executor still goes on that thread.
    m_instance.reset();
    // Dropping the last reference quits the queue.
    EXPECT_TRUE(m_jsQueue->hasQuit());
    bool ran = false;
    invoker->invokeAsync([&] { ran = true; });
    m_jsQueue->runOnQueue([&] { ran = true; });
    // Work handed to either the invoker or the queue after quitting never runs.
    EXPECT_FALSE(ran);
}

TEST_F(InstanceTest, TeardownOnTheJavaScriptThread)
{
    start();
    // Queued before the teardown task, so it still reaches Alpha.
    m_instance->callScriptFunction("Test", "call", dynamic::array(0, 0, dynamic::array()));
    // Released by a task on the JavaScript thread itself (as the bridge's invalidation does); work
    // queued behind it is skipped.
    std::atomic<bool> ranAfter { false };
    // Moves the only reference out of the fixture, so the destructor's reset later finds nothing
    // to release.
    m_jsQueue->runOnQueue([instance = std::move(m_instance)]() mutable { instance.reset(); });
    m_jsQueue->runOnQueue([&] { ranAfter = true; });
    m_jsQueue->flush();
    EXPECT_TRUE(m_jsQueue->hasQuit());
    // The task queued behind the teardown was skipped, while the earlier call still reached the
    // module.
    EXPECT_FALSE(ranAfter.load());
    std::lock_guard lock(m_calls->lock);
    EXPECT_EQ(m_calls->calls.size(), 1u);
}

} // namespace
} // namespace zephra
