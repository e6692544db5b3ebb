#pragma once

#include "layout/FlexLayout.h"

namespace zephra::flex {

enum class Intrinsic : uint8_t { MinContent,
    MaxContent };

// The min-content or max-content width of a node's content, less its own padding and border
// (which the caller resolves against a base it knows); kept on the node for the pass.
// `innerHeight` is the node's definite content-box height when it has one (NaN otherwise): the
// items of a single-line row stretch to it, and an aspect ratio turns that into a width.
float intrinsicContentWidth(YGNode& node, Intrinsic kind, YGDirection direction, const PassContext& context, float innerHeight = YGUndefined);

// The max-content width of a node laid out in an owner of content-box height `ownerHeight` (NaN
// when indefinite). The cached intrinsic width is shared by every owner, so it cannot see the
// node's own percentage heights; a wrapping column breaks into columns at them once they resolve.
float maxContentWidthInOwner(YGNode& node, YGDirection direction, const PassContext& context, float innerHeight, float ownerHeight);

} // namespace zephra::flex
