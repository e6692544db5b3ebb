#pragma once

// The area text is laid out in: a size (no padding at the line ends), how the last line ends when
// the text does not fit, and an optional limit on the number of lines.

#include "platform/graphics/Geometry.h"
#include "platform/text/StringAttributes.h"

#include <cstddef>

namespace zephra {

struct TextContainer {
    // A width or height at or above kUnlimited (or not finite) does not limit the text.
    static constexpr double kUnlimited = 1e7;

    CGSize size { kUnlimited, kUnlimited };
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    size_t maximumNumberOfLines = 0; // 0: no limit.
    friend bool operator==(const TextContainer&, const TextContainer&) = default;
};

} // namespace zephra
