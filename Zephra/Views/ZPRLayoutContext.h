#pragma once

// What a layout pass carries down the shadow tree: the node's absolute offset and the sets the
// pass fills.
//
// Threading: shadow queue only.

#include "platform/graphics/Geometry.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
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
    std::vector<std::weak_ptr<ZPRShadowView>> m_members;
    std::unordered_map<const ZPRShadowView*, size_t> m_index;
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
