/*
 * Converts the flexbox engine's 32-bit layout results into the native side's 64-bit geometry and
 * back, and assembles one node's computed layout into a ZPRLayoutMetrics value. Undefined and
 * infinite flex floats become ZPRNoLimit on the way out, and ZPRNoLimit becomes YGUndefined on the
 * way in. ZPRLayoutMetricsFromFlexNode builds on the padding and border readers, which build on
 * the float conversion.
 */
#include "Zephra/Views/ZPRLayoutMetrics.h"

#include "layout/YGNode.h"

#include <cmath>

namespace zephra {

double ZPRPlatformFloatFromFlexFloat(float value)
{
    // YGUndefined is NaN, so both undefined and infinite lengths reach the native side as
    // ZPRNoLimit.
    if (std::isnan(value) || std::isinf(value))
        return ZPRNoLimit;
    return value;
}

float ZPRFlexFloatFromPlatformFloat(double value)
{
    // ZPRNoLimit is tested first so that a value the native side got from an undefined flex float
    // goes back as undefined rather than as a huge finite float.
    if (value == ZPRNoLimit || std::isnan(value) || std::isinf(value))
        return YGUndefined;
    return static_cast<float>(value);
}

double ZPRPlatformFloatFromFlexValue(YGValue value, double base)
{
    switch (value.unit) {
    case YGUnit::Point:
        return ZPRPlatformFloatFromFlexFloat(value.value);
    case YGUnit::Percent:
        // For example, 50% of a base of 200 gives 50 * 200 / 100 = 100.
        return ZPRPlatformFloatFromFlexFloat(value.value) * base / 100;
    case YGUnit::Auto:
    case YGUnit::Undefined:
        break;
    }
    // Auto and undefined give the base unchanged, so auto with a base of 320 gives 320.
    return base;
}

YGDirection ZPRFlexDirectionFromLayoutDirection(ZPRLayoutDirection direction)
{
    // Only RightToLeft maps to RTL; the other direction gives LTR.
    return direction == ZPRLayoutDirection::RightToLeft ? YGDirection::RTL : YGDirection::LTR;
}

ZPRLayoutDirection ZPRLayoutDirectionFromFlexDirection(YGDirection direction)
{
    return direction == YGDirection::RTL ? ZPRLayoutDirection::RightToLeft : ZPRLayoutDirection::LeftToRight;
}

ZPRDisplayType ZPRDisplayTypeFromFlexDisplay(YGDisplay display)
{
    // Any display other than None is reported as Flex.
    return display == YGDisplay::None ? ZPRDisplayType::None : ZPRDisplayType::Flex;
}

UIEdgeInsets ZPRPaddingInsetsOfFlexNode(const YGNode& node)
{
    // The edges are read in UIEdgeInsets field order (top, left, bottom, right), and each is
    // widened separately, so an undefined edge becomes ZPRNoLimit.
    return { ZPRPlatformFloatFromFlexFloat(node.layoutPadding(YGEdge::Top)),
        ZPRPlatformFloatFromFlexFloat(node.layoutPadding(YGEdge::Left)),
        ZPRPlatformFloatFromFlexFloat(node.layoutPadding(YGEdge::Bottom)),
        ZPRPlatformFloatFromFlexFloat(node.layoutPadding(YGEdge::Right)) };
}

UIEdgeInsets ZPRBorderInsetsOfFlexNode(const YGNode& node)
{
    return { ZPRPlatformFloatFromFlexFloat(node.layoutBorder(YGEdge::Top)),
        ZPRPlatformFloatFromFlexFloat(node.layoutBorder(YGEdge::Left)),
        ZPRPlatformFloatFromFlexFloat(node.layoutBorder(YGEdge::Bottom)),
        ZPRPlatformFloatFromFlexFloat(node.layoutBorder(YGEdge::Right)) };
}

ZPRLayoutMetrics ZPRLayoutMetricsFromFlexNode(const YGNode& node)
{
    ZPRLayoutMetrics metrics;
    metrics.frame = { ZPRPlatformFloatFromFlexFloat(node.layoutLeft()), ZPRPlatformFloatFromFlexFloat(node.layoutTop()),
        ZPRPlatformFloatFromFlexFloat(node.layoutWidth()), ZPRPlatformFloatFromFlexFloat(node.layoutHeight()) };
    UIEdgeInsets padding = ZPRPaddingInsetsOfFlexNode(node);
    UIEdgeInsets border = ZPRBorderInsetsOfFlexNode(node);
    // Border and padding are summed per edge: a border of 1 and padding of 4 give 5 on that side.
    UIEdgeInsets compound { border.top + padding.top, border.left + padding.left, border.bottom + padding.bottom,
        border.right + padding.right };
    // The content origin is the left and top insets alone, because contentFrame is in the view's
    // own coordinates; a 100x50 frame with 5 on every side gives {5, 5, 90, 40}.
    metrics.contentFrame = { compound.left, compound.top, metrics.frame.width - compound.left - compound.right,
        metrics.frame.height - compound.top - compound.bottom };
    metrics.borderWidth = border;
    metrics.displayType = ZPRDisplayTypeFromFlexDisplay(node.styleDisplay());
    metrics.layoutDirection = ZPRLayoutDirectionFromFlexDirection(node.layoutDirection());
    return metrics;
}

} // namespace zephra
