#include "layout/FlexLayout.h"

#include "layout/AbsoluteLayout.h"
#include "layout/FlexConstants.h"
#include "layout/IntrinsicSizes.h"
#include "layout/LayoutValues.h"
#include "layout/PixelGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace zephra::flex {
namespace {

// How justify-content and align-content share out free space along one axis.
enum class Distribution { Start,
    End,
    Center,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly };

Distribution distributionOf(YGJustify justify)
{
    switch (justify) {
    case YGJustify::FlexEnd:
        return Distribution::End;
    case YGJustify::Center:
        return Distribution::Center;
    case YGJustify::SpaceBetween:
        return Distribution::SpaceBetween;
    case YGJustify::SpaceAround:
        return Distribution::SpaceAround;
    case YGJustify::SpaceEvenly:
        return Distribution::SpaceEvenly;
    default:
        return Distribution::Start;
    }
}

// align-content values other than these (flex-start, stretch, baseline, auto) pack at the start;
// stretching lines is done before positions are given out.
Distribution distributionOf(YGAlign align)
{
    switch (align) {
    case YGAlign::FlexEnd:
        return Distribution::End;
    case YGAlign::Center:
        return Distribution::Center;
    case YGAlign::SpaceBetween:
        return Distribution::SpaceBetween;
    case YGAlign::SpaceAround:
        return Distribution::SpaceAround;
    case YGAlign::SpaceEvenly:
        return Distribution::SpaceEvenly;
    default:
        return Distribution::Start;
    }
}

// Sets the space before the first of count boxes and between neighbours. Distributed alignment
// falls back to safe centring, which puts overflow at the start of the writing mode: the
// flex-end side in a reversed direction.
void distributeFreeSpace(Distribution distribution, float free, size_t count, bool isReverse, float& leading, float& between)
{
    float n = static_cast<float>(count);
    switch (distribution) {
    case Distribution::Start:
        break;
    case Distribution::End:
        leading = free;
        break;
    case Distribution::Center:
        leading = free / 2;
        break;
    case Distribution::SpaceBetween:
        if (free > 0 && count > 1)
            between = free / (n - 1);
        break;
    case Distribution::SpaceAround:
        if (free > 0) {
            between = free / n;
            leading = between / 2;
        } else if (isReverse) {
            leading = free;
        }
        break;
    case Distribution::SpaceEvenly:
        if (free > 0) {
            between = free / (n + 1);
            leading = between;
        } else if (isReverse) {
            leading = free;
        }
        break;
    }
}

std::atomic<uint32_t> s_generation { 0 };

struct FlexItem {
    YGNode* node = nullptr;
    YGDirection direction = YGDirection::LTR;
    Margins margins;
    Edges pb;
    float marginMainStart = 0, marginMainEnd = 0, marginCrossStart = 0, marginCrossEnd = 0;
    bool autoMainStart = false, autoMainEnd = false, autoCrossStart = false, autoCrossEnd = false;
    float pbMain = 0, pbCross = 0;
    float minMain = 0, maxMain = YGUndefined, minCross = 0, maxCross = YGUndefined;
    // The item's own main and cross sizes when its style gives lengths that resolve.
    float definiteMainSize = YGUndefined;
    float definiteCrossSize = YGUndefined;
    float flexBaseSize = 0;
    bool basisIsDefinite = false;
    float hypotheticalMainSize = 0;
    float targetMainSize = 0;
    float grow = 0, shrink = 0;
    bool frozen = false;
    float crossSize = 0;
    bool crossSizeKnown = false;
    YGAlign align = YGAlign::FlexStart;
    bool stretches = false;
    bool baselineAligned = false;
    float ascent = 0; // Baseline plus the cross-start margin.
    float mainPosition = 0; // Border-box offsets from the container's main-start and cross-start
    float crossPosition = 0; // border edges.

    float outerMain(float size) const { return size + marginMainStart + marginMainEnd; }
    float outerCross() const { return crossSize + marginCrossStart + marginCrossEnd; }
};

struct FlexLine {
    size_t begin = 0;
    size_t end = 0;
    float crossSize = 0;
    float maxAscent = 0;
    float crossOffset = 0;
};

// The container's own box as its request and style give it, before the flex algorithm.
struct OwnBox {
    YGDirection direction = YGDirection::LTR;
    bool rtl = false;
    Edges pb;
    // The container's own limits; NaN along an axis measured unclamped.
    float minWidth = YGUndefined, maxWidth = YGUndefined, minHeight = YGUndefined, maxHeight = YGUndefined;
    bool clampsHeight = true;
    // The border-box sizes asked for. After determineContainerWidth() the width is exact, and
    // so is the height when an aspect ratio gives it.
    AxisConstraint width;
    AxisConstraint height;
    bool heightIsDefinite = false;
};

// Optimization: a container's item and line lists are kept for the next container instead of
// being allocated for each one. A container's algorithm lays out its items while its own lists
// are in use, so every nesting level has lists of its own, each kept in place as levels are
// added.
// Threading: one stack per thread, as a tree is laid out on one thread.
class ScratchLists {
public:
    struct Level {
        std::vector<FlexItem> items;
        std::vector<FlexLine> lines;
    };

    // Takes the lists of the next level, empty, until the handle goes away. A node without
    // children never fills lists, so it shares one empty level instead.
    class Handle {
    public:
        explicit Handle(const YGNode& node)
            : m_taken(node.childCount() > 0)
            , m_level(m_taken ? s_stack.take() : s_stack.m_unused)
        {
        }
        ~Handle()
        {
            if (m_taken)
                --s_stack.m_depth;
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        Level& level() { return m_level; }

    private:
        bool m_taken;
        Level& m_level;
    };

private:
    Level& take()
    {
        if (m_depth == m_levels.size())
            m_levels.push_back(std::make_unique<Level>());
        Level& level = *m_levels[m_depth++];
        level.items.clear();
        level.lines.clear();
        return level;
    }

    std::vector<std::unique_ptr<Level>> m_levels;
    size_t m_depth = 0;
    Level m_unused;
    static thread_local ScratchLists s_stack;
};

thread_local ScratchLists ScratchLists::s_stack;

class FlexLayout {
public:
    FlexLayout(YGNode& node, const LayoutRequest& request, Pass pass, const PassContext& context)
        : m_node(node)
        , m_style(node.style())
        , m_request(request)
        , m_pass(pass)
        , m_context(context)
        , m_scratch(node)
        , m_items(m_scratch.level().items)
        , m_lines(m_scratch.level().lines)
    {
    }

    YGSize run();

private:
    void resolveOwnBox();
    YGSize runMeasuredLeaf();
    void determineContainerWidth();
    std::optional<YGSize> sizeWithoutItems();
    void setUpConstants();
    void collectItems();
    void determineFlexBaseSizes();
    void collectLines();
    void determineMainSize();
    void resolveFlexibleLengths(FlexLine&);
    void determineHypotheticalCrossSizes();
    void determineLineCrossSizes();
    void determineContainerCrossSize();
    void stretchLines();
    void determineUsedCrossSizes();
    void alignMainAxis(FlexLine&);
    void alignCrossAxis(FlexLine&);
    void alignLines();
    void layOutItems();
    void computeBaseline();

    bool itemHeightIsDefinite(const FlexItem&) const;
    LayoutRequest childRequest(AxisConstraint width, AxisConstraint height, bool heightIsDefinite) const;
    float physicalMainOffset(float position, float size) const;
    float physicalCrossOffset(float position, float size) const;
    YGAlign alignFor(const YGNode& child) const;

    YGNode& m_node;
    const YGStyle& m_style;
    const LayoutRequest& m_request;
    Pass m_pass;
    const PassContext& m_context;
    OwnBox m_box;
    Constants m_c;
    ScratchLists::Handle m_scratch;
    std::vector<FlexItem>& m_items;
    std::vector<FlexLine>& m_lines;
};

YGAlign FlexLayout::alignFor(const YGNode& child) const
{
    YGAlign align = child.style().alignSelf == YGAlign::Auto ? m_style.alignItems : child.style().alignSelf;
    // Baselines lie across the main axis only in a row container; where lines stack in reverse,
    // baseline alignment falls back to flex-start (CSS Flexbox 8.3).
    if (align == YGAlign::Baseline && m_c.isRow && m_style.flexWrap == YGWrap::WrapReverse)
        return YGAlign::FlexStart;
    // Deviation: in a wrapping column the items line up on their left edges, whatever the
    // direction, as browsers do; shown by fixture align_baseline_multiline_column. A single-line
    // column falls back to flex-start (fixture align_baseline_column).
    if (align == YGAlign::Baseline && !m_c.isRow)
        return m_c.isMultiLine && m_c.crossStart == Right ? YGAlign::FlexEnd : YGAlign::FlexStart;
    return align;
}

LayoutRequest FlexLayout::childRequest(AxisConstraint width, AxisConstraint height, bool heightIsDefinite) const
{
    LayoutRequest request;
    request.width = width;
    request.height = height;
    request.heightIsDefinite = heightIsDefinite && height.mode == YGMeasureMode::Exactly;
    request.ownerWidth = m_c.innerWidth;
    request.ownerHeight = m_c.heightIsDefinite && m_c.heightConstraint.mode == YGMeasureMode::Exactly
        ? std::max(0.f, m_c.height - m_c.pb.vertical())
        : YGUndefined;
    request.parentDirection = m_c.rtl ? YGDirection::RTL : YGDirection::LTR;
    return request;
}

// Converts an offset along the main axis, measured from the main-start border edge, into a
// physical left or top.
float FlexLayout::physicalMainOffset(float position, float size) const
{
    float extent = m_c.isRow ? m_c.width : m_c.height;
    return (m_c.mainStart == Right || m_c.mainStart == Bottom) ? extent - position - size : position;
}

float FlexLayout::physicalCrossOffset(float position, float size) const
{
    float extent = m_c.isRow ? m_c.height : m_c.width;
    return (m_c.crossStart == Right || m_c.crossStart == Bottom) ? extent - position - size : position;
}

// The container's own box, before the flex algorithm: its direction, padding and border, and
// the limits of its own style.
void FlexLayout::resolveOwnBox()
{
    OwnBox& box = m_box;
    box.direction = resolveDirection(m_style, m_request.parentDirection);
    m_node.state().direction = box.direction;
    box.rtl = box.direction == YGDirection::RTL;
    box.pb = paddingAndBorder(m_style, box.rtl, m_request.ownerWidth);
    bool clampsWidth = !(m_request.unclampedAxes & kUnclampedWidth);
    box.clampsHeight = !(m_request.unclampedAxes & kUnclampedHeight);
    box.minWidth = clampsWidth ? resolve(m_style.minWidth(), m_request.ownerWidth) : YGUndefined;
    box.maxWidth = clampsWidth ? resolve(m_style.maxWidth(), m_request.ownerWidth) : YGUndefined;
    box.minHeight = box.clampsHeight ? resolve(m_style.minHeight(), m_request.ownerHeight) : YGUndefined;
    box.maxHeight = box.clampsHeight ? resolve(m_style.maxHeight(), m_request.ownerHeight) : YGUndefined;
    if (m_pass == Pass::Layout) {
        m_node.state().padding = paddingOf(m_style, box.rtl, m_request.ownerWidth).v;
        m_node.state().border = borderOf(m_style, box.rtl).v;
    }
    box.width = m_request.width;
    box.height = m_request.height;
    box.heightIsDefinite = m_request.heightIsDefinite;
}

// The width comes first, from the constraint or from content (CSS Sizing 3, 5.1); every later
// step may treat it as definite. An aspect ratio then gives the height from it.
void FlexLayout::determineContainerWidth()
{
    OwnBox& box = m_box;
    const Edges& pb = box.pb;
    float ratio = m_style.aspectRatio;
    if (box.width.mode != YGMeasureMode::Exactly) {
        float result;
        if (box.height.mode == YGMeasureMode::Exactly && isDefined(ratio)) {
            result = box.height.size * ratio;
        } else {
            float innerHeight = box.height.mode == YGMeasureMode::Exactly && box.heightIsDefinite ? std::max(0.f, box.height.size - pb.vertical()) : YGUndefined;
            float maxContent = pb.horizontal()
                + maxContentWidthInOwner(m_node, box.direction, m_context, innerHeight, box.clampsHeight ? m_request.ownerHeight : YGUndefined);
            result = maxContent;
            if (box.width.mode == YGMeasureMode::AtMost) {
                float minContent = pb.horizontal() + intrinsicContentWidth(m_node, Intrinsic::MinContent, box.direction, m_context, innerHeight);
                result = std::min(maxContent, std::max(minContent, box.width.size));
                bool legacyFill = m_context.useLegacyStretchBehaviour && !isRowDirection(m_style.flexDirection)
                    && std::any_of(m_node.children().begin(), m_node.children().end(), [&](YGNode* child) {
                           return isInFlow(*child) && alignFor(*child) == YGAlign::Stretch;
                       });
                if (legacyFill)
                    result = box.width.size;
            }
        }
        float widthMin = box.minWidth, widthMax = box.maxWidth;
        if (isDefined(ratio) && box.height.mode != YGMeasureMode::Exactly) {
            // The height's limits carry over to a width the ratio ties it to (CSS Sizing 4, 5.2),
            // its floor of padding and border among them; the width's own limits bound them.
            // Lengths among them do so even when the height itself is measured unclamped (a column
            // item's flex base size), as browsers size such an item's width first; percentages
            // then count as none, as in other intrinsic sizes.
            float heightMin = box.clampsHeight ? box.minHeight : resolve(m_style.minHeight(), YGUndefined);
            float heightMax = box.clampsHeight ? box.maxHeight : resolve(m_style.maxHeight(), YGUndefined);
            float transferredMin = std::max(pb.vertical(), orZero(heightMin)) * ratio;
            if (isDefined(box.maxWidth))
                transferredMin = std::min(transferredMin, box.maxWidth);
            widthMin = std::max(orZero(widthMin), transferredMin);
            if (isDefined(heightMax)) {
                float transferredMax = std::max(heightMax * ratio, orZero(box.minWidth));
                widthMax = isDefined(widthMax) ? std::min(widthMax, transferredMax) : transferredMax;
            }
        }
        box.width = { std::max(bound(result, widthMin, widthMax), pb.horizontal()), YGMeasureMode::Exactly };
    }
    if (box.height.mode != YGMeasureMode::Exactly && isDefined(ratio)) {
        box.height = { std::max(bound(box.width.size / ratio, box.minHeight, box.maxHeight), pb.vertical()), YGMeasureMode::Exactly };
        box.heightIsDefinite = true;
    }
}

// Optimization: a container without items has its size once its width is known, and so does a
// measure pass given an exact height; neither needs the flex algorithm.
std::optional<YGSize> FlexLayout::sizeWithoutItems()
{
    const OwnBox& box = m_box;
    if (m_node.childCount() != 0 && !(m_pass == Pass::Measure && box.height.mode == YGMeasureMode::Exactly))
        return std::nullopt;
    float h = box.height.mode == YGMeasureMode::Exactly ? box.height.size : std::max(bound(0, box.minHeight, box.maxHeight), box.pb.vertical());
    if (box.height.mode == YGMeasureMode::AtMost)
        h = std::min(h, std::max(box.height.size, box.pb.vertical()));
    if (m_pass == Pass::Layout) {
        YGBaselineFunc baseline = m_node.baselineFunc();
        m_node.state().baseline = baseline ? baseline(&m_node, box.width.size, h) : h;
    }
    return YGSize { box.width.size, h };
}

// Sizes (and in a layout pass, lays out) the container: its own box first, then the numbered
// steps of the flex layout algorithm.
YGSize FlexLayout::run()
{
    // Before the algorithm, the container's own box: its padding, border and limits, then its
    // width (from content where the request leaves it open), which every later step treats as
    // definite. A measured leaf or a container without items is done here.
    resolveOwnBox();
    if (m_node.hasMeasureFunc())
        return runMeasuredLeaf();
    determineContainerWidth();
    if (std::optional<YGSize> size = sizeWithoutItems())
        return *size;
    setUpConstants();

    // https://www.w3.org/TR/css-flexbox-1/#layout-algorithm
    // 1. Generate anonymous flex items (every in-flow child is one).
    collectItems();
    // 2-3. Determine the available space and the flex base size of each item.
    determineFlexBaseSizes();
    // 5. Collect flex items into flex lines.
    collectLines();
    // 4. Determine the main size of the flex container.
    determineMainSize();
    // Optimization: with a definite cross size (always so in a column, whose width is known
    // before the algorithm starts) both of the container's sizes are now final; no later step
    // changes them, and what those steps find out about the items a layout pass finds again.
    if (m_pass == Pass::Measure && m_c.crossIsDefinite)
        return { m_c.width, m_c.height };
    // 6. Resolve the flexible lengths of all the flex items.
    for (FlexLine& line : m_lines)
        resolveFlexibleLengths(line);
    // 7. Determine the hypothetical cross size of each item.
    determineHypotheticalCrossSizes();
    // 8. Calculate the cross size of each flex line.
    determineLineCrossSizes();
    // 15 (early: the line stretching of 9 needs it). Determine the flex container's used cross size.
    determineContainerCrossSize();
    if (m_pass == Pass::Measure)
        return { m_c.width, m_c.height };
    // 9. Handle align-content: stretch.
    stretchLines();
    // 10. Collapse visibility:collapse items.
    // FIXME: not built; the style has no visibility property, so no item is ever collapsed.
    // 11. Determine the used cross size of each flex item.
    determineUsedCrossSizes();
    // 12-14. Distribute remaining free space along the main axis; align across it.
    for (FlexLine& line : m_lines) {
        alignMainAxis(line);
        alignCrossAxis(line);
    }
    // 16. Align all flex lines per align-content.
    alignLines();
    // Then place the items, the absolutely positioned children, and the container's baseline.
    layOutItems();
    layOutAbsoluteChildren(m_node, m_c, m_context);
    computeBaseline();
    return { m_c.width, m_c.height };
}

// A leaf whose content a measure function sizes. An axis that is exact keeps its size; the
// function answers the others.
YGSize FlexLayout::runMeasuredLeaf()
{
    const Edges& pb = m_box.pb;
    float minWidth = m_box.minWidth, maxWidth = m_box.maxWidth, minHeight = m_box.minHeight, maxHeight = m_box.maxHeight;
    AxisConstraint width = m_request.width;
    AxisConstraint height = m_request.height;
    float ratio = m_style.aspectRatio;
    bool widthKnown = width.mode == YGMeasureMode::Exactly;
    bool heightKnown = height.mode == YGMeasureMode::Exactly;
    float w = width.size;
    float h = height.size;
    if (!widthKnown && heightKnown && isDefined(ratio)) {
        w = std::max(bound(h * ratio, minWidth, maxWidth), pb.horizontal());
        widthKnown = true;
    }
    if (widthKnown && !heightKnown && isDefined(ratio)) {
        h = std::max(bound(w / ratio, minHeight, maxHeight), pb.vertical());
        heightKnown = true;
    }
    if (!widthKnown || !heightKnown) {
        auto inner = [](float size, float padding) { return isDefined(size) ? std::max(0.f, size - padding) : YGUndefined; };
        YGMeasureMode widthMode = widthKnown ? YGMeasureMode::Exactly : width.mode;
        YGMeasureMode heightMode = heightKnown ? YGMeasureMode::Exactly : height.mode;
        // Bounded by a maximum alone, the content is offered that maximum.
        float offeredWidth = widthKnown ? w : width.size;
        if (!widthKnown && isDefined(maxWidth) && (widthMode == YGMeasureMode::Undefined || maxWidth < offeredWidth)) {
            offeredWidth = maxWidth;
            widthMode = YGMeasureMode::AtMost;
        }
        float offeredHeight = heightKnown ? h : height.size;
        if (!heightKnown && isDefined(maxHeight) && (heightMode == YGMeasureMode::Undefined || maxHeight < offeredHeight)) {
            offeredHeight = maxHeight;
            heightMode = YGMeasureMode::AtMost;
        }
        YGSize content = m_node.measureFunc()(&m_node, inner(offeredWidth, pb.horizontal()), widthMode,
            inner(offeredHeight, pb.vertical()), heightMode);
        // An infinite answer counts as the largest finite size, so that later sums stay ordered.
        if (!widthKnown)
            w = std::max(bound(std::max(0.f, orZero(toFiniteFloat(content.width))) + pb.horizontal(), minWidth, maxWidth), pb.horizontal());
        if (!heightKnown) {
            h = isDefined(ratio) ? w / ratio : std::max(0.f, orZero(toFiniteFloat(content.height))) + pb.vertical();
            h = std::max(bound(h, minHeight, maxHeight), pb.vertical());
        }
    }
    if (m_pass == Pass::Layout) {
        YGBaselineFunc baseline = m_node.baselineFunc();
        m_node.state().baseline = baseline ? baseline(&m_node, w, h) : h;
    }
    return { w, h };
}

// Fixes what every step reads about the container: its axes and their start sides, its gaps, its
// inner sizes where known, and the percentage bases it offers its items.
void FlexLayout::setUpConstants()
{
    Constants& c = m_c;
    const Edges& pb = m_box.pb;
    c.heightConstraint = m_box.height;
    c.heightIsDefinite = m_box.heightIsDefinite;
    c.width = m_box.width.size;
    c.minInnerHeight = isDefined(m_box.minHeight) ? std::max(0.f, m_box.minHeight - pb.vertical()) : YGUndefined;
    c.maxInnerHeight = isDefined(m_box.maxHeight) ? std::max(0.f, m_box.maxHeight - pb.vertical()) : YGUndefined;
    // A minimum height above the maximum wins (CSS 2 10.7).
    float styleMaxHeight = resolve(m_style.maxHeight(), m_request.ownerHeight);
    if (isDefined(styleMaxHeight))
        styleMaxHeight = std::max(styleMaxHeight, orZero(resolve(m_style.minHeight(), m_request.ownerHeight)));
    c.lineBreakMaxInnerHeight = isDefined(styleMaxHeight) ? std::max(0.f, styleMaxHeight - pb.vertical()) : YGUndefined;
    c.rtl = m_box.rtl;
    c.padding = paddingOf(m_style, c.rtl, m_request.ownerWidth);
    c.border = borderOf(m_style, c.rtl);
    c.pb = pb;
    c.isRow = isRowDirection(m_style.flexDirection);
    c.isMultiLine = m_style.flexWrap != YGWrap::NoWrap;
    bool wrapReverse = m_style.flexWrap == YGWrap::WrapReverse;
    if (c.isRow) {
        c.mainStart = (c.rtl != (m_style.flexDirection == YGFlexDirection::RowReverse)) ? Right : Left;
        c.crossStart = wrapReverse ? Bottom : Top;
    } else {
        c.mainStart = m_style.flexDirection == YGFlexDirection::ColumnReverse ? Bottom : Top;
        c.crossStart = (c.rtl != wrapReverse) ? Right : Left;
    }
    c.mainStartPB = pb[c.mainStart];
    c.mainEndPB = pb[opposite(c.mainStart)];
    c.crossStartPB = pb[c.crossStart];
    c.crossEndPB = pb[opposite(c.crossStart)];
    c.innerWidth = std::max(0.f, c.width - pb.horizontal());

    float columnGap = gapOf(m_style, YGGutter::Column);
    float rowGap = gapOf(m_style, YGGutter::Row);
    c.mainGap = c.isRow ? columnGap : rowGap;
    c.crossGap = c.isRow ? rowGap : columnGap;

    // Legacy stretch: a row container bounded (not fixed) in height takes the bound when one of
    // its items stretches.
    if (m_context.useLegacyStretchBehaviour && c.isRow && c.heightConstraint.mode == YGMeasureMode::AtMost) {
        bool anyStretch = std::any_of(m_node.children().begin(), m_node.children().end(), [&](YGNode* child) {
            return isInFlow(*child) && alignFor(*child) == YGAlign::Stretch;
        });
        if (anyStretch)
            c.heightConstraint.mode = YGMeasureMode::Exactly;
    }

    float innerHeight = c.heightConstraint.mode == YGMeasureMode::Exactly ? std::max(0.f, c.heightConstraint.size - pb.vertical()) : YGUndefined;
    if (c.heightConstraint.mode == YGMeasureMode::Exactly)
        c.height = c.heightConstraint.size;
    float heightPercentBase = c.heightIsDefinite ? innerHeight : YGUndefined;
    if (c.isRow) {
        c.mainInner = c.innerWidth;
        c.mainIsDefinite = true;
        c.mainPercentBase = c.innerWidth;
        c.crossInner = innerHeight;
        c.crossIsDefinite = isDefined(innerHeight);
        c.crossPercentBase = heightPercentBase;
    } else {
        c.mainInner = innerHeight;
        c.mainIsDefinite = isDefined(innerHeight);
        c.mainPercentBase = heightPercentBase;
        c.crossInner = c.innerWidth;
        c.crossIsDefinite = true;
        c.crossPercentBase = c.innerWidth;
    }
}

// https://www.w3.org/TR/css-flexbox-1/#algo-anon-box
// Every in-flow child is a flex item, in document order. No item is added after this step.
void FlexLayout::collectItems()
{
    // Optimization: copying a ready-made item costs a few wide moves; constructing one sets each
    // of its fields in turn.
    static constexpr FlexItem kBlank {};
    m_items.reserve(m_node.childCount());
    for (YGNode* child : m_node.children()) {
        if (isInFlow(*child)) {
            m_items.push_back(kBlank);
            m_items.back().node = child;
        }
    }
}

// https://www.w3.org/TR/css-flexbox-1/#algo-main-item
// The flex base size and hypothetical main size of each item.
void FlexLayout::determineFlexBaseSizes()
{
    const Constants& c = m_c;
    float mainBase = c.mainPercentBase;
    float crossBase = c.crossPercentBase;
    float widthBase = c.innerWidth;
    size_t mainIndex = c.isRow ? YGStyle::kWidth : YGStyle::kHeight;
    size_t crossIndex = c.isRow ? YGStyle::kHeight : YGStyle::kWidth;

    for (FlexItem& item : m_items) {
        const YGStyle& style = item.node->style();
        item.direction = resolveDirection(style, c.rtl ? YGDirection::RTL : YGDirection::LTR);
        bool itemRtl = item.direction == YGDirection::RTL;
        // Optimization: an item starts with zero margins, padding and border, so one whose
        // style sets none has nothing to resolve.
        if (style.hasMargin) {
            item.margins = resolveMargins(style, itemRtl, widthBase);
            item.marginMainStart = item.margins.size[c.mainStart];
            item.marginMainEnd = item.margins.size[opposite(c.mainStart)];
            item.marginCrossStart = item.margins.size[c.crossStart];
            item.marginCrossEnd = item.margins.size[opposite(c.crossStart)];
            item.autoMainStart = item.margins.isAuto[c.mainStart];
            item.autoMainEnd = item.margins.isAuto[opposite(c.mainStart)];
            item.autoCrossStart = item.margins.isAuto[c.crossStart];
            item.autoCrossEnd = item.margins.isAuto[opposite(c.crossStart)];
        }
        if (style.hasPadding || style.hasBorder) {
            item.pb = paddingAndBorder(style, itemRtl, widthBase);
            item.pbMain = c.isRow ? item.pb.horizontal() : item.pb.vertical();
            item.pbCross = c.isRow ? item.pb.vertical() : item.pb.horizontal();
        }
        item.minMain = std::max(item.pbMain, orZero(resolve(style.minDimensions[mainIndex], mainBase)));
        item.maxMain = resolve(style.maxDimensions[mainIndex], mainBase);
        item.minCross = std::max(item.pbCross, orZero(resolve(style.minDimensions[crossIndex], crossBase)));
        item.maxCross = resolve(style.maxDimensions[crossIndex], crossBase);
        float mainSize = resolve(style.dimensions[mainIndex], mainBase);
        float crossSize = resolve(style.dimensions[crossIndex], crossBase);
        item.definiteMainSize = isDefined(mainSize) ? std::max(bound(mainSize, item.minMain, item.maxMain), item.pbMain) : YGUndefined;
        item.definiteCrossSize = isDefined(crossSize) ? std::max(bound(crossSize, item.minCross, item.maxCross), item.pbCross) : YGUndefined;
        item.grow = style.resolvedFlexGrow();
        item.shrink = style.resolvedFlexShrink();
        item.align = alignFor(*item.node);
        // Only an auto cross size stretches; a percentage that cannot be resolved acts as auto
        // for sizing but is not stretched (CSS Flexbox 8.3).
        YGUnit crossUnit = style.dimensions[crossIndex].unit;
        item.stretches = item.align == YGAlign::Stretch && crossUnit != YGUnit::Point && crossUnit != YGUnit::Percent
            && !item.autoCrossStart && !item.autoCrossEnd;
        // An item with an auto cross margin takes no part in baseline alignment (CSS Flexbox 8.3).
        item.baselineAligned = item.align == YGAlign::Baseline && !item.autoCrossStart && !item.autoCrossEnd;

        // The cross size usable for the aspect ratio and for measuring content: a length, or the
        // line's cross size for a stretched item of a single-line container (CSS Flexbox 9.8.1).
        float knownCross = item.definiteCrossSize;
        // An exact height that is not definite (the container's own content height, handed
        // back by its parent) does not count: the item's content decides its size first.
        if (isUndefined(knownCross) && item.stretches && !c.isMultiLine && isDefined(c.crossPercentBase))
            knownCross = std::max(bound(c.crossInner - item.marginCrossStart - item.marginCrossEnd, item.minCross, item.maxCross), item.pbCross);

        // With neither size known, the content size of an item with an aspect ratio keeps to the
        // cross size's limits carried over through the ratio (CSS Sizing 4, 5.2). They bound
        // the flex base size only, not the flexing.
        float transferredMin = YGUndefined, transferredMax = YGUndefined;
        if (isDefined(style.aspectRatio) && isUndefined(mainSize) && isUndefined(knownCross)) {
            float factor = c.isRow ? style.aspectRatio : 1 / style.aspectRatio;
            float crossMin = std::max(item.pbCross, orZero(resolve(style.minDimensions[crossIndex], crossBase)));
            transferredMin = crossMin * factor;
            if (isDefined(item.maxCross))
                transferredMax = item.maxCross * factor;
        }

        YGValue basis = style.resolvedFlexBasis();
        float base = resolve(basis, mainBase);
        item.basisIsDefinite = isDefined(base);
        // A percentage basis without a definite container size means the content's size
        // (CSS Flexbox 7.2.3), so the main size property does not apply then.
        if (isUndefined(base) && basis.unit != YGUnit::Percent)
            base = mainSize;
        float ratio = style.aspectRatio;
        if (isUndefined(base) && isDefined(ratio) && isDefined(knownCross)) {
            // B. An aspect ratio with a definite cross size: the base is as definite as a length.
            base = c.isRow ? knownCross * ratio : knownCross / ratio;
            item.basisIsDefinite = true;
        } else if (isUndefined(base)) {
            // E. Size the item's content: max-content along a row, the laid-out height in a column.
            if (c.isRow) {
                if (item.node->hasMeasureFunc() || isDefined(knownCross)) {
                    AxisConstraint height = isDefined(knownCross) ? AxisConstraint { knownCross, YGMeasureMode::Exactly } : AxisConstraint {};
                    LayoutRequest request = childRequest({}, height, true);
                    if (item.node->hasMeasureFunc()) {
                        request.unclampedAxes = kUnclampedWidth;
                        base = layoutNode(*item.node, request, Pass::Measure, m_context).width;
                    } else {
                        base = item.pb.horizontal() + intrinsicContentWidth(*item.node, Intrinsic::MaxContent, item.direction, m_context, std::max(0.f, knownCross - item.pbCross));
                    }
                } else {
                    base = item.pb.horizontal() + maxContentWidthInOwner(*item.node, item.direction, m_context, YGUndefined, crossBase);
                }
            } else {
                AxisConstraint width = isDefined(knownCross)
                    ? AxisConstraint { knownCross, YGMeasureMode::Exactly }
                    : AxisConstraint { std::max(0.f, c.crossInner - item.marginCrossStart - item.marginCrossEnd), YGMeasureMode::AtMost };
                LayoutRequest request = childRequest(width, {}, false);
                request.unclampedAxes = kUnclampedHeight;
                base = layoutNode(*item.node, request, Pass::Measure, m_context).height;
            }
            base = bound(base, transferredMin, transferredMax);
        }
        item.flexBaseSize = std::max(base, item.pbMain);
        item.hypotheticalMainSize = std::max(bound(item.flexBaseSize, item.minMain, item.maxMain), item.pbMain);
        if (isDefined(knownCross) && !item.baselineAligned) {
            item.crossSize = knownCross;
            item.crossSizeKnown = true;
        }
    }
}

// https://www.w3.org/TR/css-flexbox-1/#algo-line-break
// Items go into lines by their outer hypothetical main sizes. Invariant after this step: every
// item belongs to exactly one line, in order.
void FlexLayout::collectLines()
{
    const Constants& c = m_c;
    float limit = kInfinity;
    if (c.isMultiLine) {
        if (isDefined(c.mainInner))
            limit = c.mainInner;
        else if (!c.isRow && c.heightConstraint.mode == YGMeasureMode::AtMost)
            limit = std::max(0.f, c.heightConstraint.size - c.pb.vertical());
        // Deviation: measured for its flex base size (its maximum not applied), a wrapping
        // column still breaks at its maximum height and takes its longest line, as browsers do;
        // shown by fixture multiline_column_max_height.
        if (!c.isRow && isDefined(c.lineBreakMaxInnerHeight))
            limit = std::min(limit, c.lineBreakMaxInnerHeight);
    }
    FlexLine line;
    float used = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        float outer = m_items[i].outerMain(m_items[i].hypotheticalMainSize);
        if (c.isMultiLine && i > line.begin && used + c.mainGap + outer > limit + kEpsilon) {
            line.end = i;
            m_lines.push_back(line);
            line = FlexLine {};
            line.begin = i;
            used = 0;
        }
        used += (i > line.begin ? c.mainGap : 0) + outer;
    }
    line.end = m_items.size();
    m_lines.push_back(line);
}

// https://www.w3.org/TR/css-flexbox-1/#algo-main-container
// A row container's width is already known; a column container without a definite height takes
// the longest line, clamped by its min and max heights.
void FlexLayout::determineMainSize()
{
    Constants& c = m_c;
    if (isDefined(c.mainInner))
        return;
    float longest = 0;
    for (const FlexLine& line : m_lines) {
        float sum = 0;
        for (size_t i = line.begin; i < line.end; ++i)
            sum += m_items[i].outerMain(m_items[i].hypotheticalMainSize);
        if (line.end > line.begin)
            sum += c.mainGap * static_cast<float>(line.end - line.begin - 1);
        longest = std::max(longest, sum);
    }
    longest = std::max(0.f, bound(longest, c.minInnerHeight, c.maxInnerHeight));
    if (c.heightConstraint.mode == YGMeasureMode::AtMost)
        longest = std::min(longest, std::max(0.f, c.heightConstraint.size - c.pb.vertical()));
    c.mainInner = longest;
    c.height = longest + c.pb.vertical();
}

// https://www.w3.org/TR/css-flexbox-1/#resolve-flexible-lengths
// Grows or shrinks the items of one line to fill its main size, within their limits.
void FlexLayout::resolveFlexibleLengths(FlexLine& line)
{
    const Constants& c = m_c;
    size_t count = line.end - line.begin;
    float gaps = count > 1 ? c.mainGap * static_cast<float>(count - 1) : 0;
    // 1. Determine the used flex factor from the sum of outer hypothetical main sizes.
    float sumHypothetical = gaps;
    for (size_t i = line.begin; i < line.end; ++i)
        sumHypothetical += m_items[i].outerMain(m_items[i].hypotheticalMainSize);
    bool growing = sumHypothetical < c.mainInner;

    // 2. Size inflexible items.
    for (size_t i = line.begin; i < line.end; ++i) {
        FlexItem& item = m_items[i];
        float factor = growing ? item.grow : item.shrink;
        item.targetMainSize = item.hypotheticalMainSize;
        item.frozen = factor <= 0 || (growing && item.flexBaseSize > item.hypotheticalMainSize)
            || (!growing && item.flexBaseSize < item.hypotheticalMainSize);
    }

    // 3. Calculate initial free space.
    // Sizes near the float limit can overflow their sum: then `wide` holds the free space found
    // again in double, and the float answer is the nearest finite one.
    auto freeSpace = [&](double& wide) {
        float used = gaps;
        for (size_t i = line.begin; i < line.end; ++i) {
            const FlexItem& item = m_items[i];
            used += item.outerMain(item.frozen ? item.targetMainSize : item.flexBaseSize);
        }
        float free = c.mainInner - used;
        wide = free;
        if (std::isfinite(free))
            return free;
        double wideUsed = gaps;
        for (size_t i = line.begin; i < line.end; ++i) {
            const FlexItem& item = m_items[i];
            wideUsed += static_cast<double>(item.frozen ? item.targetMainSize : item.flexBaseSize) + item.marginMainStart + item.marginMainEnd;
        }
        wide = c.mainInner - wideUsed;
        return toFiniteFloat(wide);
    };
    double wideInitialFreeSpace = 0;
    float initialFreeSpace = freeSpace(wideInitialFreeSpace);

    // 4. Loop. Each round freezes at least one item (all of them when nothing is clamped, else
    // every item clamped the way the total violation points), so it ends within one round per
    // item; the bound holds whatever the arithmetic does.
    for (size_t round = 0; round < count; ++round) {
        // a. Check for flexible items.
        bool anyUnfrozen = false;
        float sumFactors = 0;
        float sumScaledShrink = 0;
        // The same sums in double, for shares whose float products overflow.
        double wideSumFactors = 0;
        double wideSumScaledShrink = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            const FlexItem& item = m_items[i];
            if (item.frozen)
                continue;
            anyUnfrozen = true;
            sumFactors += growing ? item.grow : item.shrink;
            // The scaled shrink factor uses the inner (content-box) flex base size.
            sumScaledShrink += item.shrink * (item.flexBaseSize - item.pbMain);
            wideSumFactors += growing ? item.grow : item.shrink;
            wideSumScaledShrink += static_cast<double>(item.shrink) * (static_cast<double>(item.flexBaseSize) - item.pbMain);
        }
        if (!anyUnfrozen)
            break;
        // b. Calculate the remaining free space.
        double wideRemaining = 0;
        float remaining = freeSpace(wideRemaining);
        if (sumFactors < 1) {
            float scaled = initialFreeSpace * sumFactors;
            if (std::abs(scaled) < std::abs(remaining)) {
                remaining = scaled;
                wideRemaining = wideInitialFreeSpace * wideSumFactors;
            }
        }
        // c. Distribute free space proportional to the flex factors.
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = m_items[i];
            if (item.frozen)
                continue;
            item.targetMainSize = item.flexBaseSize;
            if (std::abs(remaining) <= kEpsilon)
                continue;
            if (growing) {
                if (sumFactors > 0)
                    item.targetMainSize = item.flexBaseSize + remaining * item.grow / sumFactors;
                if (sumFactors > 0 && !std::isfinite(item.targetMainSize))
                    item.targetMainSize = toFiniteFloat(item.flexBaseSize + wideRemaining * (item.grow / wideSumFactors));
            } else if (sumScaledShrink > 0) {
                float scaled = item.shrink * (item.flexBaseSize - item.pbMain);
                item.targetMainSize = item.flexBaseSize - std::abs(remaining) * scaled / sumScaledShrink;
                if (!std::isfinite(item.targetMainSize)) {
                    double wideScaled = static_cast<double>(item.shrink) * (static_cast<double>(item.flexBaseSize) - item.pbMain);
                    item.targetMainSize = toFiniteFloat(item.flexBaseSize - std::abs(wideRemaining) * (wideScaled / wideSumScaledShrink));
                }
            }
        }
        // d. Fix min/max violations.
        float totalViolation = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = m_items[i];
            if (item.frozen)
                continue;
            float clamped = std::max(bound(item.targetMainSize, item.minMain, item.maxMain), item.pbMain);
            totalViolation += clamped - item.targetMainSize;
        }
        // e. Freeze over-flexed items. In the last round every item freezes.
        bool lastRound = round + 1 == count;
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = m_items[i];
            if (item.frozen)
                continue;
            float clamped = std::max(bound(item.targetMainSize, item.minMain, item.maxMain), item.pbMain);
            float violation = clamped - item.targetMainSize;
            if (std::abs(totalViolation) <= kEpsilon || (totalViolation > 0 && violation > 0) || (totalViolation < 0 && violation < 0) || lastRound)
                item.frozen = true;
            item.targetMainSize = clamped;
        }
    }
}

// https://www.w3.org/TR/css-flexbox-1/#algo-cross-item
// Lays each item out with its used main size to find its cross size. Items whose cross size is
// already known (a length, or a stretch to a definite single line) are not measured.
void FlexLayout::determineHypotheticalCrossSizes()
{
    const Constants& c = m_c;
    for (FlexItem& item : m_items) {
        if (item.crossSizeKnown)
            continue;
        bool needed = item.baselineAligned || !(c.crossIsDefinite && !c.isMultiLine && item.stretches) || m_pass == Pass::Layout;
        if (!needed)
            continue;
        AxisConstraint main { item.targetMainSize, YGMeasureMode::Exactly };
        AxisConstraint cross;
        if (isDefined(item.definiteCrossSize)) {
            cross = { item.definiteCrossSize, YGMeasureMode::Exactly };
        } else if (!c.isRow) {
            cross = { std::max(0.f, c.crossInner - item.marginCrossStart - item.marginCrossEnd), YGMeasureMode::AtMost };
        }
        LayoutRequest request = c.isRow ? childRequest(main, cross, isDefined(item.definiteCrossSize))
                                        : childRequest(cross, main, itemHeightIsDefinite(item));
        if (item.baselineAligned) {
            // The baseline needs the item's children placed.
            YGSize size = layoutNode(*item.node, request, Pass::Layout, m_context);
            item.crossSize = c.isRow ? size.height : size.width;
            item.ascent = item.marginCrossStart + item.node->state().baseline;
        } else {
            YGSize size = layoutNode(*item.node, request, Pass::Measure, m_context);
            item.crossSize = c.isRow ? size.height : size.width;
        }
        item.crossSizeKnown = true;
    }
}

// Whether an item's height may serve its children as a percentage base once laid out.
bool FlexLayout::itemHeightIsDefinite(const FlexItem& item) const
{
    // A flexed main size is definite when the container's is (CSS Flexbox 9.8.4); a height
    // given as a length always is.
    // A container without a definite height does not flex its items, so an item keeps a
    // definite flex basis (a length, or a definite width through an aspect ratio) as its height.
    // Deviation: an item with an aspect ratio also keeps a definite height in a column of no
    // definite height, its flexed or content height tied to its known width, as browsers treat
    // it; shown by mixed trees 289 and 372 (seed 1).
    // A percentage basis that cannot resolve sizes the item by content, and its height is then
    // not definite whatever the height property says, as browsers treat it.
    if (!m_c.isRow) {
        const YGStyle& style = item.node->style();
        bool heightGivesBasis = isDefined(item.definiteMainSize) && style.resolvedFlexBasis().unit != YGUnit::Percent;
        return isDefined(m_c.mainPercentBase) || heightGivesBasis || item.basisIsDefinite || isDefined(style.aspectRatio);
    }
    // In a row the width is definite, and so is a height that an aspect ratio gives from it.
    return isDefined(item.definiteCrossSize) || item.stretches || isDefined(item.node->style().aspectRatio);
}

// https://www.w3.org/TR/css-flexbox-1/#algo-cross-line
// A single line takes a definite cross size; otherwise each line its largest outer item,
// baseline-aligned items counting by their ascents and descents.
void FlexLayout::determineLineCrossSizes()
{
    const Constants& c = m_c;
    if (!c.isMultiLine && c.crossIsDefinite) {
        m_lines[0].crossSize = c.crossInner;
        for (size_t i = m_lines[0].begin; i < m_lines[0].end; ++i) {
            if (m_items[i].baselineAligned)
                m_lines[0].maxAscent = std::max(m_lines[0].maxAscent, m_items[i].ascent);
        }
        return;
    }
    for (FlexLine& line : m_lines) {
        float maxAscent = 0, maxDescent = 0, largest = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            const FlexItem& item = m_items[i];
            if (item.baselineAligned) {
                maxAscent = std::max(maxAscent, item.ascent);
                maxDescent = std::max(maxDescent, item.outerCross() - item.ascent);
            } else {
                largest = std::max(largest, item.outerCross());
            }
        }
        line.maxAscent = maxAscent;
        line.crossSize = std::max(largest, maxAscent + maxDescent);
    }
    if (!c.isMultiLine && c.isRow)
        m_lines[0].crossSize = std::max(0.f, bound(m_lines[0].crossSize, c.minInnerHeight, c.maxInnerHeight));
}

// https://www.w3.org/TR/css-flexbox-1/#algo-cross-container
// Without a definite cross size, the container takes the sum of its lines, within its limits.
void FlexLayout::determineContainerCrossSize()
{
    Constants& c = m_c;
    if (c.crossIsDefinite)
        return;
    // Only a row container's cross size (its height) can be unknown here.
    float sum = 0;
    for (const FlexLine& line : m_lines)
        sum += line.crossSize;
    sum += c.crossGap * static_cast<float>(m_lines.size() - 1);
    sum = std::max(0.f, bound(sum, c.minInnerHeight, c.maxInnerHeight));
    if (c.heightConstraint.mode == YGMeasureMode::AtMost)
        sum = std::min(sum, std::max(0.f, c.heightConstraint.size - c.pb.vertical()));
    c.crossInner = sum;
    c.height = sum + c.pb.vertical();
}

// https://www.w3.org/TR/css-flexbox-1/#algo-line-stretch
// With align-content: stretch, lines share the positive free cross space equally.
void FlexLayout::stretchLines()
{
    const Constants& c = m_c;
    if (!c.isMultiLine || m_style.alignContent != YGAlign::Stretch)
        return;
    float used = c.crossGap * static_cast<float>(m_lines.size() - 1);
    for (const FlexLine& line : m_lines)
        used += line.crossSize;
    float free = c.crossInner - used;
    if (free <= 0)
        return;
    float share = free / static_cast<float>(m_lines.size());
    for (FlexLine& line : m_lines)
        line.crossSize += share;
}

// https://www.w3.org/TR/css-flexbox-1/#algo-stretch
// Stretched items take their line's cross size less their margins, within their limits.
void FlexLayout::determineUsedCrossSizes()
{
    const Constants& c = m_c;
    for (FlexLine& line : m_lines) {
        for (size_t i = line.begin; i < line.end; ++i) {
            FlexItem& item = m_items[i];
            float available = line.crossSize - item.marginCrossStart - item.marginCrossEnd;
            if (item.stretches) {
                item.crossSize = std::max(bound(available, item.minCross, item.maxCross), item.pbCross);
                continue;
            }
            // Deviation: in a wrapping column an item of auto width fits its content into its
            // line's width, not the container's, as browsers do; its height stays as flexed.
            // Shown by wrap trees 222 and 275 (seed 1).
            bool fitsIntoLine = c.isMultiLine && !c.isRow && isUndefined(item.definiteCrossSize)
                && isUndefined(item.node->style().aspectRatio) && available > item.crossSize;
            if (fitsIntoLine) {
                LayoutRequest request = childRequest({ available, YGMeasureMode::AtMost }, { item.targetMainSize, YGMeasureMode::Exactly }, itemHeightIsDefinite(item));
                item.crossSize = layoutNode(*item.node, request, Pass::Measure, m_context).width;
            }
        }
    }
}

// https://www.w3.org/TR/css-flexbox-1/#algo-main-align
// Auto margins take positive free space first; otherwise justify-content distributes it.
void FlexLayout::alignMainAxis(FlexLine& line)
{
    const Constants& c = m_c;
    size_t count = line.end - line.begin;
    float used = c.mainGap * static_cast<float>(count - 1);
    int autoMargins = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
        used += m_items[i].outerMain(m_items[i].targetMainSize);
        autoMargins += m_items[i].autoMainStart + m_items[i].autoMainEnd;
    }
    float free = c.mainInner - used;
    float leading = 0, between = 0, autoShare = 0;
    bool isReverse = m_style.flexDirection == YGFlexDirection::RowReverse || m_style.flexDirection == YGFlexDirection::ColumnReverse;
    if (free > 0 && autoMargins > 0) {
        autoShare = free / static_cast<float>(autoMargins);
    } else {
        distributeFreeSpace(distributionOf(m_style.justifyContent), free, count, isReverse, leading, between);
    }
    float position = c.mainStartPB + leading;
    for (size_t i = line.begin; i < line.end; ++i) {
        FlexItem& item = m_items[i];
        if (item.autoMainStart)
            item.marginMainStart = autoShare;
        if (item.autoMainEnd)
            item.marginMainEnd = autoShare;
        position += item.marginMainStart;
        item.mainPosition = position;
        position += item.targetMainSize + item.marginMainEnd + between + c.mainGap;
    }
}

// https://www.w3.org/TR/css-flexbox-1/#algo-cross-margins and #algo-cross-align
// Positions are relative to the line's cross start; alignLines() adds the line's offset.
void FlexLayout::alignCrossAxis(FlexLine& line)
{
    for (size_t i = line.begin; i < line.end; ++i) {
        FlexItem& item = m_items[i];
        float free = line.crossSize - item.outerCross();
        float offset = 0;
        if (item.autoCrossStart || item.autoCrossEnd) {
            if (free > 0) {
                if (item.autoCrossStart && item.autoCrossEnd)
                    offset = free / 2;
                else if (item.autoCrossStart)
                    offset = free;
            }
        } else {
            switch (item.align) {
            case YGAlign::FlexEnd:
                offset = free;
                break;
            case YGAlign::Center:
                offset = free / 2;
                break;
            case YGAlign::Baseline:
                offset = line.maxAscent - item.ascent;
                break;
            default:
                break;
            }
        }
        item.crossPosition = offset + item.marginCrossStart;
    }
}

// https://www.w3.org/TR/css-flexbox-1/#algo-line-align
// align-content shares the free cross space among the lines; items move with their line.
void FlexLayout::alignLines()
{
    const Constants& c = m_c;
    float leading = 0, between = 0;
    if (c.isMultiLine) {
        float n = static_cast<float>(m_lines.size());
        float used = c.crossGap * (n - 1);
        for (const FlexLine& line : m_lines)
            used += line.crossSize;
        float free = c.crossInner - used;
        bool isReverse = m_style.flexWrap == YGWrap::WrapReverse;
        distributeFreeSpace(distributionOf(m_style.alignContent), free, m_lines.size(), isReverse, leading, between);
    }
    float offset = c.crossStartPB + leading;
    for (FlexLine& line : m_lines) {
        line.crossOffset = offset;
        for (size_t i = line.begin; i < line.end; ++i)
            m_items[i].crossPosition += offset;
        offset += line.crossSize + between + c.crossGap;
    }
}

// Lays every item out at its final size and writes its position, relative offsets included.
void FlexLayout::layOutItems()
{
    const Constants& c = m_c;
    float innerHeight = std::max(0.f, c.height - c.pb.vertical());
    for (FlexItem& item : m_items) {
        AxisConstraint main { item.targetMainSize, YGMeasureMode::Exactly };
        AxisConstraint cross { item.crossSize, YGMeasureMode::Exactly };
        LayoutRequest request = c.isRow ? childRequest(main, cross, itemHeightIsDefinite(item))
                                        : childRequest(cross, main, itemHeightIsDefinite(item));
        YGSize size = layoutNode(*item.node, request, Pass::Layout, m_context);
        YGNodeLayoutState& state = item.node->state();
        float mainSize = c.isRow ? size.width : size.height;
        float crossSize = c.isRow ? size.height : size.width;
        float mainOffset = physicalMainOffset(item.mainPosition, mainSize);
        float crossOffset = physicalCrossOffset(item.crossPosition, crossSize);
        float left = c.isRow ? mainOffset : crossOffset;
        float top = c.isRow ? crossOffset : mainOffset;
        const YGStyle& style = item.node->style();
        // Optimization: without insets set there are no offsets to resolve.
        if (style.positionType == YGPositionType::Relative && style.hasPosition) {
            bool heightIsDefinite = c.heightIsDefinite && c.heightConstraint.mode == YGMeasureMode::Exactly;
            Insets insets = resolveInsets(style, item.direction == YGDirection::RTL, c.innerWidth,
                heightIsDefinite ? innerHeight : YGUndefined);
            // Start and end follow the item's direction; when left and right are both set, the
            // containing block's direction picks the winner (CSS 2 9.4.3).
            bool rtl = c.rtl;
            if (rtl ? isDefined(insets.right) : isDefined(insets.left))
                left += rtl ? -insets.right : insets.left;
            else if (isDefined(insets.left) || isDefined(insets.right))
                left += isDefined(insets.left) ? insets.left : -insets.right;
            if (isDefined(insets.top))
                top += insets.top;
            else if (isDefined(insets.bottom))
                top -= insets.bottom;
        }
        state.left = left;
        state.top = top;
        // Margins as used, auto margins resolved, physical.
        for (int s = 0; s < 4; ++s)
            state.margin[s] = item.margins.size.v[s];
        state.margin[c.mainStart] = item.marginMainStart;
        state.margin[opposite(c.mainStart)] = item.marginMainEnd;
    }
}

// A container's first baseline (CSS Flexbox 8.5): from the first item of the first line that is
// baseline-aligned, else from the first item; a container without items has none, and its
// border-box bottom stands in.
void FlexLayout::computeBaseline()
{
    YGNodeLayoutState& state = m_node.state();
    YGBaselineFunc baseline = m_node.baselineFunc();
    if (baseline) {
        state.baseline = baseline(&m_node, m_c.width, m_c.height);
        return;
    }
    if (m_items.empty()) {
        state.baseline = m_c.height;
        return;
    }
    const FlexLine& first = m_lines.front();
    const FlexItem* chosen = &m_items[first.begin];
    if (!m_c.isRow) {
        // A column's baseline comes from its topmost item: the last one of a reversed column.
        // Deviation: lines stacked in reverse give it from their last line, in either direction,
        // as browsers do; shown by fixture flex_container_baseline_column_reverse_wrap_reverse.
        const FlexLine& line = m_style.flexWrap == YGWrap::WrapReverse ? m_lines.back() : first;
        chosen = &m_items[m_style.flexDirection == YGFlexDirection::ColumnReverse ? line.end - 1 : line.begin];
    } else {
        for (size_t i = first.begin; i < first.end; ++i) {
            if (m_items[i].baselineAligned) {
                chosen = &m_items[i];
                break;
            }
        }
    }
    state.baseline = chosen->node->state().top + chosen->node->state().baseline;
}

// Gives a subtree hidden by display: none an empty layout.
void hideSubtree(YGNode& node, uint32_t generation)
{
    YGNodeLayoutState& state = node.state();
    state.left = state.top = state.width = state.height = 0;
    state.padding = state.border = state.margin = { 0, 0, 0, 0 };
    state.hasLayoutCache = false;
    state.laidOutGeneration = generation;
    for (YGNode* child : node.children())
        hideSubtree(*child, generation);
}

bool sameRequest(const YGCachedMeasurement& entry, const LayoutRequest& request)
{
    return entry.widthMode == request.width.mode && entry.heightMode == request.height.mode
        && sameFloat(entry.width, request.width.size) && sameFloat(entry.height, request.height.size)
        && entry.heightIsDefinite == request.heightIsDefinite && sameFloat(entry.ownerWidth, request.ownerWidth)
        && sameFloat(entry.ownerHeight, request.ownerHeight)
        && entry.parentDirection == request.parentDirection && entry.unclampedAxes == request.unclampedAxes;
}

YGCachedMeasurement cacheEntry(const LayoutRequest& request, YGSize result)
{
    YGCachedMeasurement entry;
    entry.width = request.width.size;
    entry.height = request.height.size;
    entry.widthMode = request.width.mode;
    entry.heightMode = request.height.mode;
    entry.heightIsDefinite = request.heightIsDefinite;
    entry.ownerWidth = request.ownerWidth;
    entry.ownerHeight = request.ownerHeight;
    entry.parentDirection = request.parentDirection;
    entry.unclampedAxes = request.unclampedAxes;
    entry.result = result;
    return entry;
}

} // namespace

void refreshCaches(YGNode& node, uint32_t generation)
{
    YGNodeLayoutState& state = node.state();
    if (!state.isDirty || state.cacheGeneration == generation)
        return;
    state.cacheGeneration = generation;
    state.hasLayoutCache = false;
    state.measureCacheCount = 0;
    state.nextMeasureCacheSlot = 0;
    state.minContentWidth = YGUndefined;
    state.maxContentWidth = YGUndefined;
}

uint32_t nextGeneration()
{
    return s_generation.fetch_add(1, std::memory_order_relaxed) + 1;
}

YGSize layoutNode(YGNode& node, const LayoutRequest& original, Pass pass, const PassContext& context)
{
    refreshCaches(node, context.generation);
    YGNodeLayoutState& state = node.state();
    LayoutRequest request = original;
    // Undefined sizes carry no number, so equal requests compare equal.
    if (request.width.mode == YGMeasureMode::Undefined)
        request.width.size = YGUndefined;
    if (request.height.mode == YGMeasureMode::Undefined)
        request.height.size = YGUndefined;
    if (node.style().direction != YGDirection::Inherit)
        request.parentDirection = YGDirection::Inherit;
    // Only percentage minimum and maximum heights read the owner's height; other nodes keep
    // their cached answers when it changes.
    if (node.style().minHeight().unit != YGUnit::Percent && node.style().maxHeight().unit != YGUnit::Percent)
        request.ownerHeight = YGUndefined;

    if (state.hasLayoutCache && sameRequest(state.layoutCache, request))
        return state.layoutCache.result;
    if (pass == Pass::Measure) {
        for (int i = 0; i < state.measureCacheCount; ++i) {
            if (sameRequest(state.measureCache[i], request))
                return state.measureCache[i].result;
        }
    }

    FlexLayout algorithm(node, request, pass, context);
    YGSize result = algorithm.run();
    if (pass == Pass::Layout) {
        state.width = result.width;
        state.height = result.height;
        state.layoutCache = cacheEntry(request, result);
        state.hasLayoutCache = true;
        state.laidOutGeneration = context.generation;
        state.isDirty = false;
        for (YGNode* child : node.children()) {
            if (child->style().display == YGDisplay::None)
                hideSubtree(*child, context.generation);
        }
    } else {
        state.measureCache.ensure(state.nextMeasureCacheSlot) = cacheEntry(request, result);
        state.nextMeasureCacheSlot = static_cast<uint8_t>((state.nextMeasureCacheSlot + 1) % YGNodeLayoutState::kMeasureCacheSize);
        state.measureCacheCount = static_cast<uint8_t>(std::min(state.measureCacheCount + 1, YGNodeLayoutState::kMeasureCacheSize));
    }
    return result;
}

// The root sits in a box of the owner size: without a width or height of its own it fills a
// defined owner size less its margins, or takes its content's size in an unbounded axis.
void layoutRoot(YGNode& root, float ownerWidth, float ownerHeight, YGDirection direction)
{
    PassContext context;
    context.generation = nextGeneration();
    context.useLegacyStretchBehaviour = root.config()->useLegacyStretchBehaviour();
    if (direction == YGDirection::Inherit)
        direction = YGDirection::LTR;
    const YGStyle& style = root.style();
    bool rtl = resolveDirection(style, direction) == YGDirection::RTL;
    Margins margins = resolveMargins(style, rtl, ownerWidth);
    Edges pb = paddingAndBorder(style, rtl, ownerWidth);

    auto axis = [&](size_t index, float owner, float marginSum, float pbSum) -> AxisConstraint {
        float min = resolve(style.minDimensions[index], owner);
        float max = resolve(style.maxDimensions[index], owner);
        float size = resolve(style.dimensions[index], owner);
        if (isUndefined(size) && isDefined(owner))
            size = owner - marginSum;
        if (isUndefined(size))
            return {};
        return { std::max(bound(size, min, max), pbSum), YGMeasureMode::Exactly };
    };
    LayoutRequest request;
    request.width = axis(YGStyle::kWidth, ownerWidth, margins.size.horizontal(), pb.horizontal());
    request.height = axis(YGStyle::kHeight, ownerHeight, margins.size.vertical(), pb.vertical());
    // A height from the style or the owner is a percentage base; an aspect ratio can supply one
    // when the width is known, which layoutNode() handles.
    request.heightIsDefinite = request.height.mode == YGMeasureMode::Exactly;
    request.ownerWidth = ownerWidth;
    request.ownerHeight = ownerHeight;
    request.parentDirection = direction;
    if (style.display == YGDisplay::None) {
        hideSubtree(root, context.generation);
        root.state().isDirty = false;
    } else {
        layoutNode(root, request, Pass::Layout, context);
    }

    YGNodeLayoutState& state = root.state();
    Insets insets = resolveInsets(style, rtl, ownerWidth, ownerHeight);
    float left = margins.size[Left];
    float top = margins.size[Top];
    if (style.positionType == YGPositionType::Relative) {
        if (rtl ? isDefined(insets.right) : isDefined(insets.left))
            left += rtl ? -insets.right : insets.left;
        else if (isDefined(insets.left) || isDefined(insets.right))
            left += isDefined(insets.left) ? insets.left : -insets.right;
        top += isDefined(insets.top) ? insets.top : -orZero(insets.bottom);
    }
    state.left = left;
    state.top = top;
    state.margin = margins.size.v;
    roundLayout(root, root.config()->pointScaleFactor(), context.generation);
}

} // namespace zephra::flex
