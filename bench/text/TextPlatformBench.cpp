// Measuring a 40-character string at a width of 150 points (it wraps to two lines), with the
// pinned test fonts: cold (a new storage, so the text is shaped), cold with a different text each
// time (so no cache below us is warm for it), repeated (the same storage asked again), and the
// drawing of a laid-out text into a surface at scale 3.

#include "platform/text/TextStorage.h"
#include "platform/text/testing/PinnedFonts.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

namespace zephra {
namespace {

constexpr const char* kText = "The quick brown fox jumps over a lazy do"; // 40 characters.

StringAttributes attributes()
{
    StringAttributes attributes;
    attributes.font = Font::systemFont(16);
    attributes.foregroundColor = ZPRColor(ZPRRGBA { 0.1, 0.1, 0.1, 1 });
    return attributes;
}

const TextContainer kContainer { { 150, TextContainer::kUnlimited }, LineBreakMode::TruncatingTail, 0 };

void measureCold(benchmark::State& state)
{
    usePinnedFontsForTesting();
    const StringAttributes style = attributes();
    for (auto _ : state) {
        TextStorage storage(AttributedString(kText, style), kContainer);
        benchmark::DoNotOptimize(storage.usedRect());
    }
}
BENCHMARK(measureCold);

void measureColdVaried(benchmark::State& state)
{
    usePinnedFontsForTesting();
    const StringAttributes style = attributes();
    std::string text = kText;
    unsigned counter = 0;
    for (auto _ : state) {
        // Four characters change each time, so every text is new.
        unsigned n = counter++;
        for (int i = 0; i < 4; ++i, n /= 26)
            text[4 + i * 6] = static_cast<char>('a' + n % 26);
        TextStorage storage(AttributedString(text, style), kContainer);
        benchmark::DoNotOptimize(storage.usedRect());
    }
}
BENCHMARK(measureColdVaried);

void measureRepeated(benchmark::State& state)
{
    usePinnedFontsForTesting();
    TextStorage storage(AttributedString(kText, attributes()), kContainer);
    storage.usedRect();
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.usedRect());
}
BENCHMARK(measureRepeated);

void drawLaidOut(benchmark::State& state)
{
    usePinnedFontsForTesting();
    TextStorage storage(AttributedString(kText, attributes()), kContainer);
    storage.usedRect();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 450, 150);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 3, 3);
    for (auto _ : state) {
        storage.draw(cr, { 0, 0 });
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(drawLaidOut);

} // namespace
} // namespace zephra

BENCHMARK_MAIN();
