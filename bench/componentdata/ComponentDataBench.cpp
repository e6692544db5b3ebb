// What the UI manager's batch costs on the component data's side: making views and shadow views
// of one component and applying a style of a few props to each (sizes, margins, padding,
// background colour, border radius), then restyling some of them. Prop blocks are cached after
// the first view, so these are the steady-state costs per view.

#include "Zephra/Views/ZPRComponentData.h"
#include "Zephra/Views/ZPRShadowView.h"
#include "Zephra/Views/ZPRViewManager.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace zephra {
namespace {

dynamic styleOf(int64_t index)
{
    dynamic style = dynamic::object();
    style.insert("width", 40 + index % 7);
    style.insert("height", 20);
    style.insert("marginTop", 4);
    style.insert("marginLeft", 2);
    style.insert("padding", 3);
    style.insert("backgroundColor", 0xff336699 + index % 5);
    style.insert("borderRadius", 6);
    style.insert("flexDirection", index % 2 ? "row" : "column");
    return style;
}

// Creates `count` views and shadow views and styles each, as one batch of createView calls does.
void createAndStyle(benchmark::State& state)
{
    const int64_t count = state.range(0);
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), {});
    std::vector<dynamic> styles;
    for (int64_t i = 0; i < count; ++i)
        styles.push_back(styleOf(i));
    for (auto _ : state) {
        std::vector<std::shared_ptr<View>> views;
        std::vector<std::shared_ptr<ZPRShadowView>> shadowViews;
        views.reserve(count);
        shadowViews.reserve(count);
        for (int64_t i = 0; i < count; ++i) {
            shadowViews.push_back(componentData.createShadowViewWithTag(i * 10 + 2));
            componentData.setProps(styles[i], shadowViews.back());
            views.push_back(componentData.createViewWithTag(i * 10 + 2, 1));
            componentData.setProps(styles[i], views.back());
        }
        benchmark::DoNotOptimize(views.data());
        benchmark::DoNotOptimize(shadowViews.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(createAndStyle)->Name("ZPRComponentData/createAndStyle")->Arg(1000)->Unit(benchmark::kMicrosecond);

// Restyles `count` existing views and shadow views, as an updateView per view does.
void restyle(benchmark::State& state)
{
    const int64_t count = state.range(0);
    ZPRComponentData componentData(ZPRViewManagerClassOf<ZPRViewManager>(), {});
    std::vector<std::shared_ptr<View>> views;
    std::vector<std::shared_ptr<ZPRShadowView>> shadowViews;
    for (int64_t i = 0; i < count; ++i) {
        shadowViews.push_back(componentData.createShadowViewWithTag(i * 10 + 2));
        componentData.setProps(styleOf(i), shadowViews.back());
        views.push_back(componentData.createViewWithTag(i * 10 + 2, 1));
        componentData.setProps(styleOf(i), views.back());
    }
    int64_t round = 0;
    for (auto _ : state) {
        ++round;
        for (int64_t i = 0; i < count; ++i) {
            dynamic style = styleOf(i + round);
            componentData.setProps(style, shadowViews[i]);
            componentData.setProps(style, views[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(restyle)->Name("ZPRComponentData/restyle")->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zephra

BENCHMARK_MAIN();
