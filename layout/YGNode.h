#pragma once

#include "layout/YGConfig.h"
#include "layout/YGEnums.h"
#include "layout/YGStyle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zephra {

class YGNode;

// Measures a leaf's content: the offered width and height (border box less padding and border)
// with how each may be used; answers the content size.
using YGMeasureFunc = YGSize (*)(YGNode* node, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode);
// Answers a leaf's baseline, measured down from the top of its border box.
using YGBaselineFunc = float (*)(YGNode* node, float width, float height);
// Describes one node for printTree().
using YGPrintFunc = std::string (*)(const YGNode* node);

// One cached answer of the layout routine for a set of constraints (see FlexLayout.h).
// The one-byte fields last: 32 bytes, one in every node and eight more in a measured one.
struct YGCachedMeasurement {
    float width = YGUndefined;
    float height = YGUndefined;
    float ownerWidth = YGUndefined;
    float ownerHeight = YGUndefined;
    YGSize result;
    YGMeasureMode widthMode = YGMeasureMode::Undefined;
    YGMeasureMode heightMode = YGMeasureMode::Undefined;
    YGDirection parentDirection = YGDirection::Inherit;
    bool heightIsDefinite = false;
    uint8_t unclampedAxes = 0;
};

// The measure-only answers of a node, made on the first one: many nodes are only ever laid out,
// and without the entries such a node is a third smaller. Copies are deep.
class YGMeasureCache {
public:
    static constexpr int kSize = 8;

    YGMeasureCache() = default;
    YGMeasureCache(const YGMeasureCache& other)
        : m_entries(other.m_entries ? std::make_unique<Entries>(*other.m_entries) : nullptr)
    {
    }
    YGMeasureCache& operator=(const YGMeasureCache& other)
    {
        if (this != &other)
            m_entries = other.m_entries ? std::make_unique<Entries>(*other.m_entries) : nullptr;
        return *this;
    }
    YGMeasureCache(YGMeasureCache&&) noexcept = default;
    YGMeasureCache& operator=(YGMeasureCache&&) noexcept = default;

    // Only entries written before may be read.
    const YGCachedMeasurement& operator[](size_t index) const { return (*m_entries)[index]; }
    YGCachedMeasurement& ensure(size_t index)
    {
        if (!m_entries)
            m_entries = std::make_unique<Entries>();
        return (*m_entries)[index];
    }

private:
    using Entries = std::array<YGCachedMeasurement, kSize>;
    std::unique_ptr<Entries> m_entries;
};

// What the layout engine keeps on each node between passes. Only FlexLayout and the rounding
// pass touch it.
struct YGNodeLayoutState {
    // Unrounded results of the last layout pass, relative to the owner's border box.
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float baseline = 0;
    YGDirection direction = YGDirection::LTR;

    bool isDirty = true;
    // The pass in which stale caches of a dirty node were dropped; caches written in that pass
    // stay valid for its rest.
    uint32_t cacheGeneration = 0;
    // The pass that last ran the layout routine on this node (not a cache hit).
    uint32_t laidOutGeneration = 0;

    // Where the rounding pass last saw this node (unrounded, absolute) and the grid it used.
    double roundedFromX = 0;
    double roundedFromY = 0;
    float roundedScale = -1;

    bool hasLayoutCache = false;
    YGCachedMeasurement layoutCache;
    static constexpr int kMeasureCacheSize = YGMeasureCache::kSize;
    uint8_t measureCacheCount = 0;
    uint8_t nextMeasureCacheSlot = 0;

    // Intrinsic (content-based) widths less the node's own padding and border, for the direction
    // they were found in; NaN when not computed since the last change.
    float minContentWidth = YGUndefined;
    float maxContentWidth = YGUndefined;
    YGDirection intrinsicDirection = YGDirection::Inherit;
    // The definite content-box height they were found with (NaN: none); only rows whose
    // stretched items have an aspect ratio depend on it.
    float intrinsicInnerHeight = YGUndefined;
    // Whether a definite height changes those widths, as found in the pass of that generation.
    uint32_t widthDependsOnHeightGeneration = 0;
    bool widthDependsOnHeight = false;

    std::array<float, 4> padding {}; // Physical: left, top, right, bottom.
    std::array<float, 4> border {};
    std::array<float, 4> margin {};
    // A pass reads only the entries that measureCacheCount says are filled.
    YGMeasureCache measureCache;
};

// Final, rounded results as read by users of the engine.
struct YGLayout {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

// A node of the flexbox tree: style, children in order, and computed layout.
// Ownership: the caller owns every node (usually through the unique_ptr from newWithConfig); a node
// only points at its owner and children, and destroying a node detaches it from both.
// Threading: a tree belongs to one thread (the shadow queue); nothing here is synchronised.
class YGNode {
public:
    static std::unique_ptr<YGNode> newWithConfig(std::shared_ptr<YGConfig> config);
    explicit YGNode(std::shared_ptr<YGConfig> config);
    ~YGNode();
    YGNode(const YGNode&) = delete;
    YGNode& operator=(const YGNode&) = delete;

    // Tree. insertChild throws std::invalid_argument when the child already has an owner or this
    // node has a measure function.
    void insertChild(YGNode* child, size_t index);
    void removeChild(YGNode* child);
    void removeAllChildren();
    size_t childCount() const { return m_children.size(); }
    YGNode* child(size_t index) const { return m_children[index]; }
    const std::vector<YGNode*>& children() const { return m_children; }
    YGNode* owner() const { return m_owner; }

    const std::shared_ptr<YGConfig>& config() const { return m_config; }
    void setContext(void* context) { m_context = context; }
    void* context() const { return m_context; }

    // A node with a measure function is a leaf whose content size the function gives; setting or
    // clearing it throws std::invalid_argument when the node has children.
    void setMeasureFunc(YGMeasureFunc);
    bool hasMeasureFunc() const { return m_measureFunc != nullptr; }
    YGMeasureFunc measureFunc() const { return m_measureFunc; }
    void setBaselineFunc(YGBaselineFunc func) { m_baselineFunc = func; }
    YGBaselineFunc baselineFunc() const { return m_baselineFunc; }
    void setPrintFunc(YGPrintFunc func) { m_printFunc = func; }
    // The print function's text for this node and its descendants, depth-first.
    std::string printTree() const;

    // Marks this node and its ancestors for layout. Any node may be marked.
    void markDirty();
    bool isDirty() const { return m_state.isDirty; }

    // Lays out the tree under this node as a root. An undefined owner size leaves that axis
    // unbounded; a root without its own width or height fills a defined owner size.
    void calculateLayout(float ownerWidth, float ownerHeight, YGDirection);

    // The size this node would take inside a box of at least the minimum and at most the maximum
    // size (undefined or infinite maximums: unbounded), laid out in `direction`. Works on a copy
    // of the subtree, so the live results, flags and caches are untouched.
    YGSize measureSize(float minWidth, float maxWidth, float minHeight, float maxHeight, YGDirection direction) const;

    // A deep copy of this subtree (style, functions, context, last results), detached from any
    // owner. The copies of the descendants are owned by the returned node's `ownedClones`.
    std::unique_ptr<YGNode> cloneTree() const;

    bool hasNewLayout() const { return m_hasNewLayout; }
    void setHasNewLayout(bool value) { m_hasNewLayout = value; }

    // Results of the last layout, rounded to the pixel grid, relative to the owner's border box.
    float layoutLeft() const { return m_layout.left; }
    float layoutTop() const { return m_layout.top; }
    float layoutRight() const;
    float layoutBottom() const;
    float layoutWidth() const { return m_layout.width; }
    float layoutHeight() const { return m_layout.height; }
    YGDirection layoutDirection() const { return m_state.direction; }
    // Physical edges only (left, top, right, bottom); start and end resolve by layoutDirection().
    float layoutPadding(YGEdge) const;
    float layoutBorder(YGEdge) const;
    float layoutMargin(YGEdge) const;

    // Style. Setters mark the node dirty only when the value changes.
    const YGStyle& style() const { return m_style; }

    void styleSetDirection(YGDirection v) { update(m_style.direction, v); }
    void styleSetFlexDirection(YGFlexDirection v) { update(m_style.flexDirection, v); }
    void styleSetJustifyContent(YGJustify v) { update(m_style.justifyContent, v); }
    void styleSetAlignContent(YGAlign v) { update(m_style.alignContent, v); }
    void styleSetAlignItems(YGAlign v) { update(m_style.alignItems, v); }
    void styleSetAlignSelf(YGAlign v) { update(m_style.alignSelf, v); }
    void styleSetPositionType(YGPositionType v) { update(m_style.positionType, v); }
    void styleSetFlexWrap(YGWrap v) { update(m_style.flexWrap, v); }
    void styleSetOverflow(YGOverflow v) { update(m_style.overflow, v); }
    void styleSetDisplay(YGDisplay v) { update(m_style.display, v); }
    YGDirection styleDirection() const { return m_style.direction; }
    YGFlexDirection styleFlexDirection() const { return m_style.flexDirection; }
    YGJustify styleJustifyContent() const { return m_style.justifyContent; }
    YGAlign styleAlignContent() const { return m_style.alignContent; }
    YGAlign styleAlignItems() const { return m_style.alignItems; }
    YGAlign styleAlignSelf() const { return m_style.alignSelf; }
    YGPositionType stylePositionType() const { return m_style.positionType; }
    YGWrap styleFlexWrap() const { return m_style.flexWrap; }
    YGOverflow styleOverflow() const { return m_style.overflow; }
    YGDisplay styleDisplay() const { return m_style.display; }

    void styleSetFlex(float v) { updateFloat(m_style.flex, v); }
    void styleSetFlexGrow(float v) { updateFloat(m_style.flexGrow, v); }
    void styleSetFlexShrink(float v) { updateFloat(m_style.flexShrink, v); }
    void styleSetFlexBasis(float v) { update(m_style.flexBasis, YGValue::point(v)); }
    void styleSetFlexBasisPercent(float v) { update(m_style.flexBasis, YGValue::percent(v)); }
    void styleSetFlexBasisAuto() { update(m_style.flexBasis, YGValue::autoValue()); }
    void styleSetAspectRatio(float v) { updateFloat(m_style.aspectRatio, v > 0 ? v : YGUndefined); }
    float styleFlex() const { return m_style.flex; }
    float styleFlexGrow() const { return m_style.flexGrow; }
    float styleFlexShrink() const { return m_style.flexShrink; }
    YGValue styleFlexBasis() const { return m_style.flexBasis; }
    float styleAspectRatio() const { return m_style.aspectRatio; }

    void styleSetWidth(float v) { update(m_style.dimensions[YGStyle::kWidth], YGValue::point(v)); }
    void styleSetWidthPercent(float v) { update(m_style.dimensions[YGStyle::kWidth], YGValue::percent(v)); }
    void styleSetWidthAuto() { update(m_style.dimensions[YGStyle::kWidth], YGValue::autoValue()); }
    void styleSetHeight(float v) { update(m_style.dimensions[YGStyle::kHeight], YGValue::point(v)); }
    void styleSetHeightPercent(float v) { update(m_style.dimensions[YGStyle::kHeight], YGValue::percent(v)); }
    void styleSetHeightAuto() { update(m_style.dimensions[YGStyle::kHeight], YGValue::autoValue()); }
    void styleSetMinWidth(float v) { update(m_style.minDimensions[YGStyle::kWidth], YGValue::point(v)); }
    void styleSetMinWidthPercent(float v) { update(m_style.minDimensions[YGStyle::kWidth], YGValue::percent(v)); }
    void styleSetMinHeight(float v) { update(m_style.minDimensions[YGStyle::kHeight], YGValue::point(v)); }
    void styleSetMinHeightPercent(float v) { update(m_style.minDimensions[YGStyle::kHeight], YGValue::percent(v)); }
    void styleSetMaxWidth(float v) { update(m_style.maxDimensions[YGStyle::kWidth], YGValue::point(v)); }
    void styleSetMaxWidthPercent(float v) { update(m_style.maxDimensions[YGStyle::kWidth], YGValue::percent(v)); }
    void styleSetMaxHeight(float v) { update(m_style.maxDimensions[YGStyle::kHeight], YGValue::point(v)); }
    void styleSetMaxHeightPercent(float v) { update(m_style.maxDimensions[YGStyle::kHeight], YGValue::percent(v)); }
    YGValue styleWidth() const { return m_style.dimensions[YGStyle::kWidth]; }
    YGValue styleHeight() const { return m_style.dimensions[YGStyle::kHeight]; }
    YGValue styleMinWidth() const { return m_style.minDimensions[YGStyle::kWidth]; }
    YGValue styleMinHeight() const { return m_style.minDimensions[YGStyle::kHeight]; }
    YGValue styleMaxWidth() const { return m_style.maxDimensions[YGStyle::kWidth]; }
    YGValue styleMaxHeight() const { return m_style.maxDimensions[YGStyle::kHeight]; }

    void styleSetPosition(YGEdge e, float v)
    {
        m_style.hasPosition = true;
        update(m_style.edges.mutableValues().position[index(e)], YGValue::point(v));
    }
    void styleSetPositionPercent(YGEdge e, float v)
    {
        m_style.hasPosition = true;
        update(m_style.edges.mutableValues().position[index(e)], YGValue::percent(v));
    }
    void styleSetMargin(YGEdge e, float v)
    {
        m_style.hasMargin = true;
        update(m_style.edges.mutableValues().margin[index(e)], YGValue::point(v));
    }
    void styleSetMarginPercent(YGEdge e, float v)
    {
        m_style.hasMargin = true;
        update(m_style.edges.mutableValues().margin[index(e)], YGValue::percent(v));
    }
    void styleSetMarginAuto(YGEdge e)
    {
        m_style.hasMargin = true;
        update(m_style.edges.mutableValues().margin[index(e)], YGValue::autoValue());
    }
    void styleSetPadding(YGEdge e, float v)
    {
        m_style.hasPadding = true;
        update(m_style.edges.mutableValues().padding[index(e)], YGValue::point(v));
    }
    void styleSetPaddingPercent(YGEdge e, float v)
    {
        m_style.hasPadding = true;
        update(m_style.edges.mutableValues().padding[index(e)], YGValue::percent(v));
    }
    // A negative or undefined border width leaves the edge unset.
    void styleSetBorder(YGEdge e, float v)
    {
        m_style.hasBorder = true;
        update(m_style.edges.mutableValues().border[index(e)], YGValue::point(v >= 0 ? v : YGUndefined));
    }
    void styleSetGap(YGGutter g, float v) { update(m_style.gap[static_cast<size_t>(g)], YGValue::point(v >= 0 ? v : YGUndefined)); }
    YGValue stylePosition(YGEdge e) const { return m_style.position()[index(e)]; }
    YGValue styleMargin(YGEdge e) const { return m_style.margin()[index(e)]; }
    YGValue stylePadding(YGEdge e) const { return m_style.padding()[index(e)]; }
    float styleBorder(YGEdge e) const { return m_style.border()[index(e)].value; }
    float styleGap(YGGutter g) const { return m_style.gap[static_cast<size_t>(g)].value; }

    // For the layout engine only.
    YGNodeLayoutState& state() { return m_state; }
    const YGNodeLayoutState& state() const { return m_state; }
    YGLayout& layout() { return m_layout; }
    std::vector<std::unique_ptr<YGNode>>& ownedClones() { return m_ownedClones; }

private:
    static size_t index(YGEdge e) { return static_cast<size_t>(e); }
    template <typename T>
    void update(T& field, T value)
    {
        if (!(field == value)) {
            field = value;
            markDirty();
        }
    }
    void updateFloat(float& field, float value)
    {
        if (!sameFloat(field, value)) {
            field = value;
            markDirty();
        }
    }

    // What a layout pass reads of every node comes first, the rarely read fields last.
    std::vector<YGNode*> m_children;
    YGMeasureFunc m_measureFunc = nullptr;
    YGBaselineFunc m_baselineFunc = nullptr;
    YGNode* m_owner = nullptr;
    bool m_hasNewLayout = true;
    YGLayout m_layout;
    YGNodeLayoutState m_state;
    YGStyle m_style;
    std::shared_ptr<YGConfig> m_config;
    void* m_context = nullptr;
    YGPrintFunc m_printFunc = nullptr;
    std::vector<std::unique_ptr<YGNode>> m_ownedClones;
};

} // namespace zephra
