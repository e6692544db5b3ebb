// Reading a 5 MB JSON document into dynamic and writing it back, beside nlohmann::json's own parse
// and dump of the same text. The ratio of the round trips is the figure that matters.

#include "dynamic/dynamic.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>

namespace {

// A document shaped like bridge traffic: arrays of records with short keys, numbers of both kinds,
// text with some non-ASCII, and nested lists.
const std::string& document()
{
    // Built on first use and kept, so every benchmark reads the same text and only the first pays
    // for building it.
    static const std::string text = [] {
        // A fixed seed makes the document identical on every run.
        std::mt19937 random(42);
        std::uniform_int_distribution<int> small(0, 1000);
        std::uniform_real_distribution<double> real(-1e6, 1e6);
        // The ordered variant keeps the keys in the order they are set, so each record is written
        // in that order.
        nlohmann::ordered_json root = nlohmann::ordered_json::array();
        std::string out;
        while (true) {
            nlohmann::ordered_json record;
            record["id"] = small(random) * 1000 + static_cast<int>(root.size());
            record["name"] = "item-" + std::to_string(small(random)) + " caf\xc3\xa9";
            record["score"] = real(random);
            record["visible"] = small(random) % 2 == 0;
            record["tags"] = { "a", "bb", "ccc" };
            record["frame"] = { { "x", small(random) }, { "y", small(random) }, { "w", real(random) }, { "h", 1.5 } };
            record["children"] = nlohmann::ordered_json::array({ 1, 2, 3, nullptr, 4.25 });
            root.push_back(std::move(record));
            // The size is checked only every 1000 records, because each check re-serializes the
            // whole array; the document is therefore a whole number of thousands of records, just
            // over 5 MiB.
            if (root.size() % 1000 == 0) {
                out = root.dump();
                if (out.size() >= 5 * 1024 * 1024)
                    break;
            }
        }
        return out;
    }();
    return text;
}

void DynamicParse(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(zephra::parseJson(text));
    // Reports throughput in bytes of JSON text per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void DynamicDump(benchmark::State& state)
{
    // Parsed once outside the loop, so the dump benchmarks time only writing; they set no byte
    // count.
    zephra::dynamic value = zephra::parseJson(document());
    for (auto _ : state)
        benchmark::DoNotOptimize(zephra::toJson(value));
}

void DynamicRoundTrip(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(zephra::toJson(zephra::parseJson(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void LibraryParse(benchmark::State& state)
{
    const std::string& text = document();
    // Uses the unordered nlohmann::json, which may store object keys in a different order from the
    // text.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void LibraryDump(benchmark::State& state)
{
    nlohmann::json value = nlohmann::json::parse(document());
    for (auto _ : state)
        benchmark::DoNotOptimize(value.dump());
}

void LibraryRoundTrip(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text).dump());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Registered in pairs, so each dynamic figure is printed next to the library's figure for the same
// work.
BENCHMARK(DynamicParse)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicDump)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryDump)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
