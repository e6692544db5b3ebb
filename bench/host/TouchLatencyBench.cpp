// Input latency through the whole engine: a touch goes down on a button (Window::handleTouch, the
// entry point of every input source), the root's touch handler sends it through the event
// dispatcher to the script, the script changes the button's background, the UI manager lays out
// and mounts the change, and the painter paints the damaged area. Measured from the moment the
// touch is handed to the window until the first painted frame whose pixel at the button shows the
// new colour, over 100 taps. The main loop is pumped as a window's would be, painting after each
// turn that left damage (no wait for a display refresh: add up to one frame for a 60 Hz display).
//
//   build/bin/zephra_touch_latency_bench [taps]
// Prints each figure in milliseconds: p50, p90, p99 and the largest.

#include "Zephra/Base/Bridge/ZPRBridge.h"
#include "Zephra/CxxBridge/ZPRCxxBridge.h"
#include "Zephra/Views/ZPRRootContentView.h"
#include "Zephra/Views/ZPRViewComponent.h"
#include "host/ZPREngineModules.h"
#include "platform/graphics/ViewPainter.h"
#include "platform/runloop/RunLoop.h"
#include "storage/StorageLocation.h"
#include "tools/zephra-run/RootViewHost.h"
#include "tools/zephra-run/RunOptions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace zephra {
namespace {

using SteadyClock = std::chrono::steady_clock;

class BundleDelegate final : public ZPRBridgeDelegate {
public:
    std::optional<URL> sourceURLForBridge(ZPRBridge&) override { return URL::fileURLWithPath(ZEPHRA_LATENCY_APP); }
};

constexpr uint32_t kRed = 0xffff0000;
constexpr uint32_t kBlue = 0xff0000ff;
constexpr CGPoint kButtonCentre { 140, 140 };

// Pumps the main loop (and paints what changed) until done() or the time is up.
template <typename Done>
bool pumpUntil(ViewPainter& painter, Window& window, Done done, std::chrono::milliseconds limit)
{
    auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
        RunLoop::main()->runOnce(std::chrono::milliseconds(1));
        if (window.needsRepaint() || window.hasDamagedDescendants())
            painter.paintFrame(window);
        if (done())
            return true;
    }
    return false;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

int run(int taps)
{
    ZPRRegisterEngineModuleClasses();
    setFallbackBundleIdentifier("com.zephra.bench");
    RunOptions options;
    options.moduleName = "Latency";
    RootViewHost host(options);
    auto delegate = std::make_shared<BundleDelegate>();
    std::shared_ptr<ZPRBridge> bridge = ZPRBridge::create(ZPRCxxBridge::factory(), delegate);
    host.start(bridge);
    Window& window = *host.window();
    ViewPainter painter({ window.bounds().width, window.bounds().height }, 1);

    auto shows = [&](uint32_t colour) {
        return painter.pixelAt(static_cast<int>(kButtonCentre.x), static_cast<int>(kButtonCentre.y)) == colour;
    };
    if (!pumpUntil(painter, window, [&] { return shows(kRed); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "The application never showed its button\n");
        return 1;
    }

    std::vector<double> latencies;
    uint32_t expected = kBlue;
    for (int i = 0; i < taps; ++i) {
        double timestamp = static_cast<double>(i);
        auto start = SteadyClock::now();
        window.handleTouch(TouchPhase::Began, 1, kButtonCentre, timestamp);
        if (!pumpUntil(painter, window, [&] { return shows(expected); }, std::chrono::seconds(5))) {
            std::fprintf(stderr, "Tap %d: the change never showed\n", i);
            return 1;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        window.handleTouch(TouchPhase::Ended, 1, kButtonCentre, timestamp + 0.05);
        expected = expected == kBlue ? kRed : kBlue;
        // Let the end reach the script before the next tap.
        pumpUntil(painter, window, [] { return false; }, std::chrono::milliseconds(20));
    }
    std::printf("taps=%d p50_ms=%.2f p90_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", taps, percentile(latencies, 0.5),
        percentile(latencies, 0.9), percentile(latencies, 0.99), *std::max_element(latencies.begin(), latencies.end()));
    return 0;
}

} // namespace
} // namespace zephra

int main(int argc, char** argv)
{
    int taps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    int status = zephra::run(taps);
    std::fflush(stdout);
    std::fflush(stderr);
    // The engine's threads live for the process.
    _exit(status);
}
