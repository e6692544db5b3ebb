/*
 * Keeps the tree structure and dirty marks of YGNode consistent and exposes its results. Insertion
 * and removal update owner and child pointers together and call markDirty, which marks the
 * ancestors. calculateLayout hands the tree to the flex engine. measureSize lays out a deep copy
 * from cloneTree inside a temporary bounded container, so the live node's state is untouched. The
 * layout accessors read the rounded YGLayout, and the edge accessors read the state of the last
 * pass.
 */
#include "layout/YGNode.h"

#include "layout/FlexLayout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zephra {

std::unique_ptr<YGNode> YGNode::newWithConfig(std::shared_ptr<YGConfig> config)
{
    return std::make_unique<YGNode>(std::move(config));
}

// A null config is replaced with a default one, so every node has a config.
YGNode::YGNode(std::shared_ptr<YGConfig> config)
    : m_config(config ? std::move(config) : std::make_shared<YGConfig>())
{
}

// removeChild on the owner marks the owner dirty. The children are only orphaned, and their
// layouts stay as they were.
YGNode::~YGNode()
{
    if (m_owner)
        m_owner->removeChild(this);
    for (YGNode* child : m_children)
        child->m_owner = nullptr;
}

void YGNode::insertChild(YGNode* child, size_t index)
{
    if (!child || child == this)
        throw std::invalid_argument("insertChild: no child given, or the node itself");
    if (child->m_owner)
        throw std::invalid_argument("insertChild: the child already has an owner; remove it first");
    if (m_measureFunc)
        throw std::invalid_argument("insertChild: a node with a measure function cannot have children");
    // An index past the end appends: with 3 children, index 10 inserts at 3.
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->m_owner = this;
    markDirty();
}

void YGNode::removeChild(YGNode* child)
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    // Removing a node that is not a child does nothing.
    if (found == m_children.end())
        return;
    m_children.erase(found);
    child->m_owner = nullptr;
    // The detached subtree must be laid out afresh wherever it goes next.
    child->markDirty();
    child->m_layout = {};
    markDirty();
}

// Unlike removeChild, this keeps each child's published layout.
void YGNode::removeAllChildren()
{
    if (m_children.empty())
        return;
    for (YGNode* child : m_children) {
        child->m_owner = nullptr;
        child->markDirty();
    }
    m_children.clear();
    markDirty();
}

void YGNode::setMeasureFunc(YGMeasureFunc func)
{
    // Only a non-null function is refused on a node with children, so clearing always succeeds.
    // Setting the same function again leaves the node clean.
    if (func && !m_children.empty())
        throw std::invalid_argument("setMeasureFunc: a node with children cannot be measured");
    if (m_measureFunc == func)
        return;
    m_measureFunc = func;
    markDirty();
}

std::string YGNode::printTree() const
{
    std::string text = m_printFunc ? m_printFunc(this) : std::string();
    for (const YGNode* child : m_children)
        text += child->printTree();
    return text;
}

void YGNode::markDirty()
{
    // This node is always marked. The walk up stops at the first ancestor that is already dirty.
    for (YGNode* node = this; node; node = node->m_owner) {
        // Ancestors of a dirty node are dirty already (every path up is marked at once).
        if (node->m_state.isDirty && node != this)
            break;
        node->m_state.isDirty = true;
    }
}

void YGNode::calculateLayout(float ownerWidth, float ownerHeight, YGDirection direction)
{
    // Infinite or NaN owner sizes become undefined, so that axis is unbounded.
    auto normalise = [](float v) { return std::isfinite(v) ? v : YGUndefined; };
    flex::layoutRoot(*this, normalise(ownerWidth), normalise(ownerHeight), direction);
}

std::unique_ptr<YGNode> YGNode::cloneTree() const
{
    auto copy = std::make_unique<YGNode>(m_config);
    copy->m_style = m_style;
    // The state is copied too, caches and generations included, so the copy can reuse the
    // original's cached answers.
    copy->m_state = m_state;
    copy->m_layout = m_layout;
    copy->m_hasNewLayout = m_hasNewLayout;
    copy->m_context = m_context;
    copy->m_measureFunc = m_measureFunc;
    copy->m_baselineFunc = m_baselineFunc;
    copy->m_printFunc = m_printFunc;
    for (const YGNode* child : m_children) {
        std::unique_ptr<YGNode> childCopy = child->cloneTree();
        // Child copies are reached through the raw m_children pointers but owned by the parent
        // copy's m_ownedClones, so they live exactly as long as the root copy.
        childCopy->m_owner = copy.get();
        copy->m_children.push_back(childCopy.get());
        copy->m_ownedClones.push_back(std::move(childCopy));
    }
    return copy;
}

// Mirrors what a box with these bounds does with the node as its only, stretched item: the
// box takes the node's outer size within the bounds, and the node fills the box.
YGSize YGNode::measureSize(float minWidth, float maxWidth, float minHeight, float maxHeight, YGDirection direction) const
{
    auto bounded = [](float v) { return std::isfinite(v) ? v : YGUndefined; };
    std::unique_ptr<YGNode> copy = cloneTree();
    YGNode container(m_config);
    container.styleSetMinWidth(bounded(minWidth));
    container.styleSetMaxWidth(bounded(maxWidth));
    container.styleSetMinHeight(bounded(minHeight));
    container.styleSetMaxHeight(bounded(maxHeight));
    container.insertChild(copy.get(), 0);
    container.calculateLayout(YGUndefined, YGUndefined, direction);
    // The size comes from the container's unrounded state, not its rounded published layout.
    YGSize size { container.state().width, container.state().height };
    // The copy is detached before the container and the copy go out of scope.
    container.removeChild(copy.get());
    return size;
}

float YGNode::layoutRight() const
{
    // Derived from the owner's rounded width: owner 100, left 10, width 50 gives 40. A root
    // answers 0.
    return m_owner ? m_owner->m_layout.width - m_layout.left - m_layout.width : 0;
}

float YGNode::layoutBottom() const
{
    return m_owner ? m_owner->m_layout.height - m_layout.top - m_layout.height : 0;
}

namespace {

// Start and End pick a physical edge by direction. Horizontal, Vertical and All have no single
// edge and answer undefined.
float physicalEdge(const std::array<float, 4>& edges, YGEdge edge, YGDirection direction)
{
    bool rtl = direction == YGDirection::RTL;
    switch (edge) {
    case YGEdge::Left:
        return edges[0];
    case YGEdge::Top:
        return edges[1];
    case YGEdge::Right:
        return edges[2];
    case YGEdge::Bottom:
        return edges[3];
    case YGEdge::Start:
        return rtl ? edges[2] : edges[0];
    case YGEdge::End:
        return rtl ? edges[0] : edges[2];
    default:
        return YGUndefined;
    }
}

} // namespace

float YGNode::layoutPadding(YGEdge edge) const
{
    // Uses the direction resolved in the last layout pass, not the style's direction.
    return physicalEdge(m_state.padding, edge, m_state.direction);
}

float YGNode::layoutBorder(YGEdge edge) const
{
    return physicalEdge(m_state.border, edge, m_state.direction);
}

float YGNode::layoutMargin(YGEdge edge) const
{
    return physicalEdge(m_state.margin, edge, m_state.direction);
}

} // namespace zephra
