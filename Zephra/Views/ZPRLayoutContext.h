#pragma once

// What a layout pass carries down the shadow tree: the node's absolute offset and the sets the
// pass fills.
//
// Threading: shadow queue only.

#include "platform/graphics/Geometry.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace zephra {

class ZPRShadowView;

// A set of shadow views held weakly, in the order they were added. Views that have gone drop out
// of what allObjects() answers.
class ZPRWeakShadowViewSet {
public:
    // Adds the view unless it is already in the set.
    void add(const std::shared_ptr<ZPRShadowView>& view);
    bool contains(const ZPRShadowView* view) const;
    // The live members, in the order they were added.
    std::vector<std::shared_ptr<ZPRShadowView>> allObjects() const;
    // Members added, living or not.
    size_t count() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }
    void removeAll();

private:
    // The slot of m_index that holds view, or the empty slot where it would go.
    size_t slotFor(const ZPRShadowView* view) const;
    void growIndex();

    struct IndexSlot {
        const ZPRShadowView* view = nullptr; // Null: empty.
        size_t member = 0; // Into m_members.
    };
    std::vector<std::weak_ptr<ZPRShadowView>> m_members;
    // Optimization: an open-addressed table (a power of two in size, at most half full) finds
    // members by address; a layout pass adds every view it lays out, and a node-based map made
    // one allocation per view.
    std::vector<IndexSlot> m_index;
};

// Passed down a layout pass by value; the sets belong to whoever started the pass (a root) and
// outlive it.
struct ZPRLayoutContext {
    // The node's offset from its root, summed from frames on the way down.
    CGPoint absolutePosition;
    // Shadow views whose metrics changed in this pass.
    ZPRWeakShadowViewSet* affectedShadowViews = nullptr;
    // Scratch space for shadow view kinds that need it; the roots make it empty.
    ZPRWeakShadowViewSet* other = nullptr;
};

} // namespace zephra
