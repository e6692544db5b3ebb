/*
 * Snaps a tree's unrounded layout to the pixel grid and publishes it into each node's YGLayout.
 * roundLayout starts roundSubtree at the origin. Each call adds the node's unrounded offset to its
 * parent's absolute position, rounds the absolute edges, and publishes them relative to the
 * parent's rounded origin. The roundedFrom fields, roundedScale and laidOutGeneration in the node
 * state decide whether the children are visited again.
 */
#include "layout/PixelGrid.h"

#include <cmath>

namespace zephra::flex {
namespace {

// Values within this many pixels of a half are taken as the half, so that sums computed in
// different orders round the same way.
constexpr double kTieTolerance = 1e-4;

// True when the shift from `from` to `to` is a whole number of pixels, within 1e-6. With scale 2,
// 10 to 11.5 is 3 pixels (true), and 10 to 11.25 is 2.5 pixels (false). With no grid, only an
// unchanged position counts.
bool movedByWholePixels(double from, double to, float scale)
{
    if (scale <= 0)
        return from == to;
    double pixels = (to - from) * scale;
    return std::abs(pixels - std::round(pixels)) < 1e-6;
}

// Writes and flags only on a change, so has-new-layout is set only on nodes whose published box
// differs.
void publish(YGNode& node, float left, float top, float width, float height)
{
    YGLayout& layout = node.layout();
    if (layout.left != left || layout.top != top || layout.width != width || layout.height != height) {
        layout = { left, top, width, height };
        node.setHasNewLayout(true);
    }
}

// Rounding absolute edges, not relative offsets, keeps touching siblings touching. Size is the
// rounded far edge less the rounded near edge, so it stays within one pixel of the unrounded size.
void roundSubtree(YGNode& node, double parentX, double parentY, double parentRoundedX, double parentRoundedY, float scale, uint32_t generation)
{
    YGNodeLayoutState& state = node.state();
    double x = parentX + state.left;
    double y = parentY + state.top;
    bool relaid = state.laidOutGeneration == generation;
    bool scaleChanged = state.roundedScale != scale;
    bool moved = scale > 0 && (!movedByWholePixels(state.roundedFromX, x, scale) || !movedByWholePixels(state.roundedFromY, y, scale));
    bool descend = relaid || scaleChanged || moved;
    if (relaid)
        node.setHasNewLayout(true);

    double roundedX = roundToPixelGrid(x, scale);
    double roundedY = roundToPixelGrid(y, scale);
    if (scale > 0) {
        publish(node, static_cast<float>(roundedX - parentRoundedX), static_cast<float>(roundedY - parentRoundedY),
            static_cast<float>(roundToPixelGrid(x + state.width, scale) - roundedX),
            static_cast<float>(roundToPixelGrid(y + state.height, scale) - roundedY));
    } else {
        publish(node, state.left, state.top, state.width, state.height);
    }
    // A skipped subtree keeps its published results and its roundedFrom values from the visit that
    // last descended.
    if (!descend)
        return;
    state.roundedFromX = x;
    state.roundedFromY = y;
    state.roundedScale = scale;
    for (YGNode* child : node.children())
        roundSubtree(*child, x, y, roundedX, roundedY, scale, generation);
}

} // namespace

// Ties round up, negatives included: with scale 2, 1.25 gives floor(3.0001)/2 = 1.5, 1.24 gives
// 1.0, and -1.25 gives floor(-1.9999)/2 = -1.0.
float roundToPixelGrid(double value, float scale)
{
    if (scale <= 0)
        return static_cast<float>(value);
    double scaled = value * scale;
    return static_cast<float>(std::floor(scaled + 0.5 + kTieTolerance) / scale);
}

void roundLayout(YGNode& root, float scale, uint32_t generation)
{
    roundSubtree(root, 0, 0, 0, 0, scale, generation);
}

} // namespace zephra::flex
