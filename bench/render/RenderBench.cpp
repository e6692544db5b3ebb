// A screen of 390 x 844 points at scale 3 holding 1,000 views (rounded corners, borders, every
// fiftieth one with a shadow), painted headless. The platform views carry their border on the
// layer; the same screen of engine views (whose rounded borders are drawings stretched in nine
// slices) is painted whole too.

#include "Zephra/Views/ZPRView.h"
#include "platform/graphics/ViewPainter.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>

namespace zephra {
namespace {

// Divided by the 20 columns and 50 rows below, each cell is 19.5 by 16.88 points.
constexpr CGSize kScreen { 390, 844 };
constexpr double kScale = 3;

// Besides the root, the flat list lets a benchmark reach view i = row * 20 + column directly.
struct Screenful {
    std::shared_ptr<View> root;
    std::vector<std::shared_ptr<View>> views;
};

enum class ViewKind { Platform, Engine };

// Builds a 20 by 50 grid of 1,000 views under one root. Engine views carry background and border
// on themselves, platform views put the radius, width and colour of the border on their layer.
// Each frame is inset one point on every side, so a cell of 19.5 points holds a view 17.5 points
// wide.
Screenful makeScreenful(ViewKind kind = ViewKind::Platform)
{
    Screenful s;
    s.root = View::make({ 0, 0, kScreen.width, kScreen.height });
    s.root->setBackgroundColor(ZPRColor({ 0.95, 0.95, 0.97, 1 }));
    const int columns = 20, rows = 50;
    const double width = kScreen.width / columns, height = kScreen.height / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            int i = row * columns + column;
            const CGRect frame { column * width + 1, row * height + 1, width - 2, height - 2 };
            // Colours cycle with i modulo 7, 5 and 3, repeating every 105 views; for i = 8 they
            // are 1/7, 3/5 and 2/3.
            const ZPRColor background({ (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 1 });
            std::shared_ptr<View> view;
            if (kind == ViewKind::Engine) {
                auto engineView = ZPRView::make(frame);
                engineView->setBackgroundColor(background);
                engineView->setBorderRadius(4);
                engineView->setBorderWidth(1);
                engineView->setBorderColor(ZPRRGBA { 0.2, 0.2, 0.2, 1 });
                view = engineView;
            } else {
                view = View::make(frame);
                view->setBackgroundColor(background);
                view->layer().setCornerRadius(4);
                view->layer().setBorderWidth(1);
                view->layer().setBorderColor(ZPRRGBA { 0.2, 0.2, 0.2, 1 });
            }
            // Twenty views get a shadow: i = 0, 50, ..., 950. The shadow path is in the view's own
            // coordinates, the same size as its frame.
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
    // Reading one pixel after each clear keeps the clear from being dropped.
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
        // paintAll repaints the whole tree every pass, however little has changed.
        PaintResult result = painter.paintAll(*s.root);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

void BM_FullPaintEngineViews(benchmark::State& state)
{
    Screenful s = makeScreenful(ViewKind::Engine);
    ViewPainter painter(kScreen, kScale);
    for (auto _ : state) {
        PaintResult result = painter.paintAll(*s.root);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FullPaintEngineViews)->Unit(benchmark::kMillisecond);

void BM_OneViewRepaint(benchmark::State& state)
{
    Screenful s = makeScreenful();
    ViewPainter painter(kScreen, kScale);
    // A first frame is painted before timing, so each pass paints only what the colour change
    // leaves to repaint.
    painter.paintFrame(*s.root);
    // View 437 sits at row 21, column 17, inside the grid rather than at an edge.
    View& changing = *s.views[437];
    bool flip = false;
    uint64_t pixels = 0;
    for (auto _ : state) {
        flip = !flip;
        changing.setBackgroundColor(ZPRColor({ flip ? 1.0 : 0.0, 0.5, 0.5, 1 }));
        pixels = painter.paintFrame(*s.root).paintedPixels();
    }
    // Only the last frame's painted pixel count is reported.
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
