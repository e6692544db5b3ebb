// Layout timings of the flexbox engine: a full layout of a balanced tree, and the re-layout after
// one leaf changes (which caching must keep cheap).
//
//   zephra_layout_bench [--benchmark_filter=...]

#include "layout/YGNode.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

namespace zephra {
namespace {

// `count` nodes, ten children per parent in breadth-first order; every leaf is 10x10 and grows.
struct BalancedTree {
    std::shared_ptr<YGConfig> config = std::make_shared<YGConfig>();
    std::vector<std::unique_ptr<YGNode>> nodes;
    std::vector<YGNode*> leaves;

    explicit BalancedTree(size_t count)
    {
        nodes.push_back(std::make_unique<YGNode>(config));
        std::deque<YGNode*> open { nodes.front().get() };
        while (nodes.size() < count) {
            YGNode* parent = open.front();
            open.pop_front();
            for (int i = 0; i < 10 && nodes.size() < count; ++i) {
                nodes.push_back(std::make_unique<YGNode>(config));
                parent->insertChild(nodes.back().get(), parent->childCount());
                open.push_back(nodes.back().get());
            }
        }
        for (auto& node : nodes) {
            if (node->childCount() == 0) {
                node->styleSetWidth(10);
                node->styleSetHeight(10);
                node->styleSetFlexGrow(1);
                leaves.push_back(node.get());
            }
        }
    }

    YGNode& root() { return *nodes.front(); }
    void layOut() { root().calculateLayout(1000, 1000, YGDirection::LTR); }
};

void markAllDirty(YGNode& node)
{
    node.markDirty();
    for (YGNode* child : node.children())
        markAllDirty(*child);
}

void fullLayout(benchmark::State& state)
{
    BalancedTree tree(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        markAllDirty(tree.root());
        state.ResumeTiming();
        tree.layOut();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(fullLayout)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One leaf in the middle of the tree changes height back and forth; everything else is clean.
void relayoutAfterOneLeafChanges(benchmark::State& state)
{
    BalancedTree tree(static_cast<size_t>(state.range(0)));
    tree.layOut();
    YGNode* leaf = tree.leaves[tree.leaves.size() / 2];
    float height = 10;
    for (auto _ : state) {
        height = height == 10 ? 12 : 10;
        leaf->styleSetHeight(height);
        tree.layOut();
    }
    benchmark::DoNotOptimize(leaf->layoutHeight());
}
BENCHMARK(relayoutAfterOneLeafChanges)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zephra

BENCHMARK_MAIN();
