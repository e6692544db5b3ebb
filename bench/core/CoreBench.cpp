// Script-to-native throughput: a no-op asynchronous native method called 1,000,000 times, 100 calls
// per batch (10,000 calls into the script, each returning a queue of 100 calls). Two script sides:
// a minimal batched bridge written for this benchmark, and the project's script-side kit (module
// objects from "__qzGenNativeModule", its MessageQueue) when its bundle has been built.

#include "ZephraCommon/cxxzephra/Instance.h"
#include "ZephraCommon/cxxzephra/ModuleRegistry.h"
#include "ZephraCommon/jsiexecutor/CoreTestSupport.h"
#include "ZephraCommon/jsiexecutor/SpiderMonkeyExecutorFactory.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace zephra {
namespace {

// One benchmark iteration makes 1,000,000 / 100 = 10,000 calls into the script.
constexpr int kCalls = 1'000'000;
constexpr int kBatch = 100;

// The queue holds module ids, method ids, argument lists and the next call id. burst pushes n
// calls to module 0, method 0, with arguments [i]. take hands over the filled queue and starts an
// empty one, returning null when nothing was queued.
constexpr const char* kMinimalBridge = R"JS(
var queue = [[], [], [], 0], nextCallId = 0;
function take() { var q = queue; queue = [[], [], [], nextCallId]; return q[0].length ? q : null; }
var Bench = {
  burst: function (n) {
    for (var i = 0; i < n; i++) { queue[0].push(0); queue[1].push(0); queue[2].push([i]); nextCallId++; }
  }
};
globalThis.__qzBatchedBridge = {
  callFunctionReturnFlushedQueue: function (module, method, args) { Bench[method].apply(null, args); return take(); },
  invokeCallbackAndReturnFlushedQueue: function () { return take(); },
  flushedQueue: take
};
)JS";

// Appended after the kit bundle, so that Zephra.BatchedBridge and nativeModuleProxy already exist
// when it runs; each burst call then goes through the kit's queue to the native noop.
constexpr const char* kKitApplication = R"JS(
var noop = nativeModuleProxy.Bench.noop;
Zephra.BatchedBridge.registerCallableModule('Bench', {
  burst: function (n) { for (var i = 0; i < n; i++) noop(i); }
});
)JS";

void runThroughput(benchmark::State& state, const std::string& script)
{
    auto log = std::make_shared<testing::RecordingModule::Log>();
    // With recording off, the module only counts calls, so the count can be checked without
    // storing a million entries.
    log->record = false;
    std::vector<std::unique_ptr<NativeModule>> modules;
    modules.push_back(std::make_unique<testing::RecordingModule>("Bench", std::vector<MethodEntry> { { "noop", "async" } }, nullptr, log));
    auto registry = std::make_shared<ModuleRegistry>(std::move(modules));
    auto jsQueue = std::make_shared<testing::TestMessageThread>();
    auto callback = std::make_shared<testing::CountingCallback>();
    auto instance = std::make_shared<Instance>();
    auto factory = std::make_shared<SpiderMonkeyExecutorFactory>(nullptr);
    // The bridge is set up on the script queue, and this call waits for it to finish before the
    // script is loaded.
    jsQueue->runOnQueueSync([&] { instance->initializeBridge(callback, factory, jsQueue, registry); });
    instance->loadScriptText(std::make_unique<JSBigStdString>(script), "bench.js", ScriptLoad::Asynchronous);
    // Waits for the asynchronous script load, so that loading is not timed.
    jsQueue->flush();

    for (auto _ : state) {
        size_t before = log->count.load();
        // dynamic::array(kBatch) is the argument list [100], so each call is burst(100).
        for (int batch = 0; batch < kCalls / kBatch; ++batch)
            instance->callScriptFunction("Bench", "burst", dynamic::array(kBatch));
        // The calls are only queued by the loop; flushing inside the timed loop makes the time
        // include running them.
        jsQueue->flush();
        // Compares against the count taken before this iteration, so the total carried over from
        // earlier iterations does not matter.
        if (log->count.load() - before != size_t(kCalls))
            state.SkipWithError("not every call reached the module");
    }
    // Script errors are collected once after all iterations and reported as the first one.
    auto errors = jsQueue->takeErrors();
    if (!errors.empty())
        state.SkipWithError(errors.front().c_str());
    state.SetItemsProcessed(state.iterations() * kCalls);
    // The instance is released first, while the queue, factory and registry it was given are still
    // alive.
    instance.reset();
}

void BM_ScriptToNative_MinimalBridge(benchmark::State& state)
{
    runThroughput(state, kMinimalBridge);
}

void BM_ScriptToNative_Kit(benchmark::State& state)
{
    std::ifstream file(ZEPHRA_KIT_BUNDLE_PATH);
    if (!file) {
        state.SkipWithError("the script-side kit has not been built (target zephra_kit)");
        for (auto _ : state) { }
        return;
    }
    std::stringstream kit;
    kit << file.rdbuf();
    runThroughput(state, kit.str() + kKitApplication);
}

// Both use three fixed iterations and wall-clock time, so time spent waiting in flush is counted.
BENCHMARK(BM_ScriptToNative_MinimalBridge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScriptToNative_Kit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace zephra

BENCHMARK_MAIN();
