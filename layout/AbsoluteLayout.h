#pragma once

#include "layout/FlexConstants.h"

namespace zephra::flex {

// Sizes, lays out and places the absolutely positioned children of a flex container whose own
// size `c` holds, against its padding box.
void layOutAbsoluteChildren(YGNode& container, const Constants& c, const PassContext& context);

} // namespace zephra::flex
