#pragma once

#include "layout/YGNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

// Style values resolved against a container: box edges, insets, sizes, and the small
// arithmetic every layout step shares.
namespace zephra::flex {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Float noise below this is treated as zero when comparing free space and violations.
inline constexpr float kEpsilon = 0.0001f;

enum Side : uint8_t { Left = 0,
    Top = 1,
    Right = 2,
    Bottom = 3 };

inline Side opposite(Side side)
{
    return static_cast<Side>(side ^ 2);
}

struct Edges {
    std::array<float, 4> v { 0, 0, 0, 0 };
    float operator[](Side s) const { return v[s]; }
    float horizontal() const { return v[Left] + v[Right]; }
    float vertical() const { return v[Top] + v[Bottom]; }
};

struct Margins {
    Edges size;
    std::array<bool, 4> isAuto { false, false, false, false };
};

// Optimization: branches in order of frequency (most values are unset or points) instead of a
// jump table.
inline float resolve(const YGValue& value, float base)
{
    if (value.unit == YGUnit::Undefined)
        return YGUndefined;
    if (value.unit == YGUnit::Point)
        return value.value;
    if (value.unit == YGUnit::Percent)
        return isDefined(base) ? value.value * base * 0.01f : YGUndefined;
    return YGUndefined;
}

// Narrows a double to the nearest finite float; NaN stays NaN.
inline float toFiniteFloat(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::isnan(value) ? value : std::clamp(value, -kLargest, kLargest));
}

inline float orZero(float value)
{
    return isDefined(value) ? value : 0;
}

// Clamps by max first and min last, so a minimum above the maximum wins (CSS 2 10.4).
inline float bound(float size, float min, float max)
{
    if (isDefined(max) && size > max)
        size = max;
    if (isDefined(min) && size < min)
        size = min;
    return size;
}

// The value that sets one physical edge: start/end over left/right over horizontal/vertical
// over all.
inline const YGValue& edgeValue(const std::array<YGValue, 9>& edges, Side side, bool rtl)
{
    auto slot = [&](YGEdge e) -> const YGValue& { return edges[static_cast<size_t>(e)]; };
    const YGValue* candidates[4] = {};
    switch (side) {
    case Left:
        candidates[0] = &slot(rtl ? YGEdge::End : YGEdge::Start);
        candidates[1] = &slot(YGEdge::Left);
        candidates[2] = &slot(YGEdge::Horizontal);
        break;
    case Right:
        candidates[0] = &slot(rtl ? YGEdge::Start : YGEdge::End);
        candidates[1] = &slot(YGEdge::Right);
        candidates[2] = &slot(YGEdge::Horizontal);
        break;
    case Top:
        candidates[0] = &slot(YGEdge::Top);
        candidates[1] = &slot(YGEdge::Vertical);
        break;
    case Bottom:
        candidates[0] = &slot(YGEdge::Bottom);
        candidates[1] = &slot(YGEdge::Vertical);
        break;
    }
    for (const YGValue* candidate : candidates) {
        if (candidate && candidate->isDefinedUnit())
            return *candidate;
    }
    return slot(YGEdge::All);
}

// Padding or border widths; negative and unresolvable values count as 0.
inline Edges resolveBoxEdges(const std::array<YGValue, 9>& edges, bool rtl, float base)
{
    Edges result;
    for (int s = 0; s < 4; ++s)
        result.v[s] = std::max(0.f, orZero(resolve(edgeValue(edges, static_cast<Side>(s), rtl), base)));
    return result;
}

inline Margins resolveMargins(const YGStyle& style, bool rtl, float base)
{
    Margins result;
    if (!style.hasMargin)
        return result;
    for (int s = 0; s < 4; ++s) {
        const YGValue& value = edgeValue(style.margin(), static_cast<Side>(s), rtl);
        result.isAuto[s] = value.unit == YGUnit::Auto;
        result.size.v[s] = orZero(resolve(value, base));
    }
    return result;
}

inline Edges paddingOf(const YGStyle& style, bool rtl, float base)
{
    return style.hasPadding ? resolveBoxEdges(style.padding(), rtl, base) : Edges {};
}

inline Edges borderOf(const YGStyle& style, bool rtl)
{
    return style.hasBorder ? resolveBoxEdges(style.border(), rtl, YGUndefined) : Edges {};
}

inline Edges paddingAndBorder(const YGStyle& style, bool rtl, float base)
{
    Edges padding = paddingOf(style, rtl, base);
    if (style.hasBorder) {
        Edges border = borderOf(style, rtl);
        for (int s = 0; s < 4; ++s)
            padding.v[s] += border.v[s];
    }
    return padding;
}

// Offsets of a relatively positioned box (CSS 2 9.4.3): left wins over right, except in a
// right-to-left containing block, where right wins; top wins over bottom.
struct Insets {
    float left = YGUndefined, top = YGUndefined, right = YGUndefined, bottom = YGUndefined;
};

inline Insets resolveInsets(const YGStyle& style, bool rtl, float baseWidth, float baseHeight)
{
    auto slot = [&](YGEdge e) -> const YGValue& { return style.position()[static_cast<size_t>(e)]; };
    auto pick = [&](YGEdge logical, YGEdge physical) -> const YGValue& {
        return slot(logical).isDefinedUnit() ? slot(logical) : slot(physical);
    };
    Insets insets;
    if (!style.hasPosition)
        return insets;
    insets.left = resolve(pick(rtl ? YGEdge::End : YGEdge::Start, YGEdge::Left), baseWidth);
    insets.right = resolve(pick(rtl ? YGEdge::Start : YGEdge::End, YGEdge::Right), baseWidth);
    insets.top = resolve(slot(YGEdge::Top), baseHeight);
    insets.bottom = resolve(slot(YGEdge::Bottom), baseHeight);
    return insets;
}

inline YGDirection resolveDirection(const YGStyle& style, YGDirection parent)
{
    if (style.direction != YGDirection::Inherit)
        return style.direction;
    return parent == YGDirection::Inherit ? YGDirection::LTR : parent;
}

inline bool isRowDirection(YGFlexDirection direction)
{
    return direction == YGFlexDirection::Row || direction == YGFlexDirection::RowReverse;
}

inline bool isInFlow(const YGNode& child)
{
    return child.style().display != YGDisplay::None && child.style().positionType != YGPositionType::Absolute;
}

// The gap of one gutter: its own value, else the value set for both. column-gap separates the
// items of a row (and the columns of a wrapping column); row-gap separates rows.
inline float gapOf(const YGStyle& style, YGGutter gutter)
{
    const YGValue& own = style.gap[static_cast<size_t>(gutter)];
    return orZero(own.isDefinedUnit() ? own.value : style.gap[static_cast<size_t>(YGGutter::All)].value);
}

} // namespace zephra::flex
