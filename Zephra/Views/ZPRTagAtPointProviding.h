#pragma once

// A view that answers for parts of itself (a text's runs) when it is the view hit at a point:
// zephraTagAtPoint(View&, CGPoint) asks it, with the point in its own coordinates.
//
// Threading: main queue only.

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <optional>

namespace zephra {

class ZPRTagAtPointProviding {
public:
    virtual ~ZPRTagAtPointProviding() = default;
    virtual std::optional<int64_t> zephraTagAtPoint(CGPoint point) const = 0;
};

} // namespace zephra
