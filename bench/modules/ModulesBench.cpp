// Calling an exported method through the core's module adapter, and converting a view's style
// dictionary prop by prop through the named conversions.

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Conversions/ZPRConverter.h"
#include "Zephra/Base/NativeModules/ZPRRecordingModuleHost.h"
#include "Zephra/Base/NativeModules/ZPRScriptThreadQueue.h"
#include "Zephra/CxxModule/ZPRNativeModule.h"

#include <benchmark/benchmark.h>

namespace zephra {
namespace {

// The same no-op method on the script thread (run inline) and on its own serial queue.
template <bool Inline>
class ZPRBenchModule : public ZPRBridgeModule {
public:
    // The two instantiations get different names, so both can exist side by side.
    static std::string_view moduleName() { return Inline ? "InlineBench" : "QueuedBench"; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods()
    {
        // The selector declares three parameters, tag, name and props, matching noop's signature;
        // it is the only exported method, so it has index 0 in invoke.
        return { ZPRExport<&ZPRBenchModule::noop, "noop:(double)tag name:(NSString *)name props:(NSDictionary *)props">() };
    }
    std::shared_ptr<DispatchQueue> methodQueue() const override
    {
        // Otherwise the base class's queue is used, and calls only enqueue work there, which
        // invokeNoOp drains at its end.
        return Inline ? ZPRScriptThreadQueue() : ZPRBridgeModule::methodQueue();
    }
    // Each argument goes through DoNotOptimize so that none of the three conversions can be
    // dropped.
    void noop(double tag, std::optional<std::string> name, dynamic props)
    {
        benchmark::DoNotOptimize(tag);
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(props);
    }
};

// One module is built per run and invoked once per pass; for the queued instantiation the loop
// times only handing the call to the queue.
template <bool Inline>
void invokeNoOp(benchmark::State& state)
{
    auto host = std::make_shared<ZPRRecordingModuleHost>();
    auto record = std::make_shared<ZPRModuleData>(ZPRModuleClassOf<ZPRBenchModule<Inline>>(), host, ZPRBridgeModuleDecorator::forBridge(host));
    ZPRNativeModule module(host, record);
    // The three values line up with tag, name and props: 42, "RCTView" and an object holding flex
    // 1.
    const dynamic arguments = dynamic::array(42, "RCTView", dynamic::object("flex", 1));
    // Taken before the loop so that the final drain uses the same queue the calls went to.
    std::shared_ptr<DispatchQueue> queue = record->methodQueue();
    for (auto _ : state) {
        // invoke takes its arguments by move, so each pass gives it a fresh copy and the constant
        // stays intact.
        dynamic copy = arguments;
        module.invoke(0, std::move(copy), -1);
    }
    // An empty sync block returns only after the serial queue has run every block queued before
    // it, so no call is still pending when the module goes away.
    if (!Inline)
        queue->sync([] {});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(invokeNoOp<true>)->Name("ZPRNativeModule/invokeNoOp3Args/scriptThread");
BENCHMARK(invokeNoOp<false>)->Name("ZPRNativeModule/invokeNoOp3Args/methodQueue");

// Twenty props of mixed kinds: numbers, a percent string, keywords, a packed colour, a semantic
// colour object and arrays. Every key must appear in kPropTypes, since both benchmarks look props
// up with at, which throws on a missing key.
dynamic styleDictionary()
{
    dynamic style = dynamic::object();
    style.insert("width", 100);
    style.insert("height", "50%");
    style.insert("flexDirection", "row");
    style.insert("justifyContent", "space-between");
    style.insert("alignItems", "center");
    style.insert("position", "absolute");
    style.insert("flexWrap", "wrap");
    style.insert("overflow", "hidden");
    style.insert("display", "flex");
    style.insert("marginTop", 8);
    style.insert("paddingLeft", "auto");
    style.insert("backgroundColor", 0xFF336699);
    style.insert("borderColor", dynamic::object("semantic", "separator"));
    style.insert("borderWidth", 1.5);
    style.insert("borderRadius", 4);
    style.insert("opacity", 0.9);
    style.insert("transform", dynamic::array(dynamic::object("translateX", 10), dynamic::object("rotate", "45deg")));
    style.insert("pointerEvents", "box-none");
    style.insert("hitSlop", dynamic::array(4, 4, 4, 4));
    style.insert("zIndex", 3);
    return style;
}

// The type name of each prop, as a view's property declarations would give it.
const std::vector<std::pair<std::string, std::string>> kPropTypes = {
    { "width", "YGValue:" },
    { "height", "YGValue:" },
    { "flexDirection", "YGFlexDirection:" },
    { "justifyContent", "YGJustify:" },
    { "alignItems", "YGAlign:" },
    { "position", "YGPositionType:" },
    { "flexWrap", "YGWrap:" },
    { "overflow", "YGOverflow:" },
    { "display", "YGDisplay:" },
    { "marginTop", "YGValue:" },
    { "paddingLeft", "YGValue:" },
    { "backgroundColor", "UIColor:" },
    { "borderColor", "UIColor:" },
    { "borderWidth", "CGFloat:" },
    { "borderRadius", "CGFloat:" },
    { "opacity", "CGFloat:" },
    { "transform", "CATransform3D:" },
    { "pointerEvents", "ZPRPointerEvents:" },
    { "hitSlop", "UIEdgeInsets:" },
    { "zIndex", "NSInteger:" },
};

// The converted value goes to DoNotOptimize so the conversion is kept.
template <typename Result>
void convertInto(const ZPRConverter& converter, const dynamic& value)
{
    benchmark::DoNotOptimize(converter.convert<Result>(value));
}

// One prop: the conversion picked by its result type, as a property setter would store it.
void convertProp(const ZPRConverter& converter, const dynamic& value)
{
    // The branches are tried in order and the first produced type wins; a converter producing none
    // of these types converts nothing, without any error.
    if (converter.produces<YGValue>())
        convertInto<YGValue>(converter, value);
    else if (converter.produces<std::optional<ZPRColor>>())
        convertInto<std::optional<ZPRColor>>(converter, value);
    else if (converter.produces<double>())
        convertInto<double>(converter, value);
    else if (converter.produces<int64_t>())
        convertInto<int64_t>(converter, value);
    else if (converter.produces<CATransform3D>())
        convertInto<CATransform3D>(converter, value);
    else if (converter.produces<UIEdgeInsets>())
        convertInto<UIEdgeInsets>(converter, value);
    else if (converter.produces<YGFlexDirection>())
        convertInto<YGFlexDirection>(converter, value);
    else if (converter.produces<YGJustify>())
        convertInto<YGJustify>(converter, value);
    else if (converter.produces<YGAlign>())
        convertInto<YGAlign>(converter, value);
    else if (converter.produces<YGPositionType>())
        convertInto<YGPositionType>(converter, value);
    else if (converter.produces<YGWrap>())
        convertInto<YGWrap>(converter, value);
    else if (converter.produces<YGOverflow>())
        convertInto<YGOverflow>(converter, value);
    else if (converter.produces<YGDisplay>())
        convertInto<YGDisplay>(converter, value);
}

// Converters looked up by name for every prop of every dictionary.
void convertStyleLookingUpByName(benchmark::State& state)
{
    const dynamic style = styleDictionary();
    // The name map is built once outside the loop, so a pass times the map lookup, the converter
    // lookup by name and the conversion.
    std::unordered_map<std::string, std::string> types(kPropTypes.begin(), kPropTypes.end());
    for (auto _ : state) {
        for (const auto& [prop, value] : style.items())
            convertProp(*ZPRConverterNamed(types.at(prop)), value);
    }
    // One item per dictionary, not per prop, so the rate counts whole styles converted.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(convertStyleLookingUpByName)->Name("ZPRConvert/style20/lookUpByName");

// Converters resolved once per prop name, as a view's property table keeps them.
void convertStyleResolved(benchmark::State& state)
{
    const dynamic style = styleDictionary();
    // Each of the twenty converters is resolved once before timing, so a pass pays only a map
    // lookup and the conversion; the difference from the previous benchmark is the lookup by name.
    std::unordered_map<std::string, std::shared_ptr<const ZPRConverter>> converters;
    for (const auto& [prop, type] : kPropTypes)
        converters[prop] = ZPRConverterNamed(type);
    for (auto _ : state) {
        for (const auto& [prop, value] : style.items())
            convertProp(*converters.at(prop), value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(convertStyleResolved)->Name("ZPRConvert/style20/resolvedConverters");

} // namespace
} // namespace zephra

BENCHMARK_MAIN();
