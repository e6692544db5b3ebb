#pragma once

#include "layout/FlexLayout.h"
#include "layout/LayoutValues.h"

namespace zephra::flex {

// What a flex container's layout fixes about the container before it looks at its items, and
// the sizes later steps settle. Read by the algorithm's steps and by absolute positioning.
struct Constants {
    bool rtl = false;
    bool isRow = false;
    bool isMultiLine = false;
    Side mainStart = Left;
    Side crossStart = Top;
    Edges padding, border, pb;
    float width = 0; // Border box; known before the algorithm starts.
    float height = 0; // Border box; final once the container's cross or main size is known.
    float innerWidth = 0;
    AxisConstraint heightConstraint;
    bool heightIsDefinite = false;
    float minInnerHeight = YGUndefined, maxInnerHeight = YGUndefined;
    // The style's maximum height, even when this pass does not clamp by it: a wrapping column
    // still breaks its lines there.
    float lineBreakMaxInnerHeight = YGUndefined;
    float mainGap = 0, crossGap = 0;
    float mainStartPB = 0, mainEndPB = 0, crossStartPB = 0, crossEndPB = 0;
    // Inner (content-box) sizes along the flex axes; NaN while unknown.
    float mainInner = YGUndefined;
    float crossInner = YGUndefined;
    // Whether those sizes are fixed for this layout (an exact constraint or a computed size).
    bool mainIsDefinite = false;
    bool crossIsDefinite = false;
    // Bases for the items' percentages: only sizes that CSS calls definite; NaN otherwise.
    float mainPercentBase = YGUndefined;
    float crossPercentBase = YGUndefined;
};

} // namespace zephra::flex
