// A screen of 390 x 844 points at scale 3 holding 1,000 views (rounded corners, borders, every
// fiftieth one with a shadow), painted headless.

#include "platform/graphics/ViewPainter.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>

namespace zephra {
namespace {

constexpr CGSize kScreen { 390, 844 };
constexpr double kScale = 3;

struct Screenful {
    std::shared_ptr<View> root;
    std::vector<std::shared_ptr<View>> views;
};

Screenful makeScreenful()
{
    Screenful s;
    s.root = View::make({ 0, 0, kScreen.width, kScreen.height });
    s.root->setBackgroundColor(ZPRColor({ 0.95, 0.95, 0.97, 1 }));
    const int columns = 20, rows = 50;
    const double width = kScreen.width / columns, height = kScreen.height / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            int i = row * columns + column;
            auto view = View::make({ column * width + 1, row * height + 1, width - 2, height - 2 });
            view->setBackgroundColor(ZPRColor({ (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 1 }));
            view->layer().setCornerRadius(4);
            view->layer().setBorderWidth(1);
            view->layer().setBorderColor(ZPRRGBA { 0.2, 0.2, 0.2, 1 });
            if (i % 50 == 0) {
                view->layer().setShadowOpacity(0.4);
                view->layer().setShadowRadius(3);
                view->layer().setShadowOffset({ 0, 2 });
                view->layer().setShadowPath(Path::rect({ 0, 0, width - 2, height - 2 }));
            }
            s.root->addSubview(view);
            s.views.push_back(view);
        }
    }
    return s;
}

void BM_ClearSurface(benchmark::State& state)
{
    ViewPainter painter(kScreen, kScale);
    // Alternating colours, so that no pass finds the surface already as asked.
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        painter.clear(ZPRRGBA { flip ? 1.0 : 0.0, 1, 1, 1 });
        benchmark::DoNotOptimize(painter.pixelAt(0, 0));
    }
}
BENCHMARK(BM_ClearSurface)->Unit(benchmark::kMillisecond);

void BM_FullPaint(benchmark::State& state)
{
    Screenful s = makeScreenful();
    ViewPainter painter(kScreen, kScale);
    for (auto _ : state) {
        PaintResult result = painter.paintAll(*s.root);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

void BM_OneViewRepaint(benchmark::State& state)
{
    Screenful s = makeScreenful();
    ViewPainter painter(kScreen, kScale);
    painter.paintFrame(*s.root);
    View& changing = *s.views[437];
    bool flip = false;
    uint64_t pixels = 0;
    for (auto _ : state) {
        flip = !flip;
        changing.setBackgroundColor(ZPRColor({ flip ? 1.0 : 0.0, 0.5, 0.5, 1 }));
        pixels = painter.paintFrame(*s.root).paintedPixels();
    }
    state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_OneViewRepaint)->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrame(benchmark::State& state)
{
    Screenful s = makeScreenful();
    ViewPainter painter(kScreen, kScale);
    painter.paintFrame(*s.root);
    uint64_t pixels = 0;
    for (auto _ : state)
        pixels += painter.paintFrame(*s.root).paintedPixels();
    state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zephra

BENCHMARK_MAIN();
