// The raw SpiderMonkey API doing what JsiBench.cpp does through the runtime interface.

#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"
#include "bench/jsi/BenchScripts.h"

#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/ValueArray.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace zephra::bench {
namespace {

// The class of the one global object; JSCLASS_GLOBAL_FLAGS reserves the slots a global needs, and
// the default ops supply its resolve and trace hooks.
constexpr JSClass kGlobalClass = { "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr };

// A bare context with a global and the call script, on the calling thread.
class RawEngine {
public:
    // The steps run in this order for a reason: the global needs a context with self-hosted code,
    // the realm must be entered before standard classes and functions are defined on it, and
    // kCallScript is evaluated last so that both natives already exist when it runs. Any failure
    // throws.
    RawEngine()
    {
        // The adapter initialises the engine once per process; borrow that.
        jsi::makeSpiderMonkeyRuntime().reset();
        m_context = JS_NewContext(JS::DefaultHeapMaxBytes);
        if (!m_context || !JS::InitSelfHostedCode(m_context))
            throw std::runtime_error("no context");
        JS::RealmOptions options;
        // The global is held in an optional persistent root so that it can be made after the
        // context exists and released before the context is destroyed.
        m_global.emplace(m_context, JS_NewGlobalObject(m_context, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
        // Entering the realm here keeps every later call, in this class and in the benchmarks,
        // inside the global's realm for the engine's whole life.
        m_realm.emplace(m_context, *m_global);
        JS::InitRealmStandardClasses(m_context);
        JS::RootedObject global(m_context, *m_global);
        JS_DefineFunction(m_context, global, "native", &nativeAdd, 3, 0);
        // Made with reserved slots so that slot 0 can carry a pointer back to this engine, which
        // JS_DefineFunction gives no room for.
        JSFunction* withState = js::NewFunctionWithReserved(m_context, &nativeAddWithState, 3, 0, "nativeWithState");
        JS::RootedObject withStateObject(m_context, JS_GetFunctionObject(withState));
        // A private value holds the raw pointer and is not traced, so this engine must outlive
        // every call of nativeWithState.
        js::SetFunctionNativeReserved(withStateObject, 0, JS::PrivateValue(this));
        JS_DefineProperty(m_context, global, "nativeWithState", withStateObject, 0);
        evaluate(kCallScript);
    }

    // The realm is left and the root dropped before the context is destroyed, since both belong to
    // that context.
    ~RawEngine()
    {
        m_realm.reset();
        m_global.reset();
        JS_DestroyContext(m_context);
    }

    JSContext* context() { return m_context; }

    // Reads a property of the global into a rooted value and returns it unrooted, so callers root
    // it at once, as the benchmarks do; a missing name gives undefined.
    JS::Value global(const char* name)
    {
        JS::RootedObject global(m_context, *m_global);
        JS::RootedValue value(m_context);
        JS_GetProperty(m_context, global, name, &value);
        return value;
    }

    void evaluate(const char* code)
    {
        JS::SourceText<mozilla::Utf8Unit> source;
        if (!source.init(m_context, code, std::strlen(code), JS::SourceOwnership::Borrowed))
            throw std::runtime_error("no source");
        JS::CompileOptions options(m_context);
        options.setFileAndLine("bench.js", 1);
        JS::RootedValue result(m_context);
        if (!JS::Evaluate(m_context, options, source, &result))
            throw std::runtime_error("evaluation failed");
    }

private:
    // Sums every argument actually passed with toNumber, which takes no conversion, so each must
    // already be a number; native(1, 2, 3) returns 6, and no arguments return 0.
    static bool nativeAdd(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        double sum = 0;
        for (unsigned i = 0; i < argc; ++i)
            sum += args[i].toNumber();
        args.rval().setNumber(sum);
        return true;
    }

    // The same, finding its native state in a reserved slot, as an embedder's function must.
    static bool nativeAddWithState(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        // Slot 0 of the callee holds the engine pointer stored in the constructor.
        auto* self = static_cast<RawEngine*>(js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
        // Starting from m_bias, which stays 0, gives the same sum as nativeAdd, so the two native
        // benchmarks differ only in this slot lookup.
        double sum = self->m_bias;
        for (unsigned i = 0; i < argc; ++i)
            sum += args[i].toNumber();
        args.rval().setNumber(sum);
        return true;
    }

    double m_bias = 0;
    JSContext* m_context = nullptr;
    std::optional<JS::PersistentRootedObject> m_global;
    std::optional<JSAutoRealm> m_realm;
};

// add3 is looked up once; each pass builds a rooted array of (i, 1, 2) and calls it with undefined
// as this, so the rooting is timed too.
void RawEngine_CallScriptWithThreeNumbers(benchmark::State& state)
{
    RawEngine engine;
    JSContext* cx = engine.context();
    JS::RootedValue add3(cx, engine.global("add3"));
    JS::RootedValue result(cx);
    double i = 0;
    for (auto _ : state) {
        JS::RootedValueArray<3> arguments(cx);
        arguments[0].setNumber(i);
        arguments[1].setNumber(1.0);
        arguments[2].setNumber(2.0);
        JS::Call(cx, JS::UndefinedHandleValue, add3, arguments, &result);
        benchmark::DoNotOptimize(result.toNumber());
        i += 1;
    }
}
BENCHMARK(RawEngine_CallScriptWithThreeNumbers);

void RawEngine_ScriptCallsNativeFunction(benchmark::State& state)
{
    RawEngine engine;
    JSContext* cx = engine.context();
    JS::RootedValue callNative(cx, engine.global("callNative"));
    JS::RootedValue result(cx);
    for (auto _ : state) {
        JS::RootedValueArray<1> arguments(cx);
        arguments[0].setInt32(kNativeCallsPerBatch);
        JS::Call(cx, JS::UndefinedHandleValue, callNative, arguments, &result);
        benchmark::DoNotOptimize(result.toNumber());
    }
    // Counted per native call, not per batch, so the rate compares with single calls.
    state.SetItemsProcessed(state.iterations() * kNativeCallsPerBatch);
}
BENCHMARK(RawEngine_ScriptCallsNativeFunction);

void RawEngine_ScriptCallsNativeFunctionWithState(benchmark::State& state)
{
    RawEngine engine;
    JSContext* cx = engine.context();
    // Rebinds the global name native, so the calls the script makes through that name reach
    // nativeAddWithState instead.
    engine.evaluate("native = nativeWithState;");
    JS::RootedValue callNative(cx, engine.global("callNative"));
    JS::RootedValue result(cx);
    for (auto _ : state) {
        JS::RootedValueArray<1> arguments(cx);
        arguments[0].setInt32(kNativeCallsPerBatch);
        JS::Call(cx, JS::UndefinedHandleValue, callNative, arguments, &result);
        benchmark::DoNotOptimize(result.toNumber());
    }
    state.SetItemsProcessed(state.iterations() * kNativeCallsPerBatch);
}
BENCHMARK(RawEngine_ScriptCallsNativeFunctionWithState);

} // namespace
} // namespace zephra::bench
