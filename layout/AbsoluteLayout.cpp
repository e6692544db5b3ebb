#include "layout/AbsoluteLayout.h"

#include <algorithm>

namespace zephra::flex {
namespace {

// One absolutely positioned child as its style resolves against the containing block (the
// container's padding box). Sizes are border-box sizes, NaN while unknown.
struct AbsoluteBox {
    bool rtl = false;
    Margins margins;
    Edges pb;
    Insets insets;
    float minWidth = YGUndefined, maxWidth = YGUndefined, minHeight = YGUndefined, maxHeight = YGUndefined;
    float width = YGUndefined;
    float height = YGUndefined;
    // An auto height stretched between a top and a bottom inset by align-self: stretch.
    bool heightIsStretched = false;
};

// Two auto margins that cannot both be positive: across, the one on the containing block's end
// side takes the overflow; down, they share it equally.
enum class Overflow : uint8_t { AtRight,
    AtLeft,
    Shared };

class AbsoluteLayout {
public:
    AbsoluteLayout(YGNode& container, const Constants& c, const PassContext& context)
        : m_style(container.style())
        , m_c(c)
        , m_context(context)
        , m_cbWidth(std::max(0.f, c.width - c.border.horizontal()))
        , m_cbHeight(std::max(0.f, c.height - c.border.vertical()))
        , m_innerHeight(std::max(0.f, c.height - c.pb.vertical()))
    {
    }

    // https://www.w3.org/TR/css-position-3/#abspos-layout
    void layOut(YGNode& child)
    {
        const YGStyle& style = child.style();
        AbsoluteBox box = resolveBox(style);
        sizeFromStyleAndInsets(style, box);
        transferThroughAspectRatio(style, box);
        YGSize size = layOutContent(child, box, availableWidth(style, box));
        Edges margins = usedMargins(box, size);
        YGNodeLayoutState& state = child.state();
        state.left = horizontalPosition(style, box, margins, size.width);
        state.top = verticalPosition(style, box, margins, size.height);
        state.margin = margins.v;
    }

private:
    AbsoluteBox resolveBox(const YGStyle& style) const;
    void sizeFromStyleAndInsets(const YGStyle& style, AbsoluteBox& box) const;
    void transferThroughAspectRatio(const YGStyle& style, AbsoluteBox& box) const;
    float availableWidth(const YGStyle& style, const AbsoluteBox& box) const;
    YGSize layOutContent(YGNode& child, const AbsoluteBox& box, float area) const;
    Edges usedMargins(const AbsoluteBox& box, YGSize size) const;
    float horizontalPosition(const YGStyle& style, const AbsoluteBox& box, const Edges& margins, float width) const;
    float verticalPosition(const YGStyle& style, const AbsoluteBox& box, const Edges& margins, float height) const;

    float staticAlignment(const YGStyle& style, bool horizontal) const;
    float staticPosition(const YGStyle& style, const Edges& margins, bool horizontal, float size) const;
    float placeBetweenInsets(const YGStyle& style, const Insets& insets, float outer) const;

    const YGStyle& m_style;
    const Constants& m_c;
    const PassContext& m_context;
    float m_cbWidth;
    float m_cbHeight;
    float m_innerHeight;
};

// The child's direction, margins, padding, border, insets and limits.
AbsoluteBox AbsoluteLayout::resolveBox(const YGStyle& style) const
{
    AbsoluteBox box;
    YGDirection direction = resolveDirection(style, m_c.rtl ? YGDirection::RTL : YGDirection::LTR);
    box.rtl = direction == YGDirection::RTL;
    box.margins = resolveMargins(style, box.rtl, m_cbWidth);
    box.pb = paddingAndBorder(style, box.rtl, m_cbWidth);
    box.insets = resolveInsets(style, box.rtl, m_cbWidth, m_cbHeight);
    box.minWidth = resolve(style.minWidth(), m_cbWidth);
    box.maxWidth = resolve(style.maxWidth(), m_cbWidth);
    box.minHeight = resolve(style.minHeight(), m_cbHeight);
    box.maxHeight = resolve(style.maxHeight(), m_cbHeight);
    return box;
}

// The sizes the style gives, or that stretch between two insets, clamped by the limits.
void AbsoluteLayout::sizeFromStyleAndInsets(const YGStyle& style, AbsoluteBox& box) const
{
    const Insets& insets = box.insets;
    float marginsH = box.margins.size.horizontal();
    float marginsV = box.margins.size.vertical();
    box.width = resolve(style.width(), m_cbWidth);
    box.height = resolve(style.height(), m_cbHeight);
    // Deviation: an auto height that align-self: stretch (as set, not auto) stretches
    // between a top and a bottom inset is fixed first, as browsers do: an aspect ratio then
    // gives the width from it, and nothing carries over into it from the width; shown by mixed
    // tree 242 (seed 31).
    box.heightIsStretched = isUndefined(box.height) && isDefined(insets.top) && isDefined(insets.bottom) && style.alignSelf == YGAlign::Stretch;
    if (box.heightIsStretched)
        box.height = std::max(0.f, m_cbHeight - insets.top - insets.bottom) - marginsV;
    // A height of the box's own gives the width through an aspect ratio before insets do.
    bool widthFromRatio = isDefined(style.aspectRatio) && isDefined(box.height);
    if (isUndefined(box.width) && isDefined(insets.left) && isDefined(insets.right) && !widthFromRatio)
        box.width = std::max(0.f, m_cbWidth - insets.left - insets.right) - marginsH;
    // Between two insets an auto height stretches unless align-self, which acts along the
    // block axis here, asks for another alignment (CSS Box Alignment 3, 6.1); that alignment
    // also places a box of a given height between the insets.
    bool alignsBetweenInsets = isDefined(insets.top) && isDefined(insets.bottom)
        && style.alignSelf != YGAlign::Auto && style.alignSelf != YGAlign::Stretch;
    // A width fixed by the insets and an aspect ratio give the height instead.
    bool heightFromRatio = isDefined(style.aspectRatio) && isDefined(box.width);
    if (isUndefined(box.height) && isDefined(insets.top) && isDefined(insets.bottom) && !alignsBetweenInsets && !heightFromRatio)
        box.height = std::max(0.f, m_cbHeight - insets.top - insets.bottom) - marginsV;
    if (isDefined(box.width))
        box.width = std::max(bound(box.width, box.minWidth, box.maxWidth), box.pb.horizontal());
    if (isDefined(box.height))
        box.height = std::max(bound(box.height, box.minHeight, box.maxHeight), box.pb.vertical());
}

// With one size known, an aspect ratio gives the other. A size stretched between insets is
// automatic, so the other axis's limits carry over to it through the ratio (CSS Sizing 4, 5.2),
// the other axis's floor of padding and border among them; a size of the box's own is kept.
void AbsoluteLayout::transferThroughAspectRatio(const YGStyle& style, AbsoluteBox& box) const
{
    float ratio = style.aspectRatio;
    if (isUndefined(ratio))
        return;
    auto transfer = [](float size, float min, float max, float factor, float ownMin, float ownMax) {
        size = bound(size, min * factor, isDefined(max) ? max * factor : YGUndefined);
        return bound(size, ownMin, ownMax);
    };
    const Edges& pb = box.pb;
    if (isDefined(box.width) && isUndefined(box.height)) {
        if (style.width().unit != YGUnit::Point && style.width().unit != YGUnit::Percent)
            box.width = std::max(transfer(box.width, std::max(orZero(box.minHeight), pb.vertical()), box.maxHeight, ratio, box.minWidth, box.maxWidth), pb.horizontal());
        box.height = std::max(bound(box.width / ratio, box.minHeight, box.maxHeight), pb.vertical());
    } else if (isUndefined(box.width) && isDefined(box.height)) {
        if (style.height().unit != YGUnit::Point && style.height().unit != YGUnit::Percent && !box.heightIsStretched)
            box.height = std::max(transfer(box.height, std::max(orZero(box.minWidth), pb.horizontal()), box.maxWidth, 1 / ratio, box.minHeight, box.maxHeight), pb.vertical());
        box.width = std::max(bound(box.height * ratio, box.minWidth, box.maxWidth), pb.horizontal());
    }
}

// The border-box width an auto width fits into: the area between the insets; without either
// inset, the area that the static position leaves in the containing block: from the content
// edge the box is aligned to, to the far edge, or centred on the content box as far as both
// edges allow (CSS Position 3, 4.1).
float AbsoluteLayout::availableWidth(const YGStyle& style, const AbsoluteBox& box) const
{
    float area = std::max(0.f, m_cbWidth - orZero(box.insets.left) - orZero(box.insets.right));
    if (isUndefined(box.width) && isUndefined(box.insets.left) && isUndefined(box.insets.right)) {
        float contentLeft = m_c.padding[Left];
        float contentRight = m_cbWidth - m_c.padding[Right];
        float fraction = staticAlignment(style, true);
        if (fraction == 0)
            area = m_cbWidth - contentLeft;
        else if (fraction == 1)
            area = contentRight;
        else
            area = 2 * std::min((contentLeft + contentRight) / 2, m_cbWidth - (contentLeft + contentRight) / 2);
        area = std::max(0.f, area);
    }
    return area;
}

YGSize AbsoluteLayout::layOutContent(YGNode& child, const AbsoluteBox& box, float area) const
{
    LayoutRequest request;
    request.width = isDefined(box.width) ? AxisConstraint { box.width, YGMeasureMode::Exactly }
                                         : AxisConstraint { std::max(0.f, area - box.margins.size.horizontal()), YGMeasureMode::AtMost };
    request.height = isDefined(box.height) ? AxisConstraint { box.height, YGMeasureMode::Exactly } : AxisConstraint {};
    request.heightIsDefinite = isDefined(box.height);
    request.ownerWidth = m_cbWidth;
    request.ownerHeight = m_cbHeight;
    request.parentDirection = m_c.rtl ? YGDirection::RTL : YGDirection::LTR;
    return layoutNode(child, request, Pass::Layout, m_context);
}

// Auto margins share the space left between two set insets (CSS 2 10.3.7, 10.6.4); the area
// between the insets is never negative in size (CSS Position 3, 4.1).
Edges AbsoluteLayout::usedMargins(const AbsoluteBox& box, YGSize size) const
{
    auto resolveAutoMargins = [](float free, bool startAuto, bool endAuto, float& start, float& end, Overflow overflow) {
        if (startAuto && endAuto) {
            if (free >= 0 || overflow == Overflow::Shared) {
                start = end = free / 2;
            } else if (overflow == Overflow::AtLeft) {
                start = free;
                end = 0;
            } else {
                start = 0;
                end = free;
            }
        } else if (startAuto) {
            start = free;
        } else if (endAuto) {
            end = free;
        }
    };
    const Insets& insets = box.insets;
    const Margins& margins = box.margins;
    Edges used = margins.size;
    if (isDefined(insets.left) && isDefined(insets.right))
        resolveAutoMargins(std::max(0.f, m_cbWidth - insets.left - insets.right) - size.width - margins.size.horizontal(), margins.isAuto[Left], margins.isAuto[Right], used.v[Left], used.v[Right], m_c.rtl ? Overflow::AtLeft : Overflow::AtRight);
    if (isDefined(insets.top) && isDefined(insets.bottom))
        resolveAutoMargins(std::max(0.f, m_cbHeight - insets.top - insets.bottom) - size.height - margins.size.vertical(), margins.isAuto[Top], margins.isAuto[Bottom], used.v[Top], used.v[Bottom], Overflow::Shared);
    return used;
}

// Over-constrained, the inset on the containing block's end side gives way (CSS 2 10.3.7),
// whatever the box's own direction.
float AbsoluteLayout::horizontalPosition(const YGStyle& style, const AbsoluteBox& box, const Edges& margins, float width) const
{
    const Insets& insets = box.insets;
    if (isDefined(insets.left) && (!m_c.rtl || isUndefined(insets.right)))
        return m_c.border[Left] + insets.left + margins[Left];
    if (isDefined(insets.right))
        return m_c.width - m_c.border[Right] - insets.right - margins[Right] - width;
    return staticPosition(style, margins, true, width);
}

float AbsoluteLayout::verticalPosition(const YGStyle& style, const AbsoluteBox& box, const Edges& margins, float height) const
{
    const Insets& insets = box.insets;
    if (isDefined(insets.top) && isDefined(insets.bottom))
        return m_c.border[Top] + placeBetweenInsets(style, insets, height + margins.vertical()) + margins[Top];
    if (isDefined(insets.top))
        return m_c.border[Top] + insets.top + margins[Top];
    if (isDefined(insets.bottom))
        return m_c.height - m_c.border[Bottom] - insets.bottom - margins[Bottom] - height;
    return staticPosition(style, margins, false, height);
}

// Where the static position puts the box along an axis, as a fraction of the free space from
// the left (or top): 0, 1 or 0.5 for centred.
float AbsoluteLayout::staticAlignment(const YGStyle& style, bool horizontal) const
{
    bool isMain = horizontal == m_c.isRow;
    Side start = isMain ? m_c.mainStart : m_c.crossStart;
    float fromStart = 0;
    if (isMain) {
        switch (m_style.justifyContent) {
        case YGJustify::FlexEnd:
            fromStart = 1;
            break;
        case YGJustify::Center:
        case YGJustify::SpaceAround:
        case YGJustify::SpaceEvenly:
            fromStart = 0.5f;
            break;
        default:
            break;
        }
    } else {
        YGAlign align = style.alignSelf == YGAlign::Auto ? m_style.alignItems : style.alignSelf;
        // Baseline has nothing to line up with here: the box sits at the top, or at the
        // side where the container's lines of text start.
        if (align == YGAlign::Baseline)
            return horizontal && m_c.rtl ? 1.f : 0.f;
        if (align == YGAlign::FlexEnd)
            fromStart = 1;
        else if (align == YGAlign::Center)
            fromStart = 0.5f;
    }
    return (start == Right || start == Bottom) ? 1 - fromStart : fromStart;
}

// Static position: where the child would sit as the container's sole item, placed by
// justify-content along the main axis and align-self across it (CSS Flexbox 4.1).
float AbsoluteLayout::staticPosition(const YGStyle& style, const Edges& margins, bool horizontal, float size) const
{
    bool isMain = horizontal == m_c.isRow;
    Side start = isMain ? m_c.mainStart : m_c.crossStart;
    float inner = horizontal ? m_c.innerWidth : m_innerHeight;
    float outer = size + (horizontal ? margins.horizontal() : margins.vertical());
    float free = inner - outer;
    float fraction = staticAlignment(style, horizontal);
    float offset = free * ((start == Right || start == Bottom) ? 1 - fraction : fraction);
    float position = (isMain ? m_c.mainStartPB : m_c.crossStartPB) + offset + margins[start];
    float extent = horizontal ? m_c.width : m_c.height;
    return (start == Right || start == Bottom) ? extent - position - size : position;
}

// Between a top and a bottom inset the box is aligned by align-self in the area they leave (CSS
// Position 3, 4.1: the inset-modified containing block, anchored at the top inset and never
// negative in size). A box that overflows that area is shifted back into the union of the area
// and the containing block, or put at that union's top when it cannot fit (CSS Box Alignment 3,
// 4.4: abspos default overflow alignment). With align-self auto the top inset simply wins (CSS 2
// 10.6.4). Offsets are of the margin box's top from the padding box's top.
float AbsoluteLayout::placeBetweenInsets(const YGStyle& style, const Insets& insets, float outer) const
{
    if (style.alignSelf == YGAlign::Auto)
        return insets.top;
    float area = std::max(0.f, m_cbHeight - insets.top - insets.bottom);
    float free = area - outer;
    float fraction = style.alignSelf == YGAlign::FlexEnd ? 1.f : style.alignSelf == YGAlign::Center ? 0.5f
                                                                                                    : 0.f;
    float position = insets.top + free * fraction;
    if (free < 0) {
        float low = std::min(0.f, insets.top);
        float high = std::max(m_cbHeight, insets.top + area);
        position = outer <= high - low ? std::clamp(position, low, high - outer) : low;
    }
    return position;
}

} // namespace

void layOutAbsoluteChildren(YGNode& container, const Constants& c, const PassContext& context)
{
    AbsoluteLayout layout(container, c, context);
    for (YGNode* child : container.children()) {
        const YGStyle& style = child->style();
        if (style.display != YGDisplay::None && style.positionType == YGPositionType::Absolute)
            layout.layOut(*child);
    }
}

} // namespace zephra::flex
