#include "layout/IntrinsicSizes.h"

#include "layout/LayoutValues.h"

#include <algorithm>

// Intrinsic widths (CSS Sizing 3, 5: min-content and max-content contributions). Heights come
// from layout with a known width; widths are found first, from content alone.
namespace zephra::flex {
namespace {

// What a child's style says about its width without a percentage base: lengths only.
struct IntrinsicBox {
    bool rtl = false;
    Edges pb;
    Margins margins;
    float width = YGUndefined;
    float minWidth = YGUndefined;
    float maxWidth = YGUndefined;
    // The content-box height the style fixes, NaN when it does not.
    float innerHeight = YGUndefined;
    // The least and the most border-box width that content may give.
    float contentFloor = 0;
    float contentCeiling = YGUndefined;
};

// `heightBase` is the container's definite content-box height (NaN when it has none): the base
// of percentage heights, which an aspect ratio turns into widths.
IntrinsicBox intrinsicBox(const YGNode& child, YGDirection direction, float heightBase = YGUndefined)
{
    const YGStyle& style = child.style();
    IntrinsicBox box;
    box.rtl = resolveDirection(style, direction) == YGDirection::RTL;
    box.pb = paddingAndBorder(style, box.rtl, YGUndefined);
    box.margins = resolveMargins(style, box.rtl, YGUndefined);
    box.minWidth = resolve(style.minWidth(), YGUndefined);
    box.maxWidth = resolve(style.maxWidth(), YGUndefined);
    box.width = resolve(style.width(), YGUndefined);
    float height = resolve(style.height(), heightBase);
    if (isDefined(height)) {
        height = std::max(bound(height, resolve(style.minHeight(), heightBase), resolve(style.maxHeight(), heightBase)), box.pb.vertical());
        box.innerHeight = height - box.pb.vertical();
        if (isUndefined(box.width) && isDefined(style.aspectRatio))
            box.width = height * style.aspectRatio;
    } else if (isUndefined(box.width) && isDefined(style.aspectRatio)) {
        // The height's limits, its floor of vertical padding and border among them, carry over
        // through the ratio to a width found from content (CSS Sizing 4, 5.2).
        float maxHeight = resolve(style.maxHeight(), heightBase);
        if (isDefined(maxHeight))
            box.contentCeiling = maxHeight * style.aspectRatio;
        box.contentFloor = std::max(box.pb.vertical(), orZero(resolve(style.minHeight(), heightBase))) * style.aspectRatio;
    }
    return box;
}

// The border-box width a child's content asks for.
float contentWidth(YGNode& child, const IntrinsicBox& box, Intrinsic kind, const PassContext& context)
{
    float width = box.pb.horizontal() + intrinsicContentWidth(child, kind, box.rtl ? YGDirection::RTL : YGDirection::LTR, context, box.innerHeight);
    return bound(width, box.contentFloor, box.contentCeiling);
}

// The outer width a box adds to its container's intrinsic width (CSS Sizing 3, 5.2): its own
// width when it is a length, else its content's, clamped by lengths, plus margins.
float widthContribution(YGNode& child, const IntrinsicBox& box, Intrinsic kind, const PassContext& context)
{
    float width = isDefined(box.width) ? box.width : contentWidth(child, box, kind, context);
    width = bound(width, box.minWidth, box.maxWidth);
    return std::max(width, box.pb.horizontal()) + box.margins.size.horizontal();
}

// Whether `child` of the single-line row `node` stretches to the row's height: align-self (or the
// row's align-items) is stretch, with no height of its own and no auto cross margins.
bool stretchesToHeight(const YGNode& node, const YGNode& child)
{
    const YGStyle& style = child.style();
    YGAlign align = style.alignSelf == YGAlign::Auto ? node.style().alignItems : style.alignSelf;
    if (align != YGAlign::Stretch || style.height().unit == YGUnit::Point || style.height().unit == YGUnit::Percent)
        return false;
    if (!style.hasMargin)
        return true;
    const YGValue& top = edgeValue(style.margin(), Top, false);
    const YGValue& bottom = edgeValue(style.margin(), Bottom, false);
    return top.unit != YGUnit::Auto && bottom.unit != YGUnit::Auto;
}

// https://www.w3.org/TR/css-flexbox-1/#intrinsic-main-sizes
// The intrinsic width of a row of items: the sum of the items' contributions, where an item that
// cannot grow contributes at most its hypothetical main size and one that cannot shrink at least
// that size.
// Deviation: CSS Flexbox 9.9.1 distributes a "chosen flex fraction" instead; browsers clamp by
// the flex basis as here (a basis-only item sizes the row; a shrinkable one adds its content);
// shown by fixtures xflex_basis_zero_undefined_main_size_hidden and
// xpadding_border_overrides_size_flex_basis_0.
float rowIntrinsicWidth(YGNode& node, Intrinsic kind, YGDirection direction, const PassContext& context, float innerHeight)
{
    float total = 0;
    for (YGNode* child : node.children()) {
        if (!isInFlow(*child))
            continue;
        const YGStyle& style = child->style();
        IntrinsicBox box = intrinsicBox(*child, direction, innerHeight);
        if (isDefined(innerHeight) && node.style().flexWrap == YGWrap::NoWrap && stretchesToHeight(node, *child)) {
            // Stretched to the row's definite height (CSS Flexbox 9.8.1), the item's height is
            // known, and with it the width its aspect ratio gives.
            float height = std::max(bound(innerHeight - box.margins.size.vertical(), resolve(style.minHeight(), YGUndefined),
                                        resolve(style.maxHeight(), YGUndefined)),
                box.pb.vertical());
            box.innerHeight = height - box.pb.vertical();
            if (isUndefined(box.width) && isDefined(style.aspectRatio))
                box.width = height * style.aspectRatio;
        }
        float pb = box.pb.horizontal();
        float margins = box.margins.size.horizontal();
        float base = resolve(style.resolvedFlexBasis(), YGUndefined);
        // A base taken from the item's own max-content width does not hold its min-content
        // contribution up, as browsers size such rows.
        bool baseFromContent = isUndefined(base) && isUndefined(box.width);
        if (isUndefined(base))
            base = isDefined(box.width) ? box.width : contentWidth(*child, box, Intrinsic::MaxContent, context);
        float hypothetical = std::max(bound(std::max(base, pb), box.minWidth, box.maxWidth), pb) + margins;
        float contribution = widthContribution(*child, box, kind, context);
        if (style.resolvedFlexGrow() <= 0)
            contribution = std::min(contribution, hypothetical);
        if (style.resolvedFlexShrink() <= 0 && !baseFromContent)
            contribution = std::max(contribution, hypothetical);
        total += contribution;
    }
    return total;
}

// A wrapping column container with a height of its own (or a maximum) breaks its items into
// columns at that height; its width is the sum of the columns'. NaN when no height limits it.
// Percentages among the node's heights resolve against `ownerHeight`.
float wrappedColumnsWidth(YGNode& node, Intrinsic kind, YGDirection direction, const PassContext& context, float innerHeight, float ownerHeight = YGUndefined)
{
    const YGStyle& style = node.style();
    bool rtl = direction == YGDirection::RTL;
    float limit = innerHeight;
    if (isUndefined(limit)) {
        limit = resolve(style.height(), ownerHeight);
        if (isUndefined(limit))
            limit = resolve(style.maxHeight(), ownerHeight);
        if (isUndefined(limit))
            return YGUndefined;
        limit = bound(limit, YGUndefined, resolve(style.maxHeight(), ownerHeight));
        limit = std::max(bound(limit, resolve(style.minHeight(), ownerHeight), YGUndefined), 0.f);
        limit = std::max(0.f, limit - paddingAndBorder(style, rtl, YGUndefined).vertical());
    }
    float rowGap = gapOf(style, YGGutter::Row);
    float columnGap = gapOf(style, YGGutter::Column);
    float total = 0, lineWidth = 0, used = 0;
    bool lineHasItems = false;
    for (YGNode* child : node.children()) {
        if (!isInFlow(*child))
            continue;
        const YGStyle& childStyle = child->style();
        IntrinsicBox box = intrinsicBox(*child, direction, innerHeight);
        float outerWidth = widthContribution(*child, box, kind, context);
        float height = resolve(childStyle.resolvedFlexBasis(), innerHeight);
        if (isUndefined(height))
            height = resolve(childStyle.height(), innerHeight);
        if (isUndefined(height)) {
            LayoutRequest request;
            request.width = { std::max(0.f, outerWidth - box.margins.size.horizontal()), YGMeasureMode::Exactly };
            request.parentDirection = direction;
            request.unclampedAxes = kUnclampedHeight;
            height = layoutNode(*child, request, Pass::Measure, context).height;
        }
        height = bound(std::max(height, box.pb.vertical()), resolve(childStyle.minHeight(), innerHeight), resolve(childStyle.maxHeight(), innerHeight));
        float outerHeight = std::max(height, box.pb.vertical()) + box.margins.size.vertical();
        if (lineHasItems && used + rowGap + outerHeight > limit + kEpsilon) {
            total += lineWidth + columnGap;
            lineWidth = 0;
            used = 0;
            lineHasItems = false;
        }
        used += (lineHasItems ? rowGap : 0) + outerHeight;
        lineWidth = std::max(lineWidth, outerWidth);
        lineHasItems = true;
    }
    return total + lineWidth;
}

// The width of a node's content, less its own padding and border (which the caller resolves
// against a base it knows).
float computeIntrinsicContentWidth(YGNode& node, Intrinsic kind, YGDirection direction, const PassContext& context, float innerHeight)
{
    const YGStyle& style = node.style();
    if (node.hasMeasureFunc()) {
        YGSize size = kind == Intrinsic::MaxContent
            ? node.measureFunc()(&node, YGUndefined, YGMeasureMode::Undefined, YGUndefined, YGMeasureMode::Undefined)
            : node.measureFunc()(&node, 0, YGMeasureMode::AtMost, YGUndefined, YGMeasureMode::Undefined);
        return std::max(0.f, orZero(toFiniteFloat(size.width)));
    }
    float gap = gapOf(style, YGGutter::Column);
    bool isRow = isRowDirection(style.flexDirection);
    int count = 0;
    for (YGNode* child : node.children())
        count += isInFlow(*child);
    if (isRow && (style.flexWrap == YGWrap::NoWrap || kind == Intrinsic::MaxContent)) {
        float row = rowIntrinsicWidth(node, kind, direction, context, innerHeight) + (count > 1 ? gap * static_cast<float>(count - 1) : 0);
        // A wrapping row's items clamped by their bases can sum to less than its widest item's
        // min-content contribution; the max-content width never falls below the min-content one.
        if (style.flexWrap != YGWrap::NoWrap)
            row = std::max(row, intrinsicContentWidth(node, Intrinsic::MinContent, direction, context, innerHeight));
        return row;
    }
    // Deviation: a wrapping column's min-content width is its widest item, as in browsers, not
    // the sum of its columns at their min-content widths; shown by gap tree 59 (seed 31).
    if (!isRow && style.flexWrap != YGWrap::NoWrap && kind == Intrinsic::MaxContent) {
        float columns = wrappedColumnsWidth(node, kind, direction, context, innerHeight);
        if (isDefined(columns))
            return columns;
    }
    // A column, or the narrowest a wrapping row can get: the widest item.
    float widest = 0;
    for (YGNode* child : node.children()) {
        if (isInFlow(*child))
            widest = std::max(widest, widthContribution(*child, intrinsicBox(*child, direction, innerHeight), kind, context));
    }
    return widest;
}

// Whether a definite height changes the node's intrinsic widths: a wrapping column breaks into
// columns at it; a child with a percentage height follows it through an aspect ratio or its own
// columns; a single-line row has a stretched item whose width follows its height, through an
// aspect ratio or, checked the same way, its own children. Walks the stretched rows below the
// node; widthDependsOnHeight() keeps each node's answer for the pass.
bool widthDependsOnHeight(YGNode& node, uint32_t generation);

bool computeWidthDependsOnHeight(const YGNode& node, uint32_t generation)
{
    const YGStyle& style = node.style();
    if (node.hasMeasureFunc())
        return false;
    // A child's percentage height resolves against this node's height; its width follows that
    // height through an aspect ratio, or by breaking into columns at it.
    auto widthFollowsPercentHeight = [](const YGNode* child) {
        const YGStyle& s = child->style();
        bool followsHeight = isDefined(s.aspectRatio)
            || (!child->hasMeasureFunc() && !isRowDirection(s.flexDirection) && s.flexWrap != YGWrap::NoWrap);
        return isInFlow(*child) && followsHeight && s.width().unit != YGUnit::Point
            && (s.height().unit == YGUnit::Percent || s.minHeight().unit == YGUnit::Percent || s.maxHeight().unit == YGUnit::Percent);
    };
    if (std::any_of(node.children().begin(), node.children().end(), widthFollowsPercentHeight))
        return true;
    if (!isRowDirection(style.flexDirection))
        return style.flexWrap != YGWrap::NoWrap;
    if (style.flexWrap != YGWrap::NoWrap)
        return false;
    // An item stretched to this row's height follows it through an aspect ratio, by breaking
    // into columns at it, or through items of its own that do.
    return std::any_of(node.children().begin(), node.children().end(), [&](YGNode* child) {
        const YGStyle& s = child->style();
        if (!isInFlow(*child) || s.width().unit == YGUnit::Point || !stretchesToHeight(node, *child))
            return false;
        return isDefined(s.aspectRatio) || widthDependsOnHeight(*child, generation);
    });
}

// Optimization: answered once a pass for each node (the style of the subtree cannot change
// during a pass); nested stretched rows would otherwise walk their chain again at every level.
bool widthDependsOnHeight(YGNode& node, uint32_t generation)
{
    YGNodeLayoutState& state = node.state();
    if (state.widthDependsOnHeightGeneration != generation) {
        state.widthDependsOnHeight = computeWidthDependsOnHeight(node, generation);
        state.widthDependsOnHeightGeneration = generation;
    }
    return state.widthDependsOnHeight;
}

} // namespace

float intrinsicContentWidth(YGNode& node, Intrinsic kind, YGDirection direction, const PassContext& context, float innerHeight)
{
    refreshCaches(node, context.generation);
    YGNodeLayoutState& state = node.state();
    if (isDefined(innerHeight) && !widthDependsOnHeight(node, context.generation))
        innerHeight = YGUndefined;
    if (state.intrinsicDirection != direction || !sameFloat(state.intrinsicInnerHeight, innerHeight)) {
        state.minContentWidth = YGUndefined;
        state.maxContentWidth = YGUndefined;
        state.intrinsicDirection = direction;
        state.intrinsicInnerHeight = innerHeight;
    }
    float& cached = kind == Intrinsic::MinContent ? state.minContentWidth : state.maxContentWidth;
    if (isUndefined(cached))
        cached = computeIntrinsicContentWidth(node, kind, direction, context, innerHeight);
    return cached;
}

float maxContentWidthInOwner(YGNode& node, YGDirection direction, const PassContext& context, float innerHeight, float ownerHeight)
{
    const YGStyle& style = node.style();
    bool percentHeight = style.height().unit == YGUnit::Percent || style.minHeight().unit == YGUnit::Percent
        || style.maxHeight().unit == YGUnit::Percent;
    if (isUndefined(innerHeight) && percentHeight && isDefined(ownerHeight) && !node.hasMeasureFunc()
        && !isRowDirection(style.flexDirection) && style.flexWrap != YGWrap::NoWrap) {
        float columns = wrappedColumnsWidth(node, Intrinsic::MaxContent, direction, context, YGUndefined, ownerHeight);
        if (isDefined(columns))
            return columns;
    }
    return intrinsicContentWidth(node, Intrinsic::MaxContent, direction, context, innerHeight);
}

} // namespace zephra::flex
