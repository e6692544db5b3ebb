#pragma once

#include "layout/YGNode.h"

#include <cstdint>

namespace zephra::flex {

// Rounds a value to the nearest pixel of the grid `scale` pixels per point; scale 0 leaves it.
float roundToPixelGrid(double value, float scale);

// Turns the unrounded results under `root` into the published ones. Edges, not sizes, snap to
// the grid, from absolute positions: siblings that touch keep touching, and a size never moves
// by more than one pixel from its unrounded value whatever the position. Subtrees that were not
// laid out again and only moved by whole pixels keep their results and are not visited. Sets
// has-new-layout on every node whose results were recomputed or changed.
void roundLayout(YGNode& root, float scale, uint32_t generation);

} // namespace zephra::flex
