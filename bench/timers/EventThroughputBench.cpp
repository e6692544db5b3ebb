// Event throughput through the dispatcher's queue: the benchmark thread (standing for the main thread)
// sends 100,000 mergeable move events interleaved with 10,000 events that cannot merge, while a
// JavaScript thread on its run loop runs the flushes as they are scheduled.
// Each run checks that every unmergeable event arrived once and in order, that the moves arrived
// in order with the last one among them, and that moves were merged.

#include "Zephra/Base/NativeModules/ZPRModuleData.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"
#include "Zephra/CoreModules/ZPREventDispatcher.h"

#include <benchmark/benchmark.h>

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"

#include <latch>

namespace zephra {
namespace {

constexpr int kMoves = 100'000;
constexpr int kUnique = 10'000;

// A touch move: merging keeps the newer one.
class MoveEvent final : public ZPREvent {
public:
    explicit MoveEvent(int64_t sequence)
        : m_sequence(sequence)
    {
    }
    int64_t viewTag() const override { return 11; }
    const std::string& eventName() const override
    {
        static const std::string name = "topTouchMove";
        return name;
    }
    bool canCoalesce() const override { return true; }
    dynamic arguments() const override { return dynamic::array("topTouchMove", m_sequence); }
    std::string_view moduleDotMethod() const override { return "ZPREventEmitter.receiveTouches"; }

private:
    int64_t m_sequence;
};

// The bridge as the dispatcher sees it: flushes go to a JavaScript thread's run loop, script calls
// are collected there.
class BenchHost final : public ZPRModuleHost {
public:
    explicit BenchHost(std::shared_ptr<RunLoop> jsLoop)
        : m_jsLoop(std::move(jsLoop))
    {
    }
    std::vector<ZPRRecordingModuleHost::ScriptCall> calls; // Only on the JavaScript thread.

    bool isValid() const override { return true; }
    bool moduleSetupComplete() const override { return true; }
    void enqueueJSCall(const std::string& module, const std::string& method, dynamic arguments, std::function<void()>) override
    {
        calls.push_back({ module, method, std::move(arguments) });
    }
    void enqueueCallback(int64_t, dynamic) override { }
    void immediatelyCallTimer(double) override { }
    void dispatchBlock(std::function<void()> block, const std::shared_ptr<DispatchQueue>&) override { m_jsLoop->perform(std::move(block)); }
    bool isScriptThread() const override { return m_jsLoop->isCurrent(); }
    std::shared_ptr<ZPRBridgeModule> moduleForName(const std::string&, ZPRModuleLookup) override { return nullptr; }
    void registerModuleForFrameUpdates(const std::shared_ptr<ZPRBridgeModule>&, ZPRModuleData&) override { }
    std::shared_ptr<void> parentBridge() const override { return nullptr; }
    std::string bundleURL() const override { return {}; }
    void setBundleURL(std::string) override { }
    std::string sourceURLFromDelegate() const override { return {}; }
    std::shared_ptr<void> viewForZephraTag(int64_t) override { return nullptr; }
    void addUIBlock(std::function<void()>) override { }

private:
    std::shared_ptr<RunLoop> m_jsLoop;
};

void BM_EventThroughput(benchmark::State& state)
{
    Thread jsThread("com.zephra.JavaScript");
    jsThread.start();
    int64_t deliveredMoves = 0;
    for (auto _ : state) {
        auto host = std::make_shared<BenchHost>(jsThread.runLoop());
        auto dispatcher = std::make_shared<ZPREventDispatcher>();
        auto record = std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPREventDispatcher>(), dispatcher, host,
            ZPRBridgeModuleDecorator::forBridge(host));
        record->instance();

        // This thread stands for the main thread, where views send their events.
        int move = 0;
        for (int unique = 0; unique < kUnique; ++unique) {
            for (int i = 0; i < kMoves / kUnique; ++i)
                dispatcher->sendEvent(std::make_shared<MoveEvent>(move++));
            dispatcher->sendEvent(std::make_shared<ZPRComponentEvent>("onPress", 12, dynamic::object("n", unique)));
        }
        // Posted after the last send, so it runs after the last flush.
        std::latch delivered(1);
        jsThread.runLoop()->perform([&] { delivered.count_down(); });
        delivered.wait();

        state.PauseTiming();
        int64_t nextUnique = 0;
        int64_t lastMove = -1;
        int64_t moves = 0;
        bool ordered = true;
        for (const auto& call : host->calls) {
            if (call.method == "receiveTouches") {
                int64_t sequence = call.arguments[1].asInt();
                ordered = ordered && sequence > lastMove;
                lastMove = sequence;
                ++moves;
            } else {
                ordered = ordered && call.arguments[2]["n"].asInt() == nextUnique;
                ++nextUnique;
            }
        }
        if (!ordered || nextUnique != kUnique || lastMove != kMoves - 1 || moves >= kMoves) {
            state.SkipWithError("events lost, reordered or not merged");
            break;
        }
        deliveredMoves += moves;
        state.ResumeTiming();
    }
    jsThread.stop();
    jsThread.join();
    state.SetItemsProcessed(state.iterations() * (kMoves + kUnique));
    state.counters["moves_delivered_per_run"] = benchmark::Counter(double(deliveredMoves) / std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_EventThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}
}

BENCHMARK_MAIN();
