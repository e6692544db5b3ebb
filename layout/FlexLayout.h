#pragma once

#include "layout/YGNode.h"

#include <cstdint>

// The flexbox algorithm behind YGNode::calculateLayout, and the passes around it: intrinsic
// widths, rounding to the pixel grid, result caching.
namespace zephra::flex {

// A measure-only pass computes a node's size and touches no results; a layout pass also places
// and sizes every descendant.
enum class Pass : uint8_t { Measure,
    Layout };

inline constexpr uint8_t kUnclampedWidth = 1;
inline constexpr uint8_t kUnclampedHeight = 2;

// A border-box size offered for one axis: exactly `size`, at most `size` (fit the content into
// it), or unbounded (the content's size). `size` is NaN for unbounded.
struct AxisConstraint {
    float size = YGUndefined;
    YGMeasureMode mode = YGMeasureMode::Undefined;
};

// What a node is asked for; the cache key of its answers.
struct LayoutRequest {
    AxisConstraint width;
    AxisConstraint height;
    // Whether an exact height may be used as a percentage base by the children (CSS: a
    // "definite" size). Exact widths always may.
    bool heightIsDefinite = false;
    // Percentage bases for the node's own padding, margins and min/max sizes.
    float ownerWidth = YGUndefined;
    float ownerHeight = YGUndefined;
    YGDirection parentDirection = YGDirection::LTR;
    // Axes along which the node's own min and max sizes are ignored: a flex base size is the
    // content's size before clamping (CSS Flexbox 9.2.3).
    uint8_t unclampedAxes = 0;
};

// Everything one calculateLayout() call shares.
struct PassContext {
    uint32_t generation = 0;
    bool useLegacyStretchBehaviour = false;
};

uint32_t nextGeneration();

// Drops a dirty node's caches the first time a pass touches it; what that pass then caches stays
// valid until the next change.
void refreshCaches(YGNode& node, uint32_t generation);

// Sizes (and in a layout pass, lays out) `node` for `request`; answers its border-box size.
// Results come from the node's caches when the node is clean and was asked the same before.
YGSize layoutNode(YGNode& node, const LayoutRequest& request, Pass pass, const PassContext& context);

// Lays out the tree under `root` as calculateLayout() promises, then rounds it.
void layoutRoot(YGNode& root, float ownerWidth, float ownerHeight, YGDirection direction);

} // namespace zephra::flex
