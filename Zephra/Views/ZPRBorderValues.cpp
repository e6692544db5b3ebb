/*
 * Resolves stored border props into per-side widths, per-corner radii and per-side colours for one
 * layout direction. Each resolver first picks the left and right values from the physical props
 * and the start and end props, as the direction setting says. It then falls back to the general
 * value for anything still unset. Widths and radii use a negative number as unset, and colours use
 * an empty optional. Radii are then scaled per side to fit the view's size.
 */
#include "Zephra/Views/ZPRBorderValues.h"

#include <algorithm>
#include <cmath>

namespace zephra {

namespace {

// A when it is set (not negative), else B.
double orElse(double a, double b)
{
    // Zero counts as set, so a side width of 0 beats the general width.
    return a >= 0 ? a : b;
}

const std::optional<ZPRColor>& orElse(const std::optional<ZPRColor>& a, const std::optional<ZPRColor>& b)
{
    // Returns a reference to one of the arguments, so the result must not outlive them.
    return a ? a : b;
}

std::optional<ZPRRGBA> resolved(const std::optional<ZPRColor>& color, const ZPRColorAppearance& appearance)
{
    return color ? std::optional(color->resolvedColor(appearance)) : std::nullopt;
}

// Example: 60 available for 80 needed gives 0.75. A positive length over 0 needed is infinity and
// is capped to 1, while 0 over 0 is NaN and gives 0. Because of the cap at 1, radii are only ever
// shrunk.
double scaleFactor(double available, double needed)
{
    double ratio = available / needed;
    if (std::isnan(ratio))
        return 0;
    return std::min(1.0, ratio);
}

} // namespace

UIEdgeInsets ZPRResolveBorderInsets(const ZPRBorderValues& v, ZPRBorderDirection direction)
{
    // A negative general width becomes 0, so every resolved side is at least 0.
    double all = std::max(0.0, v.width);
    double left;
    double right;
    // Swap: the start prop wins over the left prop, and the pair is then placed by direction.
    if (direction.leftAndRight == ZPRLeftAndRightInRTL::Swap) {
        double start = orElse(v.startWidth, v.leftWidth);
        double end = orElse(v.endWidth, v.rightWidth);
        left = direction.isRTL ? end : start;
        right = direction.isRTL ? start : end;
    } else {
        // Keep: the physical prop wins, then the start or end prop that falls on that side.
        left = orElse(v.leftWidth, direction.isRTL ? v.endWidth : v.startWidth);
        right = orElse(v.rightWidth, direction.isRTL ? v.startWidth : v.endWidth);
    }
    return { orElse(v.topWidth, all), orElse(left, all), orElse(v.bottomWidth, all), orElse(right, all) };
}

ZPRCornerRadii ZPRResolveCornerRadii(const ZPRBorderValues& v, ZPRBorderDirection direction, CGSize size)
{
    double all = std::max(0.0, v.radius);
    bool rtl = direction.isRTL;
    ZPRCornerRadii r;
    if (direction.leftAndRight == ZPRLeftAndRightInRTL::Swap) {
        double topStart = orElse(v.topStartRadius, v.topLeftRadius);
        double topEnd = orElse(v.topEndRadius, v.topRightRadius);
        double bottomStart = orElse(v.bottomStartRadius, v.bottomLeftRadius);
        double bottomEnd = orElse(v.bottomEndRadius, v.bottomRightRadius);
        r.topLeft = rtl ? topEnd : topStart;
        r.topRight = rtl ? topStart : topEnd;
        r.bottomLeft = rtl ? bottomEnd : bottomStart;
        r.bottomRight = rtl ? bottomStart : bottomEnd;
    } else {
        r.topLeft = orElse(v.topLeftRadius, rtl ? v.topEndRadius : v.topStartRadius);
        r.topRight = orElse(v.topRightRadius, rtl ? v.topStartRadius : v.topEndRadius);
        r.bottomLeft = orElse(v.bottomLeftRadius, rtl ? v.bottomEndRadius : v.bottomStartRadius);
        r.bottomRight = orElse(v.bottomRightRadius, rtl ? v.bottomStartRadius : v.bottomEndRadius);
    }
    r.topLeft = orElse(r.topLeft, all);
    r.topRight = orElse(r.topRight, all);
    r.bottomLeft = orElse(r.bottomLeft, all);
    r.bottomRight = orElse(r.bottomRight, all);

    // Corners on one side share its length: scale both down when their sum exceeds it.
    double top = scaleFactor(size.width, r.topLeft + r.topRight);
    double bottom = scaleFactor(size.width, r.bottomLeft + r.bottomRight);
    double left = scaleFactor(size.height, r.topLeft + r.bottomLeft);
    double right = scaleFactor(size.height, r.topRight + r.bottomRight);
    // Each corner takes the smaller factor of its two sides, so it fits along both.
    r.topLeft *= std::min(top, left);
    r.topRight *= std::min(top, right);
    r.bottomLeft *= std::min(bottom, left);
    r.bottomRight *= std::min(bottom, right);
    return r;
}

ZPRBorderColors ZPRResolveBorderColors(const ZPRBorderValues& v, ZPRBorderDirection direction, const ZPRColorAppearance& appearance)
{
    bool rtl = direction.isRTL;
    std::optional<ZPRColor> left;
    std::optional<ZPRColor> right;
    if (direction.leftAndRight == ZPRLeftAndRightInRTL::Swap) {
        const auto& start = orElse(v.startColor, v.leftColor);
        const auto& end = orElse(v.endColor, v.rightColor);
        left = rtl ? end : start;
        right = rtl ? start : end;
    } else {
        // In Keep mode colours use the opposite order from widths and radii: the start or end
        // colour beats the physical one.
        left = orElse(rtl ? v.endColor : v.startColor, v.leftColor);
        right = orElse(rtl ? v.startColor : v.endColor, v.rightColor);
    }
    return { resolved(orElse(v.topColor, v.color), appearance), resolved(orElse(left, v.color), appearance),
        resolved(orElse(v.bottomColor, v.color), appearance), resolved(orElse(right, v.color), appearance) };
}

} // namespace zephra
