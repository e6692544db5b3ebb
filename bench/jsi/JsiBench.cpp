// The runtime interface: calls both ways beside RawEngineBench.cpp, and converting a 1 MB array of
// small objects between dynamic and script values beside writing JSON text on one side and parsing
// it on the other.

#include "ZephraCommon/jsi/jsi/JSIDynamic.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"
#include "bench/jsi/BenchScripts.h"
#include "dynamic/dynamic.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace zephra::bench {
namespace {

using namespace zephra::jsi;

// Installs a global host function "native" that returns the sum of its arguments as numbers, then
// evaluates kCallScript so that add3 and callNative exist as globals.
std::unique_ptr<Runtime> makeRuntime()
{
    auto runtime = makeSpiderMonkeyRuntime();
    // The declared length is 3, but the loop sums however many arguments the script actually
    // passes.
    runtime->global().setProperty(*runtime, "native", Function::createFromHostFunction(*runtime, PropNameID::forAscii(*runtime, "native"), 3, [](Runtime&, const Value&, const Value* arguments, size_t count) -> Value {
        double sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += arguments[i].getNumber();
        return sum;
    }));
    runtime->evaluateJavaScript(std::make_shared<StringBuffer>(kCallScript), "bench.js");
    return runtime;
}

void Jsi_CallScriptWithThreeNumbers(benchmark::State& state)
{
    auto runtime = makeRuntime();
    {
        Function add3 = runtime->global().getPropertyAsFunction(*runtime, "add3");
        // The first argument grows with each call, so each call receives a different value.
        double i = 0;
        for (auto _ : state) {
            Value result = add3.call(*runtime, i, 1.0, 2.0);
            benchmark::DoNotOptimize(result.getNumber());
            i += 1;
        }
    }
}
BENCHMARK(Jsi_CallScriptWithThreeNumbers);

void Jsi_ScriptCallsHostFunction(benchmark::State& state)
{
    auto runtime = makeRuntime();
    {
        Function callNative = runtime->global().getPropertyAsFunction(*runtime, "callNative");
        for (auto _ : state) {
            // One iteration is one call into the script that makes 1000 host calls, which is why
            // items are counted per host call.
            Value result = callNative.call(*runtime, kNativeCallsPerBatch);
            benchmark::DoNotOptimize(result.getNumber());
        }
    }
    state.SetItemsProcessed(state.iterations() * kNativeCallsPerBatch);
}
BENCHMARK(Jsi_ScriptCallsHostFunction);

// About 1 MB as JSON text: small objects of a few scalar members.
dynamic makeMegabyteOfSmallObjects()
{
    dynamic array = dynamic::array();
    // Adds 1000 objects, then serializes the whole array to check its size, stopping at the first
    // multiple of 1000 objects past 1 MiB.
    for (int64_t i = 0; toJson(array).size() < 1024 * 1024;) {
        for (int j = 0; j < 1000; ++j, ++i) {
            dynamic item = dynamic::object();
            item.insert("id", i);
            item.insert("name", "item " + std::to_string(i));
            item.insert("visible", i % 3 == 0);
            item.insert("score", double(i) / 7);
            item.insert("tags", dynamic::array("a", "bc"));
            array.push_back(std::move(item));
        }
    }
    return array;
}

const dynamic& megabyte()
{
    // Built once and shared by every conversion benchmark.
    static const dynamic value = makeMegabyteOfSmallObjects();
    return value;
}

void setBytes(benchmark::State& state)
{
    // Serialized only on the first call; later calls reuse the size.
    static const size_t bytes = toJson(megabyte()).size();
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    // Reports the array's length, the number of objects converted per iteration.
    state.counters["objects"] = double(megabyte().size());
}

void Convert_DynamicToScript(benchmark::State& state)
{
    auto runtime = makeRuntime();
    for (auto _ : state) {
        // Converts directly, value by value.
        Value value = scriptValueFromDynamic(*runtime, megabyte());
        benchmark::DoNotOptimize(value.isObject());
    }
    setBytes(state);
}
BENCHMARK(Convert_DynamicToScript)->Unit(benchmark::kMillisecond);

void Convert_DynamicToScriptThroughJson(benchmark::State& state)
{
    auto runtime = makeRuntime();
    for (auto _ : state) {
        // Both writing the JSON text and parsing it in the runtime are inside the timed loop.
        std::string json = toJson(megabyte());
        Value value = Value::createFromJsonUtf8(*runtime, reinterpret_cast<const uint8_t*>(json.data()), json.size());
        benchmark::DoNotOptimize(value.isObject());
    }
    setBytes(state);
}
BENCHMARK(Convert_DynamicToScriptThroughJson)->Unit(benchmark::kMillisecond);

void Convert_ScriptToDynamic(benchmark::State& state)
{
    auto runtime = makeRuntime();
    {
        // The script value is made once outside the loop, so only the conversion back is timed.
        Value value = scriptValueFromDynamic(*runtime, megabyte());
        for (auto _ : state) {
            dynamic back = dynamicFromScriptValue(*runtime, value);
            benchmark::DoNotOptimize(back.size());
        }
    }
    setBytes(state);
}
BENCHMARK(Convert_ScriptToDynamic)->Unit(benchmark::kMillisecond);

void Convert_ScriptToDynamicThroughJson(benchmark::State& state)
{
    auto runtime = makeRuntime();
    {
        Value value = scriptValueFromDynamic(*runtime, megabyte());
        // Looked up once. Each iteration runs the script's JSON.stringify, copies the result out
        // as UTF-8, and parses it into dynamic.
        Function stringify = runtime->global().getPropertyAsObject(*runtime, "JSON").getPropertyAsFunction(*runtime, "stringify");
        for (auto _ : state) {
            std::string json = stringify.call(*runtime, value).getString(*runtime).utf8(*runtime);
            dynamic back = parseJson(json);
            benchmark::DoNotOptimize(back.size());
        }
    }
    setBytes(state);
}
BENCHMARK(Convert_ScriptToDynamicThroughJson)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zephra::bench
BENCHMARK_MAIN();
