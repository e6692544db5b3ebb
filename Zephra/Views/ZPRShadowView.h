#pragma once

// A node of the shadow tree: the shadow queue's mirror of one native view. It owns one node of the
// flexbox engine; the style props the script sets become flex style, and each layout pass hands
// the views whose computed layout changed to the UI manager, which turns them into native frames.
//
// Margins, paddings and border widths are only stored when set, and applied to the flex node in
// didSetProps() at the end of the batch, where left and right may swap into start and end for
// right-to-left layouts (ZPRI18nUtil::doLeftAndRightSwapInRTL).
//
// Ownership: created with std::make_shared (layout adds views to weak sets through
// shared_from_this); a parent owns its children, children and the root are referred to weakly.
// Threading: shadow queue only, like the flex tree under it.

#include "Zephra/Views/ZPREventBlocks.h"
#include "Zephra/Views/ZPRLayoutContext.h"
#include "Zephra/Views/ZPRLayoutMetrics.h"
#include "dynamic/dynamic.h"
#include "layout/YGConfig.h"
#include "layout/YGNode.h"
#include "platform/graphics/Geometry.h"

#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zephra {

class ZPRRootShadowView;

// The intrinsic content size of a view that has none.
inline constexpr CGSize ZPRNoIntrinsicContentSize { -1, -1 };
// What measureLayoutRelativeToAncestor() answers for a view that is not under the ancestor.
inline constexpr CGRect ZPRNullRect { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0 };
inline bool ZPRIsNullRect(const CGRect& rect) { return std::isinf(rect.x) && std::isinf(rect.y); }

class ZPRShadowView : public std::enable_shared_from_this<ZPRShadowView> {
public:
    ZPRShadowView();
    virtual ~ZPRShadowView();
    ZPRShadowView(const ZPRShadowView&) = delete;
    ZPRShadowView& operator=(const ZPRShadowView&) = delete;

    // The configuration every shadow view's flex node shares: the pixel grid of the main screen
    // (its scale as the host set it before the first layout; read without waiting on the main
    // queue) and the legacy stretch behaviour. Made on first use.
    static const std::shared_ptr<YGConfig>& flexConfig();

    // Component protocol.
    int64_t zephraTag() const { return m_zephraTag; }
    void setZephraTag(int64_t tag) { m_zephraTag = tag; }
    int64_t rootTag() const { return m_rootTag; }
    void setRootTag(int64_t tag) { m_rootTag = tag; }
    // Root tags are 1, 11, 21, ...
    bool isZephraRootView() const { return m_zephraTag % 10 == 1; }
    // Inserts into the child list and, unless this view is a flex leaf, the child's flex node at the
    // same index. The child must have no parent (remove it first).
    virtual void insertZephraSubview(const std::shared_ptr<ZPRShadowView>& subview, size_t atIndex);
    virtual void removeZephraSubview(const std::shared_ptr<ZPRShadowView>& subview);
    const std::vector<std::shared_ptr<ZPRShadowView>>& zephraSubviews() const { return m_zephraSubviews; }
    std::shared_ptr<ZPRShadowView> zephraSuperview() const { return m_superview.lock(); }
    // The tag of the deepest view whose frame holds the point (in this view's coordinates).
    int64_t zephraTagAtPoint(CGPoint point) const;
    // Applies the edge values set since the last call (see the file comment).
    virtual void didSetProps(const std::vector<std::string>& changedProps);
    virtual void didUpdateZephraSubviews() { }

    virtual bool canHaveSubviews() const { return true; }
    // A leaf keeps its children out of the flex tree (a text's spans, for instance).
    virtual bool isFlexLeafNode() const { return false; }
    virtual void setLocalData(const dynamic&) { }
    virtual void dirtyLayout() { }
    virtual void clearLayout() { }

    const std::string& viewName() const { return m_viewName; }
    void setViewName(std::string name) { m_viewName = std::move(name); }
    const ZPRDirectEventBlock& onLayout() const { return m_onLayout; }
    void setOnLayout(ZPRDirectEventBlock block) { m_onLayout = std::move(block); }
    std::shared_ptr<ZPRRootShadowView> rootView() const { return m_rootView.lock(); }
    void setRootView(const std::shared_ptr<ZPRRootShadowView>& root) { m_rootView = root; }
    // True until the UI manager first reports the view's layout.
    bool isNewView() const { return m_newView; }
    void setNewView(bool value) { m_newView = value; }

    YGNode& flexNode() { return *m_flexNode; }
    const YGNode& flexNode() const { return *m_flexNode; }

    // Layout.
    const ZPRLayoutMetrics& layoutMetrics() const { return m_layoutMetrics; }
    // Lays this view out as the root of a pass, adding the views whose metrics changed to the
    // context's affected set.
    void layoutWithMinimumSize(CGSize minimumSize, CGSize maximumSize, ZPRLayoutDirection, ZPRLayoutContext);
    // Takes new metrics: stores them and joins the affected set when they differ from the last.
    virtual void layoutWithMetrics(const ZPRLayoutMetrics&, ZPRLayoutContext&);
    // Hands metrics down to the children the flex engine laid out anew; none below display none.
    virtual void layoutSubviewsWithContext(ZPRLayoutContext&);
    // The size this subtree would take between the two sizes, without touching the live tree.
    CGSize sizeThatFits(CGSize minimumSize, CGSize maximumSize) const;
    // This view's offset from the ancestor and its size, or ZPRNullRect when not under it.
    CGRect measureLayoutRelativeToAncestor(const ZPRShadowView* ancestor) const;
    // True for the view itself too.
    bool viewIsDescendantOf(const ZPRShadowView* ancestor) const;

    UIEdgeInsets paddingAsInsets() const;
    UIEdgeInsets borderAsInsets() const;
    UIEdgeInsets compoundInsets() const;
    CGRect contentFrame() const { return m_layoutMetrics.contentFrame; }
    CGSize availableSize() const { return { m_layoutMetrics.contentFrame.width, m_layoutMetrics.contentFrame.height }; }

    // Width and height in points; NaN where the style is not in points.
    CGSize size() const;
    void setSize(CGSize size);
    // A leaf's measured content size; ZPRNoIntrinsicContentSize for none.
    CGSize intrinsicContentSize() const { return m_intrinsicContentSize; }
    void setIntrinsicContentSize(CGSize size);

    // Style props. A value whose unit is not one of the four known ones is ignored.
    void setWidth(YGValue);
    void setHeight(YGValue);
    void setMinWidth(YGValue);
    void setMinHeight(YGValue);
    void setMaxWidth(YGValue);
    void setMaxHeight(YGValue);
    YGValue width() const { return m_flexNode->styleWidth(); }
    YGValue height() const { return m_flexNode->styleHeight(); }
    YGValue minWidth() const { return m_flexNode->styleMinWidth(); }
    YGValue minHeight() const { return m_flexNode->styleMinHeight(); }
    YGValue maxWidth() const { return m_flexNode->styleMaxWidth(); }
    YGValue maxHeight() const { return m_flexNode->styleMaxHeight(); }

    void setTop(YGValue);
    void setBottom(YGValue);
    void setStart(YGValue);
    void setEnd(YGValue);
    // Start and end when left and right swap in right-to-left layouts.
    void setLeft(YGValue);
    void setRight(YGValue);
    YGValue top() const;
    YGValue bottom() const;
    YGValue start() const;
    YGValue end() const;
    YGValue left() const;
    YGValue right() const;

    void setFlexBasis(YGValue);
    YGValue flexBasis() const { return m_flexNode->styleFlexBasis(); }
    void setFlex(float value) { m_flexNode->styleSetFlex(value); }
    void setFlexGrow(float value) { m_flexNode->styleSetFlexGrow(value); }
    void setFlexShrink(float value) { m_flexNode->styleSetFlexShrink(value); }
    void setAspectRatio(float value) { m_flexNode->styleSetAspectRatio(value); }
    float flex() const { return m_flexNode->styleFlex(); }
    float flexGrow() const { return m_flexNode->styleFlexGrow(); }
    float flexShrink() const { return m_flexNode->styleFlexShrink(); }
    float aspectRatio() const { return m_flexNode->styleAspectRatio(); }
    void setRowGap(float value) { m_flexNode->styleSetGap(YGGutter::Row, value); }
    void setColumnGap(float value) { m_flexNode->styleSetGap(YGGutter::Column, value); }
    void setGap(float value) { m_flexNode->styleSetGap(YGGutter::All, value); }
    float rowGap() const { return m_flexNode->styleGap(YGGutter::Row); }
    float columnGap() const { return m_flexNode->styleGap(YGGutter::Column); }
    float gap() const { return m_flexNode->styleGap(YGGutter::All); }

    void setFlexDirection(YGFlexDirection value) { m_flexNode->styleSetFlexDirection(value); }
    void setJustifyContent(YGJustify value) { m_flexNode->styleSetJustifyContent(value); }
    void setAlignSelf(YGAlign value) { m_flexNode->styleSetAlignSelf(value); }
    void setAlignItems(YGAlign value) { m_flexNode->styleSetAlignItems(value); }
    void setAlignContent(YGAlign value) { m_flexNode->styleSetAlignContent(value); }
    void setPosition(YGPositionType value) { m_flexNode->styleSetPositionType(value); }
    void setFlexWrap(YGWrap value) { m_flexNode->styleSetFlexWrap(value); }
    void setOverflow(YGOverflow value) { m_flexNode->styleSetOverflow(value); }
    void setDisplay(YGDisplay value) { m_flexNode->styleSetDisplay(value); }
    void setDirection(YGDirection value) { m_flexNode->styleSetDirection(value); }
    YGFlexDirection flexDirection() const { return m_flexNode->styleFlexDirection(); }
    YGJustify justifyContent() const { return m_flexNode->styleJustifyContent(); }
    YGAlign alignSelf() const { return m_flexNode->styleAlignSelf(); }
    YGAlign alignItems() const { return m_flexNode->styleAlignItems(); }
    YGAlign alignContent() const { return m_flexNode->styleAlignContent(); }
    YGPositionType position() const { return m_flexNode->stylePositionType(); }
    YGWrap flexWrap() const { return m_flexNode->styleFlexWrap(); }
    YGOverflow overflow() const { return m_flexNode->styleOverflow(); }
    YGDisplay display() const { return m_flexNode->styleDisplay(); }
    YGDirection direction() const { return m_flexNode->styleDirection(); }

    // Edge values, kept until didSetProps(). Getters answer what was set.
    void setPadding(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::All, value); }
    void setPaddingVertical(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::Vertical, value); }
    void setPaddingHorizontal(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::Horizontal, value); }
    void setPaddingTop(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::Top, value); }
    void setPaddingLeft(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::Left, value); }
    void setPaddingBottom(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::Bottom, value); }
    void setPaddingRight(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::Right, value); }
    void setPaddingStart(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::Start, value); }
    void setPaddingEnd(YGValue value) { setEdge(m_paddingMetaProps, m_recomputePadding, YGEdge::End, value); }
    YGValue padding() const { return edge(m_paddingMetaProps, YGEdge::All); }
    YGValue paddingVertical() const { return edge(m_paddingMetaProps, YGEdge::Vertical); }
    YGValue paddingHorizontal() const { return edge(m_paddingMetaProps, YGEdge::Horizontal); }
    YGValue paddingTop() const { return edge(m_paddingMetaProps, YGEdge::Top); }
    YGValue paddingLeft() const { return edge(m_paddingMetaProps, YGEdge::Left); }
    YGValue paddingBottom() const { return edge(m_paddingMetaProps, YGEdge::Bottom); }
    YGValue paddingRight() const { return edge(m_paddingMetaProps, YGEdge::Right); }
    YGValue paddingStart() const { return edge(m_paddingMetaProps, YGEdge::Start); }
    YGValue paddingEnd() const { return edge(m_paddingMetaProps, YGEdge::End); }

    void setMargin(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::All, value); }
    void setMarginVertical(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::Vertical, value); }
    void setMarginHorizontal(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::Horizontal, value); }
    void setMarginTop(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::Top, value); }
    void setMarginLeft(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::Left, value); }
    void setMarginBottom(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::Bottom, value); }
    void setMarginRight(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::Right, value); }
    void setMarginStart(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::Start, value); }
    void setMarginEnd(YGValue value) { setEdge(m_marginMetaProps, m_recomputeMargin, YGEdge::End, value); }
    YGValue margin() const { return edge(m_marginMetaProps, YGEdge::All); }
    YGValue marginVertical() const { return edge(m_marginMetaProps, YGEdge::Vertical); }
    YGValue marginHorizontal() const { return edge(m_marginMetaProps, YGEdge::Horizontal); }
    YGValue marginTop() const { return edge(m_marginMetaProps, YGEdge::Top); }
    YGValue marginLeft() const { return edge(m_marginMetaProps, YGEdge::Left); }
    YGValue marginBottom() const { return edge(m_marginMetaProps, YGEdge::Bottom); }
    YGValue marginRight() const { return edge(m_marginMetaProps, YGEdge::Right); }
    YGValue marginStart() const { return edge(m_marginMetaProps, YGEdge::Start); }
    YGValue marginEnd() const { return edge(m_marginMetaProps, YGEdge::End); }

    // Border widths are plain numbers; NaN leaves the edge unset.
    void setBorderWidth(float value) { setEdge(m_borderMetaProps, m_recomputeBorder, YGEdge::All, YGValue::point(value)); }
    void setBorderTopWidth(float value) { setEdge(m_borderMetaProps, m_recomputeBorder, YGEdge::Top, YGValue::point(value)); }
    void setBorderLeftWidth(float value) { setEdge(m_borderMetaProps, m_recomputeBorder, YGEdge::Left, YGValue::point(value)); }
    void setBorderBottomWidth(float value) { setEdge(m_borderMetaProps, m_recomputeBorder, YGEdge::Bottom, YGValue::point(value)); }
    void setBorderRightWidth(float value) { setEdge(m_borderMetaProps, m_recomputeBorder, YGEdge::Right, YGValue::point(value)); }
    void setBorderStartWidth(float value) { setEdge(m_borderMetaProps, m_recomputeBorder, YGEdge::Start, YGValue::point(value)); }
    void setBorderEndWidth(float value) { setEdge(m_borderMetaProps, m_recomputeBorder, YGEdge::End, YGValue::point(value)); }
    float borderWidth() const { return edge(m_borderMetaProps, YGEdge::All).value; }
    float borderTopWidth() const { return edge(m_borderMetaProps, YGEdge::Top).value; }
    float borderLeftWidth() const { return edge(m_borderMetaProps, YGEdge::Left).value; }
    float borderBottomWidth() const { return edge(m_borderMetaProps, YGEdge::Bottom).value; }
    float borderRightWidth() const { return edge(m_borderMetaProps, YGEdge::Right).value; }
    float borderStartWidth() const { return edge(m_borderMetaProps, YGEdge::Start).value; }
    float borderEndWidth() const { return edge(m_borderMetaProps, YGEdge::End).value; }

    // "<ClassName: 0x...; viewName: V; zephraTag: T; frame: {{x, y}, {w, h}}>"
    virtual std::string description() const;
    // One line per view, indented by "  | " per level, children after their parent.
    std::string recursiveDescription() const;

protected:
    // The class name description() starts with.
    virtual const char* className() const { return "ZPRShadowView"; }

private:
    using EdgeValues = std::array<YGValue, 9>;
    static void setEdge(EdgeValues& values, bool& recompute, YGEdge edge, YGValue value);
    static YGValue edge(const EdgeValues& values, YGEdge edge) { return values[static_cast<size_t>(edge)]; }
    void setPositionForEdge(YGEdge, YGValue);
    YGEdge leftEdge() const;
    YGEdge rightEdge() const;
    // swapLeftAndRight: the right-to-left swap setting, read once per didSetProps() by the caller.
    void applyPadding(bool swapLeftAndRight);
    void applyMargin(bool swapLeftAndRight);
    void applyBorder(bool swapLeftAndRight);
    void takeNewLayout(ZPRLayoutContext&);
    void addRecursiveDescription(std::string& out, int depth) const;

    std::vector<std::shared_ptr<ZPRShadowView>> m_zephraSubviews;
    bool m_recomputePadding = false;
    bool m_recomputeMargin = false;
    bool m_recomputeBorder = false;
    // Indexed by YGEdge: left, top, right, bottom, start, end, horizontal, vertical, all.
    EdgeValues m_paddingMetaProps {};
    EdgeValues m_marginMetaProps {};
    EdgeValues m_borderMetaProps {};
    bool m_newView = true;
    int64_t m_zephraTag = 0;
    int64_t m_rootTag = 0;
    std::weak_ptr<ZPRRootShadowView> m_rootView;
    std::weak_ptr<ZPRShadowView> m_superview;
    std::unique_ptr<YGNode> m_flexNode;
    std::string m_viewName;
    ZPRDirectEventBlock m_onLayout;
    CGSize m_intrinsicContentSize = ZPRNoIntrinsicContentSize;
    ZPRLayoutMetrics m_layoutMetrics;
};

} // namespace zephra
