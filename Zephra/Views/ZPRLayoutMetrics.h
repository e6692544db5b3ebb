#pragma once

// What one layout pass computed for a shadow view, and the conversions between the flexbox
// engine's 32-bit values and the native side's 64-bit geometry.
//
// Threading: plain values; built on the shadow queue, read anywhere once handed over.

#include "layout/YGEnums.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <limits>

namespace zephra {

class YGNode;

enum class ZPRDisplayType : int64_t {
    None = 0,
    Flex = 1,
};

// The writing direction a view is laid out in, as native views receive it.
enum class ZPRLayoutDirection : int64_t {
    LeftToRight = 0,
    RightToLeft = 1,
};

struct ZPRLayoutMetrics {
    // Position in the parent's coordinates, and size.
    CGRect frame;
    // The area inside border and padding, in the view's own coordinates.
    CGRect contentFrame;
    UIEdgeInsets borderWidth;
    ZPRDisplayType displayType = ZPRDisplayType::None;
    ZPRLayoutDirection layoutDirection = ZPRLayoutDirection::LeftToRight;

    friend bool operator==(const ZPRLayoutMetrics&, const ZPRLayoutMetrics&) = default;
};

// The largest finite double: the native side's "no limit".
inline constexpr double ZPRNoLimit = std::numeric_limits<double>::max();

// Undefined or infinite flex floats become ZPRNoLimit; the rest are widened.
double ZPRPlatformFloatFromFlexFloat(float value);
// ZPRNoLimit, NaN and infinities become undefined; the rest are narrowed.
float ZPRFlexFloatFromPlatformFloat(double value);
// Points give the number, percent the number times base (as a fraction of 100), auto and
// undefined the base.
double ZPRPlatformFloatFromFlexValue(YGValue value, double base);

YGDirection ZPRFlexDirectionFromLayoutDirection(ZPRLayoutDirection);
ZPRLayoutDirection ZPRLayoutDirectionFromFlexDirection(YGDirection);
ZPRDisplayType ZPRDisplayTypeFromFlexDisplay(YGDisplay);

// The computed padding and border of a laid-out node (top, left, bottom, right).
UIEdgeInsets ZPRPaddingInsetsOfFlexNode(const YGNode&);
UIEdgeInsets ZPRBorderInsetsOfFlexNode(const YGNode&);
// The metrics of a node's last layout.
ZPRLayoutMetrics ZPRLayoutMetricsFromFlexNode(const YGNode&);

} // namespace zephra
