#pragma once

// What one layout pass tells the main queue about a shadow view whose layout changed: built on the
// shadow queue, read on the main queue once handed over. The records of a pass sit in one
// contiguous array, in the order of a parallel list of tags.

#include "Zephra/Views/ZPRLayoutMetrics.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <vector>

namespace zephra {

struct ZPRLayoutRecord {
    CGRect frame; // In the parent's coordinates.
    ZPRLayoutDirection layoutDirection = ZPRLayoutDirection::LeftToRight;
    bool isNew = false; // The shadow view had not been laid out before.
    bool parentIsNew = false; // The same for its parent.
    ZPRDisplayType displayType = ZPRDisplayType::Flex;
};

// One root's pass: tags[i] is the view of records[i]. Both are allocated at their final size.
struct ZPRLayoutPass {
    std::vector<int64_t> tags;
    std::vector<ZPRLayoutRecord> records;
};

} // namespace zephra
