// Text in the engine without the bridge, with the pinned fonts:
//   RepeatedMeasure  the flexbox engine asking an unchanged text for its size again (goal: < 1 us);
//   LayoutScreen     1,000 texts (about 40 characters, every fifth with a nested bold run, half
//                    wrapping) laid out from a clean start by one pass of the flexbox engine;
//   UpdateScreen     the first runs of 100 of them changed, and the pass that follows;
//   PaintScreen      drawing a screenful of those texts (the 1,000 stored layouts, each in its
//                    place on a 390 x 844 canvas at scale 3).

#include "Libraries/Text/ZPRRawTextShadowView.h"
#include "Libraries/Text/ZPRTextShadowView.h"
#include "Libraries/Text/ZPRVirtualTextShadowView.h"
#include "Zephra/Views/ZPRRootShadowView.h"
#include "platform/text/testing/PinnedFonts.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include <string>
#include <vector>

namespace zephra {
namespace {

constexpr const char* kWords[] = { "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "while", "seven", "wizards", "hum",
    "a", "tune", "near", "crisp", "river", "banks" };

std::string sentence(int seed)
{
    std::string text;
    int i = seed;
    while (text.size() < 36) {
        if (!text.empty())
            text += ' ';
        text += kWords[i % 18];
        i = (i * 7 + 3) % 1009;
    }
    return text;
}

std::shared_ptr<ZPRRawTextShadowView> raw(std::string text)
{
    auto view = std::make_shared<ZPRRawTextShadowView>();
    view->setText(std::move(text));
    return view;
}

std::shared_ptr<ZPRTextShadowView> makeText(int id)
{
    auto text = std::make_shared<ZPRTextShadowView>();
    ZPRTextAttributes attributes;
    attributes.fontSize = 15;
    attributes.fontFamily = "DejaVu Sans";
    text->setTextAttributes(attributes);
    text->setWidth(YGValue::point(id % 2 == 0 ? 390 : 110 + (id % 5) * 12));
    std::string words = sentence(id);
    if (id % 5 == 0) {
        size_t cut = words.find(' ', words.size() / 3);
        text->insertZephraSubview(raw(words.substr(0, cut)), 0);
        auto run = std::make_shared<ZPRVirtualTextShadowView>();
        ZPRTextAttributes bold;
        bold.fontWeight = "bold";
        run->setTextAttributes(bold);
        run->insertZephraSubview(raw(words.substr(cut)), 0);
        text->insertZephraSubview(run, 1);
    } else {
        text->insertZephraSubview(raw(words), 0);
    }
    return text;
}

struct Screen {
    std::shared_ptr<ZPRRootShadowView> root;
    std::vector<std::shared_ptr<ZPRTextShadowView>> texts;
};

Screen makeScreen()
{
    Screen screen;
    screen.root = std::make_shared<ZPRRootShadowView>();
    screen.root->setZephraTag(1);
    screen.root->setAvailableSize({ 390, 844 });
    screen.root->setAlignItems(YGAlign::FlexStart);
    for (int id = 0; id < 1000; ++id) {
        screen.texts.push_back(makeText(id));
        screen.root->insertZephraSubview(screen.texts.back(), static_cast<size_t>(id));
    }
    return screen;
}

void layout(Screen& screen)
{
    ZPRWeakShadowViewSet affected;
    screen.root->layoutWithAffectedShadowViews(affected);
}

void RepeatedMeasure(benchmark::State& state)
{
    usePinnedFontsForTesting();
    auto text = makeText(1);
    text->measure({ 200, ZPRNoLimit });
    for (auto _ : state)
        benchmark::DoNotOptimize(text->measure({ 200, ZPRNoLimit }));
}
BENCHMARK(RepeatedMeasure);

void LayoutScreen(benchmark::State& state)
{
    usePinnedFontsForTesting();
    for (auto _ : state) {
        state.PauseTiming();
        Screen screen = makeScreen();
        state.ResumeTiming();
        layout(screen);
        state.PauseTiming();
        screen = {};
        state.ResumeTiming();
    }
}
BENCHMARK(LayoutScreen)->Unit(benchmark::kMillisecond);

void UpdateScreen(benchmark::State& state)
{
    usePinnedFontsForTesting();
    Screen screen = makeScreen();
    layout(screen);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int id = 3; id < 1000; id += 10) {
            auto* first = static_cast<ZPRRawTextShadowView*>(screen.texts[static_cast<size_t>(id)]->zephraSubviews().front().get());
            first->setText(sentence(id + 500 + round) + " (changed)");
        }
        layout(screen);
    }
}
BENCHMARK(UpdateScreen)->Unit(benchmark::kMillisecond);

void PaintScreen(benchmark::State& state)
{
    usePinnedFontsForTesting();
    Screen screen = makeScreen();
    layout(screen);
    std::vector<std::pair<std::shared_ptr<TextStorage>, CGPoint>> storages;
    for (const auto& text : screen.texts) {
        const ZPRLayoutMetrics& metrics = text->layoutMetrics();
        storages.emplace_back(text->textStorageThatFitsSize({ metrics.contentFrame.width, metrics.contentFrame.height }, true),
            CGPoint { metrics.frame.x, metrics.frame.y });
    }
    constexpr double kScale = 3;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 390 * 3, 844 * 3);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The whole column is taller than the screen: each text is drawn at its place folded onto it.
        for (const auto& [storage, origin] : storages)
            storage->draw(cr, { origin.x, std::fmod(origin.y, 844.0) });
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(PaintScreen)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zephra

BENCHMARK_MAIN();
