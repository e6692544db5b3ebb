/*
 * Runs a bundle's script in a jsi runtime and carries calls both ways between the script and
 * native code. initializeRuntime puts host functions on the global object, loadBundle evaluates
 * the script, and the three functions of the script's "__qzBatchedBridge" object are bound on
 * first need. callFunction, invokeCallback and flush each call one of those functions, drain the
 * microtask queue and hand the returned call queue to the delegate with EndOfBatch::Yes, while
 * nativeFlushQueueImmediate hands over a queue mid-batch with EndOfBatch::No. Module look-ups go
 * through NativeModuleProxy to a shared JSINativeModules, which the destructor empties before the
 * members, the runtime among them, are destroyed.
 */
#include "ZephraCommon/jsiexecutor/jsizephra/JSIExecutor.h"

#include "ZephraCommon/cxxzephra/MemoryPressure.h"
#include "ZephraCommon/cxxzephra/MethodCall.h"
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"
#include "ZephraCommon/cxxzephra/RAMBundleRegistry.h"
#include "ZephraCommon/jsi/jsi/JSIDynamic.h"
#include "ZephraCommon/jsiexecutor/jsizephra/JSINativeModules.h"
#include "ZephraCommon/logger/ZephraMarker.h"

#include <glog/logging.h>

#include <exception>
#include <stdexcept>

namespace zephra {

namespace {

// How many times draining microtasks is retried after a script error before giving up.
constexpr int kMicrotaskDrainAttempts = 255;

// The id argument of a synchronous call or a require: a whole number in 0 ... 2^32 - 1.
uint32_t idArgument(const jsi::Value& value, const char* what, const char* errorPrefix)
{
    // Only numbers can pass. A number that unsignedIdFromNumber turns down gets an error quoting
    // that number, and any other kind gets an error naming the kind.
    if (value.isNumber()) {
        if (auto id = unsignedIdFromNumber(value.getNumber()))
            return *id;
        throw std::invalid_argument(std::string(errorPrefix) + what + " isn't an unsigned 32-bit integer but " + describeIdValue(dynamic(value.getNumber())));
    }
    // Strings, objects, null and the like are reported by their kind name, not by their value.
    throw std::invalid_argument(std::string(errorPrefix) + what + " isn't an unsigned 32-bit integer but " + jsi::Value::kindName(value.kind()));
}

} // namespace

// Looks native modules up by name for the script. Holds the module objects weakly: once the
// executor is gone, every look-up answers null.
class JSIExecutor::NativeModuleProxy final : public jsi::HostObject {
public:
    explicit NativeModuleProxy(std::weak_ptr<JSINativeModules> nativeModules)
        : m_nativeModules(std::move(nativeModules))
    {
    }

    jsi::Value get(jsi::Runtime& runtime, const jsi::PropNameID& name) override
    {
        std::string text = name.utf8(runtime);
        // "name" never reaches the module registry, so no module called "name" can be looked up
        // through the proxy.
        if (text == "name")
            return jsi::Value(runtime, jsi::String::createFromAscii(runtime, "NativeModules"));
        auto nativeModules = m_nativeModules.lock();
        // Null rather than undefined, the same answer getModule gives for an unknown name.
        if (!nativeModules)
            return nullptr;
        return nativeModules->getModule(runtime, text);
    }

    void set(jsi::Runtime&, const jsi::PropNameID&, const jsi::Value&) override
    {
        // Writes are refused, so the script cannot add or replace modules through the proxy.
        throw std::runtime_error("Unable to put on NativeModules: Operation unsupported");
    }

private:
    const std::weak_ptr<JSINativeModules> m_nativeModules;
};

// Runs the work inline and never calls the description function, so no time limit applies.
void JSIExecutor::defaultTimeoutInvoker(const std::function<void()>& work, std::function<std::string()>)
{
    work();
}

// The module registry is read from the delegate twice. Without a delegate, both JSINativeModules
// and m_moduleRegistry get null, and every module look-up then answers null.
JSIExecutor::JSIExecutor(std::shared_ptr<jsi::Runtime> scriptRuntime, std::shared_ptr<ExecutorDelegate> delegate,
    TimeoutInvoker timeoutInvoker, RuntimeInstaller runtimeInstaller)
    : m_runtime(std::move(scriptRuntime))
    , m_delegate(std::move(delegate))
    , m_nativeModules(std::make_shared<JSINativeModules>(m_delegate ? m_delegate->moduleRegistry() : nullptr))
    , m_moduleRegistry(m_delegate ? m_delegate->moduleRegistry() : nullptr)
    , m_timeoutInvoker(std::move(timeoutInvoker))
    , m_runtimeInstaller(std::move(runtimeInstaller))
{
    jsi::Runtime& runtime = *m_runtime;
    // Publishes the runtime's description as the global "__jsiExecutorDescription" for the script
    // to read.
    runtime.global().setProperty(runtime, "__jsiExecutorDescription", runtime.description());
}

JSIExecutor::~JSIExecutor()
{
    // Script handles go before the runtime; the proxy may outlive us inside the runtime, and finds
    // the modules gone.
    m_nativeModules->reset();
}

// The global property gets the same name as the function, so installing a second function under
// that name replaces the first.
void JSIExecutor::installHostFunction(const char* name, unsigned parameterCount, jsi::HostFunctionType function)
{
    jsi::Runtime& runtime = *m_runtime;
    runtime.global().setProperty(runtime, name,
        jsi::Function::createFromHostFunction(runtime, jsi::PropNameID::forAscii(runtime, name), parameterCount, std::move(function)));
}

// The runtime installer runs after the executor's own globals, so any global it sets under one of
// those names wins.
void JSIExecutor::initializeRuntime()
{
    jsi::Runtime& runtime = *m_runtime;

    // 1. Module look-up.
    runtime.global().setProperty(runtime, "nativeModuleProxy",
        jsi::Object::createFromHostObject(runtime, std::make_shared<NativeModuleProxy>(m_nativeModules)));

    // 2. A call queue handed over before the script returns. The host functions live in the
    // runtime, which this executor owns and outlives, so they may refer to it.
    installHostFunction("nativeFlushQueueImmediate", 1, [this](jsi::Runtime&, const jsi::Value&, const jsi::Value* arguments, size_t count) {
        if (count != 1)
            throw std::invalid_argument("nativeFlushQueueImmediate arg count must be 1");
        // EndOfBatch::No tells the delegate that more calls of this batch may follow. The batch
        // ends later in callFunction, invokeCallback or flush.
        handleCallQueue(arguments[0], EndOfBatch::No);
        return jsi::Value::undefined();
    });

    // 3. Synchronous native calls.
    installHostFunction("nativeCallSyncHook", 1, [this](jsi::Runtime&, const jsi::Value&, const jsi::Value* arguments, size_t count) {
        return nativeCallSyncHook(arguments, count);
    });

    // 4. Evaluation of script text under a source name.
    installHostFunction("globalEvalWithSourceUrl", 1, [this](jsi::Runtime&, const jsi::Value&, const jsi::Value* arguments, size_t count) {
        return globalEvalWithSourceUrl(arguments, count);
    });

    // 5. The bridge's own globals.
    if (m_runtimeInstaller)
        m_runtimeInstaller(runtime);

    // 6. Ready.
    logZephraMarker(ZephraMarkerId::RUNTIME_READY);
}

void JSIExecutor::loadBundle(std::unique_ptr<const JSBigString> script, std::string sourceURL)
{
    // For "assets/app/main.jsbundle" the marker tag is "main.jsbundle".
    std::string scriptName = bundleScriptName(sourceURL);
    logZephraMarker(ZephraMarkerId::BUNDLE_RUN_BEGIN, scriptName.c_str());
    // The runtime reads the bundle's bytes in place.
    m_runtime->evaluateJavaScript(std::make_shared<jsi::BigStringBuffer>(std::move(script)), sourceURL);
    // flush binds the bridge that the bundle just defined and hands over any calls made at the
    // bundle's top level. A bundle that defines no "__qzBatchedBridge" still ends the batch here.
    flush();
    logZephraMarker(ZephraMarkerId::BUNDLE_RUN_END, scriptName.c_str());
}

void JSIExecutor::setBundleRegistry(std::unique_ptr<RAMBundleRegistry> bundleRegistry)
{
    // nativeRequire is installed only while no registry is held. Later calls only swap the
    // registry, which the installed function reads through this.
    if (!m_bundleRegistry) {
        installHostFunction("nativeRequire", 2, [this](jsi::Runtime&, const jsi::Value&, const jsi::Value* arguments, size_t count) {
            return nativeRequire(arguments, count);
        });
    }
    m_bundleRegistry = std::move(bundleRegistry);
}

void JSIExecutor::registerBundle(uint32_t bundleId, const std::string& bundlePath)
{
    std::string tag = std::to_string(bundleId);
    logZephraMarker(ZephraMarkerId::SEGMENT_REGISTER_BEGIN, tag.c_str());
    // With a registry, the bundle is only recorded for nativeRequire to read later. Without one,
    // the whole file is read and evaluated at once.
    if (m_bundleRegistry) {
        m_bundleRegistry->addBundlePath(bundleId, bundlePath);
    } else {
        std::unique_ptr<const JSBigFileString> script = JSBigFileString::fromPath(bundlePath);
        // An empty file is refused rather than evaluated.
        if (script->size() == 0)
            throw std::invalid_argument("Empty bundle registered with ID " + tag + " from " + bundlePath);
        // The name from syntheticBundlePath, built from the id and the path, is the source name of
        // the evaluated code.
        m_runtime->evaluateJavaScript(std::make_shared<jsi::BigStringBuffer>(std::move(script)), syntheticBundlePath(bundleId, bundlePath));
    }
    logZephraMarker(ZephraMarkerId::SEGMENT_REGISTER_END, tag.c_str());
}

void JSIExecutor::bindBridge()
{
    jsi::Runtime& runtime = *m_runtime;
    jsi::Value batchedBridgeValue = runtime.global().getProperty(runtime, "__qzBatchedBridge");
    // Undefined, null or a primitive here means the bundle never set up the bridge.
    if (!batchedBridgeValue.isObject())
        throw jsi::JSINativeException("Could not get BatchedBridge, make sure your bundle is packaged correctly");
    jsi::Object batchedBridge = batchedBridgeValue.getObject(runtime);
    // All three or none, so that a failed binding is tried again in full.
    jsi::Function callFunctionReturnFlushedQueue = batchedBridge.getPropertyAsFunction(runtime, "callFunctionReturnFlushedQueue");
    jsi::Function invokeCallbackAndReturnFlushedQueue = batchedBridge.getPropertyAsFunction(runtime, "invokeCallbackAndReturnFlushedQueue");
    jsi::Function flushedQueue = batchedBridge.getPropertyAsFunction(runtime, "flushedQueue");
    // The members change only after all three look-ups succeed, so a missing function throws
    // before any member changes.
    m_callFunctionReturnFlushedQueue = std::move(callFunctionReturnFlushedQueue);
    m_invokeCallbackAndReturnFlushedQueue = std::move(invokeCallbackAndReturnFlushedQueue);
    m_flushedQueue = std::move(flushedQueue);
}

void JSIExecutor::callFunction(const std::string& moduleName, const std::string& functionName, const dynamic& arguments)
{
    jsi::Runtime& runtime = *m_runtime;
    jsi::Value queue;
    try {
        // Lazy binding lets a call that arrives before any flush still find the bridge. A failed
        // bind is wrapped below like any other error.
        if (!m_callFunctionReturnFlushedQueue)
            bindBridge();
        // The timeout invoker gets the call as work, plus a description such as "moduleID: Foo
        // methodID: bar" that is built only if the invoker asks for it.
        m_timeoutInvoker(
            [&] {
                queue = m_callFunctionReturnFlushedQueue->call(runtime, moduleName, functionName, jsi::scriptValueFromDynamic(runtime, arguments));
            },
            [&] { return "moduleID: " + moduleName + " methodID: " + functionName; });
    } catch (...) {
        // Any error, from the script or from native code, becomes the nested cause of an error
        // naming "Module.function". Microtasks are then not drained and no queue is handed over.
        std::throw_with_nested(std::runtime_error("Error calling " + moduleName + "." + functionName));
    }
    // The drain comes before the hand-over, so jobs started by the call run before this batch
    // ends.
    drainMicrotasks();
    handleCallQueue(queue, EndOfBatch::Yes);
}

void JSIExecutor::invokeCallback(double callbackId, const dynamic& arguments)
{
    jsi::Runtime& runtime = *m_runtime;
    jsi::Value queue;
    try {
        if (!m_invokeCallbackAndReturnFlushedQueue)
            bindBridge();
        // Unlike callFunction, this call does not go through the timeout invoker.
        queue = m_invokeCallbackAndReturnFlushedQueue->call(runtime, callbackId, jsi::scriptValueFromDynamic(runtime, arguments));
    } catch (...) {
        std::throw_with_nested(std::runtime_error("Error invoking callback " + describeIdValue(dynamic(callbackId))));
    }
    drainMicrotasks();
    handleCallQueue(queue, EndOfBatch::Yes);
}

void JSIExecutor::flush()
{
    jsi::Runtime& runtime = *m_runtime;
    if (!m_flushedQueue) {
        // Before a bundle defines "__qzBatchedBridge" there is nothing to bind. Instead of failing
        // in bindBridge, the delegate gets a null queue that only ends the batch.
        if (runtime.global().getProperty(runtime, "__qzBatchedBridge").isUndefined()) {
            // No script bridge yet: the batch still ends.
            if (m_delegate)
                handleCallQueue(jsi::Value::null(), EndOfBatch::Yes);
            // The functions stay unbound, so the next flush looks for the bridge again.
            return;
        }
        bindBridge();
    }
    jsi::Value queue = m_flushedQueue->call(runtime);
    drainMicrotasks();
    handleCallQueue(queue, EndOfBatch::Yes);
}

void JSIExecutor::drainMicrotasks()
{
    jsi::Runtime& runtime = *m_runtime;
    // Each failing job costs one attempt. With 3 failing jobs, 3 errors are reported and the
    // fourth drain can finish. 255 failures in a row end in the runtime_error below.
    for (int attempt = 0; attempt < kMicrotaskDrainAttempts; ++attempt) {
        try {
            // A true result ends the drain. A script error escapes as JSError to the handler
            // below.
            if (runtime.drainMicrotasks(-1))
                return;
        } catch (const jsi::JSError& error) {
            // A failing job goes to the script's own error reporting; the rest of the queue stays.
            jsi::Value errorUtilsValue = runtime.global().getProperty(runtime, "ErrorUtils");
            if (errorUtilsValue.isObject()) {
                jsi::Object errorUtils = errorUtilsValue.getObject(runtime);
                // Both functions must exist, though only reportFatalError is called, so every job
                // error is reported as fatal.
                if (errorUtils.hasProperty(runtime, "reportFatalError") && errorUtils.hasProperty(runtime, "reportError")) {
                    errorUtils.getPropertyAsFunction(runtime, "reportFatalError").call(runtime, jsi::Value(runtime, error.value()));
                    continue;
                }
            }
            // Without a usable ErrorUtils, the job's error goes back to the caller with a message
            // saying so and the original stack.
            throw jsi::JSError(runtime,
                "ErrorUtils is not set up properly. Something probably went wrong trying to load the JS bundle. Trying to report error " + error.getMessage(),
                error.getStack());
        }
    }
    throw std::runtime_error("Hits microtasks retries bound.");
}

void JSIExecutor::handleCallQueue(const jsi::Value& queue, EndOfBatch endOfBatch)
{
    // A missing delegate aborts the process through CHECK instead of throwing into the script.
    CHECK(m_delegate) << "Attempting to use native modules without a delegate";
    // flush passes null here when no bridge exists; the value is converted to dynamic before the
    // delegate sees it.
    m_delegate->handleCallQueue(*this, jsi::dynamicFromScriptValue(*m_runtime, queue), endOfBatch);
}

jsi::Value JSIExecutor::nativeCallSyncHook(const jsi::Value* arguments, size_t count)
{
    jsi::Runtime& runtime = *m_runtime;
    if (count != 3)
        throw std::invalid_argument("nativeCallSyncHook arg count must be 3");
    // A non-array object such as {} is refused, just like a non-object.
    if (!arguments[2].isObject() || !arguments[2].getObject(runtime).isArray(runtime))
        throw std::invalid_argument("method parameters should be array");
    CHECK(m_delegate) << "Attempting to use native modules without a delegate";

    constexpr const char* kMalformed = "Malformed calls from JS: ";
    uint32_t moduleId = idArgument(arguments[0], "moduleId", kMalformed);
    uint32_t methodId = idArgument(arguments[1], "methodId", kMalformed);
    std::optional<dynamic> result = m_delegate->callSyncMethod(*this, moduleId, methodId, jsi::dynamicFromScriptValue(runtime, arguments[2]));
    // An empty result from the delegate becomes undefined for the script; a value is converted
    // back from dynamic.
    if (!result)
        return jsi::Value::undefined();
    return jsi::scriptValueFromDynamic(runtime, *result);
}

jsi::Value JSIExecutor::globalEvalWithSourceUrl(const jsi::Value* arguments, size_t count)
{
    jsi::Runtime& runtime = *m_runtime;
    if (count != 1 && count != 2)
        throw std::invalid_argument("globalEvalWithSourceUrl arg count must be 1 or 2");
    std::string code = arguments[0].asString(runtime).utf8(runtime);
    // A missing or non-string second argument gives an empty source name instead of an error.
    std::string sourceURL = count == 2 && arguments[1].isString() ? arguments[1].getString(runtime).utf8(runtime) : std::string();
    // The value of the evaluated code is returned to the script that called.
    return runtime.evaluateJavaScript(std::make_shared<jsi::StringBuffer>(std::move(code)), sourceURL);
}

jsi::Value JSIExecutor::nativeRequire(const jsi::Value* arguments, size_t count)
{
    if (count != 1 && count != 2)
        throw std::invalid_argument("Got wrong number of args");
    uint32_t moduleId = idArgument(arguments[0], "module id", "nativeRequire: ");
    // With one argument the module comes from the main bundle. For example, nativeRequire(12)
    // reads module 12 of RAMBundleRegistry::kMainBundleId.
    uint32_t bundleId = count == 2 ? idArgument(arguments[1], "bundle id", "nativeRequire: ") : RAMBundleRegistry::kMainBundleId;
    JSModulesUnbundle::Module module = m_bundleRegistry->moduleForId(bundleId, moduleId);
    // The module's code runs under the module's name as its source name. Its value is dropped and
    // undefined is returned.
    m_runtime->evaluateJavaScript(std::make_shared<jsi::StringBuffer>(std::move(module.code)), module.name);
    return jsi::Value::undefined();
}

void JSIExecutor::setGlobalFromJson(const std::string& propertyName, std::unique_ptr<const JSBigString> json)
{
    jsi::Runtime& runtime = *m_runtime;
    // The bytes are parsed in place from json, which stays owned here until this method returns.
    jsi::Value value = jsi::Value::createFromJsonUtf8(runtime, reinterpret_cast<const uint8_t*>(json->c_str()), json->size());
    runtime.global().setProperty(runtime, jsi::PropNameID::forUtf8(runtime, propertyName), std::move(value));
}

std::string JSIExecutor::describe()
{
    return "JSI (" + m_runtime->description() + ")";
}

void JSIExecutor::handleMemoryPressure(int level)
{
    struct Level {
        int value;
        const char* name;
        bool collects;
    };
    // Each known level is mapped to its log name and to whether it starts a collection. Only
    // RUNNING_CRITICAL, BACKGROUND, MODERATE and COMPLETE collect.
    static constexpr Level kLevels[] = {
        { kTrimMemoryRunningModerate, "TRIM_MEMORY_RUNNING_MODERATE", false },
        { kTrimMemoryRunningLow, "TRIM_MEMORY_RUNNING_LOW", false },
        { kTrimMemoryRunningCritical, "TRIM_MEMORY_RUNNING_CRITICAL", true },
        { kTrimMemoryUIHidden, "TRIM_MEMORY_UI_HIDDEN", false },
        { kTrimMemoryBackground, "TRIM_MEMORY_BACKGROUND", true },
        { kTrimMemoryModerate, "TRIM_MEMORY_MODERATE", true },
        { kTrimMemoryComplete, "TRIM_MEMORY_COMPLETE", true },
    };
    // The first entry whose value matches decides. Seven entries are searched in order.
    for (const Level& known : kLevels) {
        if (known.value != level)
            continue;
        if (!known.collects) {
            LOG(INFO) << "Memory warning (pressure level: " << known.name << ") received by JS VM, ignoring because it's non-severe";
            return;
        }
        LOG(INFO) << "Memory warning (pressure level: " << known.name << ") received by JS VM, running a GC";
        // The level's name goes along with the collection request.
        m_runtime->instrumentation().collectGarbage(known.name);
        return;
    }
    // An unknown level is only logged and never collects.
    LOG(WARNING) << "Memory warning (pressure level: " << level << ") received by JS VM, unrecognized pressure level";
}

std::string bundleScriptName(const std::string& sourceURL)
{
    size_t slash = sourceURL.rfind('/');
    // With no slash the whole URL is the name, and a URL ending in "/" gives an empty name. For
    // example, "bundles/index.android.bundle" gives "index.android.bundle".
    return slash == std::string::npos ? sourceURL : sourceURL.substr(slash + 1);
}

} // namespace zephra
