/*
 * Each shadow view owns a flex node whose context points back to the view, and its list of script
 * children mirrors that node's children unless the view is a flex leaf. Style setters turn a
 * YGValue's unit into the matching style call on the node, while padding, margin and border edges
 * are first buffered in per-edge arrays and flagged, then written together in didSetProps with the
 * right-to-left swap read once. Layout runs from a root through layoutWithMinimumSize, and
 * takeNewLayout then walks down only the nodes with new results, adding up absolute positions and
 * recording each view whose metrics changed. An intrinsic content size is served by a measure
 * function that reads the size back through the node's context.
 */
#include "Zephra/Views/ZPRShadowView.h"

#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Views/ZPRI18nUtil.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace zephra {
namespace {

// Values whose unit is beyond the four the flex engine knows come from a bad conversion and are
// dropped.
bool hasKnownUnit(YGValue value)
{
    // Relies on the unit enum's order ending at Auto, so any larger raw value, such as 4, counts
    // as unknown.
    return static_cast<uint8_t>(value.unit) <= static_cast<uint8_t>(YGUnit::Auto);
}

// Installed as the print function of every node; a node without a context prints nothing, and
// otherwise it prints the view name with the tag in parentheses followed by a comma.
std::string printShadowView(const YGNode* node)
{
    const auto* view = static_cast<const ZPRShadowView*>(node->context());
    if (!view)
        return {};
    // Thirty-two bytes hold any int64 in decimal, which is at most 20 characters with its sign.
    char tag[32];
    std::snprintf(tag, sizeof tag, "%" PRId64, view->zephraTag());
    return view->viewName() + "(" + tag + "), ";
}

// Answers with the view's intrinsic content size, as far as each axis's mode allows.
YGSize measureIntrinsicContentSize(YGNode* node, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode)
{
    // The context is the owning shadow view, set in the constructor, so the measure reads that
    // view's current intrinsic size.
    const auto* view = static_cast<const ZPRShadowView*>(node->context());
    CGSize intrinsic = view->intrinsicContentSize();
    auto answer = [](float offered, YGMeasureMode mode, double intrinsicValue) {
        // A negative intrinsic value is clamped to 0 before it is compared with the offered size.
        float value = static_cast<float>(std::max(0.0, intrinsicValue));
        switch (mode) {
        case YGMeasureMode::Exactly:
            return offered;
        case YGMeasureMode::AtMost:
            // For example, offered 100 at most with an intrinsic 150 answers 100, and with an
            // intrinsic 60 answers 60; Exactly always answers the offered size.
            return std::min(offered, value);
        case YGMeasureMode::Undefined:
            break;
        }
        return value;
    };
    return { answer(width, widthMode, intrinsic.width), answer(height, heightMode, intrinsic.height) };
}

bool containsPoint(const CGRect& rect, CGPoint point)
{
    // Half-open: for a frame at x 10 with width 50, x 59 hits and x 60 misses, so shared borders
    // belong to one frame only.
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

std::string formatDouble(double value)
{
    char text[64];
    // %g keeps six significant digits, so 123.456789 prints as 123.457 and 300 prints as 300.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

const std::shared_ptr<YGConfig>& ZPRShadowView::flexConfig()
{
    // Built once on first use and shared by every node; the point scale factor is the main
    // screen's scale at that moment and is not read again later.
    static const std::shared_ptr<YGConfig> config = [] {
        auto made = std::make_shared<YGConfig>();
        made->setPointScaleFactor(static_cast<float>(Screen::main().scale()));
        made->setUseLegacyStretchBehaviour(true);
        return made;
    }();
    return config;
}

ZPRShadowView::ZPRShadowView()
    : m_flexNode(YGNode::newWithConfig(flexConfig()))
{
    // The measure and print functions cast this context back to the view, so it must point at the
    // view that owns the node.
    m_flexNode->setContext(this);
    m_flexNode->setPrintFunc(printShadowView);
}

ZPRShadowView::~ZPRShadowView()
{
    // Children outlive their parent only when someone else holds them; their flex nodes then
    // leave this tree with it.
    for (const auto& child : m_zephraSubviews)
        child->m_superview.reset();
}

// MARK: - Children

void ZPRShadowView::insertZephraSubview(const std::shared_ptr<ZPRShadowView>& subview, size_t atIndex)
{
    // An index past the end appends: index 9 with 3 children inserts at 3.
    atIndex = std::min(atIndex, m_zephraSubviews.size());
    // The flex node first: it refuses a child that is still elsewhere, and then nothing changes.
    if (!isFlexLeafNode())
        m_flexNode->insertChild(subview->m_flexNode.get(), atIndex);
    // The parent holds its children strongly and each child holds its parent weakly, so the tree
    // makes no ownership cycle.
    m_zephraSubviews.insert(m_zephraSubviews.begin() + static_cast<ptrdiff_t>(atIndex), subview);
    // weak_from_this is empty unless this view is owned by a shared_ptr, and then the child gets
    // no usable superview.
    subview->m_superview = weak_from_this();
}

void ZPRShadowView::removeZephraSubview(const std::shared_ptr<ZPRShadowView>& subview)
{
    // A view that is not a child is ignored; the caller's reference keeps it alive through the
    // erase below.
    auto found = std::find(m_zephraSubviews.begin(), m_zephraSubviews.end(), subview);
    if (found == m_zephraSubviews.end())
        return;
    subview->m_superview.reset();
    m_zephraSubviews.erase(found);
    // A leaf never received flex children in insertZephraSubview, so only a non-leaf detaches the
    // child's node.
    if (!isFlexLeafNode())
        m_flexNode->removeChild(subview->m_flexNode.get());
}

int64_t ZPRShadowView::zephraTagAtPoint(CGPoint point) const
{
    // The first child in list order whose frame holds the point wins, and the search goes on in
    // its coordinates: the point (20, 20) over a child framed at (10, 10) becomes (10, 10) inside
    // it.
    for (const auto& child : m_zephraSubviews) {
        const CGRect& frame = child->m_layoutMetrics.frame;
        if (containsPoint(frame, point))
            return child->zephraTagAtPoint({ point.x - frame.x, point.y - frame.y });
    }
    // No child holds the point, so this view answers with its own tag.
    return m_zephraTag;
}

// MARK: - Edge values

void ZPRShadowView::setEdge(EdgeValues& values, bool& recompute, YGEdge edge, YGValue value)
{
    // An unknown unit is dropped before the flag is raised, so a bad value neither overwrites the
    // stored one nor forces a recompute.
    if (!hasKnownUnit(value))
        return;
    // The array is indexed by the edge's enum value, one slot per edge kind.
    values[static_cast<size_t>(edge)] = value;
    // Application is deferred to didSetProps so several edges set in one batch are written to the
    // node once.
    recompute = true;
}

void ZPRShadowView::didSetProps(const std::vector<std::string>&)
{
    // With no kind flagged, the preferences lookup is skipped altogether.
    if (!m_recomputePadding && !m_recomputeMargin && !m_recomputeBorder)
        return;
    // The setting sits behind a locked preferences lookup: read it once for all three kinds.
    const bool swap = ZPRI18nUtil::sharedInstance().doLeftAndRightSwapInRTL();
    if (m_recomputePadding)
        applyPadding(swap);
    if (m_recomputeMargin)
        applyMargin(swap);
    if (m_recomputeBorder)
        applyBorder(swap);
    // Clearing the flags after applying means the next batch rewrites only the kinds it sets
    // again.
    m_recomputePadding = false;
    m_recomputeMargin = false;
    m_recomputeBorder = false;
}

namespace {

// Calls apply(flexEdge, value) for each edge slot in the order the flex style takes them. With
// the swap, left and right stand in for an unset start and end and set no edge of their own.
template <typename Apply>
void forEachEdge(const std::array<YGValue, 9>& values, bool swapLeftAndRight, Apply apply)
{
    auto slot = [&](YGEdge edge) { return values[static_cast<size_t>(edge)]; };
    if (!swapLeftAndRight) {
        apply(YGEdge::Start, slot(YGEdge::Start));
        apply(YGEdge::End, slot(YGEdge::End));
        apply(YGEdge::Left, slot(YGEdge::Left));
        apply(YGEdge::Right, slot(YGEdge::Right));
    } else {
        // For example, with the swap, left 8 and start unset give Start 8; a set start of 4 wins
        // over left, and the Left edge itself is never written.
        YGValue start = slot(YGEdge::Start).unit == YGUnit::Undefined ? slot(YGEdge::Left) : slot(YGEdge::Start);
        YGValue end = slot(YGEdge::End).unit == YGUnit::Undefined ? slot(YGEdge::Right) : slot(YGEdge::End);
        apply(YGEdge::Start, start);
        apply(YGEdge::End, end);
    }
    apply(YGEdge::Top, slot(YGEdge::Top));
    apply(YGEdge::Bottom, slot(YGEdge::Bottom));
    apply(YGEdge::Horizontal, slot(YGEdge::Horizontal));
    apply(YGEdge::Vertical, slot(YGEdge::Vertical));
    apply(YGEdge::All, slot(YGEdge::All));
}

} // namespace

void ZPRShadowView::applyPadding(bool swapLeftAndRight)
{
    forEachEdge(m_paddingMetaProps, swapLeftAndRight, [this](YGEdge edge, YGValue value) {
        if (value.unit == YGUnit::Undefined && m_flexNode->stylePadding(edge).unit == YGUnit::Undefined)
            return; // Optimization: already unset; setting it again changes nothing.
        // Padding has no auto form, so Auto falls through with Undefined and clears the edge.
        switch (value.unit) {
        case YGUnit::Point:
            m_flexNode->styleSetPadding(edge, value.value);
            return;
        case YGUnit::Percent:
            m_flexNode->styleSetPaddingPercent(edge, value.value);
            return;
        case YGUnit::Auto:
        case YGUnit::Undefined:
            break;
        }
        m_flexNode->styleSetPadding(edge, YGUndefined);
    });
}

void ZPRShadowView::applyMargin(bool swapLeftAndRight)
{
    forEachEdge(m_marginMetaProps, swapLeftAndRight, [this](YGEdge edge, YGValue value) {
        if (value.unit == YGUnit::Undefined && m_flexNode->styleMargin(edge).unit == YGUnit::Undefined)
            return; // Optimization: already unset; setting it again changes nothing.
        switch (value.unit) {
        case YGUnit::Point:
            m_flexNode->styleSetMargin(edge, value.value);
            return;
        case YGUnit::Percent:
            m_flexNode->styleSetMarginPercent(edge, value.value);
            return;
        case YGUnit::Auto:
            // Unlike padding, margin keeps Auto as its own style value.
            m_flexNode->styleSetMarginAuto(edge);
            return;
        case YGUnit::Undefined:
            break;
        }
        m_flexNode->styleSetMargin(edge, YGUndefined);
    });
}

void ZPRShadowView::applyBorder(bool swapLeftAndRight)
{
    forEachEdge(m_borderMetaProps, swapLeftAndRight, [this](YGEdge edge, YGValue value) {
        // Optimization: a width that leaves an unset edge unset changes nothing.
        if (!(value.value >= 0) && std::isnan(m_flexNode->styleBorder(edge)))
            return;
        // The unit is not consulted here; only the number reaches the node.
        m_flexNode->styleSetBorder(edge, value.value);
    });
}

// MARK: - Style props

void ZPRShadowView::setWidth(YGValue value)
{
    // Undefined passes its own number to the style, whereas the min and max setters below write
    // YGUndefined for it.
    switch (value.unit) {
    case YGUnit::Point:
    case YGUnit::Undefined:
        m_flexNode->styleSetWidth(value.value);
        return;
    case YGUnit::Percent:
        m_flexNode->styleSetWidthPercent(value.value);
        return;
    case YGUnit::Auto:
        m_flexNode->styleSetWidthAuto();
        return;
    }
}

void ZPRShadowView::setHeight(YGValue value)
{
    switch (value.unit) {
    case YGUnit::Point:
    case YGUnit::Undefined:
        m_flexNode->styleSetHeight(value.value);
        return;
    case YGUnit::Percent:
        m_flexNode->styleSetHeightPercent(value.value);
        return;
    case YGUnit::Auto:
        m_flexNode->styleSetHeightAuto();
        return;
    }
}

void ZPRShadowView::setFlexBasis(YGValue value)
{
    switch (value.unit) {
    case YGUnit::Point:
    case YGUnit::Undefined:
        m_flexNode->styleSetFlexBasis(value.value);
        return;
    case YGUnit::Percent:
        m_flexNode->styleSetFlexBasisPercent(value.value);
        return;
    case YGUnit::Auto:
        m_flexNode->styleSetFlexBasisAuto();
        return;
    }
}

// Min and max sizes take points and percents; auto and undefined clear them.
#define ZPR_MIN_MAX_SETTER(Name)                                   \
    void ZPRShadowView::set##Name(YGValue value)                   \
    {                                                              \
        switch (value.unit) {                                      \
        case YGUnit::Point:                                        \
            m_flexNode->styleSet##Name(value.value);               \
            return;                                                \
        case YGUnit::Percent:                                      \
            m_flexNode->styleSet##Name##Percent(value.value);      \
            return;                                                \
        case YGUnit::Auto:                                         \
        case YGUnit::Undefined:                                    \
            m_flexNode->styleSet##Name(YGUndefined);               \
            return;                                                \
        }                                                          \
    }
ZPR_MIN_MAX_SETTER(MinWidth)
ZPR_MIN_MAX_SETTER(MinHeight)
ZPR_MIN_MAX_SETTER(MaxWidth)
ZPR_MIN_MAX_SETTER(MaxHeight)
#undef ZPR_MIN_MAX_SETTER

void ZPRShadowView::setPositionForEdge(YGEdge edge, YGValue value)
{
    // Position, like min and max, has no auto form, so Auto clears the edge.
    switch (value.unit) {
    case YGUnit::Point:
        m_flexNode->styleSetPosition(edge, value.value);
        return;
    case YGUnit::Percent:
        m_flexNode->styleSetPositionPercent(edge, value.value);
        return;
    case YGUnit::Auto:
    case YGUnit::Undefined:
        m_flexNode->styleSetPosition(edge, YGUndefined);
        return;
    }
}

YGEdge ZPRShadowView::leftEdge() const
{
    // Read at each call, so left and right map to Start and End only while the swap setting is on.
    return ZPRI18nUtil::sharedInstance().doLeftAndRightSwapInRTL() ? YGEdge::Start : YGEdge::Left;
}

YGEdge ZPRShadowView::rightEdge() const
{
    return ZPRI18nUtil::sharedInstance().doLeftAndRightSwapInRTL() ? YGEdge::End : YGEdge::Right;
}

void ZPRShadowView::setTop(YGValue value) { setPositionForEdge(YGEdge::Top, value); }
void ZPRShadowView::setBottom(YGValue value) { setPositionForEdge(YGEdge::Bottom, value); }
void ZPRShadowView::setStart(YGValue value) { setPositionForEdge(YGEdge::Start, value); }
void ZPRShadowView::setEnd(YGValue value) { setPositionForEdge(YGEdge::End, value); }
void ZPRShadowView::setLeft(YGValue value) { setPositionForEdge(leftEdge(), value); }
void ZPRShadowView::setRight(YGValue value) { setPositionForEdge(rightEdge(), value); }
YGValue ZPRShadowView::top() const { return m_flexNode->stylePosition(YGEdge::Top); }
YGValue ZPRShadowView::bottom() const { return m_flexNode->stylePosition(YGEdge::Bottom); }
YGValue ZPRShadowView::start() const { return m_flexNode->stylePosition(YGEdge::Start); }
YGValue ZPRShadowView::end() const { return m_flexNode->stylePosition(YGEdge::End); }
// The getter asks for whichever edge leftEdge gives now, so a value set before the setting changed
// is read from another edge.
YGValue ZPRShadowView::left() const { return m_flexNode->stylePosition(leftEdge()); }
YGValue ZPRShadowView::right() const { return m_flexNode->stylePosition(rightEdge()); }

CGSize ZPRShadowView::size() const
{
    YGValue width = m_flexNode->styleWidth();
    YGValue height = m_flexNode->styleHeight();
    // Only point sizes are reported; a percent or auto width reads as NaN.
    return { width.unit == YGUnit::Point ? width.value : std::numeric_limits<double>::quiet_NaN(),
        height.unit == YGUnit::Point ? height.value : std::numeric_limits<double>::quiet_NaN() };
}

void ZPRShadowView::setSize(CGSize size)
{
    m_flexNode->styleSetWidth(static_cast<float>(size.width));
    m_flexNode->styleSetHeight(static_cast<float>(size.height));
}

void ZPRShadowView::setIntrinsicContentSize(CGSize size)
{
    // An equal size returns before marking the node dirty, so repeated calls cost no layout.
    if (size == m_intrinsicContentSize)
        return;
    if (!m_flexNode->children().empty()) {
        // A node with flex children is measured by them; a measure function would be refused.
        ZPRLogError("Cannot give %s (tag #%" PRId64 ") an intrinsic content size: it has children in the layout tree",
            m_viewName.c_str(), m_zephraTag);
        return;
    }
    m_intrinsicContentSize = size;
    // Both axes must equal the no-size marker to remove the measure function; a match on one axis
    // alone still installs it.
    bool none = size.width == ZPRNoIntrinsicContentSize.width && size.height == ZPRNoIntrinsicContentSize.height;
    m_flexNode->setMeasureFunc(none ? nullptr : measureIntrinsicContentSize);
    // The measure function may be the same one with a new answer; removing it leaves a node that
    // is sized by its style again. Either way the node lays out anew.
    m_flexNode->markDirty();
}

// MARK: - Layout

UIEdgeInsets ZPRShadowView::paddingAsInsets() const
{
    return ZPRPaddingInsetsOfFlexNode(*m_flexNode);
}

UIEdgeInsets ZPRShadowView::borderAsInsets() const
{
    return ZPRBorderInsetsOfFlexNode(*m_flexNode);
}

UIEdgeInsets ZPRShadowView::compoundInsets() const
{
    UIEdgeInsets padding = paddingAsInsets();
    UIEdgeInsets border = borderAsInsets();
    // Each side adds its padding and border: padding 8 with border 1 gives an inset of 9.
    return { padding.top + border.top, padding.left + border.left, padding.bottom + border.bottom, padding.right + border.right };
}

void ZPRShadowView::layoutWithMinimumSize(CGSize minimumSize, CGSize maximumSize, ZPRLayoutDirection direction, ZPRLayoutContext context)
{
    // 1. Only a changed minimum touches the style, so an unchanged root stays clean.
    CGSize oldMinimumSize { ZPRPlatformFloatFromFlexValue(m_flexNode->styleMinWidth(), 0),
        ZPRPlatformFloatFromFlexValue(m_flexNode->styleMinHeight(), 0) };
    // An unset minimum reads as 0, so a minimum of {0, 0} on a fresh root writes nothing and
    // leaves the node clean.
    if (oldMinimumSize != minimumSize) {
        m_flexNode->styleSetMinWidth(ZPRFlexFloatFromPlatformFloat(minimumSize.width));
        m_flexNode->styleSetMinHeight(ZPRFlexFloatFromPlatformFloat(minimumSize.height));
    }

    // 2. Lay out within the maximum (no limit: unbounded).
    m_flexNode->calculateLayout(ZPRFlexFloatFromPlatformFloat(maximumSize.width), ZPRFlexFloatFromPlatformFloat(maximumSize.height),
        ZPRFlexDirectionFromLayoutDirection(direction));

    // 3. Hand the results down, if there are new ones.
    if (!m_flexNode->hasNewLayout())
        return;
    // Only the root's flag is checked here; takeNewLayout checks each child's own flag on the way
    // down.
    takeNewLayout(context);
}

void ZPRShadowView::takeNewLayout(ZPRLayoutContext& context)
{
    // The flag is cleared before the walk so this node is not taken again until the engine marks
    // it anew.
    m_flexNode->setHasNewLayout(false);
    ZPRLayoutMetrics metrics = ZPRLayoutMetricsFromFlexNode(*m_flexNode);
    // Absolute positions add up frame origins down the tree: a root at (0, 0), a child at (10, 20)
    // and its child at (5, 5) give that grandchild (15, 25).
    context.absolutePosition.x += metrics.frame.x;
    context.absolutePosition.y += metrics.frame.y;
    layoutWithMetrics(metrics, context);
    layoutSubviewsWithContext(context);
}

void ZPRShadowView::layoutWithMetrics(const ZPRLayoutMetrics& metrics, ZPRLayoutContext& context)
{
    // Unchanged metrics are not recorded as affected, yet takeNewLayout still visits the children
    // afterwards.
    if (metrics == m_layoutMetrics)
        return;
    m_layoutMetrics = metrics;
    // Recording is optional; a context without a set of affected views just updates the metrics.
    if (context.affectedShadowViews)
        context.affectedShadowViews->add(shared_from_this());
}

void ZPRShadowView::layoutSubviewsWithContext(ZPRLayoutContext& context)
{
    // Hidden subtrees keep the metrics they had.
    if (m_layoutMetrics.displayType == ZPRDisplayType::None)
        return;
    // A child returns from a hidden parent before this loop, so its new-layout flag stays set
    // until the parent is shown again.
    for (const auto& child : m_zephraSubviews) {
        if (!child->m_flexNode->hasNewLayout())
            continue;
        // Each child gets its own copy so one sibling's offset is never added to the next
        // sibling's position.
        ZPRLayoutContext childContext = context;
        child->takeNewLayout(childContext);
    }
}

CGSize ZPRShadowView::sizeThatFits(CGSize minimumSize, CGSize maximumSize) const
{
    // Measures without storing a layout, in the direction of the last layout taken, within the
    // given minimum and maximum per axis.
    YGSize size = m_flexNode->measureSize(ZPRFlexFloatFromPlatformFloat(minimumSize.width), ZPRFlexFloatFromPlatformFloat(maximumSize.width),
        ZPRFlexFloatFromPlatformFloat(minimumSize.height), ZPRFlexFloatFromPlatformFloat(maximumSize.height),
        ZPRFlexDirectionFromLayoutDirection(m_layoutMetrics.layoutDirection));
    return { ZPRPlatformFloatFromFlexFloat(size.width), ZPRPlatformFloatFromFlexFloat(size.height) };
}

CGRect ZPRShadowView::measureLayoutRelativeToAncestor(const ZPRShadowView* ancestor) const
{
    CGPoint offset;
    const ZPRShadowView* view = this;
    std::shared_ptr<ZPRShadowView> holder;
    // Frames are summed up to the ancestor but not including it: a view at (5, 5) in a parent at
    // (10, 20) whose parent is the ancestor measures at (15, 25). Reaching the top without meeting
    // the ancestor, or a null ancestor, gives ZPRNullRect.
    while (view && view != ancestor) {
        offset.x += view->m_layoutMetrics.frame.x;
        offset.y += view->m_layoutMetrics.frame.y;
        // The superview link is weak, so holder keeps each parent alive while it is being read.
        holder = view->m_superview.lock();
        view = holder.get();
    }
    if (!view)
        return ZPRNullRect;
    return { offset.x, offset.y, m_layoutMetrics.frame.width, m_layoutMetrics.frame.height };
}

bool ZPRShadowView::viewIsDescendantOf(const ZPRShadowView* ancestor) const
{
    // A null ancestor is never matched, and a view counts as a descendant of itself.
    if (!ancestor)
        return false;
    std::shared_ptr<ZPRShadowView> holder;
    for (const ZPRShadowView* view = this; view; view = holder.get()) {
        if (view == ancestor)
            return true;
        holder = view->m_superview.lock();
    }
    return false;
}

// MARK: - Diagnostics

std::string ZPRShadowView::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    const CGRect& frame = m_layoutMetrics.frame;
    return std::string("<") + className() + ": " + address + "; viewName: " + m_viewName + "; zephraTag: " + std::to_string(m_zephraTag)
        + "; frame: {{" + formatDouble(frame.x) + ", " + formatDouble(frame.y) + "}, {" + formatDouble(frame.width) + ", "
        + formatDouble(frame.height) + "}}>";
}

std::string ZPRShadowView::recursiveDescription() const
{
    std::string out;
    addRecursiveDescription(out, 0);
    return out;
}

void ZPRShadowView::addRecursiveDescription(std::string& out, int depth) const
{
    // Each level of depth adds one "  | " before the line, so a grandchild starts with two of
    // them.
    for (int level = 0; level < depth; ++level)
        out += "  | ";
    out += description();
    out += '\n';
    for (const auto& child : m_zephraSubviews)
        child->addRecursiveDescription(out, depth + 1);
}

} // namespace zephra
